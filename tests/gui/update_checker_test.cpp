// The main program's update check in the real window: the title while it
// runs, no update when nothing differs or the service is unreachable, the
// question, and the updater started with "-update" once the window closed.
#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <future>

#include "../updater/memory_update_source.h"
#include "gui/player_dlg.h"
#include "playback/fake_media_player.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"
#include "updater/file_digest.h"

namespace qm::gui {
namespace {

namespace fs = std::filesystem;

// Answers every yes/no question with `answer` and every yes/no/cancel question with No, recording
// each question and message text.
struct ScriptedPrompt : UserPrompt {
    bool answer = true;
    std::vector<std::string> asked, messages;
    bool askYesNo(const std::string&, const std::string& text) override
    {
        asked.push_back(text);
        return answer;
    }
    Answer askYesNoCancel(const std::string&, const std::string& text) override
    {
        asked.push_back(text);
        return Answer::No;
    }
    void showMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    std::optional<fs::path> locateFile(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> askText(const std::string&, const std::string&, const std::string&) override { return {}; }
};

// Holds the list back until the test lets it go, to see the window meanwhile.
struct GatedSource : test::MemoryUpdateSource {
    std::shared_future<void> gate;
    Result<std::string> fileListText() override
    {
        // Holds up the list fetch only when a gate has been set. The test can then look at the
        // window while the check is still in progress.
        if (gate.valid()) gate.wait();
        return MemoryUpdateSource::fileListText();
    }
};

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copy "d" has the installed file's content, so the listed digest matches the
        // installed Quillmark until a test rewrites it.
        fs::create_directories(install);
        test::writeText(install / "Quillmark", "installed");
        test::writeText(dir / "d", "installed");
        source->listText = "Quillmark " + localDigest(dir / "d") + "\r\n";
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({});
        dlg.show();
        UpdateChecker& checker = dlg.updateChecker();
        checker.directory = install;
        // Every check gets the same shared source, so the test's changes to reachable or the gate
        // reach the checker.
        checker.sourceFactory = [this] { return source; };
        // The updater is recorded, not launched, together with whether the window was still
        // visible at that moment.
        checker.startUpdater = [this](const std::string& file, const std::string& parameters) -> Status {
            started.push_back(file + " " + parameters);
            startedWhileVisible = dlg.isVisible();
            return {};
        };
    }
    bool runCheck(bool ask = true, bool tell = false)
    {
        // The spy is made before the call so a signal emitted during it is not lost. The check
        // counts as true only when exactly one checkFinished arrived carrying true.
        QSignalSpy finished(&dlg.updateChecker(), &UpdateChecker::checkFinished);
        dlg.updateChecker().CheckForUpdates(ask, tell);
        EXPECT_TRUE(finished.wait(10000));
        return finished.count() == 1 && finished.at(0).at(0).toBool();
    }

    test::IsolatedSettings settings;
    test::TempDir dir;
    fs::path install = dir / "bin";
    std::shared_ptr<GatedSource> source = std::make_shared<GatedSource>();
    ScriptedPrompt prompt;
    FakeMediaPlayer fake;
    CPlayerDlg dlg{&fake};
    std::vector<std::string> started;
    // Starting at true means a false reading proves the window hid before the updater was started.
    bool startedWhileVisible = true;
};

TEST_F(UpdateCheckerTest, NothingDifferentLeavesTheProgramRunning)
{
    const QString title = dlg.windowTitle();
    std::promise<void> release;
    source->gate = release.get_future().share();
    QSignalSpy finished(&dlg.updateChecker(), &UpdateChecker::checkFinished);
    dlg.updateChecker().CheckForUpdates(true);
    // While the check is held at the gate, the title carries the updating suffix. Once the check
    // finishes, the old title comes back.
    EXPECT_EQ(dlg.windowTitle(), title + " -- Updating Quillmark . . .");
    EXPECT_TRUE(dlg.updateChecker().running());
    release.set_value();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(dlg.windowTitle(), title);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(UpdateCheckerTest, UnreachableServiceChangesNothingAndTheMenuSaysSo)
{
    // With the service unreachable, the silent start-up check shows nothing, while the check that
    // reports results shows one error message.
    source->reachable = false;
    EXPECT_FALSE(runCheck());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(prompt.messages.empty()) << "the start-up check is silent";
    EXPECT_FALSE(runCheck(true, true));
    ASSERT_EQ(prompt.messages.size(), 1u);
    EXPECT_TRUE(prompt.messages[0].starts_with("Unable to check for updates: "));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(UpdateCheckerTest, DifferingFileAsksThenClosesAndStartsTheUpdater)
{
    // The new content changes the installed file's digest, so it no longer matches the list and
    // the update question is asked.
    test::writeText(install / "Quillmark", "older build");
    prompt.answer = false;
    EXPECT_FALSE(runCheck());
    EXPECT_EQ(prompt.asked, std::vector<std::string>{"Updates are available. Would you like to download them?"});
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(dlg.isVisible());

    prompt.answer = true;
    EXPECT_TRUE(runCheck());
    ASSERT_EQ(started.size(), 1u);
    // The updater is started from the install directory with "-update", only after the window has
    // closed.
    EXPECT_EQ(started[0], (install / "QuillmarkUpdater").string() + " -update");
    EXPECT_FALSE(startedWhileVisible) << "the window closed through its close path first";
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(UpdateCheckerTest, CancelledCloseQuestionKeepsTheProgramAndStartsNoUpdater)
{
    test::writeText(install / "Quillmark", "older build");
    // With unsaved changes, closing asks a three-way question. Cancel stops the close, so the
    // updater is never started.
    dlg.workspace().markModified(ScopeTimestamps);
    struct CancellingPrompt : ScriptedPrompt {
        Answer askYesNoCancel(const std::string&, const std::string& text) override
        {
            asked.push_back(text);
            return Answer::Cancel;
        }
    } cancelling;
    dlg.setPrompt(&cancelling);
    EXPECT_FALSE(runCheck());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(dlg.isVisible());
    dlg.workspace().markSaved(ScopeAll);
}

}  // namespace
}  // namespace qm::gui
