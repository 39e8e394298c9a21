#pragma once
/// Whole loads of the plain-text and PTF/VID transcripts: parse, add the VID
/// times, interpolate, and finish the load. The open-by-path dispatch and the
/// CLI call these after clearing the model (and mending legacy bytes).
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "transcript/text_import.h"
#include "transcript/transcript.h"
#include "transcript/vid_format.h"

namespace qm {

struct FormatLoadReport {
    bool truncated = false;          ///< the file passed a capacity; the rest was not read
    std::vector<int> anchors;        ///< plain text: lines timed by the file
    std::optional<VidFile> vid;      ///< PTF: the companion VID when there was one
    /// Things the user should hear about: a cut-off file, a damaged VID.
    std::vector<std::string> warnings;
};

/// A plain-text transcript: parseTextFile, finishLoadTranscript, then, when
/// media of a known length is loaded, the line times are spread from the
/// file's own times (interpolateLineTimes).
Result<FormatLoadReport> loadTextTranscript(Transcript& t, const std::filesystem::path& path,
                                            const TextImportOptions& options = {},
                                            Ms mediaDuration = 0,
                                            ProgressSink& progress = noProgress());

/// A PTF transcript with its VID companion: base + ".ptf", then base + ".vid"
/// when it exists; the word times are spread from the line times and the load
/// is finished. `path` may name either file.
Result<FormatLoadReport> loadPtfTranscript(Transcript& t, const std::filesystem::path& path,
                                           ProgressSink& progress = noProgress());

}  // namespace qm
