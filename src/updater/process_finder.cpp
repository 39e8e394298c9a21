/*
 * Finds the processes running an executable by scanning /proc, and stops them. Each numeric
 * entry's exe link is compared with the canonical path after the " (deleted)" suffix is stripped,
 * so a copy started from a since-replaced file still matches; a link that cannot be read falls
 * back to the command name. stopRunningPrograms sends SIGTERM to every accessible match and waits
 * for all of them within one shared grace period. It then sends SIGKILL and waits two seconds
 * more, collecting one user message per copy it could not reach or stop.
 */
#include "updater/process_finder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDeletedSuffix = " (deleted)";

bool isProcessId(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

std::string commandName(const fs::path& procDir)
{
    std::ifstream in(procDir / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A process that has ended but not been reaped (a zombie) counts as ended.
bool processAlive(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in)
        return false;
    std::string stat;
    std::getline(in, stat);
    std::size_t paren = stat.rfind(')');
    // The state letter follows ") " after the command name; rfind is used because the name may
    // itself hold ')', so in "42 (a) b) S 1" the letter is 'S'. States Z and X count as ended.
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z' && stat[paren + 2] != 'X';
}

bool waitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (processAlive(pid)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Polls every 50 ms, and a limit of zero still checks once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string pleaseCloseManually() { return "Please close it manually before proceeding with the update."; }

}  // namespace

std::vector<RunningProgram> findRunningPrograms(const fs::path& executable)
{
    std::error_code ec;
    fs::path wanted = fs::weakly_canonical(executable, ec);
    if (ec)
        wanted = executable;
    // The kernel cuts command names to 15 bytes.
    const std::string wantedCommand = executable.filename().string().substr(0, 15);
    // This process is skipped so that the updater never signals itself.
    const std::string self = std::to_string(::getpid());

    std::vector<RunningProgram> found;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isProcessId(name) || name == self)
            continue;
        std::error_code linkError;
        fs::path exe = fs::read_symlink(it->path() / "exe", linkError);
        if (linkError) {
            int error = linkError.value();
            // Any other error, such as a process that ended meanwhile, skips the entry.
            if ((error == EACCES || error == EPERM) && commandName(it->path()) == wantedCommand)
                found.push_back({pid_t(std::stol(name)), false, error});
            continue;
        }
        std::string text = exe.string();
        if (text.ends_with(kDeletedSuffix))
            text.resize(text.size() - kDeletedSuffix.size());
        if (fs::path(text) == wanted)
            found.push_back({pid_t(std::stol(name)), true, 0});
    }
    return found;
}

std::vector<std::string> stopRunningPrograms(const fs::path& executable, const std::string& programName,
                                             std::chrono::milliseconds grace)
{
    std::vector<std::string> messages;
    auto cannotAccess = [&](pid_t pid, int error) {
        messages.push_back("Unable to get handle of process: " + std::to_string(pid) + "\r\n\t" + std::strerror(error) +
                           "\r\nError: Unable to access " + programName + " handle. " + pleaseCloseManually());
    };
    std::vector<pid_t> asked;
    for (const RunningProgram& program : findRunningPrograms(executable)) {
        if (!program.accessible) {
            cannotAccess(program.pid, program.errorNumber);
            continue;
        }
        if (::kill(program.pid, SIGTERM) != 0) {
            // ESRCH means the process has already ended, which needs no message.
            if (errno != ESRCH)
                cannotAccess(program.pid, errno);
            continue;
        }
        asked.push_back(program.pid);
    }
    auto deadline = std::chrono::steady_clock::now() + grace;
    for (pid_t pid : asked) {
        // All copies share one deadline: with a grace of 5 s and a first copy that ends after 3 s,
        // the next copy gets at most 2 s, and the wait is clamped to zero once the deadline has
        // passed.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (waitForExit(pid, std::max(left, std::chrono::milliseconds(0))))
            continue;
        // A copy that cannot be signalled, or that still runs two seconds after SIGKILL, gets a
        // message.
        if ((::kill(pid, SIGKILL) != 0 && errno != ESRCH) || !waitForExit(pid, std::chrono::seconds(2)))
            messages.push_back("Error: Unable to close " + programName + ". " + pleaseCloseManually());
    }
    return messages;
}

}  // namespace qm
