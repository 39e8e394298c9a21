// quillmark-cli export-clips and subtitles, run as built, on the sample deposition.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "package/sync_package.h"
#include "app/transcript_formats.h"
#include "support/command_line_split.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class CliExportTest : public ::testing::Test {
protected:
    CliExportTest()
    {
        // The sample transcript is copied into the test's own folder but the sample media is only
        // linked, so each test works on a private copy of the transcript while reading the media
        // in place.
        const fs::path sample = QUILLMARK_SAMPLE_DIR;
        fs::copy_file(sample / "sample.xml", dir / "sample.xml");
        fs::create_symlink(sample / "sample.mp4", dir / "sample.mp4");
        fs::create_directories(out);
        // Every run points the documents and configuration folders into the temporary folder, so
        // the process log and any settings the tool writes stay inside it. Each path is quoted so
        // the command-line split keeps it as one argument.
        environment = "XDG_DOCUMENTS_DIR=" + quoteCommandArgument((dir / "docs").string()) +
                      " XDG_CONFIG_HOME=" + quoteCommandArgument((dir / "config").string());
    }

    // Runs the built command-line tool with these arguments and the fixture's environment; the
    // result carries the exit status in code and the printed text in out.
    test::CliRun cli(const std::string& args)
    {
        return test::runCli(args, environment);
    }

    // Both helpers return quoted paths, ready to be pasted into an argument string.
    std::string transcript() const { return quoteCommandArgument((dir / "sample.xml").string()); }
    std::string outArg() const { return quoteCommandArgument(out.string()); }

    test::TempDir dir;
    // Declared after dir so that dir already exists when this path is built from it; the
    // constructor creates the folder.
    fs::path out = dir / "clips";
    std::string environment;
};

TEST_F(CliExportTest, ExportPrintsAStepPerLineAndTheFilesItMade)
{
    // The clip name holds an apostrophe, and the files come out as OBrien, so the name is stripped
    // of that character before it becomes a file name. Asking for srt and sami gives one .srt and
    // one .smi beside the media.
    test::CliRun r = cli("export-clips " + transcript() + " --out " + outArg() +
                         " --add-clip \"1:5:1-1:5:3, O'Brien\" --format source --subtitles srt,sami");
    ASSERT_EQ(r.code, 0) << r.out;
    // The steps appear in this order, subtitles before clips, each with its count, and then the
    // closing line.
    EXPECT_NE(r.out.find("[>] Exporting subtitles (1 / 1)\n[>] Exporting clips (1 / 1)\n[>] Done!\n"),
              std::string::npos)
        << r.out;
    // Each file must exist and its full path must be printed, so a user can find every output from
    // the run's text alone.
    for (const char* file : {"OBrien.mp4", "OBrien.srt", "OBrien.smi"}) {
        EXPECT_TRUE(fs::exists(out / file)) << file;
        EXPECT_NE(r.out.find((out / file).string()), std::string::npos) << file;
    }
    // The process log's location is printed under the documents folder that XDG_DOCUMENTS_DIR
    // points at for this run.
    EXPECT_NE(r.out.find("process log: " + (dir / "docs" / "Vantrel" / "Quillmark").string()), std::string::npos)
        << r.out;
}

TEST_F(CliExportTest, SubtitlesOfOneClipWithARegionLeftOut)
{
    std::string clip = " --add-clip \"1:9:1-1:11:8, Appearances\" --suppress 1:10:1-1:10:5 --clip Appearances";
    test::CliRun srt = cli("subtitles " + transcript() + clip + " --srt " + quoteCommandArgument((out / "a.srt").string()));
    ASSERT_EQ(srt.code, 0) << srt.out;
    // Cue times count from the clip's start with the suppressed span taken out, so the second cue
    // begins at 5.139 s even though it follows a gap in the media. The speaker label stays in the
    // SRT text.
    EXPECT_EQ(test::readText(out / "a.srt"),
              "1\r\n00:00:00,000 --> 00:00:04,269\r\nWill counsel please state their appearances.\r\n\r\n"
              "2\r\n00:00:05,139 --> 00:00:10,019\r\nMS. JONES: Karen Jones for the defendant and the witness.\r\n\r\n");
    test::CliRun sami = cli("subtitles " + transcript() + clip + " --sami3 " +
                            quoteCommandArgument((out / "a.smi").string()));
    ASSERT_EQ(sami.code, 0) << sami.out;
    std::string text = test::readText(out / "a.smi");
    // The SAMI header names the media that goes with it: the .smi path with an .mp4 extension.
    EXPECT_NE(text.find("\t\tMedia {" + (out / "a.mp4").string() + "}\r\n"), std::string::npos);
    // The SAMI cue at 5139 ms holds both lines joined by a break, and the second line appears
    // without the speaker label it keeps in the SRT.
    EXPECT_NE(text.find("<SYNC Start=5139>\r\n\t\t<P Class=ENUSCC>Will counsel please state their appearances. <BR>\r\n"
                        "Karen Jones for the defendant and the witness. \r\n"),
              std::string::npos)
        << text;
}

