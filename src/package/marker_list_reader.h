#pragma once
/// Reads a marker list (".ml"): the transcript view's text as saved beside a
/// settings file for a transcript that had no file of its own. One row per
/// line: the page column ("Page N" on a page's first row, blanks of the same
/// width after it), the line number right-aligned in four columns (blank for
/// an inserted line), two blanks, then the speaker label and two blanks, the
/// Q/A label with a full stop and two blanks, and the text.
#include <filesystem>
#include <string_view>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

/// Fills an emptied transcript from marker-list text: pages, line numbers
/// (an inserted line gets a number between its neighbours), speakers,
/// designations ("Q:", "A:") and texts, one untimed word per text word; then
/// finishes the load. Fails past the model's capacities.
Status parseMarkerList(std::string_view text, Transcript& transcript);

/// Reads a marker-list file into the transcript (cleared first).
Status readMarkerList(const std::filesystem::path& path, Transcript& transcript);

}  // namespace qm
