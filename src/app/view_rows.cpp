/*
 * Renders the transcript view as one text buffer with a row per shown line, plus a blank row after
 * each when double-spaced. It keeps indexes that tie lines, rows and words to byte offsets in that
 * buffer. A row is a prefix (playback mark, page label, line number, time, speaker) followed by
 * the words. Each run of suppressed lines collapses into a single kSuppressedRow. buildViewRows
 * builds everything, while rebuildViewRows and rebuildRowsOfWords rebuild only the affected lines,
 * splice them in and shift later offsets. The remaining functions turn offsets and scores into
 * selections, scroll plans and colour bands.
 */
#include "app/view_rows.h"

#include "transcript/transcript_loading.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace qm {

// Line and any value outside the enumerators both give "Line".
const char* highlightingTypeText(HighlightingType type)
{
    switch (type) {
    case HighlightingType::None: return "None";
    case HighlightingType::Word: return "Word";
    case HighlightingType::ThreeLines: return "3 Lines";
    case HighlightingType::Line: break;
    }
    return "Line";
}

std::string timeColumnText(Ms time)
{
    // Negative times show as zero; 3723004 ms gives "01:02:03.004". Hours are not wrapped and can
    // run past two digits.
    long long t = std::max<long long>(0, time);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", t / 3600000, t / 60000 % 60, t / 1000 % 60,
                  t % 1000);
    return buf;
}

std::string clockText(Ms time)
{
    // Same fields without milliseconds; 3723004 ms gives "01:02:03".
    long long t = std::max<long long>(0, time);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", t / 3600000, t / 60000 % 60, t / 1000 % 60);
    return buf;
}

namespace {

int digitCount(long long n)
{
    int digits = 1;
    // The value is negated first, so -123 counts as 3 digits; the sign is not counted.
    for (n = n < 0 ? -n : n; n >= 10; n /= 10) ++digits;
    return digits;
}

bool isWholeNumber(double n) { return std::floor(n) == n; }

/// One past the last word that belongs to line L (silence markers after the
/// line's last word included).
int wordsEnd(const Transcript& t, int line)
{
    const auto& first = t.lines.lineFirstWord;
    // A line's words end at the next line's first word, or at the word count for the last line. An
    // end outside the table is clamped to the word count.
    int end = line + 1 < t.lineCount() ? first[std::size_t(line) + 1] : t.wordCount();
    if (end < 0 || end > t.wordCount()) end = t.wordCount();
    return end;
}

/// Appends the words part of a row; records each word's range relative to the
/// start of `out` when `starts` is given.
void appendWords(const Transcript& t, int line, bool showSilence, std::string& out, std::int32_t base,
                 std::vector<std::int32_t>* starts, std::vector<std::int32_t>* ends, int wordBase = 0)
{
    const auto& w = t.words;
    int first = t.lines.lineFirstWord[std::size_t(line)];
    int end = wordsEnd(t, line);
    // A negative first word, or one at or past the end, means the line has no words in the table.
    if (first < 0 || first >= end) {
        // A line without words in the table still shows its text.
        const std::string& text = t.lines.lineText[std::size_t(line)];
        if (!text.empty()) {
            out += text;
            out += ' ';
        }
        return;
    }
    std::int32_t runStart = -1;  // start of the "***" of the current suppressed run
    for (int i = first; i < end; ++i) {
        auto si = std::size_t(i);
        // `starts` and `ends` are indexed from wordBase, so a partial build can size them from its
        // own first word.
        auto slot = std::size_t(i - wordBase);
        // Consecutive suppressed words share one "*** ", and each word of the run maps to those
        // three characters.
        if (w.wordSuppressed[si]) {
            if (runStart < 0) {
                runStart = base + std::int32_t(out.size());
                out += "*** ";
            }
            if (starts) {
                (*starts)[slot] = runStart;
                (*ends)[slot] = runStart + 3;
            }
            continue;
        }
        runStart = -1;
        // Silence markers show as "* " only with showSilence. A hidden marker gets no range, and
        // its slot keeps whatever it held (-1 in a fresh build).
        if (w.wordSilence[si]) {
            if (!showSilence) continue;
            if (starts) {
                (*starts)[slot] = base + std::int32_t(out.size());
                (*ends)[slot] = (*starts)[slot] + 1;
            }
            out += "* ";
            continue;
        }
        if (starts) {
            (*starts)[slot] = base + std::int32_t(out.size());
            (*ends)[slot] = (*starts)[slot] + std::int32_t(w.wordText[si].size());
        }
        out += w.wordText[si];
        out += ' ';
    }
}

std::string lineDisplayPrefix(const Transcript& t, int line, const ViewOptions& o, int& lastPageShown)
{
    auto l = std::size_t(line);
    // Any columnFactor other than 1 doubles the column widths below.
    const int factor = o.columnFactor == 1 ? 1 : 2;
    std::string out;
    if (o.showPlaybackChar) {
        // Each listed playback character is padded so that the page column lines up: 'M' gets two
        // blanks, 'T' and 'F' three, 'I' four, and any other character none.
        char pbk = t.lines.linePbk[l];
        out += pbk;
        switch (pbk) {
        case 'M': out += "  "; break;
        case 'T':
        case 'F': out += "   "; break;
        case 'I': out += "    "; break;
        default: break;
        }
    }
    int page = t.lines.linePage[l];
    // The label appears only when the page differs from the last labelled row; otherwise blanks
    // keep the column. At factor 1, page 12 gives "Page 12" plus 3 blanks, 10 characters, the same
    // as the blank case.
    if (page != lastPageShown) {
        out += "Page " + std::to_string(page);
        int digits = digitCount(page);
        int blanks = factor == 1 ? 5 - digits : 11 - 2 * digits;
        out.append(std::size_t(std::max(0, blanks)), ' ');
        lastPageShown = page;
    } else {
        out.append(std::size_t(10 * factor), ' ');
    }
    double number = t.lines.lineNumber[l];
    bool whole = isWholeNumber(number);
    // A whole line number is right-aligned in 8 columns (16 at factor 2). A fractional one shows
    // no number, only 1 or 9 blanks, and also gets no time below.
    if (whole) {
        std::string text = DoubleToString(number);
        out.append(std::size_t(std::max<int>(0, (8 - int(text.size())) * factor)), ' ');
        out += text;
    } else {
        out.append(factor == 1 ? 1 : 9, ' ');
    }
    // A gap keeps the time, a speaker label or the first word off the line number.
    out.append(std::size_t(factor), ' ');
    if (o.showTimestamps && whole) {
        std::string time = timeColumnText(t.lines.lineTime[l]);
        out += time;
        // The time is padded toward 13 columns. For times under 100 hours timeColumnText gives 12
        // characters, so one blank follows at factor 1.
        out.append(std::size_t(std::max<int>(0, (13 - int(time.size())) * factor)), ' ');
    }
    const std::string& speaker = t.lines.lineSpeaker[l];
    if (!speaker.empty()) out += speaker + ' ';
    const std::string& dm = t.lines.lineDm[l];
    // The dm text gets a blank on each side.
    if (!dm.empty()) out += ' ' + dm + ' ';
    return out;
}

}  // namespace


