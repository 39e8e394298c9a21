/*
 * Works out the spans of a clip that an export must skip. collectClipRanges picks the suppressed
 * regions that reach into or cover the clip and cuts their starts to the clip's start.
 * flattenRanges then sorts and merges those spans before they are appended.
 */
#include "clips/clip_ranges.h"

#include <algorithm>

namespace qm {

void collectClipRanges(const std::vector<REDACTION>& regions, Ms clipStart, Ms clipEnd,
                       std::vector<RANGE>& out)
{
    // The test is strict, so a region that ends exactly at clipStart or begins exactly at clipEnd
    // is left out unless it covers the whole clip.
    auto inside = [&](Ms t) { return t > clipStart && t < clipEnd; };
    std::vector<RANGE> work;
    for (const REDACTION& r : regions) {
        if (inside(r.startTime) || inside(r.endTime)) {
            Ms start = r.startTime;
            // For a clip from 1000 to 5000, region 500–2000 becomes 1000–2000, while region
            // 4000–7000 stays 4000–7000.
            if (inside(r.endTime) && r.startTime < clipStart)
                start = clipStart;
            work.push_back({start, r.endTime});
        } else if (r.startTime <= clipStart && r.endTime >= clipEnd) {
            // Covers the whole clip: nothing of it may be played.
            work.push_back({clipStart, clipEnd});
        }
    }
    flattenRanges(work);
    // Only the new spans are merged with one another; entries already in out are not merged with
    // them.
    out.insert(out.end(), work.begin(), work.end());
}

void flattenRanges(std::vector<RANGE>& ranges)
{
    std::erase_if(ranges, [](const RANGE& r) { return r.end <= r.start; });
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const RANGE& a, const RANGE& b) { return a.start < b.start; });
    std::vector<RANGE> merged;
    merged.reserve(ranges.size());
    for (const RANGE& r : ranges) {
        // "<=" also joins spans that only touch: {0,10},{10,20} becomes {0,20}. The max keeps the
        // outer end when one span lies inside another: {0,50},{10,20} stays {0,50}.
        if (!merged.empty() && r.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, r.end);
        else
            merged.push_back(r);
    }
    ranges = std::move(merged);
}

}  // namespace qm
