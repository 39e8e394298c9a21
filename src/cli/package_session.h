#pragma once
// A .sync package opened by a quillmark-cli command for editing: read with
// its settings kept as written, changed, then written back atomically, all
// under the package's update lock so that parallel edits queue up instead of
// overwriting one another.
#include <filesystem>
#include <string>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"
#include "support/file_lock.h"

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

    Transcript transcript;
    ClipTable clips{transcript};
    SuppressedRegions regions;
    ViewSettings view;
    WorkingSet set{transcript, clips, regions, view};

private:
    std::filesystem::path path_;
    FileLock lock_;
    int failureCode_ = 0;
};

}  // namespace qm::cli
