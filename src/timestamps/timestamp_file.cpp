/*
 * Patches one word's time directly in a transcript file, treating it as lines of text.
 * modifyTimeStamp reads the whole file and walks PAGE, LINE and W element lines to find the
 * requested word's current time. It then rewrites the time field of every element line carrying
 * that same value and writes the result back atomically. timeField locates a time's digits inside
 * one physical line, and attribute reads page and line numbers. Offsets are kept so the rest of
 * each line is copied unchanged.
 */
#include "timestamps/timestamp_file.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_io.h"

namespace qm {

namespace {

// The size limit handed to readFileBytes: 1 << 30 = 1,073,741,824 bytes.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Where a time's digits sit inside a physical line.
struct TimeField {
    std::size_t begin = 0;
    std::size_t end = 0;
    Ms value = 0;
};

std::optional<TimeField> fieldBetween(std::string_view line, std::string_view open, std::string_view close)
{
    std::size_t at = line.find(open);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t begin = at + open.size();
    std::size_t end = line.find(close, begin);
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view digits = line.substr(begin, end - begin);
    // Spaces inside the delimiters are trimmed from the span as well as the digits, so rewriting
    // "<t> 1500 </t>" keeps both spaces.
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1), ++begin;
    while (!digits.empty() && digits.back() == ' ')
        digits.remove_suffix(1), --end;
    TimeField field{begin, end, 0};
    // from_chars must consume every remaining character, so trailing letters or an empty span make
    // the field unreadable.
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), field.value);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return std::nullopt;
    return field;
}

// The time field of an element line: <t> of a word, the T attribute of a page or line.
std::optional<TimeField> timeField(std::string_view line)
{
    std::string_view body = trimLeft(line);
    std::size_t indent = line.size() - body.size();
    std::optional<TimeField> field;
    if (body.starts_with("<W "))
        field = fieldBetween(body, "<t>", "</t>");
    else if (body.starts_with("<PAGE ") || body.starts_with("<LINE "))
        field = fieldBetween(body, " T=\"", "\"");
    // fieldBetween measured from the trimmed body. Adding the indent makes the offsets count from
    // the start of the physical line.
    if (field) {
        field->begin += indent;
        field->end += indent;
    }
    return field;
}

std::string attribute(std::string_view line, std::string_view name)
{
    std::string key = std::string(name) + "=\"";
    // The leading space and the opening quote make only a whole attribute name match. A missing
    // attribute gives an empty string, and a missing closing quote takes the rest of the line.
    std::size_t at = line.find(" " + key);
    if (at == std::string_view::npos)
        return {};
    std::size_t begin = at + 1 + key.size();
    std::size_t end = line.find('"', begin);
    return std::string(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

}  // namespace

Result<int> modifyTimeStamp(const std::filesystem::path& path, int page, double lineNumber, int wordInLine,
                            Ms newTime)
{
    auto bytes = readFileBytes(path, kMaxFileBytes);
    if (!bytes)
        return fail("Error: cannot open file", path.string());
    const std::string_view text = *bytes;

    // Find the word's old time, walking pages, lines and words in order.
    std::optional<Ms> oldTime;
    int currentPage = -1;
    double currentLine = -1;
    int wordCounter = -1;
    for (std::size_t pos = 0; pos < text.size() && !oldTime;) {
        std::size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view body = trimLeft(line);
        if (body.starts_with("<PAGE ")) {
            currentPage = std::atoi(attribute(body, "n").c_str());
        } else if (body.starts_with("<LINE ")) {
            currentLine = std::atof(attribute(body, "n").c_str());
            // The word counter restarts at each LINE, so the first W after it is word 0.
            wordCounter = -1;
        } else if (body.starts_with("<W ")) {
            ++wordCounter;
            // The loop stops at the first match, so a repeated page and line number resolves to
            // its first occurrence.
            if (currentPage == page && currentLine == lineNumber && wordCounter == wordInLine) {
                if (auto field = timeField(line))
                    oldTime = field->value;
                else
                    return fail("Error: the word has no readable time in the file", path.string());
            }
        }
    }
    if (!oldTime)
        return fail("Error: page " + std::to_string(page) + " line " + DoubleToString(lineNumber) + " word " +
                        std::to_string(wordInLine + 1) + " is not in the file",
                    path.string());

    // Rewrite every element with that time; everything else is copied byte for byte.
    const std::string replacement = std::to_string(newTime);
    // Matching is by value, not position. A LINE or PAGE T attribute, or another word, holding the
    // same old time is rewritten too, and the count of rewritten elements is returned.
    std::string out;
    out.reserve(text.size() + 64);
    int rewritten = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t lf = text.find('\n', pos);
        std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
        // Unlike the search pass, each slice keeps its newline, so unmatched lines are copied
        // exactly.
        std::string_view line = text.substr(pos, next - pos);
        pos = next;
        auto field = timeField(line);
        if (field && field->value == *oldTime) {
            out.append(line.substr(0, field->begin));
            out.append(replacement);
            out.append(line.substr(field->end));
            ++rewritten;
        } else {
            out.append(line);
        }
    }
    // A crash or a full disk mid-write must never leave a truncated transcript.
    if (auto written = writeFileAtomically(path, out); !written)
        return std::unexpected(written.error());
    return rewritten;
}

}  // namespace qm
