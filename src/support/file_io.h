#pragma once
/// Whole-file reads and crash-safe writes.
#include <cstddef>
#include <filesystem>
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
    Status commit();
    const Error& error() const { return error_; }

private:
    bool flushBuffer();

    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    std::string buffer_;
    bool failed_ = false;
    Error error_;
};

}  // namespace qm