// Clips and a suppressed line are saved into a sync package, and the tool then exports from that
// package alone.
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
        // The block ends before the tool runs, so the transcript, table and regions are gone and
        // only the package carries them.
        WorkingSet set{t, clips, regions, view};
        auto written = writeSyncPackage(dir / "depo.sync", set);
        ASSERT_TRUE(written.has_value() && written->written);
    }
    std::string package = quoteCommandArgument((dir / "depo.sync").string());
    // --clips picks Appearances alone, so the Opening clip in the same package must not be
    // exported.
    test::CliRun r = cli("export-clips " + package + " --out " + outArg() + " --clips Appearances --format source");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_FALSE(fs::exists(out / "Opening.mp4"));
    // 22-26 s and 30-35 s of the media: the suppressed line is cut out.
    std::string duration = [&] {
        // The media's length is read with ffprobe through a pipe. If popen fails the text stays
        // empty, and the assert below stops the test.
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
    // The two chunks are 22–26 s and 30–35 s, whole seconds each, so the file is 4 + 5 = 9 s long.
    EXPECT_NEAR(std::stod(duration), 9.0, 0.3);

    test::CliRun srt = cli("subtitles " + package + " --clip Appearances --srt " +
                           quoteCommandArgument((out / "a.srt").string()));
    ASSERT_EQ(srt.code, 0) << srt.out;
    // The package's region is applied to the subtitles too: the second cue starts at 5.139 s, as
    // in the run that passed --suppress.
    EXPECT_NE(test::readText(out / "a.srt").find("\r\n2\r\n00:00:05,139 --> 00:00:10,019\r\n"), std::string::npos);
}

