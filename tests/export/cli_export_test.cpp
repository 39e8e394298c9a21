// quillmark-cli export-clips and subtitles, run as built, on the sample deposition.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "support/command_line_split.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class CliExportTest : public ::testing::Test {
protected:
    CliExportTest()
    {
        const fs::path sample = QUILLMARK_SAMPLE_DIR;
        fs::copy_file(sample / "sample.xml", dir / "sample.xml");
        fs::create_symlink(sample / "sample.mp4", dir / "sample.mp4");
        fs::create_directories(out);
        environment = "XDG_DOCUMENTS_DIR=" + quoteCommandArgument((dir / "docs").string()) +
                      " XDG_CONFIG_HOME=" + quoteCommandArgument((dir / "config").string());
    }

    test::CliRun cli(const std::string& args)
    {
        return test::runCli(args, environment);
    }

    std::string transcript() const { return quoteCommandArgument((dir / "sample.xml").string()); }
    std::string outArg() const { return quoteCommandArgument(out.string()); }

    test::TempDir dir;
    fs::path out = dir / "clips";
    std::string environment;
};

TEST_F(CliExportTest, ExportPrintsAStepPerLineAndTheFilesItMade)
{
    test::CliRun r = cli("export-clips " + transcript() + " --out " + outArg() +
                         " --add-clip \"1:5:1-1:5:3, O'Brien\" --format source --subtitles srt,sami");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[>] Exporting subtitles (1 / 1)\n[>] Exporting clips (1 / 1)\n[>] Done!\n"),
              std::string::npos)
        << r.out;
    for (const char* file : {"OBrien.mp4", "OBrien.srt", "OBrien.smi"}) {
        EXPECT_TRUE(fs::exists(out / file)) << file;
        EXPECT_NE(r.out.find((out / file).string()), std::string::npos) << file;
    }
    EXPECT_NE(r.out.find("process log: " + (dir / "docs" / "Vantrel" / "Quillmark").string()), std::string::npos)
        << r.out;
}

TEST_F(CliExportTest, SubtitlesOfOneClipWithARegionLeftOut)
{
    std::string clip = " --add-clip \"1:9:1-1:11:8, Appearances\" --suppress 1:10:1-1:10:5 --clip Appearances";
    test::CliRun srt = cli("subtitles " + transcript() + clip + " --srt " + quoteCommandArgument((out / "a.srt").string()));
    ASSERT_EQ(srt.code, 0) << srt.out;
    EXPECT_EQ(test::readText(out / "a.srt"),
              "1\r\n00:00:00,000 --> 00:00:04,269\r\nWill counsel please state their appearances.\r\n\r\n"
              "2\r\n00:00:05,139 --> 00:00:10,019\r\nMS. JONES: Karen Jones for the defendant and the witness.\r\n\r\n");
    test::CliRun sami = cli("subtitles " + transcript() + clip + " --sami3 " +
                            quoteCommandArgument((out / "a.smi").string()));
    ASSERT_EQ(sami.code, 0) << sami.out;
    std::string text = test::readText(out / "a.smi");
    EXPECT_NE(text.find("\t\tMedia {" + (out / "a.mp4").string() + "}\r\n"), std::string::npos);
    EXPECT_NE(text.find("<SYNC Start=5139>\r\n\t\t<P Class=ENUSCC>Will counsel please state their appearances. <BR>\r\n"
                        "Karen Jones for the defendant and the witness. \r\n"),
              std::string::npos)
        << text;
}

TEST_F(CliExportTest, BadUseIsRefusedAndAFailedStepFailsTheRun)
{
    struct Case {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"export-clips " + transcript() + " --add-clip \"1:5:1-1:5:3, a\"", 2, "--out is required"},
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:5:1-1:5:3, a\" --clips b", 2,
         "no clip named 'b'"},
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:5:1-1:5:3, a\" --format avi", 2,
         "unknown format 'avi'"},
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip hello", 2, "not a clip line: hello"},
        {"export-clips " + transcript() + " --out " + outArg(), 2, "no clips to export"},
        {"export-clips " + transcript() + " --out " + quoteCommandArgument((dir / "none").string()) +
             " --add-clip \"1:5:1-1:5:3, a\"",
         2, "does not exist.  Please select a valid directory and try again."},
        {"subtitles " + transcript() + " --add-clip \"1:5:1-1:5:3, a\" --clip a", 2, "usage: subtitles"},
    };
    for (const Case& c : cases) {
        test::CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }

    fs::create_directories(out / "Blocked.mp4");
    test::CliRun r = cli("export-clips " + transcript() + " --out " + outArg() +
                         " --add-clip \"1:5:1-1:5:3, Blocked\" --add-clip \"1:5:4-1:5:6, Fine\"");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Clip \"Blocked\": cutting the clip failed ("), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out / "Fine.mp4"));
}

}  // namespace
}  // namespace qm
