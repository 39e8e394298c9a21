#pragma once
/// Where an export writes: its temporaries in a private working folder, its
/// results beside the user's files without ever taking the place of one, and
/// its inputs only when they are local files.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "support/error.h"

namespace qm {

/// A private folder made with mkdtemp for one export's temporaries (cut
/// pieces, concat lists, captions, each clip's unfinished output). It is
/// removed with everything in it when the export ends, whether it worked,
/// failed or was cancelled; nothing in it belongs to the user.
class WorkFolder {
public:
    /// A new folder ".quillmark-export-XXXXXX" in `parent`: on the same disk as
    /// the results, so that a finished file is moved into place, not copied.
    static Result<WorkFolder> create(const std::filesystem::path& parent);

    WorkFolder(WorkFolder&& other) noexcept;
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit WorkFolder(std::filesystem::path path) : path_(std::move(path)) {}
    void remove();

    std::filesystem::path path_;
};

/// Whether anything has this name: a file, a folder, a link (even a dangling
/// one), or something we may not look at.
bool nameTaken(const std::filesystem::path& path);

/// Moves a finished file of ours to `to` unless that name is already taken
/// (by a file, a folder, a link, even a dangling one): true when moved, false
/// when taken. Never replaces anything, also when another program creates
/// the name at the same moment. Errors keep the system's reason ("No space
/// left on device").
Result<bool> moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Files of ours to move into an output folder under one base name.
struct Placement {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves;  ///< from, to
    std::vector<std::filesystem::path> keptFree;  ///< further names that must be free too
};

/// The most names tried for one output before giving up: "Name (9999)".
inline constexpr int kMaxNameAttempts = 9999;

/// Moves files of ours under the first free base name: `wanted`, then
/// "wanted (2)" and so on. `placementFor` lists the moves for a base, `isFree`
/// says whether a name may be taken, and `prepare` writes what depends on the
/// base chosen (a caption file that names the media, say). A name taken by
/// someone else between the look and the move only makes the next base be
/// tried. Returns the base taken; an error when a move failed (what was moved
/// already is moved back) or every name is taken.
Result<std::string> placeUnderFreeName(const std::string& wanted,
                                       const std::function<Placement(const std::string&)>& placementFor,
                                       const std::function<bool(const std::filesystem::path&)>& isFree,
                                       const std::function<Status(const std::string&)>& prepare = {});

/// The local regular file a media reference names, as an absolute path (so
/// that a name such as "-x.mp4" can never pass as an option). Refused with a
/// clear error: a URL, a missing file, a folder, a FIFO, a device or a socket.
Result<std::filesystem::path> localMediaFile(const std::string& reference);

}  // namespace qm
