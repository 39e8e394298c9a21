/*
 * Loads a plain-text or PTF/VID transcript into a Transcript and gathers what the user should be
 * told in a FormatLoadReport. Each loader parses the file, returns a parse failure as the error,
 * adds a warning when the file was cut off, and calls finishLoadTranscript before any times are
 * spread. Text loads spread line times only when a media duration above zero is given. PTF loads
 * spread word times only when a matching VID was read.
 */
#include "timestamps/format_loaders.h"

#include "timestamps/interpolation.h"
#include "transcript/ptf_format.h"
#include "transcript/transcript_loading.h"

namespace qm {

namespace {

FinishLoadOptions finishOptions()
{
    FinishLoadOptions options;
    // The hook spreads word times up to the transcript's own total media duration, not the
    // duration passed to loadTextTranscript.
    options.interpolateWordTimes = [](Transcript& t) { interpolateWordTimes(t, t.totalMediaDuration()); };
    return options;
}

std::string truncatedWarning(const std::filesystem::path& path)
{
    return "The transcript in " + path.string() + " is longer than the program can hold; the rest was not read";
}

}  // namespace

Result<FormatLoadReport> loadTextTranscript(Transcript& t, const std::filesystem::path& path,
                                            const TextImportOptions& options, Ms mediaDuration,
                                            ProgressSink& progress)
{
    Result<TextImportResult> read = parseTextFile(t, path, options, progress);
    if (!read)
        return std::unexpected(read.error());
    FormatLoadReport report;
    report.truncated = read->truncated;
    report.anchors = read->anchors;
    // Parser warnings carry the path so the user can tell which file they came from.
    for (const std::string& warning : read->warnings)
        report.warnings.push_back(path.string() + ": " + warning);
    if (report.truncated)
        report.warnings.push_back(truncatedWarning(path));
    finishLoadTranscript(t, finishOptions());
    // Line times are spread after the load is finished; interpolateLineTimes also recomputes the
    // word times from them.
    if (mediaDuration > 0)
        interpolateLineTimes(t, report.anchors, mediaDuration, progress);
    return report;
}

Result<FormatLoadReport> loadPtfTranscript(Transcript& t, const std::filesystem::path& path,
                                           ProgressSink& progress)
{
    // Both files come from one base, so "case.ptf" or "case.vid" each yields case.ptf and
    // case.vid.
    std::filesystem::path ptf = path, vid = path;
    ptf.replace_extension(".ptf");
    vid.replace_extension(".vid");
    Result<PtfReadResult> read = parsePTFFile(t, ptf, progress);
    if (!read)
        return std::unexpected(read.error());
    FormatLoadReport report;
    report.truncated = read->truncated;
    if (report.truncated)
        report.warnings.push_back(truncatedWarning(ptf));

    // The error_code form makes a failed check count as no VID instead of throwing.
    std::error_code ec;
    if (std::filesystem::exists(vid, ec)) {
        progress.setCaption("Loading VID file");
        Result<VidFile> times = parseVIDFile(t, vid, read->vidCheck);
        if (!times)
            return std::unexpected(times.error());
        // A mismatched VID leaves report.vid empty, so no word times are spread from it below.
        if (times->mismatched) {
            report.warnings.push_back("The VID file " + vid.string() + " does not belong to " + ptf.string() +
                                      " (one of them was replaced, or a save of the pair was interrupted); "
                                      "its times were not used");
        } else {
            if (!times->complete)
                report.warnings.push_back("The VID file " + vid.string() + " is damaged (" + times->stopReason +
                                          "); the lines read before that point keep their times");
            report.vid = std::move(*times);
        }
    }
    finishLoadTranscript(t, finishOptions());
    // Spread after the Q/A and speaker labels have left the word table, so that
    // each line's first spoken word starts with the line.
    if (report.vid)
        interpolateWordTimes(t, t.totalMediaDuration(), progress);
    return report;
}

}  // namespace qm
