/*
 * Carries out TimestampEditor's commands on one transcript. Questions go through UserPrompt, and
 * view or media effects go through the host and the optional playback control. Stamping, line
 * insertion and deletion, and a re-interpolated first spoken line call markModified, which enables
 * the save button on its first call. saveXml disables the button again after a successful write.
 * The save path runs fill and ordering, then word interpolation and the first-spoken reset, before
 * calling the caller's writer.
 */
#include "timestamps/timestamp_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "settings/preferences.h"
#include "timestamps/interpolation.h"
#include "timestamps/line_editing.h"
#include "timestamps/ordering.h"
#include "timestamps/time_text.h"
#include "timestamps/timestamp_file.h"

namespace qm {

TimestampHost& quietHost()
{
    // This is the default host argument. It is built on first call and shared by every editor that
    // takes the default.
    static TimestampHost host;
    return host;
}

TimestampEditor::TimestampEditor(Transcript& transcript, UserPrompt& prompt, TimestampHost& host,
                                 PlaybackControl* playback, ProgressSink& progress)
    : t_(transcript), prompt_(prompt), host_(host), playback_(playback), progress_(progress)
{
}

void TimestampEditor::markModified()
{
    if (!modified_)
        host_.setSaveStampsEnabled(true);
    modified_ = true;
}

Ms TimestampEditor::playbackMs() const
{
    if (!playback_)
        return 0;
    // Seconds from the engine, truncated toward zero to whole milliseconds.
    return Ms(std::trunc(playback_->positionSeconds() * 1000.0));
}

void TimestampEditor::seekMs(Ms time)
{
    if (playback_)
        playback_->seekSeconds(std::max(time, 0) / 1000.0);
}

int TimestampEditor::lineOfSelectedWord(int word) const
{
    if (word < 0 || word >= t_.wordCount() || t_.lineCount() == 0)
        return -1;
    return t_.lineOfWord(word);
}

StampResult TimestampEditor::stampCurrentLine(Ms time)
{
    const int c = currentLine;
    const int n = t_.lineCount();
    if (c < 0 || c >= n)
        return StampResult::NoLine;
    if (time < 0)
        time = 0;
    auto& T = t_.lines.lineTime;

    // A stamp earlier than the line ten back usually means a line was skipped
    // further up; headings are not stamped reliably, so they do not count.
    if (c >= 10 && time < T[c - 10] && !isHeadingLine(t_, c - 10)) {
        if (!prompt_.askYesNo("Quillmark", kBackwardsStampQuestion))
            return StampResult::Declined;
        prompt_.showMessage("Quillmark", kJumpingToBadStamp);
        int earliest = c - 10;
        const int floor = std::max(t_.firstSpokenLine, 0);
        for (int k = c - 10; k >= floor && T[k] > time; --k) {
            if (t_.lines.linePbk[k] == 'F') {
                t_.lines.linePbk[k] = 'T';
                host_.redrawLine(k);
            }
            earliest = k;
        }
        currentLine = earliest;
        host_.selectLine(earliest);
        return StampResult::JumpedBack;
    }

    T[c] = time;
    t_.lines.linePbk[c] = 'M';
    markModified();
    host_.redrawLine(c);
    return StampResult::Stamped;
}

void TimestampEditor::setTimestampLine(int line)
{
    if (line < 0 || line >= t_.lineCount())
        return;
    // The natural successor is the next line, or the next after headings only.
    bool natural = line > currentLine;
    // Any non-heading line between the current line and the target makes the move a jump.
    for (int k = currentLine + 1; natural && k < line; ++k) {
        if (k < 0 || !isHeadingLine(t_, k))
            natural = false;
    }
    currentLine = line;
    host_.showLineAtTop(line);

    const Ms start = t_.lines.lineTime[line];
    if (!natural && playback_ && start != kNoTime) {
        const Ms position = playbackMs();
        // Seeks only when the line starts at least 10 s ahead of playback or already behind it,
        // landing 4 s early. Example: playback at 30,000 ms and a start of 45,000 ms seek to
        // 41,000 ms.
        if (std::int64_t(start) - position >= 10000 || start < position)
            seekMs(std::max(start - 4000, 0));
    }
    host_.logStep("setTimestampLine");
}

WordTimeTarget TimestampEditor::prepareWordTimeEdit(int word) const
{
    WordTimeTarget target;
    if (word < 0 || word >= t_.wordCount())
        return target;
    std::string name = t_.words.wordText[word];
    // A word beginning with '*' is shown as silence, but the edit goes to the word after it,
    // unless it is the last word.
    if (name.starts_with('*') && word + 1 < t_.wordCount()) {
        name = "*silence*";
        ++word;
    }
    target.word = word;
    target.name = std::move(name);
    target.timeText = formatTimeText(t_.words.wordTime[word]);
    return target;
}

Status TimestampEditor::editWordTime(int word, Ms time)
{
    const auto& wordTime = t_.words.wordTime;
    if (word < 0 || word >= t_.wordCount())
        return fail("There is no word to edit");
    // Equal neighbour times are allowed. Only a time strictly later than the next word's or
    // earlier than the previous word's is refused.
    if (word + 1 < t_.wordCount() && time > wordTime[word + 1])
        return fail(kWordTimeAfterNext);
    if (word > 0 && time < wordTime[word - 1])
        return fail(kWordTimeBeforePrevious);
    if (t_.path.empty())
        return fail("Error: cannot open file");

    // The file is patched first, addressed by page, whole line number and the word's index within
    // its line. The in-memory time changes only after that succeeds, and the reload follows.
    const int line = t_.lineOfWord(word);
    const double wholeNumber = std::trunc(t_.lines.lineNumber[line]);
    host_.logStep("modifyTimeStamp");
    auto patched = modifyTimeStamp(t_.path, t_.lines.linePage[line], wholeNumber,
                                   word - t_.lines.lineFirstWord[line], time);
    if (!patched)
        return std::unexpected(patched.error());
    t_.words.wordTime[word] = time;
    return host_.reloadTranscript();
}

void TimestampEditor::OnOtherDeleteLine(int selectedWord)
{
    const int line = lineOfSelectedWord(selectedWord);
    if (line < 0)
        return;
    if (line < t_.firstSpokenLine)
        host_.logStep("OnOtherDeleteLine");
    deleteLine(t_, line, mediaDuration);
    markModified();
    // A deleted line above the current one moves it up by one. The clamp then keeps it inside the
    // shortened table, at 0 when the table empties.
    if (currentLine > line)
        --currentLine;
    currentLine = std::min(currentLine, std::max(t_.lineCount() - 1, 0));
    host_.redisplay();
}

void TimestampEditor::OnOtherInsertLine(int selectedWord)
{
    if (t_.lineCount() == 0) {
        prompt_.showMessage("Error", kInsertWithoutTranscript);
        return;
    }
    const int line = lineOfSelectedWord(selectedWord);
    if (line < 0)
        return;
    auto text = prompt_.askText(kInsertLineTitle, "", "");
    if (!text)
        return;
    insertText(line, *text, preferenceInt("LineLength"));
}

int TimestampEditor::insertText(int at, const std::string& text, int lineLength)
{
    if (at < 0 || at > t_.lineCount())
        return 0;
    auto pieces = splitInsertText(text, lineLength);
    // Each piece goes one index further on, so the pieces keep their order.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (at + int(k) < t_.firstSpokenLine)
            host_.logStep("OnOtherInsertLine");
        insertLine(t_, at + int(k), pieces[k], mediaDuration);
    }
    markModified();
    host_.redisplay();
    return int(pieces.size());
}

