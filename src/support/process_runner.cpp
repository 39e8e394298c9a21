/*
 * Starts child processes with posix_spawnp, without a shell, and follows piped jobs until they
 * end. launchProcess and launchElevated split a command line, spawn the program, and park its pid
 * in a shared list; that list is reaped on the next launch. startJobReportingError spawns the
 * child onto a pipe, posts UPM_PROCESS_HANDLE, and hands the pipe to a Reader thread, which posts
 * UPM_LINE and then UPM_FINISHED to the job's ProcessEventQueue. ProcessMonitor drains that queue
 * on the receiving thread, keeps each job's ChildProcess handle, and writes lines and a report
 * line to the process log. runJobAndWait loops over drain, callback and a short wait until its own
 * job's UPM_FINISHED has been handled.
 */
#include "support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "support/command_line_split.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/text_encoding.h"

// Handed to posix_spawnp so that every child inherits the parent's current environment. POSIX
// requires the program to declare it itself.
extern char** environ;

namespace qm {

namespace {

using namespace std::chrono_literals;

// After the output ends, how long the reader waits for the child to exit before
// it reports the end anyway (a child may close its output and go on running).
constexpr auto kExitGrace = 2000ms;

// The 16-byte buffer holds "0x", eight hex digits and the terminator. For example, 255 gives
// "0x000000FF" and systemErrorCode(2) gives "0x20000002".
std::string hex8(std::uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", value);
    return buf;
}

std::string errnoText(int err)
{
    // strerrordesc_np returns null for a number it does not know, and that case falls back to the
    // hex form.
    const char* text = strerrordesc_np(err);
    return text ? text : "unknown (" + hex8(std::uint32_t(err)) + ")";
}

// Moves a descriptor above the standard three, so that setting up the child's
// standard descriptors never overwrites it.
int aboveStandardDescriptors(int fd)
{
    if (fd > 2)
        return fd;
    // F_DUPFD_CLOEXEC returns the lowest free descriptor at or above 3 and keeps close-on-exec on
    // the copy. The original is closed either way. On failure the result is -1, and errno is
    // restored after close() so that the caller sees the dup error.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int err = errno;
    ::close(fd);
    errno = err;
    return moved;
}

// Starts argv[0] (searched in PATH when it has no slash) with /dev/null as
// standard input, outputFd as standard output and error (or the parent's when
// -1), no other descriptor, default signal dispositions and an empty signal mask,
// in workingDirectory when one is given. Returns the process id, or the error number.
std::expected<pid_t, int> spawnChild(const std::vector<std::string>& args, int outputFd,
                                     const std::filesystem::path& workingDirectory = {})
{
    // An empty argument list or an empty program name fails as ENOENT, before any spawn object is
    // created.
    if (args.empty() || args.front().empty())
        return std::unexpected(ENOENT);

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return std::unexpected(rc);
    posix_spawnattr_t attributes;
    if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return std::unexpected(rc);
    }

    // File actions run in order inside the child. Because every descriptor passed here is above 2,
    // opening /dev/null on 0 and the dup2 onto 1 and 2 cannot close outputFd before it is
    // duplicated.
    int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With outputFd -1, no dup2 is added, and the child keeps the parent's 1 and 2, which
    // closefrom(3) leaves alone.
    if (rc == 0 && outputFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    if (rc == 0 && outputFd >= 0)
        rc = posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    // Descriptors opened elsewhere without close-on-exec (libraries do) must not
    // reach the child; a leaked pipe end would also keep a job's output open.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A relative workingDirectory is resolved against the parent's current directory at spawn
    // time.
    if (rc == 0 && !workingDirectory.empty())
        rc = posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());

    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    // The mask and the default dispositions take effect only because the matching flags are set
    // below. Without the flags, posix_spawnp ignores both.
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attributes, &noSignals);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    if (rc == 0) {
        // argv points into the strings of args, which outlive the call. The const_cast is needed
        // only because posix_spawnp takes char* const*.
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // posix_spawnp returns an error number rather than setting errno. A PATH lookup failure or
        // an exec failure both arrive here.
        rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    // Both objects are destroyed on every path that got past their init, including the failed
    // spawn.
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::unexpected(rc);
    return pid;
}

// Fire-and-forget children still have to be reaped, or they stay zombies while
// the program runs. They are reaped without a thread of their own: whenever
// another child is started, the ones that have ended meanwhile are collected.
class ForgottenChildren {
public:
    // Holds a pid until a later reapEnded finds it ended.
    void add(pid_t pid)
    {
        std::lock_guard lock(mutex_);
        pids_.push_back(pid);
    }

