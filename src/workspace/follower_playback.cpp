#include "workspace/follower_playback.h"

#include <algorithm>

namespace qm {

namespace {

// The last line that starts at or before a time (0 when none does).
int lineAtTime(const Transcript& t, Ms time)
{
    const auto& T = t.lines.lineTime;
    auto it = std::upper_bound(T.begin(), T.end(), time);
    // upper_bound gives the first line that starts after time, and the line before it is the
    // answer; for example, starts 0, 500 and 900 with time 700 give index 1.
    return std::max(int(it - T.begin()) - 1, 0);
}

}  // namespace

// Keeps the given times and takes the pages and lines of the lines that start at or before each
// end of the range.
void FollowerPlayback::playRegion(Ms start, Ms end)
{
    RegionBounds bounds;
    bounds.startMs = start;
    bounds.endMs = end;
    bounds.name = "offset";
    if (t_.lineCount() > 0) {
        // end - 1 keeps a line that starts exactly at end out of the region.
        const int first = lineAtTime(t_, start), last = lineAtTime(t_, std::max(end - 1, start));
        bounds.startPage = t_.lines.linePage[first];
        bounds.startLine = int(t_.lines.lineNumber[first]);
        bounds.endPage = t_.lines.linePage[last];
        bounds.endLine = int(t_.lines.lineNumber[last]);
    }
    follower_.modes().offsetTestPlaying = true;
    follower_.playRegion(bounds);
}

}  // namespace qm
