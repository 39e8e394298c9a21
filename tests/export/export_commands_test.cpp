/*
 * Tests the pure planning layer of clip export: name cleaning, the per-format extension and
 * bit-rate table, the black-picture input for sound-only media, and the exact ffmpeg command texts
 * produced by planClipExport and planCombine. A clip plan turns options, the ffmpeg path, a clip
 * number, a display name, time chunks (path, start, end), the source extension and a working
 * folder into fixed-name paths, subtitle flags and ordered commands. Each clip's ffmpeg output
 * lands under fixed names in its working folder, while outputPath carries the cleaned display
 * name.
 */
#include <gtest/gtest.h>

#include "export/clip_file_names.h"
#include "export/export_commands.h"
#include "support/command_line_split.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The expected command texts quote this path exactly, so changing it means changing every expected
// string.
const fs::path kFfmpeg = "/opt/tools/ffmpeg";
// The clip's private working folder: ffmpeg writes only here, under fixed names.
const fs::path kWork = "/out/.quillmark-export-a1B2c3/clip1";

// Only the output folder, format, subtitle mode and combine flag are set; subtitleFormats keeps
// its default unless a test assigns it.
ExportOptions optionsFor(MediaFormat format, SubtitleMode mode = SubtitleMode::None, bool combine = false)
{
    ExportOptions options;
    options.outputFolder = "/out";
    options.mediaFormat = format;
    options.subtitleMode = mode;
    options.combine = combine;
    return options;
}

// The removed set is the apostrophe, comma, backslash, slash, colon, star, question mark, angle
// brackets, pipe and double quote; spaces, dollar signs, parentheses and UTF-8 bytes survive
// unchanged.
TEST(ClipFileNames, StatedCharactersAreRemoved)
{
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"O'Brien", "OBrien"},
        {"a\\b/c:d*e?f<g>h|i\"j'k,l", "abcdefghijkl"},
        {"Smith answer", "Smith answer"},
        {"$(rm -rf ~)", "$(rm -rf ~)"},  // harmless: commands never pass through a shell
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanClipFileName(c.name), c.file) << c.name;
}

// Source keeps the extension passed in (here "mp3") and adds no rate unless combining, when it
// takes 768k so combined clips agree; the other formats use a fixed rate whether or not they
// combine.
TEST(MediaFormatTable, ExtensionsAndRatesFollowTheFormatAndCombine)
{
    struct Case {
        MediaFormat format;
        bool combine;
        const char* extension;
        const char* rate;
    } cases[] = {
        {MediaFormat::Source, false, "mp3", ""},
        {MediaFormat::Source, true, "mp3", "-b:v 768k"},
        {MediaFormat::Mpeg1, false, "mpg", "-b:v 976k"},
        {MediaFormat::Mpeg1, true, "mpg", "-b:v 976k"},
        {MediaFormat::Mpeg4, false, "mp4", "-b:v 768k"},
        {MediaFormat::Mpeg4HighQuality, false, "mp4", "-b:v 3000k"},
        {MediaFormat::Mpeg4HighQuality, true, "mp4", "-b:v 3000k"},
    };
    for (const Case& c : cases) {
        FormatOptions options = formatOptions(c.format, c.combine, "mp3");
        EXPECT_EQ(options.extension, c.extension) << int(c.format);
        EXPECT_EQ(options.rateOptions, c.rate) << int(c.format) << " combine " << c.combine;
    }
}

// The option is padded with a space on each side, which is why the full commands show double
// spaces around it.
TEST(BlackVideo, OnlySoundOnlyMediaOutsideTheSourceFormatGetsAPicture)
{
    const std::string black = " -f lavfi -i color=size=1920x1080:rate=30:color=black ";
    EXPECT_EQ(blackVideoOption(MediaFormat::Mpeg1, "/m/a.mp3"), black);
    EXPECT_EQ(blackVideoOption(MediaFormat::Mpeg4, "/m/a.WAV"), black);
    for (const char* audio : {"x.mp2", "x.wma", "x.m4a"})
        EXPECT_EQ(blackVideoOption(MediaFormat::Mpeg4HighQuality, audio), black) << audio;
    EXPECT_EQ(blackVideoOption(MediaFormat::Source, "/m/a.mp3"), "");
    // The check reads the file extension, case-insensitively (".WAV" counts), so a video extension
    // or a bare name like "/m/mp3" with no dot gets no picture.
    EXPECT_EQ(blackVideoOption(MediaFormat::Mpeg1, "/m/a.mp4"), "");
    EXPECT_EQ(blackVideoOption(MediaFormat::Mpeg1, "/m/mp3"), "");
}