// Each misuse exits with status 2 and a message naming the problem. A step that fails during the
// export instead exits with status 1.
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
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:5:1-1:5:3, a\" --suppress 1:5:2-1:5:99",
         2, "not a word range: 1:5:2-1:5:99"},
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:5:1-1:5:3, a\" --suppress 1:5:3-1:5:1",
         2, "not a word range: 1:5:3-1:5:1 (it ends before it starts)"},
        {"export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:5:1-1:99, a\"", 2,
         "not a clip line: 1:5:1-1:99, a (page 1 has no line 99)"},
        {"export-clips " + transcript() + " --out " + quoteCommandArgument((dir / "none").string()) +
             " --add-clip \"1:5:1-1:5:3, a\"",
         2, "does not exist.  Please select a valid directory and try again."},
        {"subtitles " + transcript() + " --add-clip \"1:5:1-1:5:3, a\" --clip a", 2, "usage: subtitles"},
    };
    // Each case runs on its own; both the exit status and the message are checked, and the
    // arguments and output are printed on failure.
    for (const Case& c : cases) {
        test::CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }

    // ffmpeg fails the first run as on a full disk: its reason reaches the user.
    const fs::path once = dir / "failed-once";
    // The wrapper script fails only its first call, which it records by creating the marker file,
    // and prints a disk-full reason to stderr. Every later call runs the ffmpeg found on PATH, so
    // the first clip, Blocked, fails and the second, Fine, is cut.
    const fs::path wrapper = dir / "ffmpeg";
    test::writeText(wrapper, "#!/bin/sh\nif [ ! -e '" + once.string() + "' ]; then touch '" + once.string() +
                                 "'; echo 'Error writing trailer: No space left on device' >&2; exit 1; fi\n"
                                 "exec ffmpeg \"$@\"\n");
    // owner_all includes execute, which the tool needs to run the script as its ffmpeg.
    fs::permissions(wrapper, fs::perms::owner_all);
    test::CliRun r = cli("export-clips " + transcript() + " --out " + outArg() + " --ffmpeg " +
                         quoteCommandArgument(wrapper.string()) +
                         " --add-clip \"1:5:1-1:5:3, Blocked\" --add-clip \"1:5:4-1:5:6, Fine\"");
    // One failed clip among successes still ends with status 1, and the closing line says not
    // everything was exported.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("[>] Done, but not everything was exported"), std::string::npos) << r.out;
    // The failure line gives the step and the exit status, and under it, indented, the reason
    // ffmpeg printed.
    EXPECT_NE(r.out.find("Clip \"Blocked\": cutting the clip failed (exit status 1)\n"
                         "    Error writing trailer: No space left on device"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(fs::exists(out / "Fine.mp4"));
    // The failed clip leaves no media file behind.
    EXPECT_FALSE(fs::exists(out / "Blocked.mp4"));
}

TEST_F(CliExportTest, ExportBesideTheSourceMediaLeavesItAsItWas)
{
    // The media itself in the output folder and a clip named after it, cut in
    // one piece and in two.
    fs::remove(dir / "sample.mp4");
    // A real copy takes the place of the link, so the byte comparison below checks the file in the
    // output folder. The link is removed first because copy_file fails when the target already
    // exists.
    fs::copy_file(fs::path(QUILLMARK_SAMPLE_DIR) / "sample.mp4", dir / "sample.mp4");
    const std::string media = test::readText(dir / "sample.mp4");
    const std::string folder = quoteCommandArgument(dir.path().string());
    // The suffix goes up with each run: the first gives "sample (2).mp4", and the second gives
    // "sample (3).mp4" because the first run's file now exists.
    int n = 2;
    // The first run cuts the clip in one piece; the second suppresses two words, so it is cut in
    // two pieces and joined.
    for (const char* suppress : {"", " --suppress 1:5:3-1:5:4"}) {
        test::CliRun r = cli("export-clips " + transcript() + " --out " + folder +
                             " --add-clip \"1:5:1-1:6:3, sample\"" + suppress);
        EXPECT_EQ(r.code, 0) << r.out;
        std::string renamed = "sample (" + std::to_string(n++) + ").mp4";
        EXPECT_NE(r.out.find("[>] Clip \"sample\": \"sample.mp4\" is taken, so its files are named"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find((dir / renamed).string() + "\n"), std::string::npos) << r.out;
        // Neither way of cutting may write over or change the source media that shares the clip's
        // name.
        EXPECT_TRUE(test::readText(dir / "sample.mp4") == media) << "the source media was changed";
    }
}

TEST_F(CliExportTest, ARunThatWritesNoMediaSaysWhyAndFails)
{
    // The suppressed words are the whole clip, so no media can be made.
    test::CliRun r = cli("export-clips " + transcript() + " --out " + outArg() +
                         " --add-clip \"1:5:1-1:5:3, gone\" --suppress 1:5:1-1:5:3");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out.find("Done!"), std::string::npos) << r.out;
    // The run reports "Nothing was exported" instead of "Done!", gives the clip's reason, and ends
    // with a line saying that no media file was written.
    for (const char* says : {"[>] Nothing was exported\n",
                             "Clip \"gone\": nothing to export: all of it lies in suppressed regions\n",
                             "quillmark-cli: no media file was written\n"})
        EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
    // No output file and no temporary file is left in the folder.
    EXPECT_TRUE(fs::is_empty(out));

    // A clip over the untimed heading ends where the testimony starts: nothing to cut.
    r = cli("export-clips " + transcript() + " --out " + outArg() + " --add-clip \"1:1-1:4, heading\"");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("Clip \"heading\": nothing to export: it starts and ends at the same time (00:00:00.500)"),
              std::string::npos)
        << r.out;

    fs::path srt = out / "gone.srt";
    // A subtitle run whose clip is suppressed line for line fails with status 1, and the SRT file
    // is not created.
    r = cli("subtitles " + transcript() + " --add-clip \"1:5:1-1:5:8, gone\" --suppress 1:5:1-1:5:8 --clip gone --srt " +
            quoteCommandArgument(srt.string()));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("clip 'gone' has no caption lines (every line of it is suppressed); nothing was written"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(fs::exists(srt));
}

}  // namespace
}  // namespace qm
