/*
 * Keeps a transcript's lines and words as parallel column vectors, one vector per field, which
 * must all stay the same length. Each line insert or erase therefore touches every line column.
 * Word inserts and erases also shift the lines' first and last word indices, so the lines keep
 * pointing at the same words. The lookups bisect, so they depend on linePage being ascending and
 * lineFirstWord being non-decreasing. Media times are summed in 64 bits. Free helpers split text
 * into words at spaces, tabs, CR and LF.
 */
#include "transcript/transcript.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace qm {

namespace {

// Form feed is not a separator; countWords still refuses to let it start a word.
bool isWordSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Inserts `count` copies of `value` before index `at`, which must lie in 0..size.
template <typename Vec, typename T>
void insertN(Vec& v, int at, int count, const T& value)
{
    v.insert(v.begin() + at, std::size_t(count), value);
}

template <typename Vec>
void eraseN(Vec& v, int at, int count)
{
    v.erase(v.begin() + at, v.begin() + at + count);
}

}  // namespace

// Goes through insertLineAt so every column grows, then sets page, number and text; the time stays
// kNoTime. firstLineOfPage bisects linePage, so callers append in page order.
int Transcript::appendLine(std::int32_t page, double number, std::string text)
{
    int index = lineCount();
    insertLineAt(index);
    lines.linePage[index] = page;
    lines.lineNumber[index] = number;
    lines.lineText[index] = std::move(text);
    return index;
}

int Transcript::appendWord(std::string text, Ms time, Ms endTime, double score)
{
    words.wordTime.push_back(time);
    words.wordEndTime.push_back(endTime);
    words.wordScore.push_back(score);
    // The word "SIL_PAUSE" is flagged as silence, and this is the only way a word gets that flag
    // here.
    words.wordSilence.push_back(text == "SIL_PAUSE");
    words.wordText.push_back(std::move(text));
    words.wordSuppressed.push_back(0);
    return wordCount() - 1;
}

// A column missing here, in eraseLineAt or in reserve would leave the columns at different
// lengths. New lines start with the defaults given here, e.g. 'T' for linePbk.
void Transcript::insertLineAt(int at)
{
    LineTable& l = lines;
    insertN(l.linePage, at, 1, 0);
    insertN(l.lineNumber, at, 1, 0.0);
    insertN(l.lineTime, at, 1, kNoTime);
    insertN(l.lineText, at, 1, std::string());
    insertN(l.lineDm, at, 1, std::string());
    insertN(l.lineSpeaker, at, 1, std::string());
    insertN(l.linePbk, at, 1, 'T');
    insertN(l.lineKind, at, 1, char(0));
    insertN(l.lineFirstWord, at, 1, 0);
    insertN(l.lineLastWord, at, 1, 0);
    insertN(l.lineSuppressed, at, 1, std::uint8_t(0));
}

void Transcript::eraseLineAt(int at)
{
    LineTable& l = lines;
    eraseN(l.linePage, at, 1);
    eraseN(l.lineNumber, at, 1);
    eraseN(l.lineTime, at, 1);
    eraseN(l.lineText, at, 1);
    eraseN(l.lineDm, at, 1);
    eraseN(l.lineSpeaker, at, 1);
    eraseN(l.linePbk, at, 1);
    eraseN(l.lineKind, at, 1);
    eraseN(l.lineFirstWord, at, 1);
    eraseN(l.lineLastWord, at, 1);
    eraseN(l.lineSuppressed, at, 1);
}

// Word indices at or after `at` move up by `count`. Inserting 2 at 5: a line starting at word 5
// now starts at 7, while a line ending at 4 keeps 4, so the new words 5 and 6 lie between the two
// lines.
void Transcript::insertWordsAt(int at, int count)
{
    if (count <= 0)
        return;
    WordTable& w = words;
    insertN(w.wordTime, at, count, kNoTime);
    insertN(w.wordEndTime, at, count, kNoTime);
    insertN(w.wordScore, at, count, 0.0);
    insertN(w.wordText, at, count, std::string());
    insertN(w.wordSilence, at, count, std::uint8_t(0));
    insertN(w.wordSuppressed, at, count, std::uint8_t(0));
    for (int i = 0; i < lineCount(); ++i) {
        if (lines.lineFirstWord[i] >= at)
            lines.lineFirstWord[i] += count;
        if (lines.lineLastWord[i] >= at)
            lines.lineLastWord[i] += count;
    }
}

// Erasing 3 words at 10: index 15 becomes 12, indices 10 to 12 collapse to 10, and 9 stays.
void Transcript::eraseWordsAt(int at, int count)
{
    if (count <= 0)
        return;
    WordTable& w = words;
    eraseN(w.wordTime, at, count);
    eraseN(w.wordEndTime, at, count);
    eraseN(w.wordScore, at, count);
    eraseN(w.wordText, at, count);
    eraseN(w.wordSilence, at, count);
    eraseN(w.wordSuppressed, at, count);
    for (int i = 0; i < lineCount(); ++i) {
        auto shift = [&](std::int32_t& index) {
            if (index >= at + count)
                index -= count;
            else if (index >= at)
                index = at;  // pointed into the removed run
        };
        shift(lines.lineFirstWord[i]);
        shift(lines.lineLastWord[i]);
    }
}

