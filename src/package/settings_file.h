#pragma once
/// The .set settings file: the working set in plain text, without the
/// transcript itself. LF line ends (CR dropped on reading):
///   one line per media file (full path)
///   the transcript's full path (its extension ends the media lines)
///   the switch line: 8 switch characters, then '1'/'0' per word (suppressed)
///   the clip section: the count, then per clip its name on a line and
///   "SP SL SW EP EL EW START_MS END_MS" (read by word position, so any
///   white space between the numbers is accepted)
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/sync_package.h"
#include "package/sync_records.h"
#include "package/view_settings.h"
#include "transcript/transcript.h"

namespace qm {

/// The extensions of the transcript line: "xml", "txt", "ml", "ptf", "vid",
/// "sync", "tag", "mdb", "ctx" (ignoring case).
bool isSettingsTranscriptPath(std::string_view path);

/// Position of the first word's mark in the switch line.
inline constexpr std::size_t kSwitchCount = 8;

/// The switch line without its LF: the eight switches, then `wordSuppressed`
/// of every word.
std::string settingsSwitchLine(const ViewSettings& view, const Transcript& transcript);

/// Builds the whole file. Clip records use their name, positions and times.
std::string buildSettingsFile(const std::vector<std::string>& mediaPaths, const std::string& transcriptPath,
                              const ViewSettings& view, const Transcript& transcript,
                              const std::vector<SyncRangeRecord>& clips);

/// What a settings file holds, as written. A file cut short leaves the later
/// parts empty; `switches` may be shorter than the positions it should have.
struct SettingsFileContents {
    std::vector<std::string> mediaPaths;  ///< the non-empty lines before the transcript line
    std::string transcriptPath;           ///< "" when the file has no transcript line
    bool hasSwitchLine = false;
    std::string switches;                 ///< the switch line, CR removed
    std::vector<SyncRangeRecord> clips;   ///< complete clips of the clip section
    bool clipsCutShort = false;           ///< the section ended inside a clip or before its count
};

/// Reads a settings file's text. Never fails: what cannot be read is left out.
/// Reads at most `maxClips` clips whatever the count says.
SettingsFileContents parseSettingsFile(std::string_view text, std::size_t maxClips = 1000);

/// Applies the switch characters that are present to `view`: positions 0, 1,
/// 2, 4 and 5 are '1' for on; position 3 is a highlighting digit 0 to 3 (any
/// other character leaves the type); 6 and 7 are kept as they are.
void applySettingsSwitches(std::string_view switches, ViewSettings& view);

/// Sets `wordSuppressed` of each word from the character at 8 + its index,
/// for the words the line reaches. Returns how many words it reached.
int applySuppressedWordMarks(std::string_view switches, Transcript& transcript);

struct SettingsLoadOptions {
    /// Asked to locate a transcript or medium found nowhere; none: the stored path stays.
    UserPrompt* prompt = nullptr;
    /// Opens a path by its extension as the open-by-path dispatch does: the
    /// transcript into the working set, then each medium. None: transcripts
    /// open through the package and transcript loaders, media are only listed.
    std::function<Status(const std::filesystem::path&)> openByPath;
};

struct SettingsLoadResult {
    std::vector<std::string> mediaPaths;  ///< the media paths opened, as located
    std::string transcriptPath;           ///< the transcript path opened, as located
    std::string currentMediaPath;         ///< the last media path ("" without media)
    bool playbackAtZero = false;          ///< more than one medium: playback goes to time 0
    /// The file's separate-windows switch is on: the window clears its mode
    /// flag and toggles, so that it ends in separate-windows mode.
    bool enterSeparateWindows = false;
    std::vector<std::string> refusedClips;  ///< clips the clip table refused, by name
    bool cutShort = false;                  ///< the file ended before a position it needs
};

/// LoadSettings: reads a settings file, locates its media and transcript
/// (beside the settings file when their folder moved, then by asking), sets
/// the view switches, opens the transcript and the media by path, sets the
/// words' suppressed marks and adds the clips. A file cut short stops where it
/// ends; what was read stays in effect.
Result<SettingsLoadResult> LoadSettings(const std::filesystem::path& path, WorkingSet& set,
                                        const SettingsLoadOptions& options = {});

struct SettingsSaveOptions {
    /// Shows the read-only message when the target folder cannot be written.
    UserPrompt* prompt = nullptr;
    /// The window's media file list; none: the transcript's media names.
    std::optional<std::vector<std::string>> mediaPaths;
    /// The transcript view's text, for a transcript without a path of its own;
    /// empty: the lines laid out as the view shows them.
    std::string viewText;
};

struct SettingsSaveReport {
    /// The marker list written for a transcript that had no path ("" when none).
    std::filesystem::path markerListPath;
};

/// Saves the working set as a settings file (atomically). A transcript without
/// a path is first saved as a marker list beside the settings file (its name
/// with ".ml"), which becomes the transcript's path.
Result<SettingsSaveReport> SaveSettings(const std::filesystem::path& path, WorkingSet& set,
                                        const SettingsSaveOptions& options = {});

}  // namespace qm
