// The workspace both front ends drive: core commands recorded for undo, the
// modified flags following undo and saves, the close questions, and packages.
#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"
#include "timestamps/transcript_builder.h"
#include "workspace/workspace.h"

namespace qm {
namespace {

// Six lines, two of them without a time, in a 20,000 ms medium. The prompt answers yes unless a
// test swaps it.
class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws.setPrompt(&prompt);
        ws.transcript() = test::makeTranscript(
            {{"Good morning", 1000}, {"Good morning to you", 2000}, {"Please state your name", kNoTime},
             {"Margaret Smith", kNoTime}, {"And your address", 9000}, {"Ten Harbor Road", 12000}});
        // Called after the transcript is assigned in place, so the workspace takes up the new
        // transcript.
        ws.transcriptReplaced();
        ws.timestamps().mediaDuration = 20000;
    }

    // Declared before ws, so the scratch settings exist while the workspace is built and outlive
    // it.
    test::IsolatedSettings settings;
    ScriptedPrompt prompt{true};
    Workspace ws;
};

TEST_F(WorkspaceTest, FirstSpokenLineIsTheCoreCommandAndUndoesExactly)
{
    // A snapshot of all times, compared whole after the undo.
    const TranscriptTimes before = TranscriptTimes::of(ws.transcript());
    const int word = ws.transcript().lines.lineFirstWord[1];
    ASSERT_TRUE(ws.changeFirstSpokenLine(word));
    EXPECT_EQ(prompt.lastQuestion, kChangeFirstSpokenQuestion);
    EXPECT_EQ(ws.transcript().firstSpokenLine, 1);
    EXPECT_TRUE(ws.timestampsModified());
    EXPECT_EQ(ws.undoStack().undoText(), "Change First Spoken Line");

    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(TranscriptTimes::of(ws.transcript()), before);
    EXPECT_FALSE(ws.timestampsModified());  // every change since loading is undone
    ASSERT_TRUE(ws.redo());
    EXPECT_EQ(ws.transcript().firstSpokenLine, 1);
    EXPECT_TRUE(ws.timestampsModified());

    // Saved, then undone: modified again.
    ws.markSaved(ScopeAll);
    EXPECT_FALSE(ws.timestampsModified());
    ws.undo();
    EXPECT_TRUE(ws.timestampsModified());
}

TEST_F(WorkspaceTest, ADeclinedCommandRecordsNothing)
{
    // A declined question leaves no undo entry and no modified flag.
    ScriptedPrompt no{false};
    ws.setPrompt(&no);
    EXPECT_FALSE(ws.changeFirstSpokenLine(ws.transcript().lines.lineFirstWord[1]));
    EXPECT_FALSE(ws.undoStack().canUndo());
    EXPECT_FALSE(ws.modified());
}

/// Records which save ran; each answers `succeeds`.
struct Saves {
    std::vector<std::string> ran;
    bool succeeds = true;
    // Both saves record their name and return succeeds, so a test can make a save fail.
    CloseSaves closeSaves()
    {
        return {[this] {
                    ran.push_back("transcript");
                    return succeeds;
                },
                [this] {
                    ran.push_back("package");
                    return succeeds;
                }};
    }
};

/// Answers from a list and records the questions.
class ListPrompt : public ScriptedPrompt {
public:
    std::vector<Answer> answers;
    std::vector<std::string> asked;
    // Answers are used front first; once the list is empty every further question gets No.
    Answer askYesNoCancel(const std::string&, const std::string& text) override
    {
        asked.push_back(text);
        Answer a = answers.empty() ? Answer::No : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    }
};

