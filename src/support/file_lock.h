#pragma once
/// Advisory locks for read-modify-write cycles on a user's file (a package, a
/// settings file). Saves replace their target by renaming a new file over it,
/// so a lock on the target's own inode would be lost at the first save; the
/// lock is held instead on a hidden companion ".NAME.lock" beside the target,
/// which is never renamed or removed. Every writer of the file takes the same
/// lock, so a second writer waits for the first rather than overwriting what it
/// has just saved.
#include <chrono>
#include <filesystem>

#include "support/error.h"

namespace qm {

class FileLock {
public:
    /// How long a writer waits for another one before giving up.
    static constexpr std::chrono::milliseconds kDefaultWait{10000};

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    /// Takes the exclusive lock for updating `target`, waiting up to `wait` for
    /// another program (or thread) that holds it. The same thread may take it
    /// again while it holds it (a save inside an edit session): the inner
    /// handle then only counts. Fails with a message naming the file when the
    /// wait runs out or the lock file cannot be opened.
    static Result<FileLock> lockForUpdate(const std::filesystem::path& target,
                                          std::chrono::milliseconds wait = kDefaultWait);

    /// The companion file whose lock guards `target`.
    static std::filesystem::path lockPathFor(const std::filesystem::path& target);

    bool held() const { return !key_.empty(); }
    /// Releases the lock early (the destructor releases it otherwise).
    void release();

private:
    explicit FileLock(std::string key) : key_(std::move(key)) {}
    std::string key_;
};

}  // namespace qm
