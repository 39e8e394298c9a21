// The main window under the offscreen platform with the deterministic media
// player: keys, close questions, recent transcripts, view options, and the
// highlight the follower moves.
#include <QApplication>
#include <QMenuBar>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <deque>
#include <set>
#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "settings/recent_transcripts.h"
#include "gui/loading_dialog.h"
#include "gui/player_dlg.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/fake_media_player.h"
#include "recording_prompt.h"
#include "sample_transcripts.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

namespace qm::gui {
namespace {

using test::RecordingPrompt;

// The exact question texts, in the order they are asked. The clips and regions questions contain
// \r\n line breaks.
const std::string kTimestampsQuestion =
    "You have unsaved timestamp changes. Do you want to save the changes before you quit?";
const std::string kClipsQuestion =
    "You have added or modified clips since you last saved.\r\nDo you want to save before you quit?";
const std::string kRegionsQuestion =
    "You have added new suppressed regions since you last saved.\r\nDo you want to save before you quit?";

// Six lines over two pages, one per line at 1000 to 6000 ms. The recording prompt answers from its
// answers queue and keeps each question in asked and each message in messages.
class PlayerDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.setSeekableOnOpen(true);
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({});
        dlg.resize(1000, 600);
        dlg.show();
        dlg.transcript() = test::makeTranscript({{1, 1, "Good morning", 1000, "Q:"},
                                                 {1, 2, "Good morning to you", 2000, "A:"},
                                                 {1, 3, "Please state your name", 3000, "Q:"},
                                                 {2, 1, "Margaret Smith", 4000, "A:"},
                                                 {2, 2, "And your address", 5000, "Q:"},
                                                 {2, 3, "Ten Harbor Road", 6000, "A:"}});
        dlg.transcript().firstSpokenLine = 0;
        dlg.transcript().firstSpokenWord = 0;
        dlg.transcriptLoaded();
        // Start-up calls are dropped, so fake.calls holds only what each test itself causes.
        fake.calls.clear();
    }
    void TearDown() override
    {
        // Everything is marked saved, so closing does not stop to ask the save questions.
        dlg.workspace().markSaved(ScopeAll);
        dlg.close();
    }

    /// Opens a media file (an empty file; the fake player gives it a length).
    void openMedia(std::int32_t lengthMs = 60000)
    {
        // The file is empty because the fake player never reads it: setMediaLength gives the path
        // its length.
        auto path = (settings.dir() / "depo.mp4").string();
        test::writeText(path, "");
        fake.setMediaLength(path, lengthMs);
        ASSERT_TRUE(dlg.openFileByPath(path));
        fake.calls.clear();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Keys go to the transcript view, as if the user typed while it had focus.
        QTest::keyClick(&dlg.view(), key, mods);
    }
    std::string selectedText()
    {
        auto s = dlg.view().selection();
        // Selection offsets index into rows().text, so start..end is the highlighted text.
        return dlg.view().rows().text.substr(std::size_t(s.start), std::size_t(s.end - s.start));
    }
    bool called(const std::string& call) const
    {
        // fake.calls logs each player call as text, for example "seekSeconds 0" or "pause".
        return std::find(fake.calls.begin(), fake.calls.end(), call) != fake.calls.end();
    }

    // Declared before dlg, so the window reads and writes preferences in the isolated folder, and
    // that folder outlives the window.
    test::IsolatedSettings settings;
    FakeMediaPlayer fake;
    RecordingPrompt prompt;
    CPlayerDlg dlg{&fake};
};

TEST_F(PlayerDlgTest, JumpBackAtFourSecondsSeeksToZeroAndCounts)
{
    openMedia();
    // At 4 s, B seeks to 0 and counts one rewind, with 4000 ms counted as played. After F, play
    // reaches 14000, 10000 ms more.
    fake.advance(4000);
    press(Qt::Key_B);
    EXPECT_TRUE(called("seekSeconds 0"));
    EXPECT_EQ(dlg.transcript().stamping.rewind, 1);
    EXPECT_EQ(dlg.transcript().stamping.play, 4000);
    press(Qt::Key_F);
    EXPECT_EQ(dlg.transcript().stamping.fastForward, 1);
    EXPECT_EQ(dlg.transcript().stamping.play, 14000);
}

