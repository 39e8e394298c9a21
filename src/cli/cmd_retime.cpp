// quillmark-cli retime: the timestamp passes a user runs in batch, from one
// transcript file to another.
#include <charconv>
#include <iostream>
#include <limits>
#include <optional>

#include "cli/cli_command.h"
#include "playback/media_probe.h"
#include "support/user_prompt.h"
#include "timestamps/interpolation.h"
#include "timestamps/retime.h"
#include "timestamps/timestamp_editor.h"
#include "app/transcript_formats.h"

namespace qm::cli {
namespace {

const char* kUsage =
    "retime IN OUT [--interpolate] [--media-duration MS | --media FILE] [--fill] [--order] "
    "[--shift-lines up|down] [--offset MS --from PAGE:LINE [--to PAGE:LINE]]";

// The whole text must be a number: from_chars skips no spaces and ptr must reach the end, so
// "250ms" or " 250" gives nullopt.
std::optional<Ms> parseMs(const std::string& text)
{
    Ms value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Lengths of media files the transcript names with no duration.
Ms measureMedia(const std::filesystem::path& path)
{
    auto ms = probeDuration(path.string());
    // A failed probe, a length of 0 or less, or one too large for Ms all collapse to 0, which
    // callers treat as unmeasured.
    return ms && *ms > 0 && *ms <= std::numeric_limits<Ms>::max() ? Ms(*ms) : 0;
}

int runRetime(const std::vector<std::string>& args)
{
    auto usage = [] { return cliError(ExitBadInput, std::string("usage: ") + kUsage); };
    std::vector<std::string> files;
    RetimeOptions options;
    std::optional<Ms> offsetMs;
    std::optional<std::string> from, to, mediaFile;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument and advances i past it, so the loop does not read it again as a
        // file or option; at the end of args it gives nullopt.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (arg == "--interpolate") {
            options.interpolate = true;
        } else if (arg == "--fill") {
            options.fill = true;
        } else if (arg == "--order") {
            options.order = true;
        } else if (arg == "--media-duration") {
            auto text = value();
            auto ms = text ? parseMs(*text) : std::nullopt;
            if (!ms || *ms <= 0)
                return cliError(ExitBadInput, "--media-duration needs a length in milliseconds above 0");
            options.mediaDuration = ms;
        } else if (arg == "--media") {
            mediaFile = value();
            if (!mediaFile)
                return usage();
        } else if (arg == "--shift-lines") {
            auto text = value();
            // A missing value is nullopt, which equals neither word, so it reaches the error as
            // well.
            if (text == "up")
                options.shiftLines = ShiftDirection::Up;
            else if (text == "down")
                options.shiftLines = ShiftDirection::Down;
            else
                return cliError(ExitBadInput, "--shift-lines takes up or down");
        } else if (arg == "--offset") {
            auto text = value();
            offsetMs = text ? parseMs(*text) : std::nullopt;
            if (!offsetMs)
                return cliError(ExitBadInput, "--offset needs a number of milliseconds");
        } else if (arg == "--from") {
            // The optional is stored and tested in one step; an empty one means --from was the
            // last argument.
            if (!(from = value()))
                return usage();
        } else if (arg == "--to") {
            if (!(to = value()))
                return usage();
        } else if (arg.starts_with("--")) {
            return cliError(ExitBadInput, "unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    // Exactly IN and OUT must remain once the options are taken out.
    if (files.size() != 2)
        return usage();
    // --offset and --from go together; --to is optional and only allowed with them.
    if (offsetMs && !from)
        return cliError(ExitBadInput, "--offset needs --from PAGE:LINE");
    if (!offsetMs && (from || to))
        return cliError(ExitBadInput, "--from and --to belong to --offset");
    // The offset is built only after all arguments are read, because --offset, --from and --to may
    // come in any order.
    if (offsetMs)
        options.offset = RetimeOptions::Offset{*offsetMs, *from, to};
    // With no pass chosen the command fails instead of saving an unchanged copy.
    if (!options.interpolate && !options.fill && !options.order && !options.shiftLines && !options.offset)
        return cliError(ExitBadInput, "choose at least one pass: --interpolate, --fill, --order, --shift-lines or --offset");
    // An explicit --media-duration wins: the --media file is probed only when no duration was
    // given.
    if (mediaFile && !options.mediaDuration) {
        Ms measured = measureMedia(*mediaFile);
        if (measured <= 0)
            return cliError(ExitFailure, "could not measure the length of " + *mediaFile);
        options.mediaDuration = measured;
    }

    Transcript transcript;
    TranscriptLoadOptions load;
    // The same probe supplies lengths for media the transcript names without one, and word times
    // are interpolated over the total media duration as the file loads.
    load.read.measureDuration = measureMedia;
    load.finish.interpolateWordTimes = [](Transcript& t) { interpolateWordTimes(t, t.totalMediaDuration()); };
    if (auto loaded = loadTranscriptFile(transcript, files[0], load); !loaded)
        return cliError(ExitBadInput, loaded.error().describe());

    auto report = retimeTranscript(transcript, options);
    if (!report)
        return cliError(ExitBadInput, report.error().describe());
    // The report lines are printed before saving, so they appear even when the save then fails.
    for (const std::string& line : report->lines)
        std::cout << line << "\n";

    // Save as the program does after timestamp edits; the passes chosen above
    // replace the automatic fill and ordering.
    ScriptedPrompt prompt;
    TimestampEditor editor(transcript, prompt);
    // The editor takes the media duration the passes used and is marked modified before the XML
    // save runs through it.
    editor.mediaDuration = report->mediaDuration;
    editor.markModified();
    const std::filesystem::path out = files[1];
    Status saved;
    if (extensionOf(out) == "xml") {
        // saveXml calls the lambda to write the file; only its error is kept, moved into the
        // Status.
        auto written = editor.saveXml([&] { return saveTranscriptFile(transcript, out); }, /*skipPasses=*/true);
        if (!written)
            saved = std::unexpected(written.error());
    } else {
        // Other formats bypass the editor, so word times are interpolated here with the duration
        // from the report.
        interpolateWordTimes(transcript, report->mediaDuration);
        saved = saveTranscriptFile(transcript, out);
    }
    if (!saved)
        return cliError(ExitFailure, saved.error().describe());
    std::cout << "wrote " << out.string() << "\n";
    return ExitOk;
}

const CliRegistration registration{CliCommand{
    "retime", kUsage,
    "Run timestamp passes on a transcript and save it: interpolate line times from the stamped lines "
    "and the media length, fill unstamped lines, order backwards runs (marked 'I'), shift all stamps "
    "one line, or offset a range of lines.",
    runRetime}};

}  // namespace
}  // namespace qm::cli
