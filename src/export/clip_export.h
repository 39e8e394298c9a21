#pragma once
/// The clip export: the selected clips become media files through ffmpeg,
/// with the suppressed regions left out, optionally with subtitle files or
/// captions burned into the picture, optionally joined into one file.
///
/// Every ffmpeg step is a separate child run to completion through
/// runJobAndWait; its command goes to the process log as "Running: ..."
/// followed by the child's output and exit report. A step that fails is
/// reported (step, exit status, last output lines) and the export goes on with
/// the next clip.
///
/// Files: ffmpeg writes only into a private working folder (made with
/// mkdtemp in the output folder, removed with all its temporaries at the end,
/// also after a failure or a cancel). A finished clip's files are then moved
/// into the output folder under a name nobody uses: when "Name.mp4" exists,
/// or is one of the export's inputs, the clip becomes "Name (2).mp4" and the
/// user is told. An export never writes over, moves or deletes a file it did
/// not create in this run.
///
/// Threads: runs entirely on the calling thread, which may be a worker: it
/// keeps no global state, and every callback of the ExportEnvironment
/// (progress, onStep, onNote, whileWaiting, the prompt) is called on that
/// same thread, so a GUI hands them to its own thread itself.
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
    /// Called with what the user should know while the export goes on, e.g.
    /// that a clip's file got another name because its own was taken.
    std::function<void(const std::string&)> onNote;
    /// Called about every 10 ms while ffmpeg runs (the GUI pumps its events
    /// and refreshes the elapsed time); returning false cancels the export.
    WaitCallback whileWaiting;
    /// The monitor that receives the children's events; none: a private one.
    /// It is drained on the export's thread, so it must not be drained elsewhere.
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
    /// The clip gave no media at all, for the reason in exitStatus (it ends
    /// before it starts, it is all suppressed...).
    bool nothingToExport = false;
    /// "Clip "Name": cutting chunk 2 of 3 failed (exit status 1)", then the
    /// lines; "Clip "Name": nothing to export: REASON" when it gave nothing.
    std::string describe() const;
};

/// One clip's outcome.
struct ClipExportResult {
    ClipExportPlan plan;
    bool exported = false;     ///< its media was written (on its own or into the combined file)
    bool failed = false;       ///< a step failed (see the report's failures)
    std::vector<std::filesystem::path> files;  ///< every file placed for it in the output folder
};

struct ExportReport {
    std::filesystem::path ffmpegPath;
    std::filesystem::path processLogPath;
    std::vector<ClipExportResult> clips;
    std::optional<std::filesystem::path> combinedPath;  ///< the joined file, when combining worked
    std::vector<ExportFailure> failures;
    std::vector<std::string> commandsRun;  ///< every command, in order
    std::vector<std::string> notes;        ///< what onNote was told
    bool cancelled = false;
    int exportedCount() const;
    bool succeeded() const { return failures.empty() && !cancelled; }
};

/// The process log of an export started now: folder + "/" + a date-and-time
/// stamp + "_ffmpeg.txt".
std::filesystem::path newProcessLogPath(const std::filesystem::path& folder);

/// Exports the clips options.clips (indices into `clips`). Fails before doing
/// anything when ffmpeg cannot be found ("Unable to find ffmpeg. Aborting clip
/// export."), when the output folder does not exist (the dialog's message) or
/// takes no working folder, or when no clip is selected; every later failure,
/// and every clip that gave nothing, is in the report.
Result<ExportReport> exportClips(const Transcript& transcript, const std::vector<Clip>& clips,
                                 const std::vector<REDACTION>& regions, const ExportOptions& options,
                                 ExportEnvironment& environment);

/// The plan of one clip, working in `workFolder`: its chunks (local media by
/// absolute path), files and commands.
ClipExportPlan planClip(const Transcript& transcript, const Clip& clip, const std::vector<REDACTION>& regions,
                        const ExportOptions& options, const std::filesystem::path& ffmpeg, int clipNumber,
                        const std::filesystem::path& workFolder = {});

/// The older per-clip text export: output folder + "/" + cleaned name + ".txt"
/// with the clip's lines under a page heading, and the clip's media cut beside
/// it with ffmpeg ("-ss" and "-t" in seconds with milliseconds). Like the
/// export, it works in a private folder and takes "Name (2)" when "Name" is used.
struct ClipTextExport {
    std::string baseName;               ///< the cleaned clip name
    std::filesystem::path textPath;     ///< the text file (wanted; as placed after the export)
    std::filesystem::path mediaPath;    ///< the media file (wanted; as placed after the export)
    std::string mediaReference;         ///< the transcript's name of the media cut from
    std::filesystem::path workTextPath;   ///< where the text is written first
    std::filesystem::path workMediaPath;  ///< where ffmpeg writes the media
    std::string command;
};
ClipTextExport planClipTextExport(const Transcript& transcript, const Clip& clip,
                                  const std::filesystem::path& outputFolder, const std::filesystem::path& ffmpeg,
                                  const std::filesystem::path& workFolder = {});
/// The text file's contents.
std::string clipAsText(const Transcript& transcript, const Clip& clip);
/// Writes the text file and runs the cut (key kSubtitleJobKey); the files as
/// placed. Fails naming what went wrong.
Result<ClipTextExport> exportClipAsText(const Transcript& transcript, const Clip& clip,
                                        const std::filesystem::path& outputFolder, const std::filesystem::path& ffmpeg,
                                        ProcessMonitor& monitor, const WaitCallback& whileWaiting = {});

}  // namespace qm
