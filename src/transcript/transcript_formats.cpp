/*
 * Maps a path's lower-cased extension to a reader and a writer through one static table, which
 * holds only an "xml" entry. loadTranscriptFile and saveTranscriptFile look the extension up and
 * fail with a message naming it when there is no entry or the entry lacks the needed function. The
 * XML reader fills the given transcript and returns its missing media list and its score-colouring
 * flag.
 */
#include "transcript/transcript_formats.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace qm {

namespace {

Result<TranscriptLoadResult> readXml(Transcript& t, const fs::path& path, const TranscriptLoadOptions& options)
{
    auto opened = openDepositionXml(t, path, options.read, options.finish);
    if (!opened)
        return std::unexpected(opened.error());
    return TranscriptLoadResult{std::move(opened->read.missingMedia), opened->colourWordsByScore};
}

Status writeXml(const Transcript& t, const fs::path& path) { return convertToXML(t, path); }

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
    // Built once, on the first call; findFormat returns pointers into it, and these stay valid
    // because the vector is const.
    static const std::vector<TranscriptFormat> formats = {
        {"xml", "Deposition XML", readXml, writeXml},
    };
    return formats;
}

std::string extensionOf(const fs::path& path)
{
    // For "Depo.XML" this gives ".XML" and then "xml"; a path with no extension gives "", which
    // matches no entry.
    std::string ext = path.extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    // The character goes through unsigned char so tolower never receives a negative value for a
    // byte above 0x7F.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

Result<TranscriptLoadResult> loadTranscriptFile(Transcript& transcript, const fs::path& path,
                                                const TranscriptLoadOptions& options)
{
    const TranscriptFormat* format = findFormat(extensionOf(path));
    if (!format || !format->read)
        return fail("Reading ." + extensionOf(path) + " transcripts is not supported yet", path.string());
    return format->read(transcript, path, options);
}

Status saveTranscriptFile(const Transcript& transcript, const fs::path& path)
{
    const TranscriptFormat* format = findFormat(extensionOf(path));
    if (!format || !format->write)
        return fail("Writing ." + extensionOf(path) + " transcripts is not supported yet", path.string());
    return format->write(transcript, path);
}

}  // namespace qm
