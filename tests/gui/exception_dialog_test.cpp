// The exception report's dialog in the real main window: Continue leaves the
// transcript as it was, Exit closes through the normal close path, Restart
// starts a second instance without arguments before the first one closes, and
// a report from a worker thread asks on the window's thread.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <thread>

#include "app/exception_report.h"
#include "gui/exception_caught_dlg.h"
#include "gui/player_dlg.h"
#include "gui/report_exception.h"
#include "modal_clicker.h"
#include "playback/fake_media_player.h"
#include "sample_transcripts.h"
#include "support/paths.h"
#include "testsupport/temp_dir.h"

namespace qm::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets a real main window on the fake player, showing a two-line transcript and set up
// to receive exception reports, plus a restart script in an isolated settings folder.
class ExceptionDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg.OnInitDialog({});
        dlg.show();
        dlg.transcript() = test::makeTranscript({{1, 1, "Good morning", 1000, "Q:"}, {1, 2, "Good morning to you", 2000, "A:"}});
        dlg.transcriptLoaded();
        // Makes this window the one that asks the user. TearDown passes nullptr again, so a later
        // test's report never reaches a window that is already closed.
        installExceptionReporting(&dlg);
        exceptionReporter().setSender({});
        // A restart starts this script, which notes its arguments.
        test::writeText(restartScript, "#!/bin/sh\necho \"$#\" > '" + restartMarker.string() + "'\n");
        // The file mode must include execute bits for the restart to start the script: 0755 gives
        // the owner read, write and execute, and everyone else read and execute.
        fs::permissions(restartScript, fs::perms(0755));
        // Restart then runs the script, so the marker file it writes is the only sign that a
        // second instance started.
        exceptionReporter().setProgramPath(restartScript.string());
    }
    void TearDown() override
    {
        // The reporting hook and the program path are cleared before the window closes, so nothing
        // set here carries into the next test.
        installExceptionReporting(nullptr);
        exceptionReporter().setProgramPath({});
        dlg.close();
    }
    // A handler that works on a copy of the transcript, then fails.
    void runFailingCommand()
    {
        // guarded reports the exception the lambda throws, and that report shows the modal dialog.
        // The changed copy is dropped, which is why Continue must leave the window's two lines as
        // they were.
        guarded("OnFailingCommand", [this] {
            Transcript copy = dlg.transcript();
            copy.appendLine(3, 1, "never kept");
            throw std::runtime_error("failed halfway");
        });
    }
    void settle()
    {
        // Ten rounds of event processing with 5 ms sleeps, about 50 ms in all. That gives the
        // clicker's 20 ms timer time to fire and lets any posted close run.
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
    }

    // Members are built in order and destroyed in reverse. The settings folder exists before the
    // two paths below are built from it, and it outlives the window.
    test::IsolatedSettings settings;
    FakeMediaPlayer fake;
    CPlayerDlg dlg{&fake};
    fs::path restartScript = settings.dir() / "restarted program";
    fs::path restartMarker = settings.dir() / "restarted";
};

TEST_F(ExceptionDialogTest, ContinueReturnsWithTheTranscriptUnchanged)
{
    const int lines = dlg.transcript().lineCount();
    // The clicker must exist before the command fails: the dialog is modal, and runFailingCommand
    // returns only after the clicker's timer presses a button.
    test::ModalClicker clicker("Continue");
    runFailingCommand();
    settle();
    EXPECT_EQ(clicker.clicks, 1);
    EXPECT_EQ(clicker.dialogClass, "qm::gui::CExceptionCaughtDlg");
    EXPECT_TRUE(clicker.dialogText.startsWith("An exception was caught in the Quillmark."));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.transcript().lineCount(), lines);
    EXPECT_FALSE(fs::exists(restartMarker));
    // The report also writes the source file and line it was raised from to the debug log.
    EXPECT_NE(test::readText(debugLogPath()).find("Exception caught in file: exception_dialog_test.cpp at line "),
              std::string::npos);
}

TEST_F(ExceptionDialogTest, ExitClosesThroughTheNormalClosePath)
{
    test::ModalClicker clicker("Exit");
    runFailingCommand();
    settle();
    EXPECT_EQ(clicker.clicks, 1);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(fs::exists(restartMarker));
}

TEST_F(ExceptionDialogTest, RestartStartsASecondInstanceWithoutArgumentsBeforeClosing)
{
    test::ModalClicker clicker("Restart");
    // This returns once Restart is clicked. The close is only posted, so the window is still shown
    // here.
    runFailingCommand();
    // The close is posted; the second instance is already on its way.
    EXPECT_TRUE(dlg.isVisible());
    // Waits up to 250 × 20 ms = 5 s for the script's marker. No events are processed in this loop,
    // so the posted close cannot run yet.
    for (int i = 0; i < 250 && !fs::exists(restartMarker); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(dlg.isVisible());
    // The script writes $#, its argument count, so "0\n" means the second instance got no
    // arguments.
    EXPECT_EQ(test::readText(restartMarker), "0\n");
    settle();
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(ExceptionDialogTest, WorkerThreadReportAsksOnTheWindowsThread)
{
    test::ModalClicker clicker("Continue");
    std::atomic<bool> done {false};
    // Starts as Exit, so a Continue result can only come from the clicked dialog.
    ExceptionChoice choice = ExceptionChoice::Exit;
    std::thread worker([&] {
        choice = qm::ReportException(__FILE__, __LINE__, true);
        done = true;
    });
    // The main thread keeps processing events, up to 500 × 10 ms, so the worker's report can be
    // shown and answered on the window's thread.
    for (int i = 0; i < 500 && !done; ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(10ms);
    }
    worker.join();
    EXPECT_EQ(clicker.clicks, 1);
    EXPECT_TRUE(clicker.onMainThread);
    EXPECT_EQ(choice, ExceptionChoice::Continue);
    EXPECT_TRUE(dlg.isVisible());
}

TEST(ExceptionCaughtDlg, ClosingItAnyOtherWayIsContinue)
{
    int choice = 0;
    CExceptionCaughtDlg dialog(nullptr, &choice);
    // Fires once exec has entered its loop. reject closes the dialog the way Escape or the title
    // bar would.
    QTimer::singleShot(50, &dialog, [&] { dialog.reject(); });
    dialog.exec();
    EXPECT_EQ(choice, int(ExceptionChoice::Continue));
}

}  // namespace
}  // namespace qm::gui
