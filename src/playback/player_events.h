#pragma once
/// Messages from the media engine to the main thread. libvlc reports on its own
/// threads; the engine only posts these, and everything that reacts to them runs
/// later on the main thread (the GUI turns them into posted Qt events, the CLI
/// and tests drain a PlayerEventQueue).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qm {

/// Named after the main window's private and registered messages.
enum class PlayerMessage {
    MediaTime,       ///< WM_APP_MEDIA_TIME: itemIndex, timeMs
    MediaChanged,    ///< WM_APP_MEDIA_CHANGED: path
    SeekPending,     ///< WM_APP_SEEK_PENDING: timeMs is the kept seek target
    PauseMedia,      ///< WM_APP_PAUSE_MEDIA
    WmpStop,         ///< UPM_WMP_STOP (the action is a pause)
    WmpReset,        ///< UPM_WMP_RESET: re-bind the video after presentation mode
    JumpPosition,    ///< UPM_JUMP_POSITION
    PlayNextRegion,  ///< UPM_PLAY_NEXT_REGION
};

/// "WM_APP_MEDIA_TIME", "UPM_WMP_STOP", ...
const char* playerMessageName(PlayerMessage message);

struct PlayerEvent {
    PlayerMessage message = PlayerMessage::MediaTime;
    std::int32_t itemIndex = 0;  ///< play-list item (MediaTime)
    std::int64_t timeMs = 0;     ///< media time (MediaTime) or seek target (SeekPending)
    std::string path;            ///< media path (MediaChanged)
};

/// Receives posted messages. post() is called from any thread (libvlc's among
/// them), must return quickly and must never run the reaction itself.
class PlayerEventSink {
public:
    virtual ~PlayerEventSink() = default;
    virtual void post(PlayerEvent event) = 0;
};

/// A thread-safe queue of posted messages for the CLI and tests.
class PlayerEventQueue : public PlayerEventSink {
public:
    void post(PlayerEvent event) override;

    /// Takes every message posted so far, oldest first.
    std::vector<PlayerEvent> drain();

    /// Waits up to timeout for one message; nothing when none came.
    std::optional<PlayerEvent> wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;  // guards queue_
    std::condition_variable posted_;
    std::deque<PlayerEvent> queue_;
};

}  // namespace qm
