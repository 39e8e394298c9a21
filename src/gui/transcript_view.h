#pragma once
// The transcript view: a read-only text of many rows that paints only the rows
// on screen, straight from the row text the core builds. A selection (the
// highlight), a text colour per row and background spans (clips, word scores)
// are all it knows; what they mean is decided by TranscriptDisplay.
#include <QAbstractScrollArea>
#include <QColor>
#include <array>
#include <vector>

#include "app/view_rows.h"

namespace qm::gui {

class TranscriptView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TranscriptView(QWidget* parent = nullptr);

    /// Replaces the whole text; colours and backgrounds start plain.
    void setRows(ViewRows rows);
    const ViewRows& rows() const { return rows_; }
    void clear();
    /// The suppression marks of words [firstWord, endWord) changed: rebuilds
    /// only the rows that show them; rows before and after keep their colours
    /// and backgrounds, the new ones start plain. The selection stays as it is.
    RowSplice rebuildRowsOfWords(const Transcript& transcript, const ViewOptions& options, int firstWord, int endWord,
                                 const std::vector<std::uint8_t>& oldLineSuppressed);
    /// Adds plain rows (a loaded marker list) after the transcript's.
    void appendText(const std::string& text);

    TextRange selection() const { return selection_; }
    /// Moves the highlight; only the rows it leaves and enters are repainted.
    void setSelection(TextRange range);

    int rowHeight() const { return rowHeight_; }
    int topRow() const;
    void setTopRow(int row);
    /// Whole rows that fit in the view.
    int visibleRows() const;

    /// Text colour of a row (black when never set).
    void setRowColor(int row, QRgb color);
    QRgb rowColor(int row) const;
    void resetRowColors();
    /// Background spans; white where none is set.
    void clearBackgrounds();
    void setBackground(TextRange range, QRgb color);
    /// Many backgrounds that do not overlap each other, painted once.
    void addBackgrounds(const std::vector<std::pair<TextRange, QRgb>>& spans);
    /// A background for every shown word: `bands[w]` picks word w's colour
    /// from `colours`. Kept as one byte a word and turned into spans only for
    /// the rows being painted, so a long transcript is coloured at once;
    /// backgrounds set one by one paint over these. Cleared by clearBackgrounds.
    void setWordBackgrounds(std::vector<std::int8_t> bands, std::array<QRgb, 3> colours);
    /// Background at a text offset (white when none).
    QRgb backgroundAt(std::int32_t offset) const;

    void setViewFont(const QFont& font);
    /// Pixel width of the first `maxChars` characters of a row in the view font.
    int rowTextWidth(int row, int maxChars) const;

    /// Text offset under a point of the viewport.
    std::int32_t offsetAt(QPoint point) const;
    /// Rectangle of a row in viewport coordinates.
    QRect rowRect(int row) const;

signals:
    /// A double-click at a text offset.
    void doubleClicked(std::int32_t offset);
    /// The user changed the selection with the mouse or Shift+arrows.
    void selectionMadeByUser();
    /// A right-click at a point of the viewport (the suppression menu).
    void contextMenuAt(QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Span {
        std::int32_t start, end;  // row-relative byte offsets
        QRgb color;
    };
    void updateScrollBars();
    void updateRows(int firstRow, int lastRow);
    void paintRow(QPainter& painter, int row, int y) const;
    /// The selection from the anchor to `offset`, in text order.
    void extendSelectionTo(std::int32_t offset);
    /// Scrolls so that `offset`'s row is on screen.
    void ensureOffsetVisible(std::int32_t offset);
    int charAdvance(const QString& text, int count) const;
    /// Backgrounds of a row: the word colours first, then the spans set on it.
    std::vector<Span> rowBackgrounds(int row) const;
    /// First word of each row (for the word colours), built when first needed.
    void indexWordRows() const;

    ViewRows rows_;
    TextRange selection_;
    std::vector<QRgb> rowColors_;
    std::vector<std::vector<Span>> backgrounds_;
    std::vector<std::int8_t> wordBands_;
    std::array<QRgb, 3> bandColours_{};
    mutable std::vector<std::int32_t> rowFirstWord_;  ///< empty until indexWordRows runs after a change of rows
    std::int32_t anchor_ = 0;   ///< fixed end of a selection being made
    std::int32_t caret_ = 0;    ///< moving end of it
    bool dragging_ = false;
    int rowHeight_ = 16;
    int ascent_ = 12;
    int widestRow_ = 0;
    std::array<int, 128> asciiAdvance_{};
};

}  // namespace qm::gui
