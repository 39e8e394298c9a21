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

/// How the first bytes of a text file say it is encoded: UTF-16 with a
/// byte-order mark, UTF-16 without one (a NUL in every other byte), or 8-bit
/// text (UTF-8 or a legacy code page).
enum class TextFileEncoding { EightBit, Utf16LE, Utf16BE, Utf16WithoutMark };
TextFileEncoding sniffTextEncoding(std::string_view head);

/// UTF-16 text after its byte-order mark as UTF-8; a broken surrogate pair
/// becomes U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool littleEndian);

/// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace qm
