/*
 * Repairs start times in the transcript's line table in place. orderTimestamps respreads lines
 * caught inside a backwards run, fillUnstampedLines copies times backwards onto lines without a
 * usable one, and shiftTimestamps moves every time one line along and then recomputes word times.
 * Only the ordering pass also writes the per-line marks.
 */
#include "timestamps/ordering.h"

#include <algorithm>
#include <cstdint>

#include "timestamps/interpolation.h"

namespace qm {

int orderTimestamps(Transcript& t, ProgressSink& progress)
{
    const int n = t.lineCount();
    auto& T = t.lines.lineTime;
    const auto& W = t.lines.lineFirstWord;
    PassProgress bar(progress, kCaptionOrdering, n);
    int marked = 0;
    int good = 0;
    bool inBadRun = false;
    for (int i = 1; i < n; ++i) {
        if (!inBadRun) {
            if (T[i] < T[i - 1])
                inBadRun = true;
            else
                good = i;
        } else if (T[i] >= T[good]) {
            const std::int64_t words = std::int64_t(W[i]) - W[good];
            const std::int64_t rate = words == 0 ? 0 : (std::int64_t(T[i]) - T[good]) / words;
            for (int j = good + 1; j < i; ++j) {
                // Between two good times on ascending words the result stays between them.
                T[j] = Ms(std::clamp<std::int64_t>((std::int64_t(W[j]) - W[good]) * rate + T[good], T[good], T[i]));
                t.lines.linePbk[j] = 'I';
                ++marked;
            }
            good = i;
            inBadRun = false;
        }
        bar.step(i);
    }
    bar.finish();
    return marked;
}

int fillUnstampedLines(Transcript& t, Ms mediaDuration)
{
    auto& T = t.lines.lineTime;
    const int F = t.firstSpokenLine;
    Ms carried = mediaDuration;
    int changed = 0;
    // Walking backwards keeps carried equal to the next kept line's time. Lines after the last
    // kept one get the media duration.
    for (int i = t.lineCount() - 1; i >= 0; --i) {
        const bool keeps = T[i] != kNoTime && (i <= F || T[i] != 0) && !isHeadingLine(t, i);
        if (keeps) {
            carried = T[i];
        } else if (T[i] != carried) {
            T[i] = carried;
            ++changed;
        }
    }
    return changed;
}

void shiftTimestamps(Transcript& t, ShiftDirection direction, Ms mediaDuration, ProgressSink& progress)
{
    auto& T = t.lines.lineTime;
    const int n = t.lineCount();
    if (direction == ShiftDirection::Down) {
        // Down runs from the end so each line copies its predecessor before that predecessor is
        // overwritten. Up runs forward for the same reason.
        for (int i = n - 1; i >= 1; --i)
            T[i] = T[i - 1];
    } else {
        for (int i = 0; i + 1 < n; ++i)
            T[i] = T[i + 1];
    }
    interpolateWordTimes(t, mediaDuration, progress);
}

}  // namespace qm
