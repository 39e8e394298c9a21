/*
 * Measures a media file's length in two ways: with a private, short-lived libvlc instance, or with
 * the program's own player. probeDuration builds the instance from fixed arguments plus an
 * optional plug-in path, creates the media and can force a demuxer on it. It then takes the
 * parser's duration from parsedDuration and, only when that is not positive, plays the media
 * silently and polls the player's length until the deadline. Each return path releases the libvlc
 * objects created so far. getMediaDuration opens the path in the given player instead, then opens
 * the previous path again.
 */
#include "playback/media_probe.h"

#include <vlc/vlc.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "playback/media_player.h"

namespace qm {

namespace {

// Lives on parsedDuration's stack; parsed is set under the mutex, so the waiter's predicate cannot
// miss a notification that lands just before it starts waiting.
struct ParseWait {
    std::mutex mutex;
    std::condition_variable done;
    bool parsed = false;
};

// Runs on a libvlc thread with data pointing at the attached ParseWait, and marks it done on any
// parsed-status change whatever the status.
void onParsed(const libvlc_event_t*, void* data)
{
    auto* wait = static_cast<ParseWait*>(data);
    {
        std::lock_guard lock(wait->mutex);
        wait->parsed = true;
    }
    wait->done.notify_all();
}

// The parser's duration, or 0 when it reports none within the limit.
std::int64_t parsedDuration(libvlc_media_t* media, std::chrono::milliseconds limit)
{
    ParseWait wait;
    libvlc_event_manager_t* events = libvlc_media_event_manager(media);
    libvlc_event_attach(events, libvlc_MediaParsedChanged, onParsed, &wait);
    // A non-zero result means no parse was started, so no event will come and the wait is skipped;
    // with the default 10000 ms limit the wait lasts at most 10500 ms.
    if (libvlc_media_parse_with_options(media, libvlc_media_parse_local, int(limit.count())) == 0) {
        std::unique_lock lock(wait.mutex);
        // The parser ends itself at the limit; the margin only covers its own bookkeeping.
        wait.done.wait_for(lock, limit + std::chrono::milliseconds(500), [&] { return wait.parsed; });
    }
    // Detached before returning so the callback can no longer reach the stack-held wait.
    libvlc_event_detach(events, libvlc_MediaParsedChanged, onParsed, &wait);
    // Stop a parse still running before `wait` goes out of scope.
    libvlc_media_parse_stop(media);
    // libvlc reports -1 when the duration is unknown; probeDuration's `length <= 0` check treats
    // both 0 and -1 as no length.
    return libvlc_media_get_duration(media);
}

}  // namespace

std::optional<std::int64_t> probeDuration(const std::string& path, const ProbeOptions& options)
{
    std::vector<std::string> arguments = {"-I", "dummy", "--ignore-config", "--no-video-title-show",
                                          "--quiet", "--file-caching=120", "--network-caching=240"};
    if (!options.pluginDir.empty()) {
        arguments.push_back("--plugin-path");
        arguments.push_back(options.pluginDir);
    }
    // argv holds pointers into the strings of arguments, which must stay alive and unchanged until
    // libvlc_new returns.
    std::vector<const char*> argv;
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    libvlc_instance_t* instance = libvlc_new(int(argv.size()), argv.data());
    if (!instance)
        return std::nullopt;
    libvlc_media_t* media = libvlc_media_new_path(instance, path.c_str());
    if (!media) {
        libvlc_release(instance);
        return std::nullopt;
    }
    // The demuxer is set on the media before parsing, so both the parse and the fallback playback
    // use it.
    if (!options.demux.empty())
        libvlc_media_add_option(media, (":demux=" + options.demux).c_str());

    std::int64_t length = parsedDuration(media, options.parseLimit);
    if (length <= 0) {
        libvlc_media_player_t* player = libvlc_media_player_new(instance);
        if (!player) {
            libvlc_media_release(media);
            libvlc_release(instance);
            return std::nullopt;
        }
        // These options go on the media before it is given to the player, so the fallback playback
        // opens neither audio nor video output.
        libvlc_media_add_option(media, ":no-audio");
        libvlc_media_add_option(media, ":no-video");
        libvlc_media_player_set_media(player, media);
        libvlc_media_player_play(player);
        // With the default 5000 ms timeout the loop polls roughly every 5 ms, plus whatever time
        // keepAlive takes on each pass.
        const auto deadline = std::chrono::steady_clock::now() + options.playTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            length = libvlc_media_player_get_length(player);
            if (length > 0)
                break;
            if (options.keepAlive)
                options.keepAlive();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        libvlc_media_player_stop(player);
        libvlc_media_player_release(player);
    }
    libvlc_media_release(media);
    libvlc_release(instance);
    // A length that is still not positive after the fallback yields nothing rather than 0.
    if (length <= 0)
        return std::nullopt;
    return length;
}

// The length is read right after playerOpen, without waiting for any event, and is truncated, e.g.
// 12.3456 s gives 12345 ms. An empty path measures the media already open; with no previous path
// the new one stays open.
std::int32_t getMediaDuration(MediaPlayer& player, const std::string& path)
{
    const std::string previous = player.playerMediaPath();
    if (!path.empty())
        player.playerOpen(path);
    const auto length = std::int32_t(player.playerLengthSeconds() * 1000.0);
    if (!previous.empty())
        player.playerOpen(previous);
    return length;
}

}  // namespace qm
