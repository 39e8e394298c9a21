#include "export/clip_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>

#include "export/byte_join.h"
#include "export/clip_chunks.h"
#include "export/clip_file_names.h"
#include "export/ffmpeg_location.h"
#include "export/subtitle_writer.h"
#include "support/command_line_split.h"
#include "support/file_io.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/progress.h"

namespace qm {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReportedLines = 8;

void removeQuietly(const fs::path& path)
{
    std::error_code ignored;
    if (!path.empty())
        fs::remove(path, ignored);
}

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

std::string secondsText(Ms ms)
{
    if (ms < 0)
        ms = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%03d", ms / 1000, ms % 1000);
    return buf;
}

class ExportRun {
public:
    ExportRun(const Transcript& transcript, const std::vector<Clip>& clips, const std::vector<REDACTION>& regions,
              const ExportOptions& options, ExportEnvironment& environment, ExportReport& report)
        : transcript_(transcript), clips_(clips), regions_(regions), options_(options), env_(environment),
          report_(report), monitor_(environment.monitor ? *environment.monitor : ownMonitor_)
    {
        int perClip = options.subtitleMode == SubtitleMode::BurnedIn ? 3 : 2;
        totalSteps_ = int(options.clips.size()) * perClip + (options.combine ? 1 : 0);
    }

    void run()
    {
        std::set<std::string> usedNames;
        int number = 0;
        for (int index : options_.clips) {
            ++number;
            if (stopped())
                break;
            exportOne(index, number, usedNames);
        }
        if (!stopped())
            combine();
    }

private:
    bool stopped()
    {
        if (!report_.cancelled && env_.progress && env_.progress->cancelled())
            report_.cancelled = true;
        return report_.cancelled;
    }

    void beginStep(const char* name, int clipNumber)
    {
        ExportStep step{name, clipNumber, int(options_.clips.size())};
        if (env_.progress) {
            env_.progress->setCaption(step.text());
            env_.progress->setProgress(stepIndex_, totalSteps_);
        }
        ++stepIndex_;
        if (env_.onStep)
            env_.onStep(step);
    }

    void addFailure(const std::string& clipName, std::string step, std::string why)
    {
        ExportFailure failure;
        failure.clipName = clipName;
        failure.step = std::move(step);
        failure.exitStatus = std::move(why);
        report_.failures.push_back(std::move(failure));
    }

    // Runs a step; when it fails and a retry is given, runs the retry instead
    // and reports only how that went.
    bool runStepOrRetry(const std::string& command, const std::string& retry, const std::string& clipName,
                        const std::string& step)
    {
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
        AppendToFile("\r\nRunning: " + command + "\r\n", report_.processLogPath);
        std::uintmax_t logStart = sizeOf(report_.processLogPath);
        report_.commandsRun.push_back(command);

        ProcessJob job;
        job.commandLine = command;
        job.notifyQueue = monitor_.queue();
        job.jobKey = kClipExportJobKey;
        job.processLogPath = report_.processLogPath;
        job.workingDirectory = workingDirectory;
        JobOutcome outcome = runJobAndWait(monitor_, job, [this] {
            bool goOn = env_.whileWaiting ? env_.whileWaiting() : true;
            if (env_.progress && env_.progress->cancelled())
                goOn = false;
            return goOn;
        });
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
        failure.exitCode = outcome.started ? outcome.exitCode : outcome.finishStatus;
        failure.exitStatus = outcome.started ? exitStatusName(outcome.exitCode)
                                             : "could not start: " + exitStatusName(outcome.finishStatus);
        failure.lastLines = lastLogLines(report_.processLogPath, logStart);
        report_.failures.push_back(std::move(failure));
        return false;
    }

    void exportOne(int index, int number, std::set<std::string>& usedNames)
    {
        beginStep(kStepExportingSubtitles, number);
        if (index < 0 || index >= int(clips_.size())) {
            addFailure("", "finding clip " + std::to_string(index + 1), "there is no such clip");
            return;
        }
        const Clip& clip = clips_[std::size_t(index)];

        ClipExportPlan plan = planClip(transcript_, clip, regions_, options_, report_.ffmpegPath, number);
        // Two clips whose names clean to the same text must not overwrite each other.
        for (int n = 2; usedNames.count(plan.fileName) != 0; ++n) {
            Clip renamed = clip;
            renamed.clipName = clip.clipName + "_" + std::to_string(n);
            plan = planClip(transcript_, renamed, regions_, options_, report_.ffmpegPath, number);
            plan.clipName = clip.clipName;
        }
        usedNames.insert(plan.fileName);

        report_.clips.push_back(ClipExportResult{plan, false, false, {}});
        std::size_t resultIndex = report_.clips.size() - 1;
        auto result = [&]() -> ClipExportResult& { return report_.clips[resultIndex]; };
        std::size_t failuresBefore = report_.failures.size();
        exportPlanned(clip, plan, result());
        result().failed = report_.failures.size() > failuresBefore;
    }

