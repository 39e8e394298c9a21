/*
 * Drives ClipTable against a built deposition transcript with a recording listener and scripted
 * prompts and dialogs. It checks adding clips from positions, batch text, selections and dialogs,
 * the table limit, removal, selection, sliders, the change log, autoclip and writing clip lists.
 * On each slider update the listener echoes the new start back into the table, so tests can show
 * that programmatic moves are not taken as edits. FakeDialogs feeds each queued answer through the
 * table's validator and keeps the dialog open after an error.
 */
#include <gtest/gtest.h>

#include <deque>
#include <regex>

#include "settings/preferences.h"
#include "clips/batch_clip_parser.h"
#include "clips/clip_log.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "support/paths.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"
#include "transcript_builder.h"

namespace qm {
namespace {

// Counts or stores every notification so tests can check what the table told its view, and in what
// order.
class RecordingListener : public ClipTableListener {
public:
    void clipsChanged() override { ++listChanges; }
    void selectionChanged(int row) override { selectedRows.push_back(row); }
    void slidersChanged(const ClipSliders& s) override
    {
        sliders = s;
        // Records whether the table reports slider sync at the moment it notifies; a test expects
        // true here and false once the call has returned.
        syncWhileNotified = table->clipSliderSync();
        // A slider widget echoes a programmatic move; the table must not take it as an edit.
        table->clipStartSliderMoved(s.rangeMin);
    }
    void showClip(int index) override { shown.push_back(index); }
    void clipMarkingChanged() override { ++recolours; }
    void playClip(int index) override { played.push_back(index); }
    void togglePresentationMode() override { ++presentationToggles; }

    // Set by the fixture before the listener is registered, because slidersChanged calls back into
    // the table.
    ClipTable* table = nullptr;
    int listChanges = 0;
    std::vector<int> selectedRows;
    ClipSliders sliders;
    bool syncWhileNotified = false;
    std::vector<int> shown;
    int recolours = 0;
    std::vector<int> played;
    int presentationToggles = 0;
};

// Each answer of the naming dialog gets the fields it opened with; nothing is Cancel.
using DialogAnswer = std::function<std::optional<ClipDialogFields>(ClipDialogFields)>;

// Keeps every field the dialog opened with and changes only the name.
DialogAnswer ok(std::string name)
{
    return [name](ClipDialogFields f) {
        f.name = name;
        return std::optional(f);
    };
}
// Ignores the opening fields and returns these, as if the user had retyped all three.
DialogAnswer typed(ClipDialogFields fields)
{
    return [fields](ClipDialogFields) { return std::optional(fields); };
}
// An empty optional stands for Cancel.
DialogAnswer cancel()
{
    return [](ClipDialogFields) { return std::optional<ClipDialogFields>(); };
}

class FakeDialogs : public ClipDialogs {
public:
    // Each answer is built from the opening fields. One that fails validation is recorded and the
    // next answer is tried, and an empty queue ends the dialog as Cancel.
    std::optional<ClipDialogFields> editClipRegion(const ClipDialogFields& initial, const Validator& validate) override
    {
        ++opened;
        opening.push_back(initial);
        while (!answers.empty()) {
            auto answer = answers.front()(initial);
            answers.pop_front();
            if (!answer)
                return std::nullopt;
            // validate returns an error text when the fields are refused and nothing when they
            // pass.
            if (auto error = validate(*answer)) {
                errors.push_back(*error);  // shown; the dialog stays open
                continue;
            }
            return answer;
        }
        return std::nullopt;
    }
    // Records the two texts shown and returns batchText; leaving it unset stands for Cancel.
    std::optional<std::string> batchClipText(const std::string& help, const std::string& tip) override
    {
        helpText = help;
        tooltip = tip;
        return batchText;
    }
    // Records the filter and extension offered; an unset savePath stands for Cancel.
    std::optional<std::filesystem::path> chooseSavePath(const std::string& f, const std::string& ext) override
    {
        filter = f;
        extension = ext;
        return savePath;
    }

