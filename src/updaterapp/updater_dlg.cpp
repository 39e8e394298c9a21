/*
 * Shows the service's files in a three-column tree and runs the session's slow calls on one worker
 * thread. runInBackground starts the work off the window's thread and queues finish back onto it,
 * with both buttons disabled in between. With -update, the finish callbacks chain fillList,
 * getUpdates and launchMainProgram. As UpdaterHost, the window blocks the worker on messages and
 * queues progress texts. A close while busy cancels the session and waits for the worker.
 */
#include "updaterapp/updater_dlg.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/report_exception.h"

namespace qm::gui {

namespace {
// Column indices of the tree, used for both texts and widths.
enum Column { FileColumn = 0, AvailableColumn = 1, ProgressColumn = 2 };
}

CUpdaterDlg::CUpdaterDlg(UpdateSource& source, std::filesystem::path directory, QWidget* parent)
    : QDialog(parent), session_(source, std::move(directory), *this)
{
    setWindowTitle("QuillmarkUpdater");
    setWindowIcon(QIcon::fromTheme("system-software-update"));

    list_ = new QTreeWidget(this);
    list_->setObjectName("updateList");
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({"File", "Update Available", "Progress"});
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->header()->setStretchLastSection(false);
    // The columns' widths in pixels, widened where this font needs more room
    // for a header or a progress text.
    const QFontMetrics metrics = list_->fontMetrics();
    // Header margins on both sides plus a few pixels, added to each measured text width.
    const int padding = 2 * list_->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8;
    list_->setColumnWidth(FileColumn, 150);
    list_->setColumnWidth(AvailableColumn, std::max(100, metrics.horizontalAdvance("Update Available") + padding));
    // Sized for a progress text such as 000.00 MB, with 60 pixels at least.
    list_->setColumnWidth(ProgressColumn, std::max(60, metrics.horizontalAdvance("000.00 MB") + padding));

    getUpdatesButton_ = new QPushButton("Get Updates", this);
    launchButton_ = new QPushButton("Launch Quillmark", this);
    getUpdatesButton_->setDefault(true);
    // A click updates without launching afterwards; launching has its own button.
    connect(getUpdatesButton_, &QPushButton::clicked, this, [this] { guarded("OnGetUpdates", [&] { getUpdates(false); }); });
    connect(launchButton_, &QPushButton::clicked, this, [this] { guarded("OnLaunch", [&] { launchMainProgram(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(getUpdatesButton_);
    buttons->addWidget(launchButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // The three columns, the frame and room for a scroll bar.
    int columns = 0;
    for (int c = FileColumn; c <= ProgressColumn; ++c)
        columns += list_->columnWidth(c);
    // Width is the sum of the columns, the left margin taken for both sides, a scroll bar and a
    // few pixels; the height is fixed at 320.
    resize(columns + 2 * layout->contentsMargins().left() + list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8,
           320);
}

CUpdaterDlg::~CUpdaterDlg()
{
    // Waits for a running worker, since its lambda refers to this window.
    if (worker_.joinable())
        worker_.join();
}

void CUpdaterDlg::start(bool autoUpdate)
{
    autoUpdate_ = autoUpdate;
    if (autoUpdate) {
        // Shown centred so the user sees what happens while it runs by itself.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
    }
    fillList(autoUpdate);
}

void CUpdaterDlg::fillList(bool thenUpdate)
{
    // Shared so that the work lambda on the worker and the finish lambda on the window's thread
    // reach the same result.
    auto rows = std::make_shared<Result<std::vector<UpdateRow>>>();
    runInBackground([this, rows] { *rows = session_.listRows(); },
                    [this, rows, thenUpdate] {
                        list_->clear();
                        if (*rows) {
                            for (const UpdateRow& row : **rows) {
                                auto* item = new QTreeWidgetItem(list_);
                                item->setText(FileColumn, QString::fromStdString(row.name));
                                item->setText(AvailableColumn, row.updateAvailable ? "Yes" : "");
                                item->setToolTip(FileColumn, QString::fromStdString(row.name));
                            }
                        } else if (!thenUpdate) {
                            showMessage("Error: Unable to get the list of updates: " + rows->error().message);
                        }
                        emit listReady();
                        if (thenUpdate)
                            getUpdates(true);
                    });
}

void CUpdaterDlg::getUpdates(bool thenLaunch)
{
    // Clears old progress texts so a repeated run starts blank.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        list_->topLevelItem(i)->setText(ProgressColumn, "");
    auto outcome = std::make_shared<UpdateOutcome>();
    runInBackground([this, outcome] { *outcome = session_.getUpdates(); },
                    [this, outcome, thenLaunch] {
                        for (const std::string& name : outcome->replaced)
                            if (QTreeWidgetItem* row = rowOf(QString::fromStdString(name)))
                                row->setText(AvailableColumn, "");
                        emit updatesDone();
                        if (thenLaunch)
                            launchMainProgram();
                    });
}

void CUpdaterDlg::launchMainProgram()
{
    (void)session_.LaunchMainProgram();
    // The updater's work is done either way.
    done(QDialog::Accepted);
}

void CUpdaterDlg::runInBackground(std::function<void()> work, std::function<void()> finish)
{
    // A request made while a job runs is dropped, not queued.
    if (busy_)
        return;
    if (worker_.joinable())
        worker_.join();
    setBusy(true);
    worker_ = std::thread([this, work = std::move(work), finish = std::move(finish)] {
        guarded("UpdaterWorker", work);
        // Queued onto the window's thread so that setBusy and finish touch widgets only there.
        QMetaObject::invokeMethod(this, [this, finish] {
            setBusy(false);
            // A close requested during the job replaces finish, so the chained next step never
            // runs.
            if (closeWhenIdle_) {
                // Started by Quillmark, which closed for the update: it comes back.
                if (autoUpdate_)
                    launchMainProgram();
                else
                    done(QDialog::Rejected);
                return;
            }
            guarded("UpdaterWorkerDone", finish);
        }, Qt::QueuedConnection);
    });
}

void CUpdaterDlg::setBusy(bool busy)
{
    busy_ = busy;
    getUpdatesButton_->setEnabled(!busy);
    launchButton_->setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CUpdaterDlg::showMessage(const std::string& text)
{
    auto show = [this, text] {
        QMessageBox::warning(this, "QuillmarkUpdater", QString::fromStdString(text).replace("\r\n", "\n"));
    };
    // On the window's own thread a blocking queued call could not be served, so the box is shown
    // directly.
    if (QThread::currentThread() == thread())
        show();
    else
        QMetaObject::invokeMethod(this, show, Qt::BlockingQueuedConnection);
}

void CUpdaterDlg::setProgress(const std::string& name, const std::string& text)
{
    QMetaObject::invokeMethod(this, [this, name = QString::fromStdString(name), text = QString::fromStdString(text)] {
        if (QTreeWidgetItem* row = rowOf(name))
            row->setText(ProgressColumn, text);
    }, Qt::QueuedConnection);
}

QTreeWidgetItem* CUpdaterDlg::rowOf(const QString& name) const
{
    // Linear search on the File column; the first row with that name is returned.
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->text(FileColumn) == name)
            return list_->topLevelItem(i);
    return nullptr;
}

// While files are being replaced the window stays: the download is asked to
// stop (its file is kept as it was) and the window closes once it has.
void CUpdaterDlg::closeEvent(QCloseEvent* event)
{
    // The close is refused for now; the worker's finish closes the window through closeWhenIdle_.
    if (busy_) {
        stopAndClose();
        event->ignore();
    } else {
        QDialog::closeEvent(event);
    }
}

void CUpdaterDlg::reject()
{
    // Escape and other rejects take the same path as closing the window.
    if (busy_)
        stopAndClose();
    else
        QDialog::reject();
}

void CUpdaterDlg::stopAndClose()
{
    session_.cancel();
    closeWhenIdle_ = true;
}

}  // namespace qm::gui
