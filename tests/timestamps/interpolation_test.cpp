/*
 * Tests line and word time interpolation and heading detection. Without anchors, the media length
 * is spread over the words from the first spoken line onwards. With anchors (line indices whose
 * times stand), lines between anchors advance by a whole-millisecond rate per word from the
 * earlier anchor; a head rule and a tail rule cover the lines before the first anchor and after
 * the last. interpolateLineWords then splits one line's span evenly over its words. The
 * parameterised suites name each case after its name field.
 */
#include <gtest/gtest.h>

#include "timestamps/interpolation.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::makeTranscript;
using test::words;

TEST(LineInterpolationTest, WithoutAnchorsEachLineStartsAtItsWordShareOfTheMedia)
{
    // 10,000 ms over 100 words: 100 ms per word.
    std::vector<test::LineSpec> specs(10, {words(10)});
    // 10 lines of 10 words give 100 words.
    Transcript t = makeTranscript(specs);
    interpolateLineTimes(t, {}, 10000);
    // Line i begins at word 10i, so it should begin at 1,000 × i ms.
    for (int i = 0; i < t.lineCount(); ++i)
        EXPECT_EQ(t.lines.lineTime[i], 100 * t.lines.lineFirstWord[i]) << "line " << i;
}

TEST(LineInterpolationTest, WithoutAnchorsLinesBeforeTheFirstSpokenLineKeepTheirTimes)
{
    Transcript t = makeTranscript({{"CAPTION", 7}, {words(4)}, {words(5)}, {words(1)}});
    // The first spoken word is 1 because the caption line owns word 0.
    t.firstSpokenLine = 1;
    t.firstSpokenWord = 1;
    // 1,000 ms over the 10 spoken words.
    interpolateLineTimes(t, {}, 1000);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{7, 0, 400, 900}));
}

TEST(LineInterpolationTest, AnchorsSpreadHeadBetweenAndTail)
{
    // First words 0, 2, 4, 7, 10, 12, 14, 17; anchors 2 (1,000 ms) and 6 (1,999 ms).
    Transcript t = makeTranscript({{words(2), 0}, {words(2)}, {words(3), 1000}, {words(3)},
                                   {words(2)}, {words(2)}, {words(3), 1999}, {words(3)}});
    const std::vector<int> anchors{2, 6};
    interpolateLineTimes(t, anchors, 5000);
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{
                                      0, 500,                     // head: 1,000 / 4 words = 250 per word
                                      1000, 1297, 1594, 1792,     // 999 / 10 words truncates to 99
                                      1999, 4999,                 // tail: (5,000 - 1,999) / 3 words = 1,000
                                  }));
}

// from and to are the two anchor times, and wordsBetween is the word distance from the first
// anchor to the second.
struct RateCase {
    const char* name;
    Ms from, to;
    int wordsBetween;
    int probeWord;  ///< word offset of the probed line from the first anchor
    Ms expected;
};

class AnchorRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(AnchorRateTest, RateIsWholeMillisecondsPerWordTruncatedTowardZero)
{
    const RateCase& c = GetParam();
    // The first anchor owns probeWord words, so the middle line starts probeWord words after it
    // and the second anchor starts wordsBetween words after it.
    Transcript t = makeTranscript({{words(c.probeWord), c.from},
                                   {words(c.wordsBetween - c.probeWord)},
                                   {words(1), c.to}});
    const std::vector<int> anchors{0, 2};
    interpolateLineTimes(t, anchors, 1000000);
    // Expected is from + probeWord × rate, and both anchors keep their own times.
    EXPECT_EQ(t.lines.lineTime[1], c.expected);
    EXPECT_EQ(t.lines.lineTime[0], c.from);
    EXPECT_EQ(t.lines.lineTime[2], c.to);
}

