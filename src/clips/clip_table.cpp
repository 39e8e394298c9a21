/*
 * Keeps a transcript's clip list and the two time sliders bound to one clip. Every add or replace
 * goes through addClip, which reads the "page:line[:word]" texts, fills in missing end words and
 * times from the transcript, and sets the slider bounds. The dialog methods wrap it with prompts
 * and messages. selected_ is the highlighted row and sliderClip_ the clip the sliders edit; the
 * two can differ, and eraseClip keeps both in step. The listener hears of row, selection, slider
 * and marking changes, and batching_ holds back row and slider notices until addBatchText ends.
 */
#include "clips/clip_table.h"

#include <cstdint>

#include <algorithm>
#include <limits>
#include <utility>

#include "clips/batch_clip_parser.h"
#include "clips/clip_log.h"
#include "support/file_io.h"
#include "timestamps/time_text.h"

namespace qm {

const std::string kClipTableFullMessage =
    "Error: The clip list is full (" + std::to_string(kMaxClips) +
    " clips). Remove a clip before adding another.";

namespace {

constexpr const char* kErrorTitle = "Error";

// The sum is taken in long long and clamped into Ms's range, so a time plus or minus the slider
// margin stays within Ms's limits.
Ms saturatingAdd(Ms a, Ms b)
{
    long long sum = static_cast<long long>(a) + b;
    return Ms(std::clamp<long long>(sum, std::numeric_limits<Ms>::min(), std::numeric_limits<Ms>::max()));
}

}  // namespace

std::string clipRowText(const Clip& clip)
{
    return clip.clipName + " (" + clip.startText() + " - " + clip.endText() + ")";
}

WordPosition parseClipPosition(std::string_view text, std::int32_t missingWord)
{
    WordPosition position;
    std::size_t colon = text.find(':');
    position.page = leadingInt(text.substr(0, colon));
    position.word = missingWord;
    if (colon == std::string_view::npos) {
        position.line = 0;
        return position;
    }
    std::string_view rest = text.substr(colon + 1);
    std::size_t second = rest.find(':');
    position.line = leadingInt(rest.substr(0, second));
    if (second != std::string_view::npos) {
        std::int32_t word = leadingInt(rest.substr(second + 1));
        if (word >= 1)
            position.word = word;
    }
    return position;
}

TranscriptSelection TranscriptSelection::ofWords(const Transcript& transcript, int w1, int w2)
{
    return {transcript.lineOfWord(w1), w1, transcript.lineOfWord(w2), w2};
}

ClipTable::ClipTable(const Transcript& transcript) : transcript_(transcript) {}

std::vector<std::string> ClipTable::rowTexts() const
{
    std::vector<std::string> rows;
    rows.reserve(clips_.size());
    for (const Clip& clip : clips_)
        rows.push_back(clipRowText(clip));
    return rows;
}

int ClipTable::findClip(const std::string& name) const
{
    for (int i = 0; i < clipCount(); ++i)
        if (clips_[i].clipName == name)
            return i;
    return -1;
}

void ClipTable::clear()
{
    // Clearing also resets the modified flag, and the listener is told there is no selection.
    clips_.clear();
    selected_ = -1;
    sliderClip_ = -1;
    sliders_ = {};
    clipsModified_ = false;
    if (listener_) {
        listener_->clipsChanged();
        listener_->selectionChanged(-1);
        listener_->clipMarkingChanged();
    }
}

void ClipTable::restoreClips(std::vector<Clip> clips, int selected)
{
    clips_ = std::move(clips);
    // An out-of-range row restores with nothing selected and the sliders zeroed; otherwise the
    // sliders jump to the selected clip.
    selected_ = selected >= 0 && selected < clipCount() ? selected : -1;
    sliderClip_ = selected_;
    if (listener_) {
        listener_->clipsChanged();
        listener_->selectionChanged(selected_);
        listener_->clipMarkingChanged();
    }
    if (selected_ >= 0) {
        moveSlidersTo(clips_[selected_]);
    } else {
        sliders_ = {};
        notifySliders();
    }
}

Result<int> ClipTable::addClip(const std::string& name, const std::string& startText, const std::string& endText,
                               int index, Ms startTime, Ms endTime)
{
    // Only an appended clip (index -1) is refused at kMaxClips; replacing an existing row works
    // even when the list is full. Any other index must name an existing row.
    if (index == -1 && clipCount() >= kMaxClips)
        return fail(kClipTableFullMessage);
    if (index != -1 && (index < 0 || index >= clipCount()))
        return fail("There is no clip number " + std::to_string(index) + ".");

    WordPosition start = parseClipPosition(startText, 1);
    WordPosition end = parseClipPosition(endText, 0);
    // An end written without a word number ends on the last word of its line.
    if (end.word < 1)
        end.word = lastWordNumber(transcript_, end.page, end.line);
    // Times passed in are used as given; only kNoTime is looked up from the transcript.
    if (startTime == kNoTime)
        startTime = timeOfWord(transcript_, start.page, start.line, start.word);
    if (endTime == kNoTime)
        // The clip ends where the word after its last one starts (a word number from a file may be huge).
        endTime = timeOfWord(transcript_, end.page, end.line, end.word < INT32_MAX ? end.word + 1 : end.word);

    Clip clip;
    clip.clipName = name;
    clip.clipStartPage = start.page;
    clip.clipStartLine = start.line;
    clip.clipStartWord = start.word;
    clip.clipEndPage = end.page;
    clip.clipEndLine = end.line;
    clip.clipEndWord = end.word;
    clip.clipStartTime = startTime;
    clip.clipEndTime = endTime;
    // The slider bounds reach kClipSliderMargin beyond each end, and the lower bound never goes
    // below 0. With a margin of 2000, a clip from 1500 to 9000 gets bounds 0 to 11000.
    clip.clipStartMin = std::max<Ms>(saturatingAdd(startTime, -kClipSliderMargin), 0);
    clip.clipEndMax = saturatingAdd(endTime, kClipSliderMargin);

    // An appended clip takes the sliders. A replaced clip moves them only if they were already on
    // it. The selection is left alone either way.
    if (index == -1) {
        clips_.push_back(std::move(clip));
        index = clipCount() - 1;
        sliderClip_ = index;
        moveSlidersTo(clips_[index]);
    } else {
        clips_[index] = std::move(clip);
        if (index == sliderClip_)
            moveSlidersTo(clips_[index]);
    }
    notifyRows();
    return index;
}

void ClipTable::notifyRows()
{
    // While batching, only a flag is set; addBatchText sends one notice when it ends.
    if (batching_) {
        pendingRows_ = true;
        return;
    }
    if (listener_) {
        listener_->clipsChanged();
        listener_->clipMarkingChanged();
    }
}

void ClipTable::moveSlidersTo(const Clip& clip)
{
    sliders_.rangeMin = clip.clipStartMin;
    sliders_.rangeMax = clip.clipEndMax;
    sliders_.startPosition = clip.clipStartTime;
    sliders_.endPosition = clip.clipEndTime;
    sliders_.startText = formatTimeText(clip.clipStartTime);
    sliders_.endText = formatTimeText(clip.clipEndTime);
    notifySliders();
}

void ClipTable::notifySliders()
{
    if (batching_) {
        pendingSliders_ = true;
        return;
    }
    // The widgets echo programmatic moves back as slider moves; those are not edits.
    sliderSync_ = true;
    // sliderSync_ is set around this call, so moveSlider ignores the positions the widgets echo
    // back.
    if (listener_)
        listener_->slidersChanged(sliders_);
    sliderSync_ = false;
}

void ClipTable::logChange(const std::string& text)
{
    // enabled() is read on every entry, so turning the setting on or off takes effect at the next
    // change.
    if (log_ && log_->enabled())
        log_->write(text);
}

void ClipTable::setSelection(int row)
{
    // Unlike selectClip, this only records and announces the row: it neither logs, shows the clip
    // nor moves the sliders.
    selected_ = row >= 0 && row < clipCount() ? row : -1;
    if (listener_)
        listener_->selectionChanged(selected_);
}

void ClipTable::selectClip(int row)
{
    selected_ = row >= 0 && row < clipCount() ? row : -1;
    // An invalid row clears the selection without telling the listener.
    if (selected_ < 0)
        return;
    const Clip& clip = clips_[selected_];
    logChange("Selecting " + clip.clipName + "\r\n");
    if (listener_)
        listener_->showClip(selected_);
    sliderClip_ = selected_;
    moveSlidersTo(clip);
}

Ms ClipTable::clipStartSliderMoved(Ms position) { return moveSlider(true, position); }
Ms ClipTable::clipEndSliderMoved(Ms position) { return moveSlider(false, position); }

Ms ClipTable::moveSlider(bool startSlider, Ms position)
{
    Ms& own = startSlider ? sliders_.startPosition : sliders_.endPosition;
    // When the move is ignored, the slider's current value is returned so the widget can snap back
    // to it.
    if (sliderSync_ || clips_.empty() || sliderClip_ < 0 || sliderClip_ >= clipCount())
        return own;
    // std::max guards against rangeMax falling below rangeMin, which std::clamp does not allow.
    // With bounds 0–11000 and the end at 9000, dragging the start to 9500 leaves it at 9000.
    position = std::clamp(position, sliders_.rangeMin, std::max(sliders_.rangeMin, sliders_.rangeMax));
    // Neither slider may pass the other.
    if (startSlider)
        position = std::min(position, sliders_.endPosition);
    else
        position = std::max(position, sliders_.startPosition);
    own = position;
    // Only the clip's time changes; its page, line and word numbers keep their old values.
    Clip& clip = clips_[sliderClip_];
    (startSlider ? clip.clipStartTime : clip.clipEndTime) = position;
    (startSlider ? sliders_.startText : sliders_.endText) = formatTimeText(position);
    clipsModified_ = true;
    logChange("Updating " + clip.clipName + (startSlider ? "'s start time to " : "'s end time to ") +
              formatTimeText(position) + "\r\n");
    notifySliders();
    return position;
}

std::optional<ClipTable::SelectionRange> ClipTable::selectionRange(const TranscriptSelection& selection,
                                                                   bool requireSpoken) const
{
    const Transcript& t = transcript_;
    const LineTable& lines = t.lines;
    int lineCount = t.lineCount();
    int s = selection.startLine;
    int e = selection.endLine;
    if (lineCount == 0 || s < 0 || s >= lineCount || e < 0 || e >= lineCount)
        return std::nullopt;
    int spoken = e;
    // Walks back from the end line to the last line with a time above 0. With requireSpoken, a
    // selection with no such line at or after its start gives nothing. Otherwise the end line is
    // kept when no line is timed.
    while (spoken >= 0 && lines.lineTime[spoken] <= 0)
        --spoken;
    if (requireSpoken && spoken < s)
        return std::nullopt;
    if (spoken < 0)
        spoken = e;

    SelectionRange range;
    range.start = {lines.linePage[s], std::int32_t(lines.lineNumber[s]),
                   selection.startWord >= 0 ? shownWordNumber(t, selection.startWord) : 1};
    int endLine = spoken;
    std::int32_t endWord = 0;
    if (selection.endWord >= 0 && spoken == e) {
        endWord = shownWordNumber(t, selection.endWord);
    } else {
        // The end is not on a word of the line taken: end after the last
        // unsuppressed word of the nearest line that is not suppressed.
        while (endLine > 0 && lines.lineSuppressed[endLine])
            --endLine;
        // lineFirstWord can be negative, so the count starts at word 0 at least.
        int first = std::max(lines.lineFirstWord[endLine], 0);
        for (int w = first; w < lineWordEnd(t, endLine); ++w)
            if (!t.words.wordSilence[w] && !t.words.wordSuppressed[w])
                ++endWord;
    }
    range.end = {lines.linePage[endLine], std::int32_t(lines.lineNumber[endLine]), endWord};
    return range;
}

bool ClipTable::refuseWhenFull(UserPrompt& prompt) const
{
    if (clipCount() < kMaxClips)
        return false;
    prompt.showMessage(kErrorTitle, kClipTableFullMessage);
    return true;
}

bool ClipTable::addClipFromSelection(const TranscriptSelection& selection, UserPrompt& prompt, ClipDialogs& dialogs)
{
    if (refuseWhenFull(prompt))
        return false;
    auto range = selectionRange(selection, true);
    if (!range) {
        prompt.showMessage(kErrorTitle, kNoSpokenWordsMessage);
        return false;
    }
    // The clip is added as "untitled" and the edit dialog opens. If the dialog is cancelled or
    // fails, the user is asked whether to remove it, and the return value says whether the clip
    // stays.
    auto added = addClip("untitled", wordPositionText(range->start), wordPositionText(range->end));
    if (!added) {
        prompt.showMessage(kErrorTitle, added.error().message);
        return false;
    }
    clipsModified_ = true;
    setSelection(*added);
    bool kept = true;
    if (editClip(prompt, dialogs))
        selectClip(selected_);
    else
        kept = !removeClip(false, prompt);
    if (listener_)
        listener_->clipMarkingChanged();
    return kept;
}

std::optional<std::string> ClipTable::clipNameError(const std::string& name, int ownIndex) const
{
    // ownIndex is skipped so a clip may keep its own name; -1 checks against every clip.
    for (int i = 0; i < clipCount(); ++i)
        if (i != ownIndex && clips_[i].clipName == name)
            return std::string(kDuplicateClipNameMessage);
    return std::nullopt;
}

bool ClipTable::runNamingDialog(int index, UserPrompt& prompt, ClipDialogs& dialogs)
{
    ClipDialogFields initial;
    if (index >= 0)
        initial = {clips_[index].clipName, clips_[index].startText(), clips_[index].endText()};
    auto fields = dialogs.editClipRegion(initial, [this, index](const ClipDialogFields& typed) {
        return clipNameError(typed.name, index);
    });
    if (!fields)
        return false;
    // The dialog has checked the name already; a second check keeps a dialog that did not from making duplicates.
    if (auto error = clipNameError(fields->name, index)) {
        prompt.showMessage(kErrorTitle, *error);
        return false;
    }
    // index -1 appends and any other index replaces. addClip's refusal, such as a full list, is
    // shown here.
    auto result = addClip(fields->name, fields->start, fields->end, index);
    if (!result) {
        prompt.showMessage(kErrorTitle, result.error().message);
        return false;
    }
    return true;
}

bool ClipTable::editClip(UserPrompt& prompt, ClipDialogs& dialogs)
{
    if (selected_ < 0 || selected_ >= clipCount())
        return false;
    // The list is marked modified before the dialog, so even a cancelled edit counts as a change.
    clipsModified_ = true;
    return runNamingDialog(selected_, prompt, dialogs);
}

bool ClipTable::newClipDialog(UserPrompt& prompt, ClipDialogs& dialogs)
{
    if (refuseWhenFull(prompt))
        return false;
    if (!runNamingDialog(-1, prompt, dialogs))
        return false;
    // A new clip marks the list modified only after the dialog succeeds.
    clipsModified_ = true;
    return true;
}

void ClipTable::eraseClip(int index)
{
    // No listener is told here; callers send the notices. Rows after the erased one move up, and a
    // reference to the erased row becomes -1.
    clips_.erase(clips_.begin() + index);
    auto shift = [index](int& row) {
        if (row == index)
            row = -1;
        else if (row > index)
            --row;
    };
    shift(selected_);
    shift(sliderClip_);
}

bool ClipTable::autoClip(const TranscriptSelection& selection, UserPrompt& prompt)
{
    bool wasModified = clipsModified_;
    // With an auto clip already present, the full check is skipped, because erasing that clip
    // frees its slot for the new one.
    if (findClip(kAutoClipName) < 0 && refuseWhenFull(prompt))
        return false;
    auto range = selectionRange(selection, false);
    if (!range)
        return false;
    // Walks backwards so erasing does not skip entries, and every clip with the auto name is
    // removed.
    for (int i = clipCount() - 1; i >= 0; --i)
        if (clips_[i].clipName == kAutoClipName)
            eraseClip(i);
    auto added = addClip(kAutoClipName, wordPositionText(range->start), wordPositionText(range->end));
    if (!added) {
        prompt.showMessage(kErrorTitle, added.error().message);
        return false;
    }
    setSelection(*added);
    selectClip(*added);
    if (listener_) {
        listener_->clipMarkingChanged();
        listener_->playClip(*added);
        listener_->togglePresentationMode();
    }
    // Making an auto clip never changes the modified flag: it is put back as it was.
    clipsModified_ = wasModified;
    return true;
}

std::string BatchLineProblem::describe() const
{
    return "line " + std::to_string(lineNumber) + " (" + line + "): " + problem;
}

std::optional<std::string> ClipTable::batchRequestProblem(const BatchClipRequest& request) const
{
    const Transcript& t = transcript_;
    struct Place {
        int line = -1;
        std::int32_t word = 0;
    };
    auto locate = [&](const WordPosition& p, std::string& problem) -> Place {
        if (t.firstLineOfPage(p.page) < 0) {
            problem = "there is no page " + std::to_string(p.page);
            return {};
        }
        int line = findLine(t, p.page, p.line);
        if (line < 0) {
            problem = "page " + std::to_string(p.page) + " has no line " + std::to_string(p.line);
            return {};
        }
        std::int32_t words = countWords(t.lines.lineText[std::size_t(line)]);
        std::int32_t word = p.word < 1 ? std::max(words, 1) : p.word;
        // Word 1 of a line without words starts the clip there.
        if (word > std::max(words, 1)) {
            problem = "line " + std::to_string(p.page) + ":" + std::to_string(p.line) + " has " +
                      std::to_string(words) + (words == 1 ? " word" : " words") + ", so there is no word " +
                      std::to_string(word);
            return {};
        }
        return {line, word};
    };
    std::string problem;
    Place start = locate(request.start, problem);
    if (start.line < 0)
        return problem;
    Place end = locate(request.end, problem);
    if (end.line < 0)
        return problem;
    // Order is compared by line index first, then word, using the word as locate resolved it.
    if (end.line < start.line || (end.line == start.line && end.word < start.word))
        return "it ends at " + wordPositionText({request.end.page, request.end.line, end.word}) +
               ", before it starts at " + wordPositionText({request.start.page, request.start.line, start.word});
    // A blank name after a comma is refused; a line with no comma is fine and is named by its
    // range.
    if (request.name && request.name->find_first_not_of(" \t") == std::string::npos)
        return std::string("the clip name after the comma is empty");
    return std::nullopt;
}

std::vector<BatchLineProblem> ClipTable::batchProblems(std::string_view text, bool unrecognised) const
{
    std::vector<BatchLineProblem> problems;
    int number = 0;
    for (std::string_view line : splitBatchLines(text)) {
        ++number;
        std::vector<BatchClipRequest> requests = parseBatchClipLine(line);
        if (requests.empty()) {
            // With unrecognised false, lines that fit neither form are skipped silently, and blank
            // lines are never reported.
            if (unrecognised && line.find_first_not_of(" \t") != std::string_view::npos)
                problems.push_back({number, std::string(line),
                                    "not a clip (page:line[:word]-[page:]line[:word][, clip name] or "
                                    "page.line+page.line[, clip name])"});
            continue;
        }
        for (const BatchClipRequest& request : requests) {
            if (auto problem = batchRequestProblem(request)) {
                problems.push_back({number, std::string(line), *problem});
                // At most one problem is listed per line: the first request that fails.
                break;
            }
        }
    }
    return problems;
}

Status ClipTable::addBatchText(std::string_view text, int* added)
{
    int count = 0;
    Status status;
    // One redraw for the whole text, not one per clip.
    batching_ = true;
    for (std::string_view line : splitBatchLines(text)) {
        std::vector<BatchClipRequest> requests = parseBatchClipLine(line);
        // A line adds all it describes or nothing.
        if (std::any_of(requests.begin(), requests.end(),
                        [this](const BatchClipRequest& r) { return batchRequestProblem(r).has_value(); }))
            continue;
        for (BatchClipRequest& request : requests) {
            // A start word read as 0 becomes word 1, and an end word of 0 becomes the end line's
            // last word, before the texts are built.
            if (request.start.word < 1)
                request.start.word = 1;
            if (request.end.word < 1)
                request.end.word = lastWordNumber(transcript_, request.end.page, request.end.line);
            std::string startText = wordPositionText(request.start);
            std::string endText = wordPositionText(request.end);
            // An unnamed clip is named by its start text, "-", and its end text.
            std::string name = request.name ? *request.name : startText + "-" + endText;
            auto result = addClip(name, startText, endText);
            // An addClip refusal such as a full list ends the whole batch; clips already added
            // stay.
            if (!result) {
                status = std::unexpected(result.error());
                break;
            }
            clipsModified_ = true;
            ++count;
        }
        if (!status)
            break;
    }
    // batching_ is cleared before the held-back notices are sent, since otherwise notifyRows and
    // notifySliders would only set their flags again. std::exchange makes each notice go out at
    // most once.
    batching_ = false;
    if (std::exchange(pendingRows_, false))
        notifyRows();
    if (std::exchange(pendingSliders_, false))
        notifySliders();
    if (added)
        *added = count;
    return status;
}

int ClipTable::batchAddClips(UserPrompt& prompt, ClipDialogs& dialogs)
{
    auto text = dialogs.batchClipText(kBatchClipHelpText, kBatchClipTooltip);
    if (!text)
        return 0;
    int added = 0;
    // The text is parsed twice: once to add the clips and once to list lines that were skipped for
    // naming missing pages, lines or words.
    if (auto status = addBatchText(*text, &added); !status)
        prompt.showMessage(kErrorTitle, status.error().message);
    // Lines that fit neither form are passed over quietly; lines that do but
    // name words that are not there are worth a word.
    std::vector<BatchLineProblem> problems = batchProblems(*text, false);
    if (!problems.empty()) {
        std::string message = "These lines were not added:";
        for (const BatchLineProblem& problem : problems)
            message += "\r\n" + problem.describe();
        prompt.showMessage(kErrorTitle, message);
    }
    return added;
}

bool ClipTable::removeClip(bool silent, UserPrompt& prompt)
{
    if (selected_ < 0 || selected_ >= clipCount())
        return false;
    int index = selected_;
    if (!silent &&
        !prompt.askYesNo("Remove Clip", "Are you sure that you want to remove \"" + clips_[index].clipName + "\"?"))
        return false;
    eraseClip(index);
    if (listener_)
        listener_->clipsChanged();
    // After removal the row above is selected, or the first row when the first was removed, or
    // nothing when the list is now empty.
    setSelection(clips_.empty() ? -1 : std::max(index - 1, 0));
    if (!clips_.empty())
        selectClip(selected_);
    clipsModified_ = true;
    if (listener_)
        listener_->clipMarkingChanged();
    return true;
}

std::string ClipTable::clipListText() const
{
    std::string text;
    // One CRLF-ended line per clip: name, a tab, then start-end.
    for (const Clip& clip : clips_)
        text += clip.clipName + "\t" + clip.startText() + "-" + clip.endText() + "\r\n";
    return text;
}

std::string ClipTable::sanctionClipsText() const
{
    std::string text;
    // Names and word numbers are left out, so the file reads back in the dot-plus batch form as
    // clips from word 1 to the end line's last word.
    for (const Clip& clip : clips_)
        text += std::to_string(clip.clipStartPage) + "." + std::to_string(clip.clipStartLine) + "+" +
                std::to_string(clip.clipEndPage) + "." + std::to_string(clip.clipEndLine) + "\r\n";
    return text;
}

Status ClipTable::writeClipList(const std::filesystem::path& path) const
{
    return writeFileAtomically(path, clipListText());
}

Status ClipTable::writeSanctionClips(const std::filesystem::path& path) const
{
    return writeFileAtomically(path, sanctionClipsText());
}

bool ClipTable::saveClipList(UserPrompt& prompt, ClipDialogs& dialogs) const
{
    // With an empty transcript the clip list is not saved; the sanction export has no such check.
    if (transcript_.lineCount() == 0)
        return false;
    auto path = dialogs.chooseSavePath("Clip List|*.txt||", "txt");
    if (!path)
        return false;
    if (auto status = writeClipList(*path); !status) {
        prompt.showMessage(kErrorTitle, status.error().describe());
        return false;
    }
    return true;
}

bool ClipTable::saveSanctionClips(UserPrompt& prompt, ClipDialogs& dialogs) const
{
    auto path = dialogs.chooseSavePath("Sanction Clips|*.txt||", "txt");
    if (!path)
        return false;
    if (auto status = writeSanctionClips(*path); !status) {
        prompt.showMessage(kErrorTitle, status.error().describe());
        return false;
    }
    return true;
}

}  // namespace qm
