#pragma once
/// The one place that starts child processes: outside tools such as ffmpeg, the
/// updater, elevated programs.
///
/// Three ways to start:
/// - launchProcess: start and forget;
/// - launchElevated: start as root through pkexec when the program's own folder
///   is not writable (an update needs to replace files there), else plainly;
/// - startJob / runJobAndWait: a piped job whose standard output and standard
///   error are read line by line on a reader thread and posted as events.
///
/// Command lines are split into arguments by splitCommandLine and the program is
/// executed directly, never through a shell: a clip named "$(rm -rf ~)" is just
/// a file name.
///
/// Threads: a job's reader thread owns the pipe and is the only one that reaps
/// the child; it talks to the receiver only by posting to the job's
/// ProcessEventQueue. The RunningJob that startJob returns owns the reader
/// thread and joins it; no thread of this runner is ever detached. The receiver (the main window's thread in the GUI, the
/// calling thread in the CLI and tests) drains the queue and runs the
/// ProcessMonitor handlers; the monitor's state is touched on that thread only.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/error.h"

namespace qm {

/// Status codes, as reported in the process log and named by exitStatusName.
/// A child that exits normally has its exit status (0..255) as its code.
inline constexpr std::uint32_t kStillActive = 0x103;           ///< the child still runs
inline constexpr std::uint32_t kSignalFlag = 0x80000000;       ///< | signal number: a signal ended the child
inline constexpr std::uint32_t kSystemErrorFlag = 0x20000000;  ///< | errno: a system call failed
inline constexpr std::uint32_t kNoHandle = 0xFFFFFFFF;         ///< no child to ask

constexpr std::uint32_t signalCode(int signalNumber) { return kSignalFlag | std::uint32_t(signalNumber); }
constexpr std::uint32_t systemErrorCode(int errorNumber) { return kSystemErrorFlag | std::uint32_t(errorNumber); }

/// Readable name of a status code: "SUCCESS" for 0, "STILL_ACTIVE", a signal
/// by its name ("SIGKILL (Killed)"), a system error by the system's text ("No
/// such file or directory"), "exit status 3" for other exit statuses, else
/// "unknown (0x%08X)".
std::string exitStatusName(std::uint32_t code);

using SteadyTime = std::chrono::steady_clock::time_point;

/// A started child. Shared between the job's reader thread, which reaps it, and
/// whoever holds the handle (the receiver of UPM_PROCESS_HANDLE). Dropping the
/// last handle never leaves a zombie: reaping does not depend on it.
class ChildProcess {
public:
    ChildProcess(pid_t pid, SteadyTime startedAt) : pid_(pid), startedAt_(startedAt) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    SteadyTime startedAt() const { return startedAt_; }

    /// kStillActive until the child has been reaped, then its exit status or
    /// signalCode(signal).
    std::uint32_t exitCode() const;
    bool hasExited() const { return exitCode() != kStillActive; }

    /// Sends a signal while the child has not been reaped, so never to a
    /// recycled process id. False when it has already ended.
    bool sendSignal(int signalNumber);
    /// Asks the child to stop (SIGTERM); ffmpeg finishes its file and exits.
    bool terminate();
    /// Stops the child at once (SIGKILL).
    bool kill();

    /// Reaps the child if it has exited; true once reaped. The job's reader
    /// thread calls these; they are safe from any thread.
    bool tryReap();
    /// Blocks until the child exits and reaps it.
    void reap();

private:
    void recordStatus(int waitStatus);  // caller holds mutex_

