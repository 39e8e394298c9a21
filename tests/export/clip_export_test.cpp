// The clip export run end to end with the real ffmpeg on the sample deposition.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <thread>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "export/clip_export.h"
#include "export/ffmpeg_location.h"
#include "export_test_support.h"
#include "support/command_line_split.h"
#include "support/progress.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::correlation;
using test::envelope;
using test::pcm;
using test::probeDuration;
using test::toolOutput;

// "video,1920,1080" or "audio,," per stream.
std::vector<std::string> probeStreams(const fs::path& media)
{
    // Asks ffprobe for one CSV row per stream. Trailing commas and carriage returns are cut off,
    // so an audio row with no width or height reads "audio".
    std::string text = toolOutput({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height", "-of",
                                   "csv=p=0", media.string()});
    std::vector<std::string> streams;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string row = text.substr(start, end - start);
        while (!row.empty() && (row.back() == ',' || row.back() == '\r'))
            row.pop_back();
        if (!row.empty())
            streams.push_back(row);
        // The last row may have no newline after it; it is still kept before the loop ends.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return streams;
}

int countPackets(const fs::path& subtitles)
{
    std::string text = toolOutput({"ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0",
                                   subtitles.string()});
    // ffprobe prints one pts row per packet, so counting newlines counts the packets, one per
    // subtitle cue.
    return int(std::count(text.begin(), text.end(), '\n'));
}

// One grey frame, as bytes, at a time of a video.
std::string greyFrame(const fs::path& video, double at)
{
    // Seeks to the time, then scales the frame to 640x360 one-byte grey pixels, so the result is
    // 230400 bytes with one row every 640 bytes.
    return toolOutput({"ffmpeg", "-v", "error", "-ss", std::to_string(at), "-i", video.string(), "-frames:v", "1",
                       "-s", "640x360", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
}

// Mean absolute difference per pixel over rows firstRow to firstRow + rows − 1. It stops at the
// end of the shorter buffer and gives 0 when no byte was compared.
double meanDifference(const std::string& a, const std::string& b, std::size_t firstRow, std::size_t rows)
{
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = firstRow * 640; i < (firstRow + rows) * 640 && i < a.size() && i < b.size(); ++i, ++n)
        sum += std::abs(int(static_cast<unsigned char>(a[i])) - int(static_cast<unsigned char>(b[i])));
    return n ? sum / double(n) : 0;
}

std::vector<std::string> filesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The names are sorted so that the comparisons don't depend on the order the directory lists
    // them in.
    std::sort(names.begin(), names.end());
    return names;
}

class ClipExportTest : public ::testing::Test {
protected:
    // Every test here runs the real ffmpeg, so a missing ffmpeg fails the setup and no test body
    // runs.
    void SetUp() override
    {
        auto ffmpeg = locateFfmpeg(nullptr);
        ASSERT_TRUE(ffmpeg.has_value()) << "the export tests need ffmpeg";
        ffmpegPath = *ffmpeg;
        fs::create_directories(out);
    }

    // Rebuilds the clip table after the transcript is replaced, so the table is made from the new
    // transcript. Tests must call this before addClip, because the table is null until then.
    void useMedia(const std::string& media)
    {
        transcript = test::sampleTranscript(media);
        table = std::make_unique<ClipTable>(transcript);
    }

    // Returns the new clip's index, or −1 after recording a test failure if the table refused the
    // clip.
    int addClip(const std::string& name, const std::string& start, const std::string& end)
    {
        auto added = table->addClip(name, start, end);
        EXPECT_TRUE(added.has_value());
        return added.value_or(-1);
    }

    // Suppresses the words of a line, first to last (word numbers from 1).
    void suppress(std::int32_t page, std::int32_t line, int firstWord, int lastWord)
    {
        // Word numbers on the line are counted from 1, so word k is at lineFirstWord + k − 1. For
        // example, words 1 to 5 of a line starting at index 40 are indexes 40 to 44.
        int l = findLine(transcript, page, line);
        ASSERT_GE(l, 0);
        int first = transcript.lines.lineFirstWord[std::size_t(l)];
        regions.toggleSuppressSelection(transcript, first + firstWord - 1, first + lastWord - 1);
    }

    ExportOptions options(MediaFormat format, SubtitleMode mode, std::vector<int> clips)
    {
        ExportOptions o;
        o.clips = std::move(clips);
        o.outputFolder = out;
        o.mediaFormat = format;
        o.subtitleMode = mode;
        o.ffmpegPath = ffmpegPath;
        // The process log goes under the isolated settings folder, which a test can check through
        // the report's log path.
        o.logFolder = settings.dir() / "logs";
        return o;
    }

