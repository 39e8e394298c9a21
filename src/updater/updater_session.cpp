/*
 * Runs the updater's work against an UpdateSource, the install directory and an UpdaterHost.
 * listRows marks which listed files differ. getUpdates stops the main program, fetches the list
 * again and replaces each differing file, reporting progress for each one, and LaunchMainProgram
 * starts the program again. A single atomic flag carries cancellation into every download. The
 * free functions read PKEXEC_UID to find the user behind an elevated run.
 */
#include "updater/updater_session.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "app/command_line.h"
#include "support/command_line_split.h"
#include "support/process_runner.h"
#include "updater/file_replacer.h"
#include "updater/process_finder.h"
#include "updater/update_check.h"

namespace qm {

UpdaterSession::UpdaterSession(UpdateSource& source, std::filesystem::path directory, UpdaterHost& host)
    : source_(source), directory_(std::move(directory)), host_(host)
{
}

Result<std::vector<UpdateRow>> UpdaterSession::listRows()
{
    auto list = GetServerFileList(source_);
    if (!list)
        return std::unexpected(list.error());
    std::vector<UpdateRow> rows;
    for (const SERVER_FILE& file : *list)
        rows.push_back({file.name, fileDiffers(file, directory_), {}});
    return rows;
}

void UpdaterSession::StopRunningMainProgram()
{
    for (const std::string& message : stopRunningPrograms(directory_ / kProgramFileName, kProgramFileName, stopGrace))
        host_.showMessage(message);
}

UpdateOutcome UpdaterSession::getUpdates()
{
    UpdateOutcome outcome;
    // The main program is stopped before any file is fetched or replaced.
    StopRunningMainProgram();
    auto list = GetServerFileList(source_);
    if (!list) {
        host_.showMessage("Error: Unable to get the list of updates: " + list.error().message);
        return outcome;
    }
    outcome.listFetched = true;
    std::string failures;
    // Compares against a freshly fetched list, so files that changed on the service after the rows
    // were shown are included too.
    for (const SERVER_FILE& file : differingFiles(*list, directory_)) {
        if (cancelled_)
            break;
        host_.setProgress(file.name, downloadProgressText(0));
        Status replaced = replaceServerFile(
            source_, file, directory_, [&](std::uint64_t bytes) { host_.setProgress(file.name, downloadProgressText(bytes)); },
            &cancelled_);
        if (replaced) {
            outcome.replaced.push_back(file.name);
            host_.setProgress(file.name, "Done");
        } else {
            outcome.failed.push_back(file.name);
            host_.setProgress(file.name, "Failed");
            // Each failure adds one tab-indented line; for example, two failures give a message of
            // three lines.
            failures += "\r\n\t" + replaced.error().message;
        }
    }
    // A user who stopped the update is not told what it left undone.
    if (!failures.empty() && !cancelled_)
        host_.showMessage("Error: Some files could not be updated and were left as they were:" + failures);
    return outcome;
}

std::string UpdaterSession::mainProgramCommand() const
{
    std::string program = quoteCommandArgument((directory_ / kProgramFileName).string());
    // Started through pkexec the updater runs as root; the program itself runs
    // as the user who asked for the update.
    if (auto user = invokingUser())
        return "runuser -u " + quoteCommandArgument(user->name) + " -- " + program;
    return program;
}

Status UpdaterSession::LaunchMainProgram()
{
    std::string command = mainProgramCommand();
    Status started = launchProcess(command);
    if (!started)
        host_.showMessage("Error executing command: " + command + "\r\n\t" + started.error().message);
    return started;
}

std::optional<InvokingUser> invokingUser()
{
    const char* uid = std::getenv("PKEXEC_UID");
    // Only an effective-root process with a non-empty PKEXEC_UID counts as started through pkexec.
    if (::geteuid() != 0 || !uid || !*uid)
        return std::nullopt;
    const passwd* user = ::getpwuid(uid_t(std::strtoul(uid, nullptr, 10)));
    // A uid with no account gives no user, so mainProgramCommand then starts the program directly.
    if (!user)
        return std::nullopt;
    return InvokingUser{user->pw_name, user->pw_dir};
}

void adoptInvokingUsersSettings()
{
    auto user = invokingUser();
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // An XDG_CONFIG_HOME that is already set is kept; otherwise it points at the invoking user's
    // .config folder.
    if (user && (!configHome || !*configHome))
        ::setenv("XDG_CONFIG_HOME", (user->home / ".config").c_str(), 1);
}

}  // namespace qm
