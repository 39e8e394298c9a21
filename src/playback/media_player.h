#pragma once
/// What the main window, the playback follower and the CLI use to drive
/// playback. MediaEngine implements it over libvlc; FakeMediaPlayer implements
/// it deterministically for tests of the code that drives it.
///
/// The front operations are called on the main thread only. Each catches every
/// exception, reports it (source "wmp" and a line) and returns as if it had
/// done nothing.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playback/player_events.h"

namespace qm {

/// libvlc's player states, as kept in playerStateCode.
enum PlayerStateCode : std::int32_t {
    StateUnknown = -1,
    StateNothingSpecial = 0,
    StateOpening = 1,
    StateBuffering = 2,
    StatePlaying = 3,
    StatePaused = 4,
    StateStopped = 5,
    StateEnded = 6,
    StateError = 7,
};

/// State shared between libvlc's event thread (which writes most of it) and the
/// main thread (which reads it, and writes the pending seeks and mediaLoaded).
/// Every field is written and read whole.
struct PlayerSharedState {
    std::atomic<std::int32_t> playerLengthMs{0};    ///< length of the loaded media
    std::atomic<std::int32_t> playerTimeMs{0};      ///< last time libvlc reported
    std::atomic<double> playerPosition{0.0};        ///< last position fraction reported
    std::atomic<bool> playerSeekable{false};
    std::atomic<bool> playerPausable{false};
    std::atomic<std::int32_t> playerStateCode{StateUnknown};
    std::atomic<std::int32_t> pendingStartMs{-1};   ///< a seek asked for before the media was seekable
    std::atomic<bool> pauseWhenPlaying{false};      ///< pause as soon as Playing is reported
    std::atomic<bool> mediaLoaded{false};           ///< a real media file was opened by a loader

    std::string currentMediaPath() const;
    void setCurrentMediaPath(std::string path);

    /// A play-list item whose start is followed by a seek to `timeMs` in it.
    /// Index and time are published as one value, so libvlc's thread never
    /// pairs a new item with the time meant for the old one.
    struct PendingItemSeek {
        std::int32_t index = -1;  ///< -1: none
        std::int32_t timeMs = 0;
    };
    void setPendingItemSeek(PendingItemSeek seek) { pendingItemSeek_ = pack(seek); }
    PendingItemSeek pendingItemSeek() const { return unpack(pendingItemSeek_.load()); }
    void clearPendingItemSeek() { setPendingItemSeek({}); }

private:
    static std::uint64_t pack(PendingItemSeek s)
    {
        return (std::uint64_t(std::uint32_t(s.index)) << 32) | std::uint32_t(s.timeMs);
    }
    static PendingItemSeek unpack(std::uint64_t v)
    {
        return {std::int32_t(std::uint32_t(v >> 32)), std::int32_t(std::uint32_t(v))};
    }
    std::atomic<std::uint64_t> pendingItemSeek_{pack({})};
    std::atomic<std::shared_ptr<const std::string>> currentMediaPath_{std::make_shared<const std::string>()};
};

/// The media controls of the main window as the front operations keep them in
/// step. Called on the main thread.
class PlayerControlsView {
public:
    virtual ~PlayerControlsView() = default;
    /// true: the play/pause button shows the pause image; false: the play image.
    virtual void showPauseImage(bool pause) = 0;
    /// The title above the video shows the media path.
    virtual void showTitle(const std::string& path) = 0;
};

enum class PlaybackMode { Default, Loop, Repeat };

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    PlayerSharedState& state() { return state_; }
    const PlayerSharedState& state() const { return state_; }
    std::int32_t playerStateCode() const { return state_.playerStateCode.load(); }

    /// The controls to keep in step; null for none. Not owned.
    void setControlsView(PlayerControlsView* view) { view_ = view; }

    /// Opens one file (no playback yet); currentMediaPath and the title follow.
    virtual void playerOpen(const std::string& path) = 0;
    /// Opens files as one play list, in order (no playback yet).
    virtual void playerOpenList(const std::vector<std::string>& paths) = 0;
    virtual void playerPlay() = 0;
    virtual void playerPause() = 0;
    /// Stops; the media is no longer seekable until libvlc says so again.
    virtual void playerStop() = 0;
    /// Seeks when the media is seekable, else keeps the target in pendingStartMs.
    virtual void playerSeekSeconds(double seconds) = 0;
    virtual void playerSeekFraction(double fraction) = 0;
    /// A time seek (the kept seeks use it).
    virtual void playerSetTimeMs(std::int64_t ms) = 0;
    /// Plays play-list item i; nothing without a play list.
    virtual void playerPlayItem(int index) = 0;
    virtual void playerSetPlaybackMode(PlaybackMode mode) = 0;

    /// The playing time in seconds, interpolated between libvlc's reports;
    /// -1.0 when there is no playing input.
    virtual double playerTimeSeconds() = 0;
    /// playerLengthMs / 1000.
    virtual double playerLengthSeconds() = 0;
    virtual std::string playerMediaPath() = 0;
    virtual bool playerIsPlaying() = 0;
    /// Index of the playing play-list item; -1 without a list.
    virtual int playerListIndex() = 0;
    virtual int playerVolume() = 0;
    virtual void playerSetVolume(int volume) = 0;
    virtual void playerSetMute(bool mute) = 0;
    /// False when the player could not start (libvlc missing); every operation is then a no-op.
    virtual bool playerValid() const { return true; }
    /// Where the player posts its messages (not owned; null: nowhere). It
    /// must outlive the player or be replaced by null before it goes.
    virtual void setEventSink(PlayerEventSink* sink) = 0;
    /// Draws video into the X11 window xid (0 detaches); players without video ignore it.
    virtual void playerAttachWindow(std::uint32_t /*xid*/) {}

protected:
    PlayerSharedState state_;
    PlayerControlsView* view_ = nullptr;
};

/// The main thread's reaction to the engine's messages that move playback:
/// SeekPending does the kept seek as a time seek and clears both kept seeks;
/// PauseMedia and WmpStop pause. The others only concern the view; this returns
/// false for them.
bool handlePlayerMessage(MediaPlayer& player, const PlayerEvent& event);

/// Where the front operations report exceptions: (source, line, what). The
/// default appends a line to the crash log. The GUI routes it to its exception
/// report.
using PlayerExceptionReporter = std::function<void(const char* source, int line, const std::string& what)>;
void setPlayerExceptionReporter(PlayerExceptionReporter reporter);
void reportPlayerException(const char* source, int line, const std::string& what);

/// "WMPVolume": at start-up an empty value is set to "50" and the volume is
/// left alone; otherwise the player gets the stored volume.
void restorePlayerVolume(MediaPlayer& player);
/// When the main window closes: the volume goes back to "WMPVolume".
void savePlayerVolume(MediaPlayer& player);

/// True when the extension (after the last '.', when that follows every path
/// separator), ignoring case, is one of the media types the program opens.
bool isMediaFile(const std::string& path);

/// "HH:MM:SS" for a time in ms, each field two digits; negative shows as zero.
std::string mediaTimeText(std::int64_t ms);

}  // namespace qm
