#pragma once
/// Measuring media files without the main player.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

class MediaPlayer;

struct ProbeOptions {
    std::string pluginDir;                       ///< libvlc plug-in folder; empty: the system's
    std::chrono::milliseconds parseLimit{10000}; ///< longest wait for the parser
    std::chrono::milliseconds playTimeout{5000}; ///< longest silent playback
    std::string demux;                           ///< forced demuxer ("avformat"), or empty
    /// Called every few ms while waiting, so a window stays responsive.
    std::function<void()> keepAlive;
};

/// The length of a media file in ms, measured by a private, short-lived libvlc
/// instance: the parser's duration first; when it reports none, a silent
/// playback (no audio, no video) until the player knows the length or the
/// time-out passes. Nothing when libvlc cannot start, the media cannot be
/// created, or no length comes in time; the caller keeps the old duration.
std::optional<std::int64_t> probeDuration(const std::string& path, const ProbeOptions& options = {});

/// Opens path in the player, takes the length the player knows at that moment
/// (ms, truncated) and opens the media that was there before again.
std::int32_t getMediaDuration(MediaPlayer& player, const std::string& path);

}  // namespace qm
