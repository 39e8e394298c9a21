/*
 * Turns byte text of uncertain encoding into UTF-8. toUtf8 keeps input that passes the strict
 * isValidUtf8 check and otherwise reads every byte as Windows-1252. sniffTextEncoding guesses
 * UTF-16 from a byte-order mark or from where NUL bytes fall, and utf16ToUtf8 decodes UTF-16
 * including surrogate pairs; appendUtf8 is the encoder they share. percentDecode undoes %XX
 * escapes one byte at a time.
 */
#include "support/text_encoding.h"

#include <algorithm>
#include <cstdint>

namespace qm {

// Rejects stray continuation bytes, lead bytes from 0xF8 up, truncated sequences, overlong forms,
// surrogates and code points past U+10FFFF; an empty string counts as valid.
bool isValidUtf8(std::string_view bytes)
{
    std::size_t i = 0, n = bytes.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
        else return false;
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// Encodes by range: below 0x80 one byte, below 0x800 two, below 0x10000 three, otherwise four. For
// example U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string windows1252ToUtf8(std::string_view bytes)
{
    // 0x80..0x9F differ from Latin-1; the rest of the upper half is Latin-1.
    static constexpr char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
        0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    // Reserves an eighth extra room, since bytes from the upper half grow to two or three bytes.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Bytes below 0x80 are copied as they are, 0x80 to 0x9F go through the table, and bytes
        // from 0xA0 up are taken as the code point itself, so 0xE9 becomes U+00E9.
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, high[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::string toUtf8(std::string_view bytes)
{
    // Valid UTF-8, including plain ASCII, passes unchanged after a single scan.
    return isValidUtf8(bytes) ? std::string(bytes) : windows1252ToUtf8(bytes);
}

std::string percentDecode(std::string_view text)
{
    auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % decodes only when two hex digits follow it; otherwise it is kept literally. For
        // example "a%2" stays as it is and "%41" gives "A". The decoded bytes are not checked for
        // UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TextFileEncoding sniffTextEncoding(std::string_view head)
{
    // A byte-order mark decides the encoding outright, before any counting.
    if (head.starts_with("\xFF\xFE"))
        return TextFileEncoding::Utf16LE;
    if (head.starts_with("\xFE\xFF"))
        return TextFileEncoding::Utf16BE;
    // Without a mark, UTF-16 is guessed when at least a quarter of the bytes are NUL and either
    // 90% or more, or 10% or less, of them sit at odd offsets. For example ten ASCII letters in
    // UTF-16LE are 20 bytes with 10 NULs, all at odd offsets, so they match. An empty head is
    // EightBit.
    const auto zeros = std::size_t(std::count(head.begin(), head.end(), '\0'));
    std::size_t oddZeros = 0;
    for (std::size_t i = 1; i < head.size(); i += 2)
        oddZeros += head[i] == '\0';
    // Text of one or two bytes per character has a NUL in every other byte.
    if (zeros > 0 && zeros * 4 >= head.size() && (oddZeros * 10 >= zeros * 9 || oddZeros * 10 <= zeros))
        return TextFileEncoding::Utf16WithoutMark;
    return TextFileEncoding::EightBit;
}

std::string utf16ToUtf8(std::string_view bytes, bool littleEndian)
{
    std::string out;
    out.reserve(bytes.size());
    // Reads the two bytes at i as one UTF-16 unit in the requested byte order.
    auto unit = [&](std::size_t i) -> char32_t {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return littleEndian ? char32_t(a | (b << 8)) : char32_t((a << 8) | b);
    };
    // A trailing odd byte is never decoded.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t u = unit(i);
        // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate of either kind becomes
        // U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t(0xFFFD) : u);
    }
    return out;
}

}  // namespace qm
