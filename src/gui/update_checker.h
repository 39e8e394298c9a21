#pragma once
// The main program's update check (CheckForUpdates): the title says that it
// runs, the list is fetched and the installed files digested off the window's
// thread, and when files differ the user is asked, the window closes through
// its normal close path and QuillmarkUpdater is started with "-update".
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "support/error.h"
#include "support/user_prompt.h"
#include "updater/update_source.h"

namespace qm::gui {

class UpdateChecker : public QObject {
    Q_OBJECT
public:
    /// `window` is the main window whose title shows the check and which
    /// closes for the update; `prompt` asks its questions.
    UpdateChecker(QWidget* window, std::function<UserPrompt&()> prompt);
    ~UpdateChecker() override;  ///< waits for a running check (at most the network time-out)

    /// Runs the check in the background. With `ask` the user is asked before
    /// the update; with `tellResult` (the menu command) the user also hears
    /// that nothing is new or that the service could not be reached.
    void CheckForUpdates(bool ask, bool tellResult = false);
    bool running() const { return running_; }

    /// Where the list and files come from (the web service unless replaced).
    std::function<std::shared_ptr<UpdateSource>()> sourceFactory;
    /// The installed program's folder (programDirectory() unless replaced).
    std::filesystem::path directory;
    /// Starts the updater (launchElevated unless replaced).
    std::function<Status(const std::string& file, const std::string& parameters)> startUpdater;

signals:
    /// The check has ended; `updaterStarted` when the window closed for the update.
    void checkFinished(bool updaterStarted);

private:
    void onResult(const Result<std::vector<SERVER_FILE>>& result, bool ask, bool tellResult);
    bool startUpdate();

    QPointer<QWidget> window_;
    std::function<UserPrompt&()> prompt_;
    std::string baseTitle_;
    std::thread worker_;
    bool running_ = false;  // window's thread only
};

}  // namespace qm::gui
