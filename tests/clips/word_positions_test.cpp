#include <gtest/gtest.h>

#include "clips/word_positions.h"
#include "transcript_builder.h"

namespace qm {
namespace {

struct TimeCase {
    const char* name;
    std::int32_t page, line, word;
    Ms expected;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class TimeOfWordTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeOfWordTest, FindsTheWordsStart)
{
    // Line 12:1 has a silence marker before its second word; line 12:2 has
    // unstamped and zero-stamped words; 12:3 is the transcript's last line.
    Transcript t;
    test::addTimedLine(t, 12, 1, "alpha SIL_PAUSE beta gamma", 1000);
    test::addTimedLine(t, 12, 2, "a b c d", 10000);
    test::addTimedLine(t, 12, 3, "last words", 20000);
    t.words.wordTime[5] = 0;  // 12:2:2: the previous word's time
    t.words.wordTime[7] = 0;  // 12:2:4 and 12:3:1 zero, after a zero: the next time that is not 0
    t.words.wordTime[8] = 0;
    t.media.mediaName.push_back("m.wav");
    t.media.mediaDuration.push_back(60000);
    const TimeCase& c = GetParam();
    EXPECT_EQ(timeOfWord(t, c.page, c.line, c.word), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeOfWordTest,
    ::testing::Values(TimeCase{"FirstWord", 12, 1, 1, 1000},
                      TimeCase{"SilenceNotCounted", 12, 1, 2, 3000},
                      TimeCase{"ThirdShownWord", 12, 1, 3, 4000},
                      TimeCase{"WordBelowOneIsOne", 12, 1, 0, 1000},
                      TimeCase{"PastTheLineRunsIntoTheNext", 12, 1, 4, 10000},
                      TimeCase{"ZeroTakesThePreviousTime", 12, 2, 2, 10000},
                      TimeCase{"ZeroAfterZeroTakesTheNextTime", 12, 3, 1, 21000},
                      TimeCase{"MissingLineGivesZero", 12, 9, 1, 0},
                      TimeCase{"MissingPageGivesZero", 99, 1, 1, 0},
                      TimeCase{"PastTheLastWordIsTheMediaEnd", 12, 3, 3, 60000}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TimeOfWordTest, UntimedWordsTakeTheNextKnownTimeOrTheEnd)
{
    // 1:2 was never stamped: a clip ending on 1:1 ends where the next timed
    // word starts, not at 0; untimed words at the end give the end.
    Transcript t;
    test::addTimedLine(t, 1, 1, "one two", 5000);
    test::addTimedLine(t, 1, 2, "never stamped", 8000);
    test::addTimedLine(t, 1, 3, "spoken again", 12000);
    test::addTimedLine(t, 1, 4, "trailing", 15000);
    for (int w : {2, 3, 6})
        t.words.wordTime[std::size_t(w)] = kNoTime;
    EXPECT_EQ(timeOfWord(t, 1, 2, 1), 12000);
    EXPECT_EQ(timeOfWord(t, 1, 1, 3), 12000);  // the word after the last of 1:1
    EXPECT_EQ(timeOfWord(t, 1, 4, 1), t.words.wordEndTime[6]);  // no media: where the last word ends
    EXPECT_EQ(timeOfWord(t, 1, 4, 2), t.words.wordEndTime[6]);
}

TEST(WordPositionsTest, ShownNumbersSkipSilenceAndFractionalLinesMatchTheirWholePart)
{
    Transcript t;
    test::addTimedLine(t, 3, 4, "SIL_PAUSE x SIL_PAUSE y", 0);
    test::addTimedLine(t, 3, 4.5, "inserted", 9000);
    EXPECT_EQ(shownWordNumber(t, 1), 1);
    EXPECT_EQ(shownWordNumber(t, 3), 2);
    EXPECT_EQ(wordOfShownNumber(t, 0, 2), 3);
    EXPECT_EQ(findLine(t, 3, 4), 0);  // the first line whose number truncates to 4
    EXPECT_EQ(lastWordNumber(t, 3, 4), 2);
    EXPECT_EQ(lastWordNumber(t, 3, 7), 0);
}

TEST(WordPositionsTest, LeadingIntReadsLikeAtoi)
{
    EXPECT_EQ(leadingInt("12"), 12);
    EXPECT_EQ(leadingInt("  7abc"), 7);
    EXPECT_EQ(leadingInt("abc"), 0);
    EXPECT_EQ(leadingInt(""), 0);
    EXPECT_EQ(leadingInt("-3"), -3);
    EXPECT_EQ(leadingInt("99999999999999999999"), 2147483647);
}

}  // namespace
}  // namespace qm
