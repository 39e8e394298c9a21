/*
 * Tests how SuppressedRegions keeps per-word suppression marks on a Transcript and its list of
 * REDACTION records in step. A toggle either suppresses a selection and appends one record,
 * unsuppresses and drops or trims the records it touches, or reports Nothing. unsuppressRange
 * clears exactly the given words, whereas an unsuppressing toggle clears on to the end of the
 * suppressed run. Recorded toggles are undone and redone through SuppressionChange::apply.
 * refreshSuppressedLines, nextUnsuppressedWord and suppressMenuText are checked against the same
 * small five-line transcript.
 */
#include <gtest/gtest.h>

#include <random>

#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "transcript_builder.h"

namespace qm {
namespace {

// Words: 1:1 "a SIL b c" (0..3), 1:2 "d e f" (4..6), 1:3 empty, 1:4 "g h" (7..8), 1:5 "i j k" (9..11).
Transcript smallTranscript()
{
    Transcript t;
    test::addTimedLine(t, 1, 1, "a SIL_PAUSE b c", 1000);
    test::addTimedLine(t, 1, 2, "d e f", 5000);
    test::addTimedLine(t, 1, 3, "", 0);
    test::addTimedLine(t, 1, 4, "g h", 9000);
    test::addTimedLine(t, 1, 5, "i j k", 12000);
    // Speech starts at the first word, so no empty line counts as lying before speech; a later
    // test moves firstSpokenWord to 9 to check that case.
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

std::vector<int> suppressedWords(const Transcript& t)
{
    std::vector<int> out;
    for (int w = 0; w < t.wordCount(); ++w)
        if (t.words.wordSuppressed[w])
            out.push_back(w);
    return out;
}

// Inclusive at both ends, and empty when last is below first.
std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int w = first; w <= last; ++w)
        out.push_back(w);
    return out;
}

// Every marked word lies in a record and every record's words are marked.
void expectRecordsMatchMarks(const Transcript& t, const SuppressedRegions& regions)
{
    // One flag per word: a word under two records is set twice, so overlapping records pass, but a
    // mark with no record or a record over an unmarked word fails.
    std::vector<std::uint8_t> covered(std::size_t(t.wordCount()), 0);
    for (const REDACTION& r : regions.regions()) {
        WordSpan span = wordSpanOf(t, r);
        // A fatal assertion in this void helper only returns from the helper, so callers that must
        // stop check HasFatalFailure, as the random test does.
        ASSERT_GE(span.first, 0);
        ASSERT_LE(span.first, span.last);
        for (int w = span.first; w <= span.last; ++w)
            covered[w] = 1;
    }
    for (int w = 0; w < t.wordCount(); ++w)
        ASSERT_EQ(covered[w], t.words.wordSuppressed[w]) << "word " << w;
}

TEST(SuppressedRegionsTest, SuppressingMarksTheWordsAndAppendsARecord)
{
    Transcript t = smallTranscript();
    SuppressedRegions regions;
    EXPECT_EQ(regions.toggleSuppressSelection(t, 2, 5), SuppressToggle::Suppressed);
    EXPECT_EQ(suppressedWords(t), range(2, 5));
    ASSERT_EQ(regions.size(), 1);
    REDACTION expected{"redaction", 3000, 7000, 1, 1, 3, 1, 2, 2};  // positions count the silence marker
    EXPECT_EQ(regions.regions()[0], expected);
    EXPECT_TRUE(regions.redactionsModified());
}

TEST(SuppressedRegionsTest, ReversedSelectionIsOneWord)
{
    Transcript t = smallTranscript();
    SuppressedRegions regions;
    // With the ends reversed only word 5 is suppressed, not 2..5. A negative start, or a start at
    // or past the 12 words, gives Nothing.
    regions.toggleSuppressSelection(t, 5, 2);
    EXPECT_EQ(suppressedWords(t), std::vector<int>{5});
    EXPECT_EQ(regions.toggleSuppressSelection(t, -1, 3), SuppressToggle::Nothing);
    EXPECT_EQ(regions.toggleSuppressSelection(t, 12, 13), SuppressToggle::Nothing);
}

TEST(SuppressedRegionsTest, BadStampsMoveTheEndBackToAWordEndingAfterTheStart)
{
    Transcript t = smallTranscript();
    // Trace: the start 8000 comes from word 2. Word 5 ends at 4000 and word 4 at 6000, neither
    // after 8000, so the end steps back to word 3's 9000.
    t.words.wordTime[2] = 8000;
    t.words.wordEndTime[5] = 4000;
    t.words.wordEndTime[4] = 6000;
    t.words.wordEndTime[3] = 9000;
    SuppressedRegions regions;
    regions.toggleSuppressSelection(t, 2, 5);
    EXPECT_EQ(regions.regions()[0].startTime, 8000);
    EXPECT_EQ(regions.regions()[0].endTime, 9000);
    EXPECT_EQ(regions.regions()[0].endWord, 2);  // the record still ends at the last selected word
}

TEST(SuppressedRegionsTest, UnsuppressRangeClearsExactlyThoseWords)
{
    // Two records, 10..30 and 31..35, make one run; 60..62 is another.
    struct Case {
        const char* what;
        int w1, w2;
        std::vector<int> stillSuppressed;
    } cases[] = {
        {"the start of the run", 10, 11, [] {
             auto w = range(12, 35);
             auto other = range(60, 62);
             w.insert(w.end(), other.begin(), other.end());
             return w;
         }()},
        {"the middle, across both records", 28, 32, [] {
             auto w = range(10, 27);
             for (int x : range(33, 35))
                 w.push_back(x);
             for (int x : range(60, 62))
                 w.push_back(x);
             return w;
         }()},
        {"the last word", 35, 35, [] {
             auto w = range(10, 34);
             for (int x : range(60, 62))
                 w.push_back(x);
             return w;
         }()},
        {"the whole run", 10, 35, range(60, 62)},
    };
    for (const Case& c : cases) {
        Transcript t = test::depositionTranscript();
        SuppressedRegions regions;
        regions.toggleSuppressSelection(t, 10, 30);
        regions.toggleSuppressSelection(t, 31, 35);
        regions.toggleSuppressSelection(t, 60, 62);
        // Reset so the check below shows that unsuppressRange itself set the flag.
        regions.setRedactionsModified(false);
        EXPECT_TRUE(regions.unsuppressRange(t, c.w1, c.w2)) << c.what;
        EXPECT_EQ(suppressedWords(t), c.stillSuppressed) << c.what;
        // Clearing inside a record must trim or split it so no record still spans a cleared word.
        expectRecordsMatchMarks(t, regions);
        EXPECT_TRUE(regions.redactionsModified()) << c.what;
    }
    // Nothing suppressed there: nothing changes.
    Transcript t = test::depositionTranscript();
    SuppressedRegions regions;
    // Both calls return false when no word changes, and then leave the modified flag alone.
    EXPECT_FALSE(regions.unsuppressRange(t, 3, 5));
    EXPECT_FALSE(regions.redactionsModified());
    EXPECT_TRUE(regions.suppressRange(t, 3, 5));
    EXPECT_FALSE(regions.suppressRange(t, 4, 5)) << "suppressing suppressed words must not undo them";
    EXPECT_EQ(suppressedWords(t), range(3, 5));
    EXPECT_EQ(regions.size(), 1);
}

TEST(SuppressedRegionsTest, UnsuppressInsideARunClearsTheRestOfTheRun)
{
    Transcript t = test::depositionTranscript();
    SuppressedRegions regions;
    regions.toggleSuppressSelection(t, 10, 30);
    regions.toggleSuppressSelection(t, 31, 35);  // continues the same run
    regions.toggleSuppressSelection(t, 60, 62);  // another run, untouched
    regions.setRedactionsModified(false);

    // All of 15..17 is suppressed, so the menu names the command the toggle below runs.
    EXPECT_EQ(suppressMenuText(t, 15, 17), "Unsuppress Selection");
    EXPECT_EQ(regions.toggleSuppressSelection(t, 15, 17), SuppressToggle::Unsuppressed);
    std::vector<int> expected = range(10, 14);
    for (int w : range(60, 62))
        expected.push_back(w);
    EXPECT_EQ(suppressedWords(t), expected);  // cleared from 15 to the end of the run
    EXPECT_TRUE(regions.redactionsModified());

    // The records over the selection and the cleared run are gone; the words
    // before the selection that stay hidden keep a record of their own.
    ASSERT_EQ(regions.size(), 2);
    // The surviving 10..14 record ends up after the untouched 60..62 one rather than in word
    // order.
    EXPECT_EQ(regions.regions()[0], makeRedaction(t, 60, 62));
    EXPECT_EQ(regions.regions()[1], makeRedaction(t, 10, 14));
    expectRecordsMatchMarks(t, regions);
}

TEST(SuppressedRegionsTest, UnsuppressClearsSilenceMarkersInTheRun)
{
    Transcript t = smallTranscript();
    SuppressedRegions regions;
    regions.toggleSuppressSelection(t, 0, 0);
    regions.toggleSuppressSelection(t, 2, 3);
    // Word 1 is a silence marker between the two regions: the run goes through it.
    regions.toggleSuppressSelection(t, 0, 0);
    // So toggling word 0 also clears 2..3, and both records are removed.
    EXPECT_TRUE(suppressedWords(t).empty());
    EXPECT_EQ(regions.size(), 0);
}

TEST(SuppressedRegionsTest, RandomTogglesKeepRecordsAndMarksTogether)
{
    Transcript t;
    // A fixed seed makes all 400 rounds repeat identically, so a reported round can be replayed.
    std::mt19937 random(7);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int line = 1; line <= 25; ++line) {
        std::string words;
        for (int w = uniform(0, 6); w > 0; --w)
            words += uniform(0, 4) == 0 ? "SIL_PAUSE " : "word ";
        // line / 10 and line % 10 + 1 spread the lines over pages 1 to 3; a line may be empty or
        // hold only silence markers.
        test::addTimedLine(t, 1 + line / 10, line % 10 + 1, words, line * 10000);
    }
    SuppressedRegions regions;
    for (int round = 0; round < 400; ++round) {
        int w1 = uniform(0, t.wordCount() - 1);
        // Selections reach up to 6 words past w1 and may cross lines, empty lines and existing
        // runs.
        regions.toggleSuppressSelection(t, w1, w1 + uniform(0, 6));
        SCOPED_TRACE("round " + std::to_string(round));
        expectRecordsMatchMarks(t, regions);
        // Stop at the first broken round instead of reporting every later one.
        if (HasFatalFailure())
            return;
    }
}

