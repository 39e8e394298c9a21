/*
 * Checks that once installPackageFileHandlers is given a FileContext, OpenFileByPath hands a sync
 * package, a marker list and a settings file to the matching reader. Each reader fills the shared
 * working set and calls the hooks. Counters in the hooks record how often each hook ran.
 */
#include <gtest/gtest.h>

#include "app/package_file_handlers.h"
#include "package_fixtures.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Opening by path reaches the package readers once the window installs them.
TEST(PackageFileHandlersTest, OpenByPathReadsPackagesSettingsAndMarkerLists)
{
    test::IsolatedSettings settings;
    test::TempDir dir;
    test::OwnedWorkingSet w;
    test::fillSmallDeposition(w.transcript);
    ASSERT_TRUE(w.clips.addClip("first", "1:2:1", "1:3:2", -1, -1, -1));
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    ASSERT_TRUE(SaveSettings(dir / "work.set", w.set));  // writes work.ml beside it

    test::OwnedWorkingSet r;
    FileContext context(r.transcript);
    int packages = 0, settingsFiles = 0, displays = 0;
    PackageFileHooks hooks;
    hooks.displayTranscript = [&] { ++displays; };
    hooks.packageLoaded = [&](const SyncReadResult&) { ++packages; };
    hooks.settingsLoaded = [&](const SettingsLoadResult&) { ++settingsFiles; };
    installPackageFileHandlers(context, r.set, hooks);

    // Opening the package must call packageLoaded and displayTranscript once each and bring in the
    // one clip.
    ASSERT_TRUE(OpenFileByPath(context, (dir / "depo.sync").string()));
    EXPECT_EQ(r.transcript.lineCount(), w.transcript.lineCount());
    EXPECT_EQ(r.clips.clipCount(), 1);
    EXPECT_EQ(packages, 1);
    EXPECT_EQ(displays, 1);

    ASSERT_TRUE(OpenFileByPath(context, (dir / "work.ml").string()));
    EXPECT_EQ(r.transcript.lines.lineText, w.transcript.lines.lineText);
    // The transcript read from a marker list keeps that file as its path.
    EXPECT_EQ(r.transcript.path, (dir / "work.ml").string());

    // The settings file reloads its transcript from work.ml, so the lines still match and there is
    // still one clip after this third open.
    ASSERT_TRUE(OpenFileByPath(context, (dir / "work.set").string()));
    EXPECT_EQ(settingsFiles, 1);
    EXPECT_EQ(r.transcript.lines.lineText, w.transcript.lines.lineText);
    EXPECT_EQ(r.clips.clipCount(), 1);

    // Opening a package that does not exist must fail.
    auto missing = OpenFileByPath(context, (dir / "none.sync").string(), true, true, true);
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace qm