// Reads and updates lastPageShown, so calling this for each line in order reproduces the page
// labels of the full view.
std::string lineDisplayText(const Transcript& t, int line, const ViewOptions& o, int& lastPageShown)
{
    std::string out = lineDisplayPrefix(t, line, o, lastPageShown);
    appendWords(t, line, o.showSilence, out, 0, nullptr, nullptr);
    return out;
}

// rowStart holds one entry more than there are rows (the end of the text), so the search leaves
// out that entry and the result is clamped. With rowStart {0,10,20}, offset 10 gives row 1, and
// offsets past 20 also give row 1.
int ViewRows::rowAt(std::int32_t offset) const
{
    if (rowStart.size() < 2) return 0;
    auto it = std::upper_bound(rowStart.begin(), rowStart.end() - 1, offset);
    int r = int(it - rowStart.begin()) - 1;
    return std::clamp(r, 0, rowCount() - 1);
}

namespace {

/// The first word of line `line` and on (the words of lines [line, ...) start here).
int wordsStart(const Transcript& t, int line)
{
    // Past the last line no words remain, so the word count is returned. A line whose first word
    // is out of range starts where its own range ends, at the next line's first word.
    if (line >= t.lineCount()) return t.wordCount();
    int first = t.lines.lineFirstWord[std::size_t(line)];
    return first < 0 || first > t.wordCount() ? wordsEnd(t, line) : first;
}

/// The rows of lines [firstLine, endLine) as if the whole view were built,
/// `lastPageShown` being the state of the rows before them. Offsets start at
/// 0; lineRow and the word ranges are indexed from firstLine and wordBase.
ViewRows buildRowsOfLines(const Transcript& t, const ViewOptions& o, int firstLine, int endLine, int lastPageShown)
{
    // The word arrays cover only the words of these lines and start at -1.
    ViewRows rows;
    rows.doubleSpace = o.doubleSpace;
    const int wordBase = wordsStart(t, firstLine);
    const int wordLimit = endLine < t.lineCount() ? wordsStart(t, endLine) : t.wordCount();
    rows.lineRow.assign(std::size_t(endLine - firstLine), 0);
    rows.wordStart.assign(std::size_t(std::max(0, wordLimit - wordBase)), -1);
    rows.wordEnd.assign(rows.wordStart.size(), -1);
    rows.rowStart.reserve(std::size_t(endLine - firstLine) * (o.doubleSpace ? 2 : 1) + 1);
    rows.rowLine.reserve(rows.rowStart.capacity());
    rows.text.reserve(std::size_t(endLine - firstLine) * 64);

    // The row of the suppressed region now open; every line of the run points to it.
    int regionRow = -1;
    auto endRow = [&] { rows.text += '\n'; };
    for (int l = firstLine; l < endLine; ++l) {
        auto li = std::size_t(l);
        auto slot = std::size_t(l - firstLine);
        if (t.lines.lineSuppressed[li]) {
            // A region row also opens at the first line of the piece. rebuildViewRows widens its
            // range back to the start of a run, so a run is never split across two region rows.
            if (l == firstLine || !t.lines.lineSuppressed[li - 1]) {
                regionRow = int(rows.rowStart.size());
                rows.rowStart.push_back(std::int32_t(rows.text.size()));
                rows.rowLine.push_back(l);
                rows.text += kSuppressedRow;
                endRow();
                if (o.doubleSpace) {
                    rows.rowStart.push_back(std::int32_t(rows.text.size()));
                    // The blank row of double spacing belongs to no line (-1).
                    rows.rowLine.push_back(-1);
                    endRow();
                }
            }
            rows.lineRow[slot] = regionRow;
            // The words of a hidden line select the region row.
            int rs = rows.rowStart[std::size_t(regionRow)];
            // Words of a hidden line map onto the marker text of the region row, so selecting one
            // highlights the marker.
            for (int w = std::max(0, t.lines.lineFirstWord[li]); w < wordsEnd(t, l); ++w) {
                rows.wordStart[std::size_t(w - wordBase)] = rs;
                rows.wordEnd[std::size_t(w - wordBase)] = rs + std::int32_t(kSuppressedRow.size());
            }
            continue;
        }
        rows.lineRow[slot] = int(rows.rowStart.size());
        rows.rowStart.push_back(std::int32_t(rows.text.size()));
        rows.rowLine.push_back(l);
        rows.text += lineDisplayPrefix(t, l, o, lastPageShown);
        appendWords(t, l, o.showSilence, rows.text, 0, &rows.wordStart, &rows.wordEnd, wordBase);
        endRow();
        if (o.doubleSpace) {
            rows.rowStart.push_back(std::int32_t(rows.text.size()));
            rows.rowLine.push_back(-1);
            endRow();
        }
    }
    // A closing entry holding the text length ends the last row, so row r spans rowStart[r] up to
    // rowStart[r + 1].
    rows.rowStart.push_back(std::int32_t(rows.text.size()));
    return rows;
}

/// Replaces v[from, to) by `with`.
template <class T>
void spliceVector(std::vector<T>& v, std::size_t from, std::size_t to, const std::vector<T>& with)
{
    // Overwrites the shared part in place, then inserts the rest of `with` or erases the rest of
    // the old range. For v = {a,b,c,d}, replacing [1,3) with {x} gives {a,x,d}.
    std::size_t common = std::min(to - from, with.size());
    std::copy(with.begin(), with.begin() + std::ptrdiff_t(common), v.begin() + std::ptrdiff_t(from));
    if (with.size() > common)
        v.insert(v.begin() + std::ptrdiff_t(from + common), with.begin() + std::ptrdiff_t(common), with.end());
    else
        v.erase(v.begin() + std::ptrdiff_t(from + common), v.begin() + std::ptrdiff_t(to));
}

}  // namespace

