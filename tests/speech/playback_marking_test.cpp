// The "Set Playback" tool's three ways of marking lines.
#include <gtest/gtest.h>

#include "speech/playback_marking.h"
#include "timestamps/transcript_builder.h"

namespace qm {
namespace {

// One line per character of `pbk` (' ' a blank line), stamped a second apart.
Transcript linesMarked(const std::string& pbk)
{
    std::vector<test::LineSpec> specs;
    for (std::size_t i = 0; i < pbk.size(); ++i)
        specs.push_back({pbk[i] == ' ' ? "" : "we went to the harbor", Ms(1000 * (i + 1))});
    Transcript t = test::makeTranscript(specs);
    for (std::size_t i = 0; i < pbk.size(); ++i)
        t.lines.linePbk[i] = pbk[i] == ' ' ? 'T' : pbk[i];
    return t;
}

std::string marks(const Transcript& t)
{
    std::string text;
    for (int i = 0; i < t.lineCount(); ++i)
        text += countWords(t.lines.lineText[i]) ? t.lines.linePbk[i] : ' ';
    return text;
}

std::string afterApplying(Transcript t, const std::vector<PlaybackChange>& changes)
{
    applyPlaybackChanges(t, changes);
    return marks(t);
}

TEST(PlaybackMarking, RunLengthSetsEachKindOfRun)
{
    //                          short  medium (a blank inside)  long (10)   'M' and 'I' break runs
    Transcript t = linesMarked("TF" "TTT" "F" "TT TT" "F" "TTTTTTTTTT" "F" "TMT" "ITT");
    struct Case {
        RunLengthChoice choice;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{
             {{'T', 'T', 'F'}, "TF" "TTT" "F" "TT TT" "F" "FFFFFFFFFF" "F" "TMT" "ITT"},
             {{'F', 'T', 'T'}, "FF" "FFF" "F" "TT TT" "F" "TTTTTTTTTT" "F" "FMF" "IFF"},
             {{'T', 'F', 'T'}, "TF" "TTT" "F" "FF FF" "F" "TTTTTTTTTT" "F" "TMT" "ITT"},
         }) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(afterApplying(t, markByRunLength(t, c.choice)), c.expected);
    }
}

TEST(PlaybackMarking, InsertedLinesAreLeftOut)
{
    Transcript t = linesMarked("TTTT");
    t.lines.lineNumber[1] = 1.5;  // an inserted line neither counts nor changes
    EXPECT_EQ(afterApplying(t, markByRunLength(t, {'F', 'T', 'T'})), "FTFF");
}

TEST(PlaybackMarking, WordScoresMarkDoubtfulLines)
{
    // Five words a line.
    Transcript t = linesMarked("TTTTFM");
    auto score = [&](int line, std::vector<double> scores) {
        for (std::size_t k = 0; k < scores.size(); ++k)
            t.words.wordScore[std::size_t(t.lines.lineFirstWord[line]) + k] = scores[k];
    };
    score(0, {-0.1, -0.2, -0.1, -0.3, -0.2});  // sure: F
    score(1, {-0.1, -0.2, -1.5, -0.3, -0.2});  // one poor word: T
    score(2, {-0.6, -0.7, -0.4, -0.9, -0.6});  // doubtful on average: T
    score(3, {-0.1, -0.2, -0.1, -0.3, -0.2});
    t.words.wordSilence[std::size_t(t.lines.lineFirstWord[3]) + 2] = 1;  // a pause marker does not count
    t.words.wordScore[std::size_t(t.lines.lineFirstWord[3]) + 2] = -5.0;
    score(4, {-0.9, -0.9, -0.9, -0.9, -0.9});  // 'F' before, 'T' now
    score(5, {-2.0, -2.0, -2.0, -2.0, -2.0});  // proofed by hand: kept
    EXPECT_EQ(afterApplying(t, markByWordScores(t, {-0.5, -1.0, false, 22})), "FTTFTM");
    // Averaged over five words no word of line 1 is below -1.0 any more, but
    // with its doubtful neighbour the line still is below -0.5 on average; the
    // pause marker's score stays out of line 3's averages.
    EXPECT_EQ(afterApplying(t, markByWordScores(t, {-0.5, -1.0, true, 4})), "FTTFTM");
    score(1, {-0.1, -0.2, -1.5, -0.1, -0.1});
    score(2, {-0.1, -0.2, -0.1, -0.1, -0.1});
    EXPECT_EQ(afterApplying(t, markByWordScores(t, {-0.5, -1.0, false, 22})), "FTFFTM");
    EXPECT_EQ(afterApplying(t, markByWordScores(t, {-0.5, -1.0, true, 4})), "FFFFTM");

    Transcript unscored = linesMarked("TTF");
    EXPECT_TRUE(markByWordScores(unscored, {}).empty());
}

TEST(PlaybackMarking, AudioCheckMarksWhatItJudged)
{
    Transcript t = linesMarked("FT TMF");
    t.lines.lineTime[5] = 0;  // unstamped: not judged, not changed
    std::vector<DoubtfulLine> doubtful{{0, 1000, 1500, "x"}, {4, 5000, 7000, "y"}};
    EXPECT_EQ(afterApplying(t, markByAudioCheck(t, doubtful)), "TF FMF");
}

TEST(PlaybackMarking, ChangesUndoExactly)
{
    Transcript t = linesMarked("TTTTTTTTTTTFT");
    auto changes = markByRunLength(t, {'T', 'T', 'F'});
    ASSERT_EQ(changes.size(), 11u);
    EXPECT_EQ(changes.front(), (PlaybackChange{0, 'T', 'F'}));
    applyPlaybackChanges(t, changes);
    applyPlaybackChanges(t, changes, /*undo=*/true);
    EXPECT_EQ(marks(t), "TTTTTTTTTTTFT");
}

}  // namespace
}  // namespace qm
