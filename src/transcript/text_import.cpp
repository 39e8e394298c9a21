#include "transcript/text_import.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "support/file_io.h"
#include "support/text_encoding.h"
#include "transcript/format_common.h"
#include "transcript/transcript_loading.h"

namespace qm {

namespace {

constexpr std::size_t kMaxTextLines = 100000;
// A ", " this close to the limit is a nicer break than the last blank.
constexpr int kCommaBreakReach = 10;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool hasLowerCase(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool startsFirstSpokenLine(std::string_view text)
{
    return text.find("VIDEOGRAPHER:") != std::string_view::npos && hasLowerCase(text);
}

/// The first word of a text and the text after it (the blanks after the word included).
struct Split {
    std::string_view word;
    std::string_view rest;
};
Split firstWord(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::size_t start = i;
    while (i < text.size() && !isBlank(text[i]))
        ++i;
    return {text.substr(start, i - start), text.substr(i)};
}

/// Removes a leading time token; its value goes to `time` (kNoTime when absent).
std::string_view stripTimeToken(std::string_view text, Ms* time, bool* had)
{
    *time = kNoTime;
    *had = false;
    Split s = firstWord(text);
    TimeToken token = parseTimeToken(s.word);
    if (!token.isToken)
        return text;
    *time = token.value;
    *had = true;
    return s.rest;
}

/// "page 12": exactly two words, the first of them "page" in lower case.
std::optional<std::int32_t> pageHeader(std::string_view text)
{
    std::vector<std::string_view> words = splitWords(text);
    if (words.size() != 2 || words[0] != "page")
        return std::nullopt;
    return atoiSaturating(words[1]);
}

/// A line of one number and nothing else.
std::optional<std::int32_t> singleNumber(std::string_view text)
{
    std::vector<std::string_view> words = splitWords(text);
    if (words.size() != 1)
        return std::nullopt;
    return parseDigits(words[0]);
}

/// A number alone on a line before the first page is the starting page
/// number, unless it is a 1 that the line numbering continues with 2: then it
/// is an empty line 1.
bool isStartingPageNumber(const std::vector<std::string>& lines, std::size_t at, std::int32_t value)
{
    if (value != 1)
        return true;
    for (std::size_t j = at + 1; j < lines.size(); ++j) {
        Ms time;
        bool had;
        std::string_view text = stripTimeToken(lines[j], &time, &had);
        if (pageHeader(text))
            return true;
        if (std::optional<std::int32_t> n = parseDigits(firstWord(text).word))
            return *n == 1;
    }
    return true;
}

/// Byte length of the first `chars` UTF-8 characters of text (all of it when shorter).
std::size_t bytesOfChars(std::string_view text, std::size_t chars)
{
    std::size_t i = 0, seen = 0;
    while (i < text.size()) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == chars)
                return i;
            ++seen;
        }
        ++i;
    }
    return i;
}

std::size_t charCount(std::string_view text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

/// Cuts unnumbered text into pieces of at most `limit` characters, at the last
/// blank before the limit, or after a ", " close to it.
std::vector<std::string_view> cutText(std::string_view text, int limit)
{
    std::vector<std::string_view> pieces;
    // Each step looks at no more than the next `limit` characters.
    for (std::size_t limitPos = bytesOfChars(text, std::size_t(limit)); limitPos < text.size();
         limitPos = bytesOfChars(text, std::size_t(limit))) {
        std::size_t cut = std::string_view::npos;
        std::size_t comma = text.substr(0, limitPos + 1).rfind(", ");
        if (comma != std::string_view::npos && comma + 1 <= limitPos &&
            charCount(text.substr(comma + 1, limitPos - comma - 1)) <= std::size_t(kCommaBreakReach))
            cut = comma + 1;
        if (cut == std::string_view::npos) {
            // The last blank at or before the limit that leaves something on the line.
            std::size_t lead = text.find_first_not_of(" \t");
            std::size_t blank = text.find_last_of(" \t", limitPos);
            if (blank != std::string_view::npos && lead != std::string_view::npos && blank > lead)
                cut = blank;
        }
        if (cut == std::string_view::npos || cut == 0)
            cut = limitPos;  // one long word: cut it where the limit falls
        std::string_view piece = text.substr(0, cut);
        while (!piece.empty() && isBlank(piece.back()))
            piece.remove_suffix(1);
        pieces.push_back(piece);
        text = text.substr(cut);
        while (!text.empty() && isBlank(text.front()))
            text.remove_prefix(1);
        if (text.empty())
            return pieces;
    }
    pieces.push_back(text);
    return pieces;
}

/// Stored texts begin with one blank.
std::string storedText(std::string_view text)
{
    if (!text.empty() && text.front() == ' ')
        return std::string(text);
    std::string s = " ";
    s += text;
    return s;
}

/// Splits the file into text lines: LF ends a line, CR and form feed bytes are
/// dropped, a line holding "###" is left out, curly quotes become plain ones.
std::vector<std::string> textLines(std::string_view bytes, bool* truncated)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    *truncated = false;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last)
            end = bytes.size();
        std::string_view raw = bytes.substr(start, end - start);
        start = end + 1;
        if (last && raw.empty())
            break;
        if (raw.find("###") != std::string_view::npos)
            continue;
        if (lines.size() >= kMaxTextLines) {
            *truncated = true;
            break;
        }
        std::string line;
        line.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (c == '\r' || c == '\f')
                continue;
            if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80') {
                char d = raw[i + 2];
                if (d == '\x98' || d == '\x99') {
                    line += '\'';
                    i += 2;
                    continue;
                }
                if (d == '\x9C' || d == '\x9D') {
                    line += '"';
                    i += 2;
                    continue;
                }
            }
            line += c;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

