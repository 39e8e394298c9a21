// quillmark-cli export-clips and subtitles: the clip export and the clip
// subtitle writers, headless.
#include <iostream>
#include <optional>
#include <set>

#include "cli/cli_command.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "export/clip_export.h"
#include "export/subtitle_writer.h"
#include "package/sync_package.h"
#include "playback/media_probe.h"
#include "support/progress.h"
#include "app/transcript_formats.h"

namespace qm::cli {
namespace {

namespace fs = std::filesystem;

// Implements two headless commands over a transcript and its clips. Both parse options in a loop
// in which takeSourceOption first claims --add-clip and --suppress into a Source. Then load reads
// either a .sync package (transcript, clips and suppressed regions) or a plain transcript file,
// and applySourceOptions adds the extra clips and suppressed word ranges to that Input. runExport
// picks clips by name or takes all of them, passes them with the regions to exportClips, and
// prints each step and each file written; runSubtitles builds one clip's captions and writes them
// as SRT or SAMI. Clip names are looked up only after load, so clips added with --add-clip can be
// named.
const char* kExportUsage =
    "export-clips TRANSCRIPT --out DIR [--clips NAMES|all] [--format source|mpeg1|mpeg4|mpeg4hq] "
    "[--subtitles srt,ass,sami|burn|none] [--sami3] [--combine] [--ffmpeg PATH] [--add-clip LINE]... "
    "[--suppress P:L:W-P:L:W]...";
const char* kSubtitlesUsage =
    "subtitles TRANSCRIPT --clip NAME (--srt|--sami1|--sami3) OUT [--media PATH] [--add-clip LINE]... "
    "[--suppress P:L:W-P:L:W]...";

// A transcript with its clips and regions: a .sync package, or any
// transcript file to which --add-clip lines give clips.
struct Input {
    // Declared before clips, so it is constructed first; clips is built from it.
    Transcript transcript;
    // The clip table is bound to the transcript above, which relies on the member order.
    ClipTable clips{transcript};
    // Suppressed word ranges, filled from a package and from --suppress, and passed to the export
    // and subtitle writers.
    SuppressedRegions regions;
};

// Splits on commas and drops empty items: 'srt,,ass,' gives srt and ass, and an empty text gives
// no items at all. Spaces are kept, so ' ass' stays as written.
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    // The <= lets a text that ends in a comma visit its empty tail once, where that tail is
    // dropped.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        // When no comma is left, npos takes the rest of the text as the last item.
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// Compares case-insensitively by lowering only the text's characters, so tail must be written in
// lower case: 'A.SYNC' ends with '.sync'.
bool endsWith(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // The cast to unsigned char keeps std::tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    }
    return true;
}

// "page:line:word" (word counted with silence markers, as regions count) to a word index.
std::optional<int> wordIndexOf(const Transcript& t, const std::string& text)
{
    // Splits on every colon and keeps empty parts, so '12:5:3' gives three parts, and '12::3' also
    // gives three, with an empty line part.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // Only page:line and page:line:word are accepted; without a word, the line's first word is
    // meant.
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int line = findLine(t, leadingInt(parts[0]), leadingInt(parts[1]));
    if (line < 0)
        return std::nullopt;
    // Words count from 1, and any value below 1 is raised to 1: with lineFirstWord 40 and word 3,
    // the index is 40 + 3 - 1 = 42.
    long long word = parts.size() == 3 ? std::max(1, int(leadingInt(parts[2]))) : 1;
    long long index = t.lines.lineFirstWord[std::size_t(line)] + word - 1;
    // A word past the line's end is a typing error, not a word of the next line.
    if (index < 0 || index >= lineWordEnd(t, line))
        return std::nullopt;
    return int(index);
}

// Options shared by both commands: what to read and what to add to it.
struct Source {
    // Transcript or package path, always the first argument of both commands.
    std::string path;
    // Raw batch lines in the order given, added only after loading.
    std::vector<std::string> addClips;
    // Raw word ranges written as page:line:word-page:line:word, or a single position.
    std::vector<std::string> suppress;
};

// Takes --add-clip and --suppress out of the arguments.
bool takeSourceOption(const std::vector<std::string>& args, std::size_t& i, Source& source)
{
    // Moves i past the value it consumes, so the caller's loop resumes at the next option. An
    // option given without a value returns false, and the caller then reports it as unexpected.
    if (args[i] == "--add-clip" && i + 1 < args.size()) {
        source.addClips.push_back(args[++i]);
        return true;
    }
    if (args[i] == "--suppress" && i + 1 < args.size()) {
        source.suppress.push_back(args[++i]);
        return true;
    }
    return false;
}

// Declared ahead because load calls it from both of its branches.
bool applySourceOptions(Input& input, const Source& source);

// Reads the transcript (package or any transcript file) and applies --add-clip and --suppress.
// Prints the reason and returns false when it cannot.
bool load(Input& input, const Source& source)
{
    // A .sync ending, in any letter case, selects the package reader; every other path goes to the
    // transcript loader.
    if (endsWith(source.path, ".sync")) {
        ViewSettings view;
        // The reader fills the transcript, clips and regions of input through this set; the view
        // settings go into a local and are dropped.
        WorkingSet set{input.transcript, input.clips, input.regions, view};
        SyncReadOptions options;
        // No questions and no recent folders: a tool uses what the package says.
        options.recentFolders = std::vector<fs::path>{};
        auto read = readSyncPackage(source.path, set, options);
        if (!read) {
            cliError(ExitBadInput, read.error().describe());
            return false;
        }
        // Media that the package names but that cannot be found is only warned about, and loading
        // goes on.
        for (std::size_t i = 0; i < read->mediaFound.size() && i < read->mediaReferences.size(); ++i) {
            if (!read->mediaFound[i])
                std::cerr << "quillmark-cli: media not found: " << read->mediaReferences[i] << "\n";
        }
        return applySourceOptions(input, source);
    }
    TranscriptLoadOptions options;
    // Media lengths are probed for the loader and capped at INT32_MAX; a failed probe gives 0.
    options.read.measureDuration = [](const fs::path& media) -> Ms {
        auto length = probeDuration(media.string());
        return length ? Ms(std::min<std::int64_t>(*length, INT32_MAX)) : 0;
    };
    auto loaded = loadTranscriptFile(input.transcript, source.path, options);
    if (!loaded) {
        cliError(ExitBadInput, loaded.error().describe());
        return false;
    }
    for (const MissingMedia& missing : loaded->missingMedia)
        std::cerr << "quillmark-cli: media not found: " << missing.name << "\n";
    return applySourceOptions(input, source);
}

// Adds the --add-clip clips and the --suppress regions.
bool applySourceOptions(Input& input, const Source& source)
{
    for (const std::string& line : source.addClips) {
        // Each line is checked and added on its own, so the first bad line stops the load and
        // names its first problem, while lines before it stay added in memory.
        if (auto problems = input.clips.batchProblems(line, true); !problems.empty()) {
            cliError(ExitBadInput, "not a clip line: " + printableText(line) + " (" + problems.front().problem + ")");
            return false;
        }
        int added = 0;
        auto status = input.clips.addBatchText(line, &added);
        // A line that passes the check but adds no clip is refused as well.
        if (!status || added == 0) {
            cliError(ExitBadInput, "not a clip line: " + printableText(line));
            return false;
        }
    }
    for (const std::string& span : source.suppress) {
        std::size_t dash = span.find('-');
        auto first = wordIndexOf(input.transcript, span.substr(0, dash));
        auto last = dash == std::string::npos ? first : wordIndexOf(input.transcript, span.substr(dash + 1));
        if (!first || !last) {
            cliError(ExitBadInput, "not a word range: " + span);
            return false;
        }
        // A reversed range is refused, not swapped.
        if (*last < *first) {
            cliError(ExitBadInput, "not a word range: " + span + " (it ends before it starts)");
            return false;
        }
        // Words already suppressed stay so: this only ever adds to what is left out.
        input.regions.suppressRange(input.transcript, *first, *last);
    }
    return true;
}

// One line per export step.
class StepPrinter final : public ProgressSink {
public:
    // Each caption becomes one '[>]' line, flushed at once; numeric progress is ignored.
    void setCaption(const std::string& caption) override { std::cout << "[>] " << caption << std::endl; }
    void setProgress(long long, long long) override {}
};

int runExport(const std::vector<std::string>& args)
{
    if (args.empty())
        return cliError(ExitBadInput, std::string("usage: ") + kExportUsage);
    // The first argument is always the source; options follow in any order, and a repeated valued
    // option keeps its last value.
    Source source{args[0], {}, {}};
    ExportOptions options;
    // Subtitles stay off unless --subtitles asks for them, and every clip is exported unless
    // --clips names some.
    options.subtitleMode = SubtitleMode::None;
    std::string clipNames = "all";
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        // Source options are tried first, the same way as in runSubtitles.
        if (takeSourceOption(args, i, source))
            continue;
        if (a == "--out" && hasValue) {
            options.outputFolder = args[++i];
        } else if (a == "--clips" && hasValue) {
            clipNames = args[++i];
        } else if (a == "--format" && hasValue) {
            const std::string& f = args[++i];
            if (f == "source")
                options.mediaFormat = MediaFormat::Source;
            else if (f == "mpeg1")
                options.mediaFormat = MediaFormat::Mpeg1;
            else if (f == "mpeg4")
                options.mediaFormat = MediaFormat::Mpeg4;
            else if (f == "mpeg4hq")
                options.mediaFormat = MediaFormat::Mpeg4HighQuality;
            else
                return cliError(ExitBadInput, "unknown format '" + f + "' (source, mpeg1, mpeg4 or mpeg4hq)");
        } else if (a == "--subtitles" && hasValue) {
            const std::string& s = args[++i];
            if (s == "burn") {
                options.subtitleMode = SubtitleMode::BurnedIn;
            } else if (s == "none") {
                options.subtitleMode = SubtitleMode::None;
            } else {
                // Any other value is a comma list of closed-caption formats; an unknown item
                // refuses the whole command, and duplicates collapse in the set.
                options.subtitleMode = SubtitleMode::Closed;
                std::set<std::string> wanted;
                for (const std::string& item : splitList(s)) {
                    if (item != "srt" && item != "ass" && item != "sami")
                        return cliError(ExitBadInput, "unknown subtitle format '" + item + "' (srt, ass, sami)");
                    wanted.insert(item);
                }
                // The order of the dialog's boxes.
                if (wanted.count("srt"))
                    options.subtitleFormats.push_back(SubtitleFormat::SRT);
                if (wanted.count("ass"))
                    options.subtitleFormats.push_back(SubtitleFormat::ASS);
                if (wanted.count("sami"))
                    options.subtitleFormats.push_back(SubtitleFormat::SAMI);
            }
        } else if (a == "--sami3") {
            // --sami3 and --combine are flags that take no value.
            options.samiThreeLine = true;
        } else if (a == "--combine") {
            options.combine = true;
        } else if (a == "--ffmpeg" && hasValue) {
            options.ffmpegPath = args[++i];
        } else {
            return cliError(ExitBadInput, "unexpected '" + a + "'; usage: " + kExportUsage);
        }
    }
    if (options.outputFolder.empty())
        return cliError(ExitBadInput, std::string("--out is required; usage: ") + kExportUsage);