// Undo and redo of recorded toggles give back marks and records exactly, in
// any order of toggles.
TEST(SuppressedRegionsTest, RecordedTogglesUndoAndRedoExactly)
{
    Transcript t = smallTranscript();
    // Refreshing first makes the first snapshot hold refreshed line flags, which undoing the first
    // change must give back.
    refreshSuppressedLines(t);
    SuppressedRegions regions;
    struct State {
        std::vector<std::uint8_t> words, lines;
        std::vector<REDACTION> records;
        bool operator==(const State&) const = default;
    };
    auto state = [&] { return State{t.words.wordSuppressed, t.lines.lineSuppressed, regions.regions()}; };
    std::vector<State> states{state()};
    std::vector<SuppressionChange> changes;
    // Suppress across lines, unsuppress inside the run (clears past the
    // selection), suppress again over the gap line.
    for (auto [w1, w2] : {std::pair{2, 8}, {5, 5}, {4, 10}, {0, 0}}) {
        changes.push_back(toggleSuppressRecorded(t, regions, w1, w2));
        ASSERT_NE(changes.back().kind, SuppressToggle::Nothing);
        states.push_back(state());
    }
    EXPECT_EQ(changes[1].kind, SuppressToggle::Unsuppressed);
    // Newest first: undoing change i must restore states[i], the snapshot taken before it.
    for (int i = int(changes.size()) - 1; i >= 0; --i) {
        changes[std::size_t(i)].apply(t, regions, false);
        EXPECT_EQ(state(), states[std::size_t(i)]) << "after undoing change " << i;
    }
    // Oldest first from the fully undone state: redoing change i must give states[i + 1].
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].apply(t, regions, true);
        EXPECT_EQ(state(), states[i + 1]) << "after redoing change " << i;
    }
    // Only the stretch that changed is kept.
    EXPECT_EQ(changes[0].firstWord, 2);
    // Seven marks are words 2..8, exactly the first selection.
    EXPECT_EQ(changes[0].marksBefore.size(), 7u);
}

