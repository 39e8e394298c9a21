/*
 * Tests findRunningPrograms and stopRunningPrograms with real child processes. DummyProgram forks
 * and execs a copy of a system tool placed under the program's name in a temporary install folder.
 * The tests check that only processes started from this install are found, that one is still found
 * after its file is renamed over, and that a process ignoring SIGTERM ends by SIGKILL.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "testsupport/temp_dir.h"
#include "updater/process_finder.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A stand-in for the main program: a copy of a system tool under the
// program's name in a scratch install folder.
struct DummyProgram {
    pid_t pid = -1;
    int status = 0;

    DummyProgram(const fs::path& executable, std::vector<std::string> args)
    {
        // argv[0] is the executable's file name.
        args.insert(args.begin(), executable.filename().string());
        pid = ::fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(executable.c_str(), argv.data());
            ::_exit(127);
        }
        // Wait until the child runs the program rather than the test.
        for (int i = 0; i < 200; ++i) {
            std::error_code ec;
            if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename() == executable.filename())
                break;
            std::this_thread::sleep_for(10ms);
        }
    }
    // Kills and reaps the child only while it still runs; after waitForSignal pid is -1 and
    // nothing is done.
    ~DummyProgram()
    {
        if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    // Blocks until the child ends and returns the signal that ended it, or 0 for a normal exit.
    int waitForSignal()
    {
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
};

bool listed(const std::vector<RunningProgram>& found, pid_t pid)
{
    // A process counts only if it is listed with accessible set.
    return std::any_of(found.begin(), found.end(), [&](const RunningProgram& p) { return p.pid == pid && p.accessible; });
}

TEST(ProcessFinder, FindsTheProgramOfThisInstallEvenAfterItsFileWasReplaced)
{
    test::TempDir install, other;
    fs::copy_file("/bin/sleep", install / "Quillmark");
    fs::copy_file("/bin/sleep", other / "Quillmark");
    DummyProgram ours(install / "Quillmark", {"30"});
    DummyProgram theirs(other / "Quillmark", {"30"});

    auto found = findRunningPrograms(install / "Quillmark");
    EXPECT_TRUE(listed(found, ours.pid));
    EXPECT_FALSE(listed(found, theirs.pid)) << "another install's copy holds none of our files";

    // The updater renames the new file over the running one.
    fs::copy_file("/bin/sleep", install / "Quillmark.new");
    // The rename replaces the folder entry while the running process keeps its old file, which
    // must still match this install.
    fs::rename(install / "Quillmark.new", install / "Quillmark");
    EXPECT_TRUE(listed(findRunningPrograms(install / "Quillmark"), ours.pid));
}

TEST(ProcessFinder, StopsWithSigtermAndKillsWhatIgnoresIt)
{
    test::TempDir install;
    fs::copy_file("/bin/sleep", install / "Quillmark");
    DummyProgram polite(install / "Quillmark", {"30"});
    EXPECT_TRUE(stopRunningPrograms(install / "Quillmark", "Quillmark", 2s).empty());
    EXPECT_EQ(polite.waitForSignal(), SIGTERM);

    test::TempDir shellInstall;
    fs::copy_file("/bin/sh", shellInstall / "Quillmark");
    // The shell ignores SIGTERM through trap, so within the 300 ms allowed only SIGKILL can end
    // it.
    DummyProgram stubborn(shellInstall / "Quillmark", {"-c", "trap '' TERM; while :; do sleep 0.05; done"});
    EXPECT_TRUE(stopRunningPrograms(shellInstall / "Quillmark", "Quillmark", 300ms).empty());
    EXPECT_EQ(stubborn.waitForSignal(), SIGKILL);
    EXPECT_TRUE(findRunningPrograms(shellInstall / "Quillmark").empty());
}

}  // namespace
}  // namespace qm
