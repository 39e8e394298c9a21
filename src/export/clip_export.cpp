/*
 * Exports the clips selected in ExportOptions as media and caption files. exportClips checks the
 * output folder and the selection, finds ffmpeg, and creates a working folder and a process log.
 * It then hands over to ExportRun, which exports the clips one at a time. For each clip, planClip
 * works out the chunks and commands. exportPlanned writes the captions and runs the ffmpeg steps
 * in the clip's own folder. place moves the results into the output folder under a free base name;
 * when combining, the finished clips wait in pending_ until combine joins their media. Failures
 * and notes collect in the ExportReport instead of ending the run. clipAsText and exportClipAsText
 * make a plain-text page of a clip and one cut of its media.
 */
#include "export/clip_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>

#include "export/byte_join.h"
#include "export/clip_chunks.h"
#include "export/clip_file_names.h"
#include "export/export_folders.h"
#include "export/ffmpeg_location.h"
#include "export/subtitle_writer.h"
#include "support/command_line_split.h"
#include "support/file_io.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/progress.h"
#include "timestamps/time_text.h"
#include "transcript/media_locator.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

// The most log lines kept with one failure.
constexpr std::size_t kReportedLines = 8;

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    if (!path.empty())
        fs::remove(path, ignored);
}

// A missing file and an empty one both give 0, and either counts as "ffmpeg wrote no media".
std::uintmax_t sizeOf(const fs::path& path)
{
    std::error_code ec;
    std::uintmax_t size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The last lines a child wrote to the process log after `from`, without the
// runner's report line. ffmpeg redraws its progress with bare carriage
// returns, so those end lines too.
std::vector<std::string> lastLogLines(const fs::path& log, std::uintmax_t from)
{
    std::ifstream in(log, std::ios::binary);
    if (!in)
        return {};
    // `from` is the log's size measured after the "Running:" line was written, so only the child's
    // own output is read. Lines beginning "[proc pid=" are dropped, and only the last
    // kReportedLines are kept.
    in.seekg(std::streamoff(from));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::string current;
    auto flush = [&] {
        while (!current.empty() && (current.back() == ' ' || current.back() == '\t'))
            current.pop_back();
        if (!current.empty() && current.rfind("[proc pid=", 0) != 0)
            lines.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (c == '\n' || c == '\r')
            flush();
        else
            current.push_back(c);
    }
    flush();
    if (lines.size() > kReportedLines)
        lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(kReportedLines));
    return lines;
}

// Gives seconds with milliseconds, as the ffmpeg -ss and -t options take them: 61234 becomes
// "61.234". Negative times are clamped to 0.
std::string secondsText(Ms ms)
{
    if (ms < 0)
        ms = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03d", ms / 1000, ms % 1000);
    return buf;
}

// A clip finished in its working folder, waiting to be moved to the output folder.
struct FinishedClip {
    // Index into report_.clips, where this clip's plan and result are kept.
    std::size_t resultIndex = 0;
    bool media = false;  // plan.workOutputPath holds its media
    bool sami = false;   // its SAMI captions, written as it is placed: they name the media's final path
    SubtitleClip captions;
    std::vector<fs::path> subtitles;  // finished caption files in the working folder (.srt, .ass)
};

// Holds references to the caller's objects, which must outlive run(). monitor_ is the
// environment's monitor when it gives one, and ownMonitor_ otherwise.
class ExportRun {
public:
    ExportRun(const Transcript& transcript, const std::vector<Clip>& clips, const std::vector<REDACTION>& regions,
              const ExportOptions& options, ExportEnvironment& environment, ExportReport& report,
              const WorkFolder& work)
        : transcript_(transcript), clips_(clips), regions_(regions), options_(options), env_(environment),
          report_(report), work_(work), monitor_(environment.monitor ? *environment.monitor : ownMonitor_)
    {
        // Each clip has steps for subtitles and clips, plus a third for burning in when burned-in
        // captions are chosen. Combining adds one more step. For 4 clips burned in and combined,
        // that is 4 × 3 + 1 = 13.
        int perClip = options.subtitleMode == SubtitleMode::BurnedIn ? 3 : 2;
        totalSteps_ = int(options.clips.size()) * perClip + (options.combine ? 1 : 0);
        // Inputs are kept normalized and absolute, so isFree compares paths the same way. Media
        // given as a URL is not recorded.
        auto protect = [this](const fs::path& path) {
            if (path.empty())
                return;
            std::error_code ec;
            fs::path absolute = fs::absolute(path, ec);
            inputs_.insert((ec ? path : absolute).lexically_normal());
        };
        for (const std::string& media : transcript.media.mediaName)
            if (!isUrlReference(media))
                protect(media);
        protect(transcript.path);
        for (const fs::path& input : options.inputFiles)
            protect(input);
    }

