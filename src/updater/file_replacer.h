#pragma once
/// Puts a downloaded program file in place without ever leaving a broken one:
/// the bytes go to a temporary file beside the target, are checked against the
/// listed digest, and only then renamed over the old file.
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/error.h"
#include "updater/server_file_list.h"
#include "updater/update_source.h"

namespace qm {

/// Temporaries are named "." + file name + kUpdateTempMarker + six random characters.
inline constexpr const char* kUpdateTempMarker = ".update-";

/// The "Progress" column's text: the kilobytes so far ("512 KB"), above
/// 1,000,000 bytes the megabytes with two decimals ("1.50 MB").
std::string downloadProgressText(std::uint64_t bytes);

/// DownloadServerFile: downloads `file` into a temporary file in its target's
/// folder under `directory`, checks it against the listed digest (compared in
/// lower case), gives it the old file's mode and owner (a new file is made
/// executable when it is a program), and renames it over the target. On any
/// failure the old file stays as it was and the temporary is removed.
Status replaceServerFile(UpdateSource& source, const SERVER_FILE& file, const std::filesystem::path& directory,
                         const DownloadProgress& progress = {}, const std::atomic<bool>* cancel = nullptr);

/// Removes temporaries that an interrupted update left in `directory`; one that
/// an updater is still writing (it holds a lock on it) is left alone.
void removeLeftoverUpdateFiles(const std::filesystem::path& directory);

}  // namespace qm
