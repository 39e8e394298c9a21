// quillmark-cli export-clips and subtitles, run as built, on the sample deposition.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "package/sync_package.h"
#include "transcript/transcript_formats.h"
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

TEST_F(CliExportTest, PackageClipsAndRegionsAreExported)
{
    {
        Transcript t;
        ASSERT_TRUE(loadTranscriptFile(t, dir / "sample.xml").has_value());
        ClipTable clips(t);
        SuppressedRegions regions;
        ViewSettings view;
        ASSERT_TRUE(clips.addClip("Appearances", "1:9:1", "1:11:8").has_value());
        ASSERT_TRUE(clips.addClip("Opening", "1:5:1", "1:5:3").has_value());
        int line = findLine(t, 1, 10);
        int first = t.lines.lineFirstWord[std::size_t(line)];
        regions.toggleSuppressSelection(t, first, lineWordEnd(t, line) - 1);
        WorkingSet set{t, clips, regions, view};
        auto written = writeSyncPackage(dir / "depo.sync", set);
        ASSERT_TRUE(written.has_value() && written->written);
    }
    std::string package = quoteCommandArgument((dir / "depo.sync").string());
    test::CliRun r = cli("export-clips " + package + " --out " + outArg() + " --clips Appearances --format source");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(fs::exists(out / "Opening.mp4"));
    // 22-26 s and 30-35 s of the media: the suppressed line is cut out.
    std::string duration = [&] {
        std::string command = "ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                              quoteCommandArgument((out / "Appearances.mp4").string());
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[256];
            while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
                text.append(buf, n);
            ::pclose(pipe);
        }
        return text;
    }();
    ASSERT_FALSE(duration.empty());
    EXPECT_NEAR(std::stod(duration), 9.0, 0.3);

    test::CliRun srt = cli("subtitles " + package + " --clip Appearances --srt " +
                           quoteCommandArgument((out / "a.srt").string()));
    ASSERT_EQ(srt.code, 0) << srt.out;
    EXPECT_NE(test::readText(out / "a.srt").find("\r\n2\r\n00:00:05,139 --> 00:00:10,019\r\n"), std::string::npos);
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
