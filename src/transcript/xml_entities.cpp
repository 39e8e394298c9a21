/*
 * Turns character references in XML text into UTF-8, using a fixed table of named entities with
 * their code points, numeric forms and descriptions. decodeXmlText scans for '&' and hands each
 * candidate to referenceAt, which appends the decoded character and reports how many bytes it
 * used. The text between references is copied unchanged, and a candidate that referenceAt rejects
 * is kept as a literal '&'. The same table serves referenceAt's named lookup and xmlEntityRow,
 * which renders one entry as a tab-separated row.
 */
#include "transcript/xml_entities.h"

#include <utility>

#include "support/text_encoding.h"

namespace qm {

namespace {

// Each row gives a Windows-1252 byte, the Unicode code point, the named and numeric references and
// a description. The rows from 0xA1 up have byte equal to code point. The rows from 0x80 to 0x9F
// map to higher code points, and '<' and '>' come last.
constexpr XmlEntity kEntities[] = {
    {0xA1, 161, "&iexcl;", "&#161;", "inverted exclamation mark"},
    {0xA2, 162, "&cent;", "&#162;", "cent sign"},
    {0xA3, 163, "&pound;", "&#163;", "pound sign"},
    {0xA4, 164, "&curren;", "&#164;", "currency sign"},
    {0xA5, 165, "&yen;", "&#165;", "yen sign"},
    {0xA6, 166, "&brvbar;", "&#166;", "broken bar"},
    {0xA7, 167, "&sect;", "&#167;", "section sign"},
    {0xA8, 168, "&uml;", "&#168;", "diaeresis"},
    {0xA9, 169, "&copy;", "&#169;", "copyright sign"},
    {0xAA, 170, "&ordf;", "&#170;", "feminine ordinal indicator"},
    {0xAB, 171, "&laquo;", "&#171;", "left-pointing double angle quotation mark"},
    {0xAC, 172, "&not;", "&#172;", "not sign"},
    {0xAD, 173, "&shy;", "&#173;", "soft hyphen"},
    {0xAE, 174, "&reg;", "&#174;", "registered sign"},
    {0xAF, 175, "&macr;", "&#175;", "macron"},
    {0xB0, 176, "&deg;", "&#176;", "degree sign"},
    {0xB1, 177, "&plusmn;", "&#177;", "plus-minus sign"},
    {0xB2, 178, "&sup2;", "&#178;", "superscript two"},
    {0xB3, 179, "&sup3;", "&#179;", "superscript three"},
    {0xB4, 180, "&acute;", "&#180;", "acute accent"},
    {0xB5, 181, "&micro;", "&#181;", "micro sign"},
    {0xB6, 182, "&para;", "&#182;", "pilcrow sign"},
    {0xB7, 183, "&middot;", "&#183;", "middle dot"},
    {0xB8, 184, "&cedil;", "&#184;", "cedilla"},
    {0xB9, 185, "&sup1;", "&#185;", "superscript one"},
    {0xBA, 186, "&ordm;", "&#186;", "masculine ordinal indicator"},
    {0xBB, 187, "&raquo;", "&#187;", "right-pointing double angle quotation mark"},
    {0xBC, 188, "&frac14;", "&#188;", "vulgar fraction one quarter"},
    {0xBD, 189, "&frac12;", "&#189;", "vulgar fraction one half"},
    {0xBE, 190, "&frac34;", "&#190;", "vulgar fraction three quarters"},
    {0xBF, 191, "&iquest;", "&#191;", "inverted question mark"},
    {0xC0, 192, "&Agrave;", "&#192;", "latin capital letter a with grave"},
    {0xC1, 193, "&Aacute;", "&#193;", "latin capital letter a with acute"},
    {0xC2, 194, "&Acirc;", "&#194;", "latin capital letter a with circumflex"},
    {0xC4, 196, "&Auml;", "&#196;", "latin capital letter a with diaeresis"},
    {0xC5, 197, "&Aring;", "&#197;", "latin capital letter a with ring above"},
    {0xC6, 198, "&AElig;", "&#198;", "latin capital letter ae"},
    {0xC7, 199, "&Ccedil;", "&#199;", "latin capital letter c with cedilla"},
    {0xC8, 200, "&Egrave;", "&#200;", "latin capital letter e with grave"},
    {0xC9, 201, "&Eacute;", "&#201;", "latin capital letter e with acute"},
    {0xCA, 202, "&Ecirc;", "&#202;", "latin capital letter e with circumflex"},
    {0xCB, 203, "&Euml;", "&#203;", "latin capital letter e with diaeresis"},
    {0xCC, 204, "&Igrave;", "&#204;", "latin capital letter i with grave"},
    {0xCD, 205, "&Iacute;", "&#205;", "latin capital letter i with acute"},
    {0xCE, 206, "&Icirc;", "&#206;", "latin capital letter i with circumflex"},
    {0xCF, 207, "&Iuml;", "&#207;", "latin capital letter i with diaeresis"},
    {0xD0, 208, "&ETH;", "&#208;", "latin capital letter eth"},
    {0xD1, 209, "&Ntilde;", "&#209;", "latin capital letter n with tilde"},
    {0xD2, 210, "&Ograve;", "&#210;", "latin capital letter o with grave"},
    {0xD3, 211, "&Oacute;", "&#211;", "latin capital letter o with acute"},
    {0xD4, 212, "&Ocirc;", "&#212;", "latin capital letter o with circumflex"},
    {0xD5, 213, "&Otilde;", "&#213;", "latin capital letter o with tilde"},
    {0xD6, 214, "&Ouml;", "&#214;", "latin capital letter o with diaeresis"},
    {0xD7, 215, "&times;", "&#215;", "multiplication sign"},
    {0xD8, 216, "&Oslash;", "&#216;", "latin capital letter o with stroke"},
    {0xD9, 217, "&Ugrave;", "&#217;", "latin capital letter u with grave"},
    {0xDA, 218, "&Uacute;", "&#218;", "latin capital letter u with acute"},
    {0xDB, 219, "&Ucirc;", "&#219;", "latin capital letter u with circumflex"},
    {0xDC, 220, "&Uuml;", "&#220;", "latin capital letter u with diaeresis"},
    {0xDD, 221, "&Yacute;", "&#221;", "latin capital letter y with acute"},
    {0xDE, 222, "&THORN;", "&#222;", "latin capital letter thorn"},
    {0xDF, 223, "&szlig;", "&#223;", "latin small letter sharp s"},
    {0xE0, 224, "&agrave;", "&#224;", "latin small letter a with grave"},
    {0xE1, 225, "&aacute;", "&#225;", "latin small letter a with acute"},
    {0xE2, 226, "&acirc;", "&#226;", "latin small letter a with circumflex"},
    {0xE3, 227, "&atilde;", "&#227;", "latin small letter a with tilde"},
    {0xE4, 228, "&auml;", "&#228;", "latin small letter a with diaeresis"},
    {0xE5, 229, "&aring;", "&#229;", "latin small letter a with ring above"},
    {0xE6, 230, "&aelig;", "&#230;", "latin small letter ae"},
    {0xE7, 231, "&ccedil;", "&#231;", "latin small letter c with cedilla"},
    {0xE8, 232, "&egrave;", "&#232;", "latin small letter e with grave"},
    {0xE9, 233, "&eacute;", "&#233;", "latin small letter e with acute"},
    {0xEA, 234, "&ecirc;", "&#234;", "latin small letter e with circumflex"},
    {0xEB, 235, "&euml;", "&#235;", "latin small letter e with diaeresis"},
    {0xEC, 236, "&igrave;", "&#236;", "latin small letter i with grave"},
    {0xED, 237, "&iacute;", "&#237;", "latin small letter i with acute"},
    {0xEE, 238, "&icirc;", "&#238;", "latin small letter i with circumflex"},
    {0xEF, 239, "&iuml;", "&#239;", "latin small letter i with diaeresis"},
    {0xF0, 240, "&eth;", "&#240;", "latin small letter eth"},
    {0xF1, 241, "&ntilde;", "&#241;", "latin small letter n with tilde"},
    {0xF2, 242, "&ograve;", "&#242;", "latin small letter o with grave"},
    {0xF3, 243, "&oacute;", "&#243;", "latin small letter o with acute"},
    {0xF4, 244, "&ocirc;", "&#244;", "latin small letter o with circumflex"},
    {0xF5, 245, "&otilde;", "&#245;", "latin small letter o with tilde"},
    {0xF6, 246, "&ouml;", "&#246;", "latin small letter o with diaeresis"},
    {0xF7, 247, "&divide;", "&#247;", "division sign"},
    {0xF8, 248, "&oslash;", "&#248;", "latin small letter o with stroke"},
    {0xF9, 249, "&ugrave;", "&#249;", "latin small letter u with grave"},
    {0xFA, 250, "&uacute;", "&#250;", "latin small letter u with acute"},
    {0xFB, 251, "&ucirc;", "&#251;", "latin small letter u with circumflex"},
    {0xFC, 252, "&uuml;", "&#252;", "latin small letter u with diaeresis"},
    {0xFD, 253, "&yacute;", "&#253;", "latin small letter y with acute"},
    {0xFE, 254, "&thorn;", "&#254;", "latin small letter thorn"},
    {0xFF, 255, "&yuml;", "&#255;", "latin small letter y with diaeresis"},
    {0x80, 8364, "&euro;", "&#8364;", "euro sign"},
    {0x82, 8218, "&sbquo;", "&#8218;", "single low-9 quotation mark"},
    {0x83, 402, "&fnof;", "&#402;", "latin small letter f with hook"},
    {0x84, 8222, "&bdquo;", "&#8222;", "double low-9 quotation mark"},
    {0x85, 8230, "&hellip;", "&#8230;", "horizontal ellipsis"},
    {0x86, 8224, "&dagger;", "&#8224;", "dagger"},
    {0x87, 8225, "&Dagger;", "&#8225;", "double dagger"},
    {0x88, 710, "&circ;", "&#710;", "modifier letter circumflex accent"},
    {0x89, 8240, "&permil;", "&#8240;", "per mille sign"},
    {0x8A, 352, "&Scaron;", "&#352;", "latin capital letter s with caron"},
    {0x8B, 8249, "&lsaquo;", "&#8249;", "single left-pointing angle quotation mark"},
    {0x8C, 338, "&OElig;", "&#338;", "latin capital ligature oe"},
    {0x91, 8216, "&lsquo;", "&#8216;", "left single quotation mark"},
    {0x92, 8217, "&rsquo;", "&#8217;", "right single quotation mark"},
    {0x93, 8220, "&ldquo;", "&#8220;", "left double quotation mark"},
    {0x94, 8221, "&rdquo;", "&#8221;", "right double quotation mark"},
    {0x95, 8226, "&bull;", "&#8226;", "bullet"},
    {0x96, 8211, "&ndash;", "&#8211;", "en dash"},
    {0x97, 8212, "&mdash;", "&#8212;", "em dash"},
    {0x98, 732, "&tilde;", "&#732;", "small tilde"},
    {0x99, 8482, "&trade;", "&#8482;", "trade mark sign"},
    {0x9A, 353, "&scaron;", "&#353;", "latin small letter s with caron"},
    {0x9B, 8250, "&rsaquo;", "&#8250;", "single right-pointing angle quotation mark"},
    {0x9C, 339, "&oelig;", "&#339;", "latin small ligature oe"},
    {0x9F, 376, "&Yuml;", "&#376;", "latin capital letter y with diaeresis"},
    {0x3C, 60, "&lt;", "&#60;", "less-than sign"},
    {0x3E, 62, "&gt;", "&#62;", "greater-than sign"},
};

// Pins the row count, so any row added or removed must also change this assertion.
static_assert(std::size(kEntities) == 121);

}  // namespace

// The span views the static table, so it stays valid for the whole run of the program.
std::span<const XmlEntity> xmlEntityTable() { return kEntities; }

// Renders one entry as four fields separated by blank-tab. For the cent sign, the row is the
// character itself, then "&cent;", "&#162;" and "cent sign".
std::string xmlEntityRow(const XmlEntity& e)
{
    std::string row;
    appendUtf8(row, e.codePoint);
    row += " \t";
    row += e.named;
    row += " \t";
    row += e.numeric;
    row += " \t";
    row += e.description;
    return row;
}

namespace {

// The length of the reference at the start of text, its character appended
// to out; 0 (and nothing appended) when there is none.
std::size_t referenceAt(std::string_view text, std::string& out)
{
    // text[0] is the '&', so the search for ';' starts at 1. The ';' must come within 12 bytes:
    // "&#x10FFFF;" has it at 9. A longer run is not a reference.
    std::size_t semi = text.find(';', 1);
    if (semi == std::string_view::npos || semi > 12)
        return 0;
    std::string_view body = text.substr(1, semi - 1);
    // A body starting with '#' is numeric: "#x" or "#X" means hexadecimal, anything else decimal,
    // with 1 to 8 digits after the prefix.
    if (body.size() >= 2 && body[0] == '#') {
        bool hex = body[1] == 'x' || body[1] == 'X';
        std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8)
            return 0;
        char32_t value = 0;
        // Any character that is not a digit of the chosen base rejects the whole reference, so
        // "&#12a;" stays as text.
        for (char c : digits) {
            int d = c >= '0' && c <= '9' ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            if (d < 0)
                return 0;
            // Eight hex digits still fit in char32_t, and eight decimal digits stay below 10^8, so
            // the sum cannot overflow.
            value = value * (hex ? 16 : 10) + char32_t(d);
        }
        // Values at or below 0x20, DEL, surrogates and values past 0x10FFFF are rejected and left
        // as text.
        if (value <= 0x20 || value == 0x7F || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return 0;
        if (value >= 0x80 && value < 0xA0) {
            // Producers that think in Windows-1252 write its code here ("&#147;").
            std::string ansi = windows1252ToUtf8(std::string(1, char(value)));
            // When the conversion returns this sequence, the reference is rejected and left as
            // text.
            if (ansi == "\xEF\xBF\xBD")
                return 0;
            out += ansi;
            return semi + 1;
        }
        appendUtf8(out, value);
        return semi + 1;
    }
    // The five XML entities are checked before the table. '<' and '>' are in the table too, but
    // "amp", "quot" and "apos" are only found here.
    static constexpr std::pair<std::string_view, char> kXml[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, value] : kXml)
        if (body == name) {
            out += char(value);
            return semi + 1;
        }
    for (const XmlEntity& e : kEntities)
        if (std::string_view(e.named).substr(1, std::string_view(e.named).size() - 2) == body) {
            appendUtf8(out, e.codePoint);
            return semi + 1;
        }
    // An unknown name gives 0, so the caller keeps the '&' as text.
    return 0;
}

}  // namespace

// Appends to `out` rather than replacing its contents.
void decodeXmlText(std::string_view text, std::string& out)
{
    std::size_t start = 0;
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', start)) {
        out.append(text.substr(start, amp - start));
        std::size_t used = referenceAt(text.substr(amp), out);
        // A rejected reference copies only its '&' and resumes right after it. So "&&amp;" gives
        // "&&": the first '&' fails, and the second starts "&amp;".
        if (used == 0) {
            out += '&';
            used = 1;
        }
        // Skips the bytes the reference used; the next search starts after them.
        start = amp + used;
    }
    // The tail after the last '&' is copied once the search finds no more.
    out.append(text.substr(start));
}

std::string decodedXmlText(std::string_view text)
{
    // Text without '&' is returned as a copy without decoding.
    if (text.find('&') == std::string_view::npos)
        return std::string(text);
    std::string out;
    // Reserves the input's size once before decoding starts.
    out.reserve(text.size());
    decodeXmlText(text, out);
    return out;
}

}  // namespace qm