    void reapEnded()
    {
        std::lock_guard lock(mutex_);
        // With WNOHANG, waitpid returns 0 while the child still runs, and that keeps its pid in
        // the list. A pid is removed once it is reaped (r == pid) or once waitpid fails, for
        // example with ECHILD.
        std::erase_if(pids_, [](pid_t pid) {
            int status = 0;
            pid_t r;
            do {
                r = ::waitpid(pid, &status, WNOHANG);
            } while (r < 0 && errno == EINTR);
            return r != 0;  // reaped, or no longer ours to wait for
        });
    }

private:
    std::mutex mutex_;  // protects pids_; any thread may start children
    std::vector<pid_t> pids_;
};

// Function-local static: it is built on first use, and the language makes that first construction
// thread-safe.
ForgottenChildren& forgottenChildren()
{
    static ForgottenChildren children;
    return children;
}

// At most maxChars UTF-8 characters of text.
std::string_view cutToCharacters(std::string_view text, std::size_t maxChars)
{
    // The loop counts lead bytes only, skipping UTF-8 continuation bytes (10xxxxxx), so a
    // multi-byte character is never split. For example, with "éa" and maxChars 1, 'é' (two bytes)
    // counts as 1; at 'a' the count already equals 1, so substr(0, 2) = "é" is returned.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == maxChars)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

void appendCrashLogNote(const std::string& note, int sourceLine)
{
    std::filesystem::path crashLog = currentCrashLogPath();
    // Without a crash log path the note is dropped silently.
    if (crashLog.empty())
        return;
    AppendToFile(localTimestamp() + ": " + note + " (process_runner.cpp " + std::to_string(sourceLine) + ")\r\n",
                 crashLog);
}

void logLaunchFailure(std::string_view commandLine, const std::string& errorText)
{
    QM_LOG_FAILURE("\"posix_spawnp(&pid, program, &actions, &attributes, argv, environ)\"", errorText);
    appendCrashLogNote("   * process is <" + std::string(commandLine) + ">", __LINE__);
}

// Children that ended since the last launch are reaped first. The failure message names the
// program, or the whole command line when there are no arguments.
Status launchArguments(const std::vector<std::string>& args, std::string_view commandLine)
{
    forgottenChildren().reapEnded();
    auto pid = spawnChild(args, -1);
    if (!pid) {
        std::string text = errnoText(pid.error());
        logLaunchFailure(commandLine, text);
        return fail("Could not start " + (args.empty() ? std::string(commandLine) : args.front()) + ": " + text);
    }
    forgottenChildren().add(*pid);
    return {};
}

// ---- the reader thread ------------------------------------------------------

struct Reader {
    // Read end of the child's output pipe. run() closes it once the output has ended.
    int readFd = -1;
    // Read end of the stop pipe. RunningJob::stop writes one byte to the other end.
    int stopFd = -1;  // readable once the job's owner wants the reader gone
    std::shared_ptr<ProcessEventQueue> queue;
    std::uint32_t jobKey = 0;
    std::filesystem::path processLogPath;
    // Shared with the receiver's handle; the reader reaps through it.
    ProcessHandle child;

    void postLine(std::string_view bytes) const
    {
        ProcessEvent event;
        event.type = ProcessEventType::UPM_LINE;
        event.jobKey = jobKey;
        // Each event carries the log path, so the monitor needs no table from key to log.
        event.line = toUtf8(bytes);
        event.processLogPath = processLogPath;
        queue->post(std::move(event));
    }

    // A line that never ends (progress redrawn with bare carriage returns) is
    // delivered in pieces rather than held in memory without bound.
    void postOversizedPieces(std::string& pending) const
    {
        // Example with the 65536-byte limit: a 70000-byte pending line whose byte 65536 is a
        // continuation byte has its cut moved back to that character's lead byte. The line before
        // the cut is posted, and about 4464 bytes stay pending, which ends the loop. A run of
        // continuation bytes reaching index 0 falls back to a hard cut at the limit.
        while (pending.size() > kMaxProcessLineBytes) {
            std::size_t cut = kMaxProcessLineBytes;
            while (cut > 0 && (static_cast<unsigned char>(pending[cut]) & 0xC0) == 0x80)
                --cut;
            if (cut == 0)
                cut = kMaxProcessLineBytes;
            postLine(std::string_view(pending).substr(0, cut));
            pending.erase(0, cut);
        }
    }

    void run()
    {
        std::string pending;
        char buffer[1024];
        int error = 0;
        for (;;) {
            // Built afresh each pass because poll overwrites revents. The -1 timeout blocks until
            // output arrives, the pipe hangs up, or stop() writes.
            pollfd watched[2] = {{readFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            int ready = ::poll(watched, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0) {
                error = errno;
                break;
            }
            // A grandchild may hold the pipe open after the child is gone: the
            // owner's stop must not wait for it.
            if (watched[1].revents != 0)
                break;
            // POLLHUP without data also lands here, and read then returns 0.
            ssize_t n = ::read(readFd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            // Zero means end of file: every write end is closed, including any held by
            // grandchildren.
            if (n == 0)
                break;
            std::string_view chunk(buffer, std::size_t(n));
            for (;;) {
                // Example: chunk "ab\r" is held whole; the next chunk "\ncd" finds '\n' at 0, so
                // pending "ab\r" loses its '\r' and "ab" is posted, while "cd" stays pending.
                std::size_t lf = chunk.find('\n');
                if (lf == std::string_view::npos) {
                    pending.append(chunk);
                    break;
                }
                pending.append(chunk.substr(0, lf));
                // Checked on the whole line: the "\r" may have ended the previous chunk.
                if (!pending.empty() && pending.back() == '\r')
                    pending.pop_back();
                postLine(pending);
                pending.clear();
                chunk.remove_prefix(lf + 1);
            }
            postOversizedPieces(pending);
        }
        // Taken before the grace wait, so the reported end and the elapsed time do not include it.
        SteadyTime outputEnded = std::chrono::steady_clock::now();
        ::close(readFd);
        // A last line without '\n' is still delivered, before UPM_FINISHED.
        if (!pending.empty())
            postLine(pending);

        // Polls with doubling sleeps: 1, 2, 4, 8, 16, then 20 ms each, for at most kExitGrace
        // after the output ended. A successful tryReap here records the exit code before
        // UPM_FINISHED, so the monitor can read it.
        auto sleepFor = 1ms;
        while (!child->tryReap() && std::chrono::steady_clock::now() - outputEnded < kExitGrace) {
            std::this_thread::sleep_for(sleepFor);
            sleepFor = std::min<std::chrono::milliseconds>(sleepFor * 2, 20ms);
        }

        ProcessEvent finished;
        finished.type = ProcessEventType::UPM_FINISHED;
        finished.jobKey = jobKey;
        // Zero when the output ended at end of file or by stop; otherwise the poll or read error
        // as systemErrorCode.
        finished.status = error == 0 ? 0 : systemErrorCode(error);
        finished.finishedAt = outputEnded;
        finished.processLogPath = processLogPath;
        queue->post(std::move(finished));

        // Runs after the event is posted and blocks until the child exits. RunningJob::stop kills
        // the child before joining, so this wait ends.
        child->reap();
    }
};

// On these paths the monitor holds no handle for the key, or one already reaped, so its report
// shows kNoHandle or the recorded code.
void postStartFailure(const ProcessJob& job, int error)
{
    ProcessEvent finished;
    finished.type = ProcessEventType::UPM_FINISHED;
    finished.jobKey = job.jobKey;
    finished.status = systemErrorCode(error);
    finished.finishedAt = std::chrono::steady_clock::now();
    finished.processLogPath = job.processLogPath;
    job.notifyQueue->post(std::move(finished));
}

// startJob, also telling the caller the error number of a failed start.
RunningJob startJobReportingError(ProcessJob& job, int& error)
{
    error = 0;
    job.processId = 0;
    // Ensures each failure path below has a queue to post to; the caller can still read it from
    // job.
    if (!job.notifyQueue)
        job.notifyQueue = std::make_shared<ProcessEventQueue>();

    auto args = splitCommandLine(job.commandLine);
    if (!args) {
        // An unsplittable command line is reported as EINVAL; the parser's own error is not kept.
        error = EINVAL;
        postStartFailure(job, error);
        return {};
    }

    int fds[2];
    // O_CLOEXEC keeps both ends out of children spawned at the same time by other threads. The
    // child still gets the write end, because its dup2 copies onto 1 and 2 do not carry
    // close-on-exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        postStartFailure(job, error);
        return {};
    }
    int readFd = aboveStandardDescriptors(fds[0]);
    int writeFd = aboveStandardDescriptors(fds[1]);
    // Both conversions run even if the first fails, so each end is either moved or closed and
    // nothing is left open.
    if (readFd < 0 || writeFd < 0) {
        error = errno;
        if (readFd >= 0)
            ::close(readFd);
        if (writeFd >= 0)
            ::close(writeFd);
        postStartFailure(job, error);
        return {};
    }

    auto pid = spawnChild(*args, writeFd, job.workingDirectory);
    // Taken right after the spawn returns; onProcessFinished measures elapsed time from it.
    SteadyTime startedAt = std::chrono::steady_clock::now();
    // The parent's copy of the write end must go, or the output never ends.
    ::close(writeFd);
    if (!pid) {
        error = pid.error();
        ::close(readFd);
        postStartFailure(job, error);
        return {};
    }
    job.processId = *pid;
    auto child = std::make_shared<ChildProcess>(*pid, startedAt);

    ProcessEvent started;
    started.type = ProcessEventType::UPM_PROCESS_HANDLE;
    started.jobKey = job.jobKey;
    started.handle = child;
    started.processLogPath = job.processLogPath;
    // Posted before the reader thread exists, so in the queue this event always precedes that
    // job's UPM_LINE and UPM_FINISHED events.
    job.notifyQueue->post(std::move(started));

    int stopPipe[2];
    if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
        error = errno;
        ::close(readFd);
        // Nobody would read or reap the child: stop it here.
        child->kill();
        child->reap();
        postStartFailure(job, error);
        return {};
    }
    auto state = std::make_unique<RunningJob::State>();
    state->child = child;
    state->stopWriteFd = stopPipe[1];
    state->stopReadFd = stopPipe[0];
    Reader reader{readFd, stopPipe[0], job.notifyQueue, job.jobKey, job.processLogPath, child};
    try {
        state->reader = std::thread([reader]() mutable { reader.run(); });
    } catch (const std::system_error& e) {
        // A system_error without a code is reported as EAGAIN.
        error = e.code().value() != 0 ? e.code().value() : EAGAIN;
        ::close(readFd);
        ::close(stopPipe[0]);
        ::close(stopPipe[1]);
        state->stopReadFd = state->stopWriteFd = -1;
        child->kill();
        child->reap();
        postStartFailure(job, error);
        return {};
    }
    return RunningJob(std::move(state));
}

}  // namespace

// ---- status names -------------------------------------------------------------

std::string exitStatusName(std::uint32_t code)
{
    // The checks run in this order. For example, signalCode(9) = 0x80000009 masks to kSignalFlag,
    // giving signal 9, which names as "SIGKILL (Killed)". systemErrorCode(2) masks to
    // kSystemErrorFlag and takes the strerror text. Code 3 gives "exit status 3".
    if (code == 0)
        return "SUCCESS";
    if (code == kStillActive)
        return "STILL_ACTIVE";
    if ((code & 0xFFFFFF00u) == kSignalFlag) {
        int sig = int(code & 0xFF);
        const char* abbrev = sigabbrev_np(sig);
        const char* description = sigdescr_np(sig);
        if (abbrev)
            return std::string("SIG") + abbrev + (description ? std::string(" (") + description + ")" : "");
        return "signal " + std::to_string(sig);
    }
    if ((code & 0xFFFF0000u) == kSystemErrorFlag) {
        // An error number the system does not know falls through to the checks below.
        if (const char* text = strerrordesc_np(int(code & 0xFFFF)))
            return text;
    }
    if (code <= 0xFF)
        return "exit status " + std::to_string(code);
    return "unknown (" + hex8(code) + ")";
}

// ---- ChildProcess -------------------------------------------------------------

std::uint32_t ChildProcess::exitCode() const
{
    std::lock_guard lock(mutex_);
    return exitCode_;
}

bool ChildProcess::sendSignal(int signalNumber)
{
    std::lock_guard lock(mutex_);
    // Checked under the same lock that tryReap takes to reap, so a reaped pid, which the system
    // may reuse, is never signalled.
    if (reaped_)
        return false;
    return ::kill(pid_, signalNumber) == 0;
}

bool ChildProcess::terminate() { return sendSignal(SIGTERM); }

bool ChildProcess::kill() { return sendSignal(SIGKILL); }

// A status that neither exited nor was signalled is stored as kNoHandle.
void ChildProcess::recordStatus(int waitStatus)
{
    reaped_ = true;
    if (WIFEXITED(waitStatus))
        exitCode_ = std::uint32_t(WEXITSTATUS(waitStatus));
    else if (WIFSIGNALED(waitStatus))
        exitCode_ = signalCode(WTERMSIG(waitStatus));
    else
        exitCode_ = kNoHandle;
}

bool ChildProcess::tryReap()
{
    std::lock_guard lock(mutex_);
    if (reaped_)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Zero means the child still runs; nothing is recorded.
    if (r == 0)
        return false;
    if (r == pid_) {
        recordStatus(status);
    } else {
        // Reaped elsewhere (SIGCHLD ignored): the code is lost.
        reaped_ = true;
        exitCode_ = kNoHandle;
    }
    return true;
}

// Called by the reader after UPM_FINISHED, and on failure paths after a kill.
void ChildProcess::reap()
{
    if (tryReap())
        return;
    // Wait without reaping, so that the id stays ours while sendSignal may
    // still use it; tryReap then reaps under the lock.
    siginfo_t info {};
    while (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    // The child has now exited, so this tryReap reaps it and records its code.
    tryReap();
}

// ---- ProcessEventQueue --------------------------------------------------------

void ProcessEventQueue::post(ProcessEvent event)
{
    // The notifier is copied under the lock and called after it is released, so a notifier that
    // posts or takes does not lock the non-recursive mutex twice.
    std::function<void()> notifier;
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
        notifier = notifier_;
    }
    posted_.notify_all();
    if (notifier)
        notifier();
}

std::optional<ProcessEvent> ProcessEventQueue::take()
{
    std::lock_guard lock(mutex_);
    if (events_.empty())
        return std::nullopt;
    // Events come out oldest first, in the order they were posted.
    ProcessEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool ProcessEventQueue::waitForEvent(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once when events are already pending and ignores spurious wakeups.
    return posted_.wait_for(lock, timeout, [this] { return !events_.empty(); });
}

void ProcessEventQueue::setNotifier(std::function<void()> notifier)
{
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notifier);
}

// ---- starting -------------------------------------------------------------------

Status launchProcess(std::string_view commandLine)
{
    // The cut of 255 UTF-8 characters applies before splitting, and the same cut text goes into
    // any failure log.
    std::string_view cut = cutToCharacters(commandLine, 255);
    auto args = splitCommandLine(cut);
    if (!args) {
        logLaunchFailure(cut, args.error().message);
        return std::unexpected(args.error());
    }
    return launchArguments(*args, cut);
}

std::vector<std::string> elevatedLaunchArguments(const std::string& file, const std::vector<std::string>& parameters,
                                                 bool needsElevation)
{
    std::vector<std::string> args;
    // Example: with DISPLAY=:0 set, this yields {"pkexec", "env", "DISPLAY=:0", file,
    // parameters...}. Unset or empty variables are skipped. Without elevation the result is {file,
    // parameters...}.
    if (needsElevation) {
        // pkexec clears the environment; a window needs to know its display,
        // and the program its user's settings.
        args = {"pkexec", "env"};
        for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name); value && *value)
                args.push_back(std::string(name) + "=" + value);
        }
    }
    args.push_back(file);
    args.insert(args.end(), parameters.begin(), parameters.end());
    return args;
}