TEST_F(PlayerDlgTest, PTogglesPlayOnlyWithMediaAndNeverWhileTyping)
{
    press(Qt::Key_P);
    // Without media the P key makes no player call at all.
    EXPECT_TRUE(fake.calls.empty());  // no media yet
    openMedia();
    // New media plays muted until its first frame is up, then pauses there.
    EXPECT_TRUE(fake.muted());
    // Advancing 40 ms brings up the fake's first frame. processEvents runs the queued handler,
    // which pauses, then unmutes, in that order.
    fake.advance(40);
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"pause", "unmute"}));
    press(Qt::Key_P);
    EXPECT_EQ(fake.calls.back(), "play");
    press(Qt::Key_P);
    EXPECT_EQ(fake.calls.back(), "pause");

    fake.calls.clear();
    // With the search box focused, p, f and b become text and reach no player command.
    dlg.searchBox()->setFocus();
    QTest::keyClicks(dlg.searchBox(), "pfb");
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(dlg.searchBox()->text(), "pfb");
}

TEST_F(PlayerDlgTest, EscapeNeverClosesTheWindow)
{
    press(Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(PlayerDlgTest, PageDownGoesToTheSameLineOfTheNextPage)
{
    openMedia();
    dlg.display().selectLine(0, 1);  // page 1 line 2
    press(Qt::Key_PageDown);
    EXPECT_TRUE(called("seekSeconds 5000"));
    EXPECT_EQ(dlg.display().lineAtOffset(dlg.view().selection().start), 4);
    fake.calls.clear();
    press(Qt::Key_PageDown);  // no page 3: nothing happens
    EXPECT_TRUE(fake.calls.empty());
    press(Qt::Key_PageUp);
    EXPECT_TRUE(called("seekSeconds 2000"));
}

TEST_F(PlayerDlgTest, FontKeysChangeTheViewFont)
{
    // Plus and Minus each change the height by one, so the pair ends where it began. X switches to
    // Courier with a column factor of 1.
    int before = dlg.display().fontHeight;
    press(Qt::Key_Plus);
    EXPECT_EQ(dlg.display().fontHeight, before + 1);
    press(Qt::Key_Minus);
    EXPECT_EQ(dlg.display().fontHeight, before);
    press(Qt::Key_X);
    EXPECT_EQ(dlg.display().fontFace, FontFace::Courier);
    EXPECT_EQ(dlg.display().options.columnFactor, 1);
}

TEST_F(PlayerDlgTest, SChangesTheFirstSpokenLineAfterAskingAndCtrlZTakesItBack)
{
    // Word highlighting is needed so that selectWord puts the caret on a word.
    dlg.display().highlighting = HighlightingType::Word;
    dlg.display().selectWord(0, 7);  // a word of line 3
    // The answer No leaves the mark at 0. Yes moves it to line index 2, the caret's line.
    prompt.answers = {Answer::No};
    press(Qt::Key_S);
    EXPECT_EQ(dlg.transcript().firstSpokenLine, 0);
    prompt.answers = {Answer::Yes};
    press(Qt::Key_S);
    EXPECT_EQ(prompt.asked.back(), "Are you sure you want to change the first spoken line?");
    EXPECT_EQ(dlg.transcript().firstSpokenLine, 2);
    // refresh recomputes the action labels, so Undo names the last change.
    dlg.commands().refresh();
    EXPECT_EQ(dlg.commands().action("edit.undo")->text(), "&Undo Change First Spoken Line");

    // Typed into the search box, Ctrl+Z is the box's own.
    dlg.searchBox()->setFocus();
    // In the search box, Ctrl+Z is the box's own undo and leaves the transcript untouched.
    QTest::keyClick(dlg.searchBox(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dlg.transcript().firstSpokenLine, 2);

    // On the view, Ctrl+Z undoes the change and also clears the timestamps-modified flag.
    // Ctrl+Shift+Z then redoes it.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dlg.transcript().firstSpokenLine, 0);
    EXPECT_FALSE(dlg.workspace().timestampsModified());
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.transcript().firstSpokenLine, 2);
}

TEST_F(PlayerDlgTest, CtrlAltShiftSpaceStampsTheCaretLineWithTheMediaTime)
{
    openMedia();
    // At 4500 ms, the stamp sets line index 1 to 4500 and puts its word index 2 at no less than
    // that.
    fake.advance(4500);
    dlg.display().highlighting = HighlightingType::Word;
    dlg.display().selectWord(0, 3);  // a word of line 2
    press(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(dlg.transcript().lines.lineTime[1], 4500);
    EXPECT_GE(dlg.transcript().words.wordTime[2], 4500);
    EXPECT_TRUE(dlg.workspace().timestampsModified());
    // Without the modifiers a space does nothing to the times.
    press(Qt::Key_Space);
    EXPECT_EQ(dlg.transcript().lines.lineTime[1], 4500);
}

TEST_F(PlayerDlgTest, PlacementComesBackMaximisedOrWhereItWas)
{
    // Width and height of -1 with Maximize set give a maximised window. The second window below
    // gets an explicit 700×500 size.
    setPreference("WindowWidth", "-1");
    setPreference("WindowHeight", "-1");
    setPreference("Maximize", "1");
    {
        CPlayerDlg again;
        again.setPrompt(&prompt);
        again.OnInitDialog({});
        EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
        again.close();
    }
    setPreference("WindowLeft", "40");
    setPreference("WindowTop", "30");
    setPreference("WindowWidth", "700");
    setPreference("WindowHeight", "500");
    setPreference("Maximize", "0");
    CPlayerDlg restored;
    restored.setPrompt(&prompt);
    restored.OnInitDialog({});
    EXPECT_FALSE(restored.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(restored.geometry().size(), QSize(700, 500));
    restored.close();
}

TEST_F(PlayerDlgTest, FollowerMessagesArePostedAndHandledAfterwards)
{
    openMedia();
    // post only queues the message; the pause happens on the next processEvents.
    dlg.post(FollowerMessage::WmpStop);
    EXPECT_TRUE(fake.calls.empty());  // posted, not sent
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls, std::vector<std::string>{"pause"});
}

TEST_F(PlayerDlgTest, OpenMediaFileUsesTheMediaFilter)
{
    std::string filter;
    auto path = settings.dir() / "clip.mp3";
    test::writeText(path, "");
    // The second function is the open chooser. It records the filter it is given and returns the
    // mp3.
    dlg.setFileChooser({nullptr, [&](const std::string&, const std::string& f) {
                            filter = f;
                            return std::optional<std::filesystem::path>(path);
                        }});
    ASSERT_TRUE(dlg.commands().trigger("file.openMedia"));
    // rfind with position 0 can only match at the start, so this checks that the filter begins
    // with the media entry.
    EXPECT_EQ(filter.rfind("Media Files|*.mpg;", 0), 0u);
    EXPECT_EQ(fake.calls.front(), "open " + path.string());
    // Media alone leaves the transcript as it was.
    EXPECT_EQ(dlg.transcript().lineCount(), 6);
}

TEST_F(PlayerDlgTest, CloseAsksTheThreeQuestionsInOrder)
{
    // With all three changes pending, three No answers bring all three questions and then close
    // without saving. OnCancel returns true.
    dlg.workspace().markModified(ScopeAll);
    prompt.answers = {Answer::No, Answer::No, Answer::No};
    EXPECT_TRUE(dlg.OnCancel());
    EXPECT_EQ(prompt.asked, (std::vector<std::string>{kTimestampsQuestion, kClipsQuestion, kRegionsQuestion}));
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(PlayerDlgTest, CancelOrAFailedSaveKeepsTheWindowOpen)
{
    dlg.workspace().markModified(ScopeAll);
    // The answers No, then Cancel: the close stops after the second question and the window stays.
    prompt.answers = {Answer::No, Answer::Cancel};
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(prompt.asked.size(), 2u);
    EXPECT_TRUE(dlg.isVisible());

    prompt.asked.clear();
    int saves = 0;
    // With this save action failing, Yes to the first question calls it once, and the close stops
    // with no further question.
    dlg.saveAsAction = [&] {
        ++saves;
        return false;
    };
    prompt.answers = {Answer::Yes};
    EXPECT_FALSE(dlg.OnCancel());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(prompt.asked.size(), 1u);

    // Questions whose change is not pending are not asked.
    prompt.asked.clear();
    // Only the regions change is still pending, so only its question is asked.
    dlg.workspace().markSaved(ScopeTimestamps | ScopeClips);
    prompt.answers = {Answer::No};
    EXPECT_TRUE(dlg.OnCancel());
    EXPECT_EQ(prompt.asked, std::vector<std::string>{kRegionsQuestion});
}

TEST_F(PlayerDlgTest, RecentTranscriptsMenu)
{
    QMenu* recent = dlg.commands().recentMenu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), kNoRecentTranscripts);
    EXPECT_FALSE(recent->actions()[0]->isEnabled());
    dlg.AddRecentTranscript("/depo/a.xml");
    dlg.AddRecentTranscript("/depo/b.xml");
    // Adding a path again moves it to the front with no copy: a, b, a gives a, b.
    dlg.AddRecentTranscript("/depo/a.xml");
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions()[0]->text(), "/depo/a.xml");
    EXPECT_EQ(recent->actions()[1]->text(), "/depo/b.xml");
    // A recent path that no longer exists gives the "cannot be found" message.
    recent->actions()[0]->trigger();
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("cannot be found."), std::string::npos);
}