    void run()
    {
        int number = 0;
        // `number` is the clip's place in the selection, counted from 1. It names the clip's
        // working folder and counts in the step captions.
        for (int index : options_.clips) {
            ++number;
            if (stopped())
                break;
            exportOne(index, number);
        }
        if (!stopped())
            combine();
    }

private:
    bool stopped()
    {
        // A cancel is latched once it is seen, so every later check stops as well.
        if (!report_.cancelled && env_.progress && env_.progress->cancelled())
            report_.cancelled = true;
        return report_.cancelled;
    }

    void beginStep(const char* name, int clipNumber)
    {
        ExportStep step{name, clipNumber, int(options_.clips.size())};
        if (env_.progress) {
            env_.progress->setCaption(step.text());
            // The progress shows stepIndex_ before it is incremented, which is the number of steps
            // already begun.
            env_.progress->setProgress(stepIndex_, totalSteps_);
        }
        ++stepIndex_;
        if (env_.onStep)
            env_.onStep(step);
    }

    void note(const std::string& text)
    {
        report_.notes.push_back(text);
        if (env_.onNote)
            env_.onNote(text);
    }

    void addFailure(const std::string& clipName, std::string step, std::string why)
    {
        ExportFailure failure;
        failure.clipName = clipName;
        failure.step = std::move(step);
        failure.exitStatus = std::move(why);
        report_.failures.push_back(std::move(failure));
    }

    void addNothingToExport(const std::string& clipName, std::string why)
    {
        addFailure(clipName, "", std::move(why));
        report_.failures.back().nothingToExport = true;
    }

    // Runs a step; when it fails and a retry is given, runs the retry instead
    // and reports only how that went.
    bool runStepOrRetry(const std::string& command, const std::string& retry, const std::string& clipName,
                        const std::string& step)
    {
        // With a retry, a failed first attempt is not reported; only the retry's failure, if any,
        // goes into the report.
        if (retry.empty())
            return runStep(command, clipName, step);
        if (runStep(command, clipName, step, {}, false))
            return true;
        return !stopped() && runStep(retry, clipName, step);
    }

    // Runs one ffmpeg step; false when it failed (reported unless told not
    // to) or was cancelled.
    bool runStep(const std::string& command, const std::string& clipName, const std::string& step,
                 const fs::path& workingDirectory = {}, bool reportFailure = true)
    {
        if (stopped())
            return false;
        // The log's size is taken after this line is written, so lastLogLines leaves the command
        // itself out.
        AppendToFile("\r\nRunning: " + command + "\r\n", report_.processLogPath);
        std::uintmax_t logStart = sizeOf(report_.processLogPath);
        report_.commandsRun.push_back(command);

        ProcessJob job;
        job.commandLine = command;
        job.notifyQueue = monitor_.queue();
        job.jobKey = kClipExportJobKey;
        job.processLogPath = report_.processLogPath;
        job.workingDirectory = workingDirectory;
        // A cancelled step's output is thrown away: nothing to let ffmpeg finish.
        job.stopGrace = std::chrono::milliseconds(0);
        JobOutcome outcome = runJobAndWait(monitor_, job, [this] {
            // The waiting callback returns false to cancel, and so does a cancel from the progress
            // display.
            bool goOn = env_.whileWaiting ? env_.whileWaiting() : true;
            if (env_.progress && env_.progress->cancelled())
                goOn = false;
            return goOn;
        });
        // Marking the report cancelled makes every later stopped() check end the run.
        if (outcome.cancelled) {
            report_.cancelled = true;
            return false;
        }
        if (outcome.started && outcome.exitCode == 0)
            return true;
        if (!reportFailure)
            return false;

        ExportFailure failure;
        failure.clipName = clipName;
        failure.step = step;
        failure.command = command;
        // A process that never started reports its finishStatus as the code.
        failure.exitCode = outcome.started ? outcome.exitCode : outcome.finishStatus;
        failure.exitStatus = outcome.started ? exitStatusName(outcome.exitCode)
                                             : "could not start: " + exitStatusName(outcome.finishStatus);
        failure.lastLines = lastLogLines(report_.processLogPath, logStart);
        report_.failures.push_back(std::move(failure));
        return false;
    }

