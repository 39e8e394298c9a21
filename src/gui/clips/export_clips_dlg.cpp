/*
 * Builds the Export Clips dialog from the clip list's row texts, preselects rows, and fills every
 * control from the remembered choices (loadExportChoices and the last folder in the registry).
 * updateEnabled keeps the format boxes enabled only for closed captions, and OK enabled only while
 * at least one clip is selected. options() reads the controls back into an ExportOptions whose
 * clips are the selected row numbers. accept checks that result, reports errors through the
 * UserPrompt while the dialog stays open, and only after every check passes saves the choices and
 * closes.
 */
#include "gui/clips/export_clips_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/preferences.h"
#include "support/registry.h"
#include "support/user_prompt.h"

namespace qm::gui {

// The registry path is ProductKey, then a backslash, then LastExportFolder.
std::string CExportClipsNewDlg::lastFolderPath() { return ProductKey + "\\LastExportFolder"; }

CExportClipsNewDlg::CExportClipsNewDlg(const std::vector<std::string>& rows, const std::vector<int>& selected,
                                       UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), prompt_(prompt)
{
    setWindowTitle("Export Clips");
    setObjectName("CExportClipsNewDlg");

    clips_ = new QListWidget(this);
    clips_->setObjectName("exportClipList");
    clips_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::string& row : rows)
        clips_->addItem(QString::fromStdString(row));
    // An empty `selected` selects every row. Otherwise each listed row is selected, and indices
    // that have no item are skipped.
    if (selected.empty()) {
        clips_->selectAll();
    } else {
        for (int row : selected)
            if (QListWidgetItem* item = clips_->item(row))
                item->setSelected(true);
    }
    auto* all = new QPushButton("Select &All", this);
    auto* none = new QPushButton("Select &None", this);
    connect(all, &QPushButton::clicked, clips_, &QListWidget::selectAll);
    connect(none, &QPushButton::clicked, clips_, &QListWidget::clearSelection);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(all);
    listButtons->addWidget(none);
    listButtons->addStretch(1);
    auto* clipBox = new QGroupBox("Clips to export", this);
    auto* clipLayout = new QVBoxLayout(clipBox);
    clipLayout->addWidget(clips_, 1);
    clipLayout->addLayout(listButtons);

    // The folder box starts with the folder saved by the last accepted export.
    folder_ = new QLineEdit(QString::fromStdString(ReadRegistryValue(lastFolderPath())), this);
    folder_->setObjectName("outputFolder");
    folder_->setPlaceholderText("Folder for the exported clips");
    auto* browse = new QPushButton("&Browse...", this);
    browse->setObjectName("browseFolder");
    connect(browse, &QPushButton::clicked, this, &CExportClipsNewDlg::browse);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);

    ExportOptions remembered = loadExportChoices();
    mode_ = new QComboBox(this);
    mode_->setObjectName("subtitleMode");
    for (const std::string& name : subtitleModeNames())
        mode_->addItem(QString::fromStdString(name));
    // Combo indices are cast to and from the enums, so subtitleModeNames and mediaFormatNames must
    // list their names in enum order. Likewise, formats_ is indexed by SubtitleFormat's value, so
    // formatNames must follow that enum's order.
    mode_->setCurrentIndex(int(remembered.subtitleMode));
    const char* formatNames[] = {"SRT", "ASS", "SAMI"};
    auto* formatRow = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        formats_[i] = new QCheckBox(formatNames[i], this);
        formats_[i]->setObjectName(QString("format") + formatNames[i]);
        formatRow->addWidget(formats_[i]);
    }
    formatRow->addStretch(1);
    for (SubtitleFormat f : remembered.subtitleFormats)
        formats_[std::size_t(f)]->setChecked(true);
    // Nothing remembered yet: closed captions as SRT, the common choice.
    if (ReadRegistryValue(lastSubtitleFormatsPath()).empty())
        formats_[std::size_t(SubtitleFormat::SRT)]->setChecked(true);
    media_ = new QComboBox(this);
    media_->setObjectName("mediaFormat");
    for (const std::string& name : mediaFormatNames())
        media_->addItem(QString::fromStdString(name));
    media_->setCurrentIndex(int(remembered.mediaFormat));
    combine_ = new QCheckBox("&Combine all clips into one file", this);
    combine_->setObjectName("combine");

    auto* form = new QFormLayout;
    auto* folderLabel = new QLabel("Output &folder:", this);
    folderLabel->setBuddy(folder_);
    form->addRow(folderLabel, folderRow);
    form->addRow("&Subtitles:", mode_);
    form->addRow("Subtitle files:", formatRow);
    form->addRow("&Media format:", media_);
    form->addRow(QString(), combine_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText("&Export");
    connect(buttons, &QDialogButtonBox::accepted, this, &CExportClipsNewDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExportClipsNewDlg::reject);
    // Any change of mode or of the clip selection re-runs updateEnabled.
    connect(mode_, &QComboBox::currentIndexChanged, this, &CExportClipsNewDlg::updateEnabled);
    connect(clips_, &QListWidget::itemSelectionChanged, this, &CExportClipsNewDlg::updateEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clipBox, 1);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(520, 480);
    updateEnabled();
}