ViewRows buildViewRows(const Transcript& t, const ViewOptions& o)
{
    // -1 stands for "no label shown yet", so the first shown line is labelled.
    return buildRowsOfLines(t, o, 0, t.lineCount(), -1);
}

RowSplice rebuildRowsOfWords(ViewRows& rows, const Transcript& t, const ViewOptions& o, int firstWord, int endWord,
                             const std::vector<std::uint8_t>& oldLineSuppressed)
{
    // The range starts empty (first = lineCount, end = 0) and only widens.
    int first = t.lineCount(), end = 0;
    if (endWord > firstWord && t.wordCount() > 0) {
        // Word indexes are clamped into the word table before they are mapped to lines.
        first = t.lineOfWord(std::clamp(firstWord, 0, t.wordCount() - 1));
        end = t.lineOfWord(std::clamp(endWord - 1, 0, t.wordCount() - 1)) + 1;
    }
    // Lines without words follow the words around them.
    const auto& now = t.lines.lineSuppressed;
    // Old and current line flags are compared from both ends, and the range grows to cover every
    // line from the first difference to the last one.
    auto differ = std::mismatch(now.begin(), now.end(), oldLineSuppressed.begin(), oldLineSuppressed.end());
    if (differ.first != now.end()) {
        auto back = std::mismatch(now.rbegin(), now.rend(), oldLineSuppressed.rbegin(), oldLineSuppressed.rend());
        first = std::min(first, int(differ.first - now.begin()));
        end = std::max(end, int(now.size()) - int(back.first - now.rbegin()));
    }
    // Nothing changed, so the splice is empty and the rows are untouched.
    if (end <= first) return {};
    return rebuildViewRows(rows, t, o, first, end, oldLineSuppressed);
}