    void exportPlanned(const Clip& clip, const ClipExportPlan& plan, ClipExportResult& result)
    {
        const std::string& name = plan.clipName;
        if (transcript_.media.mediaCount() == 0) {
            addFailure(name, "finding the clip's media", "the transcript names no media file");
            return;
        }

        // Subtitles.
        SubtitleClip captions = subtitleClipOf(transcript_, clip, regions_);
        std::vector<fs::path> subtitleFiles;
        auto dropSubtitles = [&] {
            for (const fs::path& file : subtitleFiles)
                removeQuietly(file);
        };
        if (plan.writeSami) {
            auto written = writeSamiFile(transcript_, captions, plan.outputPath.string(),
                                         transcript_.totalMediaDuration(), options_.samiThreeLine, plan.samiPath);
            if (!written) {
                addFailure(name, "writing the SAMI file", written.error().describe());
                return;
            }
            subtitleFiles.push_back(plan.samiPath);
        }
        if (plan.writeSrt) {
            auto written = writeSrtFile(transcript_, captions, plan.srtPath);
            if (!written) {
                addFailure(name, "writing the SRT file", written.error().describe());
                return;
            }
            subtitleFiles.push_back(plan.srtPath);
        }
        if (plan.convertToAss) {
            if (!runStep(plan.assCommand, name, "converting the subtitles to ASS")) {
                removeQuietly(plan.assPath);
                if (plan.burnIn)
                    dropSubtitles();
                else
                    result.files = subtitleFiles;  // the files written so far are sound
                return;
            }
            subtitleFiles.push_back(plan.assPath);
        }

        // Media.
        beginStep(kStepExportingClips, plan.clipNumber);
        bool mediaDone = true;
        if (plan.chunks.size() > 1) {
            int count = int(plan.chunks.size());
            for (int j = 0; j < count && mediaDone; ++j)
                mediaDone = runStepOrRetry(plan.cutCommands[std::size_t(j)], plan.cutRetryCommands[std::size_t(j)],
                                           name, "cutting chunk " + std::to_string(j + 1) + " of " +
                                                     std::to_string(count));
            if (mediaDone) {
                auto joined = joinFilesByBytes(plan.temporaryCuts, plan.joinedPath);
                if (!joined) {
                    addFailure(name, "joining the cut chunks", joined.error().describe());
                    mediaDone = false;
                }
            }
            for (const fs::path& temporary : plan.temporaryCuts)
                removeQuietly(temporary);
            if (mediaDone)
                mediaDone = runStep(plan.mediaCommand, name, "encoding the joined chunks");
            removeQuietly(plan.joinedPath);
        } else if (plan.chunks.size() == 1) {
            mediaDone = runStepOrRetry(plan.mediaCommand, plan.mediaRetryCommand, name, "cutting the clip");
        }
        if (!mediaDone) {
            removeQuietly(plan.outputPath);
            if (plan.burnIn)
                dropSubtitles();
            return;
        }

        // Burn-in.
        if (plan.burnIn) {
            beginStep(kStepBurningCaptions, plan.clipNumber);
            bool burned = true;
            if (plan.hasMedia()) {
                std::error_code ec;
                fs::rename(plan.outputPath, plan.burnInputPath, ec);
                if (ec) {
                    addFailure(name, "moving the clip aside for the captions", ec.message());
                    burned = false;
                } else {
                    burned = runStep(plan.burnCommand, name, "burning in the captions", plan.assPath.parent_path());
                }
                removeQuietly(plan.burnInputPath);
                if (!burned)
                    removeQuietly(plan.outputPath);
            }
            dropSubtitles();
            subtitleFiles.clear();
            if (!burned)
                return;
        }

        if (plan.hasMedia()) {
            result.exported = true;
            result.files.push_back(plan.outputPath);
        }
        result.files.insert(result.files.end(), subtitleFiles.begin(), subtitleFiles.end());
    }

    void combine()
    {
        if (!options_.combine)
            return;
        std::vector<fs::path> outputs;
        for (const ClipExportResult& clip : report_.clips) {
            if (clip.exported)
                outputs.push_back(clip.plan.outputPath);
        }
        if (outputs.empty())
            return;
        beginStep(kStepCombiningClips, 0);
        CombinePlan plan = planCombine(report_.ffmpegPath, options_.outputFolder, outputs);
        auto listed = writeFileAtomically(plan.listPath, plan.listText);
        if (!listed) {
            addFailure("", "writing the list of clips to combine", listed.error().describe());
            return;
        }
        bool combined = runStep(plan.command, "", "combining the clips", options_.outputFolder);
        removeQuietly(plan.listPath);
        if (!combined) {
            // The separate clips stay: they are all the user has.
            removeQuietly(plan.mergedPath);
            return;
        }
        report_.combinedPath = plan.mergedPath;
        for (ClipExportResult& clip : report_.clips) {
            if (!clip.exported)
                continue;
            removeQuietly(clip.plan.outputPath);
            std::erase(clip.files, clip.plan.outputPath);
        }
    }

