// Clips and suppressed regions in the window under the offscreen platform:
// the view's mouse selection, the clip list pane and its dialogs driven by
// their own buttons, and undo and redo of every change.
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QCheckBox>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "clips/clip_table.h"
#include "export_test_support.h"
#include "gui/clips/export_clips_dlg.h"
#include "gui/clips/export_progress_dlg.h"
#include "gui/clips/batch_clip_add_dlg.h"
#include "gui/clips/clip_controller.h"
#include "gui/clips/clip_list_pane.h"
#include "gui/clips/playback_region_selector.h"
#include "gui/player_dlg.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/fake_media_player.h"
#include "recording_prompt.h"
#include "sample_transcripts.h"
#include "testsupport/temp_dir.h"

namespace qm::gui {
namespace {

/// Runs `act` on the next modal dialog of type D once it shows; the code that
/// opens it runs after this call.
template <class D>
void whenDialogOpens(std::function<void(D&)> act)
{
    // The timer has no parent, so it deletes itself once it has fired. It polls every 10 ms
    // because the code that opens the dialog blocks in the dialog's own event loop, and this call
    // must come first for that reason.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        // Stopping before act runs keeps the callback to one run even when act spins the event
        // loop (clicking OK, waiting), which would otherwise fire the timer again on the same
        // dialog.
        timer->stop();
        timer->deleteLater();
        act(*dialog);
    });
    timer->start();
}