    std::deque<DialogAnswer> answers;
    std::vector<ClipDialogFields> opening;
    std::vector<std::string> errors;
    int opened = 0;
    std::optional<std::string> batchText;
    std::string helpText, tooltip, filter, extension;
    std::optional<std::filesystem::path> savePath;
};

class ClipTableTest : public ::testing::Test {
protected:
    // Wires the listener both ways before any test adds clips, so no notification is missed.
    void SetUp() override
    {
        listener.table = &table;
        table.setListener(&listener);
    }
    int lineOf(int page, int line) const { return findLine(t, page, line); }
    Ms lineStart(int page, int line) const { return t.lines.lineTime[lineOf(page, line)]; }
    // Turns word k of a line, counted from 1, into a word index: the line's first word plus k - 1,
    // so k = 1 gives the first word.
    int wordAt(int page, int line, int k) const { return t.lines.lineFirstWord[lineOf(page, line)] + k - 1; }
    // A selection from word k1 of p1:l1 through word k2 of p2:l2.
    TranscriptSelection words(int p1, int l1, int k1, int p2, int l2, int k2) const
    {
        return TranscriptSelection::ofWords(t, wordAt(p1, l1, k1), wordAt(p2, l2, k2));
    }
    // The default span ends on 12:6:4, since 12:6 has 4 words.
    void addNamed(const std::string& name, const std::string& start = "12:5", const std::string& end = "12:6")
    {
        ASSERT_TRUE(table.addClip(name, start, end));
    }

