/*
 * Tests timestamp repair: ordering, filling and shifting line times. orderTimestamps finds runs of
 * line times below the last good time. Only when a later time at least as large closes the run
 * does it re-spread the run by a whole-millisecond rate per word and mark those lines 'I', leaving
 * word times alone. fillUnstampedLines gives zero or missing times after the first spoken line,
 * and headings, the next kept time or the media end. shiftTimestamps moves every stamp one line up
 * or down.
 */
#include <gtest/gtest.h>

#include "timestamps/ordering.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::makeTranscript;

// One word per line, so word indices equal line indices.
Transcript oneWordLines(const std::vector<Ms>& times)
{
    std::vector<test::LineSpec> specs;
    for (Ms time : times)
        specs.push_back({"word", time});
    return makeTranscript(specs);
}

// Turns the pbk column into a string so the marks compare as text such as "TTTIIT".
std::string pbks(const Transcript& t) { return std::string(t.lines.linePbk.begin(), t.lines.linePbk.end()); }

struct OrderCase {
    const char* name;
    std::vector<Ms> before;
    std::vector<Ms> after;
    std::string marks;
};

class OrderTimestampsTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderTimestampsTest, RepairsClosedBadRunsOnly)
{
    const OrderCase& c = GetParam();
    Transcript t = oneWordLines(c.before);
    // Snapshot used to show that ordering changes only line times.
    const auto wordTimes = t.words.wordTime;
    int marked = orderTimestamps(t);
    EXPECT_EQ(test::lineTimes(t), c.after);
    EXPECT_EQ(pbks(t), c.marks);
    // The return value is the number of lines marked 'I'.
    EXPECT_EQ(marked, int(std::count(c.marks.begin(), c.marks.end(), 'I')));
    EXPECT_EQ(t.words.wordTime, wordTimes);  // words are not touched
}

// TwoRuns: 5 is closed by 30 at rate 0; 1 and 2 are closed by 200 from 100 over 3 words (rate 33),
// giving 133 and 166. OpenRunAtTheEnd: nothing after 100 reaches it, so 20 and 30 stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderTimestampsTest,
    ::testing::Values(
        // Rate (60 - 50) / 3 = 3.
        OrderCase{"ClosedRun", {0, 10, 50, 20, 30, 60}, {0, 10, 50, 53, 56, 60}, "TTTIIT"},
        OrderCase{"OpenRunAtTheEnd", {0, 100, 20, 30}, {0, 100, 20, 30}, "TTTT"},
        OrderCase{"AlreadyOrdered", {0, 0, 5, 5, 9}, {0, 0, 5, 5, 9}, "TTTTT"},
        // The run closes on a time equal to the last good one: rate 0.
        OrderCase{"ClosesOnEqualTime", {0, 40, 10, 40, 50}, {0, 40, 40, 40, 50}, "TTITT"},
        OrderCase{"TwoRuns", {0, 30, 5, 30, 31, 100, 1, 2, 200}, {0, 30, 30, 30, 31, 100, 133, 166, 200},
                  "TTITTTIIT"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(OrderTimestampsTest, EqualWordIndicesGiveRateZero)
{
    // Lines 0 to 2 own no words, so the run closes on the same word index it began.
    Transcript t = makeTranscript({{"", 100}, {"", 50}, {"", 120}, {"word", 130}});
    EXPECT_EQ(orderTimestamps(t), 1);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{100, 100, 120, 130}));
}

TEST(FillUnstampedLinesTest, TakesTheNextKeptTimeOrTheMediaEnd)
{
    Transcript t = makeTranscript({{"Caption line.", 0},        // before the first spoken line: 0 is kept
                                   {"Good morning.", 1000},
                                   {"Q. Unstamped", kNoTime},
                                   {"Q. Stamped zero", 0},
                                   {"DIRECT EXAMINATION", 5000},  // a heading takes the next time
                                   {"A. Yes.", 6000},
                                   {"A. Trailing", kNoTime}});
    t.firstSpokenLine = 1;
    int changed = fillUnstampedLines(t, 9000);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{0, 1000, 6000, 6000, 6000, 6000, 9000}));
    EXPECT_EQ(changed, 4);
}

TEST(FillUnstampedLinesTest, CapitalTranscriptsHaveNoHeadings)
{
    Transcript t = makeTranscript({{"Q. Good morning.", 1000}, {"DIRECT EXAMINATION", 2000}, {"A. Yes.", 3000}});
    t.allCapitals = true;
    // With allCapitals set no line is a heading, so nothing changes; without it, "DIRECT
    // EXAMINATION" takes 3,000 from the next line.
    EXPECT_EQ(fillUnstampedLines(t, 9000), 0);
    t.allCapitals = false;
    EXPECT_EQ(fillUnstampedLines(t, 9000), 1);
    EXPECT_EQ(t.lines.lineTime[1], 3000);
}

TEST(ShiftTimestampsTest, MovesEveryStampOneLine)
{
    Transcript t = oneWordLines({10, 20, 30});
    // Down: each stamp moves one line later, the first line keeps its own stamp and the last stamp
    // is dropped; word times follow the lines.
    shiftTimestamps(t, ShiftDirection::Down, 100);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{10, 10, 20}));
    EXPECT_EQ(t.words.wordTime, (std::vector<Ms>{10, 10, 20}));
    // Up, from {10, 10, 20}: each stamp moves one line earlier and the last line keeps its own,
    // giving {10, 20, 20}.
    shiftTimestamps(t, ShiftDirection::Up, 100);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{10, 20, 20}));

    Transcript one = oneWordLines({10});
    // A single line has nowhere to shift, so it stays at 10.
    shiftTimestamps(one, ShiftDirection::Down, 100);
    EXPECT_EQ(test::lineTimes(one), (std::vector<Ms>{10}));
    Transcript two = oneWordLines({10, 20});
    shiftTimestamps(two, ShiftDirection::Down, 100);
    EXPECT_EQ(test::lineTimes(two), (std::vector<Ms>{10, 10}));
}

}  // namespace
}  // namespace qm