    void exportOne(int index, int number)
    {
        beginStep(kStepExportingSubtitles, number);
        // An index outside the clip list records a failure with no ClipExportResult.
        if (index < 0 || index >= int(clips_.size())) {
            addFailure("", "finding clip " + std::to_string(index + 1), "there is no such clip");
            return;
        }
        const Clip& clip = clips_[std::size_t(index)];
        fs::path folder = work_.path() / ("clip" + std::to_string(number));
        ClipExportPlan plan = planClip(transcript_, clip, regions_, options_, report_.ffmpegPath, number, folder);

        // The result is added before the steps run, so that place can reach it through
        // resultIndex.
        report_.clips.push_back(ClipExportResult{plan, false, false, {}});
        std::size_t resultIndex = report_.clips.size() - 1;
        std::size_t failuresBefore = report_.failures.size();
        std::optional<FinishedClip> finished = exportPlanned(clip, plan, resultIndex);
        // When combining, the clip's working folder stays, because its media is still waiting in
        // there for combine.
        if (finished && options_.combine) {
            pending_.push_back(std::move(*finished));
        } else {
            if (finished)
                place(*finished, true);
            // Its temporaries go now rather than at the end: they can be large.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        // Counts every failure added for this clip, including "nothing to export".
        report_.clips[resultIndex].failed = report_.failures.size() > failuresBefore;
    }

    // Why a clip cannot give any media, or nothing when it can.
    std::optional<std::string> nothingToExport(const Clip& clip, const ClipExportPlan& plan) const
    {
        Ms start = clip.clipStartTime;
        Ms end = clip.clipEndTime;
        // The checks run in order: reversed, empty, starting past the media, and wholly
        // suppressed. A total media duration of 0 counts as unknown, so the check against the
        // media's end is skipped.
        if (end < start)
            return "it ends at " + formatTimeText(end) + ", before it starts at " + formatTimeText(start);
        if (end == start)
            return "it starts and ends at the same time (" + formatTimeText(start) + ")";
        Ms mediaEnd = transcript_.totalMediaDuration();
        if (mediaEnd > 0 && start >= mediaEnd)
            return "it starts at " + formatTimeText(start) + ", after the end of the media (" +
                   formatTimeText(mediaEnd) + ")";
        if (!plan.hasMedia())
            return "all of it lies in suppressed regions";
        return std::nullopt;
    }

    // Runs the clip's steps in its working folder; the finished clip, or
    // nothing when it failed or had nothing to export (reported).
    std::optional<FinishedClip> exportPlanned(const Clip& clip, const ClipExportPlan& plan, std::size_t resultIndex)
    {
        const std::string& name = plan.clipName;
        if (transcript_.media.mediaCount() == 0) {
            addNothingToExport(name, "the transcript names no media file");
            return std::nullopt;
        }
        if (auto why = nothingToExport(clip, plan)) {
            addNothingToExport(name, *why);
            return std::nullopt;
        }
        // Every chunk's media must be a local file before anything is written for the clip.
        for (const CLIP_CHUNK& chunk : plan.chunks) {
            if (auto local = localMediaFile(chunk.mediaPath); !local) {
                addFailure(name, "opening the clip's media", local.error().describe());
                return std::nullopt;
            }
        }
        std::error_code ec;
        fs::create_directories(plan.workFolder, ec);
        if (ec) {
            addFailure(name, "creating the clip's working folder", ec.message());
            return std::nullopt;
        }

        FinishedClip finished;
        finished.resultIndex = resultIndex;
        finished.captions = subtitleClipOf(transcript_, clip, regions_);
        finished.sami = plan.writeSami;
        // ffmpeg reads an SRT file without cues as broken: with no caption line
        // (every line of the clip lies in a region) there is nothing to convert or burn in.
        bool captioned = !clipCaptions(transcript_, finished.captions).empty();
        if (!captioned && plan.convertToAss)
            note("Clip \"" + name + "\": every line of it is suppressed, so it has no captions" +
                 (plan.burnIn ? " to burn in." : " and no ASS file."));
        // When captions are burned in, the SRT stays in the working folder and is never placed in
        // the output folder.
        if (plan.writeSrt) {
            auto written = writeSrtFile(transcript_, finished.captions, plan.srtPath);
            if (!written) {
                addFailure(name, "writing the SRT file", written.error().describe());
                return std::nullopt;
            }
            if (!plan.burnIn)
                finished.subtitles.push_back(plan.srtPath);
        }
        if (plan.convertToAss && captioned) {
            if (!runStep(plan.assCommand, name, "converting the subtitles to ASS"))
                return std::nullopt;
            if (!plan.burnIn)
                finished.subtitles.push_back(plan.assPath);
        }

        beginStep(kStepExportingClips, plan.clipNumber);
        // With several chunks, each is cut to its own temporary file, the files are joined byte
        // for byte, and the join is encoded once. The temporary files are removed whether or not
        // the join succeeds.
        if (plan.chunks.size() > 1) {
            int count = int(plan.chunks.size());
            for (int j = 0; j < count; ++j)
                if (!runStepOrRetry(plan.cutCommands[std::size_t(j)], plan.cutRetryCommands[std::size_t(j)], name,
                                    "cutting chunk " + std::to_string(j + 1) + " of " + std::to_string(count)))
                    return std::nullopt;
            auto joined = joinFilesByBytes(plan.temporaryCuts, plan.joinedPath);
            for (const fs::path& temporary : plan.temporaryCuts)
                removeQuietly(temporary);
            if (!joined) {
                addFailure(name, "joining the cut chunks", joined.error().describe());
                return std::nullopt;
            }
            bool encoded = runStep(plan.mediaCommand, name, "encoding the joined chunks");
            // The joined file is removed whether or not the encode succeeded.
            removeQuietly(plan.joinedPath);
            if (!encoded)
                return std::nullopt;
        } else if (!runStepOrRetry(plan.mediaCommand, plan.mediaRetryCommand, name, "cutting the clip")) {
            return std::nullopt;
        }

        if (plan.burnIn && captioned) {
            beginStep(kStepBurningCaptions, plan.clipNumber);
            // The cut clip moves aside to burnInputPath, so that the burn step writes
            // workOutputPath again.
            fs::rename(plan.workOutputPath, plan.burnInputPath, ec);
            if (ec) {
                addFailure(name, "moving the clip aside for the captions", ec.message());
                return std::nullopt;
            }
            // ffmpeg runs in the working folder, so the filter names only our fixed file.
            bool burned = runStep(plan.burnCommand, name, "burning in the captions", plan.workFolder);
            removeQuietly(plan.burnInputPath);
            if (!burned)
                return std::nullopt;
        }
        // This catches an ffmpeg run that exits with 0 but leaves no output or an empty one.
        if (sizeOf(plan.workOutputPath) == 0) {
            addFailure(name, "cutting the clip", "ffmpeg wrote no media");
            return std::nullopt;
        }
        finished.media = true;
        return finished;
    }

    // A path is free when no file takes its name and it is not one of the export's own inputs, so
    // an output can never overwrite the transcript or its media.
    bool isFree(const fs::path& path) const { return !nameTaken(path) && inputs_.count(path.lexically_normal()) == 0; }

    // Moves files of ours into the output folder under the first free base
    // name; the base taken, or nothing when they could not be placed (reported).
    std::optional<std::string> placeUnderFreeName(const std::string& clipName, const std::string& wanted,
                                                  const std::function<Placement(const std::string&)>& placementFor,
                                                  const std::function<Status(const std::string&)>& prepare = {})
    {
        // The shared helper tries base names starting from `wanted`. This wrapper only adds the
        // failure to the report.
        auto base = qm::placeUnderFreeName(
            wanted, placementFor, [this](const fs::path& path) { return isFree(path); }, prepare);
        if (!base) {
            addFailure(clipName, "moving the finished files into the output folder", base.error().describe());
            return std::nullopt;
        }
        return *base;
    }

    // Moves a finished clip's files (its media only when asked) into the output folder.
    void place(const FinishedClip& finished, bool withMedia)
    {
        // Every file of the clip moves under one base name; the media file keeps that name
        // reserved even when it does not move.
        ClipExportResult& result = report_.clips[finished.resultIndex];
        const ClipExportPlan& plan = result.plan;
        const fs::path& folder = options_.outputFolder;
        bool moveMedia = withMedia && finished.media;
        auto mediaTarget = [&](const std::string& base) { return folder / (base + "." + plan.extension); };
        auto placementFor = [&](const std::string& base) {
            Placement placement;
            // The media's name stays free even when its media went into the combined file,
            // so that the captions keep the name the clip would have.
            if (moveMedia)
                placement.moves.emplace_back(plan.workOutputPath, mediaTarget(base));
            else
                placement.keptFree.push_back(mediaTarget(base));
            if (finished.sami)
                placement.moves.emplace_back(plan.samiPath, folder / (base + ".smi"));
            for (const fs::path& file : finished.subtitles)
                placement.moves.emplace_back(file, folder / (base + file.extension().string()));
            return placement;
        };
        // SAMI captions name the media's final path, so they are written again for each base name
        // that is tried.
        auto prepare = [&](const std::string& base) -> Status {
            if (!finished.sami)
                return {};
            return writeSamiFile(transcript_, finished.captions, mediaTarget(base).string(),
                                 transcript_.totalMediaDuration(), options_.samiThreeLine, plan.samiPath);
        };
        auto base = placeUnderFreeName(plan.clipName, plan.fileName, placementFor, prepare);
        if (!base)
            return;
        // Records the target paths under the base that was chosen.
        for (const auto& move : placementFor(*base).moves)
            result.files.push_back(move.second);
        if (moveMedia)
            result.exported = true;
        // Tells the user when the clip's wanted name was taken.
        if (*base != plan.fileName)
            note("Clip \"" + plan.clipName + "\": \"" + mediaTarget(plan.fileName).filename().string() +
                 "\" is taken, so its files are named \"" + *base + "\"" +
                 (moveMedia ? " (" + mediaTarget(*base).filename().string() + ")" : std::string()) + ".");
    }

    void combine()
    {
        if (!options_.combine)
            return;
        std::vector<fs::path> outputs;
        for (const FinishedClip& finished : pending_)
            if (finished.media)
                outputs.push_back(report_.clips[finished.resultIndex].plan.workOutputPath);
        auto placeEach = [&](bool withMedia) {
            for (const FinishedClip& finished : pending_)
                place(finished, withMedia);
        };
        // When no clip has media, there is nothing to join, and the clips are placed as they are.
        if (outputs.empty()) {
            placeEach(true);
            return;
        }
        beginStep(kStepCombiningClips, 0);
        CombinePlan plan = planCombine(report_.ffmpegPath, work_.path(), outputs);
        if (auto listed = writeFileAtomically(plan.listPath, plan.listText); !listed) {
            addFailure("", "writing the list of clips to combine", listed.error().describe());
            placeEach(true);  // the separate clips are all the user has
            return;
        }
        // When the combine is cancelled, nothing is placed at all.
        if (!runStep(plan.command, "", "combining the clips", work_.path())) {
            if (!stopped())
                placeEach(true);
            return;
        }
        // pending_ is not empty here, because outputs is not. The merged file takes its name from
        // the first clip's file name, followed by "_merged".
        const ClipExportPlan& first = report_.clips[pending_.front().resultIndex].plan;
        std::string wanted = first.fileName + "_merged";
        std::string extension = plan.mergedPath.extension().string();
        auto mergedTarget = [&](const std::string& base) { return options_.outputFolder / (base + extension); };
        auto base = placeUnderFreeName("", wanted, [&](const std::string& b) {
            return Placement{{{plan.mergedPath, mergedTarget(b)}}, {}};
        });
        if (!base) {
            placeEach(true);
            return;
        }
        report_.combinedPath = mergedTarget(*base);
        if (*base != wanted)
            note("\"" + mergedTarget(wanted).filename().string() + "\" is taken, so the combined clips are in \"" +
                 report_.combinedPath->filename().string() + "\".");
        // The clips are placed without their media, because their media is now in the combined
        // file, and each one that had media counts as exported.
        placeEach(false);
        for (const FinishedClip& finished : pending_)
            if (finished.media)
                report_.clips[finished.resultIndex].exported = true;
    }

    const Transcript& transcript_;
    const std::vector<Clip>& clips_;
    const std::vector<REDACTION>& regions_;
    const ExportOptions& options_;
    ExportEnvironment& env_;
    ExportReport& report_;
    const WorkFolder& work_;
    ProcessMonitor ownMonitor_;
    ProcessMonitor& monitor_;
    // Compared as normalized absolute paths by isFree.
    std::set<fs::path> inputs_;  // files read by the export, absolute: never an output's name
    std::vector<FinishedClip> pending_;  // finished clips waiting for the combined file
    // Steps begun so far, out of totalSteps_, for the progress display.
    int stepIndex_ = 0;
    int totalSteps_ = 0;
};

}  // namespace