/// The largest line number of a page, found from runs of consecutive line
/// numbers. Every page is looked at, so a short first page does not cut the
/// longer pages after it.
int detectLinesPerPage(const std::vector<std::string>& lines)
{
    int count = 0, best = 0;
    bool pageSeen = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Ms time;
        bool had;
        std::string_view text = stripTimeToken(lines[i], &time, &had);
        if (pageHeader(text)) {
            best = std::max(best, count);
            count = 0;
            pageSeen = true;
            continue;
        }
        if (!pageSeen && count == 0 && best == 0) {
            std::optional<std::int32_t> start = singleNumber(text);
            if (start && isStartingPageNumber(lines, i, *start)) {
                pageSeen = true;
                continue;
            }
        }
        std::optional<std::int32_t> n = parseDigits(firstWord(text).word);
        if (!n)
            continue;
        if (*n == 1) {
            best = std::max(best, count);
            count = 1;
        } else if (*n == count + 1) {
            ++count;
        }
    }
    return std::max(best, count);
}

class ProgressSteps {
public:
    ProgressSteps(ProgressSink& sink, std::size_t total)
        : sink_(sink), total_(total), every_(std::max<std::size_t>(1, total / 100)) {}
    void at(std::size_t i)
    {
        if (i % every_ == 0)
            sink_.setProgress((long long)i, (long long)total_);
    }

private:
    ProgressSink& sink_;
    std::size_t total_;
    std::size_t every_;
};

}  // namespace

TimeToken parseTimeToken(std::string_view word)
{
    std::size_t c1 = word.find(':');
    if (c1 == std::string_view::npos)
        return {};
    std::size_t c2 = word.find(':', c1 + 1);
    if (c2 == std::string_view::npos)
        return {};
    std::size_t dot = word.find('.', c2 + 1);
    if (dot == std::string_view::npos)
        return {};
    TimeToken token;
    token.isToken = true;
    std::int64_t hours = atoiSaturating(word.substr(0, c1));
    std::int64_t minutes = atoiSaturating(word.substr(c1 + 1, c2 - c1 - 1));
    std::int64_t seconds = atoiSaturating(word.substr(c2 + 1, dot - c2 - 1));
    // fraction × 1000 / 10^digits is the fraction's first three digits, zero-padded.
    std::string_view fraction = word.substr(dot + 1);
    std::size_t digits = 0;
    while (digits < fraction.size() && fraction[digits] >= '0' && fraction[digits] <= '9')
        ++digits;
    std::int64_t ms = 0;
    for (std::size_t i = 0; i < 3; ++i)
        ms = ms * 10 + (i < digits ? fraction[i] - '0' : 0);
    std::int64_t total = ((hours * 60 + minutes) * 60 + seconds) * 1000 + ms;
    if (total >= 0 && total <= std::numeric_limits<Ms>::max())
        token.value = Ms(total);
    return token;
}

std::string formatTimeToken(Ms time)
{
    if (time < 0)
        time = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", int(time / 3600000), int(time / 60000 % 60),
                  int(time / 1000 % 60), int(time % 1000));
    return buf;
}