    // Declared before table, which is built from it; tests change t afterwards and the table's
    // later results reflect those changes.
    Transcript t = test::depositionTranscript();
    ClipTable table{t};
    RecordingListener listener;
    // Prompts that answer every question yes or no; they also count the messages and questions
    // shown and keep the last of each.
    ScriptedPrompt yes{true};
    ScriptedPrompt no{false};
    FakeDialogs dialogs;
};

// --- addClip ---------------------------------------------------------------

TEST_F(ClipTableTest, AddClipFillsWordsTimesAndSliderBounds)
{
    // addClip returns the new row's index, so appending to an empty table gives 0.
    auto index = table.addClip("A", "12:5", "12:14");
    ASSERT_TRUE(index);
    EXPECT_EQ(*index, 0);
    const Clip& c = table.clip(0);
    EXPECT_EQ(c.startText(), "12:5:1");
    EXPECT_EQ(c.endText(), "12:14:7");  // missing end word: the line's last word
    EXPECT_EQ(c.clipStartTime, lineStart(12, 5));
    EXPECT_EQ(c.clipEndTime, lineStart(12, 15));  // the start of the word after the last one
    // The start slider reaches 10 s before the clip start, and the end slider reaches 10 s after
    // the clip end.
    EXPECT_EQ(c.clipStartMin, c.clipStartTime - 10000);
    EXPECT_EQ(c.clipEndMax, c.clipEndTime + 10000);
    EXPECT_EQ(table.rowTexts(), std::vector<std::string>{"A (12:5:1 - 12:14:7)"});
    EXPECT_FALSE(table.clipsModified());  // the commands set it, not the writer
}

TEST_F(ClipTableTest, AddClipPositionRules)
{
    struct Case {
        const char* start;
        const char* end;
        const char* startText;
        const char* endText;
    } cases[] = {
        {"12:5:0", "12:6:0", "12:5:1", "12:6:4"},   // start word below 1 is 1; end word 0 is the last
        {"12:5:2", "12:6:2", "12:5:2", "12:6:2"},
        {"12:5:2:9", "12:6", "12:5:2", "12:6:4"},   // the word is read from the start of its piece
        {"50:1", "50:2", "50:1:1", "50:2:0"},       // a line that exists nowhere: no last word
    };
    for (const Case& c : cases) {
        // Once a clip exists, the fourth argument replaces row 0, and -1 appends; the table
        // therefore ends with one clip and each case overwrites the one before.
        ASSERT_TRUE(table.addClip("x", c.start, c.end, 0 < table.clipCount() ? 0 : -1));
        EXPECT_EQ(table.clip(0).startText(), c.startText) << c.start;
        EXPECT_EQ(table.clip(0).endText(), c.endText) << c.end;
    }
    EXPECT_EQ(table.clip(0).clipStartTime, 0);  // page 50 exists nowhere: times 0
    EXPECT_EQ(table.clip(0).clipEndTime, 0);
    EXPECT_EQ(table.clipCount(), 1);
}

TEST_F(ClipTableTest, AddClipKeepsGivenTimesAndHoldsTheStartSliderAtZero)
{
    // Given times are used unchanged. The start slider minimum, 4000 - 10000, is held at 0, while
    // the end slider reaches 5678 + 10000 = 15678.
    ASSERT_TRUE(table.addClip("given", "3:1:1", "3:1:2", -1, 4000, 5678));
    const Clip& c = table.clip(0);
    EXPECT_EQ(c.clipStartTime, 4000);
    EXPECT_EQ(c.clipEndTime, 5678);
    EXPECT_EQ(c.clipStartMin, 0);
    EXPECT_EQ(c.clipEndMax, 15678);
}

TEST_F(ClipTableTest, ClipEndingOnTheLastWordEndsAtTheMediaEnd)
{
    // Ending on the transcript's last word, the clip ends at the media end, here 400000 ms, and
    // not at the word's end.
    ASSERT_TRUE(table.addClip("end", "13:3:1", "13:3"));
    EXPECT_EQ(table.clip(0).clipEndTime, 400000);
    t.media = {};  // no media length known: the last word's end
    // Replaces row 0 rather than appending, so clip(0) is the clip built without a media length.
    ASSERT_TRUE(table.addClip("end", "13:3:1", "13:3", 0));
    EXPECT_EQ(table.clip(0).clipEndTime, t.words.wordEndTime.back());
}

TEST_F(ClipTableTest, ReplacingRewritesTheRowInPlace)
{
    addNamed("A");
    addNamed("B");
    // Replacing row 0 keeps the row in its place ahead of B.
    ASSERT_TRUE(table.addClip("A2", "13:1", "13:2:2", 0));
    EXPECT_EQ(table.rowTexts(), (std::vector<std::string>{"A2 (13:1:1 - 13:2:2)", "B (12:5:1 - 12:6:4)"}));
    // Row 2 is past the end, and -2 is neither -1 nor a row, so both are refused and the count
    // stays 2.
    EXPECT_FALSE(table.addClip("x", "1:1", "1:2", 2));
    EXPECT_FALSE(table.addClip("x", "1:1", "1:2", -2));
    EXPECT_EQ(table.clipCount(), 2);
}

TEST_F(ClipTableTest, AppendingMovesTheSlidersWithoutSelecting)
{
    addNamed("A");
    const Clip& c = table.clip(0);
    EXPECT_EQ(table.selectedClip(), -1);
    EXPECT_EQ(table.sliders().rangeMin, c.clipStartMin);
    EXPECT_EQ(table.sliders().rangeMax, c.clipEndMax);
    EXPECT_EQ(table.sliders().startPosition, c.clipStartTime);
    EXPECT_EQ(table.sliders().endPosition, c.clipEndTime);
    // The table reports sync while it moves the sliders and clears the flag once it is done.
    EXPECT_TRUE(listener.syncWhileNotified);
    EXPECT_FALSE(table.clipSliderSync());
    // The echo the listener sent back while the table moved the sliders changed nothing.
    EXPECT_EQ(table.clip(0).clipStartTime, lineStart(12, 5));
    EXPECT_FALSE(table.clipsModified());
}

// --- batch ---------------------------------------------------------------

struct BatchCase {
    const char* line;
    const char* name;
    const char* start;
    const char* end;
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.line; }

// Combines the fixture with a parameter, so each batch case starts from an empty table.
class BatchExamplesTest : public ClipTableTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchExamplesTest, AddsTheDescribedClip)
{
    const BatchCase& c = GetParam();
    int added = 0;
    ASSERT_TRUE(table.addBatchText(c.line, &added));
    ASSERT_EQ(added, 1);
    const Clip& clip = table.clip(0);
    // A line without a name gets one spelled from its full positions, as in 12:5:1-12:14:7.
    EXPECT_EQ(clip.clipName, c.name);
    EXPECT_EQ(clip.startText(), c.start);
    EXPECT_EQ(clip.endText(), c.end);
    EXPECT_EQ(clip.clipStartTime, timeOfWord(t, clip.clipStartPage, clip.clipStartLine, clip.clipStartWord));
    // The end time is the time of the word that follows the end word.
    EXPECT_EQ(clip.clipEndTime, timeOfWord(t, clip.clipEndPage, clip.clipEndLine, clip.clipEndWord + 1));
    EXPECT_TRUE(table.clipsModified());
}

// The sanction form takes whole lines, so 4.2 ends on 4:2:5, the last of the five words of 4:2.
INSTANTIATE_TEST_SUITE_P(
    Examples, BatchExamplesTest,
    ::testing::Values(BatchCase{"12:5-14", "12:5:1-12:14:7", "12:5:1", "12:14:7"},
                      BatchCase{"12:5:3-13:2:4, Smith answer", "Smith answer", "12:5:3", "13:2:4"},
                      BatchCase{"3.10+4.2, break", "break", "3:10:1", "4:2:5"},
                      BatchCase{"12:5-13:2", "12:5:1-13:2:5", "12:5:1", "13:2:5"}));

TEST_F(ClipTableTest, BatchTimesOfTheExamples)
{
    // Here each word of a line starts 1000 ms after the one before it. Word 3 of 12:5 therefore
    // starts at lineStart + 2000, and the end, the start of word 5 of 13:2, is lineStart + 4000.
    ASSERT_TRUE(table.addBatchText("12:5-14\r\n12:5:3-13:2:4, Smith answer\r\n3.10+4.2, break"));
    ASSERT_EQ(table.clipCount(), 3);
    EXPECT_EQ(table.clip(0).clipEndTime, lineStart(12, 15));
    EXPECT_EQ(table.clip(1).clipStartTime, lineStart(12, 5) + 2000);
    EXPECT_EQ(table.clip(1).clipEndTime, lineStart(13, 2) + 4000);
    EXPECT_EQ(table.clip(2).clipStartTime, lineStart(3, 10));
    EXPECT_EQ(table.clip(2).clipEndTime, lineStart(4, 3));
}

TEST_F(ClipTableTest, BatchLinesOfNeitherFormAddNothing)
{
    int added = -1;
    // Returns true even when no line matched; the count reports how many clips were added.
    ASSERT_TRUE(table.addBatchText("12-14\r\nhello\r\n", &added));
    EXPECT_EQ(added, 0);
    EXPECT_EQ(table.clipCount(), 0);
    EXPECT_FALSE(table.clipsModified());
}

TEST_F(ClipTableTest, BatchDialogShowsItsTextsAndAddsEachLine)
{
    dialogs.batchText = "12:5-14\r\nhello\r\n3.10+4.2, break";
    // The middle line matches neither form and is skipped without a message, leaving two clips
    // added.
    EXPECT_EQ(table.batchAddClips(yes, dialogs), 2);
    EXPECT_EQ(listener.listChanges, 1);  // one redraw for the whole text
    // After a batch the sliders show the last clip added.
    EXPECT_EQ(listener.sliders, table.sliders());
    EXPECT_EQ(table.sliders().startPosition, table.clip(1).clipStartTime);
    EXPECT_EQ(dialogs.helpText, kBatchClipHelpText);
    EXPECT_EQ(dialogs.tooltip, kBatchClipTooltip);
    EXPECT_EQ(yes.messages, 0);
    dialogs.batchText.reset();  // Cancel
    EXPECT_EQ(table.batchAddClips(yes, dialogs), 0);
    EXPECT_EQ(table.clipCount(), 2);
}

TEST_F(ClipTableTest, BatchLinesNamingWordsThatAreNotThereAreSkippedAndNamed)
{
    // Page 12 has lines 1 to 15; 12:5 has 3 words.
    const std::string text = "12:5-14, good\r\n"
                             "99:1-2, no page\r\n"
                             "12:40-41, no line\r\n"
                             "12:5:9-12:6, past the end\r\n"
                             "12:9-12:5, reversed\r\n"
                             "12:5-6,\t\r\n"
                             "hello\r\n"
                             "12:6-7";
    // With false, a line of neither form (hello) is not reported. The last line, 12:6-7, is valid
    // and absent as well.
    std::vector<BatchLineProblem> problems = table.batchProblems(text, false);
    std::vector<std::string> described;
    for (const BatchLineProblem& p : problems)
        described.push_back(p.describe());
    EXPECT_EQ(described, (std::vector<std::string>{
                             "line 2 (99:1-2, no page): there is no page 99",
                             "line 3 (12:40-41, no line): page 12 has no line 40",
                             "line 4 (12:5:9-12:6, past the end): line 12:5 has 3 words, so there is no word 9",
                             "line 5 (12:9-12:5, reversed): it ends at 12:5:3, before it starts at 12:9:1",
                             "line 6 (12:5-6,\t): the clip name after the comma is empty",
                         }));
    ASSERT_EQ(table.batchProblems(text, true).size(), 6u);
    EXPECT_EQ(table.batchProblems(text, true).back().lineNumber, 7);

    // The dialog adds the good lines and names the others.
    dialogs.batchText = text;
    // Only 12:5-14 and 12:6-7 are added; every other problem line appears in one message.
    EXPECT_EQ(table.batchAddClips(yes, dialogs), 2);
    EXPECT_EQ(table.clip(0).clipName, "good");
    EXPECT_EQ(yes.messages, 1);
    EXPECT_NE(yes.lastMessage.find("These lines were not added:\r\nline 2 (99:1-2, no page)"), std::string::npos)
        << yes.lastMessage;
}

// --- capacity ------------------------------------------------------------

TEST_F(ClipTableTest, TheClipPastTheLimitIsRefusedAndNothingElseChanges)
{
    // Fills the table to one below the limit. The batch then adds one clip, shows the full-table
    // message once and stops, so the third line is never tried.
    for (int i = 0; i < kMaxClips - 1; ++i)
        ASSERT_TRUE(table.addClip("c" + std::to_string(i), "12:5", "12:6"));
    dialogs.batchText = "3:1-2, fits\r\n3:2-3, refused\r\n3:3-4, never tried";
    EXPECT_EQ(table.batchAddClips(yes, dialogs), 1);
    EXPECT_EQ(yes.messages, 1);
    EXPECT_EQ(yes.lastMessage, kClipTableFullMessage);
    ASSERT_EQ(table.clipCount(), kMaxClips);
    EXPECT_EQ(table.clip(kMaxClips - 1).clipName, "fits");

    // Clears the change flag and keeps the selection, sliders and rows, so the refusals below can
    // be shown to change none of them.
    table.setClipsModified(false);
    table.setSelection(3);
    ClipSliders sliders = table.sliders();
    auto rows = table.rowTexts();

    auto direct = table.addClip("one more", "12:5", "12:6");
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().message, kClipTableFullMessage);
    EXPECT_FALSE(table.addClipFromSelection(words(12, 5, 1, 12, 6, 1), yes, dialogs));
    EXPECT_FALSE(table.newClipDialog(yes, dialogs));
    EXPECT_FALSE(table.autoClip(words(12, 5, 1, 12, 6, 1), yes));
    // Each of the four refusals shows the full-table message, and none of them opens a dialog or
    // plays a clip.
    EXPECT_EQ(yes.messages, 4);
    EXPECT_EQ(yes.lastMessage, kClipTableFullMessage);
    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_EQ(table.rowTexts(), rows);
    EXPECT_EQ(table.sliders(), sliders);
    EXPECT_EQ(table.selectedClip(), 3);
    EXPECT_FALSE(table.clipsModified());
    EXPECT_TRUE(listener.played.empty());