    // Any export error or per-clip failure becomes a test failure here. On error an empty report
    // is returned, so the checks that follow fail instead of crashing.
    ExportReport run(const ExportOptions& o)
    {
        auto report = exportClips(transcript, table->clips(), regions.regions(), o, environment);
        EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().describe());
        if (!report)
            return {};
        for (const ExportFailure& f : report->failures)
            ADD_FAILURE() << f.describe();
        return *report;
    }

    test::IsolatedSettings settings;
    test::TempDir dir;
    fs::path out = dir / "clips";
    fs::path ffmpegPath;
    Transcript transcript;
    std::unique_ptr<ClipTable> table;
    SuppressedRegions regions;
    // Tests set hooks on this to record the steps and notes or to cancel the export.
    ExportEnvironment environment;
};

TEST_F(ClipExportTest, SuppressedRegionInTheMiddleIsCutOutOfTheMedia)
{
    useMedia("sample.mp3");
    addClip("O'Brien", "1:9:1", "1:11:8");  // 22.377 s to 34.826 s
    suppress(1, 10, 1, 5);                  // "John Smith for the plaintiff." 26.646 s to 29.076 s
    const Clip& clip = table->clip(0);
    ASSERT_EQ(clip.clipStartTime, 22377);
    ASSERT_EQ(clip.clipEndTime, 34826);

    std::vector<std::string> steps;
    environment.onStep = [&](const ExportStep& step) { steps.push_back(step.text()); };
    ExportReport report = run(options(MediaFormat::Source, SubtitleMode::None, {0}));
    ASSERT_EQ(report.clips.size(), 1u);
    const ClipExportPlan& plan = report.clips[0].plan;

    // Two chunks, two temporary cuts, one join, one encode.
    ASSERT_EQ(plan.chunks.size(), 2u);
    // 22377 ms rounds down to 22 s and the region's start, 26646 ms, to 26 s. The region's end,
    // 29076 ms, rounds up to 30 s, and the clip's end, 34826 ms, to 35 s.
    EXPECT_EQ(plan.chunks[0].start, 22);
    EXPECT_EQ(plan.chunks[0].end, 26);
    EXPECT_EQ(plan.chunks[1].start, 30);
    EXPECT_EQ(plan.chunks[1].end, 35);
    EXPECT_EQ(report.commandsRun, plan.commands());
    EXPECT_EQ(report.commandsRun.size(), 3u);
    EXPECT_EQ(steps, (std::vector<std::string>{"Exporting subtitles (1 / 1)", "Exporting clips (1 / 1)"}));
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"OBrien.mp3"}) << "temporary files are left";

    // No suppressed word lies in what was cut.
    for (const test::TruthWord& w : test::sampleTruth()) {
        if (w.page != 1 || w.line != 10)
            continue;
        for (const CLIP_CHUNK& c : plan.chunks)
            EXPECT_TRUE(w.end <= c.start * 1000 || w.start >= c.end * 1000) << w.text;
    }

    // The length is the clip's less the suppressed span, within the whole-second rounding.
    double duration = probeDuration(out / "OBrien.mp3");
    // The words' own span is 34826 − 22377 − 2430 = 10019 ms, while the whole-second chunks total
    // 4 + 5 = 9 s. That is why this check is loose and the one against totalSeconds is tight.
    EXPECT_NEAR(duration, plan.totalSeconds, 0.3);
    EXPECT_NEAR(duration, (34826 - 22377 - (29076 - 26646)) / 1000.0, 2.0);

    // Its sound follows the source with the gap taken out, not the source straight through.
    fs::path source = transcript.media.mediaName[0];
    // The reference audio is the source at 22 s for 4 s followed by 30 s for 5 s. The export's
    // envelope must match it closely and must match the unbroken 9 s from 22 s clearly worse.
    std::vector<std::int16_t> cut = pcm(source, 22, 4);
    std::vector<std::int16_t> rest = pcm(source, 30, 5);
    cut.insert(cut.end(), rest.begin(), rest.end());
    std::vector<double> exported = envelope(pcm(out / "OBrien.mp3"));
    double withGapOut = correlation(exported, envelope(cut));
    double straight = correlation(exported, envelope(pcm(source, 22, 9)));
    EXPECT_GT(withGapOut, 0.85);
    EXPECT_LT(straight, withGapOut - 0.3);

    // The process log holds every command.
    std::string log = test::readText(report.processLogPath);
    // Each command appears in the log on its own line, written with CRLF endings.
    for (const std::string& command : report.commandsRun)
        EXPECT_NE(log.find("\r\nRunning: " + command + "\r\n"), std::string::npos) << command;
    EXPECT_EQ(report.processLogPath.parent_path(), settings.dir() / "logs");
}

