/*
 * Keeps a table of transcript readers and writers keyed by lower-case extension, with two entry
 * points that dispatch through it. Readers fill the Transcript in place and return what the caller
 * should act on: missing media, score colouring and warnings. Every writer delegates to
 * saveTranscriptAs, so writing follows the Save As table rather than this one. "vid" shares the
 * PTF reader but has no writer.
 */
#include "app/transcript_formats.h"

#include <algorithm>

#include "package/marker_list_reader.h"
#include "package/sync_package.h"
#include "timestamps/format_loaders.h"
#include "app/save_as.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

Result<TranscriptLoadResult> readXml(Transcript& t, const fs::path& path, const TranscriptLoadOptions& options)
{
    // openDepositionXml reads the file and finishes the load with the caller's hooks. Only its
    // missing media, colouring flag and warnings are passed on.
    auto opened = openDepositionXml(t, path, options.read, options.finish);
    if (!opened)
        return std::unexpected(opened.error());
    return TranscriptLoadResult{std::move(opened->read.missingMedia), opened->colourWordsByScore,
                                std::move(opened->read.warnings)};
}

// Plain text and PTF (with its VID): the model is cleared first.
Result<TranscriptLoadResult> readLegacyFormat(Transcript& t, const fs::path& path, const TranscriptLoadOptions& options)
{
    ProgressSink& progress = options.read.progress ? *options.read.progress : noProgress();
    initTranscript(t, progress);
    const std::string ext = extensionOf(path);
    // Everything other than "txt" reaches loadPtfTranscript, including ".vid". Plain text also
    // gets the line length and the loaded media duration, over which it spreads its times.
    auto loaded = ext == "txt" ? loadTextTranscript(t, path, {options.lineLength}, options.mediaDuration, progress)
                               : loadPtfTranscript(t, path, progress);
    if (!loaded)
        return std::unexpected(loaded.error());
    // The transcript's path is set only after a successful load, to the path as given.
    t.path = path.string();
    TranscriptLoadResult result;
    result.warnings = std::move(loaded->warnings);
    return result;
}

// A package's transcript (its clips and regions stay with the window's readers).
Result<TranscriptLoadResult> readSync(Transcript& t, const fs::path& path, const TranscriptLoadOptions&)
{
    auto read = readTranscriptPackage(t, path);
    if (!read)
        return std::unexpected(read.error());
    return TranscriptLoadResult{};
}

Result<TranscriptLoadResult> readMarkerListFile(Transcript& t, const fs::path& path, const TranscriptLoadOptions&)
{
    if (auto read = readMarkerList(path, t); !read)
        return std::unexpected(read.error());
    return TranscriptLoadResult{};
}

Status writeBySaveAs(const Transcript& t, const fs::path& path)
{
    // Default options mean filter index 0. That makes ".txt" plain text rather than answers,
    // ".smi" 3-line SAMI and ".xml" Deposition XML. The SaveOutcome is dropped, so an extension
    // with no row returns success with nothing written.
    auto saved = saveTranscriptAs(t, path);
    if (!saved)
        return std::unexpected(saved.error());
    return {};
}

const TranscriptFormat* findFormat(const std::string& extension)
{
    for (const auto& f : transcriptFormats())
        if (f.extension == extension)
            return &f;
    return nullptr;
}

}  // namespace

const std::vector<TranscriptFormat>& transcriptFormats()
{
    static const std::vector<TranscriptFormat> formats = {
        {"xml", "Deposition XML", readXml, writeBySaveAs},
        {"txt", "plain text", readLegacyFormat, writeBySaveAs},
        {"ptf", "PTF", readLegacyFormat, writeBySaveAs},
        {"vid", "PTF", readLegacyFormat, nullptr},
        {"sync", "sync package", readSync, writeBySaveAs},
        {"ml", "marker list", readMarkerListFile, writeBySaveAs},
    };
    return formats;
}

std::string extensionOf(const fs::path& path)
{
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

Result<TranscriptLoadResult> loadTranscriptFile(Transcript& transcript, const fs::path& path,
                                                const TranscriptLoadOptions& options)
{
    const TranscriptFormat* format = findFormat(extensionOf(path));
    // An unknown extension and a row with a null reader give the same failure, e.g. "Reading .doc
    // transcripts is not supported yet".
    if (!format || !format->read)
        return fail("Reading ." + extensionOf(path) + " transcripts is not supported yet", path.string());
    return format->read(transcript, path, options);
}

Status saveTranscriptFile(const Transcript& transcript, const fs::path& path)
{
    // The Save As table knows every writer, including those that are not transcripts.
    if (!findSaveAsRow(path, 0))
        return fail("Writing ." + extensionOf(path) + " files is not supported yet", path.string());
    // The check used filter index 0, the index writeBySaveAs passes, so any path that got here has
    // a row and is written.
    return writeBySaveAs(transcript, path);
}

}  // namespace qm
