/*
 * Tests two jobs on the joined media timeline. The first maps a time in ms to a media file and an
 * offset within it. The second turns a clip's span into chunks of whole seconds per file. Chunk
 * edges round outward, except that an edge next to a suppressed range rounds away from that range.
 * A piece that rounding empties is dropped, and a chunk that crosses into the next file carries on
 * at that file's start.
 */
#include <gtest/gtest.h>

#include "export/clip_chunks.h"

namespace qm {
namespace {

// Two files of 60 s each, so 60000 ms is where one file ends and the next begins.
MediaList twoFiles()
{
    MediaList media;
    media.mediaName = {"/m/a.mp4", "/m/b.mp4"};
    media.mediaDuration = {60000, 60000};
    return media;
}

// One file of 600 s, long enough that no test clip reaches its end.
MediaList oneFile()
{
    MediaList media;
    media.mediaName = {"/m/a.mp4"};
    media.mediaDuration = {600000};
    return media;
}

TEST(MediaLookup, RunningSumIsTheFirstInstantOfTheNextFile)
{
    MediaList media = twoFiles();
    // The start position is a file index and an offset in ms. A negative time counts as 0, and an
    // empty list gives file index -1.
    EXPECT_EQ(mediaPositionOf(media, 0), (MediaPosition{0, 0}));
    EXPECT_EQ(mediaPositionOf(media, 59999), (MediaPosition{0, 59999}));
    EXPECT_EQ(mediaPositionOf(media, 60000), (MediaPosition{1, 0}));
    EXPECT_EQ(mediaPositionOf(media, 200000), (MediaPosition{1, 140000}));
    EXPECT_EQ(mediaPositionOf(media, -5), (MediaPosition{0, 0}));
    // As the end of a piece the same instant closes the earlier file.
    EXPECT_EQ(mediaEndPositionOf(media, 60000), (MediaPosition{0, 60000}));
    EXPECT_EQ(mediaEndPositionOf(media, 60001), (MediaPosition{1, 1}));
    EXPECT_EQ(mediaPositionOf(MediaList{}, 10), (MediaPosition{-1, 0}));
}

TEST(ClipChunks, WholeClipIsOneChunkRoundedOutward)
{
    // 12300 ms rounds down to 12 s and 20400 ms rounds up to 21 s.
    EXPECT_EQ(clipChunks(oneFile(), 12300, 20400, {}, {}), (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 12, 21}}));
}

TEST(ClipChunks, SuppressedSpanInTheMiddleSplitsTheClipRoundingAwayFromIt)
{
    // Rounding away from the range gives 14500 → 14 s for the first chunk's end and 17300 → 18 s
    // for the second chunk's start.
    std::vector<RANGE> ranges{{14500, 17300}};
    // Rounded outward the first chunk would end at 15 s and the second start
    // at 17 s, both inside the suppressed span.
    EXPECT_EQ(clipChunks(oneFile(), 10200, 25600, ranges, ranges),
              (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 10, 14}, {"/m/a.mp4", 18, 26}}));
}

TEST(ClipChunks, WholeSecondEdgesNeedNoRounding)
{
    std::vector<RANGE> ranges{{14000, 17000}};
    EXPECT_EQ(clipChunks(oneFile(), 10000, 25000, ranges, ranges),
              (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 10, 14}, {"/m/a.mp4", 17, 25}}));
}

TEST(ClipChunks, ClipEdgeNextToARegionOutsideTheClipDoesNotReachIntoIt)
{
    // The last argument holds ranges outside the clip. Plain outward rounding would take 10600 to
    // 10 s, inside the range ending at 10400, and 25500 to 26 s, inside the range starting at
    // 25800, so the chunk becomes 11–25 s.
    std::vector<RANGE> elsewhere{{9000, 10400}, {25800, 27000}};
    EXPECT_EQ(clipChunks(oneFile(), 10600, 25500, {}, elsewhere), (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 11, 25}}));
}

TEST(ClipChunks, ClipWhollySuppressedHasNoChunk)
{
    std::vector<RANGE> whole{{10000, 20000}};
    EXPECT_TRUE(clipChunks(oneFile(), 10000, 20000, whole, whole).empty());
}

TEST(ClipChunks, RangeReachingPastTheClipEndsItAtItsStart)
{
    std::vector<RANGE> ranges{{15000, 25000}};
    EXPECT_EQ(clipChunks(oneFile(), 10000, 20000, ranges, ranges), (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 10, 15}}));
}

TEST(ClipChunks, SeveralRangesInOrder)
{
    std::vector<RANGE> ranges{{12000, 13000}, {15000, 16000}};
    EXPECT_EQ(clipChunks(oneFile(), 10000, 20000, ranges, ranges),
              (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 10, 12}, {"/m/a.mp4", 13, 15}, {"/m/a.mp4", 16, 20}}));
}

TEST(ClipChunks, PieceTooShortToSurviveRoundingIsDropped)
{
    // The piece between 12300 and 12800 ms rounds away from both ranges to 13–12 s. An end before
    // its start leaves nothing, so the piece is dropped.
    std::vector<RANGE> ranges{{12100, 12300}, {12800, 14000}};
    EXPECT_EQ(clipChunks(oneFile(), 10000, 20000, ranges, ranges),
              (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 10, 12}, {"/m/a.mp4", 14, 20}}));
}

TEST(ClipChunks, ChunkCrossingIntoTheNextFileGoesOnFromItsStart)
{
    // 55200 ms rounds down to 55 s, and the chunk runs to the end of a.mp4. The rest, 0 to 4500 ms
    // of b.mp4, rounds up to 0–5 s.
    EXPECT_EQ(clipChunks(twoFiles(), 55200, 64500, {}, {}),
              (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 55, kToEndOfMediaSeconds}, {"/m/b.mp4", 0, 5}}));
    // Ending exactly where the first file ends stays in it.
    EXPECT_EQ(clipChunks(twoFiles(), 55000, 60000, {}, {}), (std::vector<CLIP_CHUNK>{{"/m/a.mp4", 55, 60}}));
    // Starting exactly there is the second file.
    EXPECT_EQ(clipChunks(twoFiles(), 60000, 62000, {}, {}), (std::vector<CLIP_CHUNK>{{"/m/b.mp4", 0, 2}}));
}

TEST(ClipChunks, NoMediaNoChunks)
{
    EXPECT_TRUE(clipChunks(MediaList{}, 0, 5000, {}, {}).empty());
}

}  // namespace
}  // namespace qm
