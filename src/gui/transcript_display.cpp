/*
 * Turns a Transcript into the rows of a TranscriptView and decides how those rows look and where
 * the view sits. displayParsedText and showRows build or take a whole ViewRows, then colour
 * questions and answers, mark clips and measure the width; refreshSuppressedWords redoes only the
 * spliced rows. Colours, font height and behaviour come from preferences, read when used or by
 * loadPreferences. selectLine and selectWord move the highlight and start a short stepwise scroll:
 * a single-shot timer calls scrollStep once per row and ends in centerSelection. Any rebuild or
 * new centring first stops that timer, so a scroll never runs on over rows that changed.
 */
#include "gui/transcript_display.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <algorithm>
#include <charconv>

#include "settings/preferences.h"

namespace qm::gui {

namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;

}  // namespace

// Only the names stored in the settings differ; the font shown comes from viewFont.
const char* fontFaceName(FontFace face) { return face == FontFace::Courier ? "Courier New" : "MS Sans Serif"; }

// The face picks a system font rather than a named one, so "Courier New" becomes the platform's
// fixed-pitch font; only the point size comes from the caller.
QFont viewFont(FontFace face, int points)
{
    QFont font = face == FontFace::Courier ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                           : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (face == FontFace::Courier) font.setStyleHint(QFont::Monospace);
    font.setPointSize(points);
    return font;
}

// An out-of-range value becomes 10 rather than the nearest limit: 5 gives 10, not 8.
int clampFontHeight(int points) { return points < 8 || points > 30 ? 10 : points; }

// Reads the leading decimal digits of text. The low byte is red, the next green and the third
// blue: "255" is red and "65280" (0xff00) is green. Non-numeric or empty text gives the fallback.
QRgb colorFromColorRef(const std::string& text, QRgb fallback)
{
    unsigned long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || text.empty()) return fallback;
    return qRgb(int(value & 0xff), int((value >> 8) & 0xff), int((value >> 16) & 0xff));
}

TranscriptDisplay::TranscriptDisplay(Transcript& transcript, TranscriptView& view, QObject* parent)
    : QObject(parent), transcript_(transcript), view_(view)
{
    // Single shot: scrollStep restarts the timer itself with the delay for the next step.
    scrollTimer_.setSingleShot(true);
    connect(&scrollTimer_, &QTimer::timeout, this, &TranscriptDisplay::scrollStep);
}

// Font face and column factor are not read here; they change only through switchFontFace.
void TranscriptDisplay::loadPreferences()
{
    options.doubleSpace = preferenceBool("DoubleSpace");
    options.showSilence = preferenceBool("ShowSilence");
    colorQA = preferenceBool("ColorQA");
    viewFollows = preferenceBool("VantrelizePlayback");
    highlighting = parseHighlightingType(preferenceValue("HighlightingType"));
    fontHeight = clampFontHeight(preferenceInt("TranscriptFontHeight"));
}

void TranscriptDisplay::clear()
{
    // Stopped first, so a pending step cannot scroll the emptied view.
    scrollTimer_.stop();
    view_.clear();
}

// A line outside the rows' line table maps to row 0, the top of the view.
int TranscriptDisplay::rowOfLine(int line) const
{
    const auto& lineRow = view_.rows().lineRow;
    if (line < 0 || line >= int(lineRow.size())) return 0;
    return lineRow[std::size_t(line)];
}

void TranscriptDisplay::displayParsedText(ProgressSink* progress)
{
    scrollTimer_.stop();
    if (progress) progress->setCaption("Parsing transcript");
    // The whole build runs before any progress is shown; the sink only gets a caption and then a
    // finished count.
    ViewRows rows = buildViewRows(transcript_, options);
    if (progress) progress->setProgress(transcript_.lineCount(), transcript_.lineCount());
    showRows(std::move(rows));
}

void TranscriptDisplay::showRows(ViewRows rows)
{
    scrollTimer_.stop();
    // The font is set before the rows, so the row height and character widths are ready when the
    // view measures the new rows.
    view_.setViewFont(viewFont(fontFace, fontHeight));
    view_.setRows(std::move(rows));
    colourRows();
    // The clips stored by the last doClipColoring are drawn again, because setRows clears every
    // background.
    doClipColoring(clipWords_);
    fitTextWidth();
}

void TranscriptDisplay::refreshSuppressedWords(int firstWord, int endWord,
                                               const std::vector<std::uint8_t>& oldLineSuppressed)
{
    scrollTimer_.stop();
    RowSplice splice = view_.rebuildRowsOfWords(transcript_, options, firstWord, endWord, oldLineSuppressed);
    // An empty splice means no line's row changed, so colours and clip marks stay as they are.
    if (splice.endLine <= splice.firstLine) return;
    // Only the new rows are coloured. The view inserted them black, and the rows around them keep
    // their colours.
    colourRows(splice.firstRow, splice.firstRow + splice.newRowCount);
    markClips(splice.firstRow, splice.firstRow + splice.newRowCount);
}