    const Transcript& transcript_;
    const std::vector<Clip>& clips_;
    const std::vector<REDACTION>& regions_;
    const ExportOptions& options_;
    ExportEnvironment& env_;
    ExportReport& report_;
    ProcessMonitor ownMonitor_;
    ProcessMonitor& monitor_;
    int stepIndex_ = 0;
    int totalSteps_ = 0;
};

}  // namespace

std::vector<std::string> exportStepNames(const ExportOptions& options)
{
    std::vector<std::string> names{kStepExportingSubtitles, kStepExportingClips};
    if (options.subtitleMode == SubtitleMode::BurnedIn)
        names.push_back(kStepBurningCaptions);
    if (options.combine)
        names.push_back(kStepCombiningClips);
    return names;
}

std::string ExportStep::text() const
{
    if (clipNumber <= 0)
        return name;
    return name + " (" + std::to_string(clipNumber) + " / " + std::to_string(clipCount) + ")";
}

std::string ExportFailure::describe() const
{
    std::string text = clipName.empty() ? std::string() : "Clip \"" + clipName + "\": ";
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
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    return folder / (std::string(stamp) + "_ffmpeg.txt");
}

ClipExportPlan planClip(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions,
                        const ExportOptions& options, const fs::path& ffmpeg, int clipNumber)
{
    std::vector<RANGE> ranges;
    collectClipRanges(regions, clip.clipStartTime, clip.clipEndTime, ranges);
    std::vector<RANGE> avoid = regionSpans(regions);
    avoid.insert(avoid.end(), ranges.begin(), ranges.end());
    std::vector<CLIP_CHUNK> chunks =
        clipChunks(transcript.media, clip.clipStartTime, clip.clipEndTime, ranges, avoid);
    MediaPosition start = mediaPositionOf(transcript.media, clip.clipStartTime);
    std::string sourceExtension =
        start.media >= 0 ? mediaExtension(transcript.media.mediaName[std::size_t(start.media)]) : std::string();
    return planClipExport(options, ffmpeg, clipNumber, clip.clipName, std::move(chunks), sourceExtension);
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

    fs::path logFolder = options.logFolder.empty() ? userDataFolder() : options.logFolder;
    std::error_code ec;
    fs::create_directories(logFolder, ec);
    report.processLogPath = newProcessLogPath(logFolder);

    ExportOptions absolute = options;
    absolute.outputFolder = fs::absolute(options.outputFolder, ec).lexically_normal();
    if (ec)
        absolute.outputFolder = options.outputFolder;
    ExportRun(transcript, clips, regions, absolute, environment, report).run();
    return report;
}

// ---- the older per-clip text export -----------------------------------------

std::string clipAsText(const Transcript& transcript, const Clip& clip)
{
    const LineTable& lines = transcript.lines;
    int first = findLine(transcript, clip.clipStartPage, clip.clipStartLine);
    int last = findLine(transcript, clip.clipEndPage, clip.clipEndLine);
    std::string out;
    if (first < 0 || last < first)
        return out;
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
                                  const fs::path& ffmpeg)
{
    ClipTextExport plan;
    std::string name = cleanClipFileName(clip.clipName);
    if (name.empty())
        name = "clip";
    plan.textPath = outputFolder / (name + ".txt");
    MediaPosition start = mediaPositionOf(transcript.media, clip.clipStartTime);
    if (start.media < 0)
        return plan;
    const std::string& media = transcript.media.mediaName[std::size_t(start.media)];
    plan.mediaPath = outputFolder / (name + "." + mediaExtension(media));
    plan.command = quoteCommandArgument(ffmpeg.string()) + " -i " + quoteCommandArgument(media) + " -ss " +
                   secondsText(start.offset) + " -t " + secondsText(clip.clipEndTime - clip.clipStartTime) +
                   " -y " + quoteCommandArgument(plan.mediaPath.string());
    return plan;
}

Status exportClipAsText(const Transcript& transcript, const Clip& clip, const fs::path& outputFolder,
                        const fs::path& ffmpeg, ProcessMonitor& monitor, const WaitCallback& whileWaiting)
{
    ClipTextExport plan = planClipTextExport(transcript, clip, outputFolder, ffmpeg);
    if (auto written = writeFileAtomically(plan.textPath, clipAsText(transcript, clip)); !written)
        return written;
    if (plan.command.empty())
        return fail("The transcript names no media file to cut the clip from.");
    ProcessJob job;
    job.commandLine = plan.command;
    job.notifyQueue = monitor.queue();
    job.jobKey = kSubtitleJobKey;
    JobOutcome outcome = runJobAndWait(monitor, job, whileWaiting);
    if (outcome.cancelled)
        return fail("The clip's media cut was cancelled.", plan.mediaPath.string());
    if (!outcome.started || outcome.exitCode != 0) {
        removeQuietly(plan.mediaPath);
        std::uint32_t code = outcome.started ? outcome.exitCode : outcome.finishStatus;
        return fail("ffmpeg could not cut the clip's media (" + exitStatusName(code) + ").", plan.mediaPath.string());
    }
    return {};
}

}  // namespace qm
