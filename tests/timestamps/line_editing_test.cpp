/*
 * Tests deleting, inserting and splitting transcript lines, which are stored as parallel line and
 * word columns. After each edit, every line must own the contiguous word range from lineFirstWord
 * to lineLastWord. The words must still match the line's text, and page and line numbers must be
 * renumbered so that later lines roll across page boundaries. Word times, flags and
 * firstSpokenLine/Word must move with their lines. expectWordsFollowLines checks the ownership
 * rule after edits.
 */
#include <gtest/gtest.h>

#include "timestamps/line_editing.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::LineSpec;
using test::makeTranscript;

// Three lines per page: pages 1 and 2 full, page 3 with two lines.
Transcript threePages()
{
    // Each spec gives text, line time and page; the final 3 is the number of lines per page.
    return makeTranscript({{"one a", 100, 1},  {"two b", 200, 1},   {"three c", 300, 1}, {"four d", 400, 2},
                           {"five e", 500, 2}, {"six f", 600, 2},   {"seven g", 700, 3}, {"eight h", 800, 3}},
                          3);
}

std::vector<std::string> pageLines(const Transcript& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.lineCount(); ++i)
        out.push_back(std::to_string(t.lines.linePage[i]) + ":" + DoubleToString(t.lines.lineNumber[i]) + " " +
                      t.lines.lineText[i]);
    return out;
}

// Every line's first word must match its text's first word in the word table.
void expectWordsFollowLines(const Transcript& t)
{
    for (int i = 0; i < t.lineCount(); ++i) {
        int first = t.lines.lineFirstWord[i];
        auto words = splitWords(t.lines.lineText[i]);
        int next = i + 1 < t.lineCount() ? t.lines.lineFirstWord[i + 1] : t.wordCount();
        // An ASSERT here returns only from this helper, so the calling test continues after
        // reporting it.
        ASSERT_EQ(next - first, int(words.size())) << "line " << i;
        for (int k = 0; k < int(words.size()); ++k)
            EXPECT_EQ(t.words.wordText[first + k], words[k]) << "line " << i;
        // Together with the count check, this makes ranges contiguous: no word is skipped or
        // shared.
        EXPECT_EQ(t.lines.lineLastWord[i], next - 1);
    }
}

TEST(DeleteLineTest, LaterLinesRollBackAcrossThePageBoundary)
{
    Transcript t = threePages();
    // "seven g" moves up to 2:3 and "eight h" to 3:1, and each line keeps its own time.
    ASSERT_TRUE(deleteLine(t, 5, 0));  // page 2 line 3
    EXPECT_EQ(pageLines(t), (std::vector<std::string>{"1:1 one a", "1:2 two b", "1:3 three c", "2:1 four d",
                                                      "2:2 five e", "2:3 seven g", "3:1 eight h"}));
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{100, 200, 300, 400, 500, 700, 800}));
    expectWordsFollowLines(t);

    ASSERT_TRUE(deleteLine(t, 3, 0));  // page 2 line 1: the next line takes its place
    EXPECT_EQ(pageLines(t)[3], "2:1 five e");
    EXPECT_EQ(pageLines(t)[4], "2:2 seven g");
}

TEST(DeleteLineTest, WordsMoveWithTheirEndTimesAndTheLineBeforeIsRetimed)
{
    Transcript t = makeTranscript({{"a b", 1000}, {"c d", 2000}, {"e f", 3000}});
    for (int w = 0; w < t.wordCount(); ++w)
        t.words.wordEndTime[w] = 100 * w + 50, t.words.wordTime[w] = 100 * w;
    // Flags the last word, f, to check that flags move with their word.
    t.words.wordSuppressed[5] = 1;
    ASSERT_TRUE(deleteLine(t, 1, 0));
    expectWordsFollowLines(t);
    // Line 0 now runs up to line "e f" at 3,000: two words of 1,000 ms.
    EXPECT_EQ(t.words.wordTime, (std::vector<Ms>{1000, 2000, 400, 500}));
    EXPECT_EQ(t.words.wordEndTime, (std::vector<Ms>{2000, 3000, 450, 550}));
    EXPECT_EQ(t.words.wordSuppressed, (std::vector<std::uint8_t>{0, 0, 0, 1}));
}

