#pragma once
// A .sync package opened by a quillmark-cli command for editing: read with
// its settings kept as written, changed, then written back atomically.
#include <filesystem>
#include <string>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"

namespace qm::cli {

class PackageSession {
public:
    explicit PackageSession(std::filesystem::path path);

    /// Reads the package; prints the reason and returns false when it cannot.
    bool open();
    /// Writes the package back; prints the reason and returns false on failure.
    bool save();

    Transcript transcript;
    ClipTable clips{transcript};
    SuppressedRegions regions;
    ViewSettings view;
    WorkingSet set{transcript, clips, regions, view};

private:
    std::filesystem::path path_;
};

}  // namespace qm::cli
