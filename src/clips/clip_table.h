#pragma once
/// The clip table: named stretches of testimony with their media times, the
/// clip list's selection, the two fine-tuning sliders and the clip commands.
/// The main window owns one ClipTable beside its Transcript and uses it on the
/// main thread only. Dialogs and questions go through ClipDialogs and
/// UserPrompt; what the view must redraw goes out through ClipTableListener.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "clips/word_positions.h"
#include "support/error.h"
#include "support/user_prompt.h"

namespace qm {

class ClipChangeLog;
struct BatchClipRequest;

/// The table holds at most this many clips; the next one is refused.
inline constexpr int kMaxClips = 1000;
/// The sliders reach this far before a clip's start and after its end.
inline constexpr Ms kClipSliderMargin = 10000;

inline constexpr const char* kAutoClipName = "autoclip";
inline constexpr const char* kNoSpokenWordsMessage =
    "Error: Specified range contains no spoken words, unable to add clip.";
inline constexpr const char* kDuplicateClipNameMessage =
    "Error: That clip name is already in use.  Please choose another.";
extern const std::string kClipTableFullMessage;

struct Clip {
    std::string clipName;
    std::int32_t clipStartPage = 0, clipStartLine = 0, clipStartWord = 1;
    std::int32_t clipEndPage = 0, clipEndLine = 0, clipEndWord = 1;
    Ms clipStartTime = 0;
    Ms clipEndTime = 0;
    Ms clipStartMin = 0;  ///< clipStartTime - 10 s, not below 0: low end of the sliders
    Ms clipEndMax = 0;    ///< clipEndTime + 10 s: high end of the sliders

    WordPosition start() const { return {clipStartPage, clipStartLine, clipStartWord}; }
    WordPosition end() const { return {clipEndPage, clipEndLine, clipEndWord}; }
    std::string startText() const { return wordPositionText(start()); }  ///< "page:line:word"
    std::string endText() const { return wordPositionText(end()); }
    friend bool operator==(const Clip&, const Clip&) = default;
};

/// The clip list row: "name (12:5:1 - 12:14:7)".
std::string clipRowText(const Clip& clip);

/// Parses a clip description "page:line" or "page:line:word". A missing word or
/// one below 1 gives `missingWord`.
WordPosition parseClipPosition(std::string_view text, std::int32_t missingWord);

/// The two sliders and the time boxes beside them.
struct ClipSliders {
    Ms rangeMin = 0;  ///< both sliders share the range [rangeMin, rangeMax]
    Ms rangeMax = 0;
    Ms startPosition = 0;
    Ms endPosition = 0;
    std::string startText;  ///< the start box, as time text
    std::string endText;
    friend bool operator==(const ClipSliders&, const ClipSliders&) = default;
};

/// The view's selection as the model sees it: the line under each end and the
/// word index under it, -1 when that end is not on a word (in the page and
/// line columns or past the text). The view maps its characters to these.
struct TranscriptSelection {
    int startLine = 0;
    int startWord = -1;
    int endLine = 0;
    int endWord = -1;
    /// A selection from word w1 to word w2.
    static TranscriptSelection ofWords(const Transcript& transcript, int w1, int w2);
};

/// What the clip list, the sliders and the transcript view must show again.
/// The GUI implements it; every call comes on the main thread after the
/// table has changed. Calls made while the table itself moves the list
/// selection or the sliders must not be fed back as user actions.
class ClipTableListener {
public:
    virtual ~ClipTableListener() = default;
    /// Rows were added, replaced or removed: rebuild the list from rowTexts().
    virtual void clipsChanged() {}
    /// The list's selected row (-1: none).
    virtual void selectionChanged(int /*row*/) {}
    /// Slider ranges, positions or box texts changed.
    virtual void slidersChanged(const ClipSliders&) {}
    /// Mark the clip's words in the transcript view and scroll to them.
    virtual void showClip(int /*index*/) {}
    /// Recolour the view's clip marking.
    virtual void clipMarkingChanged() {}
    /// Play clip `index` (autoclip).
    virtual void playClip(int /*index*/) {}
    /// Open the presentation window when none is open, else close it.
    virtual void togglePresentationMode() {}
};

/// The fields of the clip naming dialog (CPlaybackRegionSelector).
struct ClipDialogFields {
    std::string name;
    std::string start;  ///< "page:line:word"
    std::string end;
};

/// The clip dialogs. The GUI shows them; tests script them.
class ClipDialogs {
public:
    virtual ~ClipDialogs() = default;
    /// Returns an error text to show (the dialog then stays open), or nothing.
    using Validator = std::function<std::optional<std::string>(const ClipDialogFields&)>;
    /// The naming dialog with its fields filled in. On OK the dialog passes what
    /// was typed to `validate`; an error is shown and the dialog stays open.
    /// Nothing when the user cancels.
    virtual std::optional<ClipDialogFields> editClipRegion(const ClipDialogFields& initial,
                                                           const Validator& validate) = 0;
    /// The batch dialog (CBatchClipAddDlg) with its help text and tooltip;
    /// returns its text on OK.
    virtual std::optional<std::string> batchClipText(const std::string& helpText,
                                                     const std::string& tooltip) = 0;
    /// A save dialog (filter "Name|*.ext||", default extension, overwrite prompt).
    virtual std::optional<std::filesystem::path> chooseSavePath(const std::string& filter,
                                                                const std::string& defaultExtension) = 0;
};

/// One line of a batch text that cannot become a clip.
struct BatchLineProblem {
    int lineNumber = 0;   ///< from 1
    std::string line;     ///< the line as typed
    std::string problem;  ///< why, e.g. "page 12 has no line 40"
    /// "line 3 (12:40-12:41): page 12 has no line 40"
    std::string describe() const;
};

class ClipTable {
public:
    explicit ClipTable(const Transcript& transcript);

