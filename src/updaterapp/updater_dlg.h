#pragma once
// The QuillmarkUpdater window: the service's files with "Update Available" and
// "Progress", and the buttons "Get Updates" and "Launch Quillmark".
//
// Threads: fetching the list and "Get Updates" run on one worker thread at a
// time, so the window stays responsive during downloads; the worker reaches
// the window only through queued calls (and waits for the user's OK on a
// message). Closing the window while the worker runs stops the download (its
// file stays as it was) and closes once the worker has ended.
#include <QDialog>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "updater/updater_session.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::gui {

class CUpdaterDlg : public QDialog, private UpdaterHost {
    Q_OBJECT
public:
    /// `directory` is the installed program's folder (the updater's own).
    CUpdaterDlg(UpdateSource& source, std::filesystem::path directory, QWidget* parent = nullptr);
    ~CUpdaterDlg() override;

    /// Fills the list; with `autoUpdate` ("-update") it then runs "Get Updates"
    /// and "Launch Quillmark" without waiting for the user.
    void start(bool autoUpdate);

    bool busy() const { return busy_; }
    QTreeWidget* list() const { return list_; }
    UpdaterSession& session() { return session_; }

signals:
    /// The list was filled (or could not be fetched).
    void listReady();
    /// "Get Updates" has finished.
    void updatesDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showMessage(const std::string& text) override;
    void setProgress(const std::string& name, const std::string& text) override;

    void fillList(bool thenUpdate);
    void getUpdates(bool thenLaunch);
    void launchMainProgram();
    /// Runs `work` on the worker thread, then `finish` on the window's thread.
    void runInBackground(std::function<void()> work, std::function<void()> finish);
    void setBusy(bool busy);
    void stopAndClose();
    QTreeWidgetItem* rowOf(const QString& name) const;

    UpdaterSession session_;
    QTreeWidget* list_ = nullptr;
    QPushButton* getUpdatesButton_ = nullptr;
    QPushButton* launchButton_ = nullptr;
    std::thread worker_;
    bool busy_ = false;           // window's thread only
    bool closeWhenIdle_ = false;  // window's thread only
    bool autoUpdate_ = false;     // started with "-update"
};

}  // namespace qm::gui