std::vector<std::string> exportStepNames(const ExportOptions& options)
{
    // The same order in which ExportRun begins the steps.
    std::vector<std::string> names{kStepExportingSubtitles, kStepExportingClips};
    if (options.subtitleMode == SubtitleMode::BurnedIn)
        names.push_back(kStepBurningCaptions);
    if (options.combine)
        names.push_back(kStepCombiningClips);
    return names;
}

std::string ExportStep::text() const
{
    // A clip number of 0, as the combine step uses, shows the name without a count.
    if (clipNumber <= 0)
        return name;
    return name + " (" + std::to_string(clipNumber) + " / " + std::to_string(clipCount) + ")";
}

std::string ExportFailure::describe() const
{
    // For example: "Clip "A": cutting the clip failed (status)", followed by the kept log lines,
    // each indented on a line of its own.
    std::string text = clipName.empty() ? std::string() : "Clip \"" + clipName + "\": ";
    if (nothingToExport)
        return text + "nothing to export: " + exitStatus;
    text += step + " failed";
    if (!exitStatus.empty())
        text += " (" + exitStatus + ")";
    for (const std::string& line : lastLines)
        text += "\n    " + line;
    return text;
}

int ExportReport::exportedCount() const
{
    return int(std::count_if(clips.begin(), clips.end(), [](const ClipExportResult& c) { return c.exported; }));
}

