#pragma once
// A .sync package opened by a quillmark-cli command for editing: read into
// the same workspace the window uses, with its settings kept as written,
// changed, then written back atomically, all under the package's update lock
// so that parallel edits queue up instead of overwriting one another.
#include <filesystem>
#include <string>

#include "support/file_lock.h"
#include "workspace/workspace.h"

namespace qm::cli {

class PackageSession {
public:
    explicit PackageSession(std::filesystem::path path);

    /// Reads the package to look at it; prints the reason and returns false
    /// when it cannot.
    bool open();
    /// Takes the update lock (waiting for another writer), then reads; the
    /// lock is held until the session ends.
    bool openForUpdate();
    /// The exit code for the last failure of open, openForUpdate or save.
    int failureCode() const { return failureCode_; }
    /// Writes the package back; prints the reason and returns false on failure.
    bool save();

    Workspace workspace;
    Transcript& transcript = workspace.transcript();
    ClipTable& clips = workspace.clips();
    SuppressedRegions& regions = workspace.regions();

private:
    std::filesystem::path path_;
    FileLock lock_;
    int failureCode_ = 0;
};

}  // namespace qm::cli
