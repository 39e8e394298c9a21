#pragma once
/// The main program's update check: which installed files differ from the
/// service's list.
#include <filesystem>
#include <string>
#include <vector>

#include "support/error.h"
#include "updater/server_file_list.h"
#include "updater/update_source.h"

namespace qm {

inline constexpr const char* kUpdaterFileName = "QuillmarkUpdater";
inline constexpr const char* kUpdateSwitch = "-update";
inline constexpr const char* kUpdatesAvailableQuestion = "Updates are available. Would you like to download them?";

/// The window title while the check runs.
std::string updatingTitle(const std::string& baseTitle);

/// True when the file's local digest is not exactly the listed one. A file
/// that cannot be read always differs; so does an upper-case listed digest.
bool fileDiffers(const SERVER_FILE& file, const std::filesystem::path& directory);

std::vector<SERVER_FILE> differingFiles(const std::vector<SERVER_FILE>& list, const std::filesystem::path& directory);

/// Fetches the list and returns the files of `directory` that differ; an
/// error when the service cannot be reached. Blocks for the transfer, so the
/// window runs it off its thread.
Result<std::vector<SERVER_FILE>> findUpdates(UpdateSource& source, const std::filesystem::path& directory);

}  // namespace qm
