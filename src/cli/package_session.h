#pragma once
// A .sync package opened by a quillmark-cli command for editing: read into
// the same workspace the window uses, with its settings kept as written,
// changed, then written back atomically.
#include <filesystem>
#include <string>

#include "workspace/workspace.h"

namespace qm::cli {

class PackageSession {
public:
    explicit PackageSession(std::filesystem::path path);

    /// Reads the package; prints the reason and returns false when it cannot.
    bool open();
    /// Writes the package back; prints the reason and returns false on failure.
    bool save();

    Workspace workspace;
    Transcript& transcript = workspace.transcript();
    ClipTable& clips = workspace.clips();
    SuppressedRegions& regions = workspace.regions();

private:
    std::filesystem::path path_;
};

}  // namespace qm::cli
