#include "support/file_io.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace fs = std::filesystem;

namespace {

std::string systemText(int err) { return std::strerror(err); }

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

constexpr std::string_view kTemporaryTag = ".tmp-";

// Whether the target's mode lets this user write it. Decided from the mode
// bits and ownership rather than access(2), which lets root through: a file
// the user has made read-only stays unchanged whoever saves.
bool modeAllowsWriting(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return st.st_mode & S_IWUSR;
    if (st.st_gid == ::getegid())
        return st.st_mode & S_IWGRP;
    gid_t groups[256];
    int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] == st.st_gid)
            return st.st_mode & S_IWGRP;
    return ::geteuid() == 0 ? (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode & S_IWOTH);
}

std::string octalMode(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
    return text;
}

// Whether a process of ours named in a temporary's name is still running.
bool processAlive(long pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Removes temporaries that an earlier save of this target left when it was
// killed: our own naming pattern beside the target, written by a process that
// has gone, or (names without a process id) untouched for an hour.
void removeStaleTemporaries(const fs::path& dir, const std::string& targetName, const fs::path& current)
{
    const std::string prefix = "." + targetName + std::string(kTemporaryTag);
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    const auto now = fs::file_time_type::clock::now();
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0 ||
            it->path() == current || !it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const std::string rest = name.substr(prefix.size());
        bool stale = false;
        const auto dash = rest.find('-');
        if (dash != std::string::npos && dash > 0 && rest.size() == dash + 7 &&
            rest.find_first_not_of("0123456789") == dash) {
            const long pid = std::atol(rest.substr(0, dash).c_str());
            stale = pid != long(::getpid()) && !processAlive(pid);
        } else if (rest.size() == 6) {
            auto written = fs::last_write_time(it->path(), ec);
            stale = !ec && now - written > std::chrono::hours(1);
        }
        if (stale)
            ::unlink(it->path().c_str());
    }
}

// Temporary name in the target's folder, so the final rename never crosses
// file systems. It carries our process id, so that a later save can tell the
// leftovers of a killed save from the work of a running one.
int openTemporaryBeside(const fs::path& target, fs::path& tempOut)
{
    fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (dir / ("." + target.filename().string() + std::string(kTemporaryTag) +
                                  std::to_string(::getpid()) + "-XXXXXX"))
                              .string();
    int fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
        tempOut = pattern;
        // mkstemp creates 0600; give the file the mode a normal save would,
        // and a replaced file keeps its own mode and, where we may, its owner.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0) {
            if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
                (void)::fchown(fd, st.st_uid, st.st_gid);
            ::fchmod(fd, st.st_mode & 07777);
        }
        removeStaleTemporaries(dir, target.filename().string(), tempOut);
    }
    return fd;
}

}  // namespace

namespace {

std::string notAFileMessage(mode_t mode)
{
    if (S_ISDIR(mode))
        return "This is a folder, not a file";
    if (S_ISFIFO(mode))
        return "This is a named pipe, not a file";
    if (S_ISSOCK(mode))
        return "This is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "This is a device, not a file";
    return "This is not a regular file";
}

}  // namespace

std::optional<FileStamp> fileStamp(const fs::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileStamp{(unsigned long long)st.st_dev, (unsigned long long)st.st_ino, (long long)st.st_size,
                     (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

Status checkReplaceable(const fs::path& target)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode))
        return fail(notAFileMessage(st.st_mode) + "; nothing was written", target.string());
    if (!modeAllowsWriting(st))
        return fail("The file is write-protected (mode " + octalMode(st.st_mode) +
                        "); nothing was written. Save it under another name, or allow writing to it first",
                    target.string());
    return {};
}

void copyModeAndOwner(const fs::path& original, const fs::path& copy)
{
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0)
        return;
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
        (void)::chown(copy.c_str(), st.st_uid, st.st_gid);
    ::chmod(copy.c_str(), st.st_mode & 07777);
}