TEST_F(ClipExportTest, VideoAtAPictureRateMpeg1CannotCarryIsCutAtThirty)
{
    // The first 40 s of the sample video at 10 pictures a second, a rate MPEG-1 cannot carry.
    useMedia("sample.mp4");
    // Makes the first 40 s of the video at 10 pictures a second, copying its audio, as a source
    // whose rate MPEG-1 cannot carry.
    const fs::path slow = settings.dir() / "slow.mp4";
    const std::string make = "ffmpeg -v error -y -i '" + transcript.media.mediaName[0] +
                             "' -t 40 -r 10 -c:v libx264 -preset ultrafast -c:a copy '" + slow.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    transcript.media.mediaName[0] = slow.string();
    addClip("Video", "1:9:1", "1:11:8");
    suppress(1, 10, 1, 5);
    ExportReport report = run(options(MediaFormat::Mpeg4, SubtitleMode::None, {0}));
    // Each cut runs twice, in order: first the plan's cut command, then its retry with the rate
    // forced, and the media command runs last.
    const ClipExportPlan& plan = report.clips.at(0).plan;
    // Each cut fails as the table gives it and works with the rate forced.
    EXPECT_EQ(report.commandsRun, (std::vector<std::string>{plan.cutCommands[0], plan.cutRetryCommands[0],
                                                            plan.cutCommands[1], plan.cutRetryCommands[1],
                                                            plan.mediaCommand}));
    EXPECT_TRUE(report.succeeded());
    std::vector<std::string> streams = probeStreams(out / "Video.mp4");
    // Whatever the source's size, the MPEG-4 output carries a 640x360 video stream.
    EXPECT_NE(std::find(streams.begin(), streams.end(), "video,640,360"), streams.end());
    EXPECT_NEAR(probeDuration(out / "Video.mp4"), plan.totalSeconds, 0.3);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"Video.mp4"});
}

TEST_F(ClipExportTest, ClipThatCanGiveNoMediaIsReportedWithItsReasonAndRunsNothing)
{
    useMedia("sample.mp3");
    suppress(1, 10, 1, 5);
    struct Case {
        const char* name;
        Ms start, end;  // kNoTime: from the words
        const char* from;
        const char* to;
        const char* reason;
    } cases[] = {
        {"suppressed", kNoTime, kNoTime, "1:10:2", "1:10:4",
         "nothing to export: all of it lies in suppressed regions"},
        {"reversed", 9000, 4000, "1:5:1", "1:5:3",
         "nothing to export: it ends at 00:00:04.000, before it starts at 00:00:09.000"},
        {"empty", 5000, 5000, "1:5:1", "1:5:3",
         "nothing to export: it starts and ends at the same time (00:00:05.000)"},
        {"late", 999000, 999500, "1:5:1", "1:5:3",
         "nothing to export: it starts at 00:16:39.000, after the end of the media"},
    };
    for (const Case& c : cases) {
        table->clear();
        // Explicit times take the place of the words' times. kNoTime keeps the words' times, which
        // for "suppressed" all lie inside the region.
        ASSERT_TRUE(table->addClip(c.name, c.from, c.to, -1, c.start, c.end).has_value());
        auto report = exportClips(transcript, table->clips(), regions.regions(),
                                  options(MediaFormat::Mpeg1, SubtitleMode::Closed, {0}), environment);
        ASSERT_TRUE(report.has_value()) << c.name;
        // For each such clip no command runs, nothing is exported, and a single failure marked
        // nothingToExport gives the clip's name and reason.
        EXPECT_TRUE(report->commandsRun.empty()) << c.name;
        EXPECT_EQ(report->exportedCount(), 0) << c.name;
        ASSERT_EQ(report->failures.size(), 1u) << c.name;
        EXPECT_TRUE(report->failures[0].nothingToExport) << c.name;
        EXPECT_NE(report->failures[0].describe().find("Clip \"" + std::string(c.name) + "\": " + c.reason),
                  std::string::npos)
            << report->failures[0].describe();
        EXPECT_TRUE(filesIn(out).empty()) << c.name;
    }
}

