#pragma once
/// The in-memory deposition transcript: header fields, a table of lines and a
/// table of words, column by column, and the media files joined behind it.
///
/// Words are numbered across the whole transcript in reading order; line i owns
/// the contiguous run lineFirstWord[i] .. lineLastWord[i]. Times are
/// milliseconds from the start of the first media file (-1: no timestamp).
/// Only the main thread reads and changes a Transcript.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace qm {

/// Capacities the loaders enforce (with a clear error), not pre-allocations.
inline constexpr int kMaxLines = 100000;
inline constexpr int kMaxWords = 1000000;
inline constexpr int kMaxMedia = 100;

/// Times in the model.
using Ms = std::int32_t;
inline constexpr Ms kNoTime = -1;

struct LineTable {
    std::vector<std::int32_t> linePage;    ///< printed page number; non-decreasing
    std::vector<double> lineNumber;        ///< line within the page; 5.5 for a line inserted later
    std::vector<Ms> lineTime;              ///< when the line begins to be spoken
    std::vector<std::string> lineText;     ///< spoken text without Q/A or speaker label
    std::vector<std::string> lineDm;       ///< "Q:", "A:" or ""
    std::vector<std::string> lineSpeaker;  ///< colloquy speaker label such as "MR. SMITH:"
    std::vector<char> linePbk;             ///< playback character: 'T', 'F', 'M' or 'I'
    std::vector<char> lineKind;            ///< 'Q', 'A' or 0, for Q/A colouring
    std::vector<std::int32_t> lineFirstWord;
    std::vector<std::int32_t> lineLastWord;
    std::vector<std::uint8_t> lineSuppressed;  ///< whole line inside a suppressed region
};

struct WordTable {
    std::vector<Ms> wordTime;
    std::vector<Ms> wordEndTime;
    std::vector<double> wordScore;
    std::vector<std::string> wordText;
    std::vector<std::uint8_t> wordSilence;     ///< the token "SIL_PAUSE": timed, not shown
    std::vector<std::uint8_t> wordSuppressed;  ///< shown as "***"
};

/// Header strings kept verbatim from the file.
struct HeaderFields {
    std::string continuing;       ///< "CONTINUING"
    std::string deponentLast;     ///< "DEPONENT_LAST"
    std::string deponentFirst;    ///< "DEPONENT_FIRST"
    std::string depoDate;         ///< "DEPO_DATE"
    std::string caption;          ///< "CAPTION"
    std::string startPage;        ///< "START_PAGE"
    std::string pageCount;        ///< "PAGE_COUNT"
    std::string directAttorney;   ///< "DIRECT_ATTORNEY"
    std::string shortCaption;     ///< "SHORT_CAPTION"
    std::string linesPerPage;     ///< "LINES_PER_PAGE"
    std::string translation;      ///< "TRANSLATION": "" or "1"
    std::int32_t jobId = 0;       ///< proofing job id; 0 when none
};

/// Counters of manual proofing.
struct StampingCounts {
    std::int32_t fastForward = 0;
    std::int32_t rewind = 0;
    std::int32_t backspace = 0;
    std::int32_t play = 0;
};

/// Up to kMaxMedia files joined end to end behind one transcript.
struct MediaList {
    std::vector<std::string> mediaName;  ///< full path of each file
    std::vector<Ms> mediaDuration;       ///< length of each file
    int mediaCount() const { return int(mediaName.size()); }
};

class Transcript {
public:
    Transcript() = default;

    LineTable lines;
    WordTable words;
    HeaderFields header;
    StampingCounts stamping;
    MediaList media;

    std::int32_t firstSpokenLine = -1;  ///< index into lines, -1 when none
    std::int32_t firstSpokenWord = -1;  ///< index into words, -1 when none
    std::int32_t linesPerPage = -1;     ///< largest whole line number, -1 until known
    std::int32_t currentPage = -1;
    bool allCapitals = false;           ///< no line has a lower-case letter
    std::string path;                   ///< file it was loaded from ("" when none)

    int lineCount() const { return int(lines.lineTime.size()); }
    int wordCount() const { return int(words.wordTime.size()); }

    /// Appends a line with default fields (no words yet). Returns its index.
    int appendLine(std::int32_t page, double number, std::string text);
    /// Appends a word with default fields. Returns its index.
    int appendWord(std::string text, Ms time = kNoTime, Ms endTime = kNoTime, double score = 0.0);
    /// Inserts a default line before index `at`, shifting the line columns.
    void insertLineAt(int at);
    /// Removes line `at` from the line columns (its words are left to the caller).
    void eraseLineAt(int at);
    /// Inserts `count` default words before index `at`, shifting the word columns
    /// and the lines' first/last word indices.
    void insertWordsAt(int at, int count);
    /// Removes words [at, at + count) and shifts the lines' word indices down.
    void eraseWordsAt(int at, int count);

    /// Makes room for this many lines and words in every column.
    void reserve(std::size_t lines, std::size_t words);
    /// Keeps the first `count` words of every word column.
    void truncateWords(int count);

    /// Clears everything to the state after start-up.
    void clear();

    /// Index of the first line of a page (binary search), -1 when the page is absent.
    int firstLineOfPage(std::int32_t page) const;
    /// The last line whose lineFirstWord is not greater than the word.
    int lineOfWord(int word) const;
    /// wordEndTime of the last word before the next line's first word; 0 when none.
    Ms lineEndTime(int line) const;
    /// Whether a time equals one of the running sums of the media durations.
    bool isMediaBoundary(Ms time) const;
    /// Start of media file i on the joined timeline.
    Ms mediaOffset(int index) const;
    /// Total of all media durations.
    Ms totalMediaDuration() const;

    /// Checks the capacities; the loaders call it before they finish.
    Status checkCapacity() const;
};

/// Word counting: a word is a run of characters other than blank, CR, LF and
/// tab. A form feed outside a word does not start one.
int countWords(std::string_view text);
/// The k-th word of a text by that rule ("" when there are fewer).
std::string_view nthWord(std::string_view text, int k);
/// Splits a text into its words by that rule.
std::vector<std::string_view> splitWords(std::string_view text);

/// Decimal text of a line number: "5", "5.5", "5.25" (no trailing zeros or point).
std::string DoubleToString(double value);

}  // namespace qm