// An endRow of -1 means up to the last row.
void TranscriptDisplay::colourRows(int firstRow, int endRow)
{
    const ViewRows& rows = view_.rows();
    if (endRow < 0) endRow = rows.rowCount();
    if (!colorQA) {
        // With Q/A colouring off, only a full pass resets the colours. A partial pass leaves its
        // rows black, as the view inserted them.
        if (firstRow == 0 && endRow == rows.rowCount()) view_.resetRowColors();
        return;
    }
    // Defaults: blue for questions and red for answers when "QColor" or "AColor" is missing or not
    // a number.
    QRgb q = colorFromColorRef(preferenceValue("QColor"), qRgb(0, 0, 255));
    QRgb a = colorFromColorRef(preferenceValue("AColor"), qRgb(255, 0, 0));
    for (int r = firstRow; r < endRow; ++r) {
        int line = rows.rowLine[std::size_t(r)];
        QRgb color = kBlack;
        // Blank rows (line -1) and suppressed lines stay black whatever their kind.
        if (line >= 0 && !transcript_.lines.lineSuppressed[std::size_t(line)]) {
            char kind = transcript_.lines.lineKind[std::size_t(line)];
            color = kind == 'Q' ? q : kind == 'A' ? a : kBlack;
        }
        view_.setRowColor(r, color);
    }
}

void TranscriptDisplay::doQAColoring()
{
    if (!hasTranscript()) return;
    colourRows();
}

void TranscriptDisplay::doClipColoring(const std::vector<std::pair<int, int>>& clipWords)
{
    // The list is kept so that showRows can mark the clips again after a rebuild.
    clipWords_ = clipWords;
    view_.clearBackgrounds();
    markClips();
}

void TranscriptDisplay::markClips(int firstRow, int endRow)
{
    // The preference is read on each call, so turning it off stops new marks but leaves existing
    // backgrounds.
    if (!preferenceBool("HighlightClips")) return;
    QRgb clip = colorFromColorRef(preferenceValue("ClipColor"), qRgb(255, 255, 0));
    const ViewRows& rows = view_.rows();
    if (endRow < 0) endRow = rows.rowCount();
    if (firstRow >= endRow) return;
    // rowStart has one more entry than there are rows, so rowStart[endRow] is the text offset just
    // past the last row asked for.
    const std::int32_t from = rows.rowStart[std::size_t(firstRow)], to = rows.rowStart[std::size_t(endRow)];
    for (auto [first, last] : clipWords_) {
        // Clip edges come from word selections: the start of the first word to the end of the
        // last. A word with no shown text gives a negative start, and the clip is skipped.
        TextRange a = wordSelection(rows, first, HighlightingType::Word);
        TextRange b = wordSelection(rows, last, HighlightingType::Word);
        if (a.start < 0 || b.end <= a.start) continue;
        // Only the part within the rows asked for.
        TextRange span{std::max(a.start, from), std::min(b.end, to)};
        // Example: a clip over offsets 100..180 with rows 120..160 asked for is marked 120..160
        // only.
        if (span.end > span.start) view_.setBackground(span, clip);
    }
}

ScoreColouring TranscriptDisplay::scoreColouring() const
{
    return {preferenceBool("ColorByWord"), preferenceBool("MovingAverageScoring"), preferenceInt("MovingAverage")};
}

void TranscriptDisplay::colorWordsByScore(double high, double low, ProgressSink& progress)
{
    ScoreColouring how = scoreColouring();
    // With "ColorByWord" off the bands are empty, which clears the colours without painting any
    // word.
    applyScoreBands(how.byWord ? wordScoreBands(transcript_.words.wordScore, high, low, how.movingAverage,
                                                how.window, progress)
                               : std::vector<std::int8_t>{});
}

void TranscriptDisplay::applyScoreBands(std::vector<std::int8_t> bands)
{
    view_.resetRowColors();
    view_.clearBackgrounds();
    // The view colours the words of the rows it paints from the bands alone.
    bands.resize(std::min(bands.size(), std::size_t(std::max(0, transcript_.wordCount()))));
    // Band 0 is red, 1 yellow and 2 green. The view paints these under the words itself on each
    // paint.
    if (!bands.empty()) view_.setWordBackgrounds(std::move(bands), {qRgb(255, 0, 0), qRgb(255, 255, 0), qRgb(0, 255, 0)});
    // Colouring by score always scrolls back to the first row.
    view_.setTopRow(0);
}

