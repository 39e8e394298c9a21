#pragma once
/// Small pieces shared by the transcript readers and writers of this folder:
/// tolerant number parsing, line splitting, adding a line with its words, and
/// the writable-folder check every save makes first.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

/// C atoi without its undefined overflow: optional blanks, an optional sign,
/// then digits; anything else ends the number. Saturates at the int32 range.
std::int32_t atoiSaturating(std::string_view text);

/// The text as a whole number when it is made of decimal digits only (no
/// sign), and fits an int32.
std::optional<std::int32_t> parseDigits(std::string_view text);

/// Splits bytes at LF, dropping a CR before each LF; a last piece without a
/// line end counts when it is not empty. At most maxLines pieces are returned;
/// `truncated` tells whether more were left.
std::vector<std::string_view> splitLinesLf(std::string_view bytes, std::size_t maxLines,
                                           bool* truncated = nullptr);

std::string_view trimLeft(std::string_view text);
std::string_view trimBlanks(std::string_view text);

/// Appends a line to the transcript and one word entry per word of its text
/// (no times), setting lineFirstWord and lineLastWord. Refuses, with a clear
/// error, a line or word past the model's capacities.
Status appendLineWithWords(Transcript& t, std::int32_t page, double number, std::string text);

/// Text for HTML-like formats (SAMI): '&', '<' and '>' as entities, so a
/// line's text never opens a tag or an entity of its own.
std::string markupEscaped(std::string_view text);

/// The message a save shows when the target folder cannot be written.
std::string readOnlyFolderMessage(const std::filesystem::path& folder);

/// Probes the folder of a target path by creating and removing a small file
/// there. Fails with readOnlyFolderMessage when the folder cannot be written.
Status checkFolderWritable(const std::filesystem::path& target);

}  // namespace qm
