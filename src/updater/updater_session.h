#pragma once
/// What QuillmarkUpdater does, without its window: list the service's files
/// against the installed ones, stop the running main program, replace the
/// files that differ, and start the main program again.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"
#include "updater/server_file_list.h"
#include "updater/update_source.h"

namespace qm {

/// One row of the updater's list view.
struct UpdateRow {
    std::string name;              ///< "File"
    bool updateAvailable = false;  ///< "Update Available" shows "Yes"
    std::string progress;          ///< "Progress"
};

/// What the session tells its window. Called on the session's thread; the
/// window forwards to its own thread.
class UpdaterHost {
public:
    virtual ~UpdaterHost() = default;
    /// Shows a message and returns when the user has read it.
    virtual void showMessage(const std::string& text) = 0;
    /// Sets the "Progress" text of the row of `name`.
    virtual void setProgress(const std::string& name, const std::string& text) = 0;
};

/// How "Get Updates" went.
struct UpdateOutcome {
    bool listFetched = false;
    std::vector<std::string> replaced;  ///< names put in place
    std::vector<std::string> failed;    ///< names left as they were
};

class UpdaterSession {
public:
    /// `directory` holds the installed program (the updater's own folder).
    UpdaterSession(UpdateSource& source, std::filesystem::path directory, UpdaterHost& host);

    /// Rows for the list view; an error when the service cannot be reached.
    Result<std::vector<UpdateRow>> listRows();

    /// StopRunningMainProgram: stops every running copy of the main program of
    /// `directory`, telling the user about each one that cannot be stopped.
    void StopRunningMainProgram();

    /// "Get Updates": stops the main program, fetches the list again and
    /// replaces each differing file. Failures are told to the user at the end.
    UpdateOutcome getUpdates();

    /// LaunchMainProgram: starts the main program (as the user who asked for
    /// the update when the updater runs elevated). Tells the user when it
    /// cannot be started.
    Status LaunchMainProgram();

    /// The command line that starts the main program.
    std::string mainProgramCommand() const;

    /// Asks a running getUpdates to stop: the current download ends (its
    /// file is kept as it was) and no further file is fetched. Any thread.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    /// How long a stopped main program gets to end before it is killed.
    std::chrono::milliseconds stopGrace {3000};

private:
    UpdateSource& source_;
    std::filesystem::path directory_;
    UpdaterHost& host_;
    std::atomic<bool> cancelled_ {false};
};

/// The user who started the updater through pkexec (PKEXEC_UID) while it runs
/// as root; nothing otherwise.
struct InvokingUser {
    std::string name;
    std::filesystem::path home;
};
std::optional<InvokingUser> invokingUser();

/// Under pkexec the environment is cleared: the settings (the service's
/// address) are then read from the invoking user's configuration folder.
void adoptInvokingUsersSettings();

}  // namespace qm
