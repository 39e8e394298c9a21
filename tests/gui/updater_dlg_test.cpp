// The QuillmarkUpdater window offscreen: its list, "Get Updates" with its
// progress texts, and "-update" doing everything without a press.
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <thread>

#include "../updater/memory_update_source.h"
#include "testsupport/temp_dir.h"
#include "updater/file_digest.h"
#include "updaterapp/updater_dlg.h"

namespace qm::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives the localDigest of a byte string by writing it to a scratch file and deleting the file
// again, so the list text can carry digests of contents that are not installed.
std::string digestOf(const fs::path& scratch, const std::string& bytes)
{
    test::writeText(scratch, bytes);
    std::string digest = localDigest(scratch);
    fs::remove(scratch);
    return digest;
}

class UpdaterDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(install);
        test::writeText(install / "same.txt", "unchanged");
        test::writeText(install / "notes with spaces.txt", "old");
        // The installed program is a shell script that writes its argument count to dir/launched;
        // the tests read that file to tell whether the dialog started it and with how many
        // arguments, and mode 0755 lets it run.
        test::writeText(install / "Quillmark", "#!/bin/sh\necho \"$#\" > '" + (dir / "launched").string() + "'\n");
        fs::permissions(install / "Quillmark", fs::perms(0755));
        // same.txt matches its installed copy, so its row shows no update, while the other file
        // differs from the installed "old". Each list line is a name, a space and a digest, ended
        // by CR LF, and one name holds spaces.
        source.files = {{"same.txt", "unchanged"}, {"notes with spaces.txt", std::string(1'500'000, 'n')}};
        source.listText = "same.txt " + digestOf(dir / "d", "unchanged") + "\r\nnotes with spaces.txt " +
                          digestOf(dir / "d", std::string(1'500'000, 'n')) + "\r\n";
    }
    QString cell(int row, int column) { return dlg->list()->topLevelItem(row)->text(column); }
    // Finds a push button of the dialog by its visible label, or nullptr when no button has it.
    QPushButton* button(const QString& text)
    {
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    test::TempDir dir;
    fs::path install = dir / "install";
    test::MemoryUpdateSource source;
    // Members are built in declaration order before SetUp runs, so the dialog exists while the
    // install folder and the source are still empty; it must not read them before start is called.
    std::unique_ptr<CUpdaterDlg> dlg = std::make_unique<CUpdaterDlg>(source, install);
};

TEST_F(UpdaterDlgTest, ByHandItOnlyListsUntilAButtonIsPressed)
{
    // The spy is made before start so that an early listReady is not missed.
    QSignalSpy listed(dlg.get(), &CUpdaterDlg::listReady);
    dlg->show();
    dlg->start(false);
    ASSERT_TRUE(listed.wait(5000));
    QTreeWidget* list = dlg->list();
    QTreeWidgetItem* header = list->headerItem();
    EXPECT_EQ(header->text(0), "File");
    EXPECT_EQ(header->text(1), "Update Available");
    EXPECT_EQ(header->text(2), "Progress");
    // The specified widths, wider only where the font needs it.
    EXPECT_EQ(list->columnWidth(0), 150);
    EXPECT_GE(list->columnWidth(1), 100);
    EXPECT_GE(list->columnWidth(1), list->fontMetrics().horizontalAdvance("Update Available"));
    EXPECT_GE(list->columnWidth(2), 60);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(cell(0, 0), "same.txt");
    EXPECT_EQ(cell(0, 1), "");
    EXPECT_EQ(cell(1, 0), "notes with spaces.txt");
    EXPECT_EQ(cell(1, 1), "Yes");
    // Waiting 200 ms shows that listing alone downloads and launches nothing.
    QTest::qWait(200);
    EXPECT_TRUE(source.downloaded.empty());
    EXPECT_FALSE(fs::exists(dir / "launched"));

    QSignalSpy updated(dlg.get(), &CUpdaterDlg::updatesDone);
    QTest::mouseClick(button("Get Updates"), Qt::LeftButton);
    // Checked right after the click, before updatesDone has been seen.
    EXPECT_FALSE(button("Launch Quillmark")->isEnabled()) << "no launch while files are replaced";
    ASSERT_TRUE(updated.wait(10000));
    EXPECT_EQ(source.downloaded, std::vector<std::string>{"notes with spaces.txt"});
    EXPECT_EQ(fs::file_size(install / "notes with spaces.txt"), 1'500'000u);
    EXPECT_EQ(cell(1, 2), "Done");
    EXPECT_EQ(cell(1, 1), "");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(fs::exists(dir / "launched"));

    QTest::mouseClick(button("Launch Quillmark"), Qt::LeftButton);
    // The script runs on its own, so this polls up to 250 times 20 ms, five seconds in all, for
    // its output file.
    for (int i = 0; i < 250 && !fs::exists(dir / "launched"); ++i) QTest::qWait(20);
    // "0" means the program was started with no arguments.
    EXPECT_EQ(test::readText(dir / "launched"), "0\n");
    EXPECT_FALSE(dlg->isVisible()) << "launching ends the updater";
}

TEST_F(UpdaterDlgTest, UpdateSwitchGetsTheUpdatesAndLaunchesWithoutAPress)
{
    // With true, start lists, updates and launches without any click, and the dialog finishes by
    // itself.
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    dlg->start(true);
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(test::readText(install / "notes with spaces.txt"), std::string(1'500'000, 'n'));
    for (int i = 0; i < 250 && !fs::exists(dir / "launched"); ++i) QTest::qWait(20);
    EXPECT_TRUE(fs::exists(dir / "launched"));
}

TEST_F(UpdaterDlgTest, ClosingDuringAStalledDownloadStopsItAndKeepsTheOldFile)
{
    QSignalSpy listed(dlg.get(), &CUpdaterDlg::listReady);
    dlg->show();
    dlg->start(false);
    ASSERT_TRUE(listed.wait(5000));
    // The stall is set only after listing, so just the download hangs.
    source.stall = true;
    QTest::mouseClick(button("Get Updates"), Qt::LeftButton);
    QTest::qWait(100);
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    dlg->close();
    EXPECT_TRUE(dlg->isVisible()) << "the window waits for the download to stop";
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(test::readText(install / "notes with spaces.txt"), "old");
    // Three entries are the two listed files and the script, so nothing extra stays in the install
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(install), fs::directory_iterator()), 3) << "no temporary is left";
    EXPECT_FALSE(fs::exists(dir / "launched")) << "started by hand, closing launches nothing";
}

}  // namespace
}  // namespace qm::gui
