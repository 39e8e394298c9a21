/*
 * Paints the rows of a ViewRows, one UTF-8 string with a start offset per row, in a scroll area
 * whose vertical scroll counts rows and whose horizontal scroll counts pixels. Row colours and
 * background spans are kept in vectors parallel to the rows. Word score bands are merged into each
 * row's spans at paint time through a lazily built index of each row's first word. Selection and
 * caret are byte offsets into the text: mouse drags and Shift+arrows move them, and the view
 * reports the result through signals. Widths come from a table of ASCII advances for the current
 * font, with a full font measurement only for non-ASCII text.
 */
#include "gui/transcript_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace qm::gui {

namespace {

constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;

// Only a pure-ASCII text can be measured from the cached per-character advances.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

/// Character index in the QString of a row for a byte offset into its UTF-8 text.
int charIndex(std::string_view row, std::int32_t byteOffset)
{
    // Offsets outside the row are clamped to its ends.
    byteOffset = std::clamp<std::int32_t>(byteOffset, 0, std::int32_t(row.size()));
    std::string_view head = row.substr(0, std::size_t(byteOffset));
    if (isAscii(head)) return int(byteOffset);
    // Example: in "é1" the byte offset 2 is character 1, because é takes two UTF-8 bytes.
    return int(QString::fromUtf8(head.data(), qsizetype(head.size())).size());
}

}  // namespace

TranscriptView::TranscriptView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setViewFont(font());
}

void TranscriptView::setRows(ViewRows rows)
{
    // Taking new rows drops the selection, colours, backgrounds and score bands. widestRow_ of 0
    // makes updateScrollBars measure every row again.
    rows_ = std::move(rows);
    selection_ = {};
    rowColors_.assign(std::size_t(std::max(0, rows_.rowCount())), kBlack);
    backgrounds_.assign(std::size_t(std::max(0, rows_.rowCount())), {});
    wordBands_.clear();
    rowFirstWord_.clear();
    widestRow_ = 0;
    updateScrollBars();
    viewport()->update();
}

void TranscriptView::clear() { setRows(ViewRows{}); }

RowSplice TranscriptView::rebuildRowsOfWords(const Transcript& transcript, const ViewOptions& options, int firstWord,
                                             int endWord, const std::vector<std::uint8_t>& oldLineSuppressed)
{
    // The splice gives the first changed row, the old end of the changed rows and the new row
    // count. The colour and background vectors are spliced the same way to stay parallel to the
    // rows.
    RowSplice splice = qm::rebuildRowsOfWords(rows_, transcript, options, firstWord, endWord, oldLineSuppressed);
    if (splice.endLine <= splice.firstLine) return splice;
    auto from = std::ptrdiff_t(splice.firstRow), to = std::ptrdiff_t(splice.oldEndRow);
    rowColors_.erase(rowColors_.begin() + from, rowColors_.begin() + to);
    rowColors_.insert(rowColors_.begin() + from, std::size_t(splice.newRowCount), kBlack);
    backgrounds_.erase(backgrounds_.begin() + from, backgrounds_.begin() + to);
    backgrounds_.insert(backgrounds_.begin() + from, std::size_t(splice.newRowCount), {});
    // Row positions shifted, so the word index is rebuilt on the next paint.
    rowFirstWord_.clear();
    // An unmeasured width (0) stays unmeasured. Otherwise only the new rows are measured, so the
    // width can grow here but not shrink.
    if (widestRow_ > 0)
        for (int r = splice.firstRow; r < splice.firstRow + splice.newRowCount; ++r)
            widestRow_ = std::max(widestRow_, rowTextWidth(r, -1));
    updateScrollBars();
    viewport()->update();
    return splice;
}

void TranscriptView::appendText(const std::string& text)
{
    // rowStart always ends with the text length, one entry more than the rows, so an empty list
    // first gets its 0.
    if (rows_.rowStart.empty()) rows_.rowStart.push_back(0);
    std::size_t begin = 0;
    // Each '\n'-separated piece becomes a row with line -1, so appended text is never mapped to
    // the transcript. A trailing '\r' is dropped: "a\r\nbc" gives rows "a" and "bc", and "a\n\nb"
    // gives an empty middle row. Empty text adds nothing.
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string_view row(text.data() + begin, end - begin);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        rows_.text.append(row);
        rows_.text += '\n';
        // The last entry, which was the end of the old text, becomes the start of this row. A new
        // end entry follows it.
        rows_.rowStart.back() = std::int32_t(rows_.text.size() - row.size() - 1);
        rows_.rowStart.push_back(std::int32_t(rows_.text.size()));
        rows_.rowLine.push_back(-1);
        rowColors_.push_back(kBlack);
        backgrounds_.emplace_back();
        rowFirstWord_.clear();
        begin = end + 1;
    }
    widestRow_ = 0;
    updateScrollBars();
    viewport()->update();
}