TEST_F(PlayerDlgTest, ViewOptionsFlipCheckMarksAndPreferences)
{
    auto& c = dlg.commands();
    // The row count is taken first, because double spacing is expected to give exactly twice as
    // many rows.
    int rows = dlg.view().rows().rowCount();
    ASSERT_TRUE(c.trigger("view.doubleSpace"));
    EXPECT_TRUE(c.isChecked("view.doubleSpace"));
    EXPECT_EQ(preferenceValue("DoubleSpace"), "true");
    EXPECT_EQ(dlg.view().rows().rowCount(), 2 * rows);
    // The toolbar button shares the command's checked state. Triggering it turns double spacing
    // off and writes "false".
    auto* button = dlg.findChild<QAction*>("button.view.doubleSpace");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isChecked());  // the "Double Space" button is pressed
    button->trigger();
    EXPECT_EQ(preferenceValue("DoubleSpace"), "false");
    EXPECT_FALSE(c.isChecked("view.doubleSpace"));

    c.trigger("view.showTimestamps");
    EXPECT_TRUE(c.isChecked("view.showTimestamps"));
    EXPECT_NE(dlg.view().rows().text.find("00:00:01.000"), std::string::npos);
    // Showing timestamps changes the view but leaves its preference as "false".
    EXPECT_EQ(preferenceValue("ShowTimestamps"), "false");  // not written

    c.trigger("highlight.word");
    EXPECT_TRUE(c.isChecked("highlight.word"));
    EXPECT_FALSE(c.isChecked("highlight.line"));
    EXPECT_EQ(preferenceValue("HighlightingType"), "Word");
}

