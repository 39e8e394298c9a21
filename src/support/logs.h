#pragma once
/// The program's log files: appends that never truncate, and the failure line
/// written for every failed system call.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

/// Appends text to a file, creating it when missing. Its own failures go to the
/// crash log. Returns false when the text could not be written.
bool AppendToFile(std::string_view text, const std::filesystem::path& path);

/// Keeps a log from growing without end: when the file has reached maxBytes it
/// becomes path + ".1" (replacing the one before), and the next append starts
/// a new file. Returns true when the log was rotated.
bool rotateLogFile(const std::filesystem::path& path, std::uintmax_t maxBytes = std::uintmax_t(1) << 20);

/// Local time as "%Y-%m-%d %H:%M:%S".
std::string localTimestamp();

/// The crash-log line "%s: %s failed: %s (%s %d)\r\n": time, operation, the
/// system's text for the error, the source file's name and line.
std::string crashLogLine(std::string_view operation, std::string_view errorText,
                         std::string_view sourceFile, int sourceLine);

/// Appends a crash-log line to the crash log (see setCrashLogPath). Does nothing
/// while no crash log path is set.
void logFailure(std::string_view operation, std::string_view errorText,
                std::string_view sourceFile, int sourceLine);

/// The crash log starts unset; start-up sets it to crashLogPath().
void setCrashLogPath(const std::filesystem::path& path);
std::filesystem::path currentCrashLogPath();

}  // namespace qm

/// Logs a failed call with the caller's source file and line.
#define QM_LOG_FAILURE(operation, errorText) ::qm::logFailure((operation), (errorText), __FILE__, __LINE__)