TEST_F(ClipExportTest, Mpeg1FromSoundOnlyMediaGetsABlackPictureThroughTheJoin)
{
    useMedia("sample.mp3");
    addClip("Opening", "1:5:1", "1:6:3");  // 0.5 s to 7.469 s
    // 500 ms rounds down to 0 s and 1874 ms to 1 s; 3209 ms rounds up to 4 s and 7469 ms to 8 s.
    // That makes 1 + 4 = 5 s, the length checked below.
    suppress(1, 5, 4, 6);                  // 1.874 s to 3.209 s: chunks 0-1 s and 4-8 s
    ExportReport report = run(options(MediaFormat::Mpeg1, SubtitleMode::None, {0}));
    ASSERT_EQ(report.commandsRun.size(), 3u);
    // With no picture in the source, both cuts add a black 1920x1080, 30-a-second video input, so
    // the joined file has a video stream.
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(report.commandsRun[std::size_t(i)].find(" -f lavfi -i color=size=1920x1080:rate=30:color=black "),
                  std::string::npos);
    std::vector<std::string> streams = probeStreams(out / "Opening.mpg");
    EXPECT_NE(std::find(streams.begin(), streams.end(), "video,1920,1080"), streams.end());
    EXPECT_NE(std::find(streams.begin(), streams.end(), "audio"), streams.end());
    EXPECT_NEAR(probeDuration(out / "Opening.mpg"), 5.0, 0.4);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"Opening.mpg"});
}

TEST_F(ClipExportTest, CombinedSourceFormatClipsShareOneRateAndOneFile)
{
    useMedia("sample.mp4");
    addClip("First", "1:5:1", "1:5:3");  // 0 s to 2 s
    addClip("Second", "1:9:1", "1:9:2");  // 22 s to 24 s
    // Combined clips are each cut at the same 768k video rate and then joined with the concat
    // demuxer into one file named after the first clip.
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::None, {0, 1});
    o.combine = true;
    std::vector<std::string> steps;
    environment.onStep = [&](const ExportStep& step) { steps.push_back(step.text()); };
    ExportReport report = run(o);
    ASSERT_EQ(report.commandsRun.size(), 3u);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(report.commandsRun[std::size_t(i)].find(" -b:v 768k "), std::string::npos);
    EXPECT_NE(report.commandsRun[2].find(" -f concat -safe 0 -i "), std::string::npos);
    EXPECT_EQ(steps.back(), "Combining clips");
    ASSERT_TRUE(report.combinedPath.has_value());
    EXPECT_EQ(*report.combinedPath, out / "First_merged.mp4");
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"First_merged.mp4"});
    // Two clips of 2 s each give about 4 s.
    EXPECT_NEAR(probeDuration(out / "First_merged.mp4"), 4.0, 0.4);
}

TEST_F(ClipExportTest, SubtitleFilesReadBackThroughFfmpegsOwnReaders)
{
    useMedia("sample.mp3");
    addClip("Appearances", "1:9:1", "1:12:7");  // four lines
    suppress(1, 11, 1, 8);                      // the third is left out
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::Closed, {0});
    o.subtitleFormats = {SubtitleFormat::SRT, SubtitleFormat::ASS, SubtitleFormat::SAMI};
    ExportReport report = run(o);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Appearances.ass", "Appearances.mp3", "Appearances.smi",
                                                      "Appearances.srt"}));
    for (const char* file : {"Appearances.srt", "Appearances.smi", "Appearances.ass"}) {
        // ffmpeg reads each subtitle file and copies its streams to a null output. stderr is sent
        // into the pipe, so any complaint, or a non-zero exit, fails the check.
        std::string command = quoteCommandArgument(ffmpegPath.string()) + " -v error -i " +
                              quoteCommandArgument((out / file).string()) + " -map 0 -c copy -f null - 2>&1";
        std::string errors;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buf[512];
            while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
                errors.append(buf, n);
            EXPECT_EQ(::pclose(pipe), 0) << file << ": " << errors;
        }
        EXPECT_EQ(errors, "") << file;
    }
    // Three of the four lines are kept. The SAMI file has one more packet than the others for its
    // "Untitled" cue.
    EXPECT_EQ(countPackets(out / "Appearances.srt"), 3);
    EXPECT_EQ(countPackets(out / "Appearances.ass"), 3);
    EXPECT_EQ(countPackets(out / "Appearances.smi"), 4);  // the "Untitled" cue and the three lines
}