void TranscriptView::setSelection(TextRange range)
{
    TextRange old = selection_;
    selection_ = range;
    if (rows_.rowCount() <= 0) return;
    // Rows of the old and the new range are repainted. end - 1 keeps a range that ends exactly at
    // a row start from repainting that next row, and max keeps an empty range on its own row.
    updateRows(rows_.rowAt(old.start), rows_.rowAt(std::max(old.start, old.end - 1)));
    updateRows(rows_.rowAt(range.start), rows_.rowAt(std::max(range.start, range.end - 1)));
}

int TranscriptView::topRow() const { return verticalScrollBar()->value(); }

void TranscriptView::setTopRow(int row) { verticalScrollBar()->setValue(row); }

// At least 1, so a view shorter than a row still counts as showing one row.
int TranscriptView::visibleRows() const { return std::max(1, viewport()->height() / std::max(1, rowHeight_)); }

void TranscriptView::setRowColor(int row, QRgb color)
{
    // Out-of-range rows and unchanged colours cause no repaint.
    if (row < 0 || row >= int(rowColors_.size()) || rowColors_[std::size_t(row)] == color) return;
    rowColors_[std::size_t(row)] = color;
    updateRows(row, row);
}

QRgb TranscriptView::rowColor(int row) const
{
    return row >= 0 && row < int(rowColors_.size()) ? rowColors_[std::size_t(row)] : kBlack;
}

void TranscriptView::resetRowColors()
{
    std::fill(rowColors_.begin(), rowColors_.end(), kBlack);
    viewport()->update();
}

void TranscriptView::clearBackgrounds()
{
    for (auto& spans : backgrounds_) spans.clear();
    wordBands_.clear();
    viewport()->update();
}

void TranscriptView::setBackground(TextRange range, QRgb color)
{
    if (rows_.rowCount() <= 0 || range.end <= range.start) return;
    // Spans are stored per row, relative to the row start, and never cover the row's '\n'.
    int first = rows_.rowAt(range.start), last = rows_.rowAt(range.end - 1);
    for (int r = first; r <= last; ++r) {
        std::int32_t rs = rows_.rowStart[std::size_t(r)];
        std::int32_t re = rows_.rowStart[std::size_t(r) + 1] - 1;
        std::int32_t s = std::max(range.start, rs), e = std::min(range.end, re);
        if (e <= s) continue;
        auto& spans = backgrounds_[std::size_t(r)];
        // A later span paints over an earlier one; drop those it covers whole.
        std::erase_if(spans, [&](const Span& sp) { return sp.start >= s - rs && sp.end <= e - rs; });
        spans.push_back({s - rs, e - rs, color});
    }
    updateRows(first, last);
}

void TranscriptView::addBackgrounds(const std::vector<std::pair<TextRange, QRgb>>& spans)
{
    if (rows_.rowCount() <= 0) return;
    for (const auto& [range, color] : spans) {
        if (range.end <= range.start) continue;
        // Only the row holding the range's start gets a span; the rest is cut at that row's end.
        // Nothing covered is dropped, unlike setBackground.
        int r = rows_.rowAt(range.start);
        std::int32_t rs = rows_.rowStart[std::size_t(r)];
        std::int32_t re = rows_.rowStart[std::size_t(r) + 1] - 1;
        std::int32_t e = std::min(range.end, re);
        if (e > range.start) backgrounds_[std::size_t(r)].push_back({range.start - rs, e - rs, color});
    }
    viewport()->update();
}

void TranscriptView::setWordBackgrounds(std::vector<std::int8_t> bands, std::array<QRgb, 3> colours)
{
    // Bands are indexed by word, and the row index for them is built on the next paint.
    wordBands_ = std::move(bands);
    bandColours_ = colours;
    viewport()->update();
}

void TranscriptView::indexWordRows() const
{
    // Shown words run through the text in order: one walk over rows and words.
    const int rowCount = std::max(0, rows_.rowCount());
    const std::size_t words = rows_.wordStart.size();
    // rowFirstWord_[r] is the first word starting at or after row r's start. The extra last entry
    // holds the word count, so rowFirstWord_[r + 1] ends row r's words.
    rowFirstWord_.assign(std::size_t(rowCount) + 1, std::int32_t(words));
    std::size_t w = 0;
    for (int r = 0; r < rowCount; ++r) {
        const std::int32_t start = rows_.rowStart[std::size_t(r)];
        while (w < words && rows_.wordStart[w] < start) ++w;
        rowFirstWord_[std::size_t(r)] = std::int32_t(w);
    }
}