void CExportClipsNewDlg::updateEnabled()
{
    bool closed = mode_->currentIndex() == int(SubtitleMode::Closed);
    // Disabled boxes keep their ticks. options() ignores them unless the mode is Closed, but
    // accept still saves them.
    for (QCheckBox* box : formats_)
        box->setEnabled(closed);
    ok_->setEnabled(!clips_->selectedItems().isEmpty());
}

void CExportClipsNewDlg::browse()
{
    std::optional<std::string> chosen;
    // A chooser set for tests replaces the file dialog. Either way, cancelling (nothing chosen, or
    // an empty directory) leaves the folder text unchanged.
    if (chooseFolder_) {
        chosen = chooseFolder_(kFolderTitle);
    } else {
        QString dir = QFileDialog::getExistingDirectory(this, kFolderTitle, folder_->text());
        if (!dir.isEmpty())
            chosen = dir.toStdString();
    }
    if (chosen)
        folder_->setText(QString::fromStdString(*chosen));
}

ExportOptions CExportClipsNewDlg::options() const
{
    ExportOptions o;
    // Clip indices come out in ascending row order, whatever order they were selected in:
    // selecting row 5 and then row 2 gives {2, 5}.
    for (int row = 0; row < clips_->count(); ++row)
        if (clips_->item(row)->isSelected())
            o.clips.push_back(row);
    // Trimming keeps surrounding spaces out of the path that outputFolderError checks and that
    // gets saved.
    o.outputFolder = folder_->text().trimmed().toStdString();
    o.subtitleMode = SubtitleMode(mode_->currentIndex());
    if (o.subtitleMode == SubtitleMode::Closed) {
        for (SubtitleFormat f : {SubtitleFormat::SRT, SubtitleFormat::ASS, SubtitleFormat::SAMI})
            if (formats_[std::size_t(f)]->isChecked())
                o.subtitleFormats.push_back(f);
    }
    o.mediaFormat = MediaFormat(media_->currentIndex());
    o.combine = combine_->isChecked();
    return o;
}

void CExportClipsNewDlg::accept()
{
    ExportOptions o = options();
    // With no clip selected, accept returns without a message and the dialog stays open;
    // updateEnabled keeps OK disabled in that state.
    if (o.clips.empty())
        return;
    if (auto error = outputFolderError(o.outputFolder)) {
        prompt_.showMessage("Error", *error);
        // Focusing the folder and selecting its text lets the user type a new path at once.
        folder_->setFocus();
        folder_->selectAll();
        return;
    }
    // Closed captions with no file ticked would give no subtitles at all.
    if (o.subtitleMode == SubtitleMode::Closed && o.subtitleFormats.empty()) {
        prompt_.showMessage("Error", "Error: Please tick at least one subtitle file (SRT, ASS or SAMI), "
                                     "or choose the subtitle mode \"None\".");
        return;
    }
    // The boxes are remembered as they are ticked, whatever the mode.
    ExportOptions remembered = o;
    // options() leaves the format list empty for every mode but Closed, so it is rebuilt from the
    // boxes.
    remembered.subtitleFormats.clear();
    for (SubtitleFormat f : {SubtitleFormat::SRT, SubtitleFormat::ASS, SubtitleFormat::SAMI})
        if (formats_[std::size_t(f)]->isChecked())
            remembered.subtitleFormats.push_back(f);
    // Choices and folder are saved only after validation passes, so a rejected folder is never
    // remembered, and Cancel saves nothing.
    saveExportChoices(remembered);
    WriteRegistryValue(lastFolderPath(), o.outputFolder.string());
    QDialog::accept();
}

}  // namespace qm::gui
