#pragma once
/// Spreading timestamps over a transcript: line start times from anchors and
/// the media length, and word times from line times. All arithmetic is on
/// 32-bit millisecond times with integer division that truncates toward zero.
#include <span>
#include <string_view>

#include "support/progress.h"
#include "transcript/transcript.h"
#include "transcript/transcript_loading.h"

namespace qm {

/// Captions the loading window shows while a pass runs.
inline constexpr const char* kCaptionLineTimes = "Interpolating line timestamps";
inline constexpr const char* kCaptionWordTimes = "Interpolating word time stamps";
inline constexpr const char* kCaptionOrdering = "Ordering timestamps";

/// The heading test (isHeadingLine of the transcript loader) on line `line`:
/// "DIRECT EXAMINATION" is a heading, never in an all-capitals transcript.
inline bool isHeadingLine(const Transcript& t, int line)
{
    return isHeadingLine(t.lines.lineText[line], t.allCapitals);
}

/// First word index of the line after `line` (wordCount for the last line).
inline int nextLineFirstWord(const Transcript& t, int line)
{
    return line + 1 < t.lineCount() ? t.lines.lineFirstWord[line + 1] : t.wordCount();
}

/// Recomputes the line start times from the first spoken line on, from the
/// anchors (ascending line indices whose times came from the source file) and
/// the media duration, then the word times. Does nothing when the media
/// duration is 0. Returns the number of lines whose time changed.
int interpolateLineTimes(Transcript& t, std::span<const int> anchors, Ms mediaDuration,
                         ProgressSink& progress = noProgress());

/// Recomputes the word times of every line from the line start times.
void interpolateWordTimes(Transcript& t, Ms mediaDuration, ProgressSink& progress = noProgress());

/// Splits a line's time evenly over its words: up to the next line's start,
/// or for the last line up to the media end (2,000 ms per word when the line
/// starts at or after it).
void interpolateLineWords(Transcript& t, int line, Ms mediaDuration);

/// Advances a loading window's bar about 100 times over a pass of `count`
/// lines without allocating per line.
class PassProgress {
public:
    PassProgress(ProgressSink& sink, const char* caption, int count);
    void step(int index)
    {
        if (index - last_ >= every_) {
            last_ = index;
            sink_.setProgress(++done_, total_);
        }
    }
    void finish() { sink_.setProgress(total_, total_); }

private:
    ProgressSink& sink_;
    int every_;
    int total_;
    int done_ = 0;
    int last_ = 0;
};

}  // namespace qm