TEST(SuppressedRegionsTest, ApplyToWordsMarksEachRecordsWords)
{
    Transcript t = smallTranscript();
    SuppressedRegions regions;
    regions.append({"redaction", 0, 0, 1, 2, 2, 1, 4, 1});  // 1:2 word 2 to 1:4 word 1
    regions.append({"redaction", 0, 0, 9, 9, 1, 9, 9, 2});  // its lines exist nowhere
    regions.append({"redaction", 0, 0, 1, 5, 2147483647, 1, 5, 2147483647});  // absurd positions
    // Only the first record matches words, "e" through "g" (5..7); the other two are skipped.
    // Applying records does not count as an edit.
    regions.applyToWords(t);
    EXPECT_EQ(suppressedWords(t), range(5, 7));
    EXPECT_TRUE(t.lines.lineSuppressed[2]);  // the empty line between two suppressed words
    EXPECT_FALSE(regions.redactionsModified());

    // Unsuppressing beside such records removes only what touches the selection.
    EXPECT_EQ(regions.toggleSuppressSelection(t, 5, 5), SuppressToggle::Unsuppressed);
    EXPECT_TRUE(suppressedWords(t).empty());
    EXPECT_EQ(regions.size(), 2);

    regions.clear();  // a loader clears the list with the transcript
    EXPECT_EQ(regions.size(), 0);
    EXPECT_FALSE(regions.redactionsModified());
}

