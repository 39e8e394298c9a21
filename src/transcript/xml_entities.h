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

/// Replaces every numeric reference of the table by its character (UTF-8) and
/// then every "&amp;" by '&', appending the result to out. Returns false (and
/// appends nothing) when the text holds no '&'.
bool decodeLineEntities(std::string_view line, std::string& out);

/// The further unescaping of an assembled line text or speaker: removes
/// "&#60;/LINE&#62;" and "</LINE>", then turns "&amp;", "&quot;", "&apos;",
/// "&lt;" and "&gt;" into their characters, one after the other.
void unescapeAssembledText(std::string& text);

}  // namespace qm