bool TimestampEditor::changeFirstSpokenLine(int selectedWord)
{
    const int line = lineOfSelectedWord(selectedWord);
    if (line < 0)
        return false;
    if (!prompt_.askYesNo("Quillmark", kChangeFirstSpokenQuestion))
        return false;
    t_.firstSpokenWord = selectedWord;
    host_.logStep("PreTranslateMessage");
    setFirstSpokenLine(t_, line);
    // Line times are re-interpolated from the stored anchors only when the media length is known.
    // Otherwise the modified flag stays as it was.
    if (mediaDuration > 0) {
        interpolateLineTimes(t_, anchors, mediaDuration, progress_);
        markModified();
    }
    return true;
}

SaveReport TimestampEditor::prepareTimestampsForSave(bool skipPasses)
{
    SaveReport report;
    if (!modified_ || skipPasses)
        return report;
    report.passesRun = true;
    // Fill runs first, so every line carries a real time when the ordering pass compares it with
    // its neighbours.
    report.linesFilled = fillUnstampedLines(t_, mediaDuration);
    report.linesMarked = orderTimestamps(t_, progress_);
    host_.redisplay();
    return report;
}

Result<SaveReport> TimestampEditor::saveXml(const std::function<Status()>& write, bool skipPasses)
{
    SaveReport report = prepareTimestampsForSave(skipPasses);
    // Word interpolation and the reset of the first spoken line to 0 (or -1 for an empty table)
    // run even when the passes are skipped.
    interpolateWordTimes(t_, mediaDuration, progress_);
    setFirstSpokenLine(t_, t_.lineCount() > 0 ? 0 : -1);
    if (auto written = write(); !written)
        return std::unexpected(written.error());
    // A failed write returns before this point, leaving the modified flag and the save button as
    // they were.
    modified_ = false;
    host_.setSaveStampsEnabled(false);
    return report;
}

int lineOfPageLine(const Transcript& t, const std::string& text)
{
    auto colon = text.find(':');
    if (colon == std::string::npos)
        return -1;
    char* end = nullptr;
    const std::string pageText = text.substr(0, colon), lineText = text.substr(colon + 1);
    long page = std::strtol(pageText.c_str(), &end, 10);
    if (pageText.empty() || *end != '\0')
        return -1;
    double number = std::strtod(lineText.c_str(), &end);
    if (lineText.empty() || *end != '\0')
        return -1;
    int first = t.firstLineOfPage(std::int32_t(page));
    if (first < 0)
        return -1;
    // Only that page's run of lines is searched, from its first line, and the line number must
    // match exactly.
    for (int i = first; i < t.lineCount() && t.lines.linePage[i] == page; ++i) {
        if (t.lines.lineNumber[i] == number)
            return i;
    }
    return -1;
}

std::string pageLineText(const Transcript& t, int line)
{
    if (line < 0 || line >= t.lineCount())
        return {};
    return std::to_string(t.lines.linePage[line]) + ":" + DoubleToString(t.lines.lineNumber[line]);
}

}  // namespace qm
