/*
 * Adapts a ClipTable to FollowerClips by copying each clip's start and end page, line, word, times
 * and name into a RegionBounds. It only holds a reference, so the table must outlive it.
 */
#pragma once
/// The clip table as the follower plays it.
#include "clips/clip_table.h"
#include "playback/follower.h"

namespace qm {

class ClipTableRegions final : public FollowerClips {
public:
    explicit ClipTableRegions(const ClipTable& clips) : clips_(clips) {}
    int clipCount() const override { return clips_.clipCount(); }
    RegionBounds clipBounds(int index) const override
    {
        const Clip& c = clips_.clip(index);
        return RegionBounds{c.clipStartPage, c.clipStartLine, c.clipStartWord,
                            c.clipEndPage,   c.clipEndLine,   c.clipEndWord,
                            c.clipStartTime, c.clipEndTime,   c.clipName};
    }

private:
    const ClipTable& clips_;
};

}  // namespace qm