TEST(DeleteLineTest, OwnedWordsCountEvenWhenTheTextDiffers)
{
    // The line owns a silence word its text does not show.
    Transcript t = makeTranscript({{"a", 0}, {"b", 10}, {"c", 20}});
    t.words.wordText.insert(t.words.wordText.begin() + 2, "SIL_PAUSE");
    t.words.wordTime.insert(t.words.wordTime.begin() + 2, 15);
    t.words.wordEndTime.insert(t.words.wordEndTime.begin() + 2, 18);
    t.words.wordScore.insert(t.words.wordScore.begin() + 2, 0.0);
    t.words.wordSilence.insert(t.words.wordSilence.begin() + 2, 1);
    t.words.wordSuppressed.insert(t.words.wordSuppressed.begin() + 2, 0);
    t.lines.lineFirstWord[2] = 3;
    t.lines.lineLastWord[1] = 2, t.lines.lineLastWord[2] = 3;
    // Both owned words go, so the deletion follows the word range, not the text's word count.
    ASSERT_TRUE(deleteLine(t, 1, 0));
    EXPECT_EQ(t.words.wordText, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(t.words.wordSilence, (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(t.lines.lineFirstWord, (std::vector<std::int32_t>{0, 1}));
}

TEST(DeleteLineTest, LineBeforeTheFirstSpokenLineMovesItUp)
{
    Transcript t = threePages();
    setFirstSpokenLine(t, 3);
    deleteLine(t, 1, 0);
    EXPECT_EQ(t.firstSpokenLine, 2);
    EXPECT_EQ(t.firstSpokenWord, 4);
    EXPECT_EQ(t.words.wordText[4], "four");
    deleteLine(t, 2, 0);  // the first spoken line itself: the next line takes over
    EXPECT_EQ(t.firstSpokenLine, 2);
    EXPECT_EQ(t.words.wordText[t.firstSpokenWord], "five");
}

TEST(DeleteLineTest, LastAndOnlyLines)
{
    Transcript t = makeTranscript({{"only one", 5}});
    // An index at or past the end, and a negative one, are refused.
    EXPECT_FALSE(deleteLine(t, 1, 0));
    EXPECT_FALSE(deleteLine(t, -1, 0));
    ASSERT_TRUE(deleteLine(t, 0, 0));
    EXPECT_EQ(t.lineCount(), 0);
    EXPECT_EQ(t.wordCount(), 0);
    // An empty transcript has no first spoken line, shown as −1.
    EXPECT_EQ(t.firstSpokenLine, -1);
}

TEST(InsertLineTest, AtTheLastLineOfAPagePushesItToTheNextPage)
{
    Transcript t = threePages();
    // The new line takes index 5 (2:3) and pushes "six f" to 3:1, filling page 3. The double blank
    // in the expected string shows that a leading blank was added to the text.
    ASSERT_TRUE(insertLine(t, 5, "new words here", 0));
    EXPECT_EQ(pageLines(t), (std::vector<std::string>{"1:1 one a", "1:2 two b", "1:3 three c", "2:1 four d",
                                                      "2:2 five e", "2:3  new words here", "3:1 six f",
                                                      "3:2 seven g", "3:3 eight h"}));
    expectWordsFollowLines(t);
    // The new line takes the displaced line's time and pbk mark.
    EXPECT_EQ(t.lines.lineTime[5], 600);
    EXPECT_EQ(t.lines.linePbk[5], 'T');
    // Same start as the displaced line: every new word starts at the line's time.
    EXPECT_EQ(t.words.wordTime[10], 600);
    // The new line begins at word 10. "six f" also starts at 600, so the new line's span is zero
    // and all three words start and end at 600.
    EXPECT_EQ(t.words.wordTime[12], 600);
    EXPECT_EQ(t.words.wordEndTime[12], 600);
}

TEST(InsertLineTest, NewLineTakesDefaultsNotTheDisplacedLinesLabels)
{
    Transcript t = threePages();
    t.lines.lineSpeaker[2] = "MR. SMITH:";
    t.lines.lineDm[2] = "Q:";
    t.lines.lineSuppressed[2] = 1;
    t.lines.linePbk[2] = 'M';
    // The text already starts with a blank, so none is added; the displaced line keeps its labels
    // at index 3.
    insertLine(t, 2, " inserted", 0);
    EXPECT_EQ(t.lines.lineSpeaker[2], "");
    EXPECT_EQ(t.lines.lineDm[2], "");
    EXPECT_EQ(t.lines.lineSuppressed[2], 0);
    EXPECT_EQ(t.lines.lineSpeaker[3], "MR. SMITH:");
    EXPECT_EQ(t.lines.linePbk[3], 'M');
    EXPECT_EQ(t.lines.lineText[2], " inserted");
}

TEST(InsertLineTest, BeforeTheFirstSpokenLineMovesItDown)
{
    Transcript t = threePages();
    setFirstSpokenLine(t, 3);
    insertLine(t, 1, "x y", 0);
    EXPECT_EQ(t.firstSpokenLine, 4);
    EXPECT_EQ(t.words.wordText[t.firstSpokenWord], "four");
    insertLine(t, 4, "z", 0);  // at the first spoken line: the new line begins the testimony
    EXPECT_EQ(t.firstSpokenLine, 4);
    EXPECT_EQ(t.words.wordText[t.firstSpokenWord], "z");
}

struct SplitCase {
    const char* text;
    int limit;
    std::vector<std::string> pieces;
};

class SplitInsertTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitInsertTextTest, PiecesEndAtTheLastBlankWithinTheLimit)
{
    EXPECT_EQ(splitInsertText(GetParam().text, GetParam().limit), GetParam().pieces);
}

// A leading blank is added when missing, and each piece ends before the last blank within the
// limit, that blank starting the next piece: " hello world again" breaks at index 6. With no
// blank, the cut is hard at 10 characters and the remainder gets no blank; empty text gives a
// single blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitInsertTextTest,
    ::testing::Values(SplitCase{"hello world again", 10, {" hello", " world", " again"}},
                      SplitCase{"abc def", 8, {" abc def"}},
                      SplitCase{" already spaced", 50, {" already spaced"}},
                      SplitCase{"abcdefghijklmnop", 10, {" abcdefghi", "jklmnop"}},
                      SplitCase{"", 10, {" "}}));

}  // namespace
}  // namespace qm
