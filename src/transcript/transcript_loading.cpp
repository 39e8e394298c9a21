/*
 * Turns raw transcript bytes, and the columns a format reader fills, into a finished model.
 * prepareTranscriptText rejects empty, mark-less UTF-16 and NUL-holding files, converts marked
 * UTF-16 to UTF-8 and swaps certain stray bytes for ASCII. finishLoadTranscript then sets lines
 * per page and the first spoken line, splits Q/A and speaker labels off line text, removing the
 * matching words, rebuilds lineLastWord, sets line kinds and all-capitals, and cleans the texts.
 * The order matters: label words are removed before lineLastWord is rebuilt, because removeWords
 * shifts only lineFirstWord.
 */
#include "transcript/transcript_loading.h"

#include <array>

#include <algorithm>
#include <cmath>

#include "support/text_encoding.h"

namespace qm {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return isBlank(c); });
}

// Length of the valid UTF-8 character at bytes[i], 0 when there is none.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t i)
{
    // The lead byte gives the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four; ASCII and
    // a lone continuation byte give 0.
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t len;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the buffer is not valid.
    if (i + len > bytes.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        auto cc = static_cast<unsigned char>(bytes[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms (C0 80 would decode to 0 in two bytes), surrogate code points and
    // anything above U+10FFFF.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return 0;
    return len;
}

// The single bytes that get an ASCII replacement; every other byte gives nullptr and stays as it
// is.
const char* replacementFor(unsigned char c)
{
    switch (c) {
    case 0xBD: return "1/2";
    case 0x85: return "...";
    case 0x93:
    case 0x94: return "\"";
    case 0x91:
    case 0x92: return "'";
    default: return nullptr;
    }
}

// A word of a possible colloquy label: no lower-case letter, no digit, and not
// ending with '.'.
bool isLabelWord(std::string_view word) { return isHeadingLine(word, false); }

struct Token {
    std::size_t begin;
    std::size_t end;
};

// Collects at most maxCount words with their byte ranges; size_t(-1) collects every word. Trailing
// blanks add no token.
std::vector<Token> leadingTokens(std::string_view text, std::size_t maxCount)
{
    std::vector<Token> tokens;
    std::size_t i = 0, n = text.size();
    while (i < n && tokens.size() < maxCount) {
        while (i < n && isBlank(text[i]))
            ++i;
        std::size_t start = i;
        while (i < n && !isBlank(text[i]))
            ++i;
        if (i > start)
            tokens.push_back({start, i});
    }
    return tokens;
}

// The text after its first `count` words and the blanks around them.
std::string cutLeadingWords(std::string_view text, const std::vector<Token>& tokens, std::size_t count)
{
    // The caller must pass count <= tokens.size(). For "Q.  Did you" and count 1, pos is 2, the
    // blanks are skipped and "Did you" is returned.
    std::size_t pos = count == 0 ? 0 : tokens[count - 1].end;
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    return std::string(text.substr(pos));
}

std::string trimBlanks(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

struct Label {
    std::string text;      // the designation or speaker
    std::size_t words = 0; // words of the line text it takes
};

// The marked form ">> NAME:" at the start of a line.
bool markedSpeakerLabel(std::string_view text, Label& label)
{
    // Example: for ">> MR. SMITH: Yes" the colon is at 12, the label is "MR. SMITH:", and the
    // tokens ">>", "MR." and "SMITH:" begin at or before it, so words is 3.
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    if (text.substr(start, 2) != ">>")
        return false;
    std::size_t colon = text.find(':', start + 2);
    if (colon == std::string_view::npos)
        return false;
    std::string name = trimBlanks(text.substr(start + 2, colon - start - 2));
    // ">>:" with nothing before the colon still counts as a label.
    label.text = name.empty() ? "Unknown:" : name + ":";
    // Every word that begins at or before the colon belongs to the label; the
    // token holding the marker counts as one.
    label.words = 0;
    for (const Token& t : leadingTokens(text, std::size_t(-1))) {
        if (t.begin > colon)
            break;
        ++label.words;
    }
    return true;
}

// The capitals form: the longest run of label words at the start, when its last
// word ends with ':' and it holds more than blanks and colons.
bool capitalsSpeakerLabel(std::string_view text, Label& label)
{
    std::vector<Token> tokens;
    std::size_t i = 0, n = text.size();
    // Stops at the first word that is not a label word. "THE WITNESS: Yes" yields "THE" and
    // "WITNESS:", then stops at "Yes"; "MR." stops the run at once because it ends with '.'.
    while (i < n) {
        while (i < n && isBlank(text[i]))
            ++i;
        std::size_t start = i;
        while (i < n && !isBlank(text[i]))
            ++i;
        if (i == start)
            break;
        if (!isLabelWord(text.substr(start, i - start)))
            break;
        tokens.push_back({start, i});
    }
    if (tokens.empty() || text[tokens.back().end - 1] != ':')
        return false;
    std::string_view run = text.substr(tokens.front().begin, tokens.back().end - tokens.front().begin);
    // A run made only of colons, such as ":", is not a label.
    if (run.find_first_not_of(" :\t") == std::string_view::npos)
        return false;
    label.text = trimBlanks(run);
    label.words = tokens.size();
    return true;
}

int nextFirstWord(const Transcript& t, int line)
{
    // The exclusive end of a line's word run; the last line runs to the end of the word table.
    return line + 1 < t.lineCount() ? t.lines.lineFirstWord[line + 1] : t.wordCount();
}

// Removes the marked words from every word column in one pass and moves the
// lines' first-word indices down by the number removed before them.
void removeWords(Transcript& t, const std::vector<std::uint8_t>& removed)
{
    const int count = t.wordCount();
    // removedBefore[w] counts the removed words before w. For removed {0,1,0,1} it is {0,0,1,1,2},
    // so a line starting at word 2 moves to 1, and a start of 4 (the end) moves to 2.
    std::vector<std::int32_t> removedBefore(std::size_t(count) + 1, 0);
    for (int w = 0; w < count; ++w)
        removedBefore[w + 1] = removedBefore[w] + removed[w];
    WordTable& words = t.words;
    int out = 0;
    // Compacts in place, keeping the order of the kept words; `removed` must have one entry per
    // word.
    for (int w = 0; w < count; ++w) {
        if (removed[w])
            continue;
        if (out != w) {
            words.wordTime[out] = words.wordTime[w];
            words.wordEndTime[out] = words.wordEndTime[w];
            words.wordScore[out] = words.wordScore[w];
            words.wordText[out] = std::move(words.wordText[w]);
            words.wordSilence[out] = words.wordSilence[w];
            words.wordSuppressed[out] = words.wordSuppressed[w];
        }
        ++out;
    }
    t.truncateWords(out);
    for (auto& first : t.lines.lineFirstWord) {
        // The clamp keeps an out-of-range start inside removedBefore; lineLastWord is not touched
        // here and must be rebuilt afterwards.
        int clamped = std::clamp(first, 0, count);
        first = clamped - removedBefore[clamped];
    }
}

// Q/A and colloquy labels from the first spoken line on.
void identifyLabels(Transcript& t)
{
    const int n = t.lineCount();
    LineTable& lines = t.lines;
    std::vector<std::uint8_t> removed;
    // previousKind is the last designation seen and is reset by a speaker line. bareQSeen records
    // a bare "Q" since the last "Q:" read from the file, and a bare "A" is a designation only
    // after such a Q.
    char previousKind = 0;
    bool bareQSeen = false;

    // Marks up to `count` words at the start of the line's run, stopping at the first word whose
    // text differs from its label token. The `removed` vector is allocated on the first mark only,
    // so a transcript without labels costs nothing.
    auto dropLabelWords = [&](int line, std::string_view text, const std::vector<Token>& tokens, std::size_t count) {
        int first = lines.lineFirstWord[line];
        int end = std::min(nextFirstWord(t, line), t.wordCount());
        for (std::size_t k = 0; k < count; ++k) {
            int w = first + int(k);
            if (w < 0 || w >= end)
                break;
            const std::string& word = t.words.wordText[w];
            // Only a word that is the label itself goes; a spoken word never does.
            if (!word.empty() && word != text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin))
                break;
            if (removed.empty())
                removed.assign(std::size_t(t.wordCount()), 0);
            removed[w] = 1;
        }
    };

    // Lines above the first spoken line, or from 0 when it is -1, keep any label inside their
    // text.
    for (int i = std::max(0, t.firstSpokenLine); i < n; ++i) {
        const std::string& dm = lines.lineDm[i];
        if (!dm.empty()) {
            // A designation read from the file: the line is labelled already.
            if (dm == "Q:") {
                previousKind = 'Q';
                bareQSeen = false;
            } else if (dm == "A:") {
                previousKind = 'A';
            }
            continue;
        }
        if (!lines.lineSpeaker[i].empty()) {
            previousKind = 0;
            continue;
        }
        std::string_view text = lines.lineText[i];
        std::string_view first = nthWord(text, 0);
        if (first.empty())
            continue;
        // "Q", "Q." and "Q:" all become lineDm "Q:", and the token is cut from the text.
        if (first == "Q" || first == "Q." || first == "Q:") {
            if (first == "Q")
                bareQSeen = true;
            auto tokens = leadingTokens(text, 1);
            dropLabelWords(i, text, tokens, 1);
            lines.lineDm[i] = "Q:";
            lines.lineText[i] = cutLeadingWords(text, tokens, 1);
            previousKind = 'Q';
            continue;
        }
        if (first == "A." || first == "A:" || (first == "A" && previousKind == 'Q' && bareQSeen)) {
            auto tokens = leadingTokens(text, 1);
            dropLabelWords(i, text, tokens, 1);
            lines.lineDm[i] = "A:";
            lines.lineText[i] = cutLeadingWords(text, tokens, 1);
            previousKind = 'A';
            continue;
        }
        Label label;
        // The ">>" form is tried before the capitals form.
        if (markedSpeakerLabel(text, label) || capitalsSpeakerLabel(text, label)) {
            auto tokens = leadingTokens(text, label.words);
            dropLabelWords(i, text, tokens, tokens.size());
            lines.lineSpeaker[i] = label.text;
            lines.lineText[i] = cutLeadingWords(text, tokens, tokens.size());
            previousKind = 0;
        }
    }
    // Words are removed once, after the loop, so the indices dropLabelWords used stay valid for
    // every line.
    if (!removed.empty())
        removeWords(t, removed);
}

int chooseFirstSpokenLine(const Transcript& t)
{
    const int n = t.lineCount();
    const LineTable& lines = t.lines;
    int chosen = -1;
    for (int i = 1; i < n && chosen < 0; ++i)
        if (lines.lineTime[i] > lines.lineTime[i - 1])
            chosen = i - 1;
    for (int i = 0; i < n && chosen < 0; ++i)
        if (lines.lineText[i].find("VIDEOGRAPHER:") != std::string::npos && hasLowerCaseLetter(lines.lineText[i]))
            chosen = i;
    if (chosen < 0)
        chosen = 0;
    // Moves on past blank lines; if every later line is blank, the chosen line stands.
    for (int i = chosen; i < n; ++i)
        if (!isBlankText(lines.lineText[i]))
            return i;
    return chosen;
}

std::string withoutAll(std::string text, std::string_view word)
{
    // The search resumes where the erased text was, so an occurrence formed by joining the two
    // sides of an erasure is kept.
    for (std::size_t pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos))
        text.erase(pos, word.size());
    return text;
}

}  // namespace

void initTranscript(Transcript& transcript, ProgressSink& progress)
{
    const int oldLines = transcript.lineCount();
    // Progress comes in at most 100 steps scaled to the old line count: for 250 lines the first
    // report is 2 of 250. With no lines there is no report.
    const int steps = std::min(oldLines, 100);
    for (int k = 1; k <= steps; ++k)
        progress.setProgress(static_cast<long long>(k) * oldLines / steps, oldLines);
    // A fresh model also gives back the memory of the previous transcript.
    transcript.clear();
}

bool fixNonStandardASCIIBytes(std::string_view in, std::string& out)
{
    std::size_t i = 0, n = in.size();
    bool changed = false;
    // Skips ASCII and whole valid UTF-8 sequences, so C2 BD stays while a lone BD becomes "1/2";
    // stray bytes that have no replacement are also skipped.
    auto scanTo = [&](std::size_t from) {
        // Index of the next byte to replace, n when none.
        std::size_t k = from;
        while (k < n) {
            auto c = static_cast<unsigned char>(in[k]);
            if (c < 0x80) {
                ++k;
                continue;
            }
            if (std::size_t len = utf8SequenceAt(in, k)) {
                k += len;
                continue;
            }
            if (replacementFor(c))
                return k;
            ++k;
        }
        return n;
    };
    std::size_t next = scanTo(0);
    // When there is nothing to replace, out is left untouched.
    if (next == n)
        return false;
    out.clear();
    // The extra room covers replacements, each of which grows by up to two bytes ("1/2", "...").
    out.reserve(n + 16);
    while (next < n) {
        changed = true;
        out.append(in.substr(i, next - i));
        out += replacementFor(static_cast<unsigned char>(in[next]));
        i = next + 1;
        next = scanTo(i);
    }
    out.append(in.substr(i));
    return changed;
}

bool fixNonStandardASCIIInPlace(std::string& bytes)
{
    std::string fixed;
    if (!fixNonStandardASCIIBytes(bytes, fixed))
        return false;
    bytes = std::move(fixed);
    return true;
}

Status prepareTranscriptText(std::string& bytes, const std::filesystem::path& path)
{
    // Text made only of blanks and form feeds counts as empty.
    if (bytes.find_first_not_of(" \t\r\n\f") == std::string::npos)
        return fail("The file is empty; it holds no transcript", path.string());
    switch (sniffTextEncoding(std::string_view(bytes).substr(0, 4096))) {
    case TextFileEncoding::Utf16WithoutMark:
        return fail("The file is UTF-16 text without a byte-order mark; save it as UTF-8 and open it again",
                    path.string(), 1);
    case TextFileEncoding::Utf16LE:
    case TextFileEncoding::Utf16BE:
        // A first byte of 0xFF means the mark is FF FE, which is little-endian.
        bytes = utf16ToUtf8(bytes, bytes[0] == '\xFF');
        break;
    case TextFileEncoding::EightBit:
        break;
    }
    // This check comes after the conversion, because UTF-16 text is full of zero bytes before it.
    if (bytes.find('\0') != std::string::npos)
        return fail("This is not a text file (it holds NUL bytes); it is not a transcript", path.string());
    fixNonStandardASCIIInPlace(bytes);
    return {};
}

std::vector<PageOutOfOrder> pagesOutOfOrder(const Transcript& t)
{
    std::vector<PageOutOfOrder> found;
    const auto& pages = t.lines.linePage;
    std::int32_t highest = 0;
    for (int i = 0; i < t.lineCount(); ++i) {
        if (i > 0 && pages[i] < highest && pages[i] != pages[i - 1])
            found.push_back({pages[i], highest, i});
        highest = i == 0 ? pages[i] : std::max(highest, pages[i]);
    }
    return found;
}

namespace {

template <typename T>
void permute(std::vector<T>& column, const std::vector<int>& order)
{
    // A column whose size differs from the order is left unchanged.
    if (column.size() != order.size())
        return;
    std::vector<T> out;
    out.reserve(column.size());
    // out[k] takes column[order[k]].
    for (int from : order)
        out.push_back(std::move(column[std::size_t(from)]));
    column = std::move(out);
}

}  // namespace

std::vector<int> placePagesInOrder(Transcript& t)
{
    const int n = t.lineCount();
    LineTable& l = t.lines;
    // Returns an empty vector when the pages are already in order, and then nothing moves.
    if (std::is_sorted(l.linePage.begin(), l.linePage.end()))
        return {};
    std::vector<int> order(std::size_t(n), 0);
    for (int i = 0; i < n; ++i)
        order[std::size_t(i)] = i;
    // The stable sort keeps the lines of one page in their file order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return l.linePage[a] < l.linePage[b]; });

    // Each line takes its run of words along; words before the first line stay first.
    const int words = t.wordCount();
    auto runEnd = [&](int i) { return i + 1 < n ? l.lineFirstWord[i + 1] : words; };
    std::vector<int> wordOrder;
    wordOrder.reserve(std::size_t(words));
    for (int w = 0; w < std::clamp(n > 0 ? l.lineFirstWord[0] : words, 0, words); ++w)
        wordOrder.push_back(w);
    std::vector<std::int32_t> firstWord(std::size_t(n), 0);
    for (int k = 0; k < n; ++k) {
        const int i = order[std::size_t(k)];
        firstWord[std::size_t(k)] = std::int32_t(wordOrder.size());
        const int begin = std::clamp(l.lineFirstWord[i], 0, words), end = std::clamp(runEnd(i), begin, words);
        for (int w = begin; w < end; ++w)
            wordOrder.push_back(w);
    }
    // When the runs are contiguous and do not overlap, every word is placed exactly once and the
    // words move with their lines; otherwise only the first-word indices follow the lines.
    if (int(wordOrder.size()) == words) {
        WordTable& w = t.words;
        permute(w.wordTime, wordOrder);
        permute(w.wordEndTime, wordOrder);
        permute(w.wordScore, wordOrder);
        permute(w.wordText, wordOrder);
        permute(w.wordSilence, wordOrder);
        permute(w.wordSuppressed, wordOrder);
        l.lineFirstWord = std::move(firstWord);
    } else {
        permute(l.lineFirstWord, order);  // runs that overlap: the words stay where they are
    }
    permute(l.linePage, order);
    permute(l.lineNumber, order);
    permute(l.lineTime, order);
    permute(l.lineText, order);
    permute(l.lineDm, order);
    permute(l.lineSpeaker, order);
    permute(l.linePbk, order);
    permute(l.lineKind, order);
    permute(l.lineLastWord, order);
    permute(l.lineSuppressed, order);

    // newIndex maps each old line index to its new one; firstSpokenLine is remapped through it.
    std::vector<int> newIndex(std::size_t(n), 0);
    for (int k = 0; k < n; ++k)
        newIndex[std::size_t(order[std::size_t(k)])] = k;
    if (t.firstSpokenLine >= 0 && t.firstSpokenLine < n)
        t.firstSpokenLine = newIndex[std::size_t(t.firstSpokenLine)];
    return newIndex;
}

bool hasLowerCaseLetter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z')
            return true;
        // Latin-1 lower case in UTF-8: C3 9F..C3 BF except the division sign.
        if (c == 0xC3 && i + 1 < text.size()) {
            auto d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x9F && d <= 0xBF && d != 0xB7)
                return true;
        }
    }
    return false;
}