fs::path newProcessLogPath(const fs::path& folder)
{
    // The log is named after the local time to the second; localtime_r is the POSIX form.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return folder / (std::string(stamp) + "_ffmpeg.txt");
}

ClipExportPlan planClip(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions,
                        const ExportOptions& options, const fs::path& ffmpeg, int clipNumber,
                        const fs::path& workFolder)
{
    // The rounding avoids every region's span as well as the clip's own left-out ranges, so a
    // chunk's rounded edge never reaches sound that is taken out.
    std::vector<RANGE> ranges;
    collectClipRanges(regions, clip.clipStartTime, clip.clipEndTime, ranges);
    std::vector<RANGE> avoid = regionSpans(regions);
    avoid.insert(avoid.end(), ranges.begin(), ranges.end());
    std::vector<CLIP_CHUNK> chunks =
        clipChunks(transcript.media, clip.clipStartTime, clip.clipEndTime, ranges, avoid);
    // Local media by absolute path: a name such as "-x.mp4" or "a:b.mp4" can
    // then never pass as an option or a protocol. URLs stay as they are, to
    // be refused by name before anything runs.
    for (CLIP_CHUNK& chunk : chunks) {
        if (isUrlReference(chunk.mediaPath))
            continue;
        std::error_code ec;
        fs::path absolute = fs::absolute(chunk.mediaPath, ec);
        if (!ec)
            chunk.mediaPath = absolute.lexically_normal().string();
    }
    // The output's extension comes from the file that holds the clip's start, and is empty when
    // there is no media.
    MediaPosition start = mediaPositionOf(transcript.media, clip.clipStartTime);
    std::string sourceExtension =
        start.media >= 0 ? mediaExtension(transcript.media.mediaName[std::size_t(start.media)]) : std::string();
    return planClipExport(options, ffmpeg, clipNumber, clip.clipName, std::move(chunks), sourceExtension, workFolder);
}