RowSplice rebuildViewRows(ViewRows& rows, const Transcript& t, const ViewOptions& o, int firstLine, int endLine,
                          const std::vector<std::uint8_t>& oldLineSuppressed)
{
    const int lineCount = t.lineCount();
    const auto& now = t.lines.lineSuppressed;
    // Only called with l >= 1. oldLineSuppressed is indexed by current line numbers, so it needs
    // at least as many entries as there are lines.
    auto runs = [&](int l) {  // lines l - 1 and l share a region row, before or after
        return (now[std::size_t(l)] && now[std::size_t(l) - 1]) ||
               (oldLineSuppressed[std::size_t(l)] && oldLineSuppressed[std::size_t(l) - 1]);
    };
    firstLine = std::clamp(firstLine, 0, lineCount);
    // firstLine then steps back while it continues a suppressed run, old or new, so the piece
    // starts at the run's first line and rebuilds its region row whole.
    endLine = std::clamp(endLine, firstLine, lineCount);
    while (firstLine > 0 && firstLine < lineCount && runs(firstLine)) --firstLine;
    // The page label of a row depends on the page of the last row shown before it.
    int lastPageShown = -1;
    // The page state before the range comes from the nearest unsuppressed line, because a region
    // row shows no label.
    for (int l = firstLine - 1; l >= 0; --l) {
        if (!now[std::size_t(l)]) {
            lastPageShown = t.lines.linePage[std::size_t(l)];
            break;
        }
    }
    // pageAfter is the page of the last labelled line in the range, i.e. the label state the
    // following line will see.
    int pageAfter = lastPageShown;
    for (int l = firstLine; l < endLine; ++l)
        if (!now[std::size_t(l)]) pageAfter = t.lines.linePage[std::size_t(l)];
    // Go on while the next line joins a region row, or would show its page label differently.
    while (endLine < lineCount) {
        // A later line that continues a run, old or new, is pulled into the piece.
        if (runs(endLine)) {
            ++endLine;
            continue;
        }
        // A suppressed line that starts a new run shows no label, so nothing past it can change.
        if (now[std::size_t(endLine)]) break;
        int row = rows.lineRow[std::size_t(endLine)];
        int none = -1;
        std::string_view shown = rows.row(row);
        // With no page shown (-1) the prefix always has a label. The row starts with it exactly
        // when the line was labelled before; once that matches whether it needs a label now, the
        // scan stops.
        std::string labelled = lineDisplayPrefix(t, endLine, o, none);
        bool hadLabel = shown.substr(0, labelled.size()) == labelled;
        bool hasLabel = t.lines.linePage[std::size_t(endLine)] != pageAfter;
        if (hadLabel == hasLabel) break;
        pageAfter = t.lines.linePage[std::size_t(endLine)];
        ++endLine;
    }

    ViewRows piece = buildRowsOfLines(t, o, firstLine, endLine, lastPageShown);
    // firstRow and endRow are read from the old lineRow. Past the last line they are the row
    // count, which is a valid index because of rowStart's closing entry.
    const int firstRow = firstLine < lineCount ? rows.lineRow[std::size_t(firstLine)] : rows.rowCount();
    const int endRow = endLine < lineCount ? rows.lineRow[std::size_t(endLine)] : rows.rowCount();
    const std::int32_t byteStart = rows.rowStart[std::size_t(firstRow)];
    const std::int32_t byteEnd = rows.rowStart[std::size_t(endRow)];
    // Growth of text and rows: an old span of 120 bytes over 3 rows replaced by 150 bytes over 4
    // rows gives +30 and +1.
    const std::int32_t deltaBytes = std::int32_t(piece.text.size()) - (byteEnd - byteStart);
    const int pieceRows = piece.rowCount();
    const int deltaRows = pieceRows - (endRow - firstRow);

    rows.text.replace(std::size_t(byteStart), std::size_t(byteEnd - byteStart), piece.text);
    // The piece's closing offset is dropped, because the old entry at endRow, once shifted, closes
    // the new span.
    piece.rowStart.pop_back();
    for (auto& start : piece.rowStart) start += byteStart;
    // Shifting happens before the splice, while endRow still indexes the first row after the old
    // span.
    for (std::size_t r = std::size_t(endRow); r < rows.rowStart.size(); ++r) rows.rowStart[r] += deltaBytes;
    spliceVector(rows.rowStart, std::size_t(firstRow), std::size_t(endRow), piece.rowStart);
    spliceVector(rows.rowLine, std::size_t(firstRow), std::size_t(endRow), piece.rowLine);
    for (int l = firstLine; l < endLine; ++l)
        rows.lineRow[std::size_t(l)] = piece.lineRow[std::size_t(l - firstLine)] + firstRow;
    // Lines after the range keep their rows, moved by deltaRows.
    for (int l = endLine; l < lineCount; ++l) rows.lineRow[std::size_t(l)] += deltaRows;
    // The piece's word ranges are local offsets. -1 stays -1, and any other value gets byteStart
    // added.
    const int wordBase = wordsStart(t, firstLine);
    for (std::size_t i = 0; i < piece.wordStart.size(); ++i) {
        auto w = std::size_t(wordBase) + i;
        rows.wordStart[w] = piece.wordStart[i] < 0 ? -1 : piece.wordStart[i] + byteStart;
        rows.wordEnd[w] = piece.wordEnd[i] < 0 ? -1 : piece.wordEnd[i] + byteStart;
    }
    // Words after the piece keep their ranges, moved by deltaBytes.
    for (std::size_t w = std::size_t(wordBase) + piece.wordStart.size(); w < rows.wordStart.size(); ++w) {
        if (rows.wordStart[w] >= 0) rows.wordStart[w] += deltaBytes;
        if (rows.wordEnd[w] >= 0) rows.wordEnd[w] += deltaBytes;
    }
    return {firstLine, endLine, firstRow, endRow, pieceRows};
}

