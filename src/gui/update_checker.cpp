/*
 * Runs the update check on a worker thread and finishes it on the window's thread. CheckForUpdates
 * marks the title and starts the worker with a source and folder taken at call time. The worker
 * posts its result back through a queued call to onResult. onResult puts the title back unless an
 * update starts and tells the user what was asked for; startUpdate closes the window before it
 * launches the updater. running_ keeps a second check from starting while one is under way.
 */
#include "gui/update_checker.h"

#include "app/command_line.h"
#include "support/paths.h"
#include "support/process_runner.h"
#include "updater/service_update_source.h"
#include "updater/update_check.h"

namespace qm::gui {

// The window is the QObject parent, so the checker is destroyed with the window; the three public
// members get their defaults here and may be replaced before a check.
UpdateChecker::UpdateChecker(QWidget* window, std::function<UserPrompt&()> prompt)
    : QObject(window),
      sourceFactory([] { return std::make_shared<ServiceUpdateSource>(); }),
      directory(programDirectory()),
      startUpdater([](const std::string& file, const std::string& parameters) { return launchElevated(file, parameters); }),
      window_(window),
      prompt_(std::move(prompt))
{
}

UpdateChecker::~UpdateChecker()
{
    // Joins a worker that is still fetching, or one that has ended but was never joined.
    if (worker_.joinable())
        worker_.join();
}

void UpdateChecker::CheckForUpdates(bool ask, bool tellResult)
{
    if (running_ || !window_)
        return;
    // Reached only when no check runs, so this waits only for a worker that has already posted its
    // result.
    if (worker_.joinable())
        worker_.join();
    running_ = true;
    baseTitle_ = window_->windowTitle().toStdString();
    window_->setWindowTitle(QString::fromStdString(updatingTitle(baseTitle_)));
    // sourceFactory runs here on the window's thread; the worker gets its own source and a copy of
    // the folder, never the members themselves.
    worker_ = std::thread([this, source = sourceFactory(), dir = directory, ask, tellResult] {
        auto result = std::make_shared<Result<std::vector<SERVER_FILE>>>(findUpdates(*source, dir));
        // Queued to this object's thread; the result sits in a shared_ptr so every copy of the
        // lambda shares one value.
        QMetaObject::invokeMethod(this, [this, result, ask, tellResult] { onResult(*result, ask, tellResult); },
                                  Qt::QueuedConnection);
    });
}

void UpdateChecker::onResult(const Result<std::vector<SERVER_FILE>>& result, bool ask, bool tellResult)
{
    // Cleared first, so a later check can start even when the window has gone.
    running_ = false;
    if (!window_)
        return;
    // Only our own text is put back; a title changed meanwhile stays.
    auto restoreTitle = [this] {
        if (window_->windowTitle().toStdString() == updatingTitle(baseTitle_))
            window_->setWindowTitle(QString::fromStdString(baseTitle_));
    };
    bool started = false;
    if (!result) {
        restoreTitle();
        if (tellResult)
            prompt_().showMessage("Quillmark", "Unable to check for updates: " + result.error().message);
    } else if (result->empty()) {
        restoreTitle();
        if (tellResult)
            prompt_().showMessage("Quillmark", "Quillmark is up to date.");
    } else if (ask && !prompt_().askYesNo("Quillmark", kUpdatesAvailableQuestion)) {
        restoreTitle();
    } else {
        started = startUpdate();
        if (!started)
            restoreTitle();
    }
    emit checkFinished(started);
}

// The window closes first, through its save questions: the updater stops
// every running Quillmark, so it starts only once nothing unsaved is left.
bool UpdateChecker::startUpdate()
{
    window_->close();
    // The close can be refused through the window's save questions; a window still visible means
    // the user kept it, and no updater is started.
    if (window_->isVisible())
        return false;
    const std::string updater = (directory / kUpdaterFileName).string();
    Status started = startUpdater(updater, kUpdateSwitch);
    if (!started)
        prompt_().showMessage("Quillmark", "Error: Unable to start " + std::string(kUpdaterFileName) + ": " +
                                               started.error().message);
    return bool(started);
}

}  // namespace qm::gui
