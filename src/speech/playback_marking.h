#pragma once
/// The "Set Playback to 'T'" tool without its dialog: three ways to decide
/// which lines manual proofing visits ('T') and which it skips ('F').
///
/// - By run length: runs of consecutive 'T' lines are sorted into short (1 to
///   3 lines), medium (4 to 9) and long (10 or more) runs, and each kind is
///   set to the character the user picks for it. Isolated doubtful lines are
///   quick to fix; a long run is often a stretch that needs re-timing whole.
/// - By word scores: a line is 'T' when one of its words scores below
///   "LowConfidence" or its words score below "HighConfidence" on average,
///   else 'F'; with "MovingAverageScoring" each word's score is the mean over
///   the window the view colours by.
/// - By the audio check: the doubtful lines become 'T', the other lines the
///   check judged become 'F'.
///
/// Lines proofed by hand ('M'), re-timed by the ordering pass ('I'), inserted
/// later (a fractional line number) or without words keep their character.
/// The tools return the changes, so the window can apply them as one undo step.
#include <vector>

#include "speech/stamp_check.h"
#include "transcript/transcript.h"

namespace qm {

struct PlaybackChange {
    int line = 0;
    char from = 'T';
    char to = 'T';
    bool operator==(const PlaybackChange&) const = default;
};

struct RunLengthChoice {
    char shortRuns = 'T';   ///< runs of 1 to 3 lines
    char mediumRuns = 'T';  ///< 4 to 9
    char longRuns = 'F';    ///< 10 or more
};

struct ScoreThresholds {
    double high = -0.5;         ///< "HighConfidence"
    double low = -1.0;          ///< "LowConfidence"
    bool movingAverage = true;  ///< "MovingAverageScoring"
    int window = 22;            ///< "MovingAverage", in words
};

std::vector<PlaybackChange> markByRunLength(const Transcript& transcript, const RunLengthChoice& choice);
/// Nothing when no word of the transcript carries a score (all are 0).
std::vector<PlaybackChange> markByWordScores(const Transcript& transcript, const ScoreThresholds& thresholds);
std::vector<PlaybackChange> markByAudioCheck(const Transcript& transcript, const std::vector<DoubtfulLine>& doubtful);

/// Sets the changed lines' characters (`to`), or with undo their old ones (`from`).
void applyPlaybackChanges(Transcript& transcript, const std::vector<PlaybackChange>& changes, bool undo = false);

}  // namespace qm