std::vector<TranscriptView::Span> TranscriptView::rowBackgrounds(int row) const
{
    const auto& own = backgrounds_[std::size_t(row)];
    if (wordBands_.empty()) return own;
    // The index is cleared whenever rows change, so a size that no longer matches the rows means
    // it is stale.
    if (rowFirstWord_.size() != std::size_t(std::max(0, rows_.rowCount())) + 1) indexWordRows();
    std::vector<Span> spans;
    const std::int32_t rs = rows_.rowStart[std::size_t(row)], re = rows_.rowStart[std::size_t(row) + 1] - 1;
    const std::size_t end = std::min({std::size_t(rowFirstWord_[std::size_t(row) + 1]), wordBands_.size(),
                                      rows_.wordStart.size()});
    for (std::size_t w = std::size_t(rowFirstWord_[std::size_t(row)]); w < end; ++w) {
        const std::int32_t s = rows_.wordStart[w], e = std::min(rows_.wordEnd[w], re);
        const int band = wordBands_[w];
        // Words that start before the row or have no length are skipped, as are bands outside
        // 0..2.
        if (s < rs || e <= s || band < 0 || band > 2) continue;
        spans.push_back({s - rs, e - rs, bandColours_[std::size_t(band)]});
    }
    // The row's own spans come last, so clip and other backgrounds paint over score bands.
    spans.insert(spans.end(), own.begin(), own.end());
    return spans;
}

QRgb TranscriptView::backgroundAt(std::int32_t offset) const
{
    if (rows_.rowCount() <= 0) return kWhite;
    int r = rows_.rowAt(offset);
    std::int32_t rel = offset - rows_.rowStart[std::size_t(r)];
    QRgb color = kWhite;
    // Spans are scanned in order and the last one holding the offset wins, as in painting; no span
    // gives white.
    for (const Span& sp : rowBackgrounds(r))
        if (rel >= sp.start && rel < sp.end) color = sp.color;
    return color;
}

void TranscriptView::setViewFont(const QFont& f)
{
    setFont(f);
    viewport()->setFont(f);
    QFontMetrics fm(f);
    rowHeight_ = fm.height();
    ascent_ = fm.ascent();
    // Advances of the 128 ASCII characters are cached, so widths of ASCII rows need no font calls.
    for (int c = 0; c < 128; ++c) asciiAdvance_[std::size_t(c)] = fm.horizontalAdvance(QChar(c));
    widestRow_ = 0;
    updateScrollBars();
    viewport()->update();
}