    // Replacing still works in a full table, and so does an autoclip that replaces one.
    EXPECT_TRUE(table.addClip("renamed", "12:5", "12:6", 0));
    // Row 1 is renamed autoclip, so autoClip replaces it and needs no free row.
    ASSERT_TRUE(table.addClip("autoclip", "12:5", "12:6", 1));
    EXPECT_TRUE(table.autoClip(words(12, 7, 1, 12, 7, 2), yes));
    EXPECT_EQ(table.clipCount(), kMaxClips);
}

// --- add from selection ----------------------------------------------------

TEST_F(ClipTableTest, AddFromSelectionNamesTheNewClipAndSelectsIt)
{
    // ok keeps the fields the dialog opened with, so the clip spans exactly the selected words
    // under the new name.
    dialogs.answers = {ok("Opening")};
    ASSERT_TRUE(table.addClipFromSelection(words(12, 5, 2, 12, 6, 3), yes, dialogs));
    ASSERT_EQ(dialogs.opening.size(), 1u);
    EXPECT_EQ(dialogs.opening[0].name, "untitled");
    EXPECT_EQ(dialogs.opening[0].start, "12:5:2");
    EXPECT_EQ(dialogs.opening[0].end, "12:6:3");
    ASSERT_EQ(table.clipCount(), 1);
    EXPECT_EQ(table.rowTexts()[0], "Opening (12:5:2 - 12:6:3)");
    EXPECT_EQ(table.selectedClip(), 0);
    EXPECT_EQ(listener.shown, std::vector<int>{0});  // selectClip ran
    EXPECT_TRUE(table.clipsModified());
}

