/*
 * Checks how a transcript becomes the text of its view. lineDisplayText formats one line into
 * page, number, optional time, speaker, label and word columns, and it updates the caller's
 * last-page value so a page label appears only when the page changes. buildViewRows joins all
 * lines into one text with row, line and word offset tables, and rebuildRowsOfWords must leave
 * those tables equal to a fresh build after any suppression toggle. The selection, scroll-plan,
 * score and time helpers are tested on small transcripts from makeTranscript.
 */
#include "app/view_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "clips/suppressed_regions.h"
#include "sample_transcripts.h"
#include "transcript/transcript_loading.h"

namespace qm {
namespace {

using test::makeTranscript;

// Spaces used to spell the expected padding of each column.
std::string blanks(int n) { return std::string(std::size_t(n), ' '); }

// lastPageShown is the page seen before this line; -1 or a different page makes the row start with
// "Page N".
struct DisplayCase {
    const char* name;
    test::LineData line;
    ViewOptions options;
    int lastPageShown;
    std::string expected;
};

class LineDisplayTextTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(LineDisplayTextTest, FormatsColumns)
{
    const auto& c = GetParam();
    Transcript t = makeTranscript({c.line});
    int last = c.lastPageShown;
    EXPECT_EQ(lineDisplayText(t, 0, c.options, last), c.expected);
    // The call leaves the line's page behind for the next line.
    EXPECT_EQ(last, c.line.page);
}

// columnFactor scales the padding: the number column is eight wide and each missing character
// takes factor blanks, so "12" gets (8 - 2) * 2 = 12 blanks at factor 2 and 6 at factor 1; a row
// without a page label pads that column with 10 * factor blanks.
ViewOptions factor(int f)
{
    ViewOptions o;
    o.columnFactor = f;
    return o;
}

ViewOptions withTimes(int f)
{
    ViewOptions o = factor(f);
    o.showTimestamps = true;
    return o;
}

ViewOptions withPlayback()
{
    ViewOptions o;
    o.showPlaybackChar = true;
    return o;
}

// Each case's name becomes its test name. 3723004 ms is 1 h, 2 min, 3 s and 4 ms, hence
// 01:02:03.004, and a negative time shows zeros. A fractional line number such as 12.5 prints no
// number and gets no time column.
INSTANTIATE_TEST_SUITE_P(
    Columns, LineDisplayTextTest,
    ::testing::Values(
        DisplayCase{"FirstRowOfPageProportional", {3, 12, "Hello there"}, factor(2), -1,
                    "Page 3" + blanks(9) + blanks(12) + "12" + "  Hello there "},
        DisplayCase{"FirstRowOfPageMonospaced", {3, 12, "Hello there"}, factor(1), 2,
                    "Page 3" + blanks(4) + blanks(6) + "12" + " Hello there "},
        DisplayCase{"LaterRowOfPageProportional", {3, 12, "Hello"}, factor(2), 3, blanks(20) + blanks(12) + "12  Hello "},
        DisplayCase{"LaterRowOfPageMonospaced", {3, 7, "Hello"}, factor(1), 3, blanks(10) + blanks(7) + "7 Hello "},
        DisplayCase{"ThreeDigitPage", {123, 1, "x"}, factor(2), -1, "Page 123" + blanks(5) + blanks(14) + "1  x "},
        DisplayCase{"InsertedLineProportional", {3, 12.5, "Hi"}, factor(2), 3, blanks(20) + blanks(9) + "  Hi "},
        DisplayCase{"InsertedLineMonospaced", {3, 12.5, "Hi"}, factor(1), 3, blanks(10) + blanks(1) + " Hi "},
        DisplayCase{"TimeColumn", {3, 2, "Hi", 3723004}, withTimes(2), 3,
                    blanks(20) + blanks(14) + "2" + "  " + "01:02:03.004" + blanks(2) + "Hi "},
        DisplayCase{"NegativeTimeShowsZero", {3, 2, "Hi", -1}, withTimes(1), 3,
                    blanks(10) + blanks(7) + "2" + " " + "00:00:00.000" + blanks(1) + "Hi "},
        DisplayCase{"NoTimeColumnForInsertedLine", {3, 2.5, "Hi", 5000}, withTimes(1), 3, blanks(10) + blanks(1) + " Hi "},
        DisplayCase{"PlaybackCharacter", {3, 2, "Hi"}, withPlayback(), 3, "T   " + blanks(20) + blanks(14) + "2  Hi "},
        DisplayCase{"LabelOnly", {1, 1, "Yes", 0, "A:"}, factor(1), 1, blanks(10) + blanks(7) + "1" + " " + " A: " + "Yes "},
        DisplayCase{"SpeakerAndLabel", {1, 1, "Good morning", 0, "Q:", "MR. SMITH:"}, factor(1), 1,
                    blanks(10) + blanks(7) + "1" + " " + "MR. SMITH: " + " Q: " + "Good morning "}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Words 1 and 2 are suppressed and show once as "***"; the SIL_PAUSE words are left out unless
// showSilence is set, and then each shows as "*".
TEST(LineDisplayText, SuppressedRunShowsOnceAndSilenceFollowsShowSilence)
{
    Transcript t = makeTranscript({{1, 1, "one two three SIL_PAUSE four SIL_PAUSE"}});
    t.words.wordSuppressed[1] = 1;
    t.words.wordSuppressed[2] = 1;
    ViewOptions o = factor(1);
    int last = 1;
    std::string prefix = blanks(10) + blanks(7) + "1 ";
    EXPECT_EQ(lineDisplayText(t, 0, o, last), prefix + "one *** four ");
    o.showSilence = true;
    EXPECT_EQ(lineDisplayText(t, 0, o, last), prefix + "one *** * four * ");
}

TEST(BuildViewRows, PageLabelOnlyOnFirstRowOfEachPage)
{
    Transcript t = makeTranscript({{3, 11, "a"}, {3, 12, "b"}, {4, 1, "c"}});
    ViewRows rows = buildViewRows(t, factor(1));
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_TRUE(rows.row(0).starts_with("Page 3"));
    EXPECT_TRUE(rows.row(1).starts_with(blanks(10)));
    EXPECT_TRUE(rows.row(2).starts_with("Page 4"));
    // A rebuild starts the page labels afresh.
    ViewRows again = buildViewRows(t, factor(1));
    EXPECT_EQ(again.text, rows.text);
}

TEST(BuildViewRows, SuppressedLinesShareOneRegionRowAndDoubleSpacingAddsBlankRows)
{
    Transcript t = makeTranscript({{1, 1, "a b"}, {1, 2, "c"}, {1, 3, "d"}, {1, 4, "e f"}});
    t.lines.lineSuppressed[1] = 1;
    t.lines.lineSuppressed[2] = 1;
    ViewOptions o = factor(1);
    o.doubleSpace = true;
    ViewRows rows = buildViewRows(t, o);
    ASSERT_EQ(rows.rowCount(), 6);
    EXPECT_EQ(rows.row(2), kSuppressedRow);
    EXPECT_EQ(rows.row(1), "");
    EXPECT_EQ(rows.row(3), "");
    EXPECT_EQ((std::vector<std::int32_t>{0, 2, 2, 4}), rows.lineRow);
    EXPECT_EQ(rows.rowLine[4], 3);
    EXPECT_EQ(rows.rowLine[5], -1);
    // Each shown word's range holds exactly its text.
    for (int w : {0, 1, 4, 5}) {
        auto range = wordSelection(rows, w, HighlightingType::Word);
        EXPECT_EQ(rows.text.substr(std::size_t(range.start), std::size_t(range.end - range.start)),
                  t.words.wordText[std::size_t(w)]);
    }
    // rowAt maps a text offset back to its row; word 4, "e", starts row 4.
    EXPECT_EQ(rows.rowAt(rows.wordStart[4]), 4);
}

// Rebuilding only the rows a suppress or unsuppress touches gives exactly the
// rows of a whole build: region rows that grow, merge and split, lines without
// words between suppressed words, page labels that move, double spacing.
TEST(RebuildViewRows, MatchesAWholeBuildAfterEveryToggle)
{
    // A fixed seed repeats the same transcripts and toggles on every run, so a failing round can
    // be traced again.
    std::mt19937 random(11);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (bool doubleSpace : {false, true}) {
        Transcript t;
        for (int page = 1; page <= 6; ++page) {
            for (int n = 1; n <= 6; ++n) {
                std::string words;
                // Zero to four words per line, about one in six a SIL_PAUSE, so some lines have no
                // words at all.
                for (int w = uniform(0, 4); w > 0; --w) words += uniform(0, 5) == 0 ? "SIL_PAUSE " : "word ";
                int l = t.appendLine(page, n, words);
                t.lines.lineFirstWord[std::size_t(l)] = t.wordCount();
                for (auto w : splitWords(words)) t.appendWord(std::string(w), page * 10000 + n * 1000, page * 10000 + n * 1000 + 500);
                // An empty line gets lineLastWord equal to lineFirstWord: with first 7 and no
                // words, max(7, 6) = 7.
                t.lines.lineLastWord[std::size_t(l)] = std::max(t.lines.lineFirstWord[std::size_t(l)], t.wordCount() - 1);
                t.lines.lineTime[std::size_t(l)] = page * 10000 + n * 1000;
            }
        }
        t.firstSpokenLine = 0;
        t.firstSpokenWord = 0;
        refreshSuppressedLines(t);
        ViewOptions o;
        o.doubleSpace = doubleSpace;
        ViewRows rows = buildViewRows(t, o);
        SuppressedRegions regions;
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE("round " + std::to_string(round) + (doubleSpace ? " double spaced" : ""));
            // Line suppression is copied before the toggle because rebuildRowsOfWords is given
            // both the old and the current state.
            std::vector<std::uint8_t> oldLines = t.lines.lineSuppressed;
            int w1 = uniform(0, t.wordCount() - 1);
            // Toggles a span that starts at a random word and reaches up to 12 words further.
            SuppressionChange change = toggleSuppressRecorded(t, regions, w1, w1 + uniform(0, 12));
            // Only the words the change recorded, from firstWord for marksAfter.size() words, are
            // laid out again.
            rebuildRowsOfWords(rows, t, o, change.firstWord, change.firstWord + int(change.marksAfter.size()), oldLines);
            ViewRows whole = buildViewRows(t, o);
            // ASSERT ends the test at the first round that differs, and SCOPED_TRACE names that
            // round.
            ASSERT_EQ(rows.text, whole.text);
            ASSERT_EQ(rows.rowStart, whole.rowStart);
            ASSERT_EQ(rows.rowLine, whole.rowLine);
            ASSERT_EQ(rows.lineRow, whole.lineRow);
            ASSERT_EQ(rows.wordStart, whole.wordStart);
            ASSERT_EQ(rows.wordEnd, whole.wordEnd);
        }
    }
}

TEST(Selection, LineAndThreeLinesAndNone)
{
    Transcript t = makeTranscript({{1, 1, "a"}, {1, 2, "b"}, {1, 3, "c"}, {1, 4, "d"}});
    for (bool doubleSpace : {false, true}) {
        ViewOptions o = factor(1);
        o.doubleSpace = doubleSpace;
        ViewRows rows = buildViewRows(t, o);
        int step = doubleSpace ? 2 : 1;
        // A row ends one character before the next row starts.
        auto rowEnd = [&](int r) { return rows.rowStart[std::size_t(r) + 1] - 1; };
        EXPECT_EQ(lineSelection(rows, 1, HighlightingType::Line), (TextRange{rows.rowStart[std::size_t(step)], rowEnd(step)}));
        EXPECT_EQ(lineSelection(rows, 1, HighlightingType::ThreeLines), (TextRange{0, rowEnd(2 * step)}));
        // On the first line there is no row before.
        EXPECT_EQ(lineSelection(rows, 0, HighlightingType::ThreeLines), (TextRange{0, rowEnd(step)}));
        // With no highlighting the word range is empty and sits on the word's first character.
        auto word = wordSelection(rows, 2, HighlightingType::None);
        EXPECT_EQ(word.start, word.end);
        EXPECT_EQ(rows.text[std::size_t(word.start)], 'c');
    }
}

TEST(ScrollPlan, StepwiseBelowSixtyRowsOnly)
{
    // Moving 59 rows down from the middle of a long view scrolls stepwise.
    ScrollPlan plan = lineScrollPlan(100, 159, 40, 1000);
    EXPECT_EQ(plan.steps, 59);
    EXPECT_EQ(plan.delayMs, 10);
    EXPECT_EQ(plan.budgetMs, 75);
    // A move of 60 rows or more in either direction is not stepped, and 59 steps back are
    // negative.
    EXPECT_EQ(lineScrollPlan(100, 160, 40, 1000).steps, 0);
    EXPECT_EQ(lineScrollPlan(160, 100, 40, 1000).steps, 0);
    EXPECT_EQ(lineScrollPlan(159, 100, 40, 1000).steps, -59);
    // Short moves wait longer per row, at most 30 ms.
    EXPECT_EQ(lineScrollPlan(100, 102, 40, 1000).delayMs, 30);
    EXPECT_EQ(lineScrollPlan(100, 105, 40, 1000).delayMs, 20);
    // Words have no upper bound per row and no budget.
    EXPECT_EQ(wordScrollPlan(100, 101, 40, 1000).delayMs, 100);
    EXPECT_EQ(wordScrollPlan(100, 101, 40, 1000).budgetMs, 0);
}

TEST(ScrollPlan, UpperHalfAndEndAreNotScrolled)
{
    // While the line stays in the upper half of the first screen nothing scrolls.
    EXPECT_EQ(lineScrollPlan(2, 15, 40, 1000).steps, 0);
    // Scrolling waits until the line passes half of the 40 rows, row 20, so 10 steps take it from
    // 20 to 30.
    ScrollPlan plan = lineScrollPlan(10, 30, 40, 1000);
    EXPECT_EQ(plan.firstRow, 20);
    EXPECT_EQ(plan.steps, 10);
    // Near the end it stops at rowCount - half - 1.
    EXPECT_EQ(lineScrollPlan(970, 995, 40, 1000).steps, 979 - 970);
    // Centring puts the row half a screen down, 500 - 20 = 480, clamped to 0 at the start and to
    // 1000 - 40 = 960 at the end.
    EXPECT_EQ(centredTopRow(5, 40, 1000), 0);
    EXPECT_EQ(centredTopRow(500, 40, 1000), 480);
    EXPECT_EQ(centredTopRow(999, 40, 1000), 960);
}

TEST(ScoreColouring, ThresholdsAreInclusive)
{
    // The band is 2 at or above the first threshold, 1 at or above the second, and 0 otherwise.
    EXPECT_EQ(scoreBand(-0.5, -0.5, -1.0), 2);
    EXPECT_EQ(scoreBand(-1.0, -0.5, -1.0), 1);
    EXPECT_EQ(scoreBand(-1.01, -0.5, -1.0), 0);
    Transcript t = makeTranscript({{1, 1, "a b c d"}});
    t.words.wordScore = {0, -1, -2, -3};
    EXPECT_DOUBLE_EQ(wordColorScore(t, 2, false, 2), -2);
    // Window 2 around word 2: words 1 .. 3.
    EXPECT_DOUBLE_EQ(wordColorScore(t, 2, true, 2), -2);
    EXPECT_DOUBLE_EQ(wordColorScore(t, 0, true, 2), -1);
}

TEST(FinishLineTexts, StripsTagsMarksEmptyAndHeadingLinesAndFindsFirstSpokenLine)
{
    Transcript t = makeTranscript({{1, 1, "EXAMINATION", kNoTime}, {1, 2, "", kNoTime}, {1, 3, "so <paren>it</paren>\r\n", 1000},
                                   {1, 4, "yes", 2000}});
    // Here the tags and the trailing CR LF are removed, the two untimed lines get 'F' and the
    // first timed line 'T', and that line is the first spoken one.
    finishLineTexts(t);
    EXPECT_EQ(t.lines.lineText[2], "so it");
    EXPECT_EQ(t.lines.linePbk[0], 'F');
    EXPECT_EQ(t.lines.linePbk[1], 'F');
    EXPECT_EQ(t.lines.linePbk[2], 'T');
    EXPECT_EQ(t.firstSpokenLine, 2);
    EXPECT_EQ(t.firstSpokenWord, t.lines.lineFirstWord[2]);
}

TEST(TimeText, ClockAndColumn)
{
    // clockText drops the milliseconds and shows negative times as zero, while timeColumnText
    // keeps the milliseconds.
    EXPECT_EQ(clockText(3723004), "01:02:03");
    EXPECT_EQ(clockText(-5), "00:00:00");
    EXPECT_EQ(timeColumnText(59999), "00:00:59.999");
}

}  // namespace
}  // namespace qm
