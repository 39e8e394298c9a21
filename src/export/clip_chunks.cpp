/*
 * Maps a clip's transcript time onto pieces of the media files. The files' durations are treated
 * as laid end to end from 0. mediaPositionOf and mediaEndPositionOf turn a transcript time into a
 * file and an offset within it. clipChunks first cuts the clip's interval at the left-out ranges,
 * then splits each piece at file boundaries. Finally it rounds each piece to whole seconds, away
 * from any suppressed span.
 */
#include "export/clip_chunks.h"

#include <algorithm>

namespace qm {

namespace {

// The transcript time at which file `index` begins: the sum of the durations before it.
Ms offsetOf(const MediaList& media, int index)
{
    Ms offset = 0;
    for (int i = 0; i < index; ++i)
        offset += media.mediaDuration[std::size_t(i)];
    return offset;
}

// This is an open-interval overlap test, so an empty interval never touches anything, and a span
// that only meets `from` or `to` does not count.
bool touchesSuppressed(const std::vector<RANGE>& suppressed, Ms from, Ms to)
{
    if (to < from)
        std::swap(from, to);
    for (const RANGE& r : suppressed) {
        if (r.start < to && r.end > from)
            return true;
    }
    return false;
}

// These round toward minus and plus infinity to multiples of 1000. floorSecond(-1500) is -2000 and
// ceilSecond(-1500) is -1000.
Ms floorSecond(Ms ms) { return ms >= 0 ? ms / 1000 * 1000 : -((-ms + 999) / 1000 * 1000); }
Ms ceilSecond(Ms ms) { return ms >= 0 ? (ms + 999) / 1000 * 1000 : -((-ms) / 1000 * 1000); }

}  // namespace

MediaPosition mediaPositionOf(const MediaList& media, Ms time)
{
    int count = media.mediaCount();
    if (count == 0)
        return {};
    if (time < 0)
        return {0, 0};
    Ms offset = 0;
    for (int i = 0; i < count; ++i) {
        Ms duration = media.mediaDuration[std::size_t(i)];
        if (time < offset + duration)
            return {i, time - offset};
        // The offset is not advanced past the last file, so later times give offsets beyond its
        // length. With durations 10000 and 5000, 12000 gives {1, 2000} and 20000 gives {1, 10000}.
        if (i + 1 < count)
            offset += duration;
    }
    return {count - 1, time - offset};
}

MediaPosition mediaEndPositionOf(const MediaList& media, Ms time)
{
    if (time <= 0 || media.mediaCount() == 0)
        return mediaPositionOf(media, time);
    // Steps back 1 ms and then forward again. With the same durations, 10000 finds 9999 in file 0
    // and gives {0, 10000}.
    MediaPosition before = mediaPositionOf(media, time - 1);
    before.offset += 1;
    return before;
}

std::vector<RANGE> regionSpans(const std::vector<REDACTION>& regions)
{
    std::vector<RANGE> spans;
    spans.reserve(regions.size());
    for (const REDACTION& r : regions)
        spans.push_back({r.startTime, r.endTime});
    return spans;
}

std::vector<CLIP_CHUNK> clipChunks(const MediaList& media, Ms clipStart, Ms clipEnd, const std::vector<RANGE>& ranges,
                                   const std::vector<RANGE>& suppressed)
{
    std::vector<CLIP_CHUNK> chunks;
    if (media.mediaCount() == 0)
        return chunks;

    // The clip's end closes the last chunk as one more range would.
    std::vector<RANGE> walk = ranges;
    // The walk takes the ranges in the order given. With clip 0–10000 and ranges {2000,3000} and
    // {2500,4000}, the pieces are [0,2000] and [4000,10000]. The second range starts before the
    // position, which has already reached 3000, so it only moves the position on.
    walk.push_back({clipEnd, clipEnd + 1});
    std::vector<RANGE> pieces;
    Ms position = clipStart;
    for (const RANGE& r : walk) {
        Ms end = std::min(r.start, clipEnd);
        if (end > position)
            pieces.push_back({position, end});
        // max keeps the position from moving back when ranges overlap.
        position = std::max(position, r.end);
    }

    auto add = [&](int file, Ms from, Ms to, bool toFileEnd) {
        // `from` and `to` are times within the file, and `base` turns them back into transcript
        // time to check them against the suppressed spans. With from 2500 in a file at base 0 and
        // a suppressed span [2100,2300], the floor of 2000 would reach into the span, so the start
        // becomes 3000.
        Ms base = offsetOf(media, file);
        Ms start = floorSecond(from);
        if (touchesSuppressed(suppressed, base + start, base + from))
            start = ceilSecond(from);
        int startSeconds = start / 1000;
        int endSeconds = kToEndOfMediaSeconds;
        if (!toFileEnd) {
            Ms end = ceilSecond(to);
            if (touchesSuppressed(suppressed, base + to, base + end))
                end = floorSecond(to);
            endSeconds = end / 1000;
        }
        // Rounding can close a chunk up entirely, for instance a piece that sits between two
        // suppressed spans less than a second apart.
        if (endSeconds > startSeconds)
            chunks.push_back({media.mediaName[std::size_t(file)], startSeconds, endSeconds});
    };

    for (const RANGE& piece : pieces) {
        MediaPosition from = mediaPositionOf(media, piece.start);
        MediaPosition to = mediaEndPositionOf(media, piece.end);
        if (from.media == to.media) {
            add(from.media, from.offset, to.offset, false);
            continue;
        }
        // Crosses into later files: the rest of the first, the whole of any
        // between, and the start of the last.
        add(from.media, from.offset, 0, true);
        for (int file = from.media + 1; file < to.media; ++file)
            add(file, 0, 0, true);
        add(to.media, 0, to.offset, false);
    }
    return chunks;
}

}  // namespace qm
