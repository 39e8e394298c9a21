/*
 * Gives each PlayerMessage the window-message name used in logs, and implements PlayerEventQueue.
 * Any thread posts under the mutex; a reader either drains everything posted so far or waits for a
 * single message.
 */
#include "playback/player_events.h"

namespace qm {

const char* playerMessageName(PlayerMessage message)
{
    switch (message) {
    case PlayerMessage::MediaTime: return "WM_APP_MEDIA_TIME";
    case PlayerMessage::MediaChanged: return "WM_APP_MEDIA_CHANGED";
    case PlayerMessage::SeekPending: return "WM_APP_SEEK_PENDING";
    case PlayerMessage::PauseMedia: return "WM_APP_PAUSE_MEDIA";
    case PlayerMessage::WmpStop: return "UPM_WMP_STOP";
    case PlayerMessage::WmpReset: return "UPM_WMP_RESET";
    case PlayerMessage::JumpPosition: return "UPM_JUMP_POSITION";
    case PlayerMessage::PlayNextRegion: return "UPM_PLAY_NEXT_REGION";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

void PlayerEventQueue::post(PlayerEvent event)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(event));
    }
    // Notifies after the lock is released, so the woken waiter does not block on the mutex again.
    posted_.notify_one();
}

std::vector<PlayerEvent> PlayerEventQueue::drain()
{
    std::lock_guard lock(mutex_);
    // All messages are moved out and cleared under one lock, so a concurrent post lands wholly in
    // this batch or the next one.
    std::vector<PlayerEvent> out(std::make_move_iterator(queue_.begin()),
                                 std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

std::optional<PlayerEvent> PlayerEventQueue::wait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // The predicate returns at once for a message already queued and ignores spurious wake-ups.
    if (!posted_.wait_for(lock, timeout, [this] { return !queue_.empty(); }))
        return std::nullopt;
    PlayerEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

}  // namespace qm
