#pragma once
/// PTF transcripts: numbered lines in a sectioned key=value text, with a
/// binary VID companion (same base name, extension "vid") that times the lines
/// per media segment (see vid_format.h).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

struct PtfReadResult {
    bool truncated = false;  ///< the file passed a capacity; the rest was not read
    /// The "vidcheck=" of the header: the check of the VID file saved with
    /// this PTF (vidPairCheck), empty for files written without one.
    std::string vidCheck;
};

/// The check of VID bytes that a PTF saved with them records ("vidcheck=" in
/// its TranscriptInfo section, a key other readers skip): CRC-32 and size,
/// "1a2b3c4d:5678". A reader that finds another check on the VID beside the
/// PTF knows that the two files are not from one save.
std::string vidPairCheck(std::string_view vidBytes);

/// Fills the transcript (cleared first) from the bytes of a PTF file. Lines
/// carry no times; a VID file adds them.
Result<PtfReadResult> parsePTFBytes(Transcript& t, std::string_view bytes,
                                    ProgressSink& progress = noProgress());

/// parsePTFFile: reads the file and fills the transcript.
Result<PtfReadResult> parsePTFFile(Transcript& t, const std::filesystem::path& path,
                                   ProgressSink& progress = noProgress());

/// A colloquy speaker label at the start of a text ("MR. SMITH:", ">>THE
/// COURT:") and the text after it. `label` is empty when the text opens with
/// none.
struct SpeakerSplit {
    std::string label;
    std::string_view rest;
};
SpeakerSplit takeSpeakerLabel(std::string_view text);

/// The transcript lines a PTF file holds, in file order: every line with a
/// whole number of at least 1 (inserted lines, numbered 5.5, have no place in
/// the format). The VID companion indexes lines by their position here.
std::vector<int> ptfLines(const Transcript& t);

/// The largest whole line number of the transcript: the page length the PTF
/// writer states (25 when the transcript has no whole-numbered line).
int ptfPageLength(const Transcript& t);

/// The PTF text of a transcript; `name` is the base name written in the
/// header, `vidCheck` (when not empty) the check of its VID companion.
std::string ptfText(const Transcript& t, std::string_view name, std::string_view vidCheck = {});

/// Writes base + ".ptf" and base + ".vid" for a chosen path (its extension is
/// replaced). Both files are written to temporaries and flushed first (a full
/// disk stops the save with both old files in place); then the PTF, which
/// records the new VID's check, is renamed over its target, then the VID. A
/// save interrupted between the two renames leaves a PTF whose check the old
/// VID does not match, which the loader reports instead of using wrong times.
Status writePTF(const Transcript& t, const std::filesystem::path& path);

}  // namespace qm