Status launchElevated(const std::string& file, std::string_view parameters)
{
    auto params = splitCommandLine(parameters);
    if (!params) {
        logLaunchFailure(parameters, params.error().message);
        return std::unexpected(params.error());
    }
    // Elevation is chosen by whether the program's own folder is writable by this user.
    bool needsElevation = ::access(programDirectory().c_str(), W_OK) != 0;
    // Used only in failure messages and logs; the arguments come from the split parameters.
    std::string commandLine = quoteCommandArgument(file) + " " + std::string(parameters);
    return launchArguments(elevatedLaunchArguments(file, *params, needsElevation), commandLine);
}

RunningJob startJob(ProcessJob& job)
{
    // The error number is dropped; the failure still reaches the queue as UPM_FINISHED.
    int error = 0;
    return startJobReportingError(job, error);
}

// ---- RunningJob -----------------------------------------------------------------

RunningJob::RunningJob(std::unique_ptr<State> state) : state_(std::move(state)) {}

RunningJob::RunningJob(RunningJob&& other) noexcept = default;

RunningJob& RunningJob::operator=(RunningJob&& other) noexcept
{
    // The job held so far is stopped before another job's state replaces it; self-assignment
    // changes nothing.
    if (this != &other) {
        stop();
        state_ = std::move(other.state_);
    }
    return *this;
}