TEST_F(ClipExportTest, BurnedInCaptionsChangeThePictureWhereTheyStand)
{
    useMedia("sample.mp4");
    addClip("Burned", "1:9:1", "1:9:6");  // 22.377 s to 26.646 s, one caption line throughout
    std::vector<std::string> steps;
    environment.onStep = [&](const ExportStep& step) { steps.push_back(step.text()); };
    ExportReport report = run(options(MediaFormat::Mpeg4, SubtitleMode::BurnedIn, {0}));
    EXPECT_EQ(steps, (std::vector<std::string>{"Exporting subtitles (1 / 1)", "Exporting clips (1 / 1)",
                                               "Burning captions into clips (1 / 1)"}));
    ASSERT_EQ(report.commandsRun.size(), 3u);  // A, D, E
    // The clip spans 22377 to 26646 ms, which rounds out to 22–27 s, so the burn-in step encodes 5
    // s through the ass filter.
    EXPECT_NE(report.commandsRun[2].find("-vf \"ass=captions.ass\" -ss 0 -t 5 -b:v 768k -y"), std::string::npos);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"Burned.mp4"});

    // The clip's piece starts at 22 s of the source, so 2 s into the clip is 24 s into the source.
    std::string burned = greyFrame(out / "Burned.mp4", 2.0);
    std::string source = greyFrame(transcript.media.mediaName[0], 24.0);
    ASSERT_EQ(burned.size(), 640u * 360u);
    ASSERT_EQ(source.size(), burned.size());
    // Rows 270 to 349 are the lower band where the caption stands, and rows 120 to 219 are
    // mid-picture. Only the band should differ clearly from the source.
    double captionArea = meanDifference(burned, source, 270, 80);
    double picture = meanDifference(burned, source, 120, 100);
    EXPECT_GT(captionArea, 4 * picture + 2) << captionArea << " vs " << picture;
}

TEST_F(ClipExportTest, FailingRunIsReportedWithItsCauseAndTheNextClipStillExported)
{
    useMedia("sample.mp3");
    addClip("Blocked", "1:5:1", "1:5:3");
    addClip("Fine", "1:5:4", "1:5:6");
    // The real ffmpeg, except that its first run fails as on a full disk.
    const fs::path once = settings.dir() / "failed-once";
    // The wrapper fails its first call as on a full disk and runs the real ffmpeg after that. Each
    // stderr line of the failure is shown in the report indented by four spaces.
    const fs::path wrapper = settings.dir() / "ffmpeg";
    test::writeText(wrapper, "#!/bin/sh\nif [ ! -e '" + once.string() + "' ]; then touch '" + once.string() +
                                 "'; echo 'Output #0, mp3:' >&2; echo 'Error writing trailer: No space left on "
                                 "device' >&2; exit 1; fi\nexec '" + ffmpegPath.string() + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::None, {0, 1});
    o.ffmpegPath = wrapper;
    auto report = exportClips(transcript, table->clips(), regions.regions(), o, environment);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->failures.size(), 1u);
    const ExportFailure& failure = report->failures[0];
    EXPECT_EQ(failure.clipName, "Blocked");
    EXPECT_EQ(failure.step, "cutting the clip");
    EXPECT_EQ(failure.exitCode, 1u);
    EXPECT_NE(failure.describe().find("Clip \"Blocked\": cutting the clip failed (exit status 1)\n"
                                      "    Output #0, mp3:\n    Error writing trailer: No space left on device"),
              std::string::npos)
        << failure.describe();
    EXPECT_TRUE(report->clips[0].failed);
    EXPECT_FALSE(report->clips[0].exported);
    EXPECT_TRUE(report->clips[1].exported);
    EXPECT_GT(probeDuration(out / "Fine.mp3"), 0.5);
    // The failed clip leaves no partial file, and the next clip is still exported in full.
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"Fine.mp3"}) << "the failed clip left something";
    EXPECT_FALSE(report->succeeded());
}

TEST_F(ClipExportTest, CancelStopsTheExportAndLeavesNoPieces)
{
    useMedia("sample.mp4");
    addClip("Long", "1:9:1", "1:11:8");
    suppress(1, 10, 1, 5);
    // whileWaiting returning false cancels at the first wait, so one command has started, it is
    // stopped, and no output or piece is left.
    environment.whileWaiting = [] { return false; };
    auto report = exportClips(transcript, table->clips(), regions.regions(),
                              options(MediaFormat::Mpeg4, SubtitleMode::None, {0}), environment);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(report->cancelled);
    EXPECT_EQ(report->commandsRun.size(), 1u);
    EXPECT_TRUE(filesIn(out).empty());
}

TEST_F(ClipExportTest, RefusedBeforeAnythingRuns)
{
    useMedia("sample.mp3");
    addClip("a", "1:5:1", "1:5:3");
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::None, {0});
    o.outputFolder = dir / "nowhere";
    auto missing = exportClips(transcript, table->clips(), regions.regions(), o, environment);
    ASSERT_FALSE(missing.has_value());
    // A missing output folder is refused with the same message outputFolderError gives; an empty
    // clip list is refused as well.
    EXPECT_EQ(missing.error().message, *outputFolderError(dir / "nowhere"));
    o = options(MediaFormat::Source, SubtitleMode::None, {});
    EXPECT_FALSE(exportClips(transcript, table->clips(), regions.regions(), o, environment).has_value());
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

