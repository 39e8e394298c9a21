/*
 * Simulates a media player without playing anything. Each command is recorded as text in `calls`,
 * and the path, time and list position are kept in plain members while state, length and
 * seekability live in `state_`. Events go to `sink_` as they happen, and time moves only when
 * `advance` is called while playing. `advance` can then move on to the next list item or end the
 * media.
 */
#include "playback/fake_media_player.h"

#include <algorithm>

namespace qm {

// Events are dropped when no sink is set.
void FakeMediaPlayer::post(PlayerEvent event)
{
    if (sink_)
        sink_->post(std::move(event));
}

void FakeMediaPlayer::setState(PlayerStateCode code)
{
    state_.playerStateCode = code;
    // On entering the playing state, a pending item seek is posted only for the current list item
    // and only with a time above 0; the pause request is cleared so it acts once.
    if (code == StatePlaying) {
        const auto pending = state_.pendingItemSeek();
        if (pending.index >= 0 && pending.index == playerListIndex() && pending.timeMs > 0)
            post({PlayerMessage::SeekPending, pending.index, pending.timeMs, {}});
        if (state_.pauseWhenPlaying.exchange(false))
            post({PlayerMessage::PauseMedia, 0, 0, {}});
    }
}

void FakeMediaPlayer::load(const std::string& path)
{
    // Time restarts at 0 and the length comes from `lengths_`, or 0 when the path is unknown.
    // Seekability is reset before it may be set again, so MediaChanged always precedes any
    // SeekPending. An index of -1 is reported as 0.
    path_ = path;
    timeMs_ = 0;
    auto it = lengths_.find(path);
    state_.playerLengthMs = it == lengths_.end() ? 0 : it->second;
    state_.setCurrentMediaPath(path);
    post({PlayerMessage::MediaChanged, std::max(0, index_), 0, path});
    state_.playerSeekable = false;
    if (seekableOnOpen_)
        becomeSeekable();
}

void FakeMediaPlayer::becomeSeekable()
{
    state_.playerSeekable = true;
    // A pending start of -1 means none is waiting.
    if (state_.pendingStartMs != -1)
        post({PlayerMessage::SeekPending, 0, state_.pendingStartMs.load(), {}});
}

void FakeMediaPlayer::advance(std::int64_t ms)
{
    if (state_.playerStateCode != StatePlaying)
        return;
    timeMs_ += ms;
    const std::int32_t length = state_.playerLengthMs;
    // An unknown length (0) never ends the media.
    if (length <= 0 || timeMs_ < length) {
        // libvlc reports the playing time as it moves on.
        post({PlayerMessage::MediaTime, std::max(0, index_), timeMs_, {}});
        return;
    }
    // The overshoot is taken before `load` resets the time and restored after. For example, with a
    // length of 1000 and a time of 1200, the next item starts at 200.
    if (!list_.empty() && index_ + 1 < int(list_.size())) {
        const std::int64_t over = timeMs_ - length;
        ++index_;
        load(list_[std::size_t(index_)]);
        setState(StatePlaying);
        timeMs_ = over;
        return;
    }
    // On the last item, or with no list, the time is held at the length.
    timeMs_ = length;
    setState(StateEnded);
}

void FakeMediaPlayer::playerOpen(const std::string& path)
{
    calls.push_back("open " + path);
    list_.clear();
    index_ = -1;
    load(path);
    if (view_)
        view_->showTitle(path);
}

void FakeMediaPlayer::playerOpenList(const std::vector<std::string>& paths)
{
    calls.push_back("openList " + std::to_string(paths.size()));
    list_ = paths;
    index_ = -1;
    path_.clear();
    // A list loads nothing until play; until then the time reads as -1.
    timeMs_ = -1;
}

void FakeMediaPlayer::playerPlay()
{
    calls.push_back("play");
    // The first play of a list loads item 0.
    if (!list_.empty() && index_ < 0) {
        index_ = 0;
        load(list_[0]);
    }
    // With nothing loaded the state stays as it was, though the pause image still changes.
    if (!path_.empty())
        setState(StatePlaying);
    if (view_)
        view_->showPauseImage(true);
}

void FakeMediaPlayer::playerPause()
{
    calls.push_back("pause");
    if (state_.playerStateCode == StatePlaying)
        setState(StatePaused);
    if (view_)
        view_->showPauseImage(false);
}

void FakeMediaPlayer::playerStop()
{
    calls.push_back("stop");
    state_.playerSeekable = false;
    setState(StateStopped);
    timeMs_ = -1;
    if (view_)
        view_->showPauseImage(false);
}

void FakeMediaPlayer::playerSeekSeconds(double seconds)
{
    const auto ms = std::int32_t(seconds * 1000.0);
    calls.push_back("seekSeconds " + std::to_string(ms));
    // Before the media is seekable, the seek is kept as the pending start and the time is left
    // unchanged.
    if (!state_.playerSeekable) {
        state_.pendingStartMs = ms;
        return;
    }
    timeMs_ = ms;
}

void FakeMediaPlayer::playerSeekFraction(double fraction)
{
    calls.push_back("seekFraction " + std::to_string(fraction));
    // With an unknown length this always goes to 0.
    timeMs_ = std::int64_t(fraction * state_.playerLengthMs);
}

void FakeMediaPlayer::playerSetTimeMs(std::int64_t ms)
{
    calls.push_back("seekTime " + std::to_string(ms));
    timeMs_ = ms;
}

void FakeMediaPlayer::playerPlayItem(int index)
{
    calls.push_back("playItem " + std::to_string(index));
    if (index < 0 || index >= int(list_.size()))
        return;
    index_ = index;
    load(list_[std::size_t(index)]);
    setState(StatePlaying);
}

double FakeMediaPlayer::playerTimeSeconds()
{
    // -1 means nothing is loaded.
    return path_.empty() ? -1.0 : double(timeMs_) / 1000.0;
}

double FakeMediaPlayer::playerLengthSeconds()
{
    return state_.playerLengthMs / 1000.0;
}

std::string FakeMediaPlayer::playerMediaPath()
{
    return path_;
}

bool FakeMediaPlayer::playerIsPlaying()
{
    return state_.playerStateCode == StatePlaying;
}

void FakeMediaPlayer::playerSetMute(bool mute)
{
    calls.push_back(mute ? "mute" : "unmute");
    muted_ = mute;
}

void FakeMediaPlayer::playerSetVolume(int volume)
{
    calls.push_back("setVolume " + std::to_string(volume));
    volume_ = volume;
}

}  // namespace qm