bool isHeadingLine(std::string_view text, bool allCapitals)
{
    // In an all-capitals transcript capitals mark nothing, so no line counts as a heading.
    if (allCapitals)
        return false;
    // "EXAMINATION BY MR. SMITH." fails because of its '.', and "PAGE 5" because of its digit;
    // "CROSS-EXAMINATION" passes.
    if (!text.empty() && text.back() == '.')
        return false;
    if (std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return !hasLowerCaseLetter(text);
}

bool decideAllCapitals(const Transcript& t)
{
    for (const std::string& text : t.lines.lineText) {
        // Lines that hold ";stop&" are ignored when deciding.
        if (text.find(";stop&") != std::string::npos)
            continue;
        if (!hasLowerCaseLetter(text))
            continue;
        // Lower case that comes only from "paren" or "Mc" is tolerated, so "McDONALD" still counts
        // as all capitals. An empty transcript gives true.
        if (text.find("paren") == std::string::npos && text.find("Mc") == std::string::npos)
            return false;
        if (hasLowerCaseLetter(withoutAll(withoutAll(text, "paren"), "Mc")))
            return false;
    }
    return true;
}

int largestLineNumber(const Transcript& t)
{
    double largest = -1;
    // Non-finite numbers are skipped, and the floor makes 25.5 count as 25; the result is -1 when
    // no number is finite, and the cap keeps it inside int.
    for (double number : t.lines.lineNumber)
        if (std::isfinite(number))
            largest = std::max(largest, std::floor(number));
    return int(std::min(largest, 2.0e9));
}

void assignLineKinds(Transcript& t)
{
    LineTable& lines = t.lines;
    char kind = 0;
    // The kind carries over unlabelled lines, "THE WITNESS:" counts as an answer, and any other
    // speaker ends a Q/A run. Lines Q:, none, MR. X:, none get Q, Q, 0, 0.
    for (int i = 0; i < t.lineCount(); ++i) {
        if (lines.lineDm[i] == "Q:")
            kind = 'Q';
        else if (lines.lineDm[i] == "A:" || lines.lineSpeaker[i] == "THE WITNESS:")
            kind = 'A';
        else if ((kind == 'Q' || kind == 'A') && !lines.lineSpeaker[i].empty())
            kind = 0;
        lines.lineKind[i] = kind;
    }
}

void finishLoadTranscript(Transcript& t, const FinishLoadOptions& options)
{
    const int n = t.lineCount();
    if (t.linesPerPage < 0)
        t.linesPerPage = largestLineNumber(t);
    if (t.firstSpokenLine < 0 && n > 0)
        t.firstSpokenLine = chooseFirstSpokenLine(t);
    // A stored first spoken line past the end is clamped to the last line.
    if (t.firstSpokenLine >= n)
        t.firstSpokenLine = n > 0 ? n - 1 : -1;

    identifyLabels(t);

    // Rebuilt from lineFirstWord after the label words are gone; a line with no words gets last =
    // first - 1.
    for (int i = 0; i < n; ++i)
        t.lines.lineLastWord[i] = nextFirstWord(t, i) - 1;
    t.firstSpokenWord = -1;
    if (t.firstSpokenLine >= 0) {
        int w = t.lines.lineFirstWord[t.firstSpokenLine];
        // A line whose run starts at wordCount or is negative gives -1.
        t.firstSpokenWord = w >= 0 && w < t.wordCount() ? w : -1;
    }

    // Only a time above 0 counts, so a transcript whose times are all 0 or -1 is treated as
    // untimed.
    bool anyWordTime = std::any_of(t.words.wordTime.begin(), t.words.wordTime.end(), [](Ms ms) { return ms > 0; });
    if (!anyWordTime && options.interpolateWordTimes)
        options.interpolateWordTimes(t);

    assignLineKinds(t);
    t.allCapitals = decideAllCapitals(t);
    // This runs after allCapitals is set, because the heading test reads it.
    finishLineTexts(t);
}

void finishLineTexts(Transcript& t)
{
    static constexpr std::array<std::string_view, 8> tags = {
        "<paren>", "&#60;paren&#62;", "</paren>", "&#60;/paren&#62;",
        "<stop>",  "&#60;stop&#62;",  "</stop>",  "&#60;/stop&#62;"};
    const int n = t.lineCount();
    for (int l = 0; l < n; ++l) {
        std::string& text = t.lines.lineText[std::size_t(l)];
        std::erase(text, '\r');
        std::erase(text, '\n');
        // Paren and stop tags are removed in both their raw and their escaped forms.
        for (auto tag : tags)
            for (auto pos = text.find(tag); pos != std::string::npos; pos = text.find(tag, pos)) text.erase(pos, tag.size());
    }
    for (int l = 0; l < n; ++l) {
        auto li = std::size_t(l);
        int next = l + 1 < n ? t.lines.lineFirstWord[li + 1] : t.wordCount();
        bool noWords = t.lines.lineFirstWord[li] == next;
        // Lines with no words, and headings, get playback character 'F'.
        if (noWords || isHeadingLine(t.lines.lineText[li], t.allCapitals)) t.lines.linePbk[li] = 'F';
    }
    // The rest runs only when lines exist and no first spoken line is set yet.
    if (t.firstSpokenLine >= 0 || n == 0) return;
    int first = -1;
    for (int l = 1; l < n && first < 0; ++l) {
        auto li = std::size_t(l);
        // Unlike chooseFirstSpokenLine, this one ignores a rise that comes from an untimed line,
        // and it looks for the videographer in the speaker label rather than in the text.
        if (t.lines.lineTime[li - 1] != kNoTime && t.lines.lineTime[li] > t.lines.lineTime[li - 1]) first = l - 1;
    }
    for (int l = 0; l < n && first < 0; ++l) {
        auto li = std::size_t(l);
        const std::string& speaker = t.lines.lineSpeaker[li];
        if (speaker.find("VIDEOGRAPHER:") != std::string::npos && hasLowerCaseLetter(t.lines.lineText[li])) first = l;
    }
    if (first < 0) return;
    t.firstSpokenLine = first;
    t.firstSpokenWord = t.lines.lineFirstWord[std::size_t(first)];
}

}  // namespace qm