TEST_F(PlayerDlgTest, MenusCarryTheirTextsAndUnbuiltItemsAreDisabled)
{
    QStringList titles;
    for (QAction* a : dlg.menuBar()->actions()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"File", "&Edit", "&Options", "View", "Highlighting", "Silence", "Other", "Clip List",
                                   "Case Viewer", "Proofing", "Help"}));
    auto& c = dlg.commands();
    // In a Qt action text "&&" stands for one literal ampersand.
    EXPECT_EQ(c.action("file.savePtf")->text(), "Save as PTF && Vid");
    EXPECT_FALSE(c.action("play.play")->isEnabled());  // no media yet
    EXPECT_TRUE(c.action("file.save")->isEnabled());
    EXPECT_FALSE(c.action("file.openUrl")->isEnabled());
    EXPECT_FALSE(c.trigger("file.openUrl"));
}

TEST_F(PlayerDlgTest, EveryCommandHasAHandlerOrIsDeferredWithAReason)
{
    std::set<std::string> deferred;
    for (const DeferredCommand& d : deferredCommands()) {
        // Each deferred command needs a non-empty reason and may appear only once in the list.
        EXPECT_TRUE(d.reason && *d.reason) << d.id;
        EXPECT_TRUE(deferred.insert(d.id).second) << d.id << " deferred twice";
    }
    for (const CommandDef& def : commandTable()) {
        const bool bound = dlg.commands().isBound(def.id);
        const bool isDeferred = deferred.count(def.id) > 0;
        // Every command in the table is either bound or deferred, never both and never neither,
        // and deferred ones stay disabled.
        EXPECT_TRUE(bound != isDeferred) << def.id << (bound ? " is bound and deferred" : " has no handler");
        if (isDeferred) {
            EXPECT_FALSE(dlg.commands().action(def.id)->isEnabled()) << def.id;
        }
    }
}

