// Recent transcripts and window placement kept in the settings store.
#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "app/recent_transcripts.h"
#include "app/window_placement.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

class ShellSettings : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
};

TEST_F(ShellSettings, EleventhTranscriptReplacesTheOldestAndReopeningMovesToTop)
{
    EXPECT_TRUE(recentTranscripts().empty());
    for (int i = 0; i < 10; ++i) AddRecentTranscript("/depo/" + std::to_string(i) + ".xml");
    EXPECT_EQ(ReadRegistryValue(recentTranscriptsKey() + "\\MRUList"), "9876543210");
    EXPECT_EQ(recentTranscripts().front(), "/depo/9.xml");

    AddRecentTranscript("/depo/3.xml");
    auto list = recentTranscripts();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "/depo/3.xml");
    EXPECT_EQ(ReadRegistryValue(recentTranscriptsKey() + "\\MRUList"), "3987654210");

    AddRecentTranscript("/depo/new.xml");
    list = recentTranscripts();
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(list.front(), "/depo/new.xml");
    // Slot 0 held the oldest path and now holds the new one.
    EXPECT_EQ(ReadRegistryValue(recentTranscriptsKey() + "\\0"), "/depo/new.xml");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/depo/0.xml"), 0);
}

TEST_F(ShellSettings, DamagedListIsReadSafely)
{
    WriteRegistryValue(recentTranscriptsKey() + "\\MRUList", "1x1");
    WriteRegistryValue(recentTranscriptsKey() + "\\1", "/a.xml");
    EXPECT_EQ(recentTranscripts(), std::vector<std::string>{"/a.xml"});
    AddRecentTranscript("/b.xml");
    EXPECT_EQ(recentTranscripts(), (std::vector<std::string>{"/b.xml", "/a.xml"}));
}

TEST_F(ShellSettings, StartupPlacementCases)
{
    // Nothing stored: the default size, centred.
    auto p = decideStartupPlacement(readStoredPlacement(), 1920, 1080);
    EXPECT_FALSE(p.maximize);
    EXPECT_TRUE(p.centre);
    EXPECT_EQ(p.rect, (Rect{(1920 - 771) / 2, (1080 - 530) / 2, 771, 530}));

    // Closed maximised: starts maximised.
    storeWindowPosition(100, 80);
    storeWindowSize(true, 1920, 1080);
    p = decideStartupPlacement(readStoredPlacement(), 1920, 1080);
    EXPECT_TRUE(p.maximize);

    // Restored somewhere: comes back there, a size larger than the screen fitted.
    storeWindowSize(false, 3000, 700);
    p = decideStartupPlacement(readStoredPlacement(), 1920, 1080);
    EXPECT_FALSE(p.maximize);
    EXPECT_FALSE(p.centre);
    EXPECT_EQ(p.rect, (Rect{100, 80, 1920, 700}));

    // The minimised position is not stored.
    storeWindowPosition(-32000, -32000);
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\WindowLeft"), "100");

    // Closed at the screen origin: centred.
    storeWindowPosition(-4, 0);
    p = decideStartupPlacement(readStoredPlacement(), 1920, 1080);
    EXPECT_TRUE(p.centre);
}

}  // namespace
}  // namespace qm
