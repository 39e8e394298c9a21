/*
 * Runs the batch re-timing passes over a loaded transcript and reports what each pass changed.
 * retimeTranscript checks the duration and resolves the offset range before touching any time. It
 * then runs interpolation, the one-line shift, the offset, the fill and the ordering pass in that
 * fixed order. Line times are snapshotted around the passes that do not count their own changes.
 * stampedAnchors supplies the interpolation anchors, and offsetLineTimes does the offset pass.
 */
#include "timestamps/retime.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "timestamps/interpolation.h"
#include "timestamps/timestamp_editor.h"

namespace qm {

namespace {

// Counts differing positions over the length both vectors share.
int countChanged(const std::vector<Ms>& before, const std::vector<Ms>& after)
{
    int changed = 0;
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
        changed += before[i] != after[i];
    return changed;
}

std::string linesText(int count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

std::vector<int> stampedAnchors(const Transcript& t)
{
    std::vector<int> anchors;
    Ms last = 0;
    for (int i = 0; i < t.lineCount(); ++i) {
        if (t.lines.lineTime[i] > last) {
            anchors.push_back(i);
            last = t.lines.lineTime[i];
        }
    }
    return anchors;
}

int offsetLineTimes(Transcript& t, int from, int to, Ms offset)
{
    // Ends outside the table are pulled in. A range that ends up empty changes nothing.
    from = std::max(from, 0);
    to = std::min(to, t.lineCount() - 1);
    int changed = 0;
    for (int i = from; i <= to; ++i) {
        Ms& time = t.lines.lineTime[i];
        if (time == kNoTime)
            continue;
        // Widens to 64 bits before adding so a large offset cannot overflow Ms, then clamps into 0
        // .. the largest Ms.
        Ms moved = Ms(std::clamp<std::int64_t>(std::int64_t(time) + offset, 0, std::numeric_limits<Ms>::max()));
        changed += moved != time;
        time = moved;
    }
    return changed;
}

Result<RetimeReport> retimeTranscript(Transcript& t, const RetimeOptions& options)
{
    RetimeReport report;
    // An explicit duration wins. Otherwise the transcript's own is used, where 0 means unknown.
    report.mediaDuration = options.mediaDuration ? *options.mediaDuration : t.totalMediaDuration();
    if (report.mediaDuration < 0)
        return fail("The media duration must not be negative");

    // Resolving the range here, before any pass, means a bad page:line fails with the transcript
    // untouched.
    int offsetFrom = -1, offsetTo = -1;
    if (options.offset) {
        offsetFrom = lineOfPageLine(t, options.offset->from);
        if (offsetFrom < 0)
            return fail("There is no line " + options.offset->from + " in the transcript");
        offsetTo = options.offset->to ? lineOfPageLine(t, *options.offset->to) : t.lineCount() - 1;
        if (offsetTo < 0)
            return fail("There is no line " + *options.offset->to + " in the transcript");
        if (offsetTo < offsetFrom)
            return fail("The offset range ends before it starts");
    }

    if (options.interpolate) {
        if (report.mediaDuration == 0)
            return fail("Interpolation needs the media length: give --media-duration MS "
                        "(the transcript names no media with a length)");
        // Anchors are taken before interpolation rewrites the times they are read from.
        const std::vector<int> anchors = stampedAnchors(t);
        const std::vector<Ms> before = t.lines.lineTime;
        interpolateLineTimes(t, anchors, report.mediaDuration);
        report.lines.push_back("interpolate: " + linesText(countChanged(before, t.lines.lineTime)) +
                               " re-timed from " + std::to_string(anchors.size()) + " stamped lines");
    }
    if (options.shiftLines) {
        const std::vector<Ms> before = t.lines.lineTime;
        shiftTimestamps(t, *options.shiftLines, report.mediaDuration);
        report.lines.push_back(std::string("shift-lines ") +
                               (*options.shiftLines == ShiftDirection::Up ? "up" : "down") + ": " +
                               linesText(countChanged(before, t.lines.lineTime)) + " re-timed");
    }
    if (options.offset) {
        int changed = offsetLineTimes(t, offsetFrom, offsetTo, options.offset->ms);
        report.lines.push_back("offset: " + linesText(changed) + " re-timed (" + pageLineText(t, offsetFrom) +
                               " to " + pageLineText(t, offsetTo) + ")");
    }
    if (options.fill) {
        int changed = fillUnstampedLines(t, report.mediaDuration);
        report.lines.push_back("fill: " + linesText(changed) + " re-timed");
    }
    if (options.order) {
        int marked = orderTimestamps(t);
        report.lines.push_back("order: " + linesText(marked) + " marked 'I'");
    }
    return report;
}

}  // namespace qm
