#pragma once
/// Where the export finds the ffmpeg program: the registry value "ffmpeg"
/// under ProductKey, else "ffmpeg" in programDirectory, else the first
/// "ffmpeg" on PATH, else the user is asked to locate it (and the choice is
/// kept in that registry value).
#include <filesystem>
#include <optional>
#include <string>

#include "support/error.h"

namespace qm {

class UserPrompt;

inline constexpr const char* kNoFfmpegMessage = "Unable to find ffmpeg. Aborting clip export.";
inline constexpr const char* kFindFfmpegTitle = "Find ffmpeg";
inline constexpr const char* kFindFfmpegFilter = "ffmpeg|ffmpeg||";

/// The registry value naming the ffmpeg program.
std::string ffmpegRegistryPath();

/// What the search looks at; locateFfmpeg fills it from the running system.
struct FfmpegSearch {
    std::string registryValue;               ///< the stored path; "" when none
    std::filesystem::path programDirectory;  ///< the folder of our own executable
    std::string pathVariable;                ///< PATH, folders separated by ':'
};

/// The first executable regular file of the search order, as an absolute path.
std::optional<std::filesystem::path> findFfmpeg(const FfmpegSearch& search);

/// Finds ffmpeg on this system. When it is nowhere and a prompt is given, the
/// user is asked ("Find ffmpeg") and a chosen executable is stored in the
/// registry. Fails with kNoFfmpegMessage when none is found.
Result<std::filesystem::path> locateFfmpeg(UserPrompt* prompt);

}  // namespace qm
