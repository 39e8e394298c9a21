#pragma once
/// Repairs of line start times before a save: runs that go backwards, lines
/// without a usable stamp, and the one-line shift of all stamps.
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

/// Repairs runs of lines whose start times fall below the last good line's:
/// once a later line reaches that time again, the lines in between are spread
/// by their word positions and marked 'I'. A run still open at the end is left
/// alone. Word times are not touched. Returns the number of lines marked 'I'.
int orderTimestamps(Transcript& t, ProgressSink& progress = noProgress());

/// Gives every unstamped line, every line stamped 0 after the first spoken
/// line and every heading the time of the next line that keeps its own (the
/// media duration when none does). Returns the number of lines changed.
int fillUnstampedLines(Transcript& t, Ms mediaDuration);

enum class ShiftDirection { Up, Down };

/// Moves every line's start time one line down (line 0 keeps its own) or up
/// (the last line keeps its own), then recomputes the word times.
void shiftTimestamps(Transcript& t, ShiftDirection direction, Ms mediaDuration,
                     ProgressSink& progress = noProgress());

}  // namespace qm