// Truncates: 500 × 2 added to 1,000 gives 2,000. NegativeTowardZero: 2,000 − 5 × 99 = 1,505.
// Backwards: −100 ms over 10 words is −10 per word, so 1,000 − 50 = 950; falling anchors are
// followed, not clamped.
INSTANTIATE_TEST_SUITE_P(Cases, AnchorRateTest,
                         ::testing::Values(
                             // 2,999 ms over 1,000 words is 2 ms per word.
                             RateCase{"Truncates", 1000, 3999, 1000, 500, 2000},
                             // -999 ms over 10 words is -99 per word, not -100.
                             RateCase{"NegativeTowardZero", 2000, 1001, 10, 5, 1505},
                             RateCase{"Backwards", 1000, 900, 10, 5, 950}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(LineInterpolationTest, ZeroWordSpansCountAsOneWord)
{
    // Anchors 0 and 1 share a first word (line 0 is empty).
    Transcript t = makeTranscript({{"", 100}, {words(1), 300}, {""}});
    const std::vector<int> anchors{0, 1};
    interpolateLineTimes(t, anchors, 1000);
    // Between: span 0 taken as 1, so line 0 keeps 100; tail: (1,000 - 300) over one word.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{100, 300, 1000}));
}

TEST(LineInterpolationTest, NoMediaLengthChangesNothing)
{
    Transcript t = makeTranscript({{words(3), 5}, {words(3)}, {words(3), 9}});
    auto before = test::lineTimes(t);
    // A zero media length returns 0 and leaves both line and word times untouched.
    EXPECT_EQ(interpolateLineTimes(t, {}, 0), 0);
    EXPECT_EQ(test::lineTimes(t), before);
    EXPECT_EQ(t.words.wordTime[0], kNoTime);
}

TEST(LineInterpolationTest, AlsoInterpolatesTheWords)
{
    std::vector<test::LineSpec> specs(2, {words(2)});
    Transcript t = makeTranscript(specs);
    interpolateLineTimes(t, {}, 400);
    // 400 ms over 4 words is 100 each, and the last word ends exactly at the media length.
    EXPECT_EQ(t.words.wordTime, (std::vector<Ms>{0, 100, 200, 300}));
    EXPECT_EQ(t.words.wordEndTime, (std::vector<Ms>{100, 200, 300, 400}));
}

TEST(LineInterpolationTest, ReportsProgressWithItsCaptions)
{
    struct Recorder : ProgressSink {
        std::vector<std::string> captions;
        long long lastTotal = 0, updates = 0;
        void setCaption(const std::string& c) override { captions.push_back(c); }
        // The comma operator stores the total and counts the call in one statement.
        void setProgress(long long, long long total) override { lastTotal = total, ++updates; }
    } recorder;
    std::vector<test::LineSpec> specs(1000, {words(1)});
    Transcript t = makeTranscript(specs);
    interpolateLineTimes(t, {}, 100000, recorder);
    EXPECT_EQ(recorder.captions,
              (std::vector<std::string>{"Interpolating line timestamps", "Interpolating word time stamps"}));
    // The total is 100 whatever the line count, and at most 2 × 102 updates arrive across both
    // phases for 1,000 lines, so progress is not reported once per line.
    EXPECT_EQ(recorder.lastTotal, 100);
    EXPECT_LE(recorder.updates, 2 * 102);
}

// last means no line follows, so the words run towards the media end instead of towards nextTime.
struct WordCase {
    const char* name;
    Ms lineTime, nextTime, media;
    bool last;
    std::vector<Ms> starts, ends;
};

class LineWordsTest : public ::testing::TestWithParam<WordCase> {};

TEST_P(LineWordsTest, SplitsTheLineEvenlyOverItsWords)
{
    const WordCase& c = GetParam();
    // A 4-word line, followed by a 1-word line at nextTime unless the case is the last line.
    std::vector<test::LineSpec> specs{{words(4), c.lineTime}};
    if (!c.last)
        specs.push_back({words(1), c.nextTime});
    Transcript t = makeTranscript(specs);
    interpolateLineWords(t, 0, c.media);
    std::vector<Ms> starts(t.words.wordTime.begin(), t.words.wordTime.begin() + 4);
    std::vector<Ms> ends(t.words.wordEndTime.begin(), t.words.wordEndTime.begin() + 4);
    EXPECT_EQ(starts, c.starts);
    EXPECT_EQ(ends, c.ends);
}

// UpToTheNextLine: (2,001 − 1,000) / 4 truncates to 250, so the last word ends at 2,000.
// LastLineUpToMediaEnd: 400 / 4 = 100. When the media end is no later than the line, or there is
// no media, each word gets 2,000 ms. Equal or earlier next times give every word zero length, and
// an unstamped line leaves its words at −1.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineWordsTest,
    ::testing::Values(
        WordCase{"UpToTheNextLine", 1000, 2001, 0, false, {1000, 1250, 1500, 1750}, {1250, 1500, 1750, 2000}},
        WordCase{"LastLineUpToMediaEnd", 1000, 0, 1400, true, {1000, 1100, 1200, 1300}, {1100, 1200, 1300, 1400}},
        WordCase{"LastLineAtMediaEnd", 10000, 0, 10000, true, {10000, 12000, 14000, 16000},
                 {12000, 14000, 16000, 18000}},
        WordCase{"LastLineWithoutMedia", 500, 0, 0, true, {500, 2500, 4500, 6500}, {2500, 4500, 6500, 8500}},
        WordCase{"EqualStartsShareTheStart", 700, 700, 0, false, {700, 700, 700, 700}, {700, 700, 700, 700}},
        // A next line stamped earlier must not make words end before they start.
        WordCase{"BackwardsNextLine", 700, 300, 0, false, {700, 700, 700, 700}, {700, 700, 700, 700}},
        WordCase{"UnstampedLine", kNoTime, 900, 0, false, {-1, -1, -1, -1}, {-1, -1, -1, -1}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(LineWordsTest, LineWithoutWordsAndIndexOutsideAreHarmless)
{
    Transcript t = makeTranscript({{"", 100}, {words(1), 200}});
    interpolateLineWords(t, 0, 1000);
    interpolateLineWords(t, -1, 1000);
    interpolateLineWords(t, 2, 1000);
    EXPECT_EQ(t.words.wordTime[0], kNoTime);
}

struct HeadingCase {
    const char* text;
    bool allCapitals;
    bool heading;
};

class HeadingTest : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(HeadingTest, CapitalsWithoutDigitsOrFinalPeriod)
{
    EXPECT_EQ(isHeadingLine(GetParam().text, GetParam().allCapitals), GetParam().heading) << GetParam().text;
}

// Only a final period disqualifies a line: "BY …:" keeps its inner period, and "(RECESS.)" ends in
// a bracket. A digit or a lowercase letter also disqualifies, an empty line counts as a heading,
// and in an all-capitals transcript no line counts.
INSTANTIATE_TEST_SUITE_P(Cases, HeadingTest,
                         ::testing::Values(HeadingCase{"DIRECT EXAMINATION", false, true},
                                           HeadingCase{"BY MR. SMITH:", false, true},
                                           HeadingCase{"(RECESS.)", false, true},
                                           HeadingCase{"THE WITNESS WAS SWORN.", false, false},
                                           HeadingCase{"EXHIBIT 12", false, false},
                                           HeadingCase{"Direct Examination", false, false},
                                           HeadingCase{"", false, true},
                                           HeadingCase{"DIRECT EXAMINATION", true, false}));

}  // namespace
}  // namespace qm