    const pid_t pid_;
    const SteadyTime startedAt_;
    mutable std::mutex mutex_;  // protects reaped_ and exitCode_
    bool reaped_ = false;
    std::uint32_t exitCode_ = kStillActive;
};

/// The receiver's share of a child (the process handle of UPM_PROCESS_HANDLE).
using ProcessHandle = std::shared_ptr<ChildProcess>;

enum class ProcessEventType {
    UPM_PROCESS_HANDLE,  ///< the child started; `handle` is set
    UPM_LINE,            ///< one output line, without its line end, in `line`
    UPM_FINISHED,        ///< the output ended (or the start failed); `status` says how
};

/// One posted event of a job.
struct ProcessEvent {
    ProcessEventType type = ProcessEventType::UPM_LINE;
    std::uint32_t jobKey = 0;       ///< the job's key, for every event
    ProcessHandle handle;           ///< UPM_PROCESS_HANDLE
    std::string line;               ///< UPM_LINE, UTF-8
    std::uint32_t status = 0;       ///< UPM_FINISHED: 0 when the output ended normally, else systemErrorCode(errno)
    SteadyTime finishedAt {};       ///< UPM_FINISHED: when the output ended
    std::filesystem::path processLogPath;  ///< the job's process log; empty: nothing is logged
};

/// Where a job posts its events. Any thread may post; the receiver takes them.
class ProcessEventQueue {
public:
    void post(ProcessEvent event);
    /// The oldest pending event, or nothing.
    std::optional<ProcessEvent> take();
    /// Waits until an event is pending or the timeout passes; true when one is.
    bool waitForEvent(std::chrono::milliseconds timeout);
    /// Called after every post, on the posting thread (the GUI posts itself a
    /// Qt event from it and drains on its own thread). Set before jobs start.
    void setNotifier(std::function<void()> notifier);

private:
    std::mutex mutex_;  // protects events_ and notifier_
    std::condition_variable posted_;
    std::deque<ProcessEvent> events_;
    std::function<void()> notifier_;
};

/// One piped job.
struct ProcessJob {
    std::string commandLine;                          ///< the whole command line, program first
    std::shared_ptr<ProcessEventQueue> notifyQueue;   ///< receives the job's events
    std::uint32_t jobKey = 0;                         ///< caller's value, carried by every event
    std::filesystem::path processLogPath;             ///< receives output and the report line; empty: none
    std::filesystem::path workingDirectory;           ///< the child's current directory; empty: the caller's
    /// After runJobAndWait's callback cancels, how long the child has to stop
    /// after SIGTERM before it gets SIGKILL; zero or less: SIGKILL at once.
    std::chrono::milliseconds stopGrace{3000};
    pid_t processId = 0;                              ///< filled by startJob
};

/// A started job, owned by whoever started it: its child and the reader
/// thread that reads the child's output and reaps it. The reader ends once
/// the output has ended and the child has been reaped. Stopping or destroying
/// the job kills a child that still runs and joins the reader, so no thread
/// and no child outlives its owner.
class RunningJob {
public:
    struct State {
        ProcessHandle child;
        std::thread reader;
        int stopReadFd = -1;   // the reader watches it beside the output pipe
        int stopWriteFd = -1;  // written by stop() to end the reader
    };

    RunningJob() = default;
    explicit RunningJob(std::unique_ptr<State> state);
    RunningJob(RunningJob&& other) noexcept;
    RunningJob& operator=(RunningJob&& other) noexcept;
    ~RunningJob();

    /// Whether the child and its reader were started.
    bool started() const { return state_ != nullptr; }
    explicit operator bool() const { return started(); }
    ProcessHandle child() const;
    /// Kills the child if it still runs, ends the reader and waits for it.
    void stop();

private:
    std::unique_ptr<State> state_;
};

/// Caller keys of the waited jobs.
inline constexpr std::uint32_t kClipExportJobKey = 765;
inline constexpr std::uint32_t kSubtitleJobKey = 0;
inline constexpr std::uint32_t kAudioConversionJobKey = 1;

/// Longest line delivered whole; a longer one arrives in pieces of this size.
inline constexpr std::size_t kMaxProcessLineBytes = 64 * 1024;

/// Starts a command and forgets it. The command is cut to 255 characters first.
/// The child gets /dev/null as standard input and no descriptor but the
/// standard three. Failures are also written to the crash log.
Status launchProcess(std::string_view commandLine);

/// The program and arguments that launchElevated runs: pkexec (carrying the
/// display variables through env) when elevation is needed, else the file itself.
std::vector<std::string> elevatedLaunchArguments(const std::string& file, const std::vector<std::string>& parameters,
                                                 bool needsElevation);

/// Starts a file with its parameters (a command-line tail) as root through
/// pkexec when programDirectory() is not writable, else plainly. The outcome
/// of the authorisation is not examined.
Status launchElevated(const std::string& file, std::string_view parameters);

/// Starts a job: standard output and error share one pipe, standard input is
/// /dev/null. Posts UPM_PROCESS_HANDLE, then UPM_LINE per line ("\n" and "\r\n"
/// both end a line; a last line without one is delivered), then UPM_FINISHED.
/// After the output ends the reader gives the child up to two seconds to exit,
/// so that the receiver can read its exit code. On failure posts only
/// UPM_FINISHED with the error and returns a job that is not started. Keep
/// the returned job until its UPM_FINISHED: dropping it kills the child.
[[nodiscard]] RunningJob startJob(ProcessJob& job);

/// The main window's side of jobs: the handlers of the three events, the
/// process handles and the waited job. Receiver's thread only.
class ProcessMonitor {
public:
    explicit ProcessMonitor(std::shared_ptr<ProcessEventQueue> queue = std::make_shared<ProcessEventQueue>());

