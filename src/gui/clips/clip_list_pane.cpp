/*
 * Builds the clip list pane's widgets and keeps them in step with what the clip table pushes in,
 * while turning the user's clicks, keys, row choices and slider moves into signals. The setters
 * (setRows, setSelectedRow, setSliders) raise updating_ around their widget changes, so the
 * currentRowChanged and valueChanged notifications those changes cause are swallowed instead of
 * going out as user actions. updateButtons runs after each change of rows or selection. Buttons
 * are found again by object name, so the names given here are what button() and updateButtons
 * depend on.
 */
#include "gui/clips/clip_list_pane.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace qm::gui {

ClipListPane::ClipListPane(QWidget* parent) : QWidget(parent)
{
    setObjectName("clipListPane");
    list_ = new QListWidget(this);
    list_->setObjectName("clipList");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformItemSizes(true);
    playing_ = new QLabel(this);
    playing_->setObjectName("clipPlaying");
    playing_->setStyleSheet("color: #b00000; font-weight: bold;");

    // Each button's clicked signal is wired straight to the pane signal passed in, so a press
    // emits that signal with no other handling in between.
    auto makeButton = [this](const char* text, const char* name, const char* tip, void (ClipListPane::*signal)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        connect(b, &QPushButton::clicked, this, signal);
        return b;
    };
    auto* play = makeButton("&Play", "clipPlay", "Play the selected clip (or double-click it)",
                            &ClipListPane::playRequested);
    auto* playAll = makeButton("Play &All", "clipPlayAll", "Play every clip in list order",
                               &ClipListPane::playAllRequested);
    auto* add = makeButton("&New...", "clipNew", "Type a new clip's name, start and end", &ClipListPane::newRequested);
    auto* batch = makeButton("&Batch Add...", "clipBatch", "Add clips from a list of clip descriptions",
                             &ClipListPane::batchRequested);
    auto* modify = makeButton("&Modify...", "clipModify", "Rename the selected clip or change its words",
                              &ClipListPane::modifyRequested);
    auto* remove = makeButton("&Remove", "clipRemove", "Remove the selected clip", &ClipListPane::removeRequested);
    auto* exportButton = makeButton("&Export...", "clipExport", "Export clips as media files with captions",
                                    &ClipListPane::exportRequested);

    startSlider_ = new QSlider(Qt::Horizontal, this);
    endSlider_ = new QSlider(Qt::Horizontal, this);
    startSlider_->setObjectName("clipStartSlider");
    endSlider_->setObjectName("clipEndSlider");
    startBox_ = new QLineEdit(this);
    endBox_ = new QLineEdit(this);
    startBox_->setObjectName("clipStartTime");
    endBox_->setObjectName("clipEndTime");
    // Slider values are milliseconds, as the moved signals and tooltips say: the arrow keys step
    // 100 (0.1 s) and Page Up/Down 1000 (1 s). Both sliders start disabled until setSliders hands
    // them a range that is not empty.
    for (QSlider* s : {startSlider_, endSlider_}) {
        s->setSingleStep(100);
        s->setPageStep(1000);
        s->setEnabled(false);
    }
    for (QLineEdit* box : {startBox_, endBox_}) {
        box->setReadOnly(true);
        // Each box is as wide as the text "00:00:00.000" in the current font, plus 16 pixels.
        box->setFixedWidth(box->fontMetrics().horizontalAdvance("00:00:00.000") + 16);
    }
    startSlider_->setToolTip("Fine-tune the clip's start (arrow keys: 0.1 s, Page Up/Down: 1 s)");
    endSlider_->setToolTip("Fine-tune the clip's end (arrow keys: 0.1 s, Page Up/Down: 1 s)");

    // updateButtons runs on every row change, including ones the setters make. Only a change the
    // user made to a real row goes out as rowSelected; -1 from an emptied list or cleared
    // selection does not.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        updateButtons();
        if (!updating_ && row >= 0)
            emit rowSelected(row);
    });
    // A double-click or Enter plays the clip (activation itself differs by platform).
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { emit rowActivated(list_->row(item)); });
    // The filter catches Return and Enter on the list (see eventFilter), so the keyboard activates
    // the current row the same way on every platform.
    list_->installEventFilter(this);
    // Moves made by setSliders are silenced by updating_. Only the user's drags and key presses
    // reach the controller as startSliderMoved or endSliderMoved.
    connect(startSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!updating_)
            emit startSliderMoved(v);
    });
    connect(endSlider_, &QSlider::valueChanged, this, [this](int v) {
        if (!updating_)
            emit endSliderMoved(v);
    });

    auto* buttons = new QGridLayout;
    buttons->addWidget(play, 0, 0);
    buttons->addWidget(playAll, 0, 1);
    buttons->addWidget(add, 1, 0);
    buttons->addWidget(batch, 1, 1);
    buttons->addWidget(modify, 2, 0);
    buttons->addWidget(remove, 2, 1);
    buttons->addWidget(exportButton, 3, 0, 1, 2);
    auto* sliders = new QGridLayout;
    sliders->addWidget(new QLabel("Start:", this), 0, 0);
    sliders->addWidget(startSlider_, 0, 1);
    sliders->addWidget(startBox_, 0, 2);
    sliders->addWidget(new QLabel("End:", this), 1, 0);
    sliders->addWidget(endSlider_, 1, 1);
    sliders->addWidget(endBox_, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(list_, 1);
    layout->addWidget(playing_);
    layout->addLayout(sliders);
    layout->addLayout(buttons);
    setMinimumWidth(280);
    updateButtons();
}

