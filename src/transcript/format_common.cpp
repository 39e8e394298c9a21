/*
 * Shared helpers for the transcript readers and writers: two integer parsers, an LF line splitter,
 * blank trimming, markup escaping, the step that adds a line and its word entries to a Transcript,
 * and the probe that tells whether a save's folder takes new files. The functions keep no state.
 * Only appendLineWithWords changes a Transcript, and only checkFolderWritable touches the disk.
 */
#include "transcript/format_common.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>

namespace qm {

std::int32_t atoiSaturating(std::string_view text)
{
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                     text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    // The magnitude is clamped to 2^31, one past INT32_MAX. That way "-2147483648" still negates
    // to INT32_MIN, while a larger positive text such as "99999999999" ends as INT32_MAX.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i++] - '0');
        if (value > limit)
            value = limit;
    }
    if (negative)
        return std::int32_t(-value);
    return value >= limit ? std::numeric_limits<std::int32_t>::max() : std::int32_t(value);
}

std::optional<std::int32_t> parseDigits(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The check follows every digit, so the 64-bit sum never overflows, and "2147483648" gives
        // nullopt.
        if (value > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
    }
    return std::int32_t(value);
}

std::vector<std::string_view> splitLinesLf(std::string_view bytes, std::size_t maxLines, bool* truncated)
{
    std::vector<std::string_view> lines;
    if (truncated)
        *truncated = false;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // The limit is tested before a piece is taken, so truncated is set only when bytes remain
        // after maxLines pieces. For "a\nb\n" with maxLines 2, both lines are returned and
        // truncated stays false.
        if (lines.size() >= maxLines) {
            if (truncated)
                *truncated = true;
            break;
        }
        std::size_t end = bytes.find('\n', start);
        bool last = end == std::string_view::npos;
        if (last)
            end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!last && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A final LF ends the last line without adding an empty one: "a\n" yields only "a". Inner
        // empty lines are kept, so "a\n\nb" yields three pieces.
        if (!last || !line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string_view trimLeft(std::string_view text)
{
    std::size_t i = text.find_first_not_of(" \t");
    return i == std::string_view::npos ? std::string_view() : text.substr(i);
}

std::string_view trimBlanks(std::string_view text)
{
    text = trimLeft(text);
    std::size_t j = text.find_last_not_of(" \t");
    return j == std::string_view::npos ? std::string_view() : text.substr(0, j + 1);
}

Status appendLineWithWords(Transcript& t, std::int32_t page, double number, std::string text)
{
    if (t.lineCount() >= kMaxLines)
        return fail("The transcript has more than " + std::to_string(kMaxLines) + " lines", t.path);
    std::vector<std::string_view> words = splitWords(text);
    // Both limits are checked before anything is appended, so a refused line leaves the transcript
    // unchanged. Pieces made only of form feeds do not count toward the word limit.
    std::size_t real = 0;
    for (std::string_view w : words)
        real += w.find_first_not_of('\f') != std::string_view::npos;
    if (std::size_t(t.wordCount()) + real > std::size_t(kMaxWords))
        return fail("The transcript has more than " + std::to_string(kMaxWords) + " words", t.path);

    int first = t.wordCount();
    // A form feed alone is not a word; the word texts come from the line text.
    for (std::string_view w : words)
        if (w.find_first_not_of('\f') != std::string_view::npos)
            t.appendWord(std::string(w));
    int index = t.appendLine(page, number, std::move(text));
    // The line's words are the entries appended just above. A line without words gets lastWord one
    // below its firstWord.
    t.lines.lineFirstWord[index] = first;
    t.lines.lineLastWord[index] = t.wordCount() - 1;
    return {};
}

std::string readOnlyFolderMessage(const std::filesystem::path& folder)
{
    return "Error:  " + folder.string() +
           "  is a read-only directory. Try saving again to a different directory";
}

Status checkFolderWritable(const std::filesystem::path& target)
{
    std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent, so the current folder is probed.
    if (folder.empty())
        folder = ".";
    std::filesystem::path probe = folder / "1zxu8j1hja.tmp";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A probe left behind by an earlier run still proves the folder takes new files.
        if (errno == EEXIST && ::access(folder.c_str(), W_OK) == 0)
            return {};
        return fail(readOnlyFolderMessage(folder), target.string());
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

std::string markupEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace qm