// Destroying a started job kills its child and joins its reader.
RunningJob::~RunningJob() { stop(); }

ProcessHandle RunningJob::child() const { return state_ ? state_->child : nullptr; }

void RunningJob::stop()
{
    if (!state_)
        return;
    // A child still running when its owner lets go is killed: nothing would
    // read its output or report its end any more.
    state_->child->kill();
    char wake = 1;
    // The byte makes stopReadFd readable, so the reader's poll returns even while a grandchild
    // holds the output pipe open.
    while (::write(state_->stopWriteFd, &wake, 1) < 0 && errno == EINTR) {
    }
    if (state_->reader.joinable())
        state_->reader.join();
    ::close(state_->stopWriteFd);
    ::close(state_->stopReadFd);
    // Leaves the job not started, so a second stop or the destructor does nothing.
    state_.reset();
}

// ---- ProcessMonitor -------------------------------------------------------------

ProcessMonitor::ProcessMonitor(std::shared_ptr<ProcessEventQueue> queue) : queue_(std::move(queue)) {}

void ProcessMonitor::drain()
{
    // Also handles events posted while earlier ones are being handled, until take finds the queue
    // empty.
    while (auto event = queue_->take())
        handle(std::move(*event));
}

void ProcessMonitor::handle(ProcessEvent event)
{
    switch (event.type) {
    case ProcessEventType::UPM_PROCESS_HANDLE:
        onProcessHandle(std::move(event.handle), event.jobKey);
        break;
    case ProcessEventType::UPM_LINE:
        onProcessLine(event.line, event.jobKey, event.processLogPath);
        break;
    case ProcessEventType::UPM_FINISHED:
        onProcessFinished(event);
        break;
    }
}