void clickOk(QDialog& dialog)
{
    // Takes the first button box among the dialog's children, so the dialog must have one with an
    // Ok button.
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void typeInto(QLineEdit* edit, const QString& text)
{
    // Selecting everything first makes the typed text replace the field's content, not add to it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

class ClipsGuiTest : public ::testing::Test {
protected:
    void load(Transcript t)
    {
        // The prompt has to be in place before OnInitDialog, and the transcript goes in only after
        // the window is shown. The clip pane is opened last so that paneRows and the pane's
        // buttons can be used.
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({});
        dlg.resize(1100, 700);
        dlg.show();
        dlg.transcript() = std::move(t);
        dlg.transcriptLoaded();
        dlg.clipController().showPane(true);
    }
    void TearDown() override
    {
        // Answers No to up to three questions close may still ask, such as saving unsaved clips,
        // so tearing down never waits on a prompt.
        prompt.answers = {Answer::No, Answer::No, Answer::No};
        dlg.close();
    }

    /// The point of the viewport over a text offset (scrolled into view).
    QPoint pointAt(std::int32_t offset)
    {
        TranscriptView& view = dlg.view();
        int row = view.rows().rowAt(offset);
        // Scrolls when the row is above the top or on the last, partly shown visible row, putting
        // it 3 rows below the top (never above row 0).
        if (row < view.topRow() || row >= view.topRow() + view.visibleRows() - 1) view.setTopRow(std::max(0, row - 3));
        int y = (row - view.topRow()) * view.rowHeight() + view.rowHeight() / 2;
        // Scans right along the row's middle for the first x whose offset passes the target and
        // returns the pixel before it; if offsetAt first exceeds it at x = 40, the result is x =
        // 39. If it never does, x = 0 is returned.
        for (int x = 0; x < 3000; ++x)
            if (view.offsetAt(QPoint(x, y)) > offset) return {std::max(0, x - 1), y};
        return {0, y};
    }
    /// Drags the mouse from the first character of word w1 to the last of word w2.
    void dragOverWords(int w1, int w2)
    {
        const ViewRows& rows = dlg.view().rows();
        QPoint from = pointAt(rows.wordStart[std::size_t(w1)]);
        QTest::mousePress(dlg.view().viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // wordEnd is one past the word's last character, hence the − 1, so the drag ends inside
        // the word.
        QPoint to = pointAt(rows.wordEnd[std::size_t(w2)] - 1);
        QTest::mouseMove(dlg.view().viewport(), to);
        QTest::mouseRelease(dlg.view().viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }
    int firstWordOf(int page, int line) const
    {
        const Transcript& t = const_cast<CPlayerDlg&>(dlg).transcript();
        // A linear search over all lines by page and line number; −1 when no line matches.
        for (int l = 0; l < t.lineCount(); ++l)
            if (t.lines.linePage[std::size_t(l)] == page && int(t.lines.lineNumber[std::size_t(l)]) == line)
                return t.lines.lineFirstWord[std::size_t(l)];
        return -1;
    }
    int lastWordOf(int page, int line) const
    {
        const Transcript& t = const_cast<CPlayerDlg&>(dlg).transcript();
        for (int l = 0; l < t.lineCount(); ++l)
            if (t.lines.linePage[std::size_t(l)] == page && int(t.lines.lineNumber[std::size_t(l)]) == line)
                return t.lines.lineLastWord[std::size_t(l)];
        return -1;
    }
    QStringList paneRows()
    {
        QStringList rows;
        ClipListPane& pane = dlg.clipController().pane();
        for (int r = 0; r < pane.rowCount(); ++r) rows << pane.rowText(r);
        return rows;
    }
    // Undo and redo go through the view's keyboard shortcuts (Ctrl+Z, Ctrl+Shift+Z), so the
    // shortcut wiring is tested along with the commands.
    void undo() { QTest::keyClick(&dlg.view(), Qt::Key_Z, Qt::ControlModifier); }
    void redo() { QTest::keyClick(&dlg.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    ClipListPane& pane() { return dlg.clipController().pane(); }
    /// A double-click as a mouse makes it: press and release, then the second press.
    void doubleClickRow(int row)
    {
        QListWidget* list = pane().list();
        QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Members are built in order, so the player and the prompt exist before dlg, which is given
    // the fake player, and dlg is destroyed first.
    test::IsolatedSettings settings;
    FakeMediaPlayer fake;
    test::RecordingPrompt prompt;
    CPlayerDlg dlg{&fake};
};

TEST_F(ClipsGuiTest, DraggedSelectionBecomesANamedClipThatUndoTakesBack)
{
    load(test::makeLongTranscript(2));
    dragOverWords(firstWordOf(1, 20), lastWordOf(1, 23));
    whenDialogOpens<CPlaybackRegionSelector>([](CPlaybackRegionSelector& d) {
        EXPECT_EQ(d.nameEdit()->text(), "untitled");
        EXPECT_EQ(d.startEdit()->text(), "1:20:1");
        EXPECT_EQ(d.endEdit()->text(), "1:23:11");
        typeInto(d.nameEdit(), "Testimony");
        clickOk(d);
    });
    ASSERT_TRUE(dlg.commands().trigger("other.addClip"));
    EXPECT_EQ(paneRows(), QStringList{"Testimony (1:20:1 - 1:23:11)"});
    EXPECT_TRUE(dlg.workspace().clipsModified());
    // The clip's words are marked in the view.
    const ViewRows& rows = dlg.view().rows();
    EXPECT_NE(dlg.view().backgroundAt(rows.wordStart[std::size_t(firstWordOf(1, 21))]), 0xffffffff);
    EXPECT_EQ(dlg.view().backgroundAt(rows.wordStart[std::size_t(firstWordOf(1, 24))]), 0xffffffff);

    undo();
    EXPECT_TRUE(paneRows().isEmpty());
    // Undoing the only change also clears the modified flag, not just the pane's row.
    EXPECT_FALSE(dlg.workspace().clipsModified());
    EXPECT_EQ(dlg.view().backgroundAt(rows.wordStart[std::size_t(firstWordOf(1, 21))]), 0xffffffff);
    redo();
    EXPECT_EQ(paneRows(), QStringList{"Testimony (1:20:1 - 1:23:11)"});
}

TEST_F(ClipsGuiTest, DuplicateNameIsRefusedAndTheDialogStaysOpen)
{
    load(test::makeLongTranscript(2));
    // An end without a word, such as "1:3", reaches the line's last word, which the pane shows as
    // 1:3:11.
    ASSERT_TRUE(dlg.clips().addClip("Cross", "1:2:1", "1:3").has_value());
    bool stayedOpen = false;
    whenDialogOpens<CPlaybackRegionSelector>([&](CPlaybackRegionSelector& d) {
        typeInto(d.nameEdit(), "Cross");
        typeInto(d.startEdit(), "1:5:1");
        typeInto(d.endEdit(), "1:6");
        // The first OK repeats the name "Cross", so the error is shown and the dialog must still
        // be open; the second OK, after renaming, goes through.
        clickOk(d);
        stayedOpen = d.isVisible();
        typeInto(d.nameEdit(), "Redirect");
        clickOk(d);
    });
    QTest::mouseClick(pane().button("clipNew"), Qt::LeftButton);
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.front(), "Error: That clip name is already in use.  Please choose another.");
    EXPECT_EQ(paneRows(), (QStringList{"Cross (1:2:1 - 1:3:11)", "Redirect (1:5:1 - 1:6:12)"}));
}

TEST_F(ClipsGuiTest, BatchOfDescriptionsAddsTheRightClipsAsOneUndoableChange)
{
    load(test::makeLongTranscript(14));
    whenDialogOpens<CBatchClipAddDlg>([](CBatchClipAddDlg& d) {
        EXPECT_TRUE(d.help()->text().contains("page:line[:word]-[page:]line[:word][, clip name]"));
        EXPECT_TRUE(d.help()->text().contains("page.line+page.line[, clip name]"));
        EXPECT_TRUE(d.editor()->toolTip().startsWith("Syntax:\npage:line[:word]-[page:]line[:word][, clip name]"));
        // Only three rows come out: "12-14" and "hello" add no clip. "12:5-14" has no name, so its
        // clip is named by its range, and "3.10+4.2" gives 3:10:1 to 4:2:12.
        for (const char* line : {"12:5-14", "12:5:3-13:2:4, Smith answer", "3.10+4.2, break", "12-14", "hello"}) {
            QTest::keyClicks(d.editor(), line);
            QTest::keyClick(d.editor(), Qt::Key_Return);
        }
        clickOk(d);
    });
    QTest::mouseClick(pane().button("clipBatch"), Qt::LeftButton);
    EXPECT_EQ(paneRows(), (QStringList{"12:5:1-12:14:12 (12:5:1 - 12:14:12)", "Smith answer (12:5:3 - 13:2:4)",
                                       "break (3:10:1 - 4:2:12)"}));
    // All the clips of one batch make a single undo step, named as the menu shows, and one undo
    // removes all three.
    EXPECT_EQ(dlg.commands().action("edit.undo")->text(), "&Undo Batch Add Clips");
    undo();
    EXPECT_TRUE(paneRows().isEmpty());
    EXPECT_FALSE(dlg.workspace().clipsModified());
}

TEST_F(ClipsGuiTest, RemoveAsksAndMovingAnEndIsOneUndoableChange)
{
    load(test::makeLongTranscript(2));
    ASSERT_TRUE(dlg.clips().addClip("A", "1:2:1", "1:3").has_value());
    ASSERT_TRUE(dlg.clips().addClip("B", "1:5:1", "1:6").has_value());
    // Row 1 is clip "B".
    pane().list()->setCurrentRow(1);
    Ms end = dlg.clips().clip(1).clipEndTime;
    // Three steps of the keyboard make one move.
    for (int i = 0; i < 3; ++i) QTest::keyClick(pane().endSlider(), Qt::Key_Right);
    // Three Right steps move the end by 300 ms in total, 100 ms each.
    EXPECT_EQ(dlg.clips().clip(1).clipEndTime, end + 300);
    EXPECT_EQ(pane().endBox()->text().toStdString(), dlg.clips().sliders().endText);
    // Waits 800 ms before undoing; the single undo then puts the end back where it was before all
    // three steps.
    QTest::qWait(800);
    undo();
    EXPECT_EQ(dlg.clips().clip(1).clipEndTime, end);

    // The first click's question gets No and removes nothing; the second gets Yes.
    prompt.answers = {Answer::No, Answer::Yes};
    QTest::mouseClick(pane().button("clipRemove"), Qt::LeftButton);
    EXPECT_EQ(paneRows().size(), 2);
    QTest::mouseClick(pane().button("clipRemove"), Qt::LeftButton);
    EXPECT_EQ(prompt.asked.back(), "Are you sure that you want to remove \"B\"?");
    EXPECT_EQ(paneRows(), QStringList{"A (1:2:1 - 1:3:11)"});
    undo();
    EXPECT_EQ(paneRows().size(), 2);
}

TEST_F(ClipsGuiTest, DoubleClickPlaysTheClipAndPlayAllSaysSo)
{
    load(test::makeLongTranscript(2));
    // addBatchText takes lines separated by "\r\n", the same syntax as the batch dialog.
    ASSERT_TRUE(dlg.clips().addBatchText("1:2-3, A\r\n1:5-6, B").has_value());
    // Without media there is nothing to play, and the user is told.
    doubleClickRow(1);
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.back(), "You must open media file before playback can begin.");

    // An empty file is enough, since the fake player is told it is seekable and one hour long.
    auto media = (settings.dir() / "depo.mp4").string();
    test::writeText(media, "");
    fake.setSeekableOnOpen(true);
    fake.setMediaLength(media, 60 * 60 * 1000);
    ASSERT_TRUE(dlg.openFileByPath(media));
    fake.calls.clear();
    doubleClickRow(1);
    // Double-clicking row 1 makes the follower play region 1 alone; Play All goes back to region 0
    // and changes the label.
    EXPECT_EQ(dlg.follower().regionIndex(), 1);
    EXPECT_EQ(pane().findChild<QLabel*>("clipPlaying")->text(), "Playing Clip");
    QTest::mouseClick(pane().button("clipPlayAll"), Qt::LeftButton);
    EXPECT_EQ(dlg.follower().regionIndex(), 0);
    EXPECT_EQ(pane().findChild<QLabel*>("clipPlaying")->text(), "Playing All Clips");
}

TEST_F(ClipsGuiTest, ClosingWithUnsavedClipsAsksAndCancelKeepsThem)
{
    load(test::makeLongTranscript(2));
    whenDialogOpens<CBatchClipAddDlg>([](CBatchClipAddDlg& d) {
        QTest::keyClicks(d.editor(), "1:2-3, A");
        clickOk(d);
    });
    QTest::mouseClick(pane().button("clipBatch"), Qt::LeftButton);
    // Cancel must stop the close, leave the window shown and keep the unsaved clip.
    prompt.answers = {Answer::Cancel};
    EXPECT_FALSE(dlg.close());
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_EQ(prompt.asked.back(),
              "You have added or modified clips since you last saved.\r\nDo you want to save before you quit?");
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(paneRows(), QStringList{"A (1:2:1 - 1:3:11)"});
    // Undone, nothing is left unsaved and nothing is asked.
    undo();
    prompt.asked.clear();
    EXPECT_TRUE(dlg.close());
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(ClipsGuiTest, SuppressingCollapsesTheViewAndUndoRestoresWordsRecordsAndView)
{
    load(test::makeLongTranscript(2));
    const ViewRows& rows = dlg.view().rows();
    const std::string textBefore = rows.text;
    dragOverWords(firstWordOf(1, 3) + 1, lastWordOf(1, 5));
    const TextRange selectionBefore = dlg.view().selection();
    const int topBefore = dlg.view().topRow();
    const auto marksBefore = dlg.transcript().words.wordSuppressed;

    ASSERT_TRUE(dlg.commands().trigger("other.suppress"));
    EXPECT_NE(rows.text.find("---Suppressed Region---"), std::string::npos);
    // Once suppressed, the stretch collapses into one marker, so the view has fewer rows than the
    // text had lines.
    EXPECT_LT(rows.rowCount(), int(std::count(textBefore.begin(), textBefore.end(), '\n')));
    ASSERT_EQ(dlg.regions().size(), 1);
    const REDACTION record = dlg.regions().regions().front();
    EXPECT_EQ(record.startLine, 3);
    EXPECT_EQ(record.startWord, 2);
    EXPECT_EQ(record.endLine, 5);
    EXPECT_TRUE(dlg.workspace().regionsModified());
    const std::string textAfter = rows.text;
    const auto marksAfter = dlg.transcript().words.wordSuppressed;

    // One undo must restore the view text, the words' suppressed marks, the region list, the
    // selection, the scroll position and the modified flag together.
    undo();
    EXPECT_EQ(dlg.view().rows().text, textBefore);
    EXPECT_EQ(dlg.transcript().words.wordSuppressed, marksBefore);
    EXPECT_EQ(dlg.regions().size(), 0);
    EXPECT_EQ(dlg.view().selection(), selectionBefore);
    EXPECT_EQ(dlg.view().topRow(), topBefore);
    EXPECT_FALSE(dlg.workspace().regionsModified());

    redo();
    EXPECT_EQ(dlg.view().rows().text, textAfter);
    EXPECT_EQ(dlg.transcript().words.wordSuppressed, marksAfter);
    ASSERT_EQ(dlg.regions().size(), 1);
    // Redo brings back the same region record, not just a region of the same size.
    EXPECT_EQ(dlg.regions().regions().front(), record);
}

// The whole way from the menu: the dialog's choices, the export on its
// worker, the progress window's summary, and files that hold the clip with
// its captions and without the suppressed words.
TEST_F(ClipsGuiTest, ExportThroughTheDialogWritesTheClipWithItsSrtAndNoSuppressedSound)
{
    namespace fs = std::filesystem;
    load(test::sampleTranscript("sample.mp3"));
    ASSERT_TRUE(dlg.clips().addClip("O'Brien", "1:9:1", "1:11:8").has_value());  // 22.377 s to 34.826 s
    // "John Smith for the plaintiff." (26.646 s to 29.076 s), suppressed in the view.
    dragOverWords(firstWordOf(1, 10), firstWordOf(1, 10) + 4);
    ASSERT_TRUE(dlg.commands().trigger("other.suppress"));
    ASSERT_EQ(dlg.regions().size(), 1);

    const fs::path out = settings.dir() / "clips";
    fs::create_directories(out);
    // The first OK names a folder that does not exist, which must show an error and keep the
    // dialog open; the second uses the real folder with closed captions in SRT only and media in
    // its source format.
    whenDialogOpens<CExportClipsNewDlg>([&](CExportClipsNewDlg& d) {
        EXPECT_EQ(d.clipList()->selectedItems().size(), 1);
        typeInto(d.folderEdit(), QString::fromStdString((settings.dir() / "missing").string()));
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        EXPECT_TRUE(d.isVisible()) << "a missing folder keeps the dialog open";
        typeInto(d.folderEdit(), QString::fromStdString(out.string()));
        d.subtitleMode()->setCurrentIndex(int(SubtitleMode::Closed));
        d.formatBox(SubtitleFormat::SRT)->setChecked(true);
        d.formatBox(SubtitleFormat::SAMI)->setChecked(false);
        d.formatBox(SubtitleFormat::ASS)->setChecked(false);
        d.mediaFormat()->setCurrentIndex(int(MediaFormat::Source));
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    // The spy is made before the trigger so the finished signal cannot be missed; trigger returns
    // while the export is still running.
    QSignalSpy finished(&dlg.clipController(), &ClipController::exportFinished);
    ASSERT_TRUE(dlg.commands().trigger("file.exportClips"));
    ASSERT_FALSE(prompt.messages.empty());
    EXPECT_EQ(prompt.messages.front().rfind("Error: Output folder\r\n\r\n\t", 0), 0u);
    // The window stays usable while ffmpeg runs.
    EXPECT_TRUE(dlg.clipController().exportRunning());
    EXPECT_FALSE(dlg.commands().action("file.exportClips")->isEnabled());
    ASSERT_TRUE(finished.wait(120000));

    CExportProgressDlg* progress = dlg.clipController().progressDialog();
    ASSERT_NE(progress, nullptr);
    // The progress texts are HTML, so ">" shows up as "&gt;".
    EXPECT_TRUE(progress->stepsText().contains("[&gt;] Done!"));
    // The apostrophe of "O'Brien" is dropped from the file names.
    EXPECT_TRUE(progress->summaryText().contains("OBrien.mp3")) << progress->summaryText().toStdString();
    EXPECT_FALSE(progress->summaryText().contains("Failed"));
    EXPECT_TRUE(progress->openFolderButton()->isVisible());
    EXPECT_EQ(progress->cancelButton()->text(), "Close");

    ASSERT_TRUE(fs::exists(out / "OBrien.mp3"));
    std::string srt = test::readText(out / "OBrien.srt");
    // The captions are timed from the clip's start, so the first cue begins at 00:00:00,000.
    EXPECT_EQ(srt.rfind("1\r\n00:00:00,000 --> ", 0), 0u) << srt;
    EXPECT_EQ(srt.find("plaintiff"), std::string::npos) << "the suppressed line is captioned";
    // Its sound follows the source with the suppressed stretch taken out.
    fs::path source = dlg.transcript().media.mediaName[0];
    // Joins the two source stretches read on either side of the suppressed span (about 26.6 s to
    // 29.1 s) and compares loudness envelopes. The export must match the joined sound above 0.85
    // and match the unbroken source at least 0.3 less.
    std::vector<std::int16_t> cut = test::pcm(source, 22, 4);
    std::vector<std::int16_t> rest = test::pcm(source, 30, 5);
    cut.insert(cut.end(), rest.begin(), rest.end());
    std::vector<double> exported = test::envelope(test::pcm(out / "OBrien.mp3"));
    double withGapOut = test::correlation(exported, test::envelope(cut));
    double straight = test::correlation(exported, test::envelope(test::pcm(source, 22, 9)));
    EXPECT_GT(withGapOut, 0.85);
    EXPECT_LT(straight, withGapOut - 0.3);
}

TEST_F(ClipsGuiTest, CancelStopsFfmpegAtOnceAndLeavesNothingBehind)
{
    namespace fs = std::filesystem;
    load(test::sampleTranscript("sample.mp4"));
    const Transcript& t = dlg.transcript();
    int last = t.lineCount() - 1;
    // The clip runs from the first word to the last line, written as page:line, so the encode
    // lasts long enough to be cancelled.
    ASSERT_TRUE(dlg.clips()
                    .addClip("Whole", "1:1:1",
                             std::to_string(t.lines.linePage[std::size_t(last)]) + ":" +
                                 std::to_string(int(t.lines.lineNumber[std::size_t(last)])))
                    .has_value());
    const fs::path out = settings.dir() / "clips";
    fs::create_directories(out);
    whenDialogOpens<CExportClipsNewDlg>([&](CExportClipsNewDlg& d) {
        typeInto(d.folderEdit(), QString::fromStdString(out.string()));
        d.subtitleMode()->setCurrentIndex(int(SubtitleMode::None));
        d.mediaFormat()->setCurrentIndex(int(MediaFormat::Mpeg4HighQuality));
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
    });
    QSignalSpy finished(&dlg.clipController(), &ClipController::exportFinished);
    ASSERT_TRUE(dlg.commands().trigger("file.exportClips"));
    CExportProgressDlg* progress = dlg.clipController().progressDialog();
    ASSERT_NE(progress, nullptr);
    // Waits up to 500 × 10 ms for the "Exporting clips" step to be shown in bold as the current
    // one.
    for (int i = 0; i < 500 && !progress->stepsText().contains("<b>[&gt;] Exporting clips"); ++i) QTest::qWait(10);
    QTest::qWait(300);  // ffmpeg is encoding by now
    ASSERT_TRUE(dlg.clipController().exportRunning());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    // The cancel counts as immediate only if the finished signal comes within 2 s of the click.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(progress->summaryText().contains("cancelled")) << progress->summaryText().toStdString();
    // The folder was created empty just above, so any file left in it is a partial output.
    EXPECT_TRUE(fs::is_empty(out)) << "partial outputs are removed";
}

// Not a test: pictures of the clip pane and the dialogs for a person to look
// at. Run with --gtest_also_run_disabled_tests and QUILLMARK_SHOTS=folder.
TEST_F(ClipsGuiTest, DISABLED_Screenshots)
{
    const QString folder = qEnvironmentVariable("QUILLMARK_SHOTS", "/tmp/clip-shots");
    std::filesystem::create_directories(folder.toStdString());
    // Saves a grab of the widget as a PNG named after the picture in the chosen folder.
    auto shoot = [&](QWidget& w, const char* name) { w.grab().save(folder + "/" + name + ".png"); };
    load(test::makeLongTranscript(14));
    QTest::qWait(50);  // the follower's first run has placed its highlight
    ASSERT_TRUE(dlg.clips().addBatchText("12:5-14\r\n12:5:3-13:2:4, Smith answer\r\n3.10+4.2, break\r\n1:3-6, Objection").has_value());
    dragOverWords(firstWordOf(1, 8), lastWordOf(1, 9));
    ASSERT_TRUE(dlg.commands().trigger("other.suppress"));
    pane().list()->setCurrentRow(3);
    QTest::qWait(200);
    shoot(dlg, "window-with-clip-pane");
    whenDialogOpens<CPlaybackRegionSelector>([&](CPlaybackRegionSelector& d) {
        shoot(d, "clip-naming-dialog");
        d.reject();
    });
    // The naming dialog is opened through Modify on the current row, 3, and is rejected once
    // captured, so nothing changes.
    QTest::mouseClick(pane().button("clipModify"), Qt::LeftButton);
    whenDialogOpens<CBatchClipAddDlg>([&](CBatchClipAddDlg& d) {
        QTest::keyClicks(d.editor(), "12:5-14");
        shoot(d, "batch-dialog");
        d.reject();
    });
    QTest::mouseClick(pane().button("clipBatch"), Qt::LeftButton);
    whenDialogOpens<CExportClipsNewDlg>([&](CExportClipsNewDlg& d) {
        shoot(d, "export-dialog");
        d.reject();
    });
    dlg.commands().trigger("file.exportClips");
    // The progress window is built on its own with three step names and a count of 4, and is then
    // fed one step start and a made-up report.
    CExportProgressDlg running({"Exporting subtitles", "Exporting clips", "Combining clips"}, 4, "/tmp", &dlg);
    running.stepStarted({"Exporting clips", 2, 4});
    running.show();
    QTest::qWait(100);
    shoot(running, "export-progress-running");
    ExportReport report;
    ClipExportResult ok;
    ok.exported = true;
    ok.files = {"/tmp/break.mp4", "/tmp/break.srt"};
    report.clips.push_back(ok);
    ExportFailure failure;
    failure.clipName = "Smith answer";
    failure.step = "cutting the clip";
    failure.exitStatus = "exit status 1";
    failure.lastLines = {"sample.mp4: No such file or directory"};
    report.failures.push_back(failure);
    report.processLogPath = "/home/user/Documents/2026-12-12_21-30-00_ffmpeg.txt";
    // The report holds one exported clip and one failure, so the picture shows both kinds of
    // summary line.
    running.finished(report);
    QTest::qWait(100);
    shoot(running, "export-progress-finished");
}

}  // namespace
}  // namespace qm::gui