TEST_F(ClipTableTest, AddFromSelectionWithoutSpokenWordsIsRefused)
{
    // Zeroing the times of 12:5 through 12:7 leaves the selection with no spoken words.
    for (int line = 5; line <= 7; ++line)
        t.lines.lineTime[lineOf(12, line)] = 0;
    EXPECT_FALSE(table.addClipFromSelection(words(12, 5, 1, 12, 7, 1), yes, dialogs));
    EXPECT_EQ(yes.lastMessage, "Error: Specified range contains no spoken words, unable to add clip.");
    EXPECT_EQ(table.clipCount(), 0);
    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_FALSE(table.clipsModified());
}

TEST_F(ClipTableTest, AddFromSelectionEndsOnTheLastSpokenLine)
{
    // Only 12:7 loses its time, so the clip ends on the last word of 12:6, the last line in the
    // selection that has one.
    t.lines.lineTime[lineOf(12, 7)] = 0;
    dialogs.answers = {ok("x")};
    ASSERT_TRUE(table.addClipFromSelection(words(12, 5, 1, 12, 7, 2), yes, dialogs));
    EXPECT_EQ(table.clip(0).endText(), "12:6:4");  // the whole of 12:6
}

TEST_F(ClipTableTest, AddFromSelectionEndingOffTheWordsStepsBackOverSuppressedLines)
{
    // Suppresses all of 12:7 and 12:8 plus the last word of 12:6, then calls
    // refreshSuppressedLines so the line state matches the word marks.
    for (int w = wordAt(12, 7, 1); w <= wordAt(12, 8, 6); ++w)
        t.words.wordSuppressed[w] = 1;
    t.words.wordSuppressed[wordAt(12, 6, 4)] = 1;
    refreshSuppressedLines(t);
    TranscriptSelection selection = words(12, 5, 1, 12, 8, 1);
    selection.endWord = -1;  // the selection ends past the text of 12:8
    dialogs.answers = {ok("x")};
    ASSERT_TRUE(table.addClipFromSelection(selection, yes, dialogs));
    EXPECT_EQ(table.clip(0).endText(), "12:6:3");  // 12:6 without its suppressed last word
}