// Only reserves room: no sizes change and nothing is filled.
void Transcript::reserve(std::size_t lineRoom, std::size_t wordRoom)
{
    WordTable& w = words;
    w.wordTime.reserve(wordRoom);
    w.wordEndTime.reserve(wordRoom);
    w.wordScore.reserve(wordRoom);
    w.wordText.reserve(wordRoom);
    w.wordSilence.reserve(wordRoom);
    w.wordSuppressed.reserve(wordRoom);
    LineTable& l = lines;
    for (auto* v : {&l.linePage, &l.lineFirstWord, &l.lineLastWord})
        v->reserve(lineRoom);
    l.lineNumber.reserve(lineRoom);
    l.lineTime.reserve(lineRoom);
    l.lineText.reserve(lineRoom);
    l.lineDm.reserve(lineRoom);
    l.lineSpeaker.reserve(lineRoom);
    l.linePbk.reserve(lineRoom);
    l.lineKind.reserve(lineRoom);
    l.lineSuppressed.reserve(lineRoom);
}

void Transcript::truncateWords(int count)
{
    // A negative count empties the word columns; the lines' word indices are left as they are.
    auto n = std::size_t(std::max(count, 0));
    WordTable& w = words;
    w.wordTime.resize(n);
    w.wordEndTime.resize(n);
    w.wordScore.resize(n);
    w.wordText.resize(n);
    w.wordSilence.resize(n);
    w.wordSuppressed.resize(n);
}

// Resets every field, path included; readLines saves the path and restores it around this.
void Transcript::clear() { *this = Transcript(); }

int Transcript::firstLineOfPage(std::int32_t page) const
{
    const auto& pages = lines.linePage;
    auto it = std::lower_bound(pages.begin(), pages.end(), page);
    if (it == pages.end() || *it != page)
        return -1;
    return int(it - pages.begin());
}

// With lineFirstWord [0,4,9], word 6: upper_bound stops at 9 (position 2), so the line is 1. A
// word before the first start gives 0.
int Transcript::lineOfWord(int word) const
{
    // lineFirstWord is non-decreasing, so the last line starting at or before the word is found by bisection.
    const auto& first = lines.lineFirstWord;
    auto it = std::upper_bound(first.begin(), first.end(), word);
    if (it == first.begin())
        return 0;
    return int(it - first.begin()) - 1;
}

// The line's last word is the one before the next line's first word, or the transcript's last
// word. Out-of-range lines, or a line with no word there, give 0.
Ms Transcript::lineEndTime(int line) const
{
    if (line < 0 || line >= lineCount())
        return 0;
    int lastWord = line + 1 < lineCount() ? lines.lineFirstWord[line + 1] - 1 : wordCount() - 1;
    if (lastWord < 0 || lastWord >= wordCount())
        return 0;
    return words.wordEndTime[lastWord];
}

// Durations [1000, 2000] make 1000 and 3000 boundaries, but 0 is not one.
bool Transcript::isMediaBoundary(Ms time) const
{
    // Summed wide: durations read from a file may add up past the Ms range.
    std::int64_t sum = 0;
    for (Ms d : media.mediaDuration) {
        sum += d;
        if (time == sum)
            return true;
    }
    return false;
}

// Sums the durations of the segments before `index`; an index past the count sums them all. The
// result is clamped into the 32-bit range.
Ms Transcript::mediaOffset(int index) const
{
    std::int64_t sum = 0;
    for (int i = 0; i < index && i < media.mediaCount(); ++i)
        sum += media.mediaDuration[i];
    return Ms(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

Ms Transcript::totalMediaDuration() const { return mediaOffset(media.mediaCount()); }

// Lines, words and media are checked in that order, and only the first limit passed is reported.
Status Transcript::checkCapacity() const
{
    if (lineCount() > kMaxLines)
        return fail("The transcript has more than " + std::to_string(kMaxLines) + " lines", path);
    if (wordCount() > kMaxWords)
        return fail("The transcript has more than " + std::to_string(kMaxWords) + " words", path);
    if (media.mediaCount() > kMaxMedia)
        return fail("The transcript names more than " + std::to_string(kMaxMedia) + " media files", path);
    return {};
}

// "\fab" counts 1 and "\f" alone counts 0. A form feed inside a word continues it.
int countWords(std::string_view text)
{
    int count = 0;
    bool inWord = false;
    for (char c : text) {
        if (isWordSeparator(c)) {
            inWord = false;
        } else if (!inWord && c != '\f') {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::vector<std::string_view> splitWords(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0, n = text.size();
    while (i < n) {
        while (i < n && isWordSeparator(text[i]))
            ++i;
        std::size_t start = i;
        while (i < n && !isWordSeparator(text[i]))
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// `k` is zero-based; the result is empty when the text has k or fewer words.
std::string_view nthWord(std::string_view text, int k)
{
    std::size_t i = 0, n = text.size();
    int index = 0;
    while (i < n) {
        while (i < n && isWordSeparator(text[i]))
            ++i;
        std::size_t start = i;
        while (i < n && !isWordSeparator(text[i]))
            ++i;
        if (i > start && index++ == k)
            return text.substr(start, i - start);
    }
    return {};
}

// Whole values below 1e15 print with no point (5.0 gives "5"). Others get 8 decimals with the
// trailing zeros trimmed, so 5.5 prints "5.50000000" and then "5.5".
std::string DoubleToString(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8f", value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

}  // namespace qm