TEST_F(WorkspaceTest, CloseQuestionsComeInOrderAndCancelOrAFailedSaveKeepsEverything)
{
    ListPrompt ask;
    ws.setPrompt(&ask);
    Saves saves;
    // With every part modified all three questions come, in order. Three Nos close without running
    // any save.
    ws.markModified(ScopeAll);
    ask.answers = {Answer::No, Answer::No, Answer::No};
    EXPECT_TRUE(ws.confirmClose(saves.closeSaves()));
    EXPECT_EQ(ask.asked, (std::vector<std::string>{kUnsavedTimestampsQuestion, kUnsavedClipsQuestion,
                                                   kUnsavedRegionsQuestion}));

    ask.asked.clear();
    // Cancel at the second question stops the close, so the third question is never asked.
    ask.answers = {Answer::No, Answer::Cancel};
    EXPECT_FALSE(ws.confirmClose(saves.closeSaves()));
    EXPECT_EQ(ask.asked.size(), 2u);

    // Yes runs the transcript save, which fails. The close is refused, only that save has run, and
    // the flags stay set.
    saves.succeeds = false;
    ask.answers = {Answer::Yes};
    EXPECT_FALSE(ws.confirmClose(saves.closeSaves()));
    EXPECT_EQ(saves.ran, std::vector<std::string>{"transcript"});
    EXPECT_TRUE(ws.modified());
}

TEST_F(WorkspaceTest, TimestampsOfATranscriptFromAPackageAreSavedIntoThePackage)
{
    ListPrompt ask;
    ws.setPrompt(&ask);
    // With a package path set, Yes to the timestamps question runs the package save instead of the
    // transcript save.
    ws.setPackagePath(settings.dir() / "depo.sync");
    ws.markModified(ScopeTimestamps);
    Saves saves;
    ask.answers = {Answer::Yes};
    EXPECT_TRUE(ws.confirmClose(saves.closeSaves()));
    EXPECT_EQ(saves.ran, std::vector<std::string>{"package"});
}

TEST_F(WorkspaceTest, APackageSavedAndOpenedAgainKeepsTheWorkingSetAndClearsTheFlags)
{
    ASSERT_TRUE(ws.clips().addClip("opening", "1:1:1", "1:2:2"));
    ws.markModified(ScopeClips);
    const auto path = settings.dir() / "depo.sync";
    auto written = ws.savePackage(path);
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_TRUE(written->written);
    EXPECT_FALSE(ws.modified());
    EXPECT_EQ(ws.packagePath(), path);

    Workspace again;
    SyncReadOptions options;
    options.recentFolders = std::vector<std::filesystem::path>{};
    auto read = again.openPackage(path, options);
    ASSERT_TRUE(read) << read.error().describe();
    EXPECT_EQ(again.packagePath(), path);
    EXPECT_EQ(again.transcript().lineCount(), 6);
    ASSERT_EQ(again.clips().clipCount(), 1);
    EXPECT_EQ(again.clips().clip(0).clipName, "opening");
    EXPECT_FALSE(again.modified());
}

// ws saves twice to the same path, and the second save passes because the stamp follows ws's own
// saves. After the tool saves its own change, ws's third save is refused and the tool's clip stays
// in the file.
TEST_F(WorkspaceTest, SavingOverAPackageAnotherProgramChangedIsRefused)
{
    const auto path = settings.dir() / "depo.sync";
    ASSERT_TRUE(ws.savePackage(path));
    // Saved again from here: the stamp follows our own saves.
    ASSERT_TRUE(ws.clips().addClip("ours", "1:1:1", "1:2:2"));
    ASSERT_TRUE(ws.savePackage(path));

    // A tool adds a clip to the package meanwhile.
    Workspace tool;
    SyncReadOptions options;
    options.recentFolders = std::vector<std::filesystem::path>{};
    ASSERT_TRUE(tool.openPackage(path, options));
    ASSERT_TRUE(tool.clips().addClip("theirs", "1:3:1", "1:4:2"));
    ASSERT_TRUE(tool.savePackage(path));

    ASSERT_TRUE(ws.clips().addClip("ours too", "1:5:1", "1:6:2"));
    auto refused = ws.savePackage(path);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("Another program has changed this package"), std::string::npos);
    Workspace check;
    ASSERT_TRUE(check.openPackage(path, options));
    // findClip gives an index of 0 or more when the clip is found.
    EXPECT_GE(check.clips().findClip("theirs"), 0) << "the tool's change is still there";
    // Under another name the window's working set is kept as well.
    EXPECT_TRUE(ws.savePackage(settings.dir() / "mine.sync"));
}

}  // namespace
}  // namespace qm
