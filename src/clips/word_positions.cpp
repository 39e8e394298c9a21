/*
 * Turns page, line and word positions into line indices, word indices and start times, and formats
 * and parses the integers they use. findLine finds a line by page and truncated line number.
 * wordOfShownNumber then walks on from that line's first word, skipping silence markers.
 * timeOfWord joins the two and falls back to transcriptEndTime when the word lies past the end or
 * no later word is timed. shownWordNumber works the other way, counting the spoken words before a
 * word within its line.
 */
#include "clips/word_positions.h"

#include <cctype>
#include <limits>

namespace qm {

std::string wordPositionText(const WordPosition& position)
{
    return std::to_string(position.page) + ":" + std::to_string(position.line) + ":" +
           std::to_string(position.word);
}

int findLine(const Transcript& transcript, std::int32_t page, std::int32_t line)
{
    int first = transcript.firstLineOfPage(page);
    if (first < 0)
        return -1;
    const auto& pages = transcript.lines.linePage;
    const auto& numbers = transcript.lines.lineNumber;
    for (int i = first; i < transcript.lineCount() && pages[i] == page; ++i) {
        double number = numbers[i];
        // Out-of-range doubles cannot name a 32-bit line; skip them rather than convert.
        if (number > -2147483648.0 && number < 2147483648.0 && std::int32_t(number) == line)
            return i;
    }
    return -1;
}

int lineWordEnd(const Transcript& transcript, int line)
{
    // The end is raised to the line's own first word, so a next line that starts earlier gives an
    // empty run. It is also held at wordCount.
    int end = line + 1 < transcript.lineCount() ? transcript.lines.lineFirstWord[line + 1]
                                                : transcript.wordCount();
    int first = transcript.lines.lineFirstWord[line];
    if (end < first)
        end = first;
    return std::min(end, transcript.wordCount());
}

// Counts the spoken words before `word`, starting at its line's first word. The word's own silence
// flag is not read. For words [silence, "A", "B"], "B" gets 1 + 1 = 2. An index out of range gives
// 1.
std::int32_t shownWordNumber(const Transcript& transcript, int word)
{
    if (word < 0 || word >= transcript.wordCount())
        return 1;
    int line = transcript.lineOfWord(word);
    // A line index past the line table counts from word 0.
    int first = line < transcript.lineCount() ? transcript.lines.lineFirstWord[line] : 0;
    std::int32_t number = 1;
    for (int w = std::max(first, 0); w < word; ++w)
        if (!transcript.words.wordSilence[w])
            ++number;
    return number;
}

// For a line whose first word is 10, with word 10 a silence marker, number 2 gives word 12. The
// loop runs to wordCount, not to the line's end, which lets a number pass into the following
// lines.
int wordOfShownNumber(const Transcript& transcript, int line, std::int32_t wordNumber)
{
    if (wordNumber < 1)
        wordNumber = 1;
    const auto& silence = transcript.words.wordSilence;
    int w = std::max(transcript.lines.lineFirstWord[line], 0);
    std::int32_t seen = 0;
    for (; w < transcript.wordCount(); ++w) {
        if (silence[w])
            continue;
        if (++seen == wordNumber)
            return w;
    }
    return transcript.wordCount();
}

// Counts the words of the line's text, not of the word table, and gives 0 for a line that is not
// found.
std::int32_t lastWordNumber(const Transcript& transcript, std::int32_t page, std::int32_t line)
{
    int index = findLine(transcript, page, line);
    if (index < 0)
        return 0;
    return countWords(transcript.lines.lineText[index]);
}

Ms transcriptEndTime(const Transcript& transcript)
{
    Ms media = transcript.totalMediaDuration();
    if (media > 0)
        return media;
    int last = transcript.wordCount() - 1;
    if (last < 0)
        return 0;
    // A negative end time counts as unstamped, and the word's start is used instead.
    Ms end = transcript.words.wordEndTime[last];
    if (end < 0)
        end = transcript.words.wordTime[last];
    return end < 0 ? 0 : end;
}

Ms timeOfWord(const Transcript& transcript, std::int32_t page, std::int32_t line, std::int32_t word)
{
    int index = findLine(transcript, page, line);
    if (index < 0)
        return 0;
    int w = wordOfShownNumber(transcript, index, word);
    if (w >= transcript.wordCount())
        return transcriptEndTime(transcript);
    const auto& times = transcript.words.wordTime;
    Ms time = times[w];
    if (time > 0)
        return time;
    // A word stamped 0 right after a timed word takes that word's start.
    if (time == 0 && w > 0 && times[w - 1] > 0)
        return times[w - 1];
    // An untimed word (blank or never stamped) takes the next time that is
    // known: a clip that ends on one must not end at 0, before it starts.
    for (int k = w + 1; k < transcript.wordCount(); ++k)
        if (times[k] > 0)
            return times[k];
    return transcriptEndTime(transcript);
}

// "12abc" reads 12, while "abc" and a lone "+" read 0.
std::int32_t leadingInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // 2^32 already lies past both ends of the 32-bit range, so holding the value there gives
        // the same result after the clamps below. For example, "-99999999999" is held at
        // 4294967296, negated, and returned as INT32_MIN.
        if (value > 1LL << 32)
            value = 1LL << 32;  // held here so that long digit runs cannot overflow
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(value);
}

}  // namespace qm
