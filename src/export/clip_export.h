#pragma once
/// The clip export: the selected clips become media files through ffmpeg,
/// with the suppressed regions left out, optionally with subtitle files or
/// captions burned into the picture, optionally joined into one file.
///
/// Every ffmpeg step is a separate child run to completion through
/// runJobAndWait; its command goes to the process log as "Running: ..."
/// followed by the child's output and exit report. A step that fails is
/// reported (step, exit status, last output lines) and the export goes on with
/// the next clip. Temporary files are removed in every case.
///
/// Runs on the calling thread (the GUI's main thread, which keeps pumping
/// events from the wait callback).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "export/export_commands.h"
#include "export/export_options.h"
#include "support/error.h"
#include "support/process_runner.h"

namespace qm {

class ProgressSink;
class UserPrompt;

/// Step names of the progress display.
inline constexpr const char* kStepExportingSubtitles = "Exporting subtitles";
inline constexpr const char* kStepExportingClips = "Exporting clips";
inline constexpr const char* kStepBurningCaptions = "Burning captions into clips";
inline constexpr const char* kStepCombiningClips = "Combining clips";

/// The steps an export with these options shows, in order.
std::vector<std::string> exportStepNames(const ExportOptions& options);

/// One progress step as it begins.
struct ExportStep {
    std::string name;     ///< one of the step names
    int clipNumber = 0;   ///< from 1; 0 for the combining step
    int clipCount = 0;    ///< number of selected clips
    /// "Exporting clips (2 / 3)", or just the name for the combining step.
    std::string text() const;
};

/// What the export reports to whoever shows it.
struct ExportEnvironment {
    /// Captions (ExportStep::text) and the position in the steps; its
    /// cancelled() is checked between steps and while a child runs.
    ProgressSink* progress = nullptr;
    /// Called as each step begins (the GUI bolds that line).
    std::function<void(const ExportStep&)> onStep;
    /// Called about every 10 ms while ffmpeg runs (the GUI pumps its events
    /// and refreshes the elapsed time); returning false cancels the export.
    WaitCallback whileWaiting;
    /// The monitor that receives the children's events; none: a private one.
    ProcessMonitor* monitor = nullptr;
    /// Asked to locate ffmpeg when it is nowhere to be found; none: not asked.
    UserPrompt* prompt = nullptr;
};

/// A step that did not work.
struct ExportFailure {
    std::string clipName;   ///< "" for the combining step
    std::string step;       ///< what was being done, e.g. "cutting chunk 2 of 3"
    std::string command;    ///< the command line, when a child ran
    std::uint32_t exitCode = kNoHandle;
    std::string exitStatus;  ///< exitStatusName of the code, or why nothing ran
    std::vector<std::string> lastLines;  ///< the last lines the child wrote
    /// "Clip "Name": cutting chunk 2 of 3 failed (exit status 1)", then the lines.
    std::string describe() const;
};

/// One clip's outcome.
struct ClipExportResult {
    ClipExportPlan plan;
    bool exported = false;     ///< its media file was written
    bool failed = false;       ///< a step failed (see the report's failures)
    std::vector<std::filesystem::path> files;  ///< every file left for it: media and subtitles
};

struct ExportReport {
    std::filesystem::path ffmpegPath;
    std::filesystem::path processLogPath;
    std::vector<ClipExportResult> clips;
    std::optional<std::filesystem::path> combinedPath;  ///< the joined file, when combining worked
    std::vector<ExportFailure> failures;
    std::vector<std::string> commandsRun;  ///< every command, in order
    bool cancelled = false;
    int exportedCount() const;
    bool succeeded() const { return failures.empty() && !cancelled; }
};

/// The process log of an export started now: folder + "/" + a date-and-time
/// stamp + "_ffmpeg.txt".
std::filesystem::path newProcessLogPath(const std::filesystem::path& folder);

/// Exports the clips options.clips (indices into `clips`). Fails before doing
/// anything when ffmpeg cannot be found ("Unable to find ffmpeg. Aborting clip
/// export."), when the output folder does not exist (the dialog's message), or
/// when no clip is selected; every later failure is in the report.
Result<ExportReport> exportClips(const Transcript& transcript, const std::vector<Clip>& clips,
                                 const std::vector<REDACTION>& regions, const ExportOptions& options,
                                 ExportEnvironment& environment);

/// The plan of one clip: its chunks, files and commands.
ClipExportPlan planClip(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions,
                        const ExportOptions& options, const std::filesystem::path& ffmpeg, int clipNumber);

/// The older per-clip text export: output folder + "/" + cleaned name + ".txt"
/// with the clip's lines under a page heading, and the clip's media cut beside
/// it with ffmpeg ("-ss" and "-t" in seconds with milliseconds).
struct ClipTextExport {
    std::filesystem::path textPath;
    std::filesystem::path mediaPath;
    std::string command;
};
ClipTextExport planClipTextExport(const Transcript& transcript, const Clip& clip,
                                  const std::filesystem::path& outputFolder, const std::filesystem::path& ffmpeg);
/// The text file's contents.
std::string clipAsText(const Transcript& transcript, const Clip& clip);
/// Writes the text file and runs the cut (key kSubtitleJobKey). Fails naming
/// what went wrong.
Status exportClipAsText(const Transcript& transcript, const Clip& clip, const std::filesystem::path& outputFolder,
                        const std::filesystem::path& ffmpeg, ProcessMonitor& monitor,
                        const WaitCallback& whileWaiting = {});

}  // namespace qm
