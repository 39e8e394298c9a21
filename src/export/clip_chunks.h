#pragma once
/// The pieces of media one clip is cut from: the clip's time with the
/// suppressed spans taken out, each piece placed in the media file that holds
/// it, in whole seconds.
#include <vector>

#include "clips/clip_ranges.h"
#include "export/export_commands.h"
#include "transcript/transcript.h"

namespace qm {

/// A transcript time as a media file and the time within it.
struct MediaPosition {
    int media = -1;  ///< index into the MediaList, -1 when it has no files
    Ms offset = 0;   ///< time within that file
    friend bool operator==(const MediaPosition&, const MediaPosition&) = default;
};

/// The file that holds a time: the one whose span [sum of the earlier
/// durations, that sum + its duration) contains it, so a time equal to such a
/// sum is the first instant of the next file. Times past the end fall in the
/// last file, times before 0 at the start of the first.
MediaPosition mediaPositionOf(const MediaList& media, Ms time);

/// The same for the end of a piece: a time equal to such a sum is the last
/// instant of the earlier file.
MediaPosition mediaEndPositionOf(const MediaList& media, Ms time);

/// The chunks of a clip from clipStart to clipEnd with `ranges` (from
/// collectClipRanges) left out. Walking from the clip's start, each range ends
/// a chunk at its start and the next chunk begins at its end; the clip's end
/// closes the last one. Each chunk is placed in its media file with its start
/// rounded down and its end rounded up to whole seconds, except where that
/// would reach into one of the `suppressed` spans (every region, clipped or
/// not): there it is rounded the other way, so no suppressed sound is cut in.
/// A chunk that crosses into the next media file is cut to
/// kToEndOfMediaSeconds of the earlier file and goes on from the start of the
/// next. Chunks that round to nothing are dropped, so a clip wholly inside a
/// suppressed span has none.
std::vector<CLIP_CHUNK> clipChunks(const MediaList& media, Ms clipStart, Ms clipEnd, const std::vector<RANGE>& ranges,
                                   const std::vector<RANGE>& suppressed);

/// The time spans of the regions, for clipChunks' rounding.
std::vector<RANGE> regionSpans(const std::vector<REDACTION>& regions);

}  // namespace qm
