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
};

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

/// The PTF text of a transcript; `name` is the base name written in the header.
std::string ptfText(const Transcript& t, std::string_view name);

/// Writes base + ".ptf" and base + ".vid" for a chosen path (its extension is
/// replaced). Both files are written to temporaries first and renamed over
/// the targets only when both are complete.
Status writePTF(const Transcript& t, const std::filesystem::path& path);

}  // namespace qm
