/*
 * Edits a Transcript's parallel line and word columns so that a line and the words it owns are
 * inserted or removed together. Later lines are renumbered, wrapping at the lines per page, and
 * the first spoken line and word follow the shifted indices. The word columns are opened before
 * insertLineAt and before later lines' word indices move, because that order lets firstWord be
 * read from the line still at `at`. After each edit, interpolateLineWords retimes only the one
 * line whose word span or end changed.
 */
#include "timestamps/line_editing.h"

#include <algorithm>

#include "timestamps/interpolation.h"

namespace qm {

namespace {

template <typename Vec, typename T>
void insertN(Vec& v, int at, int count, const T& value)
{
    // `at` may equal the column size, which appends.
    v.insert(v.begin() + at, std::size_t(count), value);
}

// Opens `count` default words at `at` in every word column. Line indices are
// the caller's: lines before the insertion point may share its first word.
void openWords(Transcript& t, int at, int count)
{
    WordTable& w = t.words;
    insertN(w.wordTime, at, count, kNoTime);
    insertN(w.wordEndTime, at, count, kNoTime);
    insertN(w.wordScore, at, count, 0.0);
    insertN(w.wordText, at, count, std::string());
    insertN(w.wordSilence, at, count, std::uint8_t(0));
    insertN(w.wordSuppressed, at, count, std::uint8_t(0));
}

}  // namespace

// A zero or negative linesPerPage falls back to 25.
int linesPerPageOrDefault(const Transcript& t) { return t.linesPerPage > 0 ? t.linesPerPage : 25; }

void setFirstSpokenLine(Transcript& t, int line)
{
    if (line < 0 || line >= t.lineCount()) {
        t.firstSpokenLine = -1;
        t.firstSpokenWord = -1;
        return;
    }
    t.firstSpokenLine = line;
    t.firstSpokenWord = t.lines.lineFirstWord[line];
}

bool deleteLine(Transcript& t, int line, Ms mediaDuration)
{
    if (line < 0 || line >= t.lineCount())
        return false;
    // The words the line owns in the table, which is what the word columns
    // hold; the count of its text can differ (silence words, cut labels).
    const int firstWord = t.lines.lineFirstWord[line];
    // A line whose first word is 10, followed by a line starting at word 14, owns 4 words.
    const int owned = nextLineFirstWord(t, line) - firstWord;
    const int perPage = linesPerPageOrDefault(t);

    t.eraseWordsAt(firstWord, owned);
    t.eraseLineAt(line);
    for (int i = line; i < t.lineCount(); ++i) {
        double& number = t.lines.lineNumber[i];
        number -= 1;
        if (number < 1) {
            number += perPage;
            t.lines.linePage[i] -= 1;
        }
    }

    if (line < t.firstSpokenLine)
        setFirstSpokenLine(t, t.firstSpokenLine - 1);
    else if (t.firstSpokenLine >= t.lineCount())
        setFirstSpokenLine(t, t.lineCount() - 1);
    if (line > 0)
        interpolateLineWords(t, line - 1, mediaDuration);
    return true;
}

bool insertLine(Transcript& t, int at, std::string_view text, Ms mediaDuration)
{
    const int n = t.lineCount();
    if (at < 0 || at > n)
        return false;
    std::string lineText = text.starts_with(' ') ? std::string(text) : " " + std::string(text);
    auto words = splitWords(lineText);
    const int count = int(words.size());
    // Appending places the new words at the end of the word table.
    const int firstWord = at < n ? t.lines.lineFirstWord[at] : t.wordCount();
    const int perPage = linesPerPageOrDefault(t);
    // The new line takes the place of the displaced line: its page, number and time.
    std::int32_t page = 1;
    double number = 1;
    Ms time = kNoTime;
    if (at < n) {
        page = t.lines.linePage[at], number = t.lines.lineNumber[at], time = t.lines.lineTime[at];
    } else if (at > 0) {
        page = t.lines.linePage[at - 1], number = t.lines.lineNumber[at - 1] + 1, time = t.lines.lineTime[at - 1];
        if (number > perPage)
            number = 1, page += 1;
    }

    openWords(t, firstWord, count);
    for (int k = 0; k < count; ++k)
        t.words.wordText[firstWord + k] = std::string(words[k]);
    t.insertLineAt(at);
    LineTable& l = t.lines;
    for (int i = at + 1; i < t.lineCount(); ++i) {
        // Every later line's word indices move by the number of new words.
        l.lineFirstWord[i] += count;
        l.lineLastWord[i] += count;
        l.lineNumber[i] += 1;
        if (l.lineNumber[i] > perPage) {
            l.lineNumber[i] = 1;
            l.linePage[i] += 1;
        }
    }
    l.linePage[at] = page;
    l.lineNumber[at] = number;
    l.lineTime[at] = time;
    l.lineText[at] = std::move(lineText);
    l.linePbk[at] = 'T';
    l.lineFirstWord[at] = firstWord;
    // With no words, the last word is firstWord - 1.
    l.lineLastWord[at] = firstWord + count - 1;

    // Inserting at the first spoken line itself keeps its index and first word, so the new line
    // becomes the first spoken line.
    if (at < t.firstSpokenLine)
        setFirstSpokenLine(t, t.firstSpokenLine + 1);
    // The new line starts where the displaced line did, so the previous line's end is unchanged
    // and only the new line needs timing.
    interpolateLineWords(t, at, mediaDuration);
    return true;
}

std::vector<std::string> splitInsertText(std::string_view text, int lineLength)
{
    std::string rest = text.starts_with(' ') ? std::string(text) : " " + std::string(text);
    std::vector<std::string> pieces;
    // The limit is at least 2.
    const std::size_t limit = std::size_t(std::max(lineLength, 2));
    while (rest.size() > limit) {
        // Break before the last blank that still leaves the piece a word.
        std::size_t cut = rest.rfind(' ', limit);
        // A cut at 0 would find only the leading blank, so the word is cut at the limit. With
        // limit 10, " hello world again" gives " hello", " world", " again".
        if (cut == std::string::npos || cut == 0)
            cut = limit;
        pieces.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    pieces.push_back(std::move(rest));
    return pieces;
}

}  // namespace qm
