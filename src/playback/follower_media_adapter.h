#pragma once
/// The follower's view of a MediaPlayer (the libvlc engine or the fake).
#include "playback/follower.h"
#include "playback/media_player.h"

namespace qm {

class FollowerMediaAdapter final : public FollowerMedia {
public:
    explicit FollowerMediaAdapter(MediaPlayer& player) : player_(player) {}

    int playerStateCode() const override { return player_.playerStateCode(); }
    bool mediaLoaded() const override { return player_.state().mediaLoaded; }
    bool playerIsPlaying() const override { return player_.playerIsPlaying(); }
    double playerTimeSeconds() const override { return player_.playerTimeSeconds(); }
    double playerLengthSeconds() const override { return player_.playerLengthSeconds(); }
    std::string playerMediaPath() const override { return player_.playerMediaPath(); }
    void playerSeekSeconds(double seconds) override { player_.playerSeekSeconds(seconds); }
    void playerPlay() override { player_.playerPlay(); }
    /// The seek inside the item is done when the engine reports it playing
    /// (SeekPending, handled by handlePlayerMessage).
    void playerPlayItemAt(int index, Ms pendingMs) override
    {
        player_.state().pendingItemIndex = index;
        player_.state().pendingItemTimeMs = pendingMs;
        player_.playerPlayItem(index);
    }

private:
    MediaPlayer& player_;
};

}  // namespace qm
