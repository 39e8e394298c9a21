#pragma once
/// The time spans an export must leave out of a clip.
#include <vector>

#include "clips/suppressed_regions.h"

namespace qm {

/// A span of media time, start to end in milliseconds.
struct RANGE {
    Ms start = 0;
    Ms end = 0;
    friend bool operator==(const RANGE&, const RANGE&) = default;
};

/// Appends to `out` the spans of the suppressed regions that touch the clip
/// from `clipStart` to `clipEnd`, merged and sorted by start.
///
/// A region that begins inside the clip keeps its own start and end (the end is
/// not cut at the clip's end); one that begins before the clip and ends inside
/// it starts at the clip's start; one that covers the whole clip gives the whole
/// clip, so a clip entirely inside a suppressed region yields no media.
void collectClipRanges(const std::vector<REDACTION>& regions, Ms clipStart, Ms clipEnd,
                       std::vector<RANGE>& out);

/// Merges every pair of entries that overlap, touch or lie one inside the
/// other, however many, and leaves the list sorted by start with disjoint
/// entries. Entries that cover no time (end not after start) are dropped.
void flattenRanges(std::vector<RANGE>& ranges);

}  // namespace qm