bool ClipListPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // With no current row, Enter falls through to the list's normal handling. With one,
        // returning true consumes the key so the list does not handle it a second time.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list_->currentRow() >= 0) {
            emit rowActivated(list_->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QPushButton* ClipListPane::button(const QString& objectName) const { return findChild<QPushButton*>(objectName); }

int ClipListPane::rowCount() const { return list_->count(); }

QString ClipListPane::rowText(int row) const
{
    QListWidgetItem* item = list_->item(row);
    return item ? item->text() : QString();
}

void ClipListPane::setRows(const std::vector<std::string>& rows)
{
    // updating_ stays raised for the whole rebuild, so the current-row shifts caused by removing
    // items emit no rowSelected. Repainting is paused until the items are in place.
    updating_ = true;
    int current = list_->currentRow();
    list_->setUpdatesEnabled(false);
    // Reuse the items that exist: a rename of one clip of a thousand touches one item.
    while (list_->count() > int(rows.size()))
        delete list_->takeItem(list_->count() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QString text = QString::fromStdString(rows[i]);
        // Existing items get new text only when it differs. Rows beyond the old count are
        // appended.
        if (QListWidgetItem* item = list_->item(int(i))) {
            if (item->text() != text)
                item->setText(text);
        } else {
            list_->addItem(text);
        }
    }
    // The row that was current before the rebuild is checked against the new count. For example,
    // with row 4 current and 3 rows left, 4 >= 3, so the selection is cleared and no leftover row
    // stays selected after the removals.
    if (current >= list_->count())
        list_->setCurrentRow(-1);
    list_->setUpdatesEnabled(true);
    updating_ = false;
    updateButtons();
}

void ClipListPane::setRowText(int row, const std::string& text)
{
    // A row with no item, which means it is out of range, is ignored.
    if (QListWidgetItem* item = list_->item(row))
        item->setText(QString::fromStdString(text));
}

void ClipListPane::setSelectedRow(int row)
{
    updating_ = true;
    list_->setCurrentRow(row);
    // The view scrolls only for a real row; -1 clears the selection without moving it.
    if (row >= 0 && list_->item(row))
        list_->scrollToItem(list_->item(row));
    updating_ = false;
    updateButtons();
}

void ClipListPane::setSliders(const ClipSliders& s)
{
    updating_ = true;
    // When rangeMax is not above rangeMin, both sliders are disabled but still take the range and
    // values. The range is set before the values because QSlider clamps setValue to its current
    // range.
    bool any = s.rangeMax > s.rangeMin;
    for (QSlider* slider : {startSlider_, endSlider_}) {
        slider->setEnabled(any);
        slider->setRange(int(s.rangeMin), int(s.rangeMax));
    }
    startSlider_->setValue(int(s.startPosition));
    endSlider_->setValue(int(s.endPosition));
    startBox_->setText(QString::fromStdString(s.startText));
    endBox_->setText(QString::fromStdString(s.endText));
    updating_ = false;
}

void ClipListPane::setPlayingText(const QString& text) { playing_->setText(text); }

void ClipListPane::updateButtons()
{
    // Play, Modify and Remove need a selected row. Play All and Export need at least one row.
    bool selected = list_->currentRow() >= 0;
    bool any = list_->count() > 0;
    for (const char* name : {"clipPlay", "clipModify", "clipRemove"})
        if (QPushButton* b = button(name))
            b->setEnabled(selected);
    for (const char* name : {"clipPlayAll", "clipExport"})
        if (QPushButton* b = button(name))
            b->setEnabled(any);
}

}  // namespace qm::gui
