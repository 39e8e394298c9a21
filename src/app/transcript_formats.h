#pragma once
/// The transcript file formats by extension: which reader loads a file into
/// the Transcript and which writer saves it. Later formats add a row to the
/// table in transcript_formats.cpp.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/error.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript/transcript.h"

namespace qm {

/// What any transcript loader may need from its caller.
struct TranscriptLoadOptions {
    XmlReadOptions read;
    FinishLoadOptions finish;
    /// Length of the media already loaded (plain text spreads its times over it).
    Ms mediaDuration = 0;
    /// Longest line made from unnumbered plain text (the "LineLength" preference; <= 0: its default).
    int lineLength = 0;
};

/// What a load found that the caller may act on.
struct TranscriptLoadResult {
    std::vector<MissingMedia> missingMedia;
    bool colourWordsByScore = false;
    /// Things the user should hear about: a file cut off at a capacity, a damaged VID.
    std::vector<std::string> warnings;
};

struct TranscriptFormat {
    std::string extension;  ///< lower case, without the dot
    std::string name;       ///< for messages and file filters
    /// Clears the transcript, reads the file, finishes the load. Null: cannot read.
    std::function<Result<TranscriptLoadResult>(Transcript&, const std::filesystem::path&, const TranscriptLoadOptions&)> read;
    /// Null: cannot write.
    std::function<Status(const Transcript&, const std::filesystem::path&)> write;
};

const std::vector<TranscriptFormat>& transcriptFormats();

/// The lower-case extension of a path without its dot ("" when none).
std::string extensionOf(const std::filesystem::path& path);

/// Loads any transcript whose extension has a reader.
Result<TranscriptLoadResult> loadTranscriptFile(Transcript& transcript, const std::filesystem::path& path,
                                                const TranscriptLoadOptions& options = {});
/// Saves in the format chosen by the path's extension (through saveTranscriptAs).
Status saveTranscriptFile(const Transcript& transcript, const std::filesystem::path& path);

}  // namespace qm
