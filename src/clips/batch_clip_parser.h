#pragma once
/// The typed clip list of the batch dialog. Two forms per line:
///   page:line[:word]-[page:]line[:word][, clip name]
///   page.line+page.line[, clip name]
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clips/word_positions.h"

namespace qm {

/// The dialog's help text and tooltip.
extern const std::string kBatchClipHelpText;
extern const std::string kBatchClipTooltip;

/// One clip described by a batch line. An end word of 0 stands for the last
/// word of the end line, which only the transcript knows.
struct BatchClipRequest {
    std::optional<std::string> name;  ///< the text after the first ","; none: named by its range
    WordPosition start;
    WordPosition end;
};

/// The clips one line describes: none when it fits neither form, two when it
/// fits both. Numbers are read as decimal integers from the start of each
/// piece (text that is not a number reads as 0).
std::vector<BatchClipRequest> parseBatchClipLine(std::string_view line);

/// Splits the dialog's text into lines at line ends ("\r\n" or "\n").
std::vector<std::string_view> splitBatchLines(std::string_view text);

}  // namespace qm
