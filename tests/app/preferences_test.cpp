/*
 * Checks how preferences are loaded and read against a settings store private to each test. A
 * fresh store gets every table default. An empty stored value is reset to its default while a
 * user's value is kept. Typed reads fall back to the default when the stored text does not parse.
 * Machine-wide values move into the user key once, without overwriting user values, and leave the
 * machine key empty.
 */
#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so each test gets its own instance and sees no
    // writes made by another.
    test::IsolatedSettings settings;
};

TEST_F(PreferencesTest, FreshHiveGetsEveryDefaultInTableOrder)
{
    Preferences prefs;
    prefs.LoadPreferenceDefaults();
    // The table holds 49 entries, with DoubleSpace first and EndGapBuffer last, so adding,
    // removing or reordering entries means updating these three checks.
    ASSERT_EQ(prefs.table().size(), 49u);
    EXPECT_EQ(prefs.table().front().name, "DoubleSpace");
    EXPECT_EQ(prefs.table().back().name, "EndGapBuffer");
    for (const auto& p : prefs.table())
        EXPECT_EQ(ReadRegistryValue(p.registryPath), p.defaultValue) << p.name;
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\QColor"), "16711680");
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\HighlightingType"), "Line");
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\WMPVolume"), "50");
}

TEST_F(PreferencesTest, EmptyValueIsResetAndUserValueKept)
{
    // An empty string counts as unset and is rewritten with the default. A non-empty value that
    // differs from the default is left as the user wrote it.
    WriteRegistryValue(PreferencesKey + "\\JumpIncrement", "", 0);
    WriteRegistryValue(PreferencesKey + "\\QColor", "123", 0);
    Preferences().LoadPreferenceDefaults();
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\JumpIncrement"), "10");
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\QColor"), "123");
    EXPECT_EQ(preferenceInt("QColor"), 123);
}

TEST_F(PreferencesTest, TypedReadsFallBackToDefaults)
{
    // Neither "maybe" nor "ten" parses, so each typed read returns the table default instead: true
    // for ColorQA and 10 for JumpIncrement.
    WriteRegistryValue(PreferencesKey + "\\ColorQA", "maybe", 0);
    WriteRegistryValue(PreferencesKey + "\\JumpIncrement", "ten", 0);
    EXPECT_TRUE(preferenceBool("ColorQA"));
    EXPECT_EQ(preferenceInt("JumpIncrement"), 10);
    EXPECT_EQ(preferenceValue("HighlightingType"), "Line");
}

TEST_F(PreferencesTest, MachineSettingsMigrateOnce)
{
    WriteRegistryValue(MachineProductKey + "\\Preferences\\LineLength", "70", 0);
    WriteRegistryValue(PreferencesKey + "\\QColor", "5", 0);
    // The same name sits under both keys, and the user's 5 must win over the machine's 6.
    WriteRegistryValue(MachineProductKey + "\\Preferences\\QColor", "6", 0);
    EXPECT_TRUE(migrateMachineSettings());
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\LineLength"), "70");
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\QColor"), "5");
    // After migration the machine key holds no values or subkeys at all.
    EXPECT_TRUE(EnumerateRegistryKey(MachineProductKey).empty());
}

}  // namespace
}  // namespace qm
