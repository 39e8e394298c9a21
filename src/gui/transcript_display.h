#pragma once
// What the transcript view shows and how the highlight moves: building the rows
// from the Transcript (displayParsedText), question/answer, clip and score
// colouring, the font and its size, and selectLine/selectWord with their short
// stepwise scroll. The view widget only paints.
#include <QObject>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "app/view_rows.h"
#include "gui/transcript_view.h"
#include "support/progress.h"

namespace qm::gui {

/// The preferences that say how words are coloured by score.
struct ScoreColouring {
    bool byWord = false;         ///< "ColorByWord"
    bool movingAverage = false;  ///< "MovingAverageScoring"
    int window = 0;              ///< "MovingAverage"
};

/// The two faces of the view font: "MS Sans Serif" and "Courier New" in the
/// settings, a proportional and a monospaced system font on screen.
enum class FontFace { SansSerif, Courier };
const char* fontFaceName(FontFace face);
QFont viewFont(FontFace face, int points);
/// A stored "TranscriptFontHeight" below 8 or above 30 becomes 10.
int clampFontHeight(int points);

class TranscriptDisplay : public QObject {
    Q_OBJECT
public:
    TranscriptDisplay(Transcript& transcript, TranscriptView& view, QObject* parent = nullptr);

    /// Reads the view preferences ("DoubleSpace", "ShowSilence", "ColorQA",
    /// "VantrelizePlayback", "HighlightingType", "TranscriptFontHeight").
    void loadPreferences();

    // View state.
    ViewOptions options;
    bool viewFollows = true;
    bool colorQA = true;
    HighlightingType highlighting = HighlightingType::Line;
    FontFace fontFace = FontFace::SansSerif;
    int fontHeight = 8;
    /// Widest row plus 20 pixels after the last measurement; -1 before any.
    int maxLineWidthPx = -1;
    bool selectionBusy = false;

    /// Rebuilds the whole view from the transcript. With a progress sink the
    /// build shows "Parsing transcript".
    void displayParsedText(ProgressSink* progress = nullptr);
    /// The same with rows already built (beside the window) for the current options.
    void showRows(ViewRows rows);
    bool hasTranscript() const { return transcript_.lineCount() > 0; }
    /// After a suppress or unsuppress of words [firstWord, endWord): only the
    /// rows that show them are rebuilt, coloured and marked again.
    void refreshSuppressedWords(int firstWord, int endWord, const std::vector<std::uint8_t>& oldLineSuppressed);
    void clear();

    void selectLine(int fromLine, int toLine);
    void selectWord(int fromWord, int toWord);
    void centerSelection();

    void doQAColoring();
    /// Clip backgrounds: each range is a first and last word of a clip.
    void doClipColoring(const std::vector<std::pair<int, int>>& clipWords);
    /// How the words are coloured by score (the preferences, read on the main thread).
    ScoreColouring scoreColouring() const;
    /// Colours each word by its score, here and now.
    void colorWordsByScore(double high, double low, ProgressSink& progress = noProgress());
    /// Colours each word by its band (wordScoreBands); no bands: row colours and backgrounds are cleared.
    void applyScoreBands(std::vector<std::int8_t> bands);

    void applyFont();
    int fitTextWidth();
    /// + and -: one point larger or smaller within 8..30; false at the limit.
    bool changeFontSize(int delta);
    /// X: between the proportional and the monospaced face (rebuilds the view).
    void switchFontFace();

    /// The word at a text offset (the nearest shown word of its row), -1 when none.
    int wordAtOffset(std::int32_t offset) const;
    /// The word at the start of the selection (the caret).
    int caretWord() const;
    /// Line shown by the row holding an offset, -1 for a blank row.
    int lineAtOffset(std::int32_t offset) const;

    const ViewRows& rows() const { return view_.rows(); }
    TranscriptView& view() { return view_; }

signals:
    /// The measured width changed: the window lays itself out again.
    void widthChanged();

private:
    void colourRows(int firstRow = 0, int endRow = -1);
    void markClips(int firstRow = 0, int endRow = -1);
    void startScroll(const ScrollPlan& plan, int targetRow);
    void scrollStep();
    int rowOfLine(int line) const;

    Transcript& transcript_;
    TranscriptView& view_;
    std::vector<std::pair<int, int>> clipWords_;
    QTimer scrollTimer_;
    int scrollStepsLeft_ = 0;
    int scrollDirection_ = 0;
    int scrollBudgetLeft_ = 0;
    int scrollDelay_ = 0;
    int scrollTargetRow_ = 0;
};

/// A COLORREF number (red in the low byte) as a colour.
QRgb colorFromColorRef(const std::string& text, QRgb fallback);

}  // namespace qm::gui