// The command lines are fixed; these are their exact texts.
TEST(ExportCommands, SingleChunkSourceFormat)
{
    // Duration is end minus start: 20 - 12 gives "-t 8". Source format has no rate, leaving an
    // empty slot between "-t 8" and "-y".
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Source), kFfmpeg, 1, "O'Brien",
                                         {{"/media/depo.mp3", 12, 20}}, "mp3", kWork);
    EXPECT_EQ(plan.fileName, "OBrien");
    EXPECT_EQ(plan.outputPath, "/out/OBrien.mp3");
    EXPECT_EQ(plan.commands(),
              std::vector<std::string>{
                  "\"/opt/tools/ffmpeg\" -i \"/media/depo.mp3\"  -ss 12 -t 8  -y  \"/out/.quillmark-export-a1B2c3/clip1/clip.mp3\""});
}

// A sound-only source in MPEG-1 gains the lavfi black input right after the real input, and 5 - 0
// gives "-t 5" at 976k.
TEST(ExportCommands, SingleChunkMpeg1FromSoundAddsBlackVideo)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg1), kFfmpeg, 1, "Clip A",
                                         {{"/media/depo.mp3", 0, 5}}, "mp3", kWork);
    EXPECT_EQ(plan.outputPath, "/out/Clip A.mpg");
    EXPECT_EQ(plan.commands(),
              std::vector<std::string>{"\"/opt/tools/ffmpeg\" -i \"/media/depo.mp3\"  -f lavfi -i "
                                       "color=size=1920x1080:rate=30:color=black  -ss 0 -t 5 -b:v 976k -y  "
                                       "\"/out/.quillmark-export-a1B2c3/clip1/clip.mpg\""});
}

// With combine on, the Source format writes "-b:v 768k"; 9 - 3 gives "-t 6".
TEST(ExportCommands, CombineWithSourceFormatCarriesTheSharedRate)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Source, SubtitleMode::None, true), kFfmpeg, 1,
                                         "c", {{"/media/depo.mp4", 3, 9}}, "mp4", kWork);
    ASSERT_EQ(plan.commands().size(), 1u);
    EXPECT_EQ(plan.commands()[0], "\"/opt/tools/ffmpeg\" -i \"/media/depo.mp4\"  -ss 3 -t 6 -b:v 768k -y  \"/out/.quillmark-export-a1B2c3/clip1/clip.mp4\"");
}

// Each chunk is first cut to an MPEG-1 tmpN.mpg at 976k regardless of the final format; durations
// 14 - 10 = 4 and 25 - 17 = 8 sum to totalSeconds 12. The final encode reads joinedPath (cat.mpg)
// at the target rate.
TEST(ExportCommands, TwoChunksMakeTwoCutsOneJoinAndOneEncode)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg4), kFfmpeg, 2, "Smith, answer",
                                         {{"/media/depo.mp4", 10, 14}, {"/media/depo.mp4", 17, 25}}, "mp4", kWork);
    // The comma in "Smith, answer" is one of the removed characters.
    EXPECT_EQ(plan.fileName, "Smith answer");
    EXPECT_EQ(plan.totalSeconds, 12);
    EXPECT_EQ(plan.temporaryCuts, (std::vector<fs::path>{kWork / "tmp0.mpg", kWork / "tmp1.mpg"}));
    EXPECT_EQ(plan.joinedPath, kWork / "cat.mpg");
    EXPECT_EQ(plan.outputPath, "/out/Smith answer.mp4");
    EXPECT_EQ(plan.commands(),
              (std::vector<std::string>{
                  "\"/opt/tools/ffmpeg\" -i \"/media/depo.mp4\"  -y -vcodec mpeg1video -b:v 976k -ss 10 -t 4 "
                  "\"/out/.quillmark-export-a1B2c3/clip1/tmp0.mpg\"",
                  "\"/opt/tools/ffmpeg\" -i \"/media/depo.mp4\"  -y -vcodec mpeg1video -b:v 976k -ss 17 -t 8 "
                  "\"/out/.quillmark-export-a1B2c3/clip1/tmp1.mpg\"",
                  "\"/opt/tools/ffmpeg\" -i \"/out/.quillmark-export-a1B2c3/clip1/cat.mpg\" -b:v 768k -y  \"/out/.quillmark-export-a1B2c3/clip1/clip.mp4\"",
              }));
}

// Cuts follow the same black-picture rule as single-chunk media: the second cut runs 6 - 4 = 2
// seconds from the black-backed sound file.
TEST(ExportCommands, CutsOfSoundOnlyMediaGetBlackVideoOutsideTheSourceFormat)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg1), kFfmpeg, 1, "x",
                                         {{"/m/a.mp3", 0, 2}, {"/m/a.mp3", 4, 6}}, "mp3", kWork);
    ASSERT_EQ(plan.cutCommands.size(), 2u);
    EXPECT_EQ(plan.cutCommands[1],
              "\"/opt/tools/ffmpeg\" -i \"/m/a.mp3\"  -f lavfi -i color=size=1920x1080:rate=30:color=black  -y "
              "-vcodec mpeg1video -b:v 976k -ss 4 -t 2 \"/out/.quillmark-export-a1B2c3/clip1/tmp1.mpg\"");
}

