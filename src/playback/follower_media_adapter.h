#pragma once
/// The follower's view of a MediaPlayer (the libvlc engine or the fake); with
/// no player nothing is loaded and nothing plays.
#include "playback/follower.h"
#include "playback/media_player.h"

namespace qm {

class FollowerMediaAdapter final : public FollowerMedia {
public:
    FollowerMediaAdapter() = default;
    explicit FollowerMediaAdapter(MediaPlayer& player) : player_(&player) {}
    void setPlayer(MediaPlayer* player) { player_ = player; }
    MediaPlayer* player() const { return player_; }

    int playerStateCode() const override { return player_ ? player_->playerStateCode() : 0; }
    bool mediaLoaded() const override { return player_ && player_->state().mediaLoaded; }
    bool playerIsPlaying() const override { return player_ && player_->playerIsPlaying(); }
    double playerTimeSeconds() const override { return player_ ? player_->playerTimeSeconds() : 0.0; }
    double playerLengthSeconds() const override { return player_ ? player_->playerLengthSeconds() : 0.0; }
    std::string playerMediaPath() const override { return player_ ? player_->playerMediaPath() : std::string(); }
    void playerSeekSeconds(double seconds) override
    {
        if (player_) player_->playerSeekSeconds(seconds);
    }
    void playerPlay() override
    {
        if (player_) player_->playerPlay();
    }
    /// The seek inside the item is done when the engine reports it playing
    /// (SeekPending, handled by handlePlayerMessage).
    void playerPlayItemAt(int index, Ms pendingMs) override
    {
        if (!player_) return;
        player_->state().setPendingItemSeek({index, pendingMs});
        player_->playerPlayItem(index);
    }

private:
    MediaPlayer* player_ = nullptr;
};

}  // namespace qm
