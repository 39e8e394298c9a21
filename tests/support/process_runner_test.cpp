/*
 * Runs real child programs through startJob, runJobAndWait, launchProcess and launchElevated, and
 * checks what comes back. A started job posts a process-handle event, then one event per output
 * line from stdout and stderr together, then a finished event, all tagged with the job key. The
 * tests drain that queue with take and waitForEvent as a caller would. Cases cover line splitting,
 * literal arguments, working directory, inherited descriptors, bounded pieces, stopping, status
 * names, the process log report, cancellation with and without grace, and reaping of forgotten
 * children.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "support/command_line_split.h"
#include "support/paths.h"
#include "support/process_runner.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Whether startJob reported a start, plus every event taken from the queue in arrival order.
struct JobRun {
    bool started = false;
    std::vector<ProcessEvent> events;
};

// Starts a job and takes its events until UPM_FINISHED, as the CLI does.
JobRun runCollecting(const std::string& commandLine, std::uint32_t key = 7)
{
    // A fresh queue per run keeps each job's events apart. The 30-second deadline keeps a job that
    // never finishes from hanging the test.
    auto queue = std::make_shared<ProcessEventQueue>();
    ProcessJob job;
    job.commandLine = commandLine;
    job.notifyQueue = queue;
    job.jobKey = key;
    JobRun run;
    RunningJob running = startJob(job);
    run.started = running.started();
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        // take returns nothing when the queue is empty. The loop then waits up to 100ms for an
        // event and polls again rather than spinning.
        if (auto event = queue->take()) {
            run.events.push_back(std::move(*event));
            // The finished event ends each job's stream, so collection stops there.
            if (run.events.back().type == ProcessEventType::UPM_FINISHED)
                break;
        } else {
            queue->waitForEvent(100ms);
        }
    }
    return run;
}

std::vector<std::string> linesOf(const JobRun& run)
{
    // Keeps only line events, in order, dropping the handle and finished events.
    std::vector<std::string> lines;
    for (const auto& e : run.events)
        if (e.type == ProcessEventType::UPM_LINE)
            lines.push_back(e.line);
    return lines;
}

TEST(ProcessRunnerTest, OutputArrivesLineByLineBetweenHandleAndFinish)
{
    struct Case { std::string command; std::vector<std::string> lines; };
    // Both "\r\n" and "\n" end a line. A last line without a newline still arrives, an empty line
    // arrives as an empty string, and a lone "\r" inside a line is kept.
    const Case cases[] = {
        {R"(printf "a\r\nb")", {"a", "b"}},
        {R"(printf "x\n\ny\n")", {"x", "", "y"}},
        {R"(printf "")", {}},
        // The "\r" of a "\r\n" may end one read and the "\n" start the next.
        {R"(/bin/sh -c "printf 'a\r'; sleep 0.2; printf '\nb\n'")", {"a", "b"}},
        {R"(printf "lone\rreturn\n")", {"lone\rreturn"}},
        {R"(/bin/sh -c "echo out; echo err >&2")", {"out", "err"}},
        // Output that is not UTF-8 is read as Windows-1252.
        {R"(printf "caf\351\n")", {"caf\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        JobRun run = runCollecting(c.command, 42);
        ASSERT_TRUE(run.started) << c.command;
        // Even with no output there must be at least the handle event and the finished event.
        ASSERT_GE(run.events.size(), 2u) << c.command;
        EXPECT_EQ(run.events.front().type, ProcessEventType::UPM_PROCESS_HANDLE) << c.command;
        EXPECT_TRUE(run.events.front().handle) << c.command;
        EXPECT_EQ(run.events.back().type, ProcessEventType::UPM_FINISHED) << c.command;
        EXPECT_EQ(run.events.back().status, 0u) << c.command;
        EXPECT_EQ(linesOf(run), c.lines) << c.command;
        for (const auto& e : run.events)
            EXPECT_EQ(e.jobKey, 42u);
        // The child has exited by the time its output has ended.
        EXPECT_EQ(run.events.front().handle->exitCode(), 0u) << c.command;
    }
}

TEST(ProcessRunnerTest, MissingProgramGivesStartErrorAndNoHandle)
{
    // The program cannot be found, so no handle event is posted. The only event is finished, whose
    // status carries ENOENT through systemErrorCode.
    JobRun run = runCollecting("/nonexistent/ffmpeg -i x");
    EXPECT_FALSE(run.started);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].type, ProcessEventType::UPM_FINISHED);
    EXPECT_EQ(run.events[0].status, systemErrorCode(ENOENT));
    EXPECT_EQ(exitStatusName(run.events[0].status), "No such file or directory");

    // A command line that fails to split never starts either.
    EXPECT_FALSE(runCollecting("\"unterminated").started);
}

TEST(ProcessRunnerTest, ArgumentsReachTheChildLiterallyWithoutAShell)
{
    test::TempDir dir;
    std::string marker = (dir / "pwned").string();
    std::string redirected = (dir / "out").string();
    // tricky holds command substitution, backticks, separators, a redirect and globs. If any
    // reached a shell, the marker or the redirect target would appear.
    std::string tricky = "clip $(touch " + marker + ") `touch " + marker + "` ; & | > " + redirected + " * ~ 'q' \"dq\"";
    // /bin/sh is the program here, with the script and each argument as separate words. The script
    // prints each positional argument in angle brackets, so each must come through as exactly one
    // argument.
    JobRun run = runCollecting(R"(/bin/sh -c 'printf "<%s>\n" "$@"' sh )" + quoteCommandArgument(tricky) +
                               R"( "two words")");
    ASSERT_TRUE(run.started);
    EXPECT_EQ(linesOf(run), (std::vector<std::string>{"<" + tricky + ">", "<two words>"}));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(redirected));
}

TEST(ProcessRunnerTest, JobRunsInItsWorkingDirectoryWithoutMovingOurs)
{
    test::TempDir dir;
    fs::path before = fs::current_path();
    auto queue = std::make_shared<ProcessEventQueue>();
    ProcessJob job;
    job.commandLine = "pwd";
    job.notifyQueue = queue;
    job.workingDirectory = dir.path();
    RunningJob running = startJob(job);
    ASSERT_TRUE(running.started());
    std::vector<std::string> lines;
    // Unlike runCollecting, only line events are kept, and the loop ends on the finished event.
    for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
        auto event = queue->take();
        if (!event) {
            queue->waitForEvent(100ms);
            continue;
        }
        if (event->type == ProcessEventType::UPM_FINISHED)
            break;
        if (event->type == ProcessEventType::UPM_LINE)
            lines.push_back(event->line);
    }
    // The expected line is compared in canonical form, since the temporary path may pass through
    // symbolic links.
    EXPECT_EQ(lines, std::vector<std::string>{fs::canonical(dir.path()).string()});
    // The test's own working directory must be unchanged: the job's directory applies only to the
    // child.
    EXPECT_EQ(fs::current_path(), before);

    // A missing working directory makes the start fail.
    job.workingDirectory = dir / "missing";
    EXPECT_FALSE(startJob(job).started());
}

TEST(ProcessRunnerTest, ChildReadsNullInputAndInheritsNoStrayDescriptor)
{
    // Opened without close-on-exec, as a careless library might.
    int stray = ::open("/dev/null", O_RDONLY);
    // Descriptors 0 to 2 are already open, so a fresh open returns 3 or more.
    ASSERT_GE(stray, 3);
    // cat ends at once only if stdin is at end of input. The script then prints what descriptor 0
    // points to and lists the shell's open descriptors.
    JobRun run = runCollecting(R"(/bin/sh -c 'cat; readlink /proc/$$/fd/0; ls /proc/$$/fd')");
    ::close(stray);
    ASSERT_TRUE(run.started);
    auto lines = linesOf(run);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "/dev/null");
    // The stray number must not appear among the child's descriptors, while 1 and 2 each appear
    // exactly once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::to_string(stray)), 0) << "descriptor leaked";
    for (const char* fd : {"1", "2"})
        EXPECT_EQ(std::count(lines.begin(), lines.end(), fd), 1) << fd;
}

TEST(ProcessRunnerTest, EndlessLineArrivesInBoundedPiecesWithoutLoss)
{
    // 200000 bytes with no newline. Each piece must fit kMaxProcessLineBytes, and joined together
    // they must rebuild the output byte for byte.
    JobRun run = runCollecting(R"(/bin/sh -c 'head -c 200000 /dev/zero | tr "\000" x')");
    ASSERT_TRUE(run.started);
    std::string joined;
    for (const auto& line : linesOf(run)) {
        EXPECT_LE(line.size(), kMaxProcessLineBytes);
        joined += line;
    }
    EXPECT_EQ(joined, std::string(200000, 'x'));
}

// Counts this process's threads by its entries under /proc/self/task, one per thread.
int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(ProcessRunnerTest, OwnerOfAJobEndsItsChildAndItsReaderThread)
{
    struct Case {
        std::string what;
        std::string command;
    } cases[] = {
        {"a child that runs on", "sleep 30"},
        // The shell is gone, but the pipe stays open in the orphaned sleep.
        {"a grandchild that holds the output open", "/bin/sh -c 'sleep 5 & echo started'"},
    };
    // This baseline is taken before any job, so a thread left by stop or by a finished job shows
    // up as a difference.
    int before = threadCount();
    for (const Case& c : cases) {
        auto queue = std::make_shared<ProcessEventQueue>();
        ProcessJob job;
        job.commandLine = c.command;
        job.notifyQueue = queue;
        RunningJob running = startJob(job);
        ASSERT_TRUE(running.started()) << c.what;
        // The handle is taken before stop, so the child can still be asked whether it exited.
        ProcessHandle child = running.child();
        std::this_thread::sleep_for(200ms);
        auto stopping = std::chrono::steady_clock::now();
        // stop must end the child and its reader within 2 seconds, even when a grandchild still
        // holds the output pipe open.
        running.stop();
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 2s) << c.what;
        EXPECT_TRUE(child->hasExited()) << c.what;
        EXPECT_EQ(threadCount(), before) << c.what << ": a reader thread is left";
    }
    // Twenty short jobs run to their finished event, and their reader threads must be gone
    // afterwards too.
    for (int i = 0; i < 20; ++i)
        runCollecting("true");
    EXPECT_EQ(threadCount(), before) << "finished jobs leave reader threads behind";
}

TEST(ProcessRunnerTest, ExitStatusNames)
{
    struct Case { std::uint32_t code; std::string name; };
    // Zero reads as success, and signal and system-error codes get readable names. Plain exit
    // codes are named by number, and any other value shows in hex as unknown.
    const Case cases[] = {
        {0, "SUCCESS"},
        {kStillActive, "STILL_ACTIVE"},
        {signalCode(SIGKILL), "SIGKILL (Killed)"},
        {signalCode(SIGSEGV), "SIGSEGV (Segmentation fault)"},
        {systemErrorCode(ENOENT), "No such file or directory"},
        {systemErrorCode(EACCES), "Permission denied"},
        {1, "exit status 1"},
        {255, "exit status 255"},
        {0x40000000, "unknown (0x40000000)"},
        {kNoHandle, "unknown (0xFFFFFFFF)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exitStatusName(c.code), c.name) << std::hex << c.code;
}

class WaitedJobTest : public ::testing::Test {
protected:
    // Runs command to its end through the shared monitor under the clip-export key, logging to
    // logPath. whileWaiting is called during the wait, and, as the cancel tests show, returning
    // false cancels the job.
    JobOutcome run(const std::string& command, const WaitCallback& whileWaiting = {})
    {
        ProcessJob job;
        job.commandLine = command;
        job.jobKey = kClipExportJobKey;
        job.processLogPath = logPath;
        return runJobAndWait(monitor, job, whileWaiting);
    }

    // IsolatedSettings gives a private folder that holds the process log and the crash log.
    test::IsolatedSettings settings;
    fs::path logPath = settings.dir() / "20240101_120000_ffmpeg.txt";
    ProcessMonitor monitor;
};

TEST_F(WaitedJobTest, ProcessLogGetsTheLinesAndTheReport)
{
    // The last line lacks a newline but still gets CR LF in the log. One report line with the exit
    // and pipe status follows, and elapsed may be absent.
    JobOutcome outcome = run(R"(printf "one\ntwo")");
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.finishStatus, 0u);
    EXPECT_EQ(outcome.exitCode, 0u);
    EXPECT_FALSE(monitor.jobRunning());
    // Once runJobAndWait returns, the monitor has no job running and no handle for the key.
    EXPECT_FALSE(monitor.handleOf(kClipExportJobKey)) << "the finished job's handle is kept";
    std::string log = test::readText(logPath);
    EXPECT_TRUE(std::regex_match(
        log, std::regex(R"(one\r\ntwo\r\n\[proc pid=765\] exit=0x00000000 \(SUCCESS\), pipe=0x00000000 \(SUCCESS\)(, elapsed=[1-9]\d*ms)?\r\n)")))
        << log;
}

TEST_F(WaitedJobTest, ReportNamesHowTheChildEnded)
{
    struct Case { std::string command; std::uint32_t exitCode; std::string report; };
    const Case cases[] = {
        {"/bin/sh -c 'kill -KILL $$'", signalCode(SIGKILL), "exit=0x80000009 (SIGKILL (Killed)), pipe=0x00000000 (SUCCESS)"},
        {"/bin/sh -c 'exit 3'", 3, "exit=0x00000003 (exit status 3), pipe=0x00000000 (SUCCESS)"},
    };
    for (const auto& c : cases) {
        // Removing the log first means the report read back belongs only to this case.
        fs::remove(logPath);
        JobOutcome outcome = run(c.command);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.command;
        std::string log = test::readText(logPath);
        EXPECT_NE(log.find("[proc pid=765] " + c.report), std::string::npos) << log;
    }
}

TEST_F(WaitedJobTest, StartFailureIsReportedAndLogged)
{
    // A start failure still writes a report line to the process log and a startJob failure line to
    // the crash log. exitCode is kNoHandle because no child exists.
    JobOutcome outcome = run("/nonexistent/ffmpeg -y out.mp4");
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.finishStatus, systemErrorCode(ENOENT));
    EXPECT_EQ(outcome.exitCode, kNoHandle);
    EXPECT_EQ(test::readText(logPath),
              "[proc pid=765] exit=0xFFFFFFFF (unknown (0xFFFFFFFF)), pipe=0x20000002 (No such file or directory)\r\n");
    std::string crashLog = test::readText(settings.dir() / "new_crash_log.txt");
    EXPECT_NE(crashLog.find("startJob(/nonexistent/ffmpeg -y out.mp4) failed: No such file or directory"),
              std::string::npos)
        << crashLog;
}

TEST_F(WaitedJobTest, CancelStopsTheChildAndTheWait)
{
    int calls = 0;
    auto started = std::chrono::steady_clock::now();
    // The callback returns true twice and false on its third call, which cancels. sleep then ends
    // by SIGTERM, well before its 30 seconds.
    JobOutcome outcome = run("sleep 30", [&] { return ++calls < 3; });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.exitCode, signalCode(SIGTERM));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

TEST_F(WaitedJobTest, CancelledChildIgnoringTerminationIsKilledWhileTheWaitStaysResponsive)
{
    // Cancel only once the child has said that it ignores SIGTERM.
    bool ready = false;
    // The observer sees each output line. ready turns true only after the shell has set SIGTERM to
    // be ignored, so the cancel comes after that.
    monitor.setLineObserver([&](std::uint32_t, const std::string& line) { ready = ready || line == "ready"; });
    int callsAfterCancel = -1;
    // The shell ignores TERM, and exec hands that setting to sleep, so SIGTERM has no effect and
    // the child ends only by SIGKILL once the grace period runs out.
    JobOutcome outcome = run(R"(/bin/sh -c 'trap "" TERM; echo ready; exec sleep 30')", [&] {
        if (ready)
            ++callsAfterCancel;
        return !ready;
    });
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.exitCode, signalCode(SIGKILL));
    // The callback must keep being called while the grace period runs, more than ten times after
    // the cancel, so the wait never blocks.
    EXPECT_GT(callsAfterCancel, 10) << "the callback stopped being called after the cancel";
}

TEST_F(WaitedJobTest, CancelWithoutGraceKillsAtOnce)
{
    bool ready = false;
    monitor.setLineObserver([&](std::uint32_t, const std::string& line) { ready = ready || line == "ready"; });
    ProcessJob job;
    job.commandLine = R"(/bin/sh -c 'trap "" TERM; echo ready; exec sleep 30')";
    job.jobKey = kClipExportJobKey;
    // With no grace period, cancel sends SIGKILL at once, so the child is gone well under 1.5
    // seconds after the cancel.
    job.stopGrace = 0ms;
    std::optional<std::chrono::steady_clock::time_point> cancelledAt;
    JobOutcome outcome = runJobAndWait(monitor, job, [&] {
        if (ready && !cancelledAt)
            cancelledAt = std::chrono::steady_clock::now();
        return !ready;
    });
    ASSERT_TRUE(cancelledAt);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.exitCode, signalCode(SIGKILL));
    EXPECT_LT(std::chrono::steady_clock::now() - *cancelledAt, 1500ms);
}

TEST_F(WaitedJobTest, LinesReachTheObserverWithoutALog)
{
    // With logPath cleared the job runs without a process log, and the observer alone receives the
    // lines.
    logPath.clear();
    std::vector<std::string> seen;
    monitor.setLineObserver([&](std::uint32_t key, const std::string& line) {
        EXPECT_EQ(key, kClipExportJobKey);
        seen.push_back(line);
    });
    int calls = 0;
    // The callback always returns true, so the job runs to its end without a cancel.
    run("printf \"frame=1\\nframe=2\\n\"", [&] { ++calls; return true; });
    EXPECT_EQ(seen, (std::vector<std::string>{"frame=1", "frame=2"}));
    EXPECT_FALSE(monitor.handleOf(kClipExportJobKey));
}

// Waits for a file that a started-and-forgotten child writes.
std::string awaitFile(const fs::path& path)
{
    // Polls up to 500 times at 20ms, about ten seconds, then reads whatever is there.
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(20ms);
    return test::readText(path);
}

TEST(LaunchProcessTest, CommandIsCutTo255Characters)
{
    test::TempDir dir;
    std::string out = (dir / "out").string();
    // The child writes the one argument it got, renamed into place when complete.
    std::string prefix = "/bin/sh -c 'printf %s \"$1\" > " + out + ".tmp && mv " + out + ".tmp " + out + "' sh ";
    // Keeping the prefix under 200 characters makes the 300-character command pass the 255 limit
    // inside the trailing argument.
    ASSERT_LT(prefix.size(), 200u);
    std::string command = prefix + std::string(300 - prefix.size(), 'x');
    ASSERT_TRUE(launchProcess(command).has_value());
    // Only the first 255 characters of the command survive, so the argument holds 255 minus the
    // prefix length of x characters.
    EXPECT_EQ(awaitFile(out), std::string(255 - prefix.size(), 'x'));
}

// Children of this process that have ended and were never reaped.
int zombieChildren()
{
    int zombies = 0;
    std::string self = std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string stat = test::readText(entry.path() / "stat");
        // The process name in parentheses may contain blanks, so fields are read after the last
        // closing parenthesis. Entries too short to hold a state and a parent id are skipped.
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size())
            continue;
        // "pid (name) S ppid ..."
        std::istringstream fields(stat.substr(close + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        // Counts a process in state Z whose parent id is this process.
        zombies += state == "Z" && ppid == self;
    }
    return zombies;
}

TEST(LaunchProcessTest, ForgottenChildrenAreReapedWithoutAThreadEach)
{
    int threads = threadCount();
    // Five launched children must not add a thread each.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(launchProcess("true").has_value());
    EXPECT_EQ(threadCount(), threads) << "a thread per started child";
    std::this_thread::sleep_for(300ms);
    // The pause gives the five children time to exit before the next launch.
    ASSERT_TRUE(launchProcess("sleep 1").has_value());  // collects the ones that ended
    EXPECT_EQ(zombieChildren(), 0);
}

TEST(LaunchProcessTest, FailureGoesToTheCrashLog)
{
    test::IsolatedSettings settings;
    // The crash log must carry the failing spawn call with its error text, and a second line with
    // the whole command.
    EXPECT_FALSE(launchProcess("/nonexistent/QuillmarkUpdater -update").has_value());
    std::string log = test::readText(settings.dir() / "new_crash_log.txt");
    EXPECT_NE(log.find(": \"posix_spawnp(&pid, program, &actions, &attributes, argv, environ)\" failed: "
                       "No such file or directory (process_runner.cpp "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(":    * process is </nonexistent/QuillmarkUpdater -update> (process_runner.cpp "),
              std::string::npos)
        << log;
}

TEST(LaunchProcessTest, ElevationGoesThroughPkexecCarryingTheDisplay)
{
    // DISPLAY is saved and restored around the two calls so the change stays inside this test.
    const char* oldDisplay = std::getenv("DISPLAY");
    std::string saved = oldDisplay ? oldDisplay : "";
    ::setenv("DISPLAY", ":5", 1);
    // With elevation, the arguments start with pkexec env, carry DISPLAY=:5 as an env assignment,
    // and end with the program and its parameter. Without it they are just the program and its
    // parameters.
    auto elevated = elevatedLaunchArguments("/opt/q/QuillmarkUpdater", {"-update"}, true);
    auto plain = elevatedLaunchArguments("/opt/q/QuillmarkUpdater", {"-update"}, false);
    if (oldDisplay)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");

    ASSERT_GE(elevated.size(), 5u);
    EXPECT_EQ(elevated[0], "pkexec");
    EXPECT_EQ(elevated[1], "env");
    EXPECT_NE(std::find(elevated.begin(), elevated.end(), "DISPLAY=:5"), elevated.end());
    EXPECT_EQ(elevated[elevated.size() - 2], "/opt/q/QuillmarkUpdater");
    EXPECT_EQ(elevated.back(), "-update");
    EXPECT_EQ(plain, (std::vector<std::string>{"/opt/q/QuillmarkUpdater", "-update"}));
}

TEST(LaunchProcessTest, PlainElevatedStartRunsTheFileWithItsParameters)
{
    // The test's own folder is writable, so no pkexec is involved.
    ASSERT_EQ(::access(programDirectory().c_str(), W_OK), 0);
    test::TempDir dir;
    std::string out = (dir / "out").string();
    // The parameter string is split like a command line, so "a b" reaches the script as one
    // argument, which printf writes out.
    ASSERT_TRUE(launchElevated("/bin/sh", "-c 'printf %s \"$1\" > " + out + ".tmp && mv " + out + ".tmp " + out +
                                             "' sh \"a b\"")
                    .has_value());
    EXPECT_EQ(awaitFile(out), "a b");
}

}  // namespace
}  // namespace qm