// A retry command is built only for MPEG-1 output from video input; it repeats the command with
// "-r 30" placed just before the output path.
TEST(ExportCommands, CutsIntoMpeg1FromVideoHaveARetryAtTheStandardPictureRate)
{
    ClipExportPlan joined = planClipExport(optionsFor(MediaFormat::Mpeg4), kFfmpeg, 1, "v",
                                           {{"/m/v.mp4", 0, 2}, {"/m/v.mp4", 4, 6}}, "mp4", kWork);
    ASSERT_EQ(joined.cutRetryCommands.size(), 2u);
    EXPECT_EQ(joined.cutRetryCommands[0], "\"/opt/tools/ffmpeg\" -i \"/m/v.mp4\"  -y -vcodec mpeg1video -b:v 976k "
                                          "-ss 0 -t 2 -r 30 \"/out/.quillmark-export-a1B2c3/clip1/tmp0.mpg\"");
    EXPECT_TRUE(joined.mediaRetryCommand.empty());

    ClipExportPlan single = planClipExport(optionsFor(MediaFormat::Mpeg1), kFfmpeg, 1, "v", {{"/m/v.mp4", 3, 5}}, "mp4", kWork);
    EXPECT_EQ(single.mediaRetryCommand,
              "\"/opt/tools/ffmpeg\" -i \"/m/v.mp4\"  -ss 3 -t 2 -b:v 976k -y  -r 30 \"/out/.quillmark-export-a1B2c3/clip1/clip.mpg\"");
    // Sound-only media get the black picture at 30 a second anyway; MPEG-4 takes any rate.
    ClipExportPlan sound = planClipExport(optionsFor(MediaFormat::Mpeg1), kFfmpeg, 1, "a",
                                          {{"/m/a.mp3", 0, 2}, {"/m/a.mp3", 4, 6}}, "mp3", kWork);
    // Sound-only cuts still get one retry entry each, left empty, so retry indexes stay aligned
    // with cutCommands.
    EXPECT_EQ(sound.cutRetryCommands, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(planClipExport(optionsFor(MediaFormat::Mpeg4), kFfmpeg, 1, "v", {{"/m/v.mp4", 3, 5}}, "mp4", kWork)
                    .mediaRetryCommand.empty());
}

// With no chunks there is no media, so neither the media nor the burn command is built, but the
// SRT-to-ASS conversion is still listed.
TEST(ExportCommands, NoChunkNoMediaCommand)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg4, SubtitleMode::BurnedIn), kFfmpeg, 1,
                                         "gone", {}, "mp4", kWork);
    EXPECT_FALSE(plan.hasMedia());
    EXPECT_TRUE(plan.mediaCommand.empty());
    EXPECT_TRUE(plan.burnCommand.empty());
    // The captions are still converted; there is just nothing to burn them into.
    EXPECT_EQ(plan.commands(), std::vector<std::string>{"\"/opt/tools/ffmpeg\" -i \"/out/.quillmark-export-a1B2c3/clip1/captions.srt\" -y \"/out/.quillmark-export-a1B2c3/clip1/captions.ass\""});
}

// Burn-in forces the SRT file, but not SAMI, and burns from tmpin.mp4 rather than from the clip's
// own output name. The five commands are the caption conversion, two cuts, the encode and the
// burn; the burn runs from 0 for the total length, 3 + 3 = 6 seconds.
TEST(ExportCommands, BurnInConvertsThenBurnsFromTheRenamedOutput)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg4HighQuality, SubtitleMode::BurnedIn), kFfmpeg,
                                         1, "Clip A", {{"/m/v.mp4", 1, 4}, {"/m/v.mp4", 6, 9}}, "mp4", kWork);
    EXPECT_TRUE(plan.writeSrt);
    EXPECT_FALSE(plan.writeSami);
    EXPECT_EQ(plan.burnInputPath, kWork / "tmpin.mp4");
    std::vector<std::string> commands = plan.commands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands.front(), "\"/opt/tools/ffmpeg\" -i \"/out/.quillmark-export-a1B2c3/clip1/captions.srt\" -y \"/out/.quillmark-export-a1B2c3/clip1/captions.ass\"");
    // The filter graph names only the fixed file in the folder ffmpeg runs in, never the clip's name.
    EXPECT_EQ(commands.back(), "\"/opt/tools/ffmpeg\" -i \"/out/.quillmark-export-a1B2c3/clip1/tmpin.mp4\" -vf \"ass=captions.ass\" -ss 0 "
                               "-t 6 -b:v 3000k -y \"/out/.quillmark-export-a1B2c3/clip1/clip.mp4\"");
}

