#pragma once
/// Plain-text deposition transcripts as court reporters deliver them: page
/// headers, numbered lines, optionally a time token ("00:01:02.5") in front of
/// each line. Text without line numbers is cut into lines and pages of its own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

/// Line length used for unnumbered text when the "LineLength" preference is
/// missing, 0 or negative (the preference's own default).
inline constexpr int kDefaultLineLength = 50;
/// Lines per page of text that carries no line numbers.
inline constexpr int kUnnumberedLinesPerPage = 25;

struct TextImportOptions {
    /// Longest line (in characters) made from unnumbered text; <= 0 means kDefaultLineLength.
    int lineLength = 0;
};

struct TextImportResult {
    /// Lines whose start times came from a time token in the file, ascending:
    /// the anchors of interpolateLineTimes.
    std::vector<int> anchors;
    bool numbered = false;   ///< the text carried line numbers
    bool truncated = false;  ///< the text passed a capacity; the rest was not read
    /// What the user should hear about: pages that came out of order.
    std::vector<std::string> warnings;
};

/// A time token: hours ':' minutes ':' seconds '.' fraction. Recognised when the
/// word holds a ':', a second ':' after it and a '.' after that; missing parts
/// count as 0. `value` is kNoTime when the time does not fit the model.
struct TimeToken {
    bool isToken = false;
    Ms value = kNoTime;
};
TimeToken parseTimeToken(std::string_view word);

/// The text of a time in the token form the reader takes back: "HH:MM:SS.mmm".
std::string formatTimeToken(Ms time);

/// Fills the transcript (cleared first) from the bytes of a plain-text file.
Result<TextImportResult> parseTextBytes(Transcript& t, std::string_view bytes,
                                        const TextImportOptions& options = {},
                                        ProgressSink& progress = noProgress());

/// parseTextFile: reads the file and fills the transcript. A file that cannot
/// be read leaves the transcript empty and returns the reason.
Result<TextImportResult> parseTextFile(Transcript& t, const std::filesystem::path& path,
                                       const TextImportOptions& options = {},
                                       ProgressSink& progress = noProgress());

}  // namespace qm
