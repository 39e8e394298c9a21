/*
 * Replaces one program file so that the target is always either the old file or the complete new
 * one. replaceServerFile downloads into a locked temporary beside the target, checks its digest,
 * gives it the old mode and owner, fsyncs it, renames it over the target and then syncs the
 * folder. UpdateTempFile holds the lock for its whole life and unlinks the temporary unless keep()
 * was called after the rename. removeLeftoverUpdateFiles finds temporaries by the same name marker
 * and removes only those whose lock it can take.
 */
#include "updater/file_replacer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "updater/file_digest.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string errnoText(int error) { return std::strerror(error); }

// Owns the temporary while it is written: holds an exclusive lock so that a
// start-up clean-up leaves it alone, and removes it unless it was put in place.
class UpdateTempFile {
public:
    explicit UpdateTempFile(const fs::path& target)
    {
        // For "bin/qm" the pattern is "bin/.qm.update-XXXXXX". The leading dot and the marker are
        // what removeLeftoverUpdateFiles looks for, and mkostemp rewrites the X's in place, which
        // is why it needs the writable, NUL-terminated copy.
        std::string pattern = (target.parent_path() / ("." + target.filename().string() + kUpdateTempMarker + "XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ < 0) {
            // errno is saved at once, and path_ stays empty, so the destructor unlinks nothing.
            error_ = errno;
            return;
        }
        path_ = buffer.data();
        ::flock(fd_, LOCK_EX);
    }
    ~UpdateTempFile()
    {
        // After keep(), the path names the installed file, so it must not be unlinked.
        if (!kept_ && !path_.empty())
            ::unlink(path_.c_str());
        if (fd_ >= 0)
            ::close(fd_);
    }
    UpdateTempFile(const UpdateTempFile&) = delete;
    UpdateTempFile& operator=(const UpdateTempFile&) = delete;

    bool valid() const { return fd_ >= 0; }
    int error() const { return error_; }
    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    void keep() { kept_ = true; }
    /// False when the path no longer names the file we created and locked.
    bool stillOurs() const
    {
        struct stat byFd {}, byPath {};
        // Matching device and inode mean the path still names the open, locked file and not
        // another file put there in its place.
        return ::fstat(fd_, &byFd) == 0 && ::stat(path_.c_str(), &byPath) == 0 && byFd.st_dev == byPath.st_dev &&
               byFd.st_ino == byPath.st_ino;
    }

private:
    int fd_ = -1;
    int error_ = 0;
    fs::path path_;
    bool kept_ = false;
};

bool looksLikeProgram(int fd)
{
    char head[4] = {};
    ssize_t n = ::pread(fd, head, sizeof head, 0);
    return (n >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (n >= 2 && head[0] == '#' && head[1] == '!');
}

// The new file gets what the old one had, so an executable stays executable.
void copyModeAndOwner(int fd, const fs::path& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        // Only root may give a file to another owner; the mask keeps the permission, setuid,
        // setgid and sticky bits.
        if (::geteuid() == 0)
            (void)::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
        return;
    }
    // The umask can only be read by setting it, so it is restored at once; with a umask of 022 a
    // program gets 0755 and any other file 0644.
    mode_t mask = ::umask(022);
    ::umask(mask);
    mode_t mode = (looksLikeProgram(fd) ? 0777 : 0666) & ~mask;
    ::fchmod(fd, mode);
}

void syncDirectory(const fs::path& directory)
{
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::string downloadProgressText(std::uint64_t bytes)
{
    char text[64];
    // The test is strictly above: 1,000,000 bytes show as "1000 KB", 1,500,000 as "1.50 MB", and
    // fewer than 1000 bytes as "0 KB".
    if (bytes > 1'000'000)
        std::snprintf(text, sizeof text, "%.2f MB", double(bytes) * 0.000001);
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes / 1000));
    return text;
}

Status replaceServerFile(UpdateSource& source, const SERVER_FILE& file, const fs::path& directory,
                         const DownloadProgress& progress, const std::atomic<bool>* cancel)
{
    // The name is checked here too, since a SERVER_FILE need not come from parseServerFileList.
    if (!isSafeServerFileName(file.name))
        return fail("The update list names a file outside the program folder: " + file.name);
    const fs::path target = directory / file.name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    UpdateTempFile temp(target);
    if (!temp.valid())
        return fail("Cannot write beside " + target.string() + ": " + errnoText(temp.error()), target.string());

    // From here on, each failing return leaves the temporary to UpdateTempFile's destructor and
    // leaves the target untouched.
    if (Status downloaded = source.download(file, temp.path(), progress, cancel); !downloaded)
        return fail("The download of " + file.name + " failed: " + downloaded.error().message + ". The installed file was kept.",
                    target.string());
    auto digest = fileMd5(temp.path());
    // The digest is read back by path, so stillOurs confirms that it came from the file the
    // download wrote.
    if (!digest || !temp.stillOurs())
        return fail("The download of " + file.name + " cannot be read back. The installed file was kept.", target.string());
    if (*digest != lowerCaseDigest(file.md5))
        return fail("The download of " + file.name + " is incomplete or damaged (its digest does not match the list). "
                    "The installed file was kept.",
                    target.string());

    copyModeAndOwner(temp.fd(), target);
    // The data reaches disk before the rename, so the target is not made to name a file whose
    // contents are still unwritten.
    if (::fsync(temp.fd()) != 0)
        return fail("Cannot write " + temp.path().string() + ": " + errnoText(errno), target.string());
    if (::rename(temp.path().c_str(), target.c_str()) != 0)
        return fail("Cannot replace " + target.string() + ": " + errnoText(errno) + ". The installed file was kept.",
                    target.string());
    // keep() comes only now, so a failed rename still removes the temporary.
    temp.keep();
    syncDirectory(target.parent_path());
    return {};
}

void removeLeftoverUpdateFiles(const fs::path& directory)
{
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name counts only when it has both the leading dot and the marker, as UpdateTempFile
        // makes them.
        if (name.size() < 2 || name.front() != '.' || name.find(kUpdateTempMarker) == std::string::npos)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Removed only while we hold the lock, so never under a running download.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

}  // namespace qm