TEST(RefreshSuppressedLinesTest, RunsOfSuppressedLinesShareOneRow)
{
    Transcript t = smallTranscript();
    for (int w : range(4, 8))
        t.words.wordSuppressed[w] = 1;
    EXPECT_EQ(refreshSuppressedLines(t), 3);
    EXPECT_EQ(t.lines.lineSuppressed, (std::vector<std::uint8_t>{0, 1, 1, 1, 0}));

    for (int w : range(4, 8))
        t.words.wordSuppressed[w] = 0;
    EXPECT_EQ(refreshSuppressedLines(t), 5);
    EXPECT_EQ(t.lines.lineSuppressed, (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
}

TEST(RefreshSuppressedLinesTest, ALineWithoutWordsFollowsTheWordsAroundIt)
{
    Transcript t = smallTranscript();
    t.words.wordSuppressed[6] = 1;  // "f", the word before the empty line
    refreshSuppressedLines(t);
    // A suppressed word on only one side leaves the empty line shown.
    EXPECT_FALSE(t.lines.lineSuppressed[2]);
    t.words.wordSuppressed[7] = 1;  // and "g", the word after it
    refreshSuppressedLines(t);
    EXPECT_TRUE(t.lines.lineSuppressed[2]);
    EXPECT_FALSE(t.lines.lineSuppressed[1]);
    EXPECT_FALSE(t.lines.lineSuppressed[3]);
    // Before the line of the first spoken word an empty line is never collapsed.
    t.firstSpokenWord = 9;
    refreshSuppressedLines(t);
    EXPECT_FALSE(t.lines.lineSuppressed[2]);
}

TEST(NextUnsuppressedWordTest, SkipsSuppressedSilentAndEarlierWords)
{
    Transcript t = smallTranscript();
    t.words.wordSuppressed[0] = 1;
    t.words.wordSuppressed[4] = 1;
    t.words.wordTime[5] = 500;  // stamped before word 4
    t.words.wordSuppressed[9] = t.words.wordSuppressed[10] = t.words.wordSuppressed[11] = 1;
    struct Case {
        int from;
        int expected;
    } cases[] = {{-3, 2}, {0, 2}, {1, 2}, {2, 2}, {4, 6}, {9, 12}, {12, 12}, {40, 12}};
    for (const Case& c : cases)
        EXPECT_EQ(nextUnsuppressedWord(t, c.from), c.expected) << c.from;
}

TEST(SuppressMenuTextTest, NamesTheCommandTheSelectionWouldRun)
{
    Transcript t = smallTranscript();
    t.words.wordSuppressed[2] = t.words.wordSuppressed[3] = 1;
    EXPECT_EQ(suppressMenuText(t, 2, 3), "Unsuppress Selection");
    // Word 1 is not suppressed, so a selection that includes it offers Suppress.
    EXPECT_EQ(suppressMenuText(t, 1, 3), "Suppress Selection");
    EXPECT_EQ(std::string(kSuppressMenuIdleText), "Suppress/Unsuppress Selection");
}

}  // namespace
}  // namespace qm