// An out-of-range line or an empty view selects nothing. ThreeLines reaches one shown row on each
// side (two rows when double-spaced, skipping the blank ones), clamped to the view. The end stops
// one byte short of the next row, leaving out the last newline.
TextRange lineSelection(const ViewRows& rows, int line, HighlightingType type)
{
    if (line < 0 || line >= int(rows.lineRow.size()) || rows.rowCount() <= 0) return {};
    int row = rows.lineRow[std::size_t(line)];
    int step = rows.doubleSpace ? 2 : 1;
    int firstRow = row, lastRow = row;
    if (type == HighlightingType::ThreeLines) {
        firstRow = std::max(0, row - step);
        lastRow = std::min(rows.rowCount() - 1, row + step);
    }
    return {rows.rowStart[std::size_t(firstRow)], rows.rowStart[std::size_t(lastRow) + 1] - 1};
}

TextRange wordSelection(const ViewRows& rows, int word, HighlightingType type)
{
    // A word without a range (-1) selects nothing. None gives an empty range at the word's start.
    if (word < 0 || word >= int(rows.wordStart.size())) return {};
    std::int32_t start = rows.wordStart[std::size_t(word)];
    std::int32_t end = rows.wordEnd[std::size_t(word)];
    if (start < 0) return {};
    if (type == HighlightingType::None) end = start;
    return {start, end};
}

