/*
 * Keeps a transcript's per-word suppression marks and a list of REDACTION records in step. Each
 * record stores page:line:word positions and times; wordSpanOf maps a record back to word indexes,
 * and makeRedaction builds one from an index range. Suppressing adds marks and a record.
 * Unsuppressing clears marks, refreshes the line flags, then dropRecordsTouching removes
 * overlapping records and re-records any words that stay marked. toggleSuppressRecorded captures
 * the changed marks and both region lists in a SuppressionChange, whose apply puts back either
 * side.
 */
#include "clips/suppressed_regions.h"

#include <algorithm>
#include <limits>

#include "clips/word_positions.h"

namespace qm {

namespace {

// Inclusive at both ends.
bool within(int value, int low, int high) { return value >= low && value <= high; }

// Whether a record's word span and the words low..high share a word; an end
// that exists nowhere (-1) still counts through the other tests.
bool spanTouches(const WordSpan& span, int low, int high)
{
    // The last two tests catch a span that encloses low..high: span 5..20 touches words 8..9
    // though neither of its ends lies in 8..9. With a span of -1..12 and words 10..15, the second
    // test still matches.
    return within(span.first, low, high) || within(span.last, low, high) ||
           within(low, span.first, span.last) || within(high, span.first, span.last);
}

// Returns -1 when the page and line are not found. The word number counts from 1 within its line,
// so word 1 on a line whose first word is index 40 gives 40. It is not checked against the line's
// length.
int wordIndexOf(const Transcript& transcript, std::int32_t page, std::int32_t line, std::int32_t word)
{
    int index = findLine(transcript, page, line);
    if (index < 0)
        return -1;
    // Positions come from package files too: keep absurd ones from overflowing.
    long long w = static_cast<long long>(transcript.lines.lineFirstWord[index]) + word - 1;
    return int(std::clamp<long long>(w, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Either end is -1 when its line does not exist.
WordSpan wordSpanOf(const Transcript& transcript, const REDACTION& region)
{
    return {wordIndexOf(transcript, region.startPage, region.startLine, region.startWord),
            wordIndexOf(transcript, region.endPage, region.endLine, region.endWord)};
}

// Expects valid indexes with w1 <= w2. The stored word numbers count from 1 within their lines.
REDACTION makeRedaction(const Transcript& transcript, int w1, int w2)
{
    const WordTable& words = transcript.words;
    const LineTable& lines = transcript.lines;
    REDACTION r;
    r.startTime = words.wordTime[w1];
    // A word stamped before the first one would give a region that ends before it
    // starts; step back to a word that ends at or after the start.
    int last = w2;
    Ms end = words.wordEndTime[last];
    // Example: start time 5000 and w2 ending at 4800 step back through earlier words until one
    // ends at or after 5000, or word 0 is reached. Only the time moves; endWord still names w2.
    while (words.wordTime[w1] > end && last > 0)
        end = words.wordEndTime[--last];
    r.endTime = end;
    int startLine = transcript.lineOfWord(w1);
    int endLine = transcript.lineOfWord(w2);
    r.startPage = lines.linePage[startLine];
    r.startLine = std::int32_t(lines.lineNumber[startLine]);
    r.startWord = w1 - lines.lineFirstWord[startLine] + 1;
    r.endPage = lines.linePage[endLine];
    r.endLine = std::int32_t(lines.lineNumber[endLine]);
    r.endWord = w2 - lines.lineFirstWord[endLine] + 1;
    return r;
}

// Only sets marks and never clears any. Records with an end that cannot be located are skipped,
// and spans are cut at the last word.
void SuppressedRegions::applyToWords(Transcript& transcript) const
{
    int count = transcript.wordCount();
    for (const REDACTION& region : regions_) {
        WordSpan span = wordSpanOf(transcript, region);
        if (span.first < 0 || span.last < 0)
            continue;
        int first = std::max(span.first, 0);
        int last = std::min(span.last, count - 1);
        for (int w = first; w <= last; ++w)
            transcript.words.wordSuppressed[w] = 1;
    }
    refreshSuppressedLines(transcript);
}

SuppressToggle SuppressedRegions::toggleSuppressSelection(Transcript& transcript, int w1, int w2)
{
    int count = transcript.wordCount();
    // Anything past the last word is cut back to it; a w2 below w1 collapses to the single word
    // w1.
    if (count == 0 || transcript.lineCount() == 0 || w1 < 0 || w1 >= count)
        return SuppressToggle::Nothing;
    w2 = std::clamp(w2, w1, count - 1);
    const auto& marks = transcript.words.wordSuppressed;
    bool allSuppressed = std::all_of(marks.begin() + w1, marks.begin() + w2 + 1,
                                     [](std::uint8_t m) { return m != 0; });
    // A single unmarked word in the range makes the whole range suppressed rather than
    // unsuppressed.
    if (allSuppressed)
        unsuppress(transcript, w1, w2);
    else
        suppress(transcript, w1, w2);
    modified_ = true;
    return allSuppressed ? SuppressToggle::Unsuppressed : SuppressToggle::Suppressed;
}

void SuppressedRegions::suppress(Transcript& transcript, int w1, int w2)
{
    for (int w = w1; w <= w2; ++w)
        transcript.words.wordSuppressed[w] = 1;
    // A new record is appended even when the range overlaps existing ones, so records may overlap.
    regions_.push_back(makeRedaction(transcript, w1, w2));
    refreshSuppressedLines(transcript);
}

void SuppressedRegions::unsuppress(Transcript& transcript, int w1, int w2)
{
    WordTable& words = transcript.words;
    int count = transcript.wordCount();
    // The whole run that begins at w1 is cleared, silence markers inside it included.
    int runEnd = w1;
    // Walks forward from w1 through marked words and silence markers until a word is neither,
    // clearing marks as it goes, so this can clear words past w2. Example: marks on w1..w1+9 with
    // a silence marker at w1+4 clear all ten.
    for (int w = w1; w < count && (words.wordSuppressed[w] || words.wordSilence[w]); ++w) {
        words.wordSuppressed[w] = 0;
        runEnd = w;
    }
    // Extending to w2 makes records touching any part of the selection go, even if the run ended
    // earlier.
    runEnd = std::max(runEnd, w2);
    refreshSuppressedLines(transcript);
    // Marks must be cleared before this call, since it re-records the words of removed records
    // that are still marked.
    dropRecordsTouching(transcript, w1, runEnd);
}

bool SuppressedRegions::suppressRange(Transcript& transcript, int w1, int w2)
{
    int count = transcript.wordCount();
    if (count == 0 || w1 < 0 || w1 >= count)
        return false;
    w2 = std::clamp(w2, w1, count - 1);
    const auto& marks = transcript.words.wordSuppressed;
    // Nothing changes and modified_ stays as it was when every word is already marked.
    if (std::all_of(marks.begin() + w1, marks.begin() + w2 + 1, [](std::uint8_t m) { return m != 0; }))
        return false;
    suppress(transcript, w1, w2);
    modified_ = true;
    return true;
}

bool SuppressedRegions::unsuppressRange(Transcript& transcript, int w1, int w2)
{
    int count = transcript.wordCount();
    if (count == 0 || w1 < 0 || w1 >= count)
        return false;
    w2 = std::clamp(w2, w1, count - 1);
    auto& marks = transcript.words.wordSuppressed;
    if (std::none_of(marks.begin() + w1, marks.begin() + w2 + 1, [](std::uint8_t m) { return m != 0; }))
        return false;
    // Unlike unsuppress, this clears exactly w1..w2, not the whole run.
    std::fill(marks.begin() + w1, marks.begin() + w2 + 1, std::uint8_t(0));
    refreshSuppressedLines(transcript);
    dropRecordsTouching(transcript, w1, w2);
    modified_ = true;
    return true;
}

void SuppressedRegions::dropRecordsTouching(const Transcript& transcript, int low0, int high0)
{
    const WordTable& words = transcript.words;
    int count = transcript.wordCount();
    // Records that share a word with low0..high0 go. Words they covered that are
    // still marked must stay recorded, or the export would play what the view hides.
    std::vector<WordSpan> removed;
    // Walks backward so that erasing does not shift records not yet visited.
    for (int i = int(regions_.size()) - 1; i >= 0; --i) {
        WordSpan span = wordSpanOf(transcript, regions_[i]);
        if (spanTouches(span, low0, high0)) {
            removed.push_back(span);
            regions_.erase(regions_.begin() + i);
        }
    }
    // low..high covers the union of the removed spans, cut at the last word; spans with an unknown
    // start or reversed ends are left out.
    int low = count, high = -1;
    for (const WordSpan& span : removed)
        if (span.first >= 0 && span.last >= span.first) {
            low = std::min(low, span.first);
            high = std::max(high, std::min(span.last, count - 1));
        }
    if (high < low)
        return;
    // Still-suppressed words of the removed records that no remaining record covers.
    std::vector<std::uint8_t> orphan(std::size_t(high - low + 1), 0);
    for (const WordSpan& span : removed) {
        if (span.first < 0 || span.last < span.first)
            continue;
        for (int w = span.first; w <= std::min(span.last, count - 1); ++w)
            orphan[w - low] = words.wordSuppressed[w];
    }
    for (const REDACTION& region : regions_) {
        WordSpan span = wordSpanOf(transcript, region);
        if (span.first < 0 || span.last < 0)
            continue;
        for (int w = std::max(span.first, low); w <= std::min(span.last, high); ++w)
            orphan[w - low] = 0;
    }
    // Each run of orphaned words becomes a new record. Example: a removed record over 10..30 with
    // 15..18 cleared gives records 10..14 and 19..30.
    for (int w = low; w <= high;) {
        if (!orphan[w - low]) {
            ++w;
            continue;
        }
        int start = w;
        while (w <= high && orphan[w - low])
            ++w;
        regions_.push_back(makeRedaction(transcript, start, w - 1));
    }
}

// Uses the same range cutting as the toggle, so the label names what the toggle will do.
std::string suppressMenuText(const Transcript& transcript, int w1, int w2)
{
    int count = transcript.wordCount();
    if (count == 0 || w1 < 0 || w1 >= count)
        return "Suppress Selection";
    w2 = std::clamp(w2, w1, count - 1);
    for (int w = w1; w <= w2; ++w)
        if (!transcript.words.wordSuppressed[w])
            return "Suppress Selection";
    return "Unsuppress Selection";
}

// Returns the display row count: each run of consecutive suppressed lines shares one row. Flags
// 0,1,1,1,0 give 3 rows.
int refreshSuppressedLines(Transcript& transcript)
{
    LineTable& lines = transcript.lines;
    const auto& marks = transcript.words.wordSuppressed;
    int lineCount = transcript.lineCount();
    int wordCount = transcript.wordCount();
    lines.lineSuppressed.resize(std::size_t(lineCount));
    // Word-less lines before the first spoken line never count as suppressed.
    int spokenLine = std::max(transcript.firstSpokenLine, 0);
    if (transcript.firstSpokenWord >= 0 && transcript.firstSpokenWord < wordCount)
        spokenLine = transcript.lineOfWord(transcript.firstSpokenWord);

    for (int line = 0; line < lineCount; ++line) {
        int first = std::max(lines.lineFirstWord[line], 0);
        int end = lineWordEnd(transcript, line);
        bool suppressed = false;
        // A line with words is suppressed only when every one of its words is marked.
        if (end > first) {
            suppressed = true;
            for (int w = first; w < end && suppressed; ++w)
                suppressed = marks[w] != 0;
        } else if (line >= spokenLine && wordCount > 0) {
            // A line without words lies inside a region when the words on either side do.
            int before = std::clamp(first - 1, 0, wordCount - 1);
            int after = std::clamp(first, 0, wordCount - 1);
            suppressed = marks[before] && marks[after];
        }
        lines.lineSuppressed[line] = suppressed;
    }

    int rows = 0;
    for (int line = 0; line < lineCount; ++line)
        if (!(line > 0 && lines.lineSuppressed[line] && lines.lineSuppressed[line - 1])) ++rows;
    return rows;
}

int nextUnsuppressedWord(const Transcript& transcript, int w)
{
    int count = transcript.wordCount();
    if (w < 0)
        w = 0;
    if (w >= count)
        return count;
    const WordTable& words = transcript.words;
    // Besides suppressed words and silence markers, words stamped earlier than w are skipped.
    // Returns count when none is found.
    Ms from = words.wordTime[w];
    for (int i = w; i < count; ++i)
        if (!words.wordSuppressed[i] && !words.wordSilence[i] && words.wordTime[i] >= from)
            return i;
    return count;
}

SuppressionChange toggleSuppressRecorded(Transcript& transcript, SuppressedRegions& regions, int w1, int w2)
{
    SuppressionChange change;
    change.regionsBefore = regions.regions();
    // A full copy, compared below with the marks after the toggle.
    std::vector<std::uint8_t> before = transcript.words.wordSuppressed;
    change.kind = regions.toggleSuppressSelection(transcript, w1, w2);
    if (change.kind == SuppressToggle::Nothing)
        return change;
    const auto& after = transcript.words.wordSuppressed;
    // Only the stretch of marks that differs is kept.
    auto first = std::mismatch(before.begin(), before.end(), after.begin()).first;
    auto last = std::mismatch(before.rbegin(), before.rend(), after.rbegin()).first;
    std::size_t begin = std::size_t(first - before.begin());
    std::size_t end = before.size() - std::size_t(last - before.rbegin());
    if (begin < end) {
        change.firstWord = int(begin);
        change.marksBefore.assign(before.begin() + std::ptrdiff_t(begin), before.begin() + std::ptrdiff_t(end));
        change.marksAfter.assign(after.begin() + std::ptrdiff_t(begin), after.begin() + std::ptrdiff_t(end));
    }
    change.regionsAfter = regions.regions();
    return change;
}

void SuppressionChange::apply(Transcript& transcript, SuppressedRegions& regions, bool after) const
{
    const auto& marks = after ? marksAfter : marksBefore;
    auto& words = transcript.words.wordSuppressed;
    // A transcript that changed its word count meanwhile is not written past its end.
    if (std::size_t(firstWord) + marks.size() <= words.size())
        std::copy(marks.begin(), marks.end(), words.begin() + firstWord);
    // The region list is replaced whole, and the line flags are then recomputed from the restored
    // marks.
    regions.replaceRegions(after ? regionsAfter : regionsBefore);
    refreshSuppressedLines(transcript);
}

}  // namespace qm