    Input input;
    // load prints its own reason, so only the exit code is returned.
    if (!load(input, source))
        return ExitBadInput;
    const ClipTable& clips = input.clips;
    // Only the exact text 'all' selects every clip, indexes 0 to clipCount - 1.
    if (clipNames == "all") {
        for (int i = 0; i < clips.clipCount(); ++i)
            options.clips.push_back(i);
    } else {
        // A name may itself hold commas: the whole text is tried first.
        std::vector<std::string> names{clipNames};
        // If a clip named 'Smith, Jones' exists, that text picks that one clip. Otherwise the text
        // is split, and each part must name a clip, so one unknown name stops the export before
        // anything is written.
        if (clips.findClip(clipNames) < 0)
            names = splitList(clipNames);
        for (const std::string& name : names) {
            int index = clips.findClip(name);
            if (index < 0)
                return cliError(ExitBadInput, "no clip named '" + printableText(name) + "'");
            options.clips.push_back(index);
        }
    }
    // Reached when 'all' is given for a transcript without clips.
    if (options.clips.empty())
        return cliError(ExitBadInput, "the transcript has no clips to export");

    // No output may take the name of what was read.
    options.inputFiles.push_back(source.path);

    StepPrinter printer;
    ExportEnvironment environment;
    environment.progress = &printer;
    environment.onNote = [](const std::string& note) { std::cout << "[>] " << printableText(note) << std::endl; };
    // The selected indexes travel in options.clips, beside the whole clip list and the regions. A
    // returned error ends the command with ExitBadInput, while failures of single clips come back
    // inside the report.
    auto report = exportClips(input.transcript, clips.clips(), input.regions.regions(), options, environment);
    if (!report)
        return cliError(ExitBadInput, report.error().describe());
    // Media counts as written when at least one clip was exported or a combined file exists.
    bool wroteMedia = report->exportedCount() > 0 || report->combinedPath;
    if (report->succeeded())
        std::cout << "[>] Done!" << std::endl;
    else if (wroteMedia)
        std::cout << "[>] Done, but not everything was exported (see below)" << std::endl;
    else
        std::cout << "[>] Nothing was exported" << std::endl;
    for (const ClipExportResult& clip : report->clips)
        for (const fs::path& file : clip.files)
            std::cout << printableText(file.string()) << "\n";
    if (report->combinedPath)
        std::cout << printableText(report->combinedPath->string()) << "\n";
    for (const std::string& note : report->notes)
        std::cout << "note: " << printableText(note) << "\n";
    // The process log path is printed whatever the outcome.
    std::cout << "process log: " << printableText(report->processLogPath.string()) << std::endl;
    // Each failure is taken by copy so that its clip name can be made printable before it is
    // described.
    for (ExportFailure failure : report->failures) {
        failure.clipName = printableText(failure.clipName);
        cliError(ExitFailure, failure.describe());
    }
    // Cancellation is reported before an empty result, and both come before the failures' exit
    // code; a partial export lists its files and still exits with ExitFailure.
    if (report->cancelled)
        return cliError(ExitFailure, "the export was cancelled");
    if (!wroteMedia)
        return cliError(ExitFailure, "no media file was written");
    return report->failures.empty() ? ExitOk : ExitFailure;
}

int runSubtitles(const std::vector<std::string>& args)
{
    if (args.empty())
        return cliError(ExitBadInput, std::string("usage: ") + kSubtitlesUsage);
    Source source{args[0], {}, {}};
    // kind keeps the flag itself, and that flag later picks the writer.
    std::string clipName, kind, mediaPath;
    fs::path out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (takeSourceOption(args, i, source))
            continue;
        if (a == "--clip" && hasValue) {
            clipName = args[++i];
        } else if ((a == "--srt" || a == "--sami1" || a == "--sami3") && hasValue && kind.empty()) {
            kind = a;
            out = args[++i];
        } else if (a == "--media" && hasValue) {
            mediaPath = args[++i];
        } else {
            return cliError(ExitBadInput, "unexpected '" + a + "'; usage: " + kSubtitlesUsage);
        }
    }
    if (clipName.empty() || kind.empty())
        return cliError(ExitBadInput, std::string("usage: ") + kSubtitlesUsage);