Result<ExportReport> exportClips(const Transcript& transcript, const std::vector<Clip>& clips,
                                 const std::vector<REDACTION>& regions, const ExportOptions& options,
                                 ExportEnvironment& environment)
{
    if (auto error = outputFolderError(options.outputFolder))
        return fail(*error);
    if (options.clips.empty())
        return fail("No clips are selected for export.");

    ExportReport report;
    if (!options.ffmpegPath.empty()) {
        report.ffmpegPath = options.ffmpegPath;
    } else {
        auto located = locateFfmpeg(environment.prompt);
        if (!located)
            return std::unexpected(located.error());
        report.ffmpegPath = *located;
    }

    // Works on a copy whose output folder is absolute and normalized, falling back to the folder
    // as given when that cannot be resolved.
    ExportOptions absolute = options;
    std::error_code ec;
    absolute.outputFolder = fs::absolute(options.outputFolder, ec).lexically_normal();
    if (ec)
        absolute.outputFolder = options.outputFolder;
    auto work = WorkFolder::create(absolute.outputFolder);
    if (!work)
        return std::unexpected(work.error());

    fs::path logFolder = options.logFolder.empty() ? userDataFolder() : options.logFolder;
    fs::create_directories(logFolder, ec);
    report.processLogPath = newProcessLogPath(logFolder);

    // The report is returned even when clips failed or the run was cancelled. Those outcomes are
    // recorded inside it.
    ExportRun(transcript, clips, regions, absolute, environment, report, *work).run();
    return report;
}

