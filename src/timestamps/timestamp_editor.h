#pragma once
/// The timestamp editing commands of the main window, over one transcript:
/// stamping the current line, moving it, word time edits, offset trials,
/// line insertion and deletion, the first spoken line and the save sequence.
/// Questions go through UserPrompt, the view and media through the host
/// interfaces, so the commands run the same in the GUI, the CLI and tests.
#include <functional>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/progress.h"
#include "support/user_prompt.h"
#include "timestamps/timestamp_host.h"
#include "transcript/transcript.h"

namespace qm {

/// Texts the user sees.
inline constexpr const char* kBackwardsStampQuestion =
    "Error: this timestamp is less than a previous timestamp.\r\nAre you sure you want to proceed?\r\n";
inline constexpr const char* kJumpingToBadStamp = "Jumping to the first suspected bad timestamp";
inline constexpr const char* kWordTimeAfterNext = "Error: New timestamp is greater than next word's timestamp.";
inline constexpr const char* kWordTimeBeforePrevious = "Error: New timestamp is less than previous word's timestamp.";
inline constexpr const char* kNegativeOffsetQuestion = "You are about to apply a negative offset. Continue?";
inline constexpr const char* kOffsetCalculated = "Offset calculated. Click to begin playback.";
inline constexpr const char* kFinalizeOffsetQuestion = "Finalize this offset?";
inline constexpr const char* kAverageOffsetQuestion =
    "Warning: You are about to apply an offset to several lines. Are you sure you wish to proceed?";
inline constexpr const char* kInsertWithoutTranscript = "You must load a transcript before you can insert a line.";
inline constexpr const char* kInsertLineTitle = "Insert Line";
inline constexpr const char* kChangeFirstSpokenQuestion = "Are you sure you want to change the first spoken line?";

enum class StampResult {
    Stamped,     ///< the current line has the new time
    Declined,    ///< backwards stamp, the user said No: nothing changed
    JumpedBack,  ///< backwards stamp, the user said Yes: current line moved back, no stamp
    NoLine,      ///< no current line to stamp
};

/// What the word-time dialog shows and which word it edits.
struct WordTimeTarget {
    int word = -1;         ///< the word whose time the edit changes
    std::string name;      ///< the word's text, or "*silence*"
    std::string timeText;  ///< its start time as "01:02:03.400"
};

/// The fields of the offset dialog.
struct OffsetDialogValues {
    std::string start;  ///< "page:line"
    std::string end;    ///< "page:line"
    int count = 5;      ///< lines to try, 0 .. 99
};

enum class OffsetMeasure {
    NotPending,  ///< no trial waits for a measurement: the caller stamps as usual
    Abandoned,   ///< negative offset refused; the trial is still pending
    Testing,     ///< the offset is applied and its trial is playing
};

/// What the passes of a save changed.
struct SaveReport {
    bool passesRun = false;
    int linesFilled = 0;
    int linesMarked = 0;  ///< lines marked 'I' by the ordering pass
};

class TimestampEditor {
public:
    /// `playback` may be null when no media is loaded.
    TimestampEditor(Transcript& transcript, UserPrompt& prompt, TimestampHost& host = quietHost(),
                    PlaybackControl* playback = nullptr, ProgressSink& progress = noProgress());

    Transcript& transcript() { return t_; }

    // State the main window shares with proofing (owned here, main thread only).
    Ms mediaDuration = 0;       ///< length of the loaded media, 0 when unknown
    std::vector<int> anchors;   ///< lines whose times came from the source file, ascending
    int currentLine = 0;        ///< the line the next stamp goes to
    bool timestampsModified() const { return modified_; }
    /// Sets timestampsModified; the save button follows its first setting.
    void markModified();
    /// The timestamps were saved (or the change is kept elsewhere, by the undo stack).
    void clearModified() { modified_ = false; }
    void setPlayback(PlaybackControl* playback) { playback_ = playback; }

    // Stamping and the current line.
    StampResult stampCurrentLine(Ms time);
    /// Makes `line` the current line and, unless it is the natural successor
    /// of the current line, brings playback near it. Ignores lines outside the table.
    void setTimestampLine(int line);

    // Word time edit.
    WordTimeTarget prepareWordTimeEdit(int word) const;
    /// Checks the new time against the neighbours, patches the transcript's
    /// file (modifyTimeStamp), sets the word's time and reloads.
    Status editWordTime(int word, Ms time);

    // Offset trial.
    OffsetDialogValues openOffsetDialog(int selectedWord) const;
    /// The dialog's OK: looks up the range and waits for the measurement.
    Status startOffsetTrial(const OffsetDialogValues& values);
    /// Space while a trial is pending: measures the offset at the playback position.
    OffsetMeasure measureOffset();
    /// Applies `offset` to the range on trial and plays the trial region.
    void testOffset(Ms offset);
    /// The host reports that region playback stopped; ends a running trial.
    void playbackStopped();
    /// Keeps or undoes the offset on trial.
    void finalizeOffset();
    bool offsetPending() const { return offsetPending_; }
    bool offsetTestPlaying() const { return offsetTestPlaying_; }
    int offsetStartLine() const { return offsetStart_; }
    int offsetEndLine() const { return offsetEnd_; }
    int testEndLine() const { return testEnd_; }

    // Average deviation of manual proofing.
    void addDeviation(Ms deviation);
    int deviationCount() const { return deviationCount_; }
    /// Shifts everything from the current line on by the average deviation.
    void applyAverageOffset();

    // Lines.
    void OnOtherDeleteLine(int selectedWord);
    /// Asks for the text and inserts it before the line of the selected word.
    void OnOtherInsertLine(int selectedWord);
    /// Inserts text, cut at the LineLength preference, before line `at`.
    int insertText(int at, const std::string& text, int lineLength);
    /// Makes the line of the selected word the first spoken line (asks first).
    bool changeFirstSpokenLine(int selectedWord);

    // Saving.
    /// Every format's save: when timestamps were modified and the passes are
    /// not skipped, fill unstamped lines, order, and redisplay.
    SaveReport prepareTimestampsForSave(bool skipPasses = false);
    /// The XML save: the passes above, word interpolation, first spoken line 0,
    /// then `write`; a successful write clears timestampsModified.
    Result<SaveReport> saveXml(const std::function<Status()>& write, bool skipPasses = false);

private:
    Ms playbackMs() const;
    void seekMs(Ms time);
    int lineOfSelectedWord(int word) const;

    Transcript& t_;
    UserPrompt& prompt_;
    TimestampHost& host_;
    PlaybackControl* playback_;
    ProgressSink& progress_;
    bool modified_ = false;

    int offsetStart_ = -1;
    int offsetEnd_ = -1;
    int testEnd_ = -1;
    bool offsetPending_ = false;
    bool offsetTestPlaying_ = false;
    std::vector<Ms> savedTimes_;

    std::int64_t deviationSum_ = 0;
    int deviationCount_ = 0;
};

/// Parses "page:line" and finds that line (-1 when absent or malformed).
int lineOfPageLine(const Transcript& t, const std::string& text);
/// "page:line" of a line.
std::string pageLineText(const Transcript& t, int line);

}  // namespace qm
