#pragma once
/// The playback follower keeps transcript and media in step. The main window
/// calls tick() every 10 ms on its own thread; each tick maps the media time to
/// the spoken word and line, moves the highlight, ends clips on time and skips
/// suppressed words, silence and long gaps. Work that must wait for a later
/// moment (a seek, a pause, the next clip) is posted, never done in the tick.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm {

enum class HighlightingType { None = 0, Word = 1, Line = 2, ThreeLines = 3 };
HighlightingType parseHighlightingType(const std::string& text);

/// The preferences the follower reads, taken once and refreshed when the user
/// changes them (reading the settings store 100 times a second would be waste).
struct FollowerSettings {
    HighlightingType highlighting = HighlightingType::Line;
    bool zipThroughSilence = false;
    bool showSilence = false;
    bool skipExtraAudio = false;
    Ms minimumWordGapMs = 60000;
    Ms endGapBufferMs = 5000;
    bool playbackT = true, playbackF = true, playbackM = true, playbackI = true;
    bool fileIoDebugging = false;

    static FollowerSettings fromPreferences();
    bool playbackEnabled(char pbk) const;
};

/// Messages the follower posts to the main window; handled after the tick.
enum class FollowerMessage {
    JumpPosition,    ///< UPM_JUMP_POSITION: jumpToPosition(jumpTargetSeconds())
    WmpStop,         ///< UPM_WMP_STOP: pause playback
    PlayNextRegion,  ///< UPM_PLAY_NEXT_REGION: playNextRegion()
};

/// What the follower needs of the media engine.
class FollowerMedia {
public:
    virtual ~FollowerMedia() = default;
    virtual int playerStateCode() const = 0;  ///< 0 when nothing is open
    virtual bool mediaLoaded() const = 0;
    virtual bool playerIsPlaying() const = 0;
    virtual double playerTimeSeconds() const = 0;    ///< -1.0 when unknown
    virtual double playerLengthSeconds() const = 0;
    virtual std::string playerMediaPath() const = 0;
    virtual void playerSeekSeconds(double seconds) = 0;
    virtual void playerPlay() = 0;
    /// Switch to item i of the play list; the seek to `pendingMs` inside it
    /// happens once the engine reports the item playing.
    virtual void playerPlayItemAt(int index, Ms pendingMs) = 0;
};

/// What the follower needs of the window: the view, the posted messages, the
/// presentation window and the layout.
class FollowerWindow {
public:
    virtual ~FollowerWindow() = default;
    virtual void post(FollowerMessage message) = 0;
    /// Highlights lines from..to (by the highlighting type); centre when asked.
    virtual void selectLine(int fromLine, int toLine, bool centre) = 0;
    virtual void selectWord(int fromWord, int toWord) = 0;
    virtual void setTimeText(const std::string& text) = 0;
    /// The clip indicator and the "Playing Clip" caption.
    virtual void clipModeChanged(bool playing, bool playingAll) = 0;
    virtual bool presentationOpen() const { return false; }
    virtual void closePresentation() {}
    virtual void showPresentationText(const std::string&) {}
    virtual std::string lineDisplayText(int /*line*/) const { return {}; }
    /// Quality control moved the stamping line (setTimestampLine).
    virtual void setTimestampLine(int /*line*/) {}
    /// A clip ended while an offset trial played it (finalizeOffset).
    virtual void finalizeOffsetTrial() {}
    /// Milliseconds of a monotonic clock.
    virtual std::uint64_t tickCount() const = 0;
};

/// A stretch to play: a clip's six bounds and its times.
struct RegionBounds {
    int startPage = 0, startLine = 0, startWord = 0;
    int endPage = 0, endLine = 0, endWord = 0;
    Ms startMs = 0, endMs = 0;
    std::string name;
};

/// The clips as the follower sees them.
class FollowerClips {
public:
    virtual ~FollowerClips() = default;
    virtual int clipCount() const = 0;
    virtual RegionBounds clipBounds(int index) const = 0;
};

/// Modes of the window during which the follower only keeps time.
struct FollowerModes {
    bool insertMarkerOpen = false;
    bool manualTimestamping = false;
    bool qualityControl = false;
    bool shiftHeld = false;
    bool loading = false;
    bool offsetTestPlaying = false;
};

