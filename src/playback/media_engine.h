#pragma once
/// The media engine: the one owner of every libvlc handle (instance, player,
/// current media, media list, list player and their event managers).
///
/// Thin operations (open, openList, play, ...) map to libvlc calls one by one;
/// the front operations of MediaPlayer add the shared state, the controls and
/// the exception guard. libvlc calls playerEventHandler on its own threads;
/// the handler stores whole values into the shared state and the clock and
/// posts messages to the sink, nothing more. libvlc types stay out of this
/// header.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "playback/media_clock.h"
#include "playback/media_player.h"

namespace qm {

/// Diagnostics: receives the decoded audio instead of the audio output, with
/// the monotonic time at which libvlc means each block to be heard.
class AudioTimingTap {
public:
    virtual ~AudioTimingTap() = default;
    /// Called on libvlc's audio thread, well before the block is due.
    virtual void audioBlock(unsigned samples, std::chrono::steady_clock::time_point due) = 0;
};

class MediaEngine final : public MediaPlayer {
public:
    /// Arguments every engine passes to libvlc.
    static std::vector<std::string> defaultArguments();

    /// Creates the instance, the player and the list player. extraArguments
    /// follow the defaults: "--aout=dummy", "--vout=dummy" in tests and
    /// headless runs.
    explicit MediaEngine(const std::vector<std::string>& extraArguments = {});
    ~MediaEngine() override;
    MediaEngine(const MediaEngine&) = delete;
    MediaEngine& operator=(const MediaEngine&) = delete;

    /// False when libvlc could not start; every operation is then a no-op.
    bool valid() const;

    /// Attaches the event handler to the player, list player and list events;
    /// messages go to sink (not owned; it must outlive the engine or be
    /// replaced by null before it goes).
    void attachCallbacks(PlayerEventSink* sink);

    // Thin operations.
    void open(const std::string& path);
    void openList(const std::vector<std::string>& paths);
    void play();
    void playItem(int index);
    void pause();
    void stop();
    void setPosition(double fraction);
    void setTimeMs(std::int64_t ms);
    std::int64_t timeMs();
    std::int64_t lengthMs();
    bool isPlaying();
    int volume();
    void setVolume(int volume);
    void setMute(bool mute);
    void setPlaybackMode(PlaybackMode mode);
    /// Draws video into the X11 window xid (0 detaches).
    void attachWindow(std::uint32_t xid);
    int listIndex();
    std::string mediaPath();

    // Front operations.
    void playerOpen(const std::string& path) override;
    void playerOpenList(const std::vector<std::string>& paths) override;
    void playerPlay() override;
    void playerPause() override;
    void playerStop() override;
    void playerSeekSeconds(double seconds) override;
    void playerSeekFraction(double fraction) override;
    void playerSetTimeMs(std::int64_t ms) override;
    void playerPlayItem(int index) override;
    void playerSetPlaybackMode(PlaybackMode mode) override;
    double playerTimeSeconds() override;
    double playerLengthSeconds() override;
    std::string playerMediaPath() override;
    bool playerIsPlaying() override;
    int playerListIndex() override;
    int playerVolume() override;
    void playerSetVolume(int volume) override;
    void playerSetMute(bool mute) override { setMute(mute); }
    bool playerValid() const override { return valid(); }
    void setEventSink(PlayerEventSink* sink) override { attachCallbacks(sink); }
    void playerAttachWindow(std::uint32_t xid) override;

    /// Sends the audio to tap (mono, 16 bit, at rate) instead of the output;
    /// nothing is heard. Call before playerOpen. Used to measure accuracy.
    void setAudioTimingTap(AudioTimingTap* tap, unsigned rate);

    /// libvlc's own time in seconds, as it reports it (for comparison).
    double playerRawTimeSeconds();

    const MediaClock& clock() const { return clock_; }

    struct Handles;  // libvlc handles; defined in media_engine.cpp

private:
    friend struct EngineEvents;
    std::unique_ptr<Handles> vlc_;
    MediaClock clock_;
};

}  // namespace qm
