#pragma once
/// "Save As": the formats the save dialog offers, and the table that picks a
/// writer from the chosen file's extension and the dialog's filter index. The
/// GUI's Save As and the CLI's convert both go through saveTranscriptAs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

/// The save dialog's filters, in order (filter index 1 to 13).
struct SaveAsFilter {
    int index;
    std::string_view name;     ///< "ASCII", "Vantrel XML", ...
    std::string_view pattern;  ///< "*.txt", ...
};
const std::vector<SaveAsFilter>& saveAsFilters();
/// The filters as the dialog's filter string: "ASCII|*.txt|...|Sync|*.sync||".
std::string saveAsFilterString();

enum class SaveFormat {
    AnswersText,
    PlainText,
    RealLegalXml,
    DepositionXml,
    Amicus,
    PtfVid,
    Sync,
    SamiOneLine,
    SamiThreeLine,
    MarkerList,
    Settings,
    Case,
    Ctx,
};
std::string_view saveFormatName(SaveFormat format);

/// What one save needs besides the transcript.
struct SaveAsOptions {
    int filterIndex = 0;  ///< the dialog's filter index; 0 when there was no dialog
    /// The text of the transcript view, for a marker list. Empty: a plain
    /// rendering of the lines is written instead.
    std::string viewText;
    /// Name and length of the loaded media for the SAMI header; empty/0 take
    /// the transcript's first media file and the total media length.
    std::string mediaName;
    Ms mediaLength = 0;
};

struct SaveRequest {
    const Transcript& transcript;
    std::filesystem::path path;
    const SaveAsOptions& options;
};
using SaveWriter = Status (*)(const SaveRequest& request);

/// One row of the dispatch table. filterIndex 0 matches any index.
struct SaveAsRow {
    std::string_view extension;  ///< without its dot
    int filterIndex;
    SaveFormat format;
    SaveWriter writer;
};
const std::vector<SaveAsRow>& saveAsTable();

/// The row that handles a path and filter index (extension compared without
/// its dot and case-insensitively), or nullptr: such a path writes nothing.
const SaveAsRow* findSaveAsRow(const std::filesystem::path& path, int filterIndex);

struct SaveOutcome {
    bool written = false;           ///< false: the extension has no writer, nothing was written
    std::optional<SaveFormat> format;
    std::vector<std::filesystem::path> files;  ///< the files written
    /// Set by a SAMI save: the layout chosen, which the clip subtitles also use.
    std::optional<bool> samiThreeLine;
    /// A transcript read from an "xml" file was saved as plain text.
    bool xmlSavedAsText = false;
};

/// Saves the transcript in the format the path and filter index select. The
/// target folder is checked first (the read-only message when it cannot be
/// written); every file is written through a temporary and renamed, so a
/// failed or interrupted save leaves the old file as it was.
Result<SaveOutcome> saveTranscriptAs(const Transcript& t, const std::filesystem::path& path,
                                     const SaveAsOptions& options = {});

/// The name the Save As dialog proposes: the working transcript's path, or,
/// after timestamps were modified, that path without its extension followed
/// by "_p.xml" ("depo.xml" -> "depo_p.xml"; "depo_p.xml" stays "depo_p.xml").
std::filesystem::path proposedSaveName(const std::filesystem::path& working, bool timestampsModified);

}  // namespace qm