// In closed mode, asking for ASS also sets writeSrt because the ASS file is converted from the
// SRT; an empty selection writes nothing. The SAMI path is fixed even when the file is not
// written.
TEST(ExportCommands, ClosedSubtitleBoxesMarkTheFiles)
{
    struct Case {
        std::vector<SubtitleFormat> boxes;
        bool sami, srt, ass;
    } cases[] = {
        {{SubtitleFormat::SAMI}, true, false, false},
        {{SubtitleFormat::SRT}, false, true, false},
        {{SubtitleFormat::ASS}, false, true, true},
        {{SubtitleFormat::SRT, SubtitleFormat::ASS, SubtitleFormat::SAMI}, true, true, true},
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        ExportOptions options = optionsFor(MediaFormat::Mpeg4, SubtitleMode::Closed);
        options.subtitleFormats = c.boxes;
        ClipExportPlan plan = planClipExport(options, kFfmpeg, 1, "n", {{"/m/v.mp4", 0, 1}}, "mp4", kWork);
        EXPECT_EQ(plan.writeSami, c.sami);
        EXPECT_EQ(plan.writeSrt, c.srt);
        EXPECT_EQ(plan.convertToAss, c.ass);
        EXPECT_FALSE(plan.burnIn);
        EXPECT_EQ(plan.samiPath, kWork / "captions.smi");
    }
    // Subtitle formats only count in closed mode; with mode None, even a SAMI request sets no
    // flag.
    ExportOptions none = optionsFor(MediaFormat::Mpeg4, SubtitleMode::None);
    none.subtitleFormats = {SubtitleFormat::SAMI};  // ignored unless closed
    ClipExportPlan plan = planClipExport(none, kFfmpeg, 1, "n", {{"/m/v.mp4", 0, 1}}, "mp4", kWork);
    EXPECT_FALSE(plan.writeSami || plan.writeSrt || plan.convertToAss || plan.burnIn);
}

// The list file names clips relative to the working folder, one "file '...'" line each ending in
// CRLF. The concat merge copies streams without re-encoding, and merged takes the clips'
// extension.
TEST(ExportCommands, CombineListsTheClipsAndMergesInTheWorkingFolder)
{
    const fs::path work = "/out/.quillmark-export-a1B2c3";
    CombinePlan plan = planCombine(kFfmpeg, work, {work / "clip1/clip.mp4", work / "clip3/clip.mp4"});
    EXPECT_EQ(plan.listPath, work / "input.txt");
    EXPECT_EQ(plan.listText, "file 'clip1/clip.mp4'\r\nfile 'clip3/clip.mp4'\r\n");
    EXPECT_EQ(plan.mergedPath, work / "merged.mp4");
    EXPECT_EQ(plan.command, "\"/opt/tools/ffmpeg\" -f concat -safe 0 -i \"/out/.quillmark-export-a1B2c3/input.txt\" "
                            "-c copy \"/out/.quillmark-export-a1B2c3/merged.mp4\"");
}

// Round-tripping through splitCommandLine checks that quoting keeps dollar signs, backticks,
// backslashes, quotes and apostrophes literal. Argument 2 is the input after the program and "-i",
// and the output path is the last argument.
TEST(ExportCommands, PathsWithShellCharactersSplitBackIntoTheSameArguments)
{
    ExportOptions options = optionsFor(MediaFormat::Mpeg4);
    options.outputFolder = "/out/$HOME `x` \\ \"q\"";
    ClipExportPlan plan =
        planClipExport(options, kFfmpeg, 1, "a", {{"/m/it's.mp4", 0, 3}}, "mp4", "/w/$HOME `x` \\ \"q\"");
    auto args = splitCommandLine(plan.mediaCommand);
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(args->at(2), "/m/it's.mp4");
    EXPECT_EQ(args->back(), "/w/$HOME `x` \\ \"q\"/clip.mp4");
    EXPECT_EQ(plan.outputPath, "/out/$HOME `x` \\ \"q\"/a.mp4");
}

TEST(ExportCommands, NameThatCleansToNothingGetsTheClipNumber)
{
    ClipExportPlan plan = planClipExport(optionsFor(MediaFormat::Mpeg4), kFfmpeg, 7, "???", {}, "mp4", kWork);
    EXPECT_EQ(plan.outputPath, "/out/clip7.mp4");
}

}  // namespace
}  // namespace qm
