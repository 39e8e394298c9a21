#pragma once
/// A deterministic player for tests of the code that drives playback: time
/// moves only when the test calls advance(), media lengths are given by the
/// test, and every operation is written to calls. It follows the engine's
/// rules for kept seeks and posts the same messages to its sink.
#include <map>
#include <string>
#include <vector>

#include "playback/media_player.h"

namespace qm {

class FakeMediaPlayer final : public MediaPlayer {
public:
    /// Messages go to sink (not owned); null posts nothing.
    explicit FakeMediaPlayer(PlayerEventSink* sink = nullptr) : sink_(sink) {}

    /// The length a file reports once opened.
    void setMediaLength(const std::string& path, std::int32_t ms) { lengths_[path] = ms; }
    /// Whether newly opened media is seekable at once (else: becomeSeekable()).
    void setSeekableOnOpen(bool seekable) { seekableOnOpen_ = seekable; }
    /// The media becomes seekable, as libvlc reports it.
    void becomeSeekable();
    /// Moves the media time on by ms while playing; at the end of a play-list
    /// item the next one starts.
    void advance(std::int64_t ms);

    std::vector<std::string> calls;  ///< "open PATH", "play", "seekTime MS", ...

    void playerOpen(const std::string& path) override;
    void playerOpenList(const std::vector<std::string>& paths) override;
    void playerPlay() override;
    void playerPause() override;
    void playerStop() override;
    void playerSeekSeconds(double seconds) override;
    void playerSeekFraction(double fraction) override;
    void playerSetTimeMs(std::int64_t ms) override;
    void playerPlayItem(int index) override;
    void playerSetPlaybackMode(PlaybackMode) override {}
    double playerTimeSeconds() override;
    double playerLengthSeconds() override;
    std::string playerMediaPath() override;
    bool playerIsPlaying() override;
    int playerListIndex() override { return list_.empty() ? -1 : index_; }
    int playerVolume() override { return volume_; }
    void playerSetVolume(int volume) override;
    void playerSetMute(bool mute) override;
    bool muted() const { return muted_; }
    void setEventSink(PlayerEventSink* sink) override { sink_ = sink; }

private:
    void load(const std::string& path);
    void post(PlayerEvent event);
    void setState(PlayerStateCode code);

    PlayerEventSink* sink_;
    std::map<std::string, std::int32_t> lengths_;
    bool seekableOnOpen_ = true;
    std::vector<std::string> list_;
    int index_ = -1;
    std::string path_;
    std::int64_t timeMs_ = -1;
    int volume_ = 100;
    bool muted_ = false;
};

}  // namespace qm