    Input input;
    if (!load(input, source))
        return ExitBadInput;
    int index = input.clips.findClip(clipName);
    if (index < 0)
        return cliError(ExitBadInput, "no clip named '" + printableText(clipName) + "'");
    const Transcript& t = input.transcript;
    const Clip& clip = input.clips.clip(index);
    // Captions are built from the clip with suppressed regions taken out.
    SubtitleClip captions = subtitleClipOf(t, clip, input.regions.regions());
    // An empty caption file would look like a result; say why there is none.
    if (clipCaptions(t, captions).empty())
        return cliError(ExitFailure, "clip '" + printableText(clipName) + "' has no caption lines (" +
                                         (captions.lastLine < captions.firstLine
                                              ? std::string("it ends before it starts, or its lines are not "
                                                            "in the transcript")
                                              : std::string("every line of it is suppressed")) +
                                         "); nothing was written");
    // Both writers report through this status, and it is checked once after the branch.
    Status written;
    if (kind == "--srt") {
        written = writeSrtFile(t, captions, out);
    } else {
        // Without --media, the SAMI file points at a media name beside it: with out set to
        // dir/clip.smi and a plan extension of mp4, the path becomes dir/clip.mp4.
        if (mediaPath.empty()) {
            // Where the export would put the clip's media beside these captions.
            ClipExportPlan plan = planClip(t, clip, input.regions.regions(), ExportOptions{}, "ffmpeg", 1);
            mediaPath = (out.parent_path() / out.stem()).string() + "." + plan.extension;
        }
        // Three-line SAMI only for --sami3; --sami1 writes one-line captions.
        written = writeSamiFile(t, captions, mediaPath, t.totalMediaDuration(), kind == "--sami3", out);
    }
    if (!written)
        return cliError(ExitFailure, written.error().describe());
    // On success, only the written path is printed.
    std::cout << printableText(out.string()) << "\n";
    return ExitOk;
}

// Both commands are registered statically, each with its usage and help text.
const CliRegistration exportRegistration{CliCommand{
    "export-clips", kExportUsage,
    "Export clips as media files through ffmpeg, suppressed regions cut out, with subtitle files, burned-in "
    "captions or none, optionally combined into one file; one line per step. --add-clip batch lines and "
    "--suppress ranges add to the clips and regions of a package, or give them to a plain transcript.",
    runExport}};

const CliRegistration subtitlesRegistration{CliCommand{
    "subtitles", kSubtitlesUsage,
    "Write one clip's captions as SRT or one- or three-line SAMI, timed from the clip's start with suppressed "
    "regions taken out.",
    runSubtitles}};

}  // namespace
}  // namespace qm::cli