    void setListener(ClipTableListener* listener) { listener_ = listener; }
    /// The clip change log; none: nothing is logged.
    void setChangeLog(ClipChangeLog* log) { log_ = log; }

    const std::vector<Clip>& clips() const { return clips_; }
    int clipCount() const { return int(clips_.size()); }
    const Clip& clip(int index) const { return clips_.at(std::size_t(index)); }
    std::vector<std::string> rowTexts() const;
    int findClip(const std::string& name) const;  ///< index of the first clip with the name, -1 when none

    /// Empties the table (every loader does this when it clears the transcript).
    void clear();
    /// Puts back the clips and the list selection as an undo or redo had them
    /// (the sliders follow the selected clip); the view and the list redraw.
    void restoreClips(std::vector<Clip> clips, int selected);

    /// The one writer of the table. Index -1 appends (refused past kMaxClips),
    /// any other index replaces that clip. A time of -1 is worked out from the
    /// words: the start word's time, and the time of the word after the last one
    /// (the end of the media when the clip runs to the transcript's last word).
    /// Appending moves the sliders onto the new clip without selecting it.
    Result<int> addClip(const std::string& name, const std::string& startText, const std::string& endText,
                        int index = -1, Ms startTime = kNoTime, Ms endTime = kNoTime);

    /// Unsaved clip changes; the package save clears it.
    bool clipsModified() const { return clipsModified_; }
    void setClipsModified(bool modified) { clipsModified_ = modified; }
    /// Set while the table itself moves the sliders, so those moves are not edits.
    bool clipSliderSync() const { return sliderSync_; }

    /// The clip list's selection (-1: none). setSelection only moves it;
    /// selectClip is the reaction to the user changing it.
    int selectedClip() const { return selected_; }
    void setSelection(int row);
    void selectClip(int row);
    const ClipSliders& sliders() const { return sliders_; }
    /// The clip whose times the sliders show (-1: none).
    int sliderClip() const { return sliderClip_; }