Result<int> openRegularFileForReading(const fs::path& path, std::size_t* size)
{
    // Non-blocking, so that opening a named pipe does not wait for a writer;
    // the type is checked on the descriptor itself, so it cannot change between.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail("Cannot open the file: " + systemText(errno), path.string());
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return fail("Cannot open the file: " + systemText(err), path.string());
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(notAFileMessage(st.st_mode), path.string());
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = std::size_t(st.st_size);
    return fd;
}

Result<std::string> readFileBytes(const fs::path& path, std::size_t maxBytes)
{
    std::size_t fileSize = 0;
    auto opened = openRegularFileForReading(path, &fileSize);
    if (!opened)
        return std::unexpected(opened.error());
    int fd = *opened;
    if (fileSize > maxBytes) {
        ::close(fd);
        return fail("The file is too large (" + std::to_string(fileSize) + " bytes)", path.string());
    }
    std::string bytes;
    bytes.resize(fileSize);
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return fail("Cannot read the file: " + systemText(err), path.string());
        }
        if (n == 0)
            break;  // the file shrank while we read it
        got += std::size_t(n);
    }
    bytes.resize(got);
    ::close(fd);
    return bytes;
}

Status writeFileAtomically(const fs::path& path, std::string_view bytes)
{
    AtomicFileWriter writer(path);
    if (!writer.open())
        return std::unexpected(writer.error());
    writer.write(bytes);
    return writer.commit();
}

AtomicFileWriter::AtomicFileWriter(fs::path target) : target_(std::move(target)) {}

AtomicFileWriter::~AtomicFileWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
    if ((fd_ >= 0 || prepared_) && !committed_)
        ::unlink(temp_.c_str());
}

bool AtomicFileWriter::open()
{
    // A save through a symbolic link updates the file it points to.
    std::error_code ec;
    if (fs::is_symlink(target_, ec)) {
        fs::path real = fs::canonical(target_, ec);
        if (!ec)
            target_ = real;
    }
    if (auto replaceable = checkReplaceable(target_); !replaceable) {
        failed_ = true;
        error_ = replaceable.error();
        return false;
    }
    fd_ = openTemporaryBeside(target_, temp_);
    if (fd_ < 0) {
        failed_ = true;
        error_ = Error{"Cannot create a file in this folder: " + systemText(errno), target_.string()};
        return false;
    }
    buffer_.reserve(1 << 16);
    return true;
}

bool AtomicFileWriter::flushBuffer()
{
    if (failed_ || buffer_.empty())
        return !failed_;
    if (!writeAll(fd_, buffer_.data(), buffer_.size())) {
        failed_ = true;
        error_ = Error{"Cannot write the file: " + systemText(errno), target_.string()};
    }
    buffer_.clear();
    return !failed_;
}

void AtomicFileWriter::write(std::string_view bytes)
{
    if (failed_ || fd_ < 0)
        return;
    if (buffer_.size() + bytes.size() > (1 << 16)) {
        if (!flushBuffer())
            return;
        if (bytes.size() > (1 << 16)) {
            if (!writeAll(fd_, bytes.data(), bytes.size())) {
                failed_ = true;
                error_ = Error{"Cannot write the file: " + systemText(errno), target_.string()};
            }
            return;
        }
    }
    buffer_.append(bytes);
}

Status AtomicFileWriter::prepare()
{
    if (prepared_ && !failed_)
        return {};
    if (fd_ < 0 && !failed_)
        failed_ = true, error_ = Error{"The file was not opened", target_.string()};
    if (!failed_)
        flushBuffer();
    if (!failed_ && ::fsync(fd_) != 0) {
        failed_ = true;
        error_ = Error{"Cannot flush the file: " + systemText(errno), target_.string()};
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (failed_) {
        if (!temp_.empty())
            ::unlink(temp_.c_str());
        return std::unexpected(error_);
    }
    prepared_ = true;
    return {};
}

Status AtomicFileWriter::commit()
{
    if (!prepare())
        return std::unexpected(error_);
    if (!failed_ && ::rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        error_ = Error{"Cannot replace the file: " + systemText(errno), target_.string()};
    }
    if (failed_) {
        ::unlink(temp_.c_str());
        return std::unexpected(error_);
    }
    committed_ = true;
    return {};
}

}  // namespace qm