    const std::shared_ptr<ProcessEventQueue>& queue() const { return queue_; }

    /// Handles every pending event of the queue.
    void drain();
    void handle(ProcessEvent event);

    /// Keeps the handle under the key (replacing an older one).
    void onProcessHandle(ProcessHandle handle, std::uint32_t jobKey);
    /// Appends the line and "\r\n" to the job's process log when it has one.
    void onProcessLine(const std::string& line, std::uint32_t jobKey, const std::filesystem::path& processLogPath);
    /// Ends the waited job, drops its handle, and appends the report line
    /// "[proc pid=KEY] exit=0x%08X (NAME), pipe=0x%08X (NAME), elapsed=%lums"
    /// to the job's process log when it has one.
    void onProcessFinished(const ProcessEvent& event);

    /// Observes every line as it is handled (e.g. to echo it).
    void setLineObserver(std::function<void(std::uint32_t jobKey, const std::string& line)> observer);

    /// Asks the job's child to stop (SIGTERM), or with force to die (SIGKILL).
    /// False when no running child is known under the key.
    bool cancelJob(std::uint32_t jobKey, bool force = false);
    ProcessHandle handleOf(std::uint32_t jobKey) const;

    /// 1 while a job started by runJobAndWait runs; cleared when its
    /// UPM_FINISHED is handled.
    bool jobRunning() const { return jobRunning_; }
    /// runJobAndWait's bookkeeping: one waited job at a time, known by its key.
    void beginWaitedJob(std::uint32_t jobKey, bool running);
    /// True from beginWaitedJob until the waited job's UPM_FINISHED is handled.
    bool waitPending() const { return waitPending_; }
    std::uint32_t waitedFinishStatus() const { return waitedStatus_; }
    std::uint32_t waitedExitCode() const { return waitedExitCode_; }

private:
    std::shared_ptr<ProcessEventQueue> queue_;
    std::map<std::uint32_t, ProcessHandle> handles_;
    std::function<void(std::uint32_t, const std::string&)> lineObserver_;
    bool jobRunning_ = false;
    bool waitPending_ = false;
    std::uint32_t waitedKey_ = 0;
    std::uint32_t waitedStatus_ = 0;
    std::uint32_t waitedExitCode_ = kNoHandle;
};

/// How a waited job ended.
struct JobOutcome {
    bool started = false;              ///< the child and its reader ran
    bool cancelled = false;            ///< the wait callback asked to stop
    std::uint32_t finishStatus = 0;    ///< UPM_FINISHED's status (0, or the start error)
    std::uint32_t exitCode = kNoHandle;  ///< the child's code when its output ended
};

/// Called about every 10 ms while a job is waited for, on the waiting thread.
/// The GUI pumps its events and refreshes the export progress; returning false
/// cancels the job (SIGTERM, then SIGKILL after the job's stopGrace).
using WaitCallback = std::function<bool()>;

/// Starts the job aimed at the monitor's queue and handles its events until its
/// UPM_FINISHED. A start failure is written to the crash log. No time limit.
JobOutcome runJobAndWait(ProcessMonitor& monitor, ProcessJob job, const WaitCallback& whileWaiting = {});

}  // namespace qm
