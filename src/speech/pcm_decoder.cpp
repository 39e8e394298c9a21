/*
 * Runs ffmpeg as a child process and reads its standard output and standard error over two pipes
 * with poll, so the sound arrives while it is being decoded. runPiped owns the child's whole life:
 * it opens the pipes, spawns, closes the parent's write ends, pumps both streams until they close
 * or the cancel check fires, and reaps the child. decodePcm builds the arguments with
 * pcmDecodeArguments, joins the byte stream into 16-bit samples for the consumer and turns the
 * wait status into an error. readMediaDuration reuses runPiped only to read the duration ffmpeg
 * prints on standard error.
 */
#include "speech/pcm_decoder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "support/process_runner.h"

extern char** environ;

namespace qm {
namespace {

// ffmpeg's own complaints are short; the tail of a longer stream is what matters.
constexpr std::size_t kMaxErrorText = 4096;

// Sole owner of a file descriptor, which it closes on destruction or reset. Copying is deleted,
// and move assignment closes the target's own descriptor before taking the other's and leaving it
// at -1.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    void reset()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

// The result is inverted: nothing means success, and a value is the errno of the failed pipe2.
// O_CLOEXEC keeps the ends out of any other child; dup2 into 1 and 2 clears the flag on the copies
// the decoder needs.
std::optional<int> openPipe(Pipe& p)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    p.read = Descriptor(fds[0]);
    p.write = Descriptor(fds[1]);
    return std::nullopt;
}

// Starts the child with /dev/null as input, the two pipes' write ends as its
// output and error, and no other descriptor.
std::expected<pid_t, int> spawnDecoder(const std::vector<std::string>& args, int outFd, int errFd)
{
    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return std::unexpected(rc);
    // Each file action runs only while rc is still 0, so the first failure is the one reported.
    int rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child starts with default signal handling and nothing blocked,
    // whatever the thread that starts it has set up.
    posix_spawnattr_t attributes;
    // This records whether the attributes were initialised, so that only initialised attributes
    // are destroyed below.
    const bool haveAttributes = rc == 0 && (rc = posix_spawnattr_init(&attributes)) == 0;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attributes, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (rc == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // posix_spawn takes argv[0] as a path and does no PATH search, so the program must be
        // given as a path.
        rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    }
    if (haveAttributes)
        posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return std::unexpected(rc);
    return pid;
}

// Retries when a signal interrupts waitpid; for any other failure it returns 0.
int waitForChild(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return status;
}

// Trailing line ends are dropped before the last line is cut out, so "a\nb\r\n" gives "b".
// Splitting on '\r' too keeps only the text after a carriage-return overwrite.
std::string lastLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::size_t cut = text.find_last_of("\r\n");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

namespace {

// Formats milliseconds as seconds with three decimals: 61234 becomes "61.234".
std::string secondsText(Ms ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", ms / 1000, ms % 1000);
    return text;
}

}  // namespace

std::vector<std::string> pcmDecodeArguments(const PcmDecodeRequest& request)
{
    std::vector<std::string> args{request.ffmpeg.string(), "-nostdin", "-hide_banner", "-loglevel", "error"};
    // With -ss before -i, ffmpeg seeks in the input; a start of 0 leaves the option out.
    if (request.start > 0)
        args.insert(args.end(), {"-ss", secondsText(request.start)});
    args.insert(args.end(), {"-i", request.media.string()});
    if (request.length > 0)
        args.insert(args.end(), {"-t", secondsText(request.length)});
    // Takes only the first audio stream and drops video, subtitles and data, giving mono raw
    // little-endian 16-bit samples on standard output.
    args.insert(args.end(), {"-map", "0:a:0", "-vn", "-sn", "-dn",
            // A short resampling filter: a third of the time of the default one,
            // and the aliasing it lets through does not matter for loudness.
            "-ac", "1", "-af", "aresample=" + std::to_string(request.sampleRate) + ":filter_size=2:phase_shift=2",
            "-f", "s16le", "-acodec", "pcm_s16le", "pipe:1"});
    return args;
}

namespace {

// Filled by runPiped. waitStatus is the raw waitpid status and is set even when stopped is true.
struct ChildRun {
    bool stopped = false;   // cancelled and killed
    int waitStatus = 0;
    std::string errorText;  // the tail of its standard error
};

// Runs a child with both output streams piped, hands its standard output to
// onOutput as it comes, keeps the last `keepError` bytes of its standard error,
// and reaps it before returning.
Result<ChildRun> runPiped(const std::vector<std::string>& args, const std::function<void(const char*, std::size_t)>& onOutput,
                          const CancelCheck& cancelled, std::size_t keepError)
{
    Pipe out, err;
    if (auto e = openPipe(out))
        return fail(std::string("Could not make a pipe for ffmpeg: ") + std::strerror(*e));
    if (auto e = openPipe(err))
        return fail(std::string("Could not make a pipe for ffmpeg: ") + std::strerror(*e));
    auto pid = spawnDecoder(args, out.write.get(), err.write.get());
    // The parent's copies of the write ends must be closed, or the reads would never see end of
    // file after the child exits and the loop would not end.
    out.write.reset();
    err.write.reset();
    if (!pid)
        return fail("Could not start ffmpeg: " + std::string(std::strerror(pid.error())), args.front());

    ChildRun run;
    // A single buffer serves both streams, because each read is consumed before the next one.
    std::array<char, 64 * 1024> buffer;
    bool outOpen = true, errOpen = true;
    while (outOpen || errOpen) {
        // Checked once per loop pass, so a cancel takes effect within one 200 ms poll or one read.
        // After the break the child is still reaped below.
        if (cancelled && cancelled()) {
            ::kill(*pid, SIGKILL);
            run.stopped = true;
            break;
        }
        // poll ignores a negative descriptor, so a stream that has closed drops out without
        // reshaping the array.
        std::array<pollfd, 2> fds{{{outOpen ? out.read.get() : -1, POLLIN, 0},
                                   {errOpen ? err.read.get() : -1, POLLIN, 0}}};
        // Wake up now and then even when ffmpeg is silent, to see a cancel.
        int ready = ::poll(fds.data(), fds.size(), 200);
        if (ready < 0 && errno != EINTR) {
            const int error = errno;
            ::kill(*pid, SIGKILL);
            waitForChild(*pid);
            return fail(std::string("Could not read from ffmpeg: ") + std::strerror(error));
        }
        // A timeout or EINTR only loops back to the cancel check.
        if (ready <= 0)
            continue;
        if (fds[0].revents) {
            ssize_t n = ::read(out.read.get(), buffer.data(), buffer.size());
            if (n > 0)
                onOutput(buffer.data(), std::size_t(n));
            else if (n == 0 || errno != EINTR)
                outOpen = false;
        }
        if (fds[1].revents) {
            ssize_t n = ::read(err.read.get(), buffer.data(), buffer.size());
            if (n > 0) {
                run.errorText.append(buffer.data(), std::size_t(n));
                // Only the tail is kept: with keepError 4096 and 5000 bytes gathered, the first
                // 904 are erased.
                if (run.errorText.size() > keepError)
                    run.errorText.erase(0, run.errorText.size() - keepError);
            } else if (n == 0 || errno != EINTR) {
                errOpen = false;
            }
        }
    }
    run.waitStatus = waitForChild(*pid);
    return run;
}

Status checkMedia(const std::filesystem::path& media)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(media, ec))
        return fail("The media file does not exist.", media.string());
    return {};
}

}  // namespace

