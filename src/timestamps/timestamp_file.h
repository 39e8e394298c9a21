#pragma once
/// Patching one word's time straight into a saved Deposition XML file.
#include <filesystem>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

/// Finds the word at `wordInLine` (from 0) of line `lineNumber` on `page` in
/// the file and rewrites every element whose time equals that word's old
/// time: word elements in their <t>, page and line elements in their T
/// attribute, so a line or page that starts with the word moves with it. The
/// file is replaced atomically; on any error it is left as it was. Returns the
/// number of elements rewritten.
Result<int> modifyTimeStamp(const std::filesystem::path& path, int page, double lineNumber, int wordInLine,
                            Ms newTime);

}  // namespace qm
