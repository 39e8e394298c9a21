// The transcript view under the offscreen platform: rows, highlight per
// highlighting type, colours and the font keys.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "gui/transcript_display.h"
#include "support/job_progress.h"
#include "gui/transcript_view.h"
#include "sample_transcripts.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"

namespace qm::gui {
namespace {

using test::makeTranscript;

class TranscriptDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Preferences prefs;
        prefs.LoadPreferenceDefaults();
        // The five lines hold words 0–1, 2–4, 5–8, 9–10 and 11–12, which is 13 words in all. Word
        // 6 is "state". The last line has no Q/A marker, only a speaker.
        transcript = makeTranscript({{1, 1, "Good morning", 1000, "Q:"},
                                     {1, 2, "Good morning sir", 2000, "A:"},
                                     {1, 3, "Please state your name", 3000, "Q:"},
                                     {1, 4, "John Smith", 4000, "A:"},
                                     {2, 1, "Thank you", 5000, "", "MR. JONES:"}});
        view.resize(600, 400);
        view.show();
        display.loadPreferences();
        display.displayParsedText();
    }
    std::string selectedText() const
    {
        auto s = view.selection();
        // The selection is a half-open range of offsets into the rows' text.
        return view.rows().text.substr(std::size_t(s.start), std::size_t(s.end - s.start));
    }

    test::IsolatedSettings settings;
    Transcript transcript;
    TranscriptView view;
    // Declared after the transcript and view, because members are built in declaration order and
    // the display needs both already constructed.
    TranscriptDisplay display{transcript, view};
};

TEST_F(TranscriptDisplayTest, HighlightFollowsTheHighlightingType)
{
    display.highlighting = HighlightingType::Line;
    // With Line highlighting, only the target line's row is selected.
    display.selectLine(0, 2);
    EXPECT_EQ(selectedText(), std::string(view.rows().row(2)));

    display.highlighting = HighlightingType::ThreeLines;
    display.selectLine(2, 2);
    auto rows = view.rows();
    EXPECT_EQ(view.selection().start, rows.rowStart[1]);
    EXPECT_EQ(view.selection().end, rows.rowStart[4] - 1);

    display.highlighting = HighlightingType::Word;
    display.selectWord(0, 6);  // "state"
    EXPECT_EQ(selectedText(), "state");

    display.highlighting = HighlightingType::None;
    // With no highlighting the selection is empty, but the caret word still moves to 7.
    display.selectWord(6, 7);
    EXPECT_EQ(view.selection().start, view.selection().end);
    EXPECT_EQ(display.caretWord(), 7);

    // With following switched off nothing moves.
    display.viewFollows = false;
    display.highlighting = HighlightingType::Line;
    auto before = view.selection();
    display.selectLine(0, 4);
    EXPECT_EQ(view.selection(), before);
}

TEST_F(TranscriptDisplayTest, QuestionAndAnswerColoursFollowPreferences)
{
    // With the default preferences question rows are blue and answer rows red. The last row has no
    // Q/A marker, so it stays black.
    EXPECT_EQ(view.rowColor(0), qRgb(0, 0, 255));
    EXPECT_EQ(view.rowColor(1), qRgb(255, 0, 0));
    EXPECT_EQ(view.rowColor(4), qRgb(0, 0, 0));
    setPreference("QColor", "65280");  // green
    display.doQAColoring();
    EXPECT_EQ(view.rowColor(0), qRgb(0, 255, 0));
    // Turning Q/A colouring off takes effect only when the text is displayed again.
    display.colorQA = false;
    display.displayParsedText();
    EXPECT_EQ(view.rowColor(0), qRgb(0, 0, 0));
}

TEST_F(TranscriptDisplayTest, ClipBackgroundOnlyWhenHighlightClipsIsOn)
{
    // Word 5, "Please", is the first word of the third line.
    auto firstWordOfLine3 = view.rows().wordStart[5];
    setPreference("HighlightClips", "false");
    // The clip covers words 5 to 8. With HighlightClips off nothing is painted. With it on the
    // clip turns yellow and word 9 stays white.
    display.doClipColoring({{5, 8}});
    EXPECT_EQ(view.backgroundAt(firstWordOfLine3), qRgb(255, 255, 255));
    setPreference("HighlightClips", "true");
    display.doClipColoring({{5, 8}});
    EXPECT_EQ(view.backgroundAt(firstWordOfLine3), qRgb(255, 255, 0));
    EXPECT_EQ(view.backgroundAt(view.rows().wordStart[9]), qRgb(255, 255, 255));
}

