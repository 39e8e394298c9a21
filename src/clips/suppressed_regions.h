#pragma once
/// Suppressed regions (redactions): stretches of testimony that must not be
/// heard or seen. They are held twice: as per-word marks in the Transcript
/// (wordSuppressed, from which lineSuppressed is derived) and as the list of
/// REDACTION records that the package stores and the export reads. The main
/// window owns one SuppressedRegions beside its Transcript; both are used on
/// the main thread only.
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm {

/// One suppressed region, fields in their stored order.
struct REDACTION {
    std::string redactionName = "redaction";
    Ms startTime = 0;          ///< start of the first suppressed word
    Ms endTime = 0;            ///< end of the last suppressed word
    std::int32_t startPage = 0;
    std::int32_t startLine = 0;  ///< whole part of lineNumber
    std::int32_t startWord = 0;  ///< position in the line from 1, silence markers counted
    std::int32_t endPage = 0;
    std::int32_t endLine = 0;
    std::int32_t endWord = 0;
    friend bool operator==(const REDACTION&, const REDACTION&) = default;
};

/// First and last word index of a record; -1 for an end whose page and line
/// exist nowhere.
struct WordSpan {
    int first = -1;
    int last = -1;
};
WordSpan wordSpanOf(const Transcript& transcript, const REDACTION& region);

/// What toggleSuppressSelection did.
enum class SuppressToggle { Nothing, Suppressed, Unsuppressed };

class SuppressedRegions {
public:
    const std::vector<REDACTION>& regions() const { return regions_; }
    int size() const { return int(regions_.size()); }

    /// Appends a record as read from a package; the word marks are set by applyToWords.
    void append(REDACTION region) { regions_.push_back(std::move(region)); }
    /// Empties the list (every loader does this when it clears the transcript);
    /// nothing is left unsaved afterwards.
    void clear()
    {
        regions_.clear();
        modified_ = false;
    }

    /// Replaces the list as an undo or redo had it; the word marks are the caller's.
    void replaceRegions(std::vector<REDACTION> regions) { regions_ = std::move(regions); }

    /// Marks every word from each region's start word to its end word as
    /// suppressed (package loading), then refreshes the lines. Records whose
    /// lines exist nowhere mark nothing.
    void applyToWords(Transcript& transcript) const;

    /// The "Suppress/Unsuppress Selection" command for the words w1..w2 of the
    /// view's selection. When every selected word is already suppressed, the
    /// whole run of suppressed words that begins at w1 is cleared (even beyond
    /// w2) and the records it touches are removed; otherwise the words are
    /// suppressed and a record is appended. Sets redactionsModified.
    SuppressToggle toggleSuppressSelection(Transcript& transcript, int w1, int w2);

    /// Suppresses the words w1..w2 and records them, unless every one of them
    /// is suppressed already (then nothing changes). Sets redactionsModified
    /// when it suppresses.
    bool suppressRange(Transcript& transcript, int w1, int w2);
    /// Clears exactly the words w1..w2. Records that share a word with them are
    /// replaced by records of the words they covered that stay suppressed, so
    /// a run that goes on past either end stays suppressed and recorded.
    /// Sets redactionsModified when anything was suppressed.
    bool unsuppressRange(Transcript& transcript, int w1, int w2);

    /// Unsaved suppress or unsuppress; the package save clears it.
    bool redactionsModified() const { return modified_; }
    void setRedactionsModified(bool modified) { modified_ = modified; }

private:
    void suppress(Transcript& transcript, int w1, int w2);
    void unsuppress(Transcript& transcript, int w1, int w2);
    void dropRecordsTouching(const Transcript& transcript, int low, int high);

    std::vector<REDACTION> regions_;
    bool modified_ = false;
};

/// What one suppress or unsuppress changed: the word marks that differ (one
/// stretch of words) and the record list before and after, so that the change
/// can be taken back and made again exactly.
struct SuppressionChange {
    SuppressToggle kind = SuppressToggle::Nothing;
    int firstWord = 0;                    ///< first word whose mark changed
    std::vector<std::uint8_t> marksBefore;  ///< wordSuppressed from firstWord on, before
    std::vector<std::uint8_t> marksAfter;
    std::vector<REDACTION> regionsBefore;
    std::vector<REDACTION> regionsAfter;

    /// Puts the marks and records back as they were before (undo) or after
    /// (redo) and refreshes the suppressed lines.
    void apply(Transcript& transcript, SuppressedRegions& regions, bool after) const;
};

/// toggleSuppressSelection, recording what it changed.
SuppressionChange toggleSuppressRecorded(Transcript& transcript, SuppressedRegions& regions, int w1, int w2);

/// The record for the suppressed words w1..w2: their page, line and position,
/// the start of w1 and the end of w2 (moved back over words that end before w1
/// starts, for badly stamped words).
REDACTION makeRedaction(const Transcript& transcript, int w1, int w2);

/// The context menu's item text for a selection: "Unsuppress Selection" when
/// every word of it is suppressed, else "Suppress Selection".
std::string suppressMenuText(const Transcript& transcript, int w1, int w2);
inline constexpr const char* kSuppressMenuIdleText = "Suppress/Unsuppress Selection";
/// The view row that stands for a run of suppressed lines.
inline constexpr const char* kSuppressedRegionRowText = "---Suppressed Region---";

/// Recomputes lineSuppressed from the word marks. Returns the number of view
/// rows the lines take, in which a run of consecutive suppressed lines
/// occupies one row (the view keeps its own row maps).
int refreshSuppressedLines(Transcript& transcript);

/// For playback: the first word at or after w (a negative w counts as 0) that
/// is neither suppressed nor a silence marker and does not start before w;
/// wordCount() when there is none.
int nextUnsuppressedWord(const Transcript& transcript, int w);

}  // namespace qm