TEST_F(ClipExportTest, TextExportWritesTheLinesAndCutsTheMedia)
{
    useMedia("sample.mp3");
    // The comma is dropped from the clip's name when it becomes the text file's name.
    addClip("Appearances, part one", "1:9:1", "1:10:5");  // 22.377 s to 29.946 s
    const Clip& clip = table->clip(0);
    const fs::path work = out / ".work";
    ClipTextExport plan = planClipTextExport(transcript, clip, out, ffmpegPath, work);
    EXPECT_EQ(plan.textPath, out / "Appearances part one.txt");
    // The media is cut at the words' exact times: −t is 29946 − 22377 = 7569 ms, with no
    // whole-second rounding.
    EXPECT_EQ(plan.command, "\"" + ffmpegPath.string() + "\" -i \"" + transcript.media.mediaName[0] +
                                "\" -ss 22.377 -t 7.569 -y \"" + (work / "clip.mp3").string() + "\"");
    // The page number follows 72 spaces and a blank line, and each line number is right-aligned in
    // two columns before the line's text.
    EXPECT_EQ(clipAsText(transcript, clip),
              std::string(72, ' ') + "1\r\n\r\n" + " 9  Will counsel please state their appearances.\r\n" +
                  "10  John Smith for the plaintiff.\r\n");

    // A file of the user's with the clip's name stays as it is.
    test::writeText(out / "Appearances part one.txt", "mine");
    // The existing text file with the clip's name makes both outputs take the "(2)" name, so the
    // media and text share one name.
    ProcessMonitor monitor;
    auto done = exportClipAsText(transcript, clip, out, ffmpegPath, monitor);
    ASSERT_TRUE(done.has_value()) << done.error().describe();
    EXPECT_EQ(done->textPath, out / "Appearances part one (2).txt");
    EXPECT_EQ(done->mediaPath, out / "Appearances part one (2).mp3");
    EXPECT_EQ(test::readText(done->textPath), clipAsText(transcript, clip));
    EXPECT_EQ(test::readText(out / "Appearances part one.txt"), "mine");
    EXPECT_NEAR(probeDuration(done->mediaPath), 7.569, 0.2);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Appearances part one (2).mp3", "Appearances part one (2).txt",
                                                      "Appearances part one.txt"}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

std::string bytesOf(const fs::path& path) { return test::readText(path); }

TEST_F(ClipExportTest, OutputsNeverTakeTheNameOfAnInputOrOfAFileThatIsThere)
{
    // The media sits in the output folder, and clips bear its name and the
    // names of the user's files, with several chunks and with one.
    fs::copy_file(fs::path(QUILLMARK_SAMPLE_DIR) / "sample.mp3", out / "sample.mp3");
    useMedia("sample.mp3");
    // The media now lives in the output folder, so a clip named "sample" would collide with the
    // source itself.
    transcript.media.mediaName[0] = (out / "sample.mp3").string();
    test::writeText(out / "Opening.mp3", "the user's");
    test::writeText(out / "Opening.srt", "the user's captions");
    test::writeText(out / "transcript.xml", "<read by the export>");
    addClip("sample", "1:5:1", "1:6:3");
    // Suppressing words 4 to 6 cuts the first clip in two chunks, so it runs the cut, join and
    // encode path, while the others are cut in one piece.
    suppress(1, 5, 4, 6);  // two chunks: cut, join, encode
    addClip("Opening", "1:5:1", "1:5:3");
    addClip("transcript", "1:9:1", "1:9:2");
    const std::string media = bytesOf(out / "sample.mp3");
    std::vector<std::string> notes;
    environment.onNote = [&](const std::string& note) { notes.push_back(note); };
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::Closed, {0, 1, 2});
    o.subtitleFormats = {SubtitleFormat::SRT};
    // A path given as an input counts as taken even though no such file exists, so the clip named
    // transcript gets "(2)".
    o.inputFiles = {out / "transcript.mp3"};  // as if read: never written, though not there
    ExportReport report = run(o);

    EXPECT_EQ(bytesOf(out / "sample.mp3"), media) << "the source media was changed";
    EXPECT_EQ(bytesOf(out / "Opening.mp3"), "the user's");
    EXPECT_EQ(bytesOf(out / "Opening.srt"), "the user's captions");
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"Opening (2).mp3", "Opening (2).srt", "Opening.mp3",
                                                      "Opening.srt", "sample (2).mp3", "sample (2).srt",
                                                      "sample.mp3", "transcript (2).mp3", "transcript (2).srt",
                                                      "transcript.xml"}));
    EXPECT_NEAR(probeDuration(out / "sample (2).mp3"), report.clips[0].plan.totalSeconds, 0.4);
    EXPECT_EQ(report.clips[1].files, (std::vector<fs::path>{out / "Opening (2).mp3", out / "Opening (2).srt"}));
    // There is one note per renamed clip, in clip order, and each is also kept in the report.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[1], "Clip \"Opening\": \"Opening.mp3\" is taken, so its files are named \"Opening (2)\" "
                        "(Opening (2).mp3).");
    EXPECT_EQ(report.notes, notes);
}

