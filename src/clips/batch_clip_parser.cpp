/*
 * Parses the batch clip dialog's text. splitBatchLines cuts it into lines. parseBatchClipLine
 * splits each line at its first comma into a range and an optional name, then tries the range
 * against the colon form and the dot-plus form and keeps every form that matches. Numbers come
 * from leadingInt, so a piece that is not a number reads as 0 rather than stopping a match. The
 * help and tooltip strings describe the same two forms with different line ends.
 */
#include "clips/batch_clip_parser.h"

namespace qm {

const std::string kBatchClipHelpText =
    "Supported clip description formats:\n\t"
    "page:line[:word]-[page:]line[:word][, clip name]\n\t"
    "page.line+page.line[, clip name]";
const std::string kBatchClipTooltip =
    "Syntax:\r\npage:line[:word]-[page:]line[:word][, clip name]\r\n"
    "page.line+page.line[, clip name]";

namespace {

constexpr std::string_view kBlanks = " \t";

// Returns an empty view when s holds only spaces and tabs; otherwise the span from the first to
// the last non-blank, e.g. " 3:4 " gives "3:4".
std::string_view trimBlanks(std::string_view s)
{
    std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// Always yields at least one piece: "" gives {""} and "12:5:" gives {"12", "5", ""}, so callers
// may read [0] without a size check.
std::vector<std::string_view> splitColons(std::string_view s)
{
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t colon = s.find(':', from);
        parts.push_back(s.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from));
        if (colon == std::string_view::npos)
            return parts;
        from = colon + 1;
    }
}

// page:line[:word]-[page:]line[:word]
std::optional<BatchClipRequest> parseColonForm(std::string_view range)
{
    std::size_t colon = range.find(':');
    std::size_t dash = range.find('-');
    // The first colon must come before the first dash, so "12-13:4" is not the colon form and is
    // left to the other parser.
    if (colon == std::string_view::npos || dash == std::string_view::npos || colon > dash)
        return std::nullopt;
    auto start = splitColons(trimBlanks(range.substr(0, dash)));
    auto end = splitColons(trimBlanks(range.substr(dash + 1)));
    BatchClipRequest request;
    request.start.page = leadingInt(start[0]);
    request.start.line = start.size() > 1 ? leadingInt(start[1]) : 0;
    // page:line with no word starts at word 1.
    request.start.word = start.size() > 2 ? leadingInt(start[2]) : 1;
    if (end.size() == 1) {
        request.end = {request.start.page, leadingInt(end[0]), 0};
    } else {
        request.end.page = leadingInt(end[0]);
        request.end.line = leadingInt(end[1]);
        // An end written as page:line gets word 0, the line's last word.
        request.end.word = end.size() > 2 ? leadingInt(end[2]) : 0;
    }
    return request;
}

// page.line+page.line
std::optional<BatchClipRequest> parseSanctionForm(std::string_view range)
{
    std::size_t dot1 = range.find('.');
    std::size_t plus = range.find('+');
    if (dot1 == std::string_view::npos || plus == std::string_view::npos)
        return std::nullopt;
    std::size_t dot2 = range.find('.', dot1 + 1);
    // One dot must lie before the plus and the next dot after it. "12.3+14.7" passes (dots at 2
    // and 7, plus at 4); "12+3.4" does not.
    if (dot2 == std::string_view::npos || !(dot1 < plus && plus < dot2))
        return std::nullopt;
    BatchClipRequest request;
    // This form carries no words: it always starts at word 1 and ends at word 0, the end line's
    // last word.
    request.start = {leadingInt(range.substr(0, dot1)), leadingInt(range.substr(dot1 + 1, plus - dot1 - 1)), 1};
    request.end = {leadingInt(range.substr(plus + 1, dot2 - plus - 1)), leadingInt(range.substr(dot2 + 1)), 0};
    return request;
}

}  // namespace

std::vector<BatchClipRequest> parseBatchClipLine(std::string_view line)
{
    std::optional<std::string> name;
    std::string_view range = line;
    // Only the first comma splits, so later commas stay in the name. Leading blanks of the name
    // are dropped, trailing ones kept. A comma with nothing after it gives an empty name, not a
    // missing one.
    if (std::size_t comma = line.find(','); comma != std::string_view::npos) {
        std::string_view rest = line.substr(comma + 1);
        std::size_t first = rest.find_first_not_of(kBlanks);
        name = std::string(first == std::string_view::npos ? std::string_view() : rest.substr(first));
        range = line.substr(0, comma);
    }
    std::vector<BatchClipRequest> out;
    // Both parsers run on every range, so a range such as "1:2.3-4+5.6" that fits both yields two
    // requests sharing one name.
    for (auto parsed : {parseColonForm(range), parseSanctionForm(range)}) {
        if (!parsed)
            continue;
        parsed->name = name;
        out.push_back(*parsed);
    }
    return out;
}

std::vector<std::string_view> splitBatchLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    // The "<=" makes an empty text give one empty line and a text ending in "\n" give a final
    // empty line.
    while (from <= text.size()) {
        std::size_t nl = text.find('\n', from);
        std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
        // Only one "\r" directly before the "\n" is removed.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        from = nl + 1;
    }
    return lines;
}

}  // namespace qm
