#pragma once
/// Text is UTF-8 inside the program. Legacy files written in the Windows-1252
/// code page are decoded when their bytes are not valid UTF-8.
#include <string>
#include <string_view>

namespace qm {

bool isValidUtf8(std::string_view bytes);

/// Decodes Windows-1252 bytes to UTF-8 (the five unassigned bytes map to U+FFFD).
std::string windows1252ToUtf8(std::string_view bytes);

/// UTF-8 bytes are returned as they are; anything else is read as Windows-1252.
std::string toUtf8(std::string_view bytes);

/// Replaces each "%XX" (two hex digits) by its byte; other text is kept.
std::string percentDecode(std::string_view text);

/// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace qm
