/*
 * Drives TimestampEditor over a Transcript, with the window, the media player and the user's
 * answers replaced by RecordingHost, FakePlayback and ScriptedPrompt, which record every request.
 * EditorTest::load builds a fresh editor for each transcript and sets mediaDuration to 100,000 ms,
 * the media end seen in several cases. Most cases use twentyLines, where line i holds words 2i and
 * 2i+1 and starts at 1,000 × i. They cover stamping with a check against the line ten back,
 * seeking on line changes, word-time edits that patch the file, the offset trial (start, measure,
 * play, then keep or undo), the average offset, inserting and deleting lines, the first spoken
 * line, and preparing to save.
 */
#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"
#include "timestamps/timestamp_editor.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::LineSpec;
using test::makeTranscript;
using test::words;

// Records what the commands asked of the window.
struct RecordingHost : TimestampHost {
    void redisplay() override { ++redisplays; }
    void redrawLine(int line) override { redrawn.push_back(line); }
    void selectLine(int line) override { selected = line; }
    void showLineAtTop(int line) override { shownAtTop = line; }
    bool timestampsShown() const override { return showTimes; }
    void setSaveStampsEnabled(bool enabled) override { buttonChanges.push_back(enabled); }
    void toggleManualProofing() override { ++proofingToggles; }
    // Counts the reload and always reports success, so editWordTime's reload step never fails
    // here.
    Status reloadTranscript() override
    {
        ++reloads;
        return {};
    }
    void logStep(std::string_view step) override { steps.emplace_back(step); }

    // selected and shownAtTop start at -1 so a case can tell when the editor never called them.
    int redisplays = 0, proofingToggles = 0, reloads = 0, selected = -1, shownAtTop = -1;
    // The value that timestampsShown reports; one case turns it on to check that a kept offset
    // leads to a redisplay.
    bool showTimes = false;
    std::vector<int> redrawn;
    std::vector<bool> buttonChanges;
    std::vector<std::string> steps;
};

// Media that stays where it is told.
struct FakePlayback : PlaybackControl {
    double positionSeconds() const override { return position; }
    // The seek also moves position, so a later positionSeconds reports the sought place.
    void seekSeconds(double seconds) override
    {
        seeks.push_back(seconds);
        position = seconds;
    }
    void play() override { ++plays; }
    void pause() override { ++pauses; }
    // Only records the range in milliseconds; position does not move.
    void playRegion(Ms start, Ms end) override { regions.emplace_back(start, end); }

    double position = 0;
    int plays = 0, pauses = 0;
    std::vector<double> seeks;
    std::vector<std::pair<Ms, Ms>> regions;
};

class EditorTest : public ::testing::Test {
protected:
    // The transcript is moved into t before the editor is built, so each call to load gives a new
    // editor working on the new contents.
    void load(Transcript transcript)
    {
        t = std::move(transcript);
        editor = std::make_unique<TimestampEditor>(t, prompt, host, &playback);
        editor->mediaDuration = 100000;
    }
    Transcript t;
    // Answers questions with the given yes or no; cases assign a new ScriptedPrompt(false) to
    // decline.
    ScriptedPrompt prompt{true};
    RecordingHost host;
    FakePlayback playback;
    std::unique_ptr<TimestampEditor> editor;
};

// Twenty lines of two words, line i stamped at 1,000 × i.
Transcript twentyLines()
{
    std::vector<LineSpec> specs;
    for (int i = 0; i < 20; ++i)
        specs.push_back({words(2), 1000 * i});
    return makeTranscript(specs);
}

TEST_F(EditorTest, StampGivesTheCurrentLineItsTimeAndMarksIt)
{
    load(twentyLines());
    editor->currentLine = 3;
    EXPECT_EQ(editor->stampCurrentLine(3500), StampResult::Stamped);
    EXPECT_EQ(t.lines.lineTime[3], 3500);
    // A stamped line gets the mark 'M', and only that line is redrawn.
    EXPECT_EQ(t.lines.linePbk[3], 'M');
    EXPECT_EQ(host.redrawn, std::vector<int>{3});
    EXPECT_TRUE(editor->timestampsModified());
    editor->currentLine = 4;
    editor->stampCurrentLine(-20);  // below 0 is taken as 0; line 4 is below ten, so no check
    EXPECT_EQ(t.lines.lineTime[4], 0);
    EXPECT_EQ(host.buttonChanges, std::vector<bool>{true});  // enabled on the first setting only
    // Neither stamp had a line ten back, so the prompt was never used.
    EXPECT_EQ(prompt.questions, 0);
}