class Follower {
public:
    Follower(Transcript& transcript, FollowerMedia& media, FollowerWindow& window);

    void setClips(const FollowerClips* clips) { clips_ = clips; }
    void setSettings(const FollowerSettings& settings) { settings_ = settings; }
    const FollowerSettings& settings() const { return settings_; }
    FollowerModes& modes() { return modes_; }

    /// The transcript's words or times changed: rebuild the lookup index.
    void transcriptChanged();
    /// A new transcript or media: start over with the first-run set-up.
    void reset();

    /// One run of the follower (vantrelizePlayback).
    void tick();
    void vantrelizePlayback() { tick(); }

    /// The media time as a transcript time, across several media files.
    double transcriptTimeSeconds() const;
    /// Seeks to a transcript time, switching media file when it lies in another.
    void jumpToPosition(double seconds);
    void playRegion(int clipIndex);
    void playRegion(const RegionBounds& bounds);
    void playNextRegion() { playRegion(regionIndex_ + 1); }
    /// Play every clip in order; false (nothing happens) with no clips or media.
    bool playAllRegions();
    /// A user command moved playback: leaves clip mode once the clip has run a while.
    void leaveRegionOnUserMove();
    /// Jumps to the next (or previous) suppressed region.
    void jumpToNextRegion();
    void jumpToPreviousRegion();

    // Lookups over the transcript.
    int wordAtTime(Ms ms) const;
    int lineOfWord(int word, bool skipEmpty) const;
    int nextUnsuppressedWord(int word) const;
    Ms lastStampedTime() const;

    // State the window reads.
    int playingWord() const { return playingWord_; }
    int playingLine() const { return playingLine_; }
    bool playingRegion() const { return playingRegion_; }
    bool playingAllRegions() const { return playingAllRegions_; }
    int regionIndex() const { return regionIndex_; }
    bool regionJustEnded() const { return regionJustEnded_; }
    bool regionJustStarted() const { return regionJustStarted_; }
    double jumpTargetSeconds() const { return jumpTargetSeconds_; }
    bool followerStarted() const { return followerStarted_; }
    int runCount() const { return runCount_; }
    Ms lastFollowedMs() const { return lastFollowedMs_; }
    /// The pause a clip end or a finished skip asks for has been done.
    void stopPlayingRegion();

private:
    void firstRunSetUp();
    void qualityControlRun();
    void mainRun(bool& clipEndedThisRun);
    void skipRun();
    void highlight(int w, int L);
    void updateTimeText();
    void endClip();
    void trace(const std::string& line) const;
    Ms currentMs() const;

    Transcript& t_;
    FollowerMedia& media_;
    FollowerWindow& window_;
    const FollowerClips* clips_ = nullptr;
    FollowerSettings settings_;
    FollowerModes modes_;

    // Lookup index, rebuilt by transcriptChanged(): the timed words in order
    // and whether their times never decrease (then a bisection gives the same
    // answer as the word-by-word scan).
    std::vector<std::int32_t> timedWords_;
    bool timesSorted_ = false;
    bool lineStartsSorted_ = false;
    Ms lastStamped_ = -1;

    bool followerStarted_ = false;
    int firstRunLine_ = -1;  ///< the line the first-run set-up last selected
    int playingWord_ = -1;
    int playingLine_ = -1;
    bool playingRegion_ = false;
    bool playingAllRegions_ = false;
    int regionIndex_ = -1;
    RegionBounds region_;
    bool haveRegion_ = false;
    Ms regionEndMs_ = 0;
    bool regionJustEnded_ = false;
    int regionEndLine_ = -1;
    std::uint64_t regionStartTick_ = 0;
    bool regionJustStarted_ = false;
    double jumpTargetSeconds_ = 0;
    bool jumpInProgress_ = false;
    bool selectionBusy_ = false;
    Ms lastFollowedMs_ = 0;
    int runCount_ = 0;
};

/// "h:mm:ss" style text of a time in seconds, as the position display shows it.
std::string positionText(double seconds);

}  // namespace qm
