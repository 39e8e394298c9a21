// Offsets measured by ear and tried out by playback, and the average
// deviation gathered while stamping.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "timestamps/retime.h"
#include "timestamps/timestamp_editor.h"

namespace qm {

namespace {

constexpr int kMaxTrialLines = 99;

// Adds an offset to a stamped time; unstamped lines stay unstamped and no
// time is pushed below the start of the media or past the 32-bit range.
Ms shifted(Ms time, std::int64_t offset)
{
    if (time == kNoTime)
        return time;
    return Ms(std::clamp<std::int64_t>(time + offset, 0, std::numeric_limits<Ms>::max()));
}

}  // namespace

OffsetDialogValues TimestampEditor::openOffsetDialog(int selectedWord) const
{
    OffsetDialogValues values;
    values.start = pageLineText(t_, lineOfSelectedWord(selectedWord));
    values.end = pageLineText(t_, t_.lineCount() - 1);
    return values;
}

Status TimestampEditor::startOffsetTrial(const OffsetDialogValues& values)
{
    const int start = lineOfPageLine(t_, values.start);
    if (start < 0)
        return fail("There is no line " + values.start + " in the transcript");
    const int end = lineOfPageLine(t_, values.end);
    if (end < 0)
        return fail("There is no line " + values.end + " in the transcript");
    if (end < start)
        return fail("The offset range ends at " + values.end + ", before its start " + values.start);
    if (values.count < 0 || values.count > kMaxTrialLines)
        return fail("The number of lines to try must be between 0 and " + std::to_string(kMaxTrialLines));
    offsetStart_ = start;
    offsetEnd_ = end;
    testEnd_ = std::min(start + values.count - 1, t_.lineCount() - 1);
    offsetPending_ = true;
    setTimestampLine(start);
    if (playback_)
        playback_->play();
    return {};
}

OffsetMeasure TimestampEditor::measureOffset()
{
    if (!offsetPending_)
        return OffsetMeasure::NotPending;
    const std::int64_t offset = std::int64_t(playbackMs()) - t_.lines.lineTime[offsetStart_];
    if (offset < 0 && !prompt_.askYesNo("Quillmark", kNegativeOffsetQuestion))
        return OffsetMeasure::Abandoned;
    offsetPending_ = false;
    host_.toggleManualProofing();
    testOffset(Ms(std::clamp<std::int64_t>(offset, std::numeric_limits<Ms>::min(), std::numeric_limits<Ms>::max())));
    return OffsetMeasure::Testing;
}

void TimestampEditor::testOffset(Ms offset)
{
    if (offsetStart_ < 0 || offsetEnd_ >= t_.lineCount())
        return;
    auto& T = t_.lines.lineTime;
    savedTimes_.assign(T.begin() + offsetStart_, T.begin() + offsetEnd_ + 1);
    offsetLineTimes(t_, offsetStart_, offsetEnd_, offset);
    offsetTestPlaying_ = true;
    host_.logStep("testOffset");
    if (playback_)
        playback_->pause();
    prompt_.showMessage("Quillmark", kOffsetCalculated);

    // The trial runs to the end of the test end line: the next line's start,
    // or the media end after the last line. No lines to try: an empty region.
    const Ms from = T[offsetStart_];
    Ms to = from;
    if (testEnd_ >= offsetStart_)
        to = testEnd_ + 1 < t_.lineCount() ? T[testEnd_ + 1] : mediaDuration;
    if (playback_)
        playback_->playRegion(from, to);
}

void TimestampEditor::playbackStopped()
{
    if (!offsetTestPlaying_)
        return;
    offsetTestPlaying_ = false;
    finalizeOffset();
}

void TimestampEditor::finalizeOffset()
{
    if (offsetStart_ < 0)
        return;
    if (prompt_.askYesNo("Quillmark", kFinalizeOffsetQuestion)) {
        if (host_.timestampsShown())
            host_.redisplay();
        markModified();
    } else if (offsetStart_ + int(savedTimes_.size()) <= t_.lineCount()) {
        std::copy(savedTimes_.begin(), savedTimes_.end(), t_.lines.lineTime.begin() + offsetStart_);
    }
    savedTimes_.clear();
    host_.toggleManualProofing();
    host_.selectLine(offsetStart_);
}

void TimestampEditor::addDeviation(Ms deviation)
{
    deviationSum_ += deviation;
    ++deviationCount_;
}

void TimestampEditor::applyAverageOffset()
{
    const int n = t_.lineCount();
    if (currentLine < 0 || currentLine >= n)
        return;
    if (!prompt_.askYesNo("Quillmark", kAverageOffsetQuestion))
        return;
    if (deviationCount_ > 0) {
        const std::int64_t average = deviationSum_ / deviationCount_;
        // End times move with their words so no word ends before it starts.
        for (int w = std::max(t_.lines.lineFirstWord[currentLine], 0); w < t_.wordCount(); ++w) {
            t_.words.wordTime[w] = shifted(t_.words.wordTime[w], average);
            t_.words.wordEndTime[w] = shifted(t_.words.wordEndTime[w], average);
        }
        for (int i = currentLine; i < n; ++i)
            t_.lines.lineTime[i] = shifted(t_.lines.lineTime[i], average);
        markModified();
        host_.redisplay();
    }
    deviationSum_ = 0;
    deviationCount_ = 0;

    // Resume after the next parenthetical such as "(Recess.)", skipping the
    // "(By Mr. ...)" and "(Indicating.)" kind that do not pause the testimony.
    for (int i = currentLine; i < n; ++i) {
        std::string lower = t_.lines.lineText[i];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (lower.find('(') != std::string::npos && lower.find("(by ") == std::string::npos &&
            lower.find("(indicat") == std::string::npos) {
            setTimestampLine(i + 1);
            if (t_.lines.lineTime[i] != kNoTime)
                seekMs(t_.lines.lineTime[i]);
            break;
        }
    }
}

}  // namespace qm
