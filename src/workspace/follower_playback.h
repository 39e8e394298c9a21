#pragma once
/// The playback the timestamp commands use, over the playback follower (for
/// transcript times across several media files and region playback) and the
/// media player (for play and pause).
#include "playback/follower.h"
#include "playback/media_player.h"
#include "timestamps/timestamp_host.h"

namespace qm {

class FollowerPlayback final : public PlaybackControl {
public:
    FollowerPlayback(Transcript& transcript, Follower& follower, MediaPlayer& player)
        : t_(transcript), follower_(follower), player_(player)
    {
    }

    double positionSeconds() const override { return follower_.transcriptTimeSeconds(); }
    void seekSeconds(double seconds) override { follower_.jumpToPosition(seconds); }
    void play() override { player_.playerPlay(); }
    void pause() override { player_.playerPause(); }
    /// Plays the trial region; the follower tells the window when it ends
    /// (finalizeOffsetTrial), and the window then calls playbackStopped() on
    /// the editor and clears the follower's offsetTestPlaying mode.
    void playRegion(Ms start, Ms end) override;

private:
    Transcript& t_;
    Follower& follower_;
    MediaPlayer& player_;
};

}  // namespace qm
