/*
 * Tests the file-backed registry calls (read, write, dword write, enumerate, delete, tree copy)
 * and ParseBool. Each fixture test runs against an empty store that the IsolatedSettings member
 * points at its own scratch folder. Values are addressed by backslash paths whose last component
 * is the value name. Writes land in per-hive files such as user/HKEY_CURRENT_USER.reg. Tests call
 * setRegistryLocation(registryLocation()) to drop the in-memory cache and reread those files, so
 * round trips check the file format and not just the cache. The last two tests fork child
 * processes to check simultaneous writers and a writer killed during a save.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "support/registry.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

// Root key shared by most tests; each test appends subkeys and a value name to it.
const std::string kKey = "HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\Quillmark";

// The settings member is built before each test and destroyed after it, so no test sees another's
// values or files.
class RegistryTest : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
};

TEST_F(RegistryTest, MissingValuesReadEmptyAndWrittenValuesReadBack)
{
    // A missing value and a path whose first component is not a known hive both read as an empty
    // string, so a read cannot tell an absent value from an empty one.
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Nothing"), "");
    EXPECT_EQ(ReadRegistryValue("NOT_A_HIVE\\x\\y"), "");
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\Preferences\\QColor", "16711680", 0));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\QColor"), "16711680");
    // Names compare without case, as the registry's do.
    EXPECT_EQ(ReadRegistryValue(kKey + "\\PREFERENCES\\qcolor"), "16711680");
    // A second write to the same name replaces the value rather than adding a second entry.
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\Preferences\\QColor", "255", 0));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\QColor"), "255");
}

TEST_F(RegistryTest, EmptyLastComponentIsTheKeysDefaultValue)
{
    // The trailing backslash makes the value name empty, which addresses the key's default value.
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\", "default text", 0));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\"), "default text");
    EXPECT_EQ(ReadRegistryValue(kKey), "");  // "Quillmark" is a value name here, not the key
    // The default value shows up in enumeration as one entry with an empty name.
    auto entries = EnumerateRegistryKey(kKey);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "");
    EXPECT_EQ(entries[0].value, "default text");
}

TEST_F(RegistryTest, AwkwardTextSurvivesTheHiveFile)
{
    // Quotes, backslashes, CR, LF, tab, brackets, '=', '@' and non-ASCII bytes are all characters
    // a line-based hive file has to escape or quote to keep them intact.
    const std::string text = "quote \" backslash \\ newline \n cr \r tab \t [brackets] = @ \xC3\xA9";
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\Odd \"name\"", text, 0));
    setRegistryLocation(registryLocation());  // drop the cache, read the file again
    // The value comes back byte for byte from the reread file, and so does the quoted value name.
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Odd \"name\""), text);
}

TEST_F(RegistryTest, NamesThatWouldInjectLinesAreRefused)
{
    // Seeds a known value so the later comparison shows refused writes left the file untouched.
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\Preferences\\LineLength", "70", 0));
    // Hive files live in the user folder set by IsolatedSettings and are named after the hive.
    auto file = settings.dir() / "user" / "HKEY_CURRENT_USER.reg";
    const std::string before = test::readText(file);
    // The first path hides a newline, a forged value line and a section header inside a value
    // name; written raw, it would add a line setting LineLength to 7. The others put a newline in
    // a key name, a tab in a value name and a CR at the end of a value name. The test expects
    // every one of these writes to return false.
    for (const std::string& path : {kKey + "\\Preferences\\x]\n\"LineLength\"=\"7\"\n[SOFTWARE\\Vantrel\\Quillmark\\Preferences",
                                    kKey + "\\Pre\nferences\\Value", kKey + "\\Preferences\\Tab\tName",
                                    kKey + "\\Preferences\\Cr\r"}) {
        EXPECT_FALSE(WriteRegistryValue(path, "1", 0)) << path;
    }
    // The file is byte-identical afterwards, so a refused write writes nothing at all, not even
    // part of a line.
    EXPECT_EQ(test::readText(file), before);
    // A bracket alone stays inside its name and reads back as written.
    ASSERT_TRUE(WriteRegistryValue(kKey + "\\Odd]key[\\Value]", "kept", 0));
    setRegistryLocation(registryLocation());
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Odd]key[\\Value]"), "kept");
    // LineLength still reads 70 after the reread, so no injected line took effect.
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\LineLength"), "70");
}

TEST_F(RegistryTest, DwordImportedByAnotherToolReadsAsDecimal)
{
    // 4,000,000,000 is above the signed 32-bit limit of 2,147,483,647 but fits in an unsigned
    // 32-bit dword. The test expects it to read back as unsigned decimal text, not as a negative
    // number.
    ASSERT_TRUE(WriteRegistryDword(kKey + "\\Preferences\\Number", 4000000000ul));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\Number"), "4000000000");
    // A hand-written hive line in the exported form reads the same way.
    auto file = settings.dir() / "user" / "HKEY_CURRENT_USER.reg";
    // Replaces the whole hive file. The section header leaves out the hive name, and 0x303 is 3 ×
    // 256 + 3 = 771.
    test::writeText(file, "[SOFTWARE\\Vantrel]\n\"Width\"=dword:00000303\n");
    setRegistryLocation(registryLocation());
    // The read path includes HKEY_CURRENT_USER while the file header does not, so the hive comes
    // from the file name.
    EXPECT_EQ(ReadRegistryValue("HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\Width"), "771");
}

TEST_F(RegistryTest, EnumerateListsSubkeysAndValuesAndDeleteRemovesTree)
{
    // The return values are ignored here; the enumeration below checks the result.
    WriteRegistryValue(kKey + "\\A\\Deep\\X", "1", 0);
    WriteRegistryValue(kKey + "\\B", "2", 0);
    // Only direct children are listed. A appears once, as a subkey, even though its value sits two
    // levels down; B appears as a value. The test expects A first.
    auto entries = EnumerateRegistryKey(kKey);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isSubkey);
    EXPECT_EQ(entries[0].name, "A");
    EXPECT_FALSE(entries[1].isSubkey);
    EXPECT_EQ(entries[1].value, "2");

    // Deleting A removes Deep and X beneath it, and the sibling value B stays.
    EXPECT_TRUE(DeleteRegistryKey(kKey + "\\A"));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\A\\Deep\\X"), "");
    EXPECT_EQ(ReadRegistryValue(kKey + "\\B"), "2");
}

TEST_F(RegistryTest, MachineCopyKeepsUserValuesAndRemovesMachineKeyWhenComplete)
{
    // This path goes to the machine hive, which IsolatedSettings places in its own folder.
    const std::string machine = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vantrel\\Quillmark";
    WriteRegistryValue(machine + "\\Preferences\\QColor", "1", 0);
    WriteRegistryValue(machine + "\\Preferences\\AColor", "2", 0);
    WriteRegistryValue(machine + "\\Location", "/opt/quillmark", 0);
    // The user copy already holds QColor, so this checks that the copy does not overwrite it.
    WriteRegistryValue(kKey + "\\Preferences\\QColor", "99", 0);

    // The destination comes first and the source second. The test expects conflicting user values
    // to win, missing machine values to be added, and the machine key to be left empty afterwards.
    ASSERT_TRUE(CopyRegistryTree(kKey, machine));
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\QColor"), "99");
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Preferences\\AColor"), "2");
    EXPECT_EQ(ReadRegistryValue(kKey + "\\Location"), "/opt/quillmark");
    EXPECT_TRUE(EnumerateRegistryKey(machine).empty());
}

// Only the exact lowercase words true and false are read. Anything else, including "yes", the
// empty string and "TRUE", returns the fallback.
TEST(ParseBoolTest, OnlyTrueAndFalseAreRead)
{
    // "yes" appears with both fallbacks to show that the fallback alone decides the result for any
    // other text.
    struct Case { const char* text; bool fallback; bool expected; };
    const Case cases[] = {
        {"true", false, true}, {"false", true, false}, {"yes", true, true},
        {"yes", false, false}, {"", true, true}, {"TRUE", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseBool(c.text, c.fallback), c.expected) << c.text << " / " << c.fallback;
}

// Two processes writing at once must not lose each other's values.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Each child writes 500 distinctly named values, so any lost update shows up as a short entry
    // count.
    constexpr int kEach = 500;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // The child inherits the fixture's registry location, so both children write the same hive
        // file.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        // The write comes before && ok so that an earlier failure never short-circuits the later
        // writes. _exit skips destructors and atexit handlers, so the child does not remove the
        // shared temp folder or carry on running the test program.
        if (children[c] == 0) {
            bool ok = true;
            for (int i = 0; i < kEach; ++i)
                ok = WriteRegistryValue(kKey + "\\Race\\p" + std::to_string(c) + "_" + std::to_string(i),
                                        std::to_string(i), 0) && ok;
            ::_exit(ok ? 0 : 1);
        }
    }
    // A signal or a nonzero exit from either child fails the test.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Rereads from disk so the parent sees the children's writes rather than its own cached state.
    setRegistryLocation(registryLocation());
    auto entries = EnumerateRegistryKey(kKey + "\\Race");
    // 2 × 500 = 1,000 entries, which means no child's save overwrote the other's values.
    EXPECT_EQ(entries.size(), 2u * kEach);
    // Spot-checks i = 0, 97, …, 485: six values per child.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kEach; i += 97)
            EXPECT_EQ(ReadRegistryValue(kKey + "\\Race\\p" + std::to_string(c) + "_" + std::to_string(i)),
                      std::to_string(i));
}

// A writer killed in the middle of a save leaves the previous hive whole.
TEST_F(RegistryTest, KillDuringWriteLeavesPreviousFileIntact)
{
    // 300 values of 2,000 bytes make a hive of about 600 KB, so a save takes long enough to be
    // killed partway.
    const std::string big(2000, 'x');
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(WriteRegistryValue(kKey + "\\Base\\v" + std::to_string(i), big, 0));

    // The kill delays of 20, 27, 34, 41 and 48 ms land at different points in a save.
    for (int round = 0; round < 5; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop; only SIGKILL ends it. It cycles over 50 names with a
        // changing value, so every write rewrites the file.
        if (child == 0) {
            for (int i = 0;; ++i)
                WriteRegistryValue(kKey + "\\Churn\\v" + std::to_string(i % 50), big + std::to_string(i), 0);
        }
        ::usleep(20000 + round * 7000);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);

        // After the reread, all 300 Base values must still be present; a half-written file would
        // lose some.
        setRegistryLocation(registryLocation());
        EXPECT_EQ(EnumerateRegistryKey(kKey + "\\Base").size(), 300u);
        EXPECT_EQ(ReadRegistryValue(kKey + "\\Base\\v299"), big);
    }
    // The store still takes writes afterwards: no stale lock is left behind.
    EXPECT_TRUE(WriteRegistryValue(kKey + "\\After", "ok", 0));
    // The value written after the killed writers reads back from the store.
    EXPECT_EQ(ReadRegistryValue(kKey + "\\After"), "ok");
}

}  // namespace
}  // namespace qm
