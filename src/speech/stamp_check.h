#pragma once
/// Judging line stamps against the speech heard in the media.
///
/// Every spoken line with a stamp is placed on the recording by one alignment
/// of all lines at once: each line may keep its stamp or move to the start of
/// a run of speech near it, or (for lines said without a pause before them)
/// to where the speaking rate puts it after the line above or before the line
/// below; moving costs more the farther it goes, and a
/// placement is good when the speech between a line's start and the next
/// line's start lasts about as long as the line's words take to say (from
/// the speaking rate of the whole recording). A stamp that the best placement
/// moves by more than a short tolerance is doubtful, and the place it moved
/// to is the suggested time. This catches stamps that fall in silence and
/// stamps that sit in the middle of other lines' words.
#include <string>
#include <vector>

#include "speech/speech_activity.h"
#include "transcript/transcript.h"

namespace qm {

/// Costs of the alignment, in units of one badly placed line.
struct AlignmentWeights {
    double shiftPerSecond = 0.6;  ///< moving a line away from its stamp
    double pauseBonus = 0.5;      ///< a start after a second or more of silence
    double midSpeech = 1.5;       ///< a start in the middle of speech
    double silence = 0.5;         ///< a start in silence, per second before speech (up to three)
    double mismatchCap = 4.0;     ///< untranscribed talk between two lines costs no more
    double predicted = 1.5;       ///< a start where the speaking rate alone puts it, not a pause
    double mismatchSlack = 250.0; ///< ms of speech a line may be off its expected length at no cost...
    double mismatchShare = 0.25;  ///< ...plus this share of that length
};

struct StampCheckOptions {
    Ms searchRadius = 5000;   ///< how far from its stamp a line's start is looked for
    Ms tolerance = 750;       ///< placements closer than this to the stamp leave it trusted
    Ms longSilence = 1500;    ///< a stamp this far from any speech is doubtful on its own
    AlignmentWeights weights;
};

struct DoubtfulLine {
    int line = 0;          ///< index into the transcript's lines
    Ms stamped = kNoTime;  ///< the line's stamp
    Ms suggested = kNoTime;
    std::string reason;    ///< e.g. "stamp in silence; speech starts 2.1 s later"
};

/// The lines the check judges: stamped, with words, and not headings. A time
/// of 0 is no stamp: the XML format reads a missing time as 0.
std::vector<int> judgedLines(const Transcript& transcript);

/// The doubtful lines in line order.
std::vector<DoubtfulLine> judgeStamps(const Transcript& transcript, const SpeechActivity& speech,
                                      const StampCheckOptions& options = {});

/// A rough count of the syllables of a line's text, the measure of how long it
/// takes to say; digits count as they are read out.
double spokenWeight(std::string_view text);

}  // namespace qm