TEST_F(ClipTableTest, CancellingTheNewClipsDialogAsksToRemoveIt)
{
    dialogs.answers = {cancel()};
    // On Cancel the new clip is offered for removal. Yes removes it and returns false; no keeps it
    // as untitled and returns true.
    EXPECT_FALSE(table.addClipFromSelection(words(12, 5, 1, 12, 6, 1), yes, dialogs));
    EXPECT_EQ(yes.lastQuestion, "Are you sure that you want to remove \"untitled\"?");
    EXPECT_EQ(table.clipCount(), 0);

    dialogs.answers = {cancel()};
    EXPECT_TRUE(table.addClipFromSelection(words(12, 5, 1, 12, 6, 1), no, dialogs));
    EXPECT_EQ(table.rowTexts(), std::vector<std::string>{"untitled (12:5:1 - 12:6:1)"});
}

// --- naming dialog ---------------------------------------------------------

TEST_F(ClipTableTest, EditClipRefusesAnotherClipsNameAndKeepsTheDialogOpen)
{
    addNamed("A");
    addNamed("B");
    table.setSelection(1);
    // A is another clip's name and is refused. B is the clip's own name and is accepted, so the
    // answer C stays in the queue.
    dialogs.answers = {ok("A"), ok("B"), ok("C")};
    EXPECT_TRUE(table.editClip(yes, dialogs));
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Error: That clip name is already in use.  Please choose another."});
    EXPECT_EQ(table.clip(1).clipName, "B");  // its own name is allowed: the second try was accepted
    EXPECT_EQ(dialogs.answers.size(), 1u);
    EXPECT_TRUE(table.clipsModified());
}

TEST_F(ClipTableTest, EditClipReplacesTheClipFromTheTypedFields)
{
    addNamed("A");
    table.selectClip(0);
    ASSERT_EQ(dialogs.opening.size(), 0u);
    // typed replaces all three fields; the end 13:2 names no word and takes the line's last,
    // 13:2:5.
    dialogs.answers = {typed({"Renamed", "13:1:2", "13:2"})};
    EXPECT_TRUE(table.editClip(yes, dialogs));
    EXPECT_EQ(dialogs.opening[0].name, "A");
    EXPECT_EQ(dialogs.opening[0].start, "12:5:1");
    EXPECT_EQ(dialogs.opening[0].end, "12:6:4");
    EXPECT_EQ(table.rowTexts(), std::vector<std::string>{"Renamed (13:1:2 - 13:2:5)"});
    EXPECT_EQ(table.clip(0).clipStartTime, lineStart(13, 1) + 1000);
    EXPECT_EQ(table.sliders().startPosition, lineStart(13, 1) + 1000);  // the sliders show this clip
}

TEST_F(ClipTableTest, EditClipNeedsASelectionAndCancelStillCountsAsAChange)
{
    addNamed("A");
    // With nothing selected the dialog never opens and the modified flag stays clear.
    EXPECT_FALSE(table.editClip(yes, dialogs));
    EXPECT_EQ(dialogs.opened, 0);
    EXPECT_FALSE(table.clipsModified());
    table.setSelection(0);
    dialogs.answers = {cancel()};
    EXPECT_FALSE(table.editClip(yes, dialogs));
    // Cancel leaves the clip as it was, yet still sets the modified flag.
    EXPECT_TRUE(table.clipsModified());
    EXPECT_EQ(table.clip(0).clipName, "A");
}

TEST_F(ClipTableTest, NewClipDialogAppendsWhatIsTyped)
{
    addNamed("A");
    // The first answer reuses the existing name A and is refused; the second is accepted and
    // appended as row 1.
    dialogs.answers = {typed({"A", "12:1", "12:2:2"}), typed({"New", "12:1", "12:2:2"})};
    EXPECT_TRUE(table.newClipDialog(yes, dialogs));
    // A new clip's dialog opens with an empty name, unlike the untitled offered for a selection.
    EXPECT_EQ(dialogs.opening[0].name, "");
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(table.rowTexts()[1], "New (12:1:1 - 12:2:2)");
    EXPECT_TRUE(table.clipsModified());
}

// --- remove and select ------------------------------------------------------