TEST(CommandRegistry, UnknownIdsAndCheckMarksWithoutARuleFailAtStartUp)
{
    CommandRegistry registry;
    // An id not in the table throws on both bind and trigger. A checkable command cannot be bound
    // without its check rule, and binding the same id twice throws.
    EXPECT_THROW(registry.bind("file.noSuchCommand", [] {}), std::logic_error);
    EXPECT_THROW(registry.trigger("file.noSuchCommand"), std::logic_error);
    EXPECT_THROW(registry.bind("view.doubleSpace", [] {}), std::logic_error);  // checkable: needs its rule
    registry.bind("file.exit", [] {});
    EXPECT_THROW(registry.bind("file.exit", [] {}), std::logic_error);
}

TEST_F(PlayerDlgTest, CommandRulesFollowTheWorkspaceWithoutHandWrittenUpdates)
{
    // A second window with no transcript and no media: the save, play and undo commands are
    // disabled and triggering them fails, while Open stays available.
    CPlayerDlg empty{&fake};
    empty.setPrompt(&prompt);
    empty.OnInitDialog({});
    auto& c = empty.commands();
    c.refresh();
    for (const char* id : {"file.save", "file.saveAs", "file.saveSync", "play.play", "edit.undo", "edit.redo"})
        EXPECT_FALSE(c.action(id)->isEnabled()) << id;
    EXPECT_FALSE(c.trigger("file.save"));
    EXPECT_TRUE(c.action("file.open")->isEnabled());

    // A check mark follows its flag, however the flag changed.
    dlg.display().highlighting = HighlightingType::ThreeLines;
    dlg.commands().refresh();
    EXPECT_TRUE(dlg.commands().isChecked("highlight.threeLines"));
    EXPECT_FALSE(dlg.commands().isChecked("highlight.word"));
    empty.close();
}

