#pragma once
/// Finds the media files a transcript names. A transcript stores only the file
/// name; the file is looked for beside the transcript, in the parent of a
/// "Vantrel" folder, in the folders of recently used files, and where earlier
/// media of the same transcript were found. When all fail the user is asked
/// through a UserPrompt ("PLEASE LOCATE: ..."); without one, or when the user
/// cancels, the file is reported missing.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/user_prompt.h"

namespace qm {

/// The extensions of the media files we open (lower case, no dot): the one list
/// that the open dialogs, the dispatch by extension and isMediaFile share.
const std::vector<std::string>& mediaExtensions();

/// The file patterns of the open-media dialog, "*.mpg;*.mp4;..." .
std::string mediaFilePatterns();

/// Folders of recently used files, most recent first, without repeats: our
/// recent-transcripts list (ProductKey\RecentTranscripts, in MRUList order),
/// then the desktop's recently-used files (XDG recently-used.xbel).
std::vector<std::filesystem::path> recentFileFolders();

/// Whether a stored media reference names a URL or another protocol
/// ("http://...", "rtsp:...", "concat:...") rather than a file: such a name
/// is never opened; only a local file of the same name is looked for.
bool isUrlReference(std::string_view stored);

/// "C:\..." or "\\server\...": a path from a Windows computer, only a name here.
bool isWindowsAbsolutePath(std::string_view stored);

/// The media path kept for a file that was found nowhere: the stored path
/// when it is absolute (here, or on the Windows computer that wrote it: the
/// reference is written back as it was); otherwise, for a URL or a relative
/// name, `folder` (the transcript's or package's) joined with the stored file
/// name, so that nothing later opens the URL or a file of the current folder.
std::string missingMediaPath(const std::string& stored, const std::filesystem::path& folder);

class MediaLocator {
public:
    /// prompt may be null: a file found nowhere is then missing.
    explicit MediaLocator(UserPrompt* prompt = nullptr);

    /// Replaces the recent folders (read lazily from recentFileFolders() otherwise).
    void setRecentFolders(std::vector<std::filesystem::path> folders);

    /// The full path of a media file named in the transcript at transcriptPath,
    /// or nothing. storedName may be a bare name or a path written on any
    /// system; only its file name is used.
    std::optional<std::filesystem::path> locate(std::string_view storedName,
                                                const std::filesystem::path& transcriptPath);

    /// Starts a new transcript: forgets the folders of earlier media.
    void reset() { foundFolders_.clear(); }

private:
    UserPrompt* prompt_;
    std::optional<std::vector<std::filesystem::path>> recent_;
    std::vector<std::filesystem::path> foundFolders_;
};

}  // namespace qm
