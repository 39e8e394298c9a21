#include "cli/package_session.h"

#include "cli/cli_command.h"

namespace qm::cli {

PackageSession::PackageSession(std::filesystem::path path) : path_(std::move(path)) {}

bool PackageSession::open()
{
    SyncReadOptions options;
    // No questions and no recent folders: a tool edits what the package says.
    options.recentFolders = std::vector<std::filesystem::path>{};
    options.syncSettingAsWritten = true;
    auto read = workspace.openPackage(path_, options);
    if (!read) {
        failureCode_ = cliError(ExitBadInput, read.error().describe());
        return false;
    }
    return true;
}

bool PackageSession::openForUpdate()
{
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec))
        return open();  // says what is wrong, and leaves no lock file beside a missing package
    auto lock = FileLock::lockForUpdate(path_);
    if (!lock) {
        failureCode_ = cliError(ExitFailure, lock.error().describe());
        return false;
    }
    lock_ = std::move(*lock);
    return open();
}

bool PackageSession::save()
{
    auto written = workspace.savePackage(path_);
    if (!written || !written->written) {
        failureCode_ = cliError(ExitFailure, written ? "the package was not written" : written.error().describe());
        return false;
    }
    return true;
}

}  // namespace qm::cli