TEST_F(PlayerDlgTest, SaveAsProposesTheProofedNameAndWritesTheChosenFormat)
{
    // With the transcript at depo.xml, the proposed name is depo_p.xml beside it. The chooser
    // picks filter index 5, and the save clears the timestamp flag and puts out.ptf first among
    // recent transcripts.
    dlg.transcript().path = (settings.dir() / "depo.xml").string();
    dlg.workspace().markModified(ScopeTimestamps);
    std::string proposed, filter;
    auto out = settings.dir() / "out.ptf";
    dlg.setFileChooser({[&](const std::string&, const std::string& f, const std::string& p, int* index) {
                            proposed = p;
                            filter = f;
                            *index = 5;
                            return std::optional<std::filesystem::path>(out);
                        },
                        nullptr});
    ASSERT_TRUE(dlg.commands().trigger("file.saveAs"));
    EXPECT_EQ(proposed, (settings.dir() / "depo_p.xml").string());
    EXPECT_NE(filter.find("Sanction Transcript Database (.mdb)|*.mdb|"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(out));
    EXPECT_FALSE(dlg.workspace().timestampsModified());
    EXPECT_EQ(recentTranscripts().front(), out.string());
}

TEST_F(PlayerDlgTest, SaveAsAsciiWritesPlainText)
{
    auto out = settings.dir() / "depo.txt";
    dlg.setFileChooser({[&](const std::string&, const std::string&, const std::string&, int*) {
                            return std::optional<std::filesystem::path>(out);
                        },
                        nullptr});
    ASSERT_TRUE(dlg.commands().trigger("file.saveAscii"));
    EXPECT_NE(test::readText(out).find("Margaret Smith"), std::string::npos);
}

TEST_F(PlayerDlgTest, UnwritableFolderShowsTheMessageAndAsksAgain)
{
    // The first choice lies in a folder that does not exist, which brings the read-only message
    // and a second chooser. On that second ask the filter offers only PTF files.
    auto good = settings.dir() / "elsewhere.ptf";
    int dialogs = 0;
    dlg.setFileChooser({[&](const std::string&, const std::string& f, const std::string&, int* index) {
                            ++dialogs;
                            if (index) *index = 5;
                            if (dialogs == 1) return std::optional<std::filesystem::path>(settings.dir() / "no" / "such" / "x.ptf");
                            EXPECT_EQ(f, "PTF Files|*.ptf|All files|*.*||");
                            return std::optional<std::filesystem::path>(good);
                        },
                        nullptr});
    dlg.commands().trigger("file.saveAs");
    EXPECT_EQ(dialogs, 2);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find("is a read-only directory"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(good));
}

TEST_F(PlayerDlgTest, SyncPackageSavedAndOpenedAgainKeepsTranscriptAndViewSwitches)
{
    auto package = settings.dir() / "depo.sync";
    dlg.setFileChooser({[&](const std::string&, const std::string& f, const std::string&, int*) {
                            EXPECT_EQ(f, "Sync Files|*.sync||");
                            return std::optional<std::filesystem::path>(package);
                        },
                        nullptr});
    // Double spacing is on when the package is saved and off before it is opened again. The test
    // expects reopening to turn it back on.
    dlg.commands().trigger("view.doubleSpace");
    dlg.workspace().markModified(ScopeTimestamps);
    ASSERT_TRUE(dlg.commands().trigger("file.saveSyncAs"));
    ASSERT_TRUE(std::filesystem::exists(package));
    EXPECT_FALSE(dlg.workspace().timestampsModified());

    dlg.commands().trigger("view.doubleSpace");  // off again
    int rows = dlg.view().rows().rowCount();
    // The package is read beside the window; its result arrives later.
    ASSERT_TRUE(dlg.openFileByPath(package.string())) << (prompt.messages.empty() ? "" : prompt.messages.back());
    // The package opens in the background: jobsRunning is polled for up to 30 s before the
    // transcript is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.jobsRunning(); }, 30000));
    EXPECT_TRUE(prompt.messages.empty()) << prompt.messages.front();
    EXPECT_EQ(dlg.workspace().packagePath(), package);
    EXPECT_EQ(dlg.transcript().lineCount(), 6);
    EXPECT_EQ(dlg.transcript().lines.lineText[3], "Margaret Smith");
    EXPECT_TRUE(dlg.display().options.doubleSpace);
    EXPECT_TRUE(dlg.commands().isChecked("view.doubleSpace"));
    EXPECT_EQ(dlg.view().rows().rowCount(), 2 * rows);
}

// Work that reports progress must not find other handlers running inside it
// (a timer, a queued result, a close): the dialog only draws what it is told.
TEST(LoadingDialogTest, ReportingProgressRunsNoOtherHandler)
{
    // The zero timer and the queued call would both run if setProgress or setCaption processed
    // events. fired staying 0 over 1001 progress calls shows that they do not.
    CLoadingDlg loading;
    int fired = 0;
    QTimer::singleShot(0, &loading, [&] { ++fired; });
    QMetaObject::invokeMethod(&loading, [&] { ++fired; }, Qt::QueuedConnection);
    loading.setCaption("Reading package");
    for (long long done = 0; done <= 1000; ++done) loading.setProgress(done, 1000);
    loading.setCaption("Parsing transcript");
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(loading.caption(), "Parsing transcript");
    // Both run once control is back in the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 2; }, 1000));
}

TEST_F(PlayerDlgTest, ShiftTimestampsDownMovesEachLineTimeOneLine)
{
    // Each line takes the time of the line above it and the first keeps 1000, giving 1000, 1000,
    // 2000, 3000, 4000, 5000.
    ASSERT_TRUE(dlg.commands().trigger("timestamps.shiftDown"));
    const auto& times = dlg.transcript().lines.lineTime;
    EXPECT_EQ(times[0], 1000);
    EXPECT_EQ(times[1], 1000);
    EXPECT_EQ(times[5], 5000);
    EXPECT_TRUE(dlg.workspace().timestampsModified());
}

struct HighlightCase {
    HighlightingType type;
    const char* expected;  // selected text once the media reaches 3.25 s
};

class FollowerHighlight : public PlayerDlgTest, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(FollowerHighlight, FollowerMovesTheHighlightToTheSpokenLine)
{
    openMedia();
    // Maps each type to its command id; the None branch exists but no case below uses it.
    dlg.commands().trigger(GetParam().type == HighlightingType::Word         ? "highlight.word"
                           : GetParam().type == HighlightingType::ThreeLines ? "highlight.threeLines"
                           : GetParam().type == HighlightingType::None       ? "highlight.none"
                                                                             : "highlight.line");
    // Three timer ticks before and after the 3250 ms advance. 3250 falls between 3000 and 4000, so
    // the spoken line is transcript line index 2.
    for (int i = 0; i < 3; ++i) dlg.onFollowerTimer();
    fake.advance(3250);
    for (int i = 0; i < 3; ++i) dlg.onFollowerTimer();
    std::string expected = GetParam().expected;
    // Line highlighting expects row 2 whole. ThreeLines expects rows 1 to 3 joined by newlines,
    // the spoken row with one row on each side.
    if (GetParam().type == HighlightingType::Line) expected = std::string(dlg.view().rows().row(2));
    if (GetParam().type == HighlightingType::ThreeLines)
        expected = std::string(dlg.view().rows().row(1)) + "\n" + std::string(dlg.view().rows().row(2)) + "\n" +
                   std::string(dlg.view().rows().row(3));
    EXPECT_EQ(selectedText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Types, FollowerHighlight,
                         ::testing::Values(HighlightCase{HighlightingType::Word, "your"},
                                           HighlightCase{HighlightingType::Line, ""},
                                           HighlightCase{HighlightingType::ThreeLines, ""}));

/// A transcript opened in the window and saved as Deposition XML gives the
/// bytes quillmark-cli's convert writes from the same file.
class WindowAndCliSaveTheSameBytes : public PlayerDlgTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WindowAndCliSaveTheSameBytes, DepositionXml)
{
    const std::string name = GetParam();
    // For "build/" names, substr(5) keeps the slash, so "build/sample/sample.xml" becomes the
    // binary dir plus "/sample/sample.xml".
    const std::filesystem::path input = name.starts_with("build/")
                                            ? std::string(QUILLMARK_BINARY_DIR) + name.substr(5)
                                            : std::string(QUILLMARK_SOURCE_DIR) + "/" + name;
    if (!std::filesystem::exists(input)) GTEST_SKIP() << input << " is made with the build";
    const auto fromWindow = settings.dir() / "window.xml";
    const auto fromCli = settings.dir() / "cli.xml";
    // Without a player nothing plays, so no playing time is counted into the file;
    // without the start-up the follower's timer does not run either (its first
    // run moves the first spoken line, as playback starts).
    CPlayerDlg window;
    window.setPrompt(&prompt);
    ASSERT_TRUE(window.openFileByPath(input.string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.jobsRunning(); }, 30000));
    ASSERT_GT(window.transcript().lineCount(), 0) << (prompt.messages.empty() ? "" : prompt.messages.back());
    window.setFileChooser({[&](const std::string&, const std::string&, const std::string&, int* index) {
                               *index = 2;  // "Vantrel XML"
                               return std::optional<std::filesystem::path>(fromWindow);
                           },
                           nullptr});
    ASSERT_TRUE(window.commands().trigger("file.saveAs"));
    window.close();
    // The CLI writes the same format through --filter 2. Its output is discarded, and std::system
    // returns 0 when the command succeeds.
    const std::string command = std::string(QUILLMARK_CLI) + " convert '" + input.string() + "' '" +
                                fromCli.string() + "' --filter 2 > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string a = test::readText(fromWindow), b = test::readText(fromCli);
    // mismatch finds the first differing byte, and the message shows up to 80 bytes from there in
    // each file.
    auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(a == b) << "first difference at byte " << (diff.first - a.begin()) << ": window \""
                        << std::string(diff.first, std::min(diff.first + 80, a.end())) << "\" cli \""
                        << std::string(diff.second, std::min(diff.second + 80, b.end())) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WindowAndCliSaveTheSameBytes,
                         ::testing::Values("build/sample/sample.xml", "tests/transcript/data/sample_deposition.xml",
                                           "tests/transcript/data/stop_paren_and_cr_line_ends.xml",
                                           "tests/transcript/data/speaker_with_text_after.xml",
                                           "tests/formats/data/xml_round_trip.xml",
                                           "tests/formats/data/capital_page_headers.txt",
                                           "tests/formats/data/time_tokens.txt",
                                           "tests/formats/data/ptf_keys_modulo_page.ptf"));