TEST_F(ClipExportTest, CombiningLeavesTheUsersFilesOfTheOldTemporaryNamesAlone)
{
    useMedia("sample.mp4");
    addClip("First", "1:5:1", "1:5:3");
    addClip("Second", "1:9:1", "1:9:6");
    suppress(1, 9, 3, 4);  // Second is cut in two pieces
    // These are files of the user's bearing names the export could use for its own temporary
    // files. Every one must come through the run unchanged.
    for (const char* name : {"input.txt", "tmp0_Second.mpg", "cat_Second.mpg", "tmpin_First.mp4", "First_merged.mp4"})
        test::writeText(out / name, std::string("the user's ") + name);
    ExportOptions o = options(MediaFormat::Source, SubtitleMode::BurnedIn, {0, 1});
    o.combine = true;
    ExportReport report = run(o);
    // Second's only line lies in a region: no captions, and no broken subtitle step.
    EXPECT_EQ(report.notes,
              (std::vector<std::string>{
                  "Clip \"Second\": every line of it is suppressed, so it has no captions to burn in.",
                  "\"First_merged.mp4\" is taken, so the combined clips are in \"First_merged (2).mp4\"."}));
    // The combined file's usual name is taken, so it gets "(2)", and a note says so.
    ASSERT_TRUE(report.combinedPath.has_value());
    EXPECT_EQ(*report.combinedPath, out / "First_merged (2).mp4");
    for (const char* name : {"input.txt", "tmp0_Second.mpg", "cat_Second.mpg", "tmpin_First.mp4", "First_merged.mp4"})
        EXPECT_EQ(bytesOf(out / name), std::string("the user's ") + name);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"First_merged (2).mp4", "First_merged.mp4", "cat_Second.mpg",
                                                      "input.txt", "tmp0_Second.mpg", "tmpin_First.mp4"}));
    EXPECT_GT(probeDuration(out / "First_merged (2).mp4"), 3.5);
}

TEST_F(ClipExportTest, ClipNamesNeverReachTheFilterGraph)
{
    useMedia("sample.mp4");
    // A name shaped like a filter-graph chain. If it reached the -vf argument, the picture would
    // come out negated with drawn text.
    const std::string injected = "tiny.ass[v];[v]negate[n];[n]drawtext=text=INJECTED";
    addClip("Exhibit [A]", "1:9:1", "1:9:6");
    addClip(injected, "1:9:1", "1:9:6");
    ExportReport report = run(options(MediaFormat::Mpeg4, SubtitleMode::BurnedIn, {0, 1}));
    ASSERT_EQ(report.exportedCount(), 2);
    std::string source = greyFrame(transcript.media.mediaName[0], 24.0);
    for (const std::string& name : {std::string("Exhibit [A]"), injected}) {
        fs::path file = out / (name + ".mp4");
        ASSERT_TRUE(fs::exists(file)) << name;
        // Above the captions the picture is the source's, not its negative.
        std::string frame = greyFrame(file, 2.0);
        ASSERT_EQ(frame.size(), source.size()) << name;
        // Rows 40 to 219 lie above the captions. A small mean difference there shows the picture
        // is the source's and not its negative.
        EXPECT_LT(meanDifference(frame, source, 40, 180), 8.0) << name;
    }
}