TEST_F(ClipTableTest, RemoveClipAsksAndSelectsTheRowBefore)
{
    addNamed("A");
    addNamed("B");
    addNamed("C");
    table.setSelection(2);
    // Answering no keeps the clip and leaves the modified flag clear.
    EXPECT_FALSE(table.removeClip(false, no));
    EXPECT_EQ(no.lastQuestion, "Are you sure that you want to remove \"C\"?");
    EXPECT_EQ(table.clipCount(), 3);
    EXPECT_FALSE(table.clipsModified());

    EXPECT_TRUE(table.removeClip(false, yes));
    EXPECT_EQ(table.rowTexts(), (std::vector<std::string>{"A (12:5:1 - 12:6:4)", "B (12:5:1 - 12:6:4)"}));
    // Removing the last row selects and shows the row before it.
    EXPECT_EQ(table.selectedClip(), 1);
    EXPECT_EQ(listener.shown.back(), 1);
    EXPECT_TRUE(table.clipsModified());

    table.setSelection(0);
    EXPECT_TRUE(table.removeClip(true, no));  // silent: no question
    EXPECT_EQ(no.questions, 1);
    // Removing row 0 keeps the selection at 0, which is now B.
    EXPECT_EQ(table.selectedClip(), 0);
    EXPECT_EQ(table.clip(0).clipName, "B");
    EXPECT_TRUE(table.removeClip(true, no));
    // Removing the only clip leaves nothing selected, so the next call has nothing to remove.
    EXPECT_EQ(table.selectedClip(), -1);
    EXPECT_FALSE(table.removeClip(true, no));  // nothing selected
}

TEST_F(ClipTableTest, SelectingAClipSyncsTheSlidersWithoutMarkingAChange)
{
    addNamed("A", "12:5:1", "12:5:2");
    addNamed("B", "13:1", "13:2");
    table.selectClip(0);
    EXPECT_FALSE(table.clipsModified());
    EXPECT_EQ(listener.shown, std::vector<int>{0});
    const Clip& a = table.clip(0);
    // Fields in order: range min and max, start and end positions, then both positions as text.
    // 12:5:1 starts at 200 s, shown as 00:03:20.000.
    ClipSliders expected{a.clipStartMin, a.clipEndMax, a.clipStartTime, a.clipEndTime, "00:03:20.000", "00:03:22.000"};
    EXPECT_EQ(table.sliders(), expected);
    EXPECT_EQ(listener.sliders, expected);
}

TEST_F(ClipTableTest, SliderMovesAreClampedAndMarkAChange)
{
    addNamed("A", "12:5:1", "12:5:2");  // 200 s to 202 s; sliders 190 s .. 212 s
    table.selectClip(0);
    // Each move returns the value actually applied after clamping.
    EXPECT_EQ(table.clipStartSliderMoved(195500), 195500);
    EXPECT_TRUE(table.clipsModified());
    EXPECT_EQ(table.clip(0).clipStartTime, 195500);
    EXPECT_EQ(table.sliders().startText, "00:03:15.500");
    EXPECT_EQ(table.clipStartSliderMoved(210000), 202000);  // not past the end slider
    EXPECT_EQ(table.clipEndSliderMoved(100000), 202000);    // not below the start slider
    EXPECT_EQ(table.clipEndSliderMoved(999999), 212000);    // not past the range
    EXPECT_EQ(table.clipStartSliderMoved(-5), 190000);
    EXPECT_EQ(table.clip(0).clipStartTime, 190000);
    EXPECT_EQ(table.clip(0).clipEndTime, 212000);
    EXPECT_EQ(listener.sliders, table.sliders());
}

TEST_F(ClipTableTest, SliderMovesWithoutClipsAreIgnored)
{
    // With no clips, a move returns 0 and marks nothing as changed.
    EXPECT_EQ(table.clipStartSliderMoved(5000), 0);
    EXPECT_FALSE(table.clipsModified());
}

TEST_F(ClipTableTest, ChangeLogRecordsSelectionsAndSliderMoves)
{
    // Keeps the LogClipChanges writes below confined to this test's settings.
    test::IsolatedSettings settings;
    ClipChangeLog log;
    table.setChangeLog(&log);
    addNamed("Clip A", "12:5:1", "12:5:2");
    std::filesystem::path file = userDataFolder() / "clip_modify_log.txt";

    // With logging off, selecting a clip writes no file.
    ASSERT_TRUE(WriteRegistryValue(ProductKey + "\\LogClipChanges", "0"));
    table.selectClip(0);
    EXPECT_FALSE(std::filesystem::exists(file));

    ASSERT_TRUE(WriteRegistryValue(ProductKey + "\\LogClipChanges", "1"));
    table.selectClip(0);
    table.clipStartSliderMoved(195500);
    table.clipEndSliderMoved(205000);
    // Each entry starts with a timestamp in milliseconds and ends with \r\n. The regex must match
    // the whole file, so any extra entry fails it.
    const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})";
    std::regex expected(stamp + ": Selecting Clip A\r\n" + stamp + ": Updating Clip A's start time to 00:03:15.500\r\n" +
                        stamp + ": Updating Clip A's end time to 00:03:25.000\r\n");
    std::string text = test::readText(file);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

