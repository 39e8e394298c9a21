// quillmark-cli prefs and play, run as a user would.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using test::runCli;

TEST(CliPrefsTest, SetGetListAndBadUse)
{
    test::TempDir dir;
    const std::string env = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_DOCUMENTS_DIR='" +
                            (dir / "docs").string() + "'";
    EXPECT_EQ(runCli("prefs set QColor 42", env).code, 0);
    auto got = runCli("prefs get QColor", env);
    EXPECT_EQ(got.code, 0);
    EXPECT_EQ(got.out, "42\n");
    auto full = runCli("prefs get 'HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\Quillmark\\Preferences\\QColor'", env);
    EXPECT_EQ(full.out, "42\n");
    EXPECT_EQ(runCli("prefs defaults", env).code, 0);
    auto list = runCli("prefs list", env);
    EXPECT_NE(list.out.find("QColor=42\n"), std::string::npos);
    EXPECT_NE(list.out.find("HighlightingType=Line\n"), std::string::npos);

    // A name that would add lines to the settings file is refused.
    auto injected = runCli("prefs set \"$(printf 'x]\\n\"LineLength\"=\"7\"\\n[y')\" 1", env);
    EXPECT_EQ(injected.code, 2) << injected.out;
    EXPECT_NE(injected.out.find("may not hold line breaks"), std::string::npos) << injected.out;
    EXPECT_NE(runCli("prefs get LineLength", env).out, "7\n");

    struct Case { const char* args; int code; };
    for (Case c : {Case{"prefs", 2}, Case{"prefs get", 2}, Case{"prefs frobnicate x", 2}, Case{"nonsense", 2},
                   Case{"--version", 0}, Case{"--help", 0}})
        EXPECT_EQ(runCli(c.args, env).code, c.code) << c.args;
}

// Plays the first seconds of the sample deposition with real libvlc and checks
// that the videographer's line is printed once it is spoken.
TEST(CliPlayTest, PrintsTheLinesAsTheyAreSpoken)
{
    const std::string sample = std::string(QUILLMARK_SAMPLE_DIR) + "/sample.xml";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample deposition";
    test::TempDir dir;
    const std::string env = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' XDG_DOCUMENTS_DIR='" +
                            (dir / "docs").string() + "'";
    auto run = runCli("play '" + sample + "' --seconds 2", env);
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("1:5  THE VIDEOGRAPHER:  We are now on the record."), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("1:6 "), std::string::npos) << "line 6 starts after 4 s";
}

}  // namespace
}  // namespace qm