void TranscriptDisplay::applyFont()
{
    fontHeight = clampFontHeight(preferenceInt("TranscriptFontHeight"));
    view_.setViewFont(viewFont(fontFace, fontHeight));
}

int TranscriptDisplay::fitTextWidth()
{
    const ViewRows& rows = view_.rows();
    // With no rows the last measured width is kept and no signal is sent.
    if (rows.rowCount() <= 0) return maxLineWidthPx;
    // Rows do not wrap in this view, so a row cut at "MaxTextControlWidth"
    // characters would hide its end: the cut applies only to rows longer than
    // any transcript row can sensibly be (a loaded marker list, say).
    int maxChars = std::max(preferenceInt("MaxTextControlWidth"), 400);
    int widest = 0;
    // Each row is measured up to maxChars bytes, so one huge row cannot dominate the width.
    for (int r = 0; r < rows.rowCount(); ++r) widest = std::max(widest, view_.rowTextWidth(r, maxChars));
    // Room for the scroll bar besides the 20 pixels of margin.
    maxLineWidthPx = widest + 20 + view_.verticalScrollBar()->sizeHint().width();
    // Sent on every measurement, even when the width is unchanged.
    emit widthChanged();
    return maxLineWidthPx;
}

bool TranscriptDisplay::changeFontSize(int delta)
{
    // Outside 8..30 the height is clamped but neither saved nor applied; the view keeps its font.
    int next = fontHeight + delta;
    if (next < 8 || next > 30) {
        fontHeight = std::clamp(next, 8, 30);
        return false;
    }
    fontHeight = next;
    setPreference("TranscriptFontHeight", std::to_string(fontHeight));
    // The selection is saved around the font change and set again, so its rows repaint with the
    // new row height.
    TextRange selection = view_.selection();
    view_.setViewFont(viewFont(fontFace, fontHeight));
    view_.setSelection(selection);
    fitTextWidth();
    doQAColoring();
    centerSelection();
    return true;
}

void TranscriptDisplay::switchFontFace()
{
    if (fontFace == FontFace::SansSerif) {
        // Going to the monospaced face, a height of 8 becomes 10 and is saved.
        if (fontHeight == 8) {
            fontHeight = 10;
            setPreference("TranscriptFontHeight", "10");
        }
        fontFace = FontFace::Courier;
        // Monospaced rows use a column factor of 1, proportional rows 2. The change takes effect
        // only through the rebuild below.
        options.columnFactor = 1;
    } else {
        fontFace = FontFace::SansSerif;
        options.columnFactor = 2;
    }
    TextRange selection = view_.selection();
    // The caret word is taken before the rebuild, while offsets still match the old rows.
    int caret = caretWord();
    if (hasTranscript()) displayParsedText();
    else view_.setViewFont(viewFont(fontFace, fontHeight));
    // The rows changed length: keep the highlight on the same word or line.
    if (caret >= 0) {
        int line = transcript_.lineOfWord(caret);
        // A non-empty selection under line or three-line highlighting becomes that line again;
        // otherwise the caret word is selected by the current highlighting.
        view_.setSelection(selection.end > selection.start && highlighting != HighlightingType::Word
                               ? lineSelection(view_.rows(), line, highlighting)
                               : wordSelection(view_.rows(), caret, highlighting));
        centerSelection();
    }
}

int TranscriptDisplay::lineAtOffset(std::int32_t offset) const
{
    const ViewRows& rows = view_.rows();
    if (rows.rowCount() <= 0) return -1;
    // rowAt maps the offset to its row; a blank row's line is -1.
    return rows.rowLine[std::size_t(rows.rowAt(offset))];
}

int TranscriptDisplay::wordAtOffset(std::int32_t offset) const
{
    int line = lineAtOffset(offset);
    if (line < 0) return -1;
    const ViewRows& rows = view_.rows();
    int first = transcript_.lines.lineFirstWord[std::size_t(line)];
    // The line's words run up to the next line's first word, or to the last word for the last
    // line.
    int end = line + 1 < transcript_.lineCount() ? transcript_.lines.lineFirstWord[std::size_t(line) + 1]
                                                 : transcript_.wordCount();
    // Suppressed lines share one row: take the first line of the region's words.
    int best = -1;
    // Returns the last shown word starting at or before the offset. Example: words starting at 10,
    // 15 and 22 with offset 18 give the second; offset 5 gives the first. Words with a start of -1
    // are not shown and are skipped.
    for (int w = std::max(0, first); w < std::min(end, transcript_.wordCount()); ++w) {
        std::int32_t s = rows.wordStart[std::size_t(w)];
        if (s < 0) continue;
        if (best < 0) best = w;  // before the first word: the first word
        if (s <= offset) best = w;
        else break;
    }
    return best;
}

