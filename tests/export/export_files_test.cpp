/*
 * Tests the file steps of clip export in a temporary folder. It covers moving a finished file only
 * onto a free name, and moving a pair of files to the next base name when a name is taken after it
 * was checked. It also covers joining pieces byte by byte, finding ffmpeg, keeping export choices
 * in the registry, and refusing a missing output folder. Each test makes its own TempDir, and the
 * ffmpeg and registry tests hold an IsolatedSettings. The ffmpeg tests write tiny executable shell
 * scripts named ffmpeg as the programs to find, and one test points PATH at an empty place and
 * then restores it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "export/byte_join.h"
#include "export/export_folders.h"
#include "export/export_options.h"
#include "export/ffmpeg_location.h"
#include "support/registry.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A regular file, a directory and a dangling symlink must each block the move. The call still
// succeeds, but with false, and leaves the source in place. A dangling link counts because its
// name exists even though its target does not.
TEST(FinishedFiles, MovedOnlyWhereNothingIsInTheWay)
{
    test::TempDir dir;
    fs::create_directories(dir / "folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    test::writeText(dir / "file", "the user's");
    for (const char* taken : {"file", "folder", "dangling"}) {
        // The source is rewritten on each pass, so every case starts from the same file whatever
        // the pass before did.
        test::writeText(dir / "ours", "ours");
        auto moved = moveWithoutReplacing(dir / "ours", dir / taken);
        // has_value only says no error occurred; the bool inside says whether the move happened,
        // so a refusal is false and not an error.
        ASSERT_TRUE(moved.has_value()) << taken << ": " << moved.error().describe();
        EXPECT_FALSE(*moved) << taken;
        EXPECT_EQ(test::readText(dir / "ours"), "ours") << taken;
    }
    EXPECT_EQ(test::readText(dir / "file"), "the user's");
    // The link itself must survive, not be replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    auto moved = moveWithoutReplacing(dir / "ours", dir / "free");
    ASSERT_TRUE(moved.has_value());
    EXPECT_TRUE(*moved);
    EXPECT_EQ(test::readText(dir / "free"), "ours");
    EXPECT_FALSE(fs::exists(dir / "ours"));
    // A missing source is an error rather than false, and its description carries the system's
    // message text.
    auto missing = moveWithoutReplacing(dir / "gone", dir / "elsewhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().describe().find("No such file or directory"), std::string::npos);
}

TEST(FinishedFiles, NameTakenBetweenTheLookAndTheMoveGivesTheNextName)
{
    test::TempDir dir;
    test::writeText(dir / "work.mp4", "media");
    test::writeText(dir / "work.srt", "captions");
    test::writeText(dir / "Clip.srt", "the user's");  // appears after the look
    auto placementFor = [&](const std::string& base) {
        // Builds the moves for one trial base name: work.mp4 to base.mp4 and work.srt to base.srt,
        // so both targets shift together when the base changes.
        return Placement{{{dir / "work.mp4", dir / (base + ".mp4")}, {dir / "work.srt", dir / (base + ".srt")}}, {}};
    };
    // The look misses the file that "appeared", as a look made a moment earlier would.
    auto base = placeUnderFreeName("Clip", placementFor, [](const fs::path&) { return true; });
    ASSERT_TRUE(base.has_value()) << base.error().describe();
    // After "Clip" the next name tried is "Clip (2)"; there is no "Clip (1)".
    EXPECT_EQ(*base, "Clip (2)");
    EXPECT_EQ(test::readText(dir / "Clip (2).mp4"), "media");
    EXPECT_EQ(test::readText(dir / "Clip (2).srt"), "captions");
    EXPECT_EQ(test::readText(dir / "Clip.srt"), "the user's");
    // Clip.mp4 must not remain from the first try, whose .srt move failed.
    EXPECT_FALSE(fs::exists(dir / "Clip.mp4")) << "the first try was not taken back";
}

TEST(ByteJoin, PiecesAreAppendedInOrderAcrossBlockBoundaries)
{
    test::TempDir dir;
    // Sizes around the block size, with every byte value, so a block copied
    // twice or cut short shows.
    std::vector<fs::path> pieces;
    std::string expected;
    // n both numbers the piece files and offsets their byte pattern, so neighbouring pieces
    // differ.
    int n = 0;
    // Covers sizes 0 and 1, one byte under the block size, the block size exactly, and 3 *
    // kJoinBlockBytes + 17, which ends in a partial block.
    for (std::size_t size : {std::size_t(0), std::size_t(1), kJoinBlockBytes - 1, kJoinBlockBytes,
                             3 * kJoinBlockBytes + 17}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + std::size_t(n)) & 0xFF);
        fs::path piece = dir / ("tmp" + std::to_string(n++) + "_x.mpg");
        test::writeText(piece, bytes);
        pieces.push_back(piece);
        expected += bytes;
    }
    fs::path joined = dir / "cat_x.mpg";
    // The output already exists with other contents; the expected text contains none of it.
    test::writeText(joined, "old contents that must go");
    ASSERT_TRUE(joinFilesByBytes(pieces, joined).has_value());
    EXPECT_EQ(test::readText(joined), expected);
}

TEST(ByteJoin, MissingPieceFailsNamingItAndLeavesNoOutput)
{
    test::TempDir dir;
    test::writeText(dir / "a.mpg", "abc");
    // The first piece exists, so the failure comes on the second. The error must name that piece,
    // and no cat.mpg may be left behind.
    auto result = joinFilesByBytes({dir / "a.mpg", dir / "missing.mpg"}, dir / "cat.mpg");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().file, (dir / "missing.mpg").string());
    EXPECT_FALSE(fs::exists(dir / "cat.mpg"));
}

class FfmpegLocation : public ::testing::Test {
protected:
    // Writes a shell script named ffmpeg with mode 0755, so a lookup that requires an executable
    // file accepts it.
    fs::path makeProgram(const fs::path& folder)
    {
        fs::create_directories(folder);
        fs::path program = folder / "ffmpeg";
        test::writeText(program, "#!/bin/sh\n");
        ::chmod(program.c_str(), 0755);
        return program;
    }
    test::IsolatedSettings settings;
    test::TempDir dir;
};

TEST_F(FfmpegLocation, SearchOrderIsRegistryThenProgramDirectoryThenPath)
{
    fs::path stored = makeProgram(dir / "stored");
    fs::path beside = makeProgram(dir / "bin");
    fs::path onPath = makeProgram(dir / "usr");
    // A file named ffmpeg that is not executable; the last lookup expects it to be passed over.
    fs::path notExecutable = dir / "plain" / "ffmpeg";
    fs::create_directories(notExecutable.parent_path());
    test::writeText(notExecutable, "");

    // A PATH-style list: a missing folder, an empty entry (the "::"), the folder with only the
    // non-executable file, then usr. The search must skip all three to reach onPath.
    const std::string path = (dir / "empty").string() + "::" + (dir / "plain").string() + ":" + (dir / "usr").string();
    // A stored path that exists wins over the copy beside the program.
    EXPECT_EQ(findFfmpeg({stored.string(), dir / "bin", path}), stored);
    // An empty stored value falls through to the program directory.
    EXPECT_EQ(findFfmpeg({"", dir / "bin", path}), beside);
    // A stored path to a missing file, plus a program directory without ffmpeg, falls through to
    // PATH.
    EXPECT_EQ(findFfmpeg({(dir / "gone" / "ffmpeg").string(), dir / "nothing", path}), onPath);
    // When the only candidate is not executable, nothing is found.
    EXPECT_EQ(findFfmpeg({"", dir / "nothing", (dir / "plain").string()}), std::nullopt);
}

// Records the title and filter locateFile is asked with and returns the preset answer. An empty
// answer plays a user who cancels; a set one plays a user who picks that file.
class LocatingPrompt : public ScriptedPrompt {
public:
    std::optional<fs::path> locateFile(const std::string& title, const std::string& filter) override
    {
        askedTitle = title;
        askedFilter = filter;
        return answer;
    }
    std::optional<fs::path> answer;
    std::string askedTitle, askedFilter;
};

TEST_F(FfmpegLocation, UserIsAskedWhenItIsNowhereAndTheChoiceIsKept)
{
    // PATH is saved and then pointed at a folder that does not exist, so no ffmpeg installed on
    // the machine is found.
    const char* oldPath = std::getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (dir / "nothing").c_str(), 1);

    LocatingPrompt prompt;
    // With no answer set, the prompt returns nothing and locateFfmpeg gives the abort error.
    auto none = locateFfmpeg(&prompt);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message, "Unable to find ffmpeg. Aborting clip export.");
    EXPECT_EQ(prompt.askedTitle, "Find ffmpeg");
    EXPECT_EQ(prompt.askedFilter, "ffmpeg|ffmpeg||");

    prompt.answer = makeProgram(dir / "chosen");
    auto chosen = locateFfmpeg(&prompt);
    ::setenv("PATH", savedPath.c_str(), 1);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, *prompt.answer);
    // The chosen path is written to the registry, which the search order tested above consults
    // first.
    EXPECT_EQ(ReadRegistryValue(ffmpegRegistryPath()), prompt.answer->string());
}

TEST(ExportChoices, RememberedInTheRegistry)
{
    test::IsolatedSettings settings;
    // With nothing stored, the defaults are closed captions and the source media format.
    ExportOptions fresh = loadExportChoices();
    EXPECT_EQ(fresh.subtitleMode, SubtitleMode::Closed);
    EXPECT_EQ(fresh.mediaFormat, MediaFormat::Source);

    ExportOptions chosen;
    chosen.subtitleMode = SubtitleMode::BurnedIn;
    chosen.subtitleFormats = {SubtitleFormat::SRT, SubtitleFormat::SAMI};
    chosen.mediaFormat = MediaFormat::Mpeg4HighQuality;
    saveExportChoices(chosen);
    // The stored texts are compared exactly, so any change in how choices are encoded fails here.
    EXPECT_EQ(ReadRegistryValue(lastSubtitleModePath()), "0");
    EXPECT_EQ(ReadRegistryValue(lastSubtitleFormatsPath()), "101");
    EXPECT_EQ(ReadRegistryValue(lastExportMediaFormatPath()), "3");
    ExportOptions back = loadExportChoices();
    EXPECT_EQ(back.subtitleMode, SubtitleMode::BurnedIn);
    EXPECT_EQ(back.subtitleFormats, chosen.subtitleFormats);
    EXPECT_EQ(back.mediaFormat, MediaFormat::Mpeg4HighQuality);

    // An out-of-range media format and a non-numeric mode both read back as the defaults instead
    // of failing.
    WriteRegistryValue(lastExportMediaFormatPath(), "9");
    WriteRegistryValue(lastSubtitleModePath(), "x");
    EXPECT_EQ(loadExportChoices().mediaFormat, MediaFormat::Source);
    EXPECT_EQ(loadExportChoices().subtitleMode, SubtitleMode::Closed);
}

TEST(ExportChoices, MissingOutputFolderIsRefusedWithTheDialogText)
{
    test::TempDir dir;
    // An existing folder gives no error text.
    EXPECT_EQ(outputFolderError(dir.path()), std::nullopt);
    // The message puts CRLF pairs and a tab around the folder path.
    EXPECT_EQ(outputFolderError(dir / "nope"),
              "Error: Output folder\r\n\r\n\t" + (dir / "nope").string() +
                  "\r\n\r\ndoes not exist.  Please select a valid directory and try again.");
}

}  // namespace
}  // namespace qm