int TranscriptView::rowTextWidth(int row, int maxChars) const
{
    std::string_view text = rows_.row(row);
    // maxChars counts bytes, and -1 means no limit.
    if (maxChars >= 0 && int(text.size()) > maxChars) text = text.substr(0, std::size_t(maxChars));
    if (isAscii(text)) {
        int width = 0;
        for (char c : text) width += asciiAdvance_[std::size_t(static_cast<unsigned char>(c))];
        return width;
    }
    return QFontMetrics(font()).horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

std::int32_t TranscriptView::offsetAt(QPoint point) const
{
    if (rows_.rowCount() <= 0) return 0;
    // The row comes from the y position; clicks below the last row land in the last row.
    int row = std::clamp(topRow() + point.y() / std::max(1, rowHeight_), 0, rows_.rowCount() - 1);
    std::string_view text = rows_.row(row);
    // The 2 pixels match the left margin used in paintRow.
    int x = point.x() + horizontalScrollBar()->value() - 2;
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    QFontMetrics fm(font());
    int i = 0, left = 0;
    // Stops at the first character whose right edge is past x, so a click anywhere on a character
    // puts the offset before it. A click past the end gives the row's end, before its '\n'.
    for (; i < s.size(); ++i) {
        int w = fm.horizontalAdvance(s.at(i));
        if (x < left + w) break;
        left += w;
    }
    // Back from the character index to a byte offset.
    std::int32_t bytes = std::int32_t(s.left(i).toUtf8().size());
    return rows_.rowStart[std::size_t(row)] + bytes;
}

QRect TranscriptView::rowRect(int row) const
{
    return QRect(0, (row - topRow()) * rowHeight_, viewport()->width(), rowHeight_);
}

void TranscriptView::updateRows(int firstRow, int lastRow)
{
    int top = topRow();
    // One extra row covers a partly shown row at the bottom; rows outside this window are not
    // repainted.
    int bottom = top + visibleRows() + 1;
    firstRow = std::max(firstRow, top);
    lastRow = std::min(lastRow, bottom);
    if (lastRow < firstRow) return;
    viewport()->update(QRect(0, (firstRow - top) * rowHeight_, viewport()->width(),
                             (lastRow - firstRow + 1) * rowHeight_));
}

void TranscriptView::updateScrollBars()
{
    int count = std::max(0, rows_.rowCount());
    int page = visibleRows();
    // The vertical range is in rows, so the largest top row leaves the last page full.
    verticalScrollBar()->setRange(0, std::max(0, count - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(1);
    if (widestRow_ == 0) {
        // Only the rows' widths decide the horizontal range; measured lazily.
        for (int r = 0; r < count; ++r) widestRow_ = std::max(widestRow_, rowTextWidth(r, -1));
    }
    // Eight pixels beyond the widest row, on top of the left margin, so the end of the longest row
    // can scroll fully into view.
    horizontalScrollBar()->setRange(0, std::max(0, widestRow_ + 8 - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void TranscriptView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Every row's position depends on topRow and the horizontal value, so the whole viewport is
// repainted rather than scrolled.
void TranscriptView::scrollContentsBy(int, int) { viewport()->update(); }

int TranscriptView::charAdvance(const QString& text, int count) const
{
    int width = 0;
    bool ascii = true;
    for (int i = 0; i < count && ascii; ++i) {
        ushort c = text.at(i).unicode();
        if (c >= 128) ascii = false;
        else width += asciiAdvance_[c];
    }
    // count is in characters of the QString. Any non-ASCII character among them falls back to
    // measuring the whole prefix.
    return ascii ? width : QFontMetrics(font()).horizontalAdvance(text.left(count));
}

void TranscriptView::paintRow(QPainter& painter, int row, int y) const
{
    std::string_view bytes = rows_.row(row);
    const std::int32_t rowStart = rows_.rowStart[std::size_t(row)];
    const std::int32_t rowEnd = rowStart + std::int32_t(bytes.size());
    QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    const int x0 = 2 - horizontalScrollBar()->value();

    // Cut the row where a background or the selection starts or ends.
    std::vector<std::int32_t> cuts{0, std::int32_t(bytes.size())};
    const std::vector<Span> spans = rowBackgrounds(row);
    for (const Span& sp : spans) {
        cuts.push_back(sp.start);
        cuts.push_back(sp.end);
    }
    // Selection bounds relative to this row, clamped to its text.
    std::int32_t selStart = std::clamp(selection_.start, rowStart, rowEnd) - rowStart;
    std::int32_t selEnd = std::clamp(selection_.end, rowStart, rowEnd) - rowStart;
    bool selected = selection_.end > selection_.start && selEnd > selStart;
    if (selected) {
        cuts.push_back(selStart);
        cuts.push_back(selEnd);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    const QColor rowColor = QColor::fromRgb(rowColors_[std::size_t(row)]);
    const QPalette& pal = palette();
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        std::int32_t a = cuts[i], b = cuts[i + 1];
        int ca = charIndex(bytes, a), cb = charIndex(bytes, b);
        int xa = x0 + charAdvance(text, ca), xb = x0 + charAdvance(text, cb);
        // The selection colours win over any background span. Among spans, the last one holding
        // the segment wins.
        bool inSelection = selected && a >= selStart && b <= selEnd;
        QRgb bg = kWhite;
        for (const Span& sp : spans)
            if (a >= sp.start && b <= sp.end) bg = sp.color;
        if (inSelection) painter.fillRect(QRect(xa, y, xb - xa, rowHeight_), pal.color(QPalette::Active, QPalette::Highlight));
        else if (bg != kWhite) painter.fillRect(QRect(xa, y, xb - xa, rowHeight_), QColor::fromRgb(bg));
        painter.setPen(inSelection ? pal.color(QPalette::Active, QPalette::HighlightedText) : rowColor);
        painter.drawText(xa, y + ascent_, text.mid(ca, cb - ca));
    }
    // A selection that runs on into the next row covers the line break too.
    if (selected && selection_.end > rowEnd && selEnd == std::int32_t(bytes.size())) {
        int xe = x0 + charAdvance(text, int(text.size()));
        painter.fillRect(QRect(xe, y, 6, rowHeight_), pal.color(QPalette::Active, QPalette::Highlight));
    }
}

void TranscriptView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (rows_.rowCount() <= 0) return;
    int top = topRow();
    // Only rows under the damaged rectangle are painted. The fill above has already whitened the
    // rest of it.
    int first = top + event->rect().top() / rowHeight_;
    int last = std::min(rows_.rowCount() - 1, top + event->rect().bottom() / rowHeight_);
    for (int r = std::max(first, 0); r <= last; ++r) paintRow(painter, r, (r - top) * rowHeight_);
}

void TranscriptView::mousePressEvent(QMouseEvent* event)
{
    // A click puts the caret under the mouse (Shift+click extends from the
    // caret); a drag over words selects them.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton && rows_.rowCount() > 0) {
        std::int32_t offset = offsetAt(event->position().toPoint());
        if (event->modifiers() & Qt::ShiftModifier) {
            extendSelectionTo(offset);
        } else {
            // The anchor stays where the press was, and later drags and Shift+arrows extend from
            // it.
            anchor_ = caret_ = offset;
            setSelection({offset, offset});
        }
        dragging_ = true;
    }
    event->accept();
}

void TranscriptView::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    QPoint p = event->position().toPoint();
    // Dragging past the top or bottom scrolls a row at a time.
    if (p.y() < 0) setTopRow(topRow() - 1);
    else if (p.y() > viewport()->height()) setTopRow(topRow() + 1);
    extendSelectionTo(offsetAt(p));
    event->accept();
}

void TranscriptView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        // A plain click leaves an empty selection and sends no signal.
        if (selection_.end > selection_.start) emit selectionMadeByUser();
    }
    event->accept();
}

void TranscriptView::extendSelectionTo(std::int32_t offset)
{
    caret_ = offset;
    setSelection({std::min(anchor_, offset), std::max(anchor_, offset)});
}

void TranscriptView::ensureOffsetVisible(std::int32_t offset)
{
    int row = rows_.rowAt(offset);
    if (row < topRow()) setTopRow(row);
    else if (row >= topRow() + visibleRows()) setTopRow(row - visibleRows() + 1);
}

void TranscriptView::keyPressEvent(QKeyEvent* event)
{
    // Shift+arrows extend the selection: left and right by a word, up and down by a row.
    if (!(event->modifiers() & Qt::ShiftModifier) || rows_.rowCount() <= 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // If the caret is not at either end of the selection (after setSelection from outside, say),
    // the selection start becomes the anchor and its end the caret.
    if (selection_.start == selection_.end || (caret_ != selection_.start && caret_ != selection_.end)) {
        anchor_ = selection_.start;
        caret_ = selection_.end;
    }
    const std::string& text = rows_.text;
    std::int32_t size = std::int32_t(text.size());
    std::int32_t c = std::clamp(caret_, 0, size);
    // Only spaces and line breaks separate words here.
    auto blank = [&](std::int32_t i) { return text[std::size_t(i)] == ' ' || text[std::size_t(i)] == '\n'; };
    switch (event->key()) {
    case Qt::Key_Right:
        while (c < size && blank(c)) ++c;
        while (c < size && !blank(c)) ++c;
        break;
    case Qt::Key_Left:
        while (c > 0 && blank(c - 1)) --c;
        while (c > 0 && !blank(c - 1)) --c;
        break;
    case Qt::Key_Down:
    case Qt::Key_Up: {
        int row = rows_.rowAt(c);
        // The row above the first or below the last is the same row.
        int target = std::clamp(row + (event->key() == Qt::Key_Down ? 1 : -1), 0, rows_.rowCount() - 1);
        std::int32_t column = c - rows_.rowStart[std::size_t(row)];
        // The column is kept in bytes, cut to the target row's length without its '\n'. Example:
        // column 12 on a 5-byte row lands at its end, offset 5.
        std::int32_t rowLength = rows_.rowStart[std::size_t(target) + 1] - rows_.rowStart[std::size_t(target)] - 1;
        c = rows_.rowStart[std::size_t(target)] + std::min(column, rowLength);
        break;
    }
    // Any other Shift key goes to the default scroll-area handling.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    extendSelectionTo(c);
    ensureOffsetVisible(c);
    emit selectionMadeByUser();
    event->accept();
}

void TranscriptView::contextMenuEvent(QContextMenuEvent* event)
{
    emit contextMenuAt(event->globalPos());
    event->accept();
}

void TranscriptView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || rows_.rowCount() <= 0) return;
    // Only the offset under the mouse is reported; the view leaves the selection as it is.
    emit doubleClicked(offsetAt(event->position().toPoint()));
    event->accept();
}

}  // namespace qm::gui
