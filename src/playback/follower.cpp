/*
 * Turns the media player's time into a transcript position on each tick and keeps the view, clips
 * and seeks in step with it. tick() runs the first-run set-up until media is active, then either
 * the quality-control run or the main run followed by the skip run, and refreshes the time text
 * every hundredth run. wordAtTime and lineOfWord depend on the index that transcriptChanged
 * builds, so it must run again whenever words or times change. jumpToPosition and
 * transcriptTimeSeconds convert between transcript time and a file plus an offset by summing media
 * durations. Clip state is set by playRegion and cleared by endClip or a user move; work for later
 * is posted to the window as a FollowerMessage.
 */
#include "playback/follower.h"

#include <algorithm>
#include <cstdio>

#include "settings/preferences.h"
#include "clips/suppressed_regions.h"
#include "support/logs.h"
#include "support/paths.h"

namespace qm {

// Any text not matched, including an empty value, falls back to line highlighting.
HighlightingType parseHighlightingType(const std::string& text)
{
    if (text == "None")
        return HighlightingType::None;
    if (text == "Word")
        return HighlightingType::Word;
    if (text == "3 Lines")
        return HighlightingType::ThreeLines;
    return HighlightingType::Line;
}

FollowerSettings FollowerSettings::fromPreferences()
{
    FollowerSettings s;
    s.highlighting = parseHighlightingType(preferenceValue("HighlightingType"));
    s.zipThroughSilence = preferenceBool("ZipThroughSilence");
    s.showSilence = preferenceBool("ShowSilence");
    s.skipExtraAudio = preferenceBool("SkipExtraAudio");
    // Both gaps are kept in seconds and used in milliseconds.
    s.minimumWordGapMs = preferenceInt("MinimumWordGap") * 1000;
    s.endGapBufferMs = preferenceInt("EndGapBuffer") * 1000;
    s.playbackT = preferenceBool("PlaybackT");
    s.playbackF = preferenceBool("PlaybackF");
    s.playbackM = preferenceBool("PlaybackM");
    s.playbackI = preferenceBool("PlaybackI");
    s.fileIoDebugging = preferenceBool("FileIODebugging");
    return s;
}

// Maps a line's playback class letter to its preference; any other character counts as disabled,
// so qualityControlRun passes such lines over.
bool FollowerSettings::playbackEnabled(char pbk) const
{
    switch (pbk) {
    case 'T': return playbackT;
    case 'F': return playbackF;
    case 'M': return playbackM;
    case 'I': return playbackI;
    default: return false;
    }
}

// Negative times show as zero, fractions are truncated and hours do not wrap: 3725.9 gives 3725,
// which is "01:02:05".
std::string positionText(double seconds)
{
    long total = seconds > 0 ? long(seconds) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
    return buf;
}

namespace {

std::string fileNameOf(const std::string& path) { return fileNameOfStoredPath(path); }

// A substring match anywhere in the path; jumpToPosition and playAllRegions do nothing while the
// logo image is the loaded media.
bool isLogo(const std::string& path) { return path.find("Orvantis.gif") != std::string::npos; }

}  // namespace

Follower::Follower(Transcript& transcript, FollowerMedia& media, FollowerWindow& window)
    : t_(transcript), media_(media), window_(window)
{
    // Builds the lookup index at once, so lookups work before the first tick.
    transcriptChanged();
}

// Keeps the indices of words with a time of zero or more, in transcript order, and clears
// timesSorted_ when a timed word is earlier than the timed word before it: times {0, -1, 500, 300}
// give timedWords_ {0, 2, 3}, unsorted.
void Follower::transcriptChanged()
{
    const auto& times = t_.words.wordTime;
    timedWords_.clear();
    timedWords_.reserve(times.size());
    timesSorted_ = true;
    Ms previous = -1;
    lastStamped_ = -1;
    for (int i = 0; i < int(times.size()); ++i) {
        Ms time = times[i];
        if (time < 0)
            continue;  // untimed words are never "greater" than a time and are passed over
        if (time < previous)
            timesSorted_ = false;
        previous = time;
        timedWords_.push_back(i);
    }
    // Zero times count as timed above but are passed over here; lastStamped_ stays -1 when no word
    // has a positive time.
    for (int i = int(times.size()) - 1; i >= 0; --i)
        if (times[i] > 0) {
            lastStamped_ = times[i];
            break;
        }
    // A -1 first word or a decrease makes lineOfWord use its linear scan.
    const auto& first = t_.lines.lineFirstWord;
    lineStartsSorted_ = true;
    for (int i = 0; i < int(first.size()); ++i)
        if (first[i] < 0 || (i > 0 && first[i] < first[i - 1])) {
            lineStartsSorted_ = false;
            break;
        }
}

// Clears highlight, clip and jump state and followerStarted_, so the next tick runs the first-run
// set-up again; settings, modes and the clips pointer are kept.
void Follower::reset()
{
    followerStarted_ = false;
    firstRunLine_ = -1;
    playingWord_ = playingLine_ = -1;
    playingRegion_ = playingAllRegions_ = false;
    regionIndex_ = -1;
    haveRegion_ = false;
    regionJustEnded_ = regionJustStarted_ = false;
    regionEndLine_ = -1;
    jumpInProgress_ = false;
    runCount_ = 0;
    transcriptChanged();
}

// ---- lookups -------------------------------------------------------------------

int Follower::wordAtTime(Ms ms) const
{
    // Finds the first word timed after ms and steps back one: with times {0, 1000, 2000}, 1500 ms
    // gives word 2, so word 1. A time past every word gives the last word and a time before all
    // gives word 0; either is then raised to firstSpokenWord.
    const int count = t_.wordCount();
    const auto& times = t_.words.wordTime;
    int i = count;  // the first word whose time is greater than ms
    if (timesSorted_) {
        // Bisection is used only when timed words never decrease. Untimed words are left out of
        // the index, and their negative times never exceed a non-negative ms, so both paths find
        // the same word.
        auto it = std::upper_bound(timedWords_.begin(), timedWords_.end(), ms,
                                   [&](Ms value, std::int32_t w) { return value < times[w]; });
        if (it != timedWords_.end())
            i = *it;
    } else {
        for (int k = 0; k < count; ++k)
            if (times[k] > ms) {
                i = k;
                break;
            }
    }
    int result = i == count ? count - 1 : (i == 0 ? 0 : i - 1);
    if (result < t_.firstSpokenWord)
        result = t_.firstSpokenWord;
    return result;
}

// Returns the last line whose first word is at or before word, or 0 when there are no lines.
int Follower::lineOfWord(int word, bool skipEmpty) const
{
    const int lines = t_.lineCount();
    if (lines == 0)
        return 0;
    const auto& first = t_.lines.lineFirstWord;
    int l;
    if (lineStartsSorted_) {
        l = int(std::upper_bound(first.begin(), first.end(), word) - first.begin());
    } else {
        l = 0;
        while (l < lines && !(first[l] > word || first[l] == -1))
            ++l;
    }
    int line = l == 0 ? 0 : l - 1;
    if (skipEmpty) {
        const auto& times = t_.words.wordTime;
        const auto& ends = t_.words.wordEndTime;
        const auto& last = t_.lines.lineLastWord;
        const int words = t_.wordCount();
        while (line > 0) {
            int a = first[line], b = last[line];
            if (a < 0 || a >= words || b < 0 || b >= words || times[a] != ends[b])
                break;
            --line;
        }
    }
    return line;
}

int Follower::nextUnsuppressedWord(int word) const { return qm::nextUnsuppressedWord(t_, word); }

Ms Follower::lastStampedTime() const { return lastStamped_; }

// ---- time and seeking ---------------------------------------------------------------

double Follower::transcriptTimeSeconds() const
{
    // With no media list, an unknown time (-1.0) is reported as the media length.
    double seconds = media_.playerTimeSeconds();
    if (t_.media.mediaCount() == 0)
        return seconds == -1.0 ? media_.playerLengthSeconds() : seconds;
    const std::string playing = fileNameOf(media_.playerMediaPath());
    std::int64_t offset = 0;
    // Adds the durations of the files before the playing one. With durations {60000, 30000}, 12.5
    // s into the second file gives 72.5 s; a file matching no name gets the sum of all durations.
    for (int i = 0; i < t_.media.mediaCount(); ++i) {
        if (fileNameOf(t_.media.mediaName[i]) == playing)
            break;
        offset += t_.media.mediaDuration[i];
    }
    return double(offset + std::int64_t(seconds * 1000)) / 1000.0;
}

// Adds one millisecond before truncating and clamps at zero, so 72.5 s becomes 72501 ms.
Ms Follower::currentMs() const { return std::max(0, int(transcriptTimeSeconds() * 1000 + 1.0)); }

void Follower::trace(const std::string& line) const
{
    // The seek trace is a debugging aid: written only while file-I/O debugging is on.
    if (settings_.fileIoDebugging)
        AppendToFile(line + "\r\n", userDataFolder() / "wmp.txt");
}

// jumpInProgress_ makes any nested call made while this one runs return at once. Nothing happens
// for the logo image, unloaded media or an empty path; the trace numbers mark each step taken.
void Follower::jumpToPosition(double seconds)
{
    const Ms ms = Ms(seconds * 1000);
    trace("1 " + std::to_string(ms));
    const std::string path = media_.playerMediaPath();
    if (jumpInProgress_ || isLogo(path) || !media_.mediaLoaded() || path.empty())
        return;
    jumpInProgress_ = true;
    trace("2 " + path);
    if (t_.media.mediaCount() == 0) {
        media_.playerSeekSeconds(seconds);
    } else {
        trace("3");
        // Subtracts whole files until the time falls inside one: 72500 ms with durations {60000,
        // 30000} leaves 12500 ms in file 1. The walk is capped at kMaxMedia files.
        Ms remaining = ms;
        int i = 0;
        for (; i < t_.media.mediaCount() && i < kMaxMedia; ++i) {
            if (remaining < t_.media.mediaDuration[i] || remaining <= 0)
                break;
            trace("4 " + std::to_string(remaining) + " " + std::to_string(t_.media.mediaDuration[i]));
            remaining -= t_.media.mediaDuration[i];
        }
        if (i < t_.media.mediaCount()) {
            trace("5 " + t_.media.mediaName[i]);
            // The playing file gets a plain seek; another file is switched to, with the seek
            // applied once the engine reports it playing.
            if (fileNameOf(t_.media.mediaName[i]) == fileNameOf(path)) {
                trace("8" + localTimestamp() + ": jumping to position: " + std::to_string(remaining));
                media_.playerSeekSeconds(remaining / 1000.0);
            } else if (!t_.media.mediaName[i].empty()) {
                trace("6a");
                media_.playerPlayItemAt(i, remaining);
            } else {
                trace("7");
            }
        }
        // A time beyond the last file moves nothing.
    }
    trace("9");
    jumpInProgress_ = false;
}

// ---- clips ------------------------------------------------------------------------

void Follower::playRegion(int clipIndex)
{
    // An invalid index or no clips does nothing, so playNextRegion past the last clip is ignored.
    // regionJustStarted_ makes the next leaveRegionOnUserMove call only clear the flag.
    if (!clips_ || clipIndex < 0 || clipIndex >= clips_->clipCount())
        return;
    RegionBounds b = clips_->clipBounds(clipIndex);
    regionIndex_ = clipIndex;
    region_ = b;
    haveRegion_ = true;
    regionEndMs_ = b.endMs;
    regionStartTick_ = window_.tickCount();
    regionJustStarted_ = true;
    jumpToPosition(b.startMs / 1000.0);
    playingRegion_ = true;
    media_.playerPlay();
    window_.clipModeChanged(true, playingAllRegions_);
}

// Does not set regionIndex_, so playNextRegion goes on from the last clip played by index.
void Follower::playRegion(const RegionBounds& bounds)
{
    region_ = bounds;
    haveRegion_ = true;
    regionEndMs_ = bounds.endMs;
    regionStartTick_ = window_.tickCount();
    regionJustStarted_ = true;
    jumpToPosition(bounds.startMs / 1000.0);
    playingRegion_ = true;
    media_.playerPlay();
    window_.clipModeChanged(true, playingAllRegions_);
}

bool Follower::playAllRegions()
{
    if (!clips_ || clips_->clipCount() == 0 || !media_.mediaLoaded() || isLogo(media_.playerMediaPath()))
        return false;
    // Set before playRegion(0), so its clipModeChanged call already reports playing all.
    playingAllRegions_ = true;
    playRegion(0);
    return true;
}

// Clears the flags only; the window is not told.
void Follower::stopPlayingRegion()
{
    playingRegion_ = false;
    playingAllRegions_ = false;
}

void Follower::leaveRegionOnUserMove()
{
    // Leaves clip mode only after the clip has run over 1000 ms and the just-started flag is gone.
    // With a clip started at tick 5000, a move at 5800 keeps it; a later move at 6200 leaves.
    if (playingRegion_ && window_.tickCount() - regionStartTick_ > 1000 && !regionJustStarted_) {
        playingRegion_ = false;
        playingAllRegions_ = false;
        window_.clipModeChanged(false, false);
        if (modes_.offsetTestPlaying)
            window_.finalizeOffsetTrial();
    }
    regionJustStarted_ = false;
}

// Steps past the suppressed run holding the playing word, then over unsuppressed words: flags
// {0,1,1,0,0,1} with word 1 playing land on word 5. Nothing moves when no later run exists.
void Follower::jumpToNextRegion()
{
    const int count = t_.wordCount();
    int w = std::max(playingWord_, 0);
    while (w < count && t_.words.wordSuppressed[w])
        ++w;  // pass over the run we start in
    while (w < count && !t_.words.wordSuppressed[w])
        ++w;
    if (w >= count)
        return;
    highlight(w, lineOfWord(w, false));
    leaveRegionOnUserMove();
    jumpToPosition(t_.words.wordTime[w] / 1000.0);
}

// Lands on the last word of the nearest earlier suppressed run: flags {1,1,0,0,1,0} with word 5
// playing give word 1.
void Follower::jumpToPreviousRegion()
{
    int w = playingWord_ - 1;
    while (w >= 0 && t_.words.wordSuppressed[w])
        --w;
    while (w >= 0 && !t_.words.wordSuppressed[w])
        --w;
    if (w < 0)
        return;
    highlight(w, lineOfWord(w, false));
    leaveRegionOnUserMove();
    jumpToPosition(t_.words.wordTime[w] / 1000.0);
}

// ---- the tick ---------------------------------------------------------------------

void Follower::highlight(int w, int L)
{
    // selectionBusy_ stops a selection that leads back into highlight from selecting again, while
    // playingWord_ and playingLine_ still update. In word mode, hidden silence and words before
    // the first spoken word become the playing word but are not selected.
    switch (settings_.highlighting) {
    case HighlightingType::Word:
        if (w != playingWord_) {
            bool silenceHidden = t_.words.wordSilence[w] && !settings_.showSilence;
            if (!selectionBusy_ && !silenceHidden && w >= t_.firstSpokenWord) {
                selectionBusy_ = true;
                window_.selectWord(playingWord_, w);
                selectionBusy_ = false;
            }
            playingLine_ = L;
            playingWord_ = w;
        }
        break;
    case HighlightingType::Line:
    case HighlightingType::ThreeLines:
        if (L != playingLine_) {
            if (!selectionBusy_) {
                selectionBusy_ = true;
                window_.selectLine(playingLine_, L, false);
                selectionBusy_ = false;
            }
            playingLine_ = L;
        }
        playingWord_ = w;
        break;
    case HighlightingType::None:
        break;
    }
}

void Follower::firstRunSetUp()
{
    if (t_.wordCount() == 0 || t_.lineCount() == 0)
        return;
    // Recomputes the first spoken line from the word after firstSpokenWord, then snaps
    // firstSpokenWord to that line's first word.
    int line = lineOfWord(t_.firstSpokenWord + 1, true);
    t_.firstSpokenLine = line;
    t_.firstSpokenWord = line >= 0 ? t_.lines.lineFirstWord[line] : -1;
    // The media time is truncated to whole seconds before the lookup.
    double seconds = double(long(transcriptTimeSeconds()));
    playingWord_ = nextUnsuppressedWord(wordAtTime(Ms(seconds * 1000)));
    playingLine_ = lineOfWord(std::min(playingWord_, t_.wordCount() - 1), true);
    // Until the media plays this runs every 10 ms: selecting the same line
    // again would take away the user's own selection and scrolling.
    if (playingLine_ == firstRunLine_)
        return;
    firstRunLine_ = playingLine_;
    window_.selectLine(playingLine_, playingLine_, true);
}

void Follower::qualityControlRun()
{
    const Ms ms = currentMs();
    int w = wordAtTime(ms);
    const int L0 = lineOfWord(w, true);
    int L = L0;
    // A disabled class moves forward to the next enabled line, or the last line, and seeks to that
    // line's time; the highlight goes to that line's first word.
    if (!settings_.playbackEnabled(t_.lines.linePbk[L])) {
        int next = L;
        while (next < t_.lineCount() && !settings_.playbackEnabled(t_.lines.linePbk[next]))
            ++next;
        L = next < t_.lineCount() ? next : t_.lineCount() - 1;
    }
    if (L >= 0 && L < t_.lineCount())
        w = t_.lines.lineFirstWord[L];
    if (L != L0) {
        jumpToPosition(t_.lines.lineTime[L] / 1000.0);
        window_.setTimestampLine(L);
    }
    highlight(w, L);
}

void Follower::endClip()
{
    // WmpStop is posted unless another clip follows in play-all mode.
    const bool moreToPlay = playingAllRegions_ && clips_ && regionIndex_ < clips_->clipCount() - 1;
    if (!moreToPlay)
        window_.post(FollowerMessage::WmpStop);
    regionJustEnded_ = true;
    regionEndLine_ = -1;
    if (haveRegion_) {
        // Finds the clip's end line by page and line number; it stays -1 when not found. mainRun
        // keeps regionJustEnded_ only while the line after it plays.
        int first = t_.firstLineOfPage(region_.endPage);
        for (int l = std::max(first, 0); first >= 0 && l < t_.lineCount() && t_.lines.linePage[l] == region_.endPage; ++l)
            if (int(t_.lines.lineNumber[l]) == region_.endLine) {
                regionEndLine_ = l;
                break;
            }
    }
    if (region_.name == "autoclip" && window_.presentationOpen())
        window_.closePresentation();
    if (modes_.offsetTestPlaying)
        window_.finalizeOffsetTrial();
    if (playingAllRegions_) {
        if (moreToPlay)
            window_.post(FollowerMessage::PlayNextRegion);
        else
            playingAllRegions_ = false;
    } else {
        playingRegion_ = false;
    }
    // Reports playing only when play-all goes on to another clip.
    window_.clipModeChanged(playingRegion_ && playingAllRegions_, playingAllRegions_);
}

void Follower::mainRun(bool& clipEnded)
{
    // A clip ends 30 ms early: an end of 45000 ms ends it once the time passes 44970.
    if (playingRegion_ && int(transcriptTimeSeconds() * 1000) > regionEndMs_ - 30) {
        clipEnded = true;
        endClip();
    }
    const Ms ms = currentMs();
    const int w = wordAtTime(ms);
    const int L = lineOfWord(w, true);

    // Jumps to endGapBufferMs before the next word with a non-zero time when the gap exceeds
    // minimumWordGapMs. With the defaults, 10000 ms and a next word at 80000 seek to 75 s; no
    // later word leaves next at 0 and no jump.
    if (settings_.skipExtraAudio) {
        Ms next = 0;
        for (int i = w + 1; i < t_.wordCount(); ++i)
            if (t_.words.wordTime[i] != 0) {
                next = t_.words.wordTime[i];
                break;
            }
        if (next - ms > settings_.minimumWordGapMs)
            jumpToPosition((next - settings_.endGapBufferMs) / 1000.0);
    }

    if (regionJustEnded_ && L != regionEndLine_ + 1)
        regionJustEnded_ = false;

    // Builds up to three lines ending at L. It shows them only within the clip's start and end
    // lines while a clip plays, or with no clip playing when no region has just ended.
    if (window_.presentationOpen() && L != playingLine_) {
        const bool clipPlaying = playingRegion_ && haveRegion_;
        int S = -1, E = t_.lineCount() - 1;
        if (haveRegion_) {
            auto lineAt = [&](int page, int number) {
                int first = t_.firstLineOfPage(page);
                for (int l = std::max(first, 0); first >= 0 && l < t_.lineCount() && t_.lines.linePage[l] == page; ++l)
                    if (int(t_.lines.lineNumber[l]) == number)
                        return l;
                return -1;
            };
            S = lineAt(region_.startPage, region_.startLine);
            E = lineAt(region_.endPage, region_.endLine);
        }
        std::string text = window_.lineDisplayText(L);
        const bool afterFirst = !clipPlaying && L > t_.firstSpokenLine;
        if ((haveRegion_ && L > S) || afterFirst)
            text = window_.lineDisplayText(L - 1) + "\r\n" + text;
        if ((haveRegion_ && L > S + 1) || afterFirst)
            if (L >= 2)
                text = window_.lineDisplayText(L - 2) + "\r\n" + text;
        if ((haveRegion_ && clipPlaying && S <= L && L <= E) || (!clipPlaying && !regionJustEnded_))
            window_.showPresentationText(text);
    }

    highlight(w, L);
    lastFollowedMs_ = ms;
}

// Acts only when the playing word is suppressed, or the current word is silence with zipping on.
// It posts a seek to the next unsuppressed word, or stops when no stamped time remains after it.
void Follower::skipRun()
{
    const int count = t_.wordCount();
    if (playingWord_ < 0 || playingWord_ >= count)
        return;
    const Ms ms = currentMs();
    const int w = std::min(wordAtTime(ms), count - 1);
    const bool inSuppressed = t_.words.wordSuppressed[playingWord_];
    const bool inSilence = w >= 0 && t_.words.wordSilence[w] && settings_.zipThroughSilence;
    if (!inSuppressed && !inSilence)
        return;
    playingWord_ = nextUnsuppressedWord(playingWord_);
    if (playingWord_ > 0 && playingWord_ < count && t_.words.wordTime[playingWord_] < lastStampedTime()) {
        regionStartTick_ = window_.tickCount();
        jumpTargetSeconds_ = t_.words.wordTime[playingWord_] / 1000.0;
        window_.post(FollowerMessage::JumpPosition);
        if (playingRegion_)
            window_.clipModeChanged(true, playingAllRegions_);
    } else {
        // Nothing stamped is left to play.
        playingRegion_ = false;
        regionJustEnded_ = true;
        window_.post(FollowerMessage::WmpStop);
    }
}

void Follower::updateTimeText()
{
    double time = media_.playerTimeSeconds();
    double length = media_.playerLengthSeconds();
    // Shown as elapsed, then remaining in brackets, then length.
    window_.setTimeText(positionText(time) + " (" + positionText(length - time) + ") / " + positionText(length));
}

void Follower::tick()
{
    // Runs every tick until the player has a state and loaded media.
    if (!followerStarted_)
        firstRunSetUp();

    const bool active = media_.playerStateCode() != 0 && media_.mediaLoaded();
    if (active) {
        followerStarted_ = true;
        if (media_.playerIsPlaying())
            t_.stamping.play += 10;
        const bool haveWords = t_.wordCount() > 0 && t_.lineCount() > 0;
        if (haveWords && modes_.qualityControl && !modes_.shiftHeld)
            qualityControlRun();
        bool clipEnded = false;
        // Excluded during quality control, so quality control and the main run never both run in a
        // tick; the skip run waits a tick after a clip ends.
        const bool mainPartRuns = haveWords && playingWord_ < t_.wordCount() && !modes_.insertMarkerOpen &&
                                  !modes_.manualTimestamping && !modes_.qualityControl && !modes_.loading;
        if (mainPartRuns) {
            mainRun(clipEnded);
            if (!clipEnded)
                skipRun();
        }
        // Runs on runs 0, 100, 200 and so on, about once a second at 10 ms ticks.
        if (runCount_ % 100 == 0)
            updateTimeText();
        ++runCount_;
    }
}

}  // namespace qm
