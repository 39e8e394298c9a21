/*
 * Checks the two time-range helpers. flattenRanges sorts ranges, merges any that overlap or touch
 * and drops empty or inverted ones. collectClipRanges cuts suppressed regions back to a clip's
 * start, keeps ends that run past the clip, and appends the merged result. A randomized test then
 * compares, millisecond by millisecond, the collected ranges with the suppressed time of the clip.
 */
#include <gtest/gtest.h>

#include <random>

#include "clips/clip_ranges.h"

namespace qm {
namespace {

// Builds a region with only its two times set; every other field keeps its default.
REDACTION region(Ms start, Ms end)
{
    REDACTION r;
    r.startTime = start;
    r.endTime = end;
    return r;
}

struct FlattenCase {
    const char* name;
    std::vector<RANGE> input;
    std::vector<RANGE> expected;
};
void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.name; }

class FlattenRangesTest : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(FlattenRangesTest, MergesOverlaps)
{
    std::vector<RANGE> ranges = GetParam().input;
    flattenRanges(ranges);
    EXPECT_EQ(ranges, GetParam().expected);
}

// Each range lasts 1500 ms and starts 1000 ms after the one before, so neighbours overlap by 500
// ms; 14 of them merge into 0 to 13 * 1000 + 1500 = 14500.
std::vector<RANGE> chainOfOverlaps(int count)
{
    std::vector<RANGE> ranges;
    for (int i = 0; i < count; ++i)
        ranges.push_back({i * 1000, i * 1000 + 1500});
    return ranges;
}

// Ranges that only touch end to start still merge; zero-length and inverted ones vanish, and what
// is left is sorted by start.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlattenRangesTest,
    ::testing::Values(
        FlattenCase{"Overlapping", {{1000, 2000}, {1500, 3000}}, {{1000, 3000}}},
        FlattenCase{"LaterStartsFirst", {{1500, 3000}, {1000, 2000}}, {{1000, 3000}}},
        // An entry wholly inside another is merged too.
        FlattenCase{"Inside", {{1000, 5000}, {2000, 3000}}, {{1000, 5000}}},
        FlattenCase{"Equal", {{1000, 5000}, {1000, 5000}}, {{1000, 5000}}},
        FlattenCase{"Touching", {{1000, 2000}, {2000, 3000}}, {{1000, 3000}}},
        FlattenCase{"DisjointAreSorted", {{5000, 6000}, {1000, 2000}}, {{1000, 2000}, {5000, 6000}}},
        FlattenCase{"EmptyAndInvertedDropped", {{3000, 3000}, {5000, 4000}, {1000, 2000}}, {{1000, 2000}}},
        // More than eleven merges: all of them are made.
        FlattenCase{"LongChain", chainOfOverlaps(14), {{0, 14500}}},
        FlattenCase{"Nothing", {}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct CollectCase {
    const char* name;
    std::vector<REDACTION> regions;
    std::vector<RANGE> expected;
};
void PrintTo(const CollectCase& c, std::ostream* os) { *os << c.name; }

class CollectClipRangesTest : public ::testing::TestWithParam<CollectCase> {};

TEST_P(CollectClipRangesTest, ForAClipFrom10To20Seconds)
{
    std::vector<RANGE> out;
    // The clip runs from 10000 to 20000 ms in every case.
    collectClipRanges(GetParam().regions, 10000, 20000, out);
    EXPECT_EQ(out, GetParam().expected);
}

// A region that meets the clip only at one end point gives nothing. In MergedAndSorted, 5000-12000
// is cut to 10000-12000 and merges with 11000-13000 into 10000-13000, ahead of 17000-18000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CollectClipRangesTest,
    ::testing::Values(
        CollectCase{"EndsInside", {region(5000, 12000)}, {{10000, 12000}}},
        CollectCase{"StartsInsideKeepsItsEnd", {region(15000, 25000)}, {{15000, 25000}}},
        CollectCase{"EnclosesTheClip", {region(5000, 25000)}, {{10000, 20000}}},
        CollectCase{"EqualsTheClip", {region(10000, 20000)}, {{10000, 20000}}},
        CollectCase{"Inside", {region(12000, 15000)}, {{12000, 15000}}},
        CollectCase{"EndsAtTheClipStart", {region(1000, 10000)}, {}},
        CollectCase{"StartsAtTheClipEnd", {region(20000, 30000)}, {}},
        CollectCase{"Outside", {region(1000, 2000), region(30000, 40000)}, {}},
        CollectCase{"MergedAndSorted",
                    {region(17000, 18000), region(11000, 13000), region(5000, 12000)},
                    {{10000, 13000}, {17000, 18000}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CollectClipRangesTest, AppendsAfterWhatIsThere)
{
    // Entries already in the vector stay first and untouched; new ranges are appended and not
    // merged with them.
    std::vector<RANGE> out{{1, 2}};
    collectClipRanges({region(12000, 13000)}, 10000, 20000, out);
    EXPECT_EQ(out, (std::vector<RANGE>{{1, 2}, {12000, 13000}}));
}

// For random clips and random overlapping regions, the ranges are sorted and
// disjoint, start inside the clip, and cover exactly the suppressed time of it.
TEST(CollectClipRangesTest, RangesCoverExactlyTheSuppressedTimeOfTheClip)
{
    // A fixed seed makes every run draw the same 3000 rounds.
    std::mt19937 random(20240611);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 3000; ++round) {
        // Clips end by 300 ms and regions by 440 ms, which keeps the scan of each clip millisecond
        // cheap.
        Ms clipStart = uniform(0, 150);
        Ms clipEnd = clipStart + uniform(1, 150);
        std::vector<REDACTION> regions;
        for (int n = uniform(0, 8); n > 0; --n) {
            Ms start = uniform(0, 320);
            regions.push_back(region(start, start + uniform(1, 120)));
        }
        std::vector<RANGE> ranges;
        collectClipRanges(regions, clipStart, clipEnd, ranges);
        SCOPED_TRACE("round " + std::to_string(round));

        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_LT(ranges[i].start, ranges[i].end);
            EXPECT_GE(ranges[i].start, clipStart);
            EXPECT_LT(ranges[i].start, clipEnd);
            if (i > 0) {
                EXPECT_GT(ranges[i].start, ranges[i - 1].end);  // sorted, disjoint, not touching
            }
        }
        // Only the clip's own milliseconds are compared, because a collected range may run past
        // the clip end.
        for (Ms t = clipStart; t < clipEnd; ++t) {
            bool suppressed = std::any_of(regions.begin(), regions.end(),
                                          [t](const REDACTION& r) { return r.startTime <= t && t < r.endTime; });
            bool cut = std::any_of(ranges.begin(), ranges.end(),
                                   [t](const RANGE& r) { return r.start <= t && t < r.end; });
            // ASSERT stops at the first mismatching millisecond instead of reporting every one
            // after it.
            ASSERT_EQ(cut, suppressed) << "millisecond " << t << " of clip " << clipStart << "-" << clipEnd;
        }
    }
}

}  // namespace
}  // namespace qm
