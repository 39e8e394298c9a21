#pragma once
/// The character references that Deposition XML producers write for the
/// Windows-1252 characters, and the decoding of a physical line with them.
#include <span>
#include <string>
#include <string_view>

namespace qm {

/// One row of the entity table: a Windows-1252 character with its HTML 4 named
/// and numeric references.
struct XmlEntity {
    unsigned char ansi;      ///< the character in Windows-1252
    char32_t codePoint;      ///< the same character in Unicode
    const char* named;       ///< "&ldquo;"
    const char* numeric;     ///< "&#8220;"
    const char* description;
};

/// The 121 rows: 0xA1..0xFF except 0xC3, the 25 printable Windows-1252
/// characters of 0x80..0x9F, and '<' and '>'.
std::span<const XmlEntity> xmlEntityTable();

/// A row as one string: character, " \t", named, " \t", numeric, " \t",
/// description (the character in UTF-8).
std::string xmlEntityRow(const XmlEntity& entity);

/// Decodes the character references of a text taken from a Deposition XML
/// element or attribute, once and in one pass: "&amp;", "&lt;", "&gt;",
/// "&quot;", "&apos;", the named references of the table, and decimal or
/// hexadecimal numeric references ("&#8220;", "&#x201C;"). A reference to a
/// blank, a control character or no character at all is kept as it is, so
/// that decoding never changes where words begin and end. Anything that is
/// not a reference (a lone '&') stays as it is.
void decodeXmlText(std::string_view text, std::string& out);
std::string decodedXmlText(std::string_view text);

}  // namespace qm
