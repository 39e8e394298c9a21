#pragma once
/// The batch timestamp passes of `quillmark-cli retime`, on a loaded transcript.
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"
#include "timestamps/ordering.h"
#include "transcript/transcript.h"

namespace qm {

struct RetimeOptions {
    bool interpolate = false;        ///< line times from the stamped lines and the media length
    std::optional<Ms> mediaDuration; ///< overrides the media lengths the transcript names
    bool fill = false;
    bool order = false;
    std::optional<ShiftDirection> shiftLines;
    struct Offset {
        Ms ms = 0;
        std::string from;               ///< "page:line"
        std::optional<std::string> to;  ///< "page:line"; the last line when absent
    };
    std::optional<Offset> offset;
};

/// One line of the report per pass that ran, such as "order: 2 lines marked 'I'".
struct RetimeReport {
    std::vector<std::string> lines;
    Ms mediaDuration = 0;  ///< the length the passes used
};

/// Lines stamped above 0 whose times keep rising: the anchors of an XML
/// transcript, whose unstamped lines read as 0.
std::vector<int> stampedAnchors(const Transcript& t);

/// Adds `offset` to the start times of lines from..to (inclusive); unstamped
/// lines stay unstamped and no time goes below 0. Returns the lines changed.
int offsetLineTimes(Transcript& t, int from, int to, Ms offset);

/// Runs the chosen passes in the order interpolate, shift, offset, fill, order.
Result<RetimeReport> retimeTranscript(Transcript& t, const RetimeOptions& options);

}  // namespace qm
