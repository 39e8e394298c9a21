/*
 * Supports MediaPlayer users with several helpers. It keeps the shared media path, runs the
 * engine's posted messages on the main thread, and holds a process-wide exception reporter. It
 * also stores and restores the volume in the registry, tests file extensions for media files and
 * formats times as text.
 */
#include "playback/media_player.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "settings/preferences.h"
#include "transcript/media_locator.h"
#include "support/logs.h"
#include "support/registry.h"

namespace qm {

std::string PlayerSharedState::currentMediaPath() const
{
    // The loaded pointer keeps its string alive while it is copied, even if another thread stores
    // a new path meanwhile.
    return *currentMediaPath_.load();
}

void PlayerSharedState::setCurrentMediaPath(std::string path)
{
    currentMediaPath_.store(std::make_shared<const std::string>(std::move(path)));
}

bool handlePlayerMessage(MediaPlayer& player, const PlayerEvent& event)
{
    switch (event.message) {
    case PlayerMessage::SeekPending:
        // Both pending forms are cleared after the seek, so neither SeekableChanged nor a later
        // Playing event posts it again.
        player.playerSetTimeMs(event.timeMs);
        player.state().pendingStartMs = -1;
        player.state().clearPendingItemSeek();
        return true;
    case PlayerMessage::PauseMedia:
    // WmpStop also pauses rather than stops.
    case PlayerMessage::WmpStop:
        player.playerPause();
        return true;
    // False tells the caller that this message is still its own to handle.
    default:
        return false;
    }
}

namespace {

std::mutex& reporterMutex()
{
    static std::mutex m;
    return m;
}

PlayerExceptionReporter& reporterSlot()
{
    static PlayerExceptionReporter reporter;
    return reporter;
}

}  // namespace

void setPlayerExceptionReporter(PlayerExceptionReporter reporter)
{
    std::lock_guard lock(reporterMutex());
    reporterSlot() = std::move(reporter);
}

void reportPlayerException(const char* source, int line, const std::string& what)
{
    PlayerExceptionReporter reporter;
    {
        std::lock_guard lock(reporterMutex());
        // The reporter is copied under the lock and called outside it, so a reporter may itself
        // call setPlayerExceptionReporter.
        reporter = reporterSlot();
    }
    if (reporter) {
        reporter(source, line, what);
        return;
    }
    // With no reporter set, failures go to the log.
    logFailure("media player", what, source, line);
}

namespace {
const std::string& volumePath()
{
    static const std::string path = PreferencesKey + "\\WMPVolume";
    return path;
}
}  // namespace

void restorePlayerVolume(MediaPlayer& player)
{
    const std::string text = ReadRegistryValue(volumePath());
    if (text.empty()) {
        // A missing or empty value stores "50" but leaves the player's volume as it is.
        WriteRegistryValue(volumePath(), "50", 0);
        return;
    }
    int volume = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), volume);
    // A partial number such as "70x" is rejected along with non-numbers.
    if (ec != std::errc() || end != text.data() + text.size())
        return;  // not a number: leave the volume as it is
    // Example: a stored 250 is applied as 200.
    player.playerSetVolume(std::clamp(volume, 0, 200));
}

void savePlayerVolume(MediaPlayer& player)
{
    const int volume = player.playerVolume();
    // A volume of -1, reported when there is no player, is not saved.
    if (volume >= 0)
        WriteRegistryValue(volumePath(), std::to_string(volume), 0);
}

bool isMediaFile(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::size_t separator = path.find_last_of("\\/");
    // A dot inside a directory name does not count. Example: "a.b/file" has its separator after
    // the dot, so it gives false.
    if (separator != std::string::npos && separator > dot)
        return false;
    std::string extension = path.substr(dot + 1);
    // The extension is lowercased before lookup. Example: "MP3" becomes "mp3".
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto& known = mediaExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

std::string mediaTimeText(std::int64_t ms)
{
    // Negative times show as zero, and milliseconds are dropped. Example: 3725999 ms gives 3725 s,
    // which is "01:02:05". The hours field grows past two digits when needed.
    const std::int64_t seconds = std::max<std::int64_t>(0, ms) / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace qm
