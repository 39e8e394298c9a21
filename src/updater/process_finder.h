#pragma once
/// Finds the running copies of a program by their executable (through /proc)
/// and stops them, so that the updater can replace the program's files.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

/// A process running the program.
struct RunningProgram {
    pid_t pid = 0;
    bool accessible = true;  ///< false: its executable could not be read (another user's process)
    int errorNumber = 0;     ///< why it was not accessible
};

/// Every process other than this one whose executable is `executable` (also
/// when the file has since been replaced). A process whose executable cannot
/// be read is listed as inaccessible when its command name is the program's.
std::vector<RunningProgram> findRunningPrograms(const std::filesystem::path& executable);

/// StopRunningMainProgram: asks each running copy to end (SIGTERM), and kills
/// the ones still running after `grace` (SIGKILL). Returns the messages for
/// the user, one per copy that could not be reached or stopped; `programName`
/// names the program in them.
std::vector<std::string> stopRunningPrograms(const std::filesystem::path& executable, const std::string& programName,
                                             std::chrono::milliseconds grace);

}  // namespace qm
