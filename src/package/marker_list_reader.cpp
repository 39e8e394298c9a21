/*
 * Turns marker-list text into a transcript one row at a time. Each row goes through the same
 * steps: cut the page column, the line number, the speaker label and the Q/A label, then append
 * the line and one word per text word. The page and the last line number carry over from row to
 * row. Text that is not valid UTF-8 is converted from Windows-1252 first. readMarkerList adds file
 * reading and leaves the transcript emptied on any failure.
 */
#include "package/marker_list_reader.h"

#include <cmath>

#include "package/sync_records.h"
#include "support/file_io.h"
#include "support/text_encoding.h"
#include "transcript/transcript_loading.h"

namespace qm {

namespace {

// A marker list is the text of one transcript; a few hundred MB is far beyond any.
constexpr std::size_t kMaxMarkerListSize = std::size_t(512) << 20;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "MR. SMITH:  text" -> speaker "MR. SMITH:", rest "text".
bool cutSpeaker(std::string_view& rest, std::string& speaker)
{
    // The label must end in ':' right before the double blank. "Hello  there" is not cut, and gap
    // 0 keeps a row starting with two blanks from getting an empty speaker.
    std::size_t gap = rest.find("  ");
    if (gap == std::string_view::npos || gap == 0 || rest[gap - 1] != ':')
        return false;
    speaker = std::string(rest.substr(0, gap));
    rest.remove_prefix(gap + 2);
    return true;
}

// "Q.  text" -> designation "Q:", rest "text".
bool cutDesignation(std::string_view& rest, std::string& designation)
{
    // Only "Q" and "A" count, each needing a full stop and exactly two blanks, so "Q. text" with
    // one blank stays in the text.
    for (std::string_view label : {"Q", "A"}) {
        if (rest.size() >= label.size() + 3 && rest.substr(0, label.size()) == label &&
            rest.substr(label.size(), 3) == ".  ") {
            designation = std::string(label) + ":";
            rest.remove_prefix(label.size() + 3);
            return true;
        }
    }
    return false;
}

}  // namespace

Status parseMarkerList(std::string_view text, Transcript& t)
{
    initTranscript(t);
    std::string decoded;
    if (!isValidUtf8(text)) {
        decoded = windows1252ToUtf8(text);
        // decoded owns the converted bytes that text now views, so it must live until the loop
        // ends.
        text = decoded;
    }
    std::int32_t page = 0;
    std::size_t pageWidth = 0;
    double lastNumber = 0.0;
    int rowNo = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t eol = text.find('\n', pos);
        std::string_view row = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        // Blank rows are skipped below but still counted, so an error names the file's own row.
        ++rowNo;
        while (!row.empty() && row.back() == '\r')
            row.remove_suffix(1);
        if (row.find_first_not_of(' ') == std::string_view::npos)
            continue;

        // Page column.
        std::size_t at = 0;
        if (row.substr(0, 5) == "Page ") {
            at = 5;
            std::size_t digits = at;
            while (digits < row.size() && isDigit(row[digits]))
                ++digits;
            page = syncAtoi(row.substr(at, digits - at));
            // The width is the offset after the page digits: "Page 12" gives 7, and later rows
            // without "Page" skip that many characters. Before the first "Page" row the width is
            // 0.
            pageWidth = digits;
            at = digits;
        } else {
            at = std::min(pageWidth, row.size());
        }
        // One blank, then the number right-aligned in four columns.
        if (at < row.size() && row[at] == ' ')
            ++at;
        std::size_t padding = 0;
        while (padding < 4 && at < row.size() && row[at] == ' ')
            ++at, ++padding;
        double number;
        // Four padding blanks mean the number column is empty, so the row is an inserted line even
        // if a digit follows.
        if (at < row.size() && isDigit(row[at]) && padding < 4) {
            std::size_t digits = at;
            while (digits < row.size() && isDigit(row[digits]))
                ++digits;
            number = syncAtoi(row.substr(at, digits - at));
            at = digits;
        } else {
            // An inserted line: between the line before and the next whole number.
            number = lastNumber + (std::floor(lastNumber) + 1 - lastNumber) / 2;
        }
        lastNumber = number;
        for (int blanks = 0; blanks < 2 && at < row.size() && row[at] == ' '; ++blanks)
            ++at;

        std::string_view rest = row.substr(std::min(at, row.size()));
        std::string speaker, designation;
        cutSpeaker(rest, speaker);
        cutDesignation(rest, designation);

        // Both limits are checked before appending, so a failing row adds nothing and the error
        // carries its row number.
        if (t.lineCount() >= kMaxLines)
            return fail("The marker list has more than " + std::to_string(kMaxLines) + " lines.", {}, rowNo);
        const auto words = splitWords(rest);
        if (std::size_t(t.wordCount()) + words.size() > std::size_t(kMaxWords))
            return fail("The marker list has more than " + std::to_string(kMaxWords) + " words.", {}, rowNo);
        const int line = t.appendLine(page, number, std::string(rest));
        const auto li = std::size_t(line);
        t.lines.lineSpeaker[li] = std::move(speaker);
        t.lines.lineDm[li] = std::move(designation);
        t.lines.lineFirstWord[li] = t.wordCount();
        for (std::string_view word : words)
            t.appendWord(std::string(word));
        // A line with no words gets a last word equal to its first rather than one below it.
        t.lines.lineLastWord[li] = std::max(t.wordCount() - 1, t.lines.lineFirstWord[li]);
    }
    finishLoadTranscript(t);
    return {};
}

Status readMarkerList(const std::filesystem::path& path, Transcript& t)
{
    auto bytes = readFileBytes(path, kMaxMarkerListSize);
    if (!bytes) {
        // Emptied so a failed read leaves no earlier content behind.
        initTranscript(t);
        return std::unexpected(bytes.error());
    }
    auto parsed = parseMarkerList(*bytes, t);
    if (!parsed) {
        initTranscript(t);
        Error error = parsed.error();
        // The parse error knows only the row, so the file path is added here.
        error.file = path.string();
        return std::unexpected(error);
    }
    t.path = path.string();
    return {};
}

}  // namespace qm