int TranscriptDisplay::caretWord() const { return wordAtOffset(view_.selection().start); }

void TranscriptDisplay::selectLine(int fromLine, int toLine)
{
    // Does nothing while the view does not follow playback, or when the target line does not
    // exist.
    if (!viewFollows || !hasTranscript() || toLine < 0 || toLine >= transcript_.lineCount()) return;
    // Set for the length of this call only.
    selectionBusy = true;
    // Three-line highlighting is kept; word and line highlighting both become a one-line selection
    // here.
    HighlightingType type = highlighting == HighlightingType::ThreeLines ? HighlightingType::ThreeLines
                                                                          : HighlightingType::Line;
    int fromRow = rowOfLine(fromLine), toRow = rowOfLine(toLine);
    view_.setSelection(lineSelection(view_.rows(), toLine, type));
    // The same row means the selection moved within the row, so there is no scroll.
    if (fromRow != toRow) {
        ScrollPlan plan = lineScrollPlan(fromRow, toRow, view_.visibleRows(), view_.rows().rowCount());
        startScroll(plan, toRow);
    }
    selectionBusy = false;
}

void TranscriptDisplay::selectWord(int fromWord, int toWord)
{
    if (!viewFollows || !hasTranscript() || toWord < 0 || toWord >= transcript_.wordCount()) return;
    selectionBusy = true;
    const ViewRows& rows = view_.rows();
    // An invalid fromWord counts as row 0. A word not shown (start -1) is treated as offset 0 and
    // so as row 0.
    int fromRow = fromWord >= 0 && fromWord < transcript_.wordCount() ? rows.rowAt(std::max(0, rows.wordStart[std::size_t(fromWord)])) : 0;
    int toRow = rows.rowAt(std::max(0, rows.wordStart[std::size_t(toWord)]));
    view_.setSelection(wordSelection(rows, toWord, highlighting));
    if (fromRow != toRow) startScroll(wordScrollPlan(fromRow, toRow, view_.visibleRows(), rows.rowCount()), toRow);
    selectionBusy = false;
}

void TranscriptDisplay::centerSelection()
{
    const ViewRows& rows = view_.rows();
    if (rows.rowCount() <= 0) return;
    scrollTimer_.stop();
    int row = rows.rowAt(view_.selection().start);
    // Three-line highlighting centres one row below the selection start, or two rows with double
    // spacing.
    if (highlighting == HighlightingType::ThreeLines && view_.selection().end > view_.selection().start)
        row += options.doubleSpace ? 2 : 1;
    view_.setTopRow(centredTopRow(row, view_.visibleRows(), rows.rowCount()));
}

// The view scrolls one row at a time towards the centred position of the new
// row, then centres it; a new move during the scroll takes over from there.
void TranscriptDisplay::startScroll(const ScrollPlan& plan, int targetRow)
{
    scrollTimer_.stop();
    scrollTargetRow_ = targetRow;
    // The scroll aims at the top row that centres the target, not at the target row itself.
    int wantedTop = centredTopRow(targetRow, view_.visibleRows(), view_.rows().rowCount());
    int distance = wantedTop - view_.topRow();
    // No planned steps, no distance, or a plan pointing the other way: the view jumps straight to
    // the centred position.
    if (plan.steps == 0 || distance == 0 || (distance > 0) != (plan.steps > 0)) {
        centerSelection();
        return;
    }
    // Never more steps than rows to go, so the last step cannot overshoot the centred top.
    scrollStepsLeft_ = std::min(std::abs(distance), std::abs(plan.steps));
    scrollDirection_ = distance > 0 ? 1 : -1;
    scrollDelay_ = plan.delayMs;
    // A budget of -1 means the steps are not limited by total time.
    scrollBudgetLeft_ = plan.budgetMs > 0 ? plan.budgetMs : -1;
    // The first step is taken at once; the timer spaces out the rest.
    scrollStep();
}

void TranscriptDisplay::scrollStep()
{
    // Once the steps or the time budget run out, the view jumps to the centred row, so a cut-off
    // scroll still ends centred.
    if (scrollStepsLeft_ <= 0 || scrollBudgetLeft_ == 0) {
        centerSelection();
        return;
    }
    view_.setTopRow(view_.topRow() + scrollDirection_);
    --scrollStepsLeft_;
    int delay = scrollDelay_;
    if (scrollBudgetLeft_ > 0) {
        // Each delay is capped by the time left. Example: delay 30 and budget 70 wait 30, 30 and
        // then 10; the next call finds 0 left and centres.
        delay = std::min(delay, scrollBudgetLeft_);
        scrollBudgetLeft_ -= delay;
    }
    scrollTimer_.start(delay);
}

}  // namespace qm::gui
