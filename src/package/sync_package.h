#pragma once
/// The .sync package: one zip archive whose single entry holds the records of
/// the transcript, its media, clips, suppressed regions and view settings
/// (sync_records.h), deflated and encrypted with the package password.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/view_settings.h"
#include "support/error.h"
#include "support/file_io.h"
#include "support/user_prompt.h"
#include "transcript/transcript.h"

namespace qm {

class ClipTable;
class SuppressedRegions;

/// The name of the entry a package is written with (readers take entry 0,
/// whatever it is called).
inline constexpr std::string_view kSyncEntryName = "transcript.txt";

/// The working set a package holds; the main window owns each part.
struct WorkingSet {
    Transcript& transcript;
    ClipTable& clips;
    SuppressedRegions& regions;
    ViewSettings& view;
};

struct SyncReadOptions {
    /// Asked to locate a medium found nowhere; none: the stored path stays.
    UserPrompt* prompt = nullptr;
    /// The sync log; nothing: syncLogPath(); an empty path: no log.
    std::optional<std::filesystem::path> logPath;
    /// Folders of recently used files; nothing: recentFileFolders().
    std::optional<std::vector<std::filesystem::path>> recentFolders;
    /// Builds the view, after "Displaying transcript" is logged.
    std::function<void()> displayTranscript;
    /// Opens the media list, after "Starting vantrelized playback" is logged.
    std::function<void(const MediaList&)> openMedia;
    /// Take the "sync" setting as written instead of switching follow-playback
    /// on whenever it is present: for tools that edit a package in place.
    bool syncSettingAsWritten = false;
};

struct SyncReadResult {
    /// The media paths as the package stores them, in order (the references
    /// the find-media dialog shows).
    std::vector<std::string> mediaReferences;
    /// For each medium, whether a file was found (or chosen) for it.
    std::vector<bool> mediaFound;
    /// The first media path, which becomes the current media path ("" without media).
    std::string currentMediaPath;
    /// The first line whose time is above 0, -1 when none.
    int firstTimedLine = -1;
    /// Clip records the clip table refused (it was full), by name.
    std::vector<std::string> refusedClips;
    /// The package file as it was read, for a later save to check that no
    /// other program has replaced it meanwhile (SyncWriteOptions::unchangedSince).
    std::optional<FileStamp> stamp;
};

/// Reads a package into the working set, logging each step to the sync log.
/// The transcript, clips and suppressed regions are emptied first; a package
/// that cannot be read leaves them empty and says why. The view settings
/// change as their records are read. The window switches the marker, manual
/// timestamping and quality-control modes off before it calls this.
Result<SyncReadResult> readSyncPackage(const std::filesystem::path& path, WorkingSet& set,
                                       const SyncReadOptions& options = {});

/// The part of reading after the file: the archive's bytes, inflated and
/// parsed within the limits of a package (also what a fuzz target drives).
Result<SyncReadResult> readSyncPackageBytes(std::string_view archive, const std::filesystem::path& packagePath,
                                            WorkingSet& set, const SyncReadOptions& options = {});

/// The part of reading after the archive: the records text of entry 0 into
/// the emptied working set (also what the fuzz target drives). `packagePath`
/// is where media are looked for.
Result<SyncReadResult> loadSyncRecords(std::string_view entryText, const std::filesystem::path& packagePath,
                                       WorkingSet& set, const SyncReadOptions& options = {});

struct SyncWriteOptions {
    /// Timestamps were modified since the last save: the fill and order passes
    /// run before the records are built (the caller then clears its flag).
    bool timestampsModified = false;
    /// Shows the read-only message when the target folder cannot be written.
    UserPrompt* prompt = nullptr;
    /// After that message, asks for another path (filter "Sync Files|*.sync||",
    /// default extension "sync"); nothing or none: nothing is written.
    std::function<std::optional<std::filesystem::path>(const std::string& filter, const std::string& extension)>
        chooseSavePath;
    /// The stamp of the package when this working set was read or last saved:
    /// when the file on disk is another one now (a tool added clips to it
    /// meanwhile), the save is refused instead of overwriting that change.
    std::optional<FileStamp> unchangedSince;
};

struct SyncWriteReport {
    bool written = false;          ///< false: the user cancelled the other path
    std::filesystem::path path;    ///< where the package went
    bool passesRun = false;        ///< the fill and order passes ran
    std::optional<FileStamp> stamp;  ///< the package as written
};

/// Writes the working set as a package, atomically: a failed or interrupted
/// save leaves the previous file as it was. A successful save clears the clip
/// table's and the suppressed regions' modified flags.
Result<SyncWriteReport> writeSyncPackage(const std::filesystem::path& path, WorkingSet& set,
                                         const SyncWriteOptions& options = {});

/// The records text writeSyncPackage puts into the archive.
std::string syncRecordsText(const WorkingSet& set);

/// A package of the transcript alone (no clips or suppressed regions, view
/// settings at their defaults), for Save As and `convert`. Atomic.
Status writeTranscriptPackage(const Transcript& transcript, const std::filesystem::path& path);

/// Reads the transcript of a package alone, for `info` and `convert`: its
/// clips and suppressed regions are read and dropped.
Result<SyncReadResult> readTranscriptPackage(Transcript& transcript, const std::filesystem::path& path,
                                             const SyncReadOptions& options = {});

}  // namespace qm