// --- autoclip --------------------------------------------------------------

TEST_F(ClipTableTest, AutoClipReplacesEveryAutoclipAndPlaysTheNewOne)
{
    addNamed("autoclip");
    addNamed("keep");
    addNamed("autoclip");
    // Runs twice to show that autoClip leaves the modified flag as it found it.
    for (bool modifiedBefore : {false, true}) {
        table.setClipsModified(modifiedBefore);
        // No spoken-words test: unstamped lines are fine.
        t.lines.lineTime[lineOf(13, 2)] = 0;
        ASSERT_TRUE(table.autoClip(words(13, 1, 2, 13, 2, 3), yes));
        // Both earlier autoclips are gone and one new autoclip follows keep. The selection ends on
        // 13:2, whose time is zeroed, so the clip ends on the last word of 13:1.
        EXPECT_EQ(table.rowTexts(),
                  (std::vector<std::string>{"keep (12:5:1 - 12:6:4)", "autoclip (13:1:2 - 13:1:4)"}));
        EXPECT_EQ(table.selectedClip(), 1);
        EXPECT_EQ(listener.shown.back(), 1);
        EXPECT_EQ(listener.played.back(), 1);
        EXPECT_EQ(table.clipsModified(), modifiedBefore);
        // autoClip removes clips without asking.
        EXPECT_EQ(yes.questions, 0);
    }
    // Each autoClip call toggles presentation mode once, so two calls give two toggles.
    EXPECT_EQ(listener.presentationToggles, 2);
}

// --- saving ----------------------------------------------------------------

TEST_F(ClipTableTest, ClipListsAreWrittenInBothForms)
{
    test::TempDir dir;
    ASSERT_TRUE(table.addBatchText("12:5:3-13:2:4, Smith answer\r\n3.10+4.2, break"));
    dialogs.savePath = dir / "clips.txt";
    EXPECT_TRUE(table.saveClipList(yes, dialogs));
    EXPECT_EQ(dialogs.filter, "Clip List|*.txt||");
    EXPECT_EQ(dialogs.extension, "txt");
    // One line per clip: the name, a tab, then the start-end positions, ended by \r\n.
    EXPECT_EQ(test::readText(dir / "clips.txt"), "Smith answer\t12:5:3-13:2:4\r\nbreak\t3:10:1-4:2:5\r\n");

    dialogs.savePath = dir / "sanction.txt";
    EXPECT_TRUE(table.saveSanctionClips(yes, dialogs));
    EXPECT_EQ(dialogs.filter, "Sanction Clips|*.txt||");
    // The sanction form keeps only page.line pairs, so the word numbers 3 of 12:5 and 4 of 13:2
    // are dropped.
    EXPECT_EQ(test::readText(dir / "sanction.txt"), "12.5+13.2\r\n3.10+4.2\r\n");

    // The sanction list reads back as the same ranges.
    ClipTable again(t);
    // Read back, the sanction text gives whole-line clips, here 3:10:1 through 4:2:5.
    ASSERT_TRUE(again.addBatchText(test::readText(dir / "sanction.txt")));
    EXPECT_EQ(again.clip(1).startText(), "3:10:1");
    EXPECT_EQ(again.clip(1).endText(), "4:2:5");
}

TEST_F(ClipTableTest, SaveFailuresAreReportedAndNeedATranscript)
{
    test::TempDir dir;
    addNamed("A");
    dialogs.savePath = dir / "missing-folder" / "clips.txt";
    // A missing folder makes the write fail, and the failure is shown as one message.
    EXPECT_FALSE(table.saveClipList(yes, dialogs));
    EXPECT_EQ(yes.messages, 1);
    Transcript empty;
    ClipTable none(empty);
    dialogs.filter.clear();
    // With an empty transcript the save is refused before any dialog opens.
    EXPECT_FALSE(none.saveClipList(yes, dialogs));
    EXPECT_EQ(dialogs.filter, "");  // no dialog without a transcript
}

TEST_F(ClipTableTest, ClearEmptiesTheTable)
{
    addNamed("A");
    table.setSelection(0);
    table.setClipsModified(true);
    // clear resets the rows, the selection, the slider clip and the modified flag together.
    table.clear();
    EXPECT_EQ(table.clipCount(), 0);
    EXPECT_EQ(table.selectedClip(), -1);
    EXPECT_EQ(table.sliderClip(), -1);
    EXPECT_FALSE(table.clipsModified());
}

}  // namespace
}  // namespace qm
