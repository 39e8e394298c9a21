#pragma once
/// Whole-file reads and crash-safe writes.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace qm {

/// Opens a file for reading and returns its descriptor, which the caller
/// closes. Only a regular file is opened: a folder, a named pipe, a socket or
/// a device gives an error saying what it is, and opening never waits for a
/// pipe's writer. `size` receives the file's size when given.
Result<int> openRegularFileForReading(const std::filesystem::path& path, std::size_t* size = nullptr);

/// Reads a whole file as bytes. Files larger than maxBytes are refused before
/// any allocation, so a reader never takes more memory than it agreed to.
Result<std::string> readFileBytes(const std::filesystem::path& path,
                                  std::size_t maxBytes = std::size_t(2) << 30);

/// Replaces a file's contents without ever leaving it half-written: the bytes go
/// to a temporary file in the same folder, are flushed, then renamed over the
/// target. On failure the old file is untouched and the temporary is removed.
/// The new file keeps the old one's mode and, where the system lets us, its
/// owner; a target whose mode bits do not let this user write it is refused
/// (root included: the mode bits decide, not access(2)). A symbolic link is
/// followed and the file it names is replaced. Temporaries that an earlier,
/// killed save of the same target left behind are removed.
Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

/// What identifies one version of a file on disk: a save that renames a new
/// file over it changes the inode, a write in place the size or the time.
struct FileStamp {
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
/// The stamp of the file at path, or nothing when there is none.
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);

/// Fails with a clear message when an existing target is not a regular file
/// or its mode bits do not let this user write it (the check every atomic
/// save makes; root included). A missing target passes.
Status checkReplaceable(const std::filesystem::path& target);

/// Gives `copy` the mode and, where the system lets us, the owner of `original`.
void copyModeAndOwner(const std::filesystem::path& original, const std::filesystem::path& copy);

/// Streams into a temporary file beside the target and renames it over the
/// target only on commit(); destroying an uncommitted writer removes the
/// temporary. For writers that produce large outputs piece by piece.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    /// Opens the temporary file; false (with error()) when that is impossible.
    bool open();
    void write(std::string_view bytes);
    /// Flushes the temporary to disk and closes it, without replacing the
    /// target yet: for files that must replace their targets together, each is
    /// made ready first so that a full disk stops the save before any rename.
    Status prepare();
    /// Prepares (when not done yet) and renames the temporary over the target.
    Status commit();
    const Error& error() const { return error_; }

private:
    bool flushBuffer();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false;
    bool prepared_ = false;   // flushed and closed, not yet renamed
    bool committed_ = false;
    Error error_;
};

}  // namespace qm
