#pragma once
/// Captions of an exported clip: one cue per transcript line, timed from the
/// start of the exported clip with the suppressed stretches taken out, so
/// that they stay in step with the cut media. Written as SAMI and SRT; the
/// export converts SRT to ASS with ffmpeg.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "clips/clip_ranges.h"
#include "clips/clip_table.h"
#include "support/error.h"

namespace qm {

/// What the caption writers need of one clip.
struct SubtitleClip {
    int firstLine = 0;          ///< transcript line of the clip's first word
    int lastLine = -1;          ///< transcript line of its last word
    std::int32_t firstWord = 1; ///< shown word number where the first line's caption starts
    std::int32_t lastWord = 0;  ///< shown word number where the last line's caption ends; 0: its end
    Ms clipStartTime = 0;
    std::vector<RANGE> ranges;  ///< spans left out of the clip's media, sorted by start
    std::vector<std::pair<int, int>> leftOutLines;  ///< line spans of the suppressed regions, inclusive
};

/// The caption input of a clip: its lines, the spans collectClipRanges leaves
/// out, and the lines of every region. A clip whose first line exists nowhere
/// has no lines (lastLine < firstLine).
SubtitleClip subtitleClipOf(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions);

/// One caption line.
struct Caption {
    int line = 0;        ///< transcript line
    Ms start = 0;        ///< cue time, from the exported clip's start (may be negative)
    Ms end = 0;          ///< SRT end: the next transcript line's time, same deductions; not before start
    std::string text;    ///< the line's text, cut at the clip's first and last word (SAMI)
    std::string label;   ///< speaker label and Q/A designation, each followed by a blank (SRT)
    std::string wholeText;  ///< the line's whole text (SRT)
};

/// The caption lines of the clip in order, left-out lines skipped.
std::vector<Caption> clipCaptions(const Transcript& transcript, const SubtitleClip& clip);

/// lineTime of the line - clipStartTime - the length of every left-out span
/// that starts at or before lineTime.
Ms cueTime(const Transcript& transcript, const SubtitleClip& clip, int line);

/// "01:02:03,400"; negative times read as 0.
std::string srtTimeText(Ms time);

/// The SAMI text. mediaPath is the clip's output media, mediaDuration the
/// length of the loaded media.
std::string samiText(const Transcript& transcript, const SubtitleClip& clip, const std::string& mediaPath,
                     Ms mediaDuration, bool threeLine);
/// The SRT text.
std::string srtText(const Transcript& transcript, const SubtitleClip& clip);

/// The .smi file of one clip (written whole, atomically).
Status writeSamiFile(const Transcript& transcript, const SubtitleClip& clip, const std::string& mediaPath,
                     Ms mediaDuration, bool threeLine, const std::filesystem::path& path);
/// The .srt file of one clip.
Status writeSrtFile(const Transcript& transcript, const SubtitleClip& clip, const std::filesystem::path& path);

}  // namespace qm