TEST_F(PlayerDlgTest, DoubleClickSeeksToTheWord)
{
    openMedia();
    const auto& rows = dlg.view().rows();
    // wordStart[8] is the offset of "state". The row's y is its index, minus the top visible row,
    // times the row height, plus 2 px to land inside it.
    std::int32_t offset = rows.wordStart[8];  // "state"
    QPoint at(0, (rows.rowAt(offset) - dlg.view().topRow()) * dlg.view().rowHeight() + 2);
    // Find the x of the word by probing the row.
    for (int x = 0; x < 2000; x += 2) {
        if (dlg.view().offsetAt(QPoint(x, at.y())) >= offset) {
            at.setX(x + 1);
            break;
        }
    }
    QTest::mouseDClick(dlg.view().viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(called("seekSeconds 3200"));
}

TEST_F(PlayerDlgTest, OpeningATranscriptCutShortSaysSoAndShowsWhatWasRead)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DEPOSITION>\r\n"
                            "<PAGE pbk=\"T\" T=\"0\" n=\"1\" a=\"1\">\r\n"
                            "<LINE pbk=\"T\" T=\"100\" n=\"1\"> Q. Where were you?</LINE>\r\n"
                            "<LINE pbk=\"T\" T=\"900\" n=\"2\"> \r\n<W pbk=\"T\"> <w> At </w> <t>900</t>";
    auto path = settings.dir() / "cut.xml";
    test::writeText(path, xml);
    ASSERT_TRUE(dlg.openFileByPath(path.string())) << (prompt.messages.empty() ? "" : prompt.messages.back());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.jobsRunning(); }, 30000));
    EXPECT_EQ(dlg.transcript().lineCount(), 2);
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_NE(prompt.messages[0].find(path.string() + ":6: The file ends inside a <LINE> element"), std::string::npos)
        << prompt.messages[0];
    // The cut file must be left byte for byte as it was written.
    EXPECT_EQ(test::readText(path), xml) << "reading never writes";
}

}  // namespace
}  // namespace qm::gui