void ProcessMonitor::onProcessHandle(ProcessHandle handle, std::uint32_t jobKey)
{
    // The handle stays until that key's UPM_FINISHED is handled; cancelJob and handleOf look it up
    // here.
    handles_[jobKey] = std::move(handle);
}

void ProcessMonitor::onProcessLine(const std::string& line, std::uint32_t jobKey,
                                   const std::filesystem::path& processLogPath)
{
    // The observer sees the line before it is written to the log.
    if (lineObserver_)
        lineObserver_(jobKey, line);
    if (!processLogPath.empty())
        AppendToFile(line + "\r\n", processLogPath);
}

void ProcessMonitor::onProcessFinished(const ProcessEvent& event)
{
    // These stay at kNoHandle and 0 when no handle was posted under the key, as on early start
    // failures.
    std::uint32_t exitCode = kNoHandle;
    long long elapsedMs = 0;
    // The handle goes whether or not the job is logged.
    if (auto it = handles_.find(event.jobKey); it != handles_.end()) {
        exitCode = it->second->exitCode();
        // Elapsed time is measured only when the output ended after the start time.
        if (event.finishedAt > it->second->startedAt())
            elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(event.finishedAt - it->second->startedAt())
                            .count();
        handles_.erase(it);
    }

    // Only the job registered by beginWaitedJob ends the wait; other keys only log.
    if (waitPending_ && event.jobKey == waitedKey_) {
        waitPending_ = false;
        jobRunning_ = false;
        waitedStatus_ = event.status;
        waitedExitCode_ = exitCode;
    }

    if (event.processLogPath.empty())
        return;
    // Example: key 765, exit 0, status 0, 1234 ms gives "[proc pid=765] exit=0x00000000 (SUCCESS),
    // pipe=0x00000000 (SUCCESS), elapsed=1234ms". The elapsed part is left out when it is 0.
    std::string report = "[proc pid=" + std::to_string(event.jobKey) + "] exit=" + hex8(exitCode) + " (" +
                         exitStatusName(exitCode) + "), pipe=" + hex8(event.status) + " (" +
                         exitStatusName(event.status) + ")";
    if (elapsedMs != 0)
        report += ", elapsed=" + std::to_string(elapsedMs) + "ms";
    AppendToFile(report + "\r\n", event.processLogPath);
}