TEST_F(TranscriptDisplayTest, WordsColouredByScoreBands)
{
    // Against the thresholds -0.5 and -1.0, a score of -0.5 is green, -1.0 is yellow and -1.5 is
    // red, so each threshold belongs to the better band.
    transcript.words.wordScore = {-0.5, -1.0, -1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    setPreference("ColorByWord", "true");
    setPreference("MovingAverageScoring", "false");
    JobProgress progress;
    display.colorWordsByScore(-0.5, -1.0, progress);
    const auto& rows = view.rows();
    EXPECT_EQ(view.backgroundAt(rows.wordStart[0]), qRgb(0, 255, 0));
    EXPECT_EQ(view.backgroundAt(rows.wordStart[1]), qRgb(255, 255, 0));
    EXPECT_EQ(view.backgroundAt(rows.wordStart[2]), qRgb(255, 0, 0));
    // The progress counter advances once for every word, not only the scored ones.
    EXPECT_EQ(progress.done(), transcript.wordCount());

    // With the moving average each word takes the band of its window's mean.
    setPreference("MovingAverageScoring", "true");
    setPreference("MovingAverage", "2");
    display.colorWordsByScore(-0.5, -1.0);
    // These are indexed by scoreBand's result, so band 0 is red and band 2 is green. The expected
    // colour is worked out from the same windowed score the display uses.
    const QRgb bands[3] = {qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0)};
    for (int w = 0; w < transcript.wordCount(); ++w)
        EXPECT_EQ(view.backgroundAt(rows.wordStart[std::size_t(w)]),
                  bands[scoreBand(wordColorScore(transcript, w, true, 2), -0.5, -1.0)])
            << "word " << w;
}

TEST_F(TranscriptDisplayTest, WordColoursUnderLaterBackgroundsAndAppendedRows)
{
    transcript.words.wordScore = {-0.5, -1.0, -1.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    setPreference("ColorByWord", "true");
    setPreference("MovingAverageScoring", "false");
    display.colorWordsByScore(-0.5, -1.0);
    const auto& rows = view.rows();
    // A background set afterwards (a clip) paints over the word's colour only.
    view.setBackground({rows.wordStart[1], rows.wordEnd[1]}, qRgb(0, 0, 255));
    EXPECT_EQ(view.backgroundAt(rows.wordStart[1]), qRgb(0, 0, 255));
    EXPECT_EQ(view.backgroundAt(rows.wordStart[0]), qRgb(0, 255, 0));
    // Rows added after the transcript's leave the words' colours where they were.
    const std::int32_t end = std::int32_t(rows.text.size());
    view.appendText("a marker\n");
    EXPECT_EQ(view.backgroundAt(rows.wordStart[2]), qRgb(255, 0, 0));
    EXPECT_EQ(view.backgroundAt(end), qRgb(255, 255, 255));
    // Clearing the backgrounds clears the word colours too.
    view.clearBackgrounds();
    EXPECT_EQ(view.backgroundAt(rows.wordStart[2]), qRgb(255, 255, 255));
}

TEST_F(TranscriptDisplayTest, FontSizeStaysWithinLimitsAndFaceSwitchNarrowsColumns)
{
    // 30 is the upper limit. Growing the font fails and leaves both the field and the stored
    // preference at 30.
    display.fontHeight = 30;
    setPreference("TranscriptFontHeight", "30");
    EXPECT_FALSE(display.changeFontSize(+1));
    EXPECT_EQ(display.fontHeight, 30);
    EXPECT_EQ(preferenceValue("TranscriptFontHeight"), "30");

    display.fontHeight = 8;
    // 8 is the lower limit. Shrinking the font fails, while growing it stores 9.
    EXPECT_FALSE(display.changeFontSize(-1));
    EXPECT_TRUE(display.changeFontSize(+1));
    EXPECT_EQ(preferenceValue("TranscriptFontHeight"), "9");

    display.fontHeight = 8;
    // Switching to Courier sets the height to 10 and the column factor to 1, so row 1 holds fewer
    // characters. Switching back restores factor 2.
    std::size_t wide = view.rows().row(1).size();
    display.switchFontFace();
    EXPECT_EQ(display.fontFace, FontFace::Courier);
    EXPECT_EQ(display.fontHeight, 10);
    EXPECT_EQ(display.options.columnFactor, 1);
    EXPECT_LT(view.rows().row(1).size(), wide);
    EXPECT_TRUE(view.font().fixedPitch() || QFontInfo(view.font()).fixedPitch());
    display.switchFontFace();
    EXPECT_EQ(display.options.columnFactor, 2);
}

TEST_F(TranscriptDisplayTest, StoredFontHeightOutsideRangeBecomesTen)
{
    // A stored height of 40 is out of range, so 10 is used, and the view's font follows.
    setPreference("TranscriptFontHeight", "40");
    display.applyFont();
    EXPECT_EQ(display.fontHeight, 10);
    EXPECT_EQ(view.font().pointSize(), 10);
}

TEST(TranscriptScroll, LongMovesCentreAtOnce)
{
    test::IsolatedSettings settings;
    Preferences prefs;
    prefs.LoadPreferenceDefaults();
    Transcript t = test::makeLongTranscript(20);
    TranscriptView view;
    view.resize(600, 20 * 16);
    view.show();
    TranscriptDisplay display(t, view);
    display.displayParsedText();
    // A long jump puts the target row at the centre at once.
    display.selectLine(0, 300);
    EXPECT_EQ(view.topRow(), centredTopRow(300, view.visibleRows(), view.rows().rowCount()));
    // A short move scrolls row by row and ends centred.
    display.selectLine(300, 310);
    EXPECT_NE(view.topRow(), centredTopRow(310, view.visibleRows(), view.rows().rowCount()));
    int centred = centredTopRow(310, view.visibleRows(), view.rows().rowCount());
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.topRow() == centred; }, 1000));
}

}  // namespace
}  // namespace qm::gui