struct BackwardsCase {
    const char* name;
    int current;
    Ms stamp;
    bool asks;
};

class BackwardsCheckTest : public EditorTest, public ::testing::WithParamInterface<BackwardsCase> {};

// The stamp is compared with the time of line current − 10, and the user is asked only when the
// stamp is strictly lower.
TEST_P(BackwardsCheckTest, ComparesWithTheLineTenBack)
{
    load(twentyLines());
    editor->currentLine = GetParam().current;
    editor->stampCurrentLine(GetParam().stamp);
    EXPECT_EQ(prompt.questions, GetParam().asks ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackwardsCheckTest,
                         ::testing::Values(BackwardsCase{"Line9NeverChecks", 9, 0, false},
                                           // Line 10 compares with line 0 (0 ms): nothing is below it.
                                           BackwardsCase{"Line10AgainstLine0", 10, 0, false},
                                           BackwardsCase{"Line15Below5", 15, 4999, true},
                                           BackwardsCase{"Line15EqualTo5", 15, 5000, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(EditorTest, Line10IsCheckedAgainstLine0)
{
    load(twentyLines());
    t.lines.lineTime[0] = 500;
    editor->currentLine = 10;
    prompt = ScriptedPrompt(false);
    EXPECT_EQ(editor->stampCurrentLine(400), StampResult::Declined);
    EXPECT_EQ(prompt.lastQuestion,
              "Error: this timestamp is less than a previous timestamp.\r\nAre you sure you want to proceed?\r\n");
    EXPECT_EQ(t.lines.lineTime[10], 10000);
    EXPECT_EQ(editor->currentLine, 10);
}

TEST_F(EditorTest, BackwardsStampJumpsToTheFirstSuspectLine)
{
    load(twentyLines());
    for (int k : {2, 3, 4, 5})
        t.lines.lineTime[k] = 6000 + k;  // lines 2..5 are later than the stamp
    t.lines.linePbk[3] = 'F';
    t.lines.linePbk[5] = 'F';
    editor->currentLine = 15;
    EXPECT_EQ(editor->stampCurrentLine(5000), StampResult::JumpedBack);
    EXPECT_EQ(prompt.lastMessage, "Jumping to the first suspected bad timestamp");
    EXPECT_EQ(editor->currentLine, 2);
    EXPECT_EQ(host.selected, 2);
    EXPECT_EQ(t.lines.linePbk[3], 'T');
    EXPECT_EQ(t.lines.linePbk[5], 'T');
    // Only the two lines whose mark went from 'F' to 'T' are redrawn, and the recorded order is 5
    // then 3.
    EXPECT_EQ(host.redrawn, (std::vector<int>{5, 3}));
    EXPECT_EQ(t.lines.lineTime[15], 15000);  // the stamp is not applied
    EXPECT_FALSE(editor->timestampsModified());
}

TEST_F(EditorTest, HeadingTenLinesBackIsNotCompared)
{
    load(twentyLines());
    t.lines.lineText[5] = "CROSS-EXAMINATION";
    editor->currentLine = 15;
    EXPECT_EQ(editor->stampCurrentLine(10), StampResult::Stamped);
    t.allCapitals = true;  // then no line is a heading
    editor->currentLine = 16;
    prompt = ScriptedPrompt(false);
    EXPECT_EQ(editor->stampCurrentLine(10), StampResult::Declined);
}

struct SeekCase {
    const char* name;
    int current;
    int target;
    double position;  ///< seconds
    // The expected seek targets, in seconds; empty means no seek.
    std::vector<double> seeks;
};

class SetTimestampLineTest : public EditorTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SetTimestampLineTest, SeeksUnlessNearOrNaturalSuccessor)
{
    // Line i at 1,000 × i; lines 5 to 7 are headings.
    load(twentyLines());
    for (int k : {5, 6, 7})
        t.lines.lineText[k] = "EXAMINATION";
    const SeekCase& c = GetParam();
    editor->currentLine = c.current;
    playback.position = c.position;
    editor->setTimestampLine(c.target);
    EXPECT_EQ(playback.seeks, c.seeks);
    EXPECT_EQ(editor->currentLine, c.target);
    EXPECT_EQ(host.shownAtTop, c.target);
    EXPECT_EQ(host.steps, std::vector<std::string>{"setTimestampLine"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetTimestampLineTest,
    ::testing::Values(SeekCase{"NextLineNeverSeeks", 1, 2, 0.0, {}},
                      SeekCase{"PastHeadingsOnlyNeverSeeks", 4, 8, 0.0, {}},
                      SeekCase{"TwelveSecondsAheadSeeksToFourBefore", 0, 12, 0.0, {8.0}},
                      SeekCase{"JustUnderTenSecondsAhead", 0, 12, 2.001, {}},
                      SeekCase{"TenSecondsAhead", 0, 12, 2.0, {8.0}},
                      SeekCase{"BehindPlayback", 3, 1, 5.0, {0.0}},
                      SeekCase{"AtThePosition", 0, 3, 3.0, {}},
                      SeekCase{"SkippingAStampedLine", 1, 3, 3.002, {0.0}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(EditorTest, SetTimestampLineIgnoresLinesOutsideTheTable)
{
    load(twentyLines());
    editor->currentLine = 4;
    // Twenty lines end at index 19, so 20 and -1 are both ignored before anything is logged.
    editor->setTimestampLine(20);
    editor->setTimestampLine(-1);
    EXPECT_EQ(editor->currentLine, 4);
    EXPECT_TRUE(host.steps.empty());
}

TEST_F(EditorTest, WordTimeEditChecksItsNeighbours)
{
    load(makeTranscript({{"Good morning", 1000}, {"Q. Hello", 1500}}));
    // Word times are Good 1,000, morning 1,250, Q. 1,500, Hello 1,700; each new time must lie
    // within its neighbours.
    t.words.wordTime = {1000, 1250, 1500, 1700};
    struct Case {
        int word;
        Ms time;
        const char* error;
    };
    // Word 1 must stay within 1,000 and 1,500, so 1,501 and 999 fail; word 3 at 1,499 falls below
    // word 2; word 0 at 1,251 passes word 1.
    for (auto c : {Case{1, 1501, kWordTimeAfterNext}, Case{1, 999, kWordTimeBeforePrevious},
                   Case{3, 1499, kWordTimeBeforePrevious}, Case{0, 1251, kWordTimeAfterNext}}) {
        auto result = editor->editWordTime(c.word, c.time);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, c.error);
    }
    EXPECT_EQ(t.words.wordTime, (std::vector<Ms>{1000, 1250, 1500, 1700}));
    EXPECT_EQ(host.reloads, 0);
}

TEST_F(EditorTest, WordTimeEditPatchesTheFileAndReloads)
{
    test::TempDir dir;
    load(makeTranscript({{"Good morning", 1000}, {"Q. Hello", 1500}}));
    t.words.wordTime = {1000, 1250, 1500, 1700};
    t.path = (dir / "depo.xml").string();
    test::writeText(t.path,
                    "<PAGE pbk=\"T\" T=\"1000\" n=\"1\" a=\"1\">\r\n"
                    "<LINE pbk=\"T\" T=\"1000\" end_T=\"1500\" n=\"1\" p=\"1\" a=\"1\"> \r\n"
                    "<W pbk=\"T\"> <w> Good </w> <t>1000</t> <end_t>1250</end_t> </W>\r\n"
                    "<W pbk=\"T\"> <w> morning </w> <t>1250</t> <end_t>1500</end_t> </W>\r\n"
                    "</LINE>\r\n"
                    "<LINE pbk=\"T\" T=\"1500\" end_T=\"1900\" n=\"2\" p=\"2\" a=\"2\"> \r\n"
                    "<W pbk=\"T\"> <w> Q. </w> <t>1500</t> <end_t>1700</end_t> </W>\r\n"
                    "<W pbk=\"T\"> <w> Hello </w> <t>1700</t> <end_t>1900</end_t> </W>\r\n"
                    "</LINE>\r\n");
    // A time equal to the next word's is accepted.
    ASSERT_TRUE(editor->editWordTime(1, 1500));
    // The transcript, the file's <t> element and a single reload all reflect the new time.
    EXPECT_EQ(t.words.wordTime[1], 1500);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_NE(test::readText(t.path).find("<w> morning </w> <t>1500</t>"), std::string::npos);
    EXPECT_EQ(host.steps, std::vector<std::string>{"modifyTimeStamp"});
}

TEST_F(EditorTest, WordTimeDialogNamesSilenceAndEditsTheNextWord)
{
    load(makeTranscript({{"*** word", 3723400}}));
    t.words.wordTime = {3723400, 3723900};
    // Word 0 is a "***" marker, so the edit targets word 1 under the name "*silence*", with its
    // time formatted from 3,723,900 ms.
    WordTimeTarget target = editor->prepareWordTimeEdit(0);
    EXPECT_EQ(target.word, 1);
    EXPECT_EQ(target.name, "*silence*");
    EXPECT_EQ(target.timeText, "01:02:03.900");
    EXPECT_EQ(editor->prepareWordTimeEdit(1).name, "word");
}

TEST_F(EditorTest, OffsetDialogStartsAtTheSelectedLine)
{
    load(makeTranscript({{"a b", 0, 1}, {"c d", 100, 1}, {"e f", 200, 2}}));
    OffsetDialogValues values = editor->openOffsetDialog(3);
    EXPECT_EQ(values.start, "1:2");
    EXPECT_EQ(values.end, "2:1");
    EXPECT_EQ(values.count, 5);
}

TEST_F(EditorTest, OffsetDialogRefusesRangesItCannotFind)
{
    load(twentyLines());
    // Refused: a start past page 1's twenty lines, an end that does not parse, an end before the
    // start, and counts of 100 and -1; a count of 99 is accepted.
    for (auto values : {OffsetDialogValues{"1:30", "1:20", 5}, OffsetDialogValues{"1:5", "x", 5},
                        OffsetDialogValues{"1:5", "1:3", 5}, OffsetDialogValues{"1:5", "1:20", 100},
                        OffsetDialogValues{"1:5", "1:20", -1}})
        EXPECT_FALSE(editor->startOffsetTrial(values)) << values.start << " " << values.end << " " << values.count;
    EXPECT_FALSE(editor->offsetPending());
    EXPECT_TRUE(editor->startOffsetTrial({"1:5", "1:20", 99}));
}

TEST_F(EditorTest, OffsetTrialAppliesPlaysAndIsUndoneOnNo)
{
    load(twentyLines());  // line i at 1,000 × i, page 1 line i+1
    ASSERT_TRUE(editor->startOffsetTrial({"1:5", "1:10", 3}));
    EXPECT_TRUE(editor->offsetPending());
    EXPECT_EQ(editor->currentLine, 4);
    EXPECT_EQ(playback.plays, 1);
    EXPECT_EQ(editor->testEndLine(), 6);

    playback.position = 4.25;  // heard line 4 (4,000 ms) at 4,250 ms
    EXPECT_EQ(editor->measureOffset(), OffsetMeasure::Testing);
    EXPECT_EQ(prompt.questions, 0);
    EXPECT_FALSE(editor->offsetPending());
    EXPECT_TRUE(editor->offsetTestPlaying());
    EXPECT_EQ(host.proofingToggles, 1);
    EXPECT_EQ(prompt.lastMessage, "Offset calculated. Click to begin playback.");
    EXPECT_EQ(playback.pauses, 1);
    for (int i = 4; i <= 9; ++i)
        EXPECT_EQ(t.lines.lineTime[i], 1000 * i + 250);
    EXPECT_EQ(t.lines.lineTime[10], 10000);
    // The trial plays lines 4 to 6: up to the start of line 7.
    EXPECT_EQ(playback.regions, (std::vector<std::pair<Ms, Ms>>{{4250, 7250}}));

    prompt = ScriptedPrompt(false);
    // Answering No to the finalize question restores every line time and toggles proofing back
    // off, so the count reaches 2.
    editor->playbackStopped();
    EXPECT_EQ(prompt.lastQuestion, "Finalize this offset?");
    EXPECT_FALSE(editor->offsetTestPlaying());
    EXPECT_EQ(t.lines.lineTime, twentyLines().lines.lineTime);
    EXPECT_EQ(host.proofingToggles, 2);
    EXPECT_EQ(host.selected, 4);
    EXPECT_FALSE(editor->timestampsModified());
}

TEST_F(EditorTest, FinalizedOffsetStaysAndMarksTheTranscriptModified)
{
    load(twentyLines());
    host.showTimes = true;
    ASSERT_TRUE(editor->startOffsetTrial({"1:19", "1:20", 5}));
    playback.position = 18.0;  // line 18 starts at 18,000: offset 0 asks nothing
    EXPECT_EQ(editor->measureOffset(), OffsetMeasure::Testing);
    EXPECT_EQ(prompt.questions, 0);
    // The test end passes the last line: the trial runs to the media end.
    EXPECT_EQ(playback.regions.back(), (std::pair<Ms, Ms>{18000, 100000}));
    editor->playbackStopped();
    EXPECT_TRUE(editor->timestampsModified());
    // The kept offset marks the transcript modified, and because times are shown the host
    // redisplays once.
    EXPECT_EQ(host.redisplays, 1);
    editor->playbackStopped();  // nothing is playing any more
    // The second stop asks nothing new, so the question count stays at 1.
    EXPECT_EQ(prompt.questions, 1);
}

TEST_F(EditorTest, NegativeOffsetAsksAndNoKeepsTheTrialPending)
{
    load(twentyLines());
    ASSERT_TRUE(editor->startOffsetTrial({"1:5", "1:20", 0}));
    playback.position = 3.999;  // one millisecond before line 4
    prompt = ScriptedPrompt(false);
    // An offset of -1 asks first, and the No answer leaves the trial pending with no times
    // changed.
    EXPECT_EQ(editor->measureOffset(), OffsetMeasure::Abandoned);
    EXPECT_EQ(prompt.lastQuestion, "You are about to apply a negative offset. Continue?");
    EXPECT_TRUE(editor->offsetPending());
    EXPECT_EQ(t.lines.lineTime[4], 4000);

    prompt = ScriptedPrompt(true);
    EXPECT_EQ(editor->measureOffset(), OffsetMeasure::Testing);
    EXPECT_EQ(t.lines.lineTime[4], 3999);
    // Count 0: the trial ends where it starts.
    EXPECT_EQ(playback.regions.back(), (std::pair<Ms, Ms>{3999, 3999}));
}

TEST_F(EditorTest, SpaceWithoutAPendingTrialMeasuresNothing)
{
    load(twentyLines());
    // measureOffset reports NotPending when no trial was started.
    EXPECT_EQ(editor->measureOffset(), OffsetMeasure::NotPending);
}

TEST_F(EditorTest, AverageOffsetShiftsTheRestAndResumesAfterTheNextParenthetical)
{
    load(twentyLines());
    t.lines.lineText[8] = "(By Mr. Smith)";
    t.lines.lineText[9] = "(Indicating.)";
    t.lines.lineText[11] = "(Recess.)";
    t.lines.lineTime[13] = kNoTime;
    editor->currentLine = 6;
    editor->addDeviation(100);
    editor->addDeviation(301);
    editor->applyAverageOffset();
    EXPECT_EQ(prompt.lastQuestion,
              "Warning: You are about to apply an offset to several lines. Are you sure you wish to proceed?");
    EXPECT_EQ(t.lines.lineTime[5], 5000);
    EXPECT_EQ(t.lines.lineTime[6], 6200);  // 401 / 2 = 200
    EXPECT_EQ(t.lines.lineTime[19], 19200);
    EXPECT_EQ(t.lines.lineTime[13], kNoTime);  // unstamped stays unstamped
    EXPECT_EQ(t.words.wordTime[11], kNoTime);
    EXPECT_EQ(editor->deviationCount(), 0);
    EXPECT_EQ(editor->currentLine, 12);
    EXPECT_EQ(playback.seeks.back(), 11.2);
    EXPECT_TRUE(editor->timestampsModified());
}

TEST_F(EditorTest, AverageOffsetDeclinedKeepsTheDeviations)
{
    load(twentyLines());
    editor->addDeviation(100);
    prompt = ScriptedPrompt(false);
    editor->applyAverageOffset();
    // After a No, the single deviation is kept and the times stay as they were.
    EXPECT_EQ(editor->deviationCount(), 1);
    EXPECT_EQ(t.lines.lineTime, twentyLines().lines.lineTime);
}

TEST_F(EditorTest, InsertNeedsATranscriptAndCutsLongText)
{
    test::IsolatedSettings settings;  // LineLength at its default of 50
    load(Transcript());
    editor->OnOtherInsertLine(0);
    EXPECT_EQ(prompt.lastMessage, "You must load a transcript before you can insert a line.");

    load(twentyLines());
    prompt.textAnswer = std::string(40, 'a') + " " + std::string(20, 'b');
    editor->OnOtherInsertLine(5);  // word 5 is on line 2
    EXPECT_EQ(t.lineCount(), 22);
    EXPECT_EQ(t.lines.lineText[2], " " + std::string(40, 'a'));
    EXPECT_EQ(t.lines.lineText[3], " " + std::string(20, 'b'));
    EXPECT_EQ(t.lines.lineText[4], "w0 w1");
    EXPECT_EQ(t.lines.lineTime[3], 2000);
    EXPECT_TRUE(editor->timestampsModified());
    EXPECT_EQ(host.redisplays, 1);
}

TEST_F(EditorTest, DeleteTakesTheLineOfTheSelectedWord)
{
    load(twentyLines());
    editor->currentLine = 10;
    editor->OnOtherDeleteLine(7);  // line 3
    EXPECT_EQ(t.lineCount(), 19);
    EXPECT_EQ(t.lines.lineTime[3], 4000);
    EXPECT_EQ(editor->currentLine, 9);  // still on the same line
    EXPECT_EQ(host.redisplays, 1);
}

TEST_F(EditorTest, ChangingTheFirstSpokenLineAsksAndReinterpolates)
{
    load(twentyLines());
    prompt = ScriptedPrompt(false);
    EXPECT_FALSE(editor->changeFirstSpokenLine(9));
    EXPECT_EQ(t.firstSpokenLine, 0);

    prompt = ScriptedPrompt(true);
    editor->mediaDuration = 36000;
    EXPECT_TRUE(editor->changeFirstSpokenLine(9));  // word 9 is on line 4
    EXPECT_EQ(prompt.lastQuestion, "Are you sure you want to change the first spoken line?");
    EXPECT_EQ(t.firstSpokenLine, 4);
    EXPECT_EQ(t.firstSpokenWord, 8);
    // No anchors: 36,000 ms over the 32 words from word 8 on.
    EXPECT_EQ(t.lines.lineTime[3], 3000);
    EXPECT_EQ(t.lines.lineTime[4], 0);
    EXPECT_EQ(t.lines.lineTime[5], 2250);
}

TEST_F(EditorTest, SaveRunsFillAndOrderOnlyAfterChanges)
{
    load(makeTranscript({{"a", 0}, {"b", 10}, {"c", 50}, {"d", 20}, {"e", 30}, {"f", 60}, {"g", kNoTime}}));
    // Nothing has been modified yet, so no passes run and the last line stays unstamped.
    SaveReport report = editor->prepareTimestampsForSave();
    EXPECT_FALSE(report.passesRun);
    EXPECT_EQ(t.lines.lineTime[6], kNoTime);

    editor->markModified();
    report = editor->prepareTimestampsForSave(/*skipPasses=*/true);
    EXPECT_FALSE(report.passesRun);

    report = editor->prepareTimestampsForSave();
    EXPECT_TRUE(report.passesRun);
    EXPECT_EQ(report.linesFilled, 1);
    EXPECT_EQ(report.linesMarked, 2);
    // The same fill and order results as the retime pass, except that the last line takes the
    // editor's media duration of 100,000.
    EXPECT_EQ(test::lineTimes(t), (std::vector<Ms>{0, 10, 50, 53, 56, 60, 100000}));
    EXPECT_EQ(host.redisplays, 1);
}

TEST_F(EditorTest, XmlSaveInterpolatesWordsWritesAndClearsTheFlag)
{
    load(makeTranscript({{"a b", 100}, {"c", 300}}));
    t.firstSpokenLine = 1;
    editor->markModified();
    int writes = 0;
    auto failing = editor->saveXml([&] { return Status(fail("disk full")); });
    // A failed write makes the save fail and keeps the modified flag set.
    EXPECT_FALSE(failing);
    EXPECT_TRUE(editor->timestampsModified());

    auto saved = editor->saveXml([&] {
        ++writes;
        // The words are timed before the file is written.
        EXPECT_EQ(t.words.wordTime, (std::vector<Ms>{100, 200, 300}));
        return Status{};
    });
    ASSERT_TRUE(saved);
    EXPECT_EQ(writes, 1);
    // After a successful save the first spoken line is back at 0, the flag is clear, and the Save
    // Stamps button is disabled.
    EXPECT_EQ(t.firstSpokenLine, 0);
    EXPECT_FALSE(editor->timestampsModified());
    EXPECT_EQ(host.buttonChanges.back(), false);
}

}  // namespace
}  // namespace qm
