/*
 * Takes exclusive flock locks on a hidden companion file beside each target. A process-wide table,
 * guarded by gHeldMutex, records each lock held, so the thread holding one can take it again.
 * lockForUpdate first looks in that table. A hit by the same thread only raises the count;
 * otherwise it opens the companion and polls flock until the deadline. A FileLock handle holds
 * just the table key, and release lowers the count, closing the descriptor at zero.
 */
#include "support/file_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace fs = std::filesystem;

namespace {

// Locks this process holds, by lock file: flock is per open file, so a second
// open by the same thread would wait on itself; nested takers share the first.
struct HeldLock {
    int fd = -1;
    // Another thread of this process does not share the entry: it opens its own descriptor, whose
    // flock waits as another program's would.
    std::thread::id owner;
    int count = 0;
};

std::mutex gHeldMutex;
std::map<std::string, HeldLock>& heldLocks()
{
    static std::map<std::string, HeldLock> locks;
    return locks;
}

// The lock file's path for the target's real location, so that two spellings
// of one path share a lock.
fs::path normalisedTarget(const fs::path& target)
{
    std::error_code ec;
    // Relative paths are made absolute first, so two spellings of one file map to one key; on
    // error the path is used as given.
    fs::path absolute = fs::absolute(target, ec);
    if (ec)
        absolute = target;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

int openLockFile(const fs::path& lockPath, int& err)
{
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    // Without write permission or on a read-only file system, an existing lock file is opened
    // read-only instead.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // flock needs no write access
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        err = EINVAL;
        return -1;
    }
    return fd;
}

}  // namespace

fs::path FileLock::lockPathFor(const fs::path& target)
{
    fs::path real = normalisedTarget(target);
    // Example: /home/u/doc.pkg gives /home/u/.doc.pkg.lock.
    return real.parent_path() / ("." + real.filename().string() + ".lock");
}

Result<FileLock> FileLock::lockForUpdate(const fs::path& target, std::chrono::milliseconds wait)
{
    const fs::path lockPath = lockPathFor(target);
    const std::string key = lockPath.string();
    {
        std::lock_guard guard(gHeldMutex);
        auto found = heldLocks().find(key);
        // Opening the file again here would make a new open file whose flock waits on this
        // thread's own lock until the deadline.
        if (found != heldLocks().end() && found->second.owner == std::this_thread::get_id()) {
            ++found->second.count;
            return FileLock(key);
        }
    }

    int err = 0;
    int fd = openLockFile(lockPath, err);
    if (fd < 0)
        return fail("Cannot lock the file for saving (" + lockPath.filename().string() + ": " + std::strerror(err) +
                        ")",
                    target.string());
    // Polls with LOCK_NB every 20 ms so that the wait can end; a zero wait makes a single attempt.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            err = errno;
            ::close(fd);
            return fail(std::string("Cannot lock the file for saving: ") + std::strerror(err), target.string());
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return fail("Another program is changing this file; nothing was written. Try again when it has finished",
                        target.string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::lock_guard guard(gHeldMutex);
    heldLocks()[key] = HeldLock{fd, std::this_thread::get_id(), 1};
    return FileLock(key);
}

// The moved-from handle keeps an empty key, so releasing it does nothing.
FileLock::FileLock(FileLock&& other) noexcept : key_(std::move(other.key_)) { other.key_.clear(); }

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        release();
        key_ = std::move(other.key_);
        other.key_.clear();
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release()
{
    if (key_.empty())
        return;
    std::lock_guard guard(gHeldMutex);
    auto found = heldLocks().find(key_);
    // Nested handles only lower the count; the last one closes the descriptor and removes the
    // entry.
    if (found != heldLocks().end() && --found->second.count == 0) {
        ::close(found->second.fd);  // closing releases the lock
        heldLocks().erase(found);
    }
    key_.clear();
}

}  // namespace qm