// ---- the older per-clip text export -----------------------------------------

std::string clipAsText(const Transcript& transcript, const Clip& clip)
{
    // Lines that are not found, or an end line before the start line, give an empty text.
    const LineTable& lines = transcript.lines;
    int first = findLine(transcript, clip.clipStartPage, clip.clipStartLine);
    int last = findLine(transcript, clip.clipEndPage, clip.clipEndLine);
    std::string out;
    if (first < 0 || last < first)
        return out;
    // -1 marks that no page has been written yet. Each new page opens with its number after 72
    // spaces and a blank line, and every page after the first gets one more CRLF before it.
    std::int32_t page = -1;
    for (int line = first; line <= last; ++line) {
        std::int32_t linePage = lines.linePage[std::size_t(line)];
        if (linePage != page) {
            if (page != -1)
                out += "\r\n";
            out += std::string(72, ' ') + std::to_string(linePage) + "\r\n\r\n";
            page = linePage;
        }
        std::string number = DoubleToString(lines.lineNumber[std::size_t(line)]);
        // Line numbers are padded to two columns, so "5" becomes " 5".
        if (number.size() < 2)
            number.insert(0, 2 - number.size(), ' ');
        std::string label;
        if (!lines.lineSpeaker[std::size_t(line)].empty())
            label += lines.lineSpeaker[std::size_t(line)] + " ";
        if (!lines.lineDm[std::size_t(line)].empty())
            label += lines.lineDm[std::size_t(line)] + " ";
        out += number + "  " + label + lines.lineText[std::size_t(line)] + "\r\n";
    }
    return out;
}

