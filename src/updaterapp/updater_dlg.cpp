#include "updaterapp/updater_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/report_exception.h"

namespace qm::gui {

namespace {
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
    list_->setColumnWidth(FileColumn, 150);
    list_->setColumnWidth(AvailableColumn, 100);
    list_->setColumnWidth(ProgressColumn, 60);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->header()->setStretchLastSection(false);

    getUpdatesButton_ = new QPushButton("Get Updates", this);
    launchButton_ = new QPushButton("Launch Quillmark", this);
    connect(getUpdatesButton_, &QPushButton::clicked, this, [this] { guarded("OnGetUpdates", [&] { getUpdates(false); }); });
    connect(launchButton_, &QPushButton::clicked, this, [this] { guarded("OnLaunch", [&] { launchMainProgram(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(getUpdatesButton_);
    buttons->addWidget(launchButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    // The three columns and the frame, a little room for a scroll bar.
    resize(150 + 100 + 60 + 60, 300);
}

CUpdaterDlg::~CUpdaterDlg()
{
    if (worker_.joinable())
        worker_.join();
}

void CUpdaterDlg::start(bool autoUpdate)
{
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
    if (busy_)
        return;
    if (worker_.joinable())
        worker_.join();
    setBusy(true);
    worker_ = std::thread([this, work = std::move(work), finish = std::move(finish)] {
        guarded("UpdaterWorker", work);
        QMetaObject::invokeMethod(this, [this, finish] {
            setBusy(false);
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
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->text(FileColumn) == name)
            return list_->topLevelItem(i);
    return nullptr;
}

void CUpdaterDlg::closeEvent(QCloseEvent* event)
{
    // Files are being replaced: the window stays until that is finished.
    if (busy_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void CUpdaterDlg::reject()
{
    if (!busy_)
        QDialog::reject();
}

}  // namespace qm::gui