Status decodePcm(const PcmDecodeRequest& request, const PcmConsumer& consume, const CancelCheck& cancelled)
{
    // The file is checked before ffmpeg starts, so a missing file is reported on its own and not
    // as a decoder failure.
    if (auto ok = checkMedia(request.media); !ok)
        return ok;
    if (request.sampleRate < 1000 || request.sampleRate > 192000)
        return fail("Unsupported sample rate " + std::to_string(request.sampleRate) + ".");

    std::vector<std::int16_t> samples;
    bool carry = false;  // an odd byte waits for its partner
    char carried = 0;
    auto onOutput = [&](const char* bytes, std::size_t size) {
        // Counts whole samples including a carried byte. With no carry, a one-byte piece gives 0
        // samples, and that byte is held for the next piece.
        samples.resize((size + (carry ? 1 : 0)) / 2);
        if (samples.empty()) {
            carry = true;
            carried = bytes[0];
            return;
        }
        // s16le on a little-endian host
        char* into = reinterpret_cast<char*>(samples.data());
        std::size_t used = 0;
        if (carry) {
            into[0] = carried;
            into[1] = bytes[0];
            into += 2;
            used = 1;
        }
        // With a carried byte and 7 new bytes, one is used to finish the carried sample, 6 are
        // copied as 3 samples, and none is left over.
        const std::size_t whole = (size - used) / 2 * 2;
        std::memcpy(into, bytes + used, whole);
        carry = (size - used) % 2 != 0;
        if (carry)
            carried = bytes[size - 1];
        // The consumer gets every whole sample of this piece; the vector is reused and resized on
        // the next piece.
        consume(samples);
    };
    auto run = runPiped(pcmDecodeArguments(request), onOutput, cancelled, kMaxErrorText);
    if (!run)
        return std::unexpected(run.error());
    if (run->stopped)
        return fail(kCancelledMessage);
    const int status = run->waitStatus;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    // A child killed by a signal is reported by its signal, and any other child by its exit code.
    std::uint32_t code = WIFSIGNALED(status) ? signalCode(WTERMSIG(status)) : std::uint32_t(WEXITSTATUS(status));
    std::string message = "ffmpeg could not decode the sound (" + exitStatusName(code) + ")";
    if (std::string why = lastLine(run->errorText); !why.empty())
        message += ": " + why;
    return fail(message + ".", request.media.string());
}

std::optional<Ms> readMediaDuration(const std::filesystem::path& ffmpeg, const std::filesystem::path& media)
{
    if (!checkMedia(media))
        return std::nullopt;
    // Without an output file ffmpeg only describes its input, on standard error.
    auto run = runPiped({ffmpeg.string(), "-nostdin", "-hide_banner", "-i", media.string()},
                        [](const char*, std::size_t) {}, {}, 64 * 1024);
    if (!run)
        return std::nullopt;
    const std::string& text = run->errorText;
    const std::size_t at = text.find("Duration: ");
    int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "Duration: %d:%d:%d.%d", &hours, &minutes, &seconds, &hundredths) != 4)
        return std::nullopt;
    // "Duration: 00:01:02.50" gives ((0 * 60 + 1) * 60 + 2) * 1000 + 50 * 10 = 62500 ms.
    const long long ms = ((hours * 60LL + minutes) * 60 + seconds) * 1000 + hundredths * 10LL;
    // A zero or negative result, or one above 0x7fffffff, counts as no duration.
    if (ms <= 0 || ms > 0x7fffffff)
        return std::nullopt;
    return Ms(ms);
}

}  // namespace qm