    /// "add clip" from the view's selection: adds, opens the naming dialog,
    /// and on cancel asks whether to remove the new clip. False when nothing was
    /// added (no spoken words, table full).
    bool addClipFromSelection(const TranscriptSelection& selection, UserPrompt& prompt, ClipDialogs& dialogs);
    /// Opens the naming dialog on the selected clip; whether OK was pressed.
    bool editClip(UserPrompt& prompt, ClipDialogs& dialogs);
    /// The naming dialog, empty; OK appends a clip.
    bool newClipDialog(UserPrompt& prompt, ClipDialogs& dialogs);
    /// Replaces the clip named "autoclip" by one made from the selection and plays it.
    bool autoClip(const TranscriptSelection& selection, UserPrompt& prompt);
    /// The batch dialog; one clip per recognised line. Returns how many were added.
    int batchAddClips(UserPrompt& prompt, ClipDialogs& dialogs);
    /// Adds the clips a batch text describes (what batchAddClips does on OK).
    /// Lines that batchProblems refuses add nothing. Stops with an error at the
    /// first clip past kMaxClips; `added` counts the others.
    Status addBatchText(std::string_view text, int* added = nullptr);
    /// The lines of a batch text that cannot become clips: a page or line that
    /// does not exist, a word number past its line's end, a range that ends
    /// before it starts, an empty name after the comma; with `unrecognised`
    /// also every line that is not blank and fits neither form.
    std::vector<BatchLineProblem> batchProblems(std::string_view text, bool unrecognised) const;
    /// Removes the selected clip, asking first unless silent. Whether it was removed.
    bool removeClip(bool silent, UserPrompt& prompt);

    /// The user moved a slider: the time of the clip the sliders show (the
    /// selected clip, or the one just added) follows, held within the sliders'
    /// range and on its side of the other slider. Returns the position taken.
    /// Ignored while clipSliderSync is set or with no clips.
    Ms clipStartSliderMoved(Ms position);
    Ms clipEndSliderMoved(Ms position);

    /// The clip list as text: "name\tp:l:w-p:l:w\r\n" per clip.
    std::string clipListText() const;
    /// The sanction clip list: "p.l+p.l\r\n" per clip.
    std::string sanctionClipsText() const;
    Status writeClipList(const std::filesystem::path& path) const;
    Status writeSanctionClips(const std::filesystem::path& path) const;
    /// The save commands: ask for a path, write, report a failure.
    bool saveClipList(UserPrompt& prompt, ClipDialogs& dialogs) const;
    bool saveSanctionClips(UserPrompt& prompt, ClipDialogs& dialogs) const;

    /// The error for a name typed into the naming dialog, ignoring clip `ownIndex`.
    std::optional<std::string> clipNameError(const std::string& name, int ownIndex) const;

private:
    struct SelectionRange {
        WordPosition start;
        WordPosition end;
    };
    std::optional<std::string> batchRequestProblem(const BatchClipRequest& request) const;
    std::optional<SelectionRange> selectionRange(const TranscriptSelection& selection, bool requireSpoken) const;
    void moveSlidersTo(const Clip& clip);
    void notifySliders();
    void notifyRows();
    void logChange(const std::string& text);
    bool refuseWhenFull(UserPrompt& prompt) const;
    bool runNamingDialog(int index, UserPrompt& prompt, ClipDialogs& dialogs);
    void eraseClip(int index);
    Ms moveSlider(bool startSlider, Ms position);

    const Transcript& transcript_;
    ClipTableListener* listener_ = nullptr;
    ClipChangeLog* log_ = nullptr;
    std::vector<Clip> clips_;
    int selected_ = -1;
    int sliderClip_ = -1;
    ClipSliders sliders_;
    bool clipsModified_ = false;
    bool sliderSync_ = false;
    bool batching_ = false;  ///< a batch text is being added: redraw once at the end
    bool pendingRows_ = false;
    bool pendingSliders_ = false;
};

}  // namespace qm
