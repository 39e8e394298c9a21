#pragma once
/// The text of the transcript view, row by row, built from the Transcript
/// without any toolkit: the columns in front of each line, the rows of
/// suppressed regions, the character range of every word, and the rules for
/// moving and scrolling the highlight. The GUI paints what this computes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "playback/follower.h"
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

/// The preference text of a highlighting type ("None", "Word", "Line", "3 Lines").
const char* highlightingTypeText(HighlightingType type);

/// The switches that change the row text.
struct ViewOptions {
    bool showPlaybackChar = false;  ///< "ShowPlaybackChar"
    bool showTimestamps = false;    ///< "ShowTimestamps"
    bool doubleSpace = false;       ///< "DoubleSpace"
    bool showSilence = false;       ///< "ShowSilence"
    int columnFactor = 2;           ///< 2 with the proportional font, 1 with the monospaced one
    friend bool operator==(const ViewOptions&, const ViewOptions&) = default;
};

/// "HH:MM:SS.mmm"; negative times show as zero.
std::string timeColumnText(Ms time);
/// "HH:MM:SS"; negative times show as zero.
std::string clockText(Ms time);

/// The text of one view row for line L. `lastPageShown` carries the page of the
/// last row that showed a page label from row to row (-1 before the first).
std::string lineDisplayText(const Transcript& transcript, int line, const ViewOptions& options,
                            int& lastPageShown);

/// The row that stands for the lines of a suppressed region.
inline constexpr std::string_view kSuppressedRow = "---Suppressed Region---";

/// The whole text of the view. Offsets are byte offsets into `text`, in which
/// each row ends with one '\n'.
struct ViewRows {
    std::string text;
    std::vector<std::int32_t> rowStart;  ///< start of each row, plus text.size() at the end
    std::vector<std::int32_t> rowLine;   ///< line shown by each row; -1 for the blank rows of double spacing
    std::vector<std::int32_t> lineRow;   ///< row of each line (the region row for a suppressed line)
    std::vector<std::int32_t> wordStart; ///< range of each word; -1 when the word is not shown
    std::vector<std::int32_t> wordEnd;
    bool doubleSpace = false;

    int rowCount() const { return int(rowStart.size()) - 1; }
    std::string_view row(int r) const
    {
        return std::string_view(text).substr(std::size_t(rowStart[std::size_t(r)]),
                                             std::size_t(rowStart[std::size_t(r) + 1] - rowStart[std::size_t(r)] - 1));
    }
    /// Row holding a text offset (the last row for offsets past the end).
    int rowAt(std::int32_t offset) const;
};

/// Builds every row in order (the page label shows on the first row of each page).
ViewRows buildViewRows(const Transcript& transcript, const ViewOptions& options);

/// What rebuildViewRows replaced: lines [firstLine, endLine), which were rows
/// [firstRow, oldEndRow) and are now rows [firstRow, firstRow + newRowCount).
struct RowSplice {
    int firstLine = 0;
    int endLine = 0;
    int firstRow = 0;
    int oldEndRow = 0;
    int newRowCount = 0;
};
/// After the suppression marks of lines [firstLine, endLine) changed: rebuilds
/// just the rows that change (widened to whole region rows and to the rows
/// whose page label changes), giving the same rows as buildViewRows. The
/// lines' lineSuppressed before the change tells which region rows there were.
RowSplice rebuildViewRows(ViewRows& rows, const Transcript& transcript, const ViewOptions& options, int firstLine,
                          int endLine, const std::vector<std::uint8_t>& oldLineSuppressed);
/// The same after the marks of words [firstWord, endWord) changed (the lines
/// whose lineSuppressed changed are found by comparing with the old marks).
RowSplice rebuildRowsOfWords(ViewRows& rows, const Transcript& transcript, const ViewOptions& options,
                             int firstWord, int endWord, const std::vector<std::uint8_t>& oldLineSuppressed);

/// A selection of the view as a text range [start, end).
struct TextRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
    bool operator==(const TextRange&) const = default;
};

/// The selection that highlights line L: its row, or with "3 Lines" the rows
/// before and after it too.
TextRange lineSelection(const ViewRows& rows, int line, HighlightingType type);
/// The selection that highlights word w: its range, or an empty range at its
/// start with "None".
TextRange wordSelection(const ViewRows& rows, int word, HighlightingType type);

/// How a highlight move from one row to another scrolls: `steps` rows one at a
/// time with `delayMs` between them, all delays together at most `budgetMs`
/// (0: no budget). No steps when the move is 60 rows or more, or none.
struct ScrollPlan {
    int steps = 0;           ///< rows to scroll one by one (negative: upwards)
    int delayMs = 0;
    int budgetMs = 0;
    int firstRow = 0;        ///< where the stepwise scroll starts
};
/// For selectLine: delays 10..30 ms, at most 75 ms in all.
ScrollPlan lineScrollPlan(int fromRow, int toRow, int visibleRows, int rowCount);
/// For selectWord: delays of at least 10 ms, no budget.
ScrollPlan wordScrollPlan(int fromRow, int toRow, int visibleRows, int rowCount);

/// First visible row that centres `row` in a view of `visibleRows` rows.
int centredTopRow(int row, int visibleRows, int rowCount);

/// Score colouring: 2 green at or above `high`, 1 yellow from `low`, 0 red below.
int scoreBand(double score, double high, double low);
/// The score that colours word i: its own, or the mean over a moving window.
double wordColorScore(const Transcript& transcript, int word, bool movingAverage, int window);

/// The band (scoreBand) of every word by wordColorScore, worked out from the
/// scores alone so that it can run beside the window; empty when the progress
/// says cancelled.
std::vector<std::int8_t> wordScoreBands(const std::vector<double>& scores, double high, double low,
                                        bool movingAverage, int window, ProgressSink& progress);

}  // namespace qm