namespace {

TextImportResult readLines(Transcript& t, std::string_view rawBytes, const TextImportOptions& options,
                           ProgressSink& progress);

// A page header that goes back (pages 5, 3, 6) keeps its lines: the page
// moves to its place in page order, as the model keeps pages, and the user
// is told.
void keepPagesInOrder(Transcript& t, TextImportResult& result)
{
    auto outOfOrder = pagesOutOfOrder(t);
    if (outOfOrder.empty())
        return;
    for (const PageOutOfOrder& p : outOfOrder)
        result.warnings.push_back("Page " + std::to_string(p.page) + " comes after page " + std::to_string(p.after) +
                                  " in the file; its lines are kept and placed in page order");
    std::vector<int> newIndex = placePagesInOrder(t);
    for (int& anchor : result.anchors)
        anchor = newIndex[std::size_t(anchor)];
    std::sort(result.anchors.begin(), result.anchors.end());
}

}  // namespace

Result<TextImportResult> parseTextBytes(Transcript& t, std::string_view rawBytes,
                                        const TextImportOptions& options, ProgressSink& progress)
{
    TextImportResult result = readLines(t, rawBytes, options, progress);
    keepPagesInOrder(t, result);
    return result;
}

namespace {

TextImportResult readLines(Transcript& t, std::string_view rawBytes, const TextImportOptions& options,
                           ProgressSink& progress)
{
    std::string path = t.path;
    t.clear();
    t.path = path;
    t.header.jobId = -1;
    progress.setCaption("Parsing TXT file");

    TextImportResult result;
    std::string bytes = toUtf8(rawBytes);
    std::vector<std::string> lines = textLines(bytes, &result.truncated);
    ProgressSteps steps(progress, lines.size());

    int detected = detectLinesPerPage(lines);
    result.numbered = detected > 1;

    auto add = [&](std::int32_t page, double number, std::string_view text) -> bool {
        if (!appendLineWithWords(t, page, number, storedText(text))) {
            result.truncated = true;
            return false;
        }
        int index = t.lineCount() - 1;
        if (t.firstSpokenLine < 0 && startsFirstSpokenLine(text))
            t.firstSpokenLine = index;
        return true;
    };

    if (!result.numbered) {
        int limit = options.lineLength > 0 ? options.lineLength : kDefaultLineLength;
        t.linesPerPage = kUnnumberedLinesPerPage;
        std::int32_t page = 1;
        int number = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            steps.at(i);
            for (std::string_view piece : cutText(lines[i], limit)) {
                if (++number > kUnnumberedLinesPerPage) {
                    ++page;
                    number = 1;
                }
                if (!add(page, number, piece))
                    return result;
            }
        }
        return result;
    }

    t.linesPerPage = detected;
    std::int32_t page = 1;
    bool pageSeen = false;
    bool pageHasLines = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        steps.at(i);
        Ms time;
        bool hadToken;
        std::string_view text = stripTimeToken(lines[i], &time, &hadToken);
        if (std::optional<std::int32_t> header = pageHeader(text)) {
            page = *header;
            pageSeen = true;
            pageHasLines = false;
            continue;
        }
        if (!pageSeen && t.lineCount() == 0) {
            std::optional<std::int32_t> start = singleNumber(text);
            if (start && isStartingPageNumber(lines, i, *start)) {
                page = *start;
                pageSeen = true;
                continue;
            }
        }
        Split s = firstWord(text);
        std::optional<std::int32_t> number = parseDigits(s.word);
        if (!number || *number < 1 || *number > detected)
            continue;  // only numbered lines belong to a numbered transcript
        if (*number == 1 && pageHasLines) {
            ++page;
            pageHasLines = false;
        }
        pageSeen = true;
        pageHasLines = true;  // a skipped blank line still fills its page
        std::string_view body = s.rest;
        if (t.firstSpokenLine < 0 && trimBlanks(body).empty())
            continue;  // blank lines before the testimony starts
        if (t.firstSpokenLine >= 0)
            body = trimLeft(body);
        if (!add(page, *number, body))
            return result;
        if (hadToken && time != kNoTime) {
            t.lines.lineTime[t.lineCount() - 1] = time;
            result.anchors.push_back(t.lineCount() - 1);
        }
    }
    return result;
}

}  // namespace

Result<TextImportResult> parseTextFile(Transcript& t, const std::filesystem::path& path,
                                       const TextImportOptions& options, ProgressSink& progress)
{
    progress.setCaption("Loading TXT file");
    t.clear();
    t.path = path.string();
    Result<std::string> bytes = readFileBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Decoded and mended in memory; the file stays as it is.
    if (auto ready = prepareTranscriptText(*bytes, path); !ready)
        return std::unexpected(ready.error());
    return parseTextBytes(t, *bytes, options, progress);
}

}  // namespace qm