TEST_F(ClipExportTest, OnlyLocalRegularFilesAreOpenedAsMedia)
{
    useMedia("sample.mp3");
    addClip("a", "1:5:1", "1:5:3");
    const fs::path fifo = dir / "pipe.mp3";
    // A FIFO, a device, a folder and a missing file each carry a media extension but are not
    // regular files.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(dir / "folder.mp3");
    struct Case {
        std::string media;
        std::string says;
    } cases[] = {
        {"http://127.0.0.1:9/depo.mp3", "is a URL; only local files are exported"},
        {"concat:/etc/passwd|x.mp3", "is a URL; only local files are exported"},
        {"pipe:0", "is a URL; only local files are exported"},
        {fifo.string(), "The media file is a FIFO, not a media file."},
        {"/dev/zero", "The media file is a device, not a media file."},
        {(dir / "folder.mp3").string(), "The media file is a folder, not a media file."},
        {(dir / "missing.mp3").string(), "The media file cannot be opened: No such file or directory"},
    };
    // For each name no command runs, one failure is reported at the step that opens the clip's
    // media, and no file is left.
    for (const Case& c : cases) {
        transcript.media.mediaName[0] = c.media;
        auto report = exportClips(transcript, table->clips(), regions.regions(),
                                  options(MediaFormat::Source, SubtitleMode::None, {0}), environment);
        ASSERT_TRUE(report.has_value()) << c.media;
        EXPECT_TRUE(report->commandsRun.empty()) << c.media;
        ASSERT_EQ(report->failures.size(), 1u) << c.media;
        EXPECT_EQ(report->failures[0].step, "opening the clip's media") << c.media;
        EXPECT_NE(report->failures[0].describe().find(c.says), std::string::npos) << report->failures[0].describe();
        EXPECT_TRUE(filesIn(out).empty()) << c.media;
    }
}

// Runs in a folder for the time of a test.
class InFolder {
public:
    // Moves into the folder for the object's lifetime and returns to the previous folder in the
    // destructor, even when an assertion leaves the test early.
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

TEST_F(ClipExportTest, MediaNamedLikeAnOptionIsReadAsAFile)
{
    useMedia("sample.mp3");
    fs::copy_file(transcript.media.mediaName[0], dir / "-i.mp3");
    InFolder here(dir.path());
    transcript.media.mediaName[0] = "-i.mp3";
    addClip("dash", "1:5:1", "1:5:3");
    ExportReport report = run(options(MediaFormat::Source, SubtitleMode::None, {0}));
    ASSERT_EQ(report.commandsRun.size(), 1u);
    // The relative name is given to ffmpeg as an absolute, quoted path after -i, so its leading
    // dash is never read as an option.
    EXPECT_NE(report.commandsRun[0].find(" -i \"" + (fs::current_path() / "-i.mp3").string() + "\" "),
              std::string::npos)
        << report.commandsRun[0];
    EXPECT_GT(probeDuration(out / "dash.mp3"), 1.0);
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// Cancelled from another thread, as a window cancels an export it runs on a worker.
class CancellableProgress final : public ProgressSink {
public:
    // Caption and progress updates are ignored. Only the cancel flag matters, read atomically
    // because the worker thread polls it while this thread sets it.
    void setCaption(const std::string&) override {}
    void setProgress(long long, long long) override {}
    bool cancelled() const override { return cancel.load(); }
    std::atomic<bool> cancel{false};
};

TEST_F(ClipExportTest, ExportOnAWorkerIsCancelledAtOnceAndLeavesNothing)
{
    useMedia("sample.mp4");
    // The clip spans minutes of high-quality encoding, so the export is still at work when the
    // cancel comes.
    addClip("Long", "1:5:1", "3:20:3");  // minutes of high-quality encoding
    CancellableProgress progress;
    environment.progress = &progress;
    std::atomic<bool> cutting{false};
    // The flag turns true when the clip-cutting step begins and stays true after that.
    environment.onStep = [&](const ExportStep& step) { cutting = cutting || step.name == kStepExportingClips; };
    std::optional<Result<ExportReport>> report;
    std::thread worker([&] {
        report = exportClips(transcript, table->clips(), regions.regions(),
                             options(MediaFormat::Mpeg4HighQuality, SubtitleMode::Closed, {0}), environment);
    });
    // The main thread waits for cutting to start, then half a second more so that ffmpeg is
    // running when the cancel is set.
    while (!cutting)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // ffmpeg is at work
    auto cancelledAt = std::chrono::steady_clock::now();
    progress.cancel = true;
    worker.join();
    // The worker must return within 2 s of the cancel, so ffmpeg is stopped instead of waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(2));
    ASSERT_TRUE(report && report->has_value());
    EXPECT_TRUE((*report)->cancelled);
    EXPECT_EQ((*report)->exportedCount(), 0);
    // No output, partial file or working folder may be left after a cancel.
    EXPECT_TRUE(filesIn(out).empty()) << "a partial output or the working folder is left";
}

}  // namespace
}  // namespace qm