void ProcessMonitor::setLineObserver(std::function<void(std::uint32_t, const std::string&)> observer)
{
    lineObserver_ = std::move(observer);
}

bool ProcessMonitor::cancelJob(std::uint32_t jobKey, bool force)
{
    auto it = handles_.find(jobKey);
    if (it == handles_.end())
        return false;
    // Returns false when the child is already reaped, even though its handle is still kept.
    return force ? it->second->kill() : it->second->terminate();
}

ProcessHandle ProcessMonitor::handleOf(std::uint32_t jobKey) const
{
    auto it = handles_.find(jobKey);
    return it == handles_.end() ? nullptr : it->second;
}

void ProcessMonitor::beginWaitedJob(std::uint32_t jobKey, bool running)
{
    waitedKey_ = jobKey;
    waitPending_ = true;
    jobRunning_ = running;
    waitedStatus_ = 0;
    waitedExitCode_ = kNoHandle;
}

// ---- runJobAndWait ----------------------------------------------------------------

JobOutcome runJobAndWait(ProcessMonitor& monitor, ProcessJob job, const WaitCallback& whileWaiting)
{
    // The job's events go to the queue this loop drains.
    job.notifyQueue = monitor.queue();
    JobOutcome outcome;
    int error = 0;
    // A failed start has already posted UPM_FINISHED, so the first drain ends the loop.
    RunningJob running = startJobReportingError(job, error);
    outcome.started = running.started();
    if (!outcome.started)
        QM_LOG_FAILURE("startJob(" + job.commandLine + ")", errnoText(error));
    // Called after the start, but before the first drain, so the waited key is set before any of
    // this job's events are handled.
    monitor.beginWaitedJob(job.jobKey, outcome.started);

    std::optional<SteadyTime> cancelledAt;
    bool killed = false;
    for (;;) {
        monitor.drain();
        if (!monitor.waitPending())
            break;
        // Keep calling back after a cancel: the window stays alive while the child stops.
        bool keepWaiting = !whileWaiting || whileWaiting();
        // Cancelling happens once. A stopGrace of zero or less sends SIGKILL straight away;
        // otherwise SIGTERM is sent.
        if (!keepWaiting && !outcome.cancelled) {
            outcome.cancelled = true;
            cancelledAt = std::chrono::steady_clock::now();
            monitor.cancelJob(job.jobKey, job.stopGrace.count() <= 0);
        }
        // Example: with stopGrace 3000 ms, SIGKILL follows once, if UPM_FINISHED has not arrived
        // more than 3000 ms after the cancel.
        if (cancelledAt && !killed && std::chrono::steady_clock::now() - *cancelledAt > job.stopGrace) {
            killed = true;
            monitor.cancelJob(job.jobKey, true);
        }
        // The 10 ms wait sets how often the callback runs when no events arrive.
        monitor.queue()->waitForEvent(10ms);
    }
    outcome.finishStatus = monitor.waitedFinishStatus();
    outcome.exitCode = monitor.waitedExitCode();
    // running goes out of scope here. Its stop joins the reader, which by now has posted
    // UPM_FINISHED and is reaping.
    return outcome;
}

}  // namespace qm