ClipTextExport planClipTextExport(const Transcript& transcript, const Clip& clip, const fs::path& outputFolder,
                                  const fs::path& ffmpeg, const fs::path& workFolder)
{
    ClipTextExport plan;
    std::string name = cleanClipFileName(clip.clipName);
    if (name.empty())
        name = "clip";
    plan.baseName = name;
    plan.textPath = outputFolder / (name + ".txt");
    plan.workTextPath = workFolder / "clip.txt";
    // The whole clip is cut from the file that holds its start, from the start's offset within
    // that file and for end − start. It is not split at file boundaries, and suppressed regions
    // are not taken out.
    MediaPosition start = mediaPositionOf(transcript.media, clip.clipStartTime);
    // Without media, the command stays empty, and exportClipAsText checks for that.
    if (start.media < 0)
        return plan;
    std::string media = transcript.media.mediaName[std::size_t(start.media)];
    plan.mediaReference = media;
    if (!isUrlReference(media)) {
        std::error_code ec;
        fs::path absolute = fs::absolute(media, ec);
        if (!ec)
            media = absolute.lexically_normal().string();
    }
    std::string extension = mediaExtension(media);
    plan.mediaPath = outputFolder / (name + "." + extension);
    plan.workMediaPath = workFolder / ("clip." + extension);
    plan.command = quoteCommandArgument(ffmpeg.string()) + " -i " + quoteCommandArgument(media) + " -ss " +
                   secondsText(start.offset) + " -t " + secondsText(clip.clipEndTime - clip.clipStartTime) +
                   " -y " + quoteCommandArgument(plan.workMediaPath.string());
    return plan;
}

Result<ClipTextExport> exportClipAsText(const Transcript& transcript, const Clip& clip, const fs::path& outputFolder,
                                        const fs::path& ffmpeg, ProcessMonitor& monitor,
                                        const WaitCallback& whileWaiting)
{
    // The checks come first, then the local media, then the text written into the working folder.
    // ffmpeg runs only after that.
    auto work = WorkFolder::create(outputFolder);
    if (!work)
        return std::unexpected(work.error());
    ClipTextExport plan = planClipTextExport(transcript, clip, outputFolder, ffmpeg, work->path());
    if (plan.command.empty())
        return fail("The transcript names no media file to cut the clip from.");
    if (clip.clipEndTime <= clip.clipStartTime)
        return fail("Clip \"" + clip.clipName + "\" has nothing to export: it ends at " +
                    formatTimeText(clip.clipEndTime) + ", not after its start at " +
                    formatTimeText(clip.clipStartTime) + ".");
    if (auto local = localMediaFile(plan.mediaReference); !local)
        return std::unexpected(local.error());
    if (auto written = writeFileAtomically(plan.workTextPath, clipAsText(transcript, clip)); !written)
        return std::unexpected(written.error());
    ProcessJob job;
    job.commandLine = plan.command;
    job.notifyQueue = monitor.queue();
    job.jobKey = kSubtitleJobKey;
    job.stopGrace = std::chrono::milliseconds(0);
    JobOutcome outcome = runJobAndWait(monitor, job, whileWaiting);
    if (outcome.cancelled)
        return fail("The clip's media cut was cancelled.", plan.mediaPath.string());
    // An exit with 0 that leaves an empty or missing file also counts as a failed cut.
    if (!outcome.started || outcome.exitCode != 0 || sizeOf(plan.workMediaPath) == 0) {
        std::uint32_t code = outcome.started ? outcome.exitCode : outcome.finishStatus;
        return fail("ffmpeg could not cut the clip's media (" + exitStatusName(code) + ").", plan.mediaPath.string());
    }

    // Both files under one base name that nothing uses yet.
    std::string extension = plan.workMediaPath.extension().string();
    // The text and the media get one shared base name, which neither file's target uses yet.
    auto base = placeUnderFreeName(
        plan.baseName,
        [&](const std::string& b) {
            return Placement{{{plan.workTextPath, outputFolder / (b + ".txt")},
                              {plan.workMediaPath, outputFolder / (b + extension)}},
                             {}};
        },
        [](const fs::path& path) { return !nameTaken(path); });
    if (!base)
        return std::unexpected(base.error());
    plan.textPath = outputFolder / (*base + ".txt");
    plan.mediaPath = outputFolder / (*base + extension);
    return plan;
}

}  // namespace qm