namespace {

// Plans a stepped scroll only for moves of 1 to 59 rows. The part of the move within half a screen
// of either end is cut off. With 20 visible rows out of 100, a move from row 5 to row 30 gives
// half 10 and lastTop 89, so 20 steps from row 10. Upward moves give negative steps.
ScrollPlan scrollPlan(int fromRow, int toRow, int visibleRows, int rowCount)
{
    ScrollPlan plan;
    int distance = toRow - fromRow;
    if (distance == 0 || std::abs(distance) >= 60) return plan;
    int half = std::max(0, visibleRows / 2);
    int lastTop = std::max(half, rowCount - half - 1);
    int start = fromRow, stop = toRow;
    if (distance > 0) {
        start = std::max(fromRow, half);
        stop = std::min(toRow, lastTop);
        if (stop <= start) return plan;
    } else {
        start = std::min(fromRow, lastTop);
        stop = std::max(toRow, half);
        if (stop >= start) return plan;
    }
    plan.steps = stop - start;
    plan.firstRow = start;
    return plan;
}

}  // namespace

ScrollPlan lineScrollPlan(int fromRow, int toRow, int visibleRows, int rowCount)
{
    ScrollPlan plan = scrollPlan(fromRow, toRow, visibleRows, rowCount);
    if (plan.steps == 0) return plan;
    // The delay spreads about 100 ms over the steps, clamped to 10 to 30 ms per step: 20 steps
    // give 10 ms and 4 steps give 25 ms. Only line plans set a 75 ms budget.
    plan.delayMs = std::clamp(100 / std::abs(plan.steps), 10, 30);
    plan.budgetMs = 75;
    return plan;
}

ScrollPlan wordScrollPlan(int fromRow, int toRow, int visibleRows, int rowCount)
{
    ScrollPlan plan = scrollPlan(fromRow, toRow, visibleRows, rowCount);
    if (plan.steps == 0) return plan;
    // Same delay as for lines but with no upper limit: 2 steps give 50 ms.
    plan.delayMs = std::max(10, 100 / std::abs(plan.steps));
    return plan;
}

int centredTopRow(int row, int visibleRows, int rowCount)
{
    // Centres the row, then clamps so the top is never below 0 and never past the last full
    // screen. Row 95 of 100 with 20 visible gives top 80.
    int top = row - visibleRows / 2;
    return std::clamp(top, 0, std::max(0, rowCount - visibleRows));
}

int scoreBand(double score, double high, double low)
{
    // High is tested first, so if low exceeds high, band 1 never occurs.
    if (score >= high) return 2;
    if (score >= low) return 1;
    return 0;
}

double wordColorScore(const Transcript& t, int word, bool movingAverage, int window)
{
    const auto& scores = t.words.wordScore;
    // The window starts half a window before the word and spans window + 1 words unless the end of
    // the table cuts it. Window 4 at word 10 averages words 8 to 12.
    if (!movingAverage || window <= 0) return scores[std::size_t(word)];
    int s = std::max(0, word - window / 2);
    int e = std::min(s + window, t.wordCount() - 1);
    double sum = 0;
    for (int i = s; i <= e; ++i) sum += scores[std::size_t(i)];
    return e >= s ? sum / (e - s + 1) : scores[std::size_t(word)];
}

}  // namespace qm

namespace qm {

std::vector<std::int8_t> wordScoreBands(const std::vector<double>& scores, double high, double low,
                                        bool movingAverage, int window, ProgressSink& progress)
{
    const int count = int(scores.size());
    std::vector<std::int8_t> bands(scores.size());
    // Running sums give each window's mean in constant time (wordColorScore's window).
    std::vector<double> sums(scores.size() + 1, 0.0);
    for (int w = 0; w < count; ++w) sums[std::size_t(w) + 1] = sums[std::size_t(w)] + scores[std::size_t(w)];
    progress.setCaption("Coloring Words");
    for (int w = 0; w < count; ++w) {
        // Cancellation and progress are checked every 65536 words; a cancelled run returns an
        // empty vector.
        if (w % 65536 == 0) {
            if (progress.cancelled()) return {};
            progress.setProgress(w, count);
        }
        double score = scores[std::size_t(w)];
        if (movingAverage && window > 0) {
            // Uses the same window bounds as wordColorScore, so both give the same mean for a
            // word.
            int first = std::max(0, w - window / 2);
            int last = std::min(first + window, count - 1);
            score = (sums[std::size_t(last) + 1] - sums[std::size_t(first)]) / (last - first + 1);
        }
        bands[std::size_t(w)] = std::int8_t(scoreBand(score, high, low));
    }
    progress.setProgress(count, count);
    return bands;
}

}  // namespace qm
