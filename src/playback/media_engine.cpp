/*
 * Drives libvlc through one media player and one list player that plays into it. The constructor
 * creates the handles, the thin operations call libvlc directly, and the front operations add
 * shared-state updates, clock restarts, view updates and the exception guard. open and openList
 * publish a MediaTable through an atomic shared_ptr. EngineEvents::handle reads that table on
 * libvlc's threads, writes PlayerSharedState and the MediaClock, and posts PlayerEvents to the
 * sink. Nothing is posted until attachCallbacks has been called with a sink.
 */
#include "playback/media_engine.h"

#include <vlc/vlc.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qm {

namespace {

// What the event thread may know about the media in the player: published whole
// by the main thread on every open, read by libvlc's event thread.
struct MediaTable {
    std::string singlePath;                 // single-file mode
    std::vector<std::string> paths;         // play-list mode, in list order
    // Matched by address against the new_media of a MediaChanged event, so that the position of
    // the match gives the list index.
    std::vector<const libvlc_media_t*> items;  // the list's media, same order; compared, never used
    // Selects how handle resolves the path: singlePath as it stands, or a lookup in items and
    // paths.
    bool isList = false;
};

// attachCallbacks attaches the handler to the player's event manager once for each type listed
// here.
constexpr libvlc_event_type_t kPlayerEvents[] = {
    libvlc_MediaPlayerTimeChanged,     libvlc_MediaPlayerPositionChanged,
    libvlc_MediaPlayerLengthChanged,   libvlc_MediaPlayerMediaChanged,
    libvlc_MediaPlayerOpening,         libvlc_MediaPlayerBuffering,
    libvlc_MediaPlayerPlaying,         libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped,         libvlc_MediaPlayerEndReached,
    libvlc_MediaPlayerEncounteredError, libvlc_MediaPlayerSeekableChanged,
    libvlc_MediaPlayerPausableChanged, libvlc_MediaPlayerTitleChanged,
};
// Attached once by attachCallbacks, or by openList when it has to create the list player itself
// after callbacks were attached.
constexpr libvlc_event_type_t kListPlayerEvents[] = {
    libvlc_MediaListPlayerPlayed, libvlc_MediaListPlayerNextItemSet, libvlc_MediaListPlayerStopped};
// These are attached to the manager of each new list in openList, and detached from the previous
// list before it is replaced.
constexpr libvlc_event_type_t kListEvents[] = {
    libvlc_MediaListItemAdded, libvlc_MediaListWillAddItem, libvlc_MediaListItemDeleted,
    libvlc_MediaListWillDeleteItem};

// libvlc's messages are only wanted when chasing a playback problem.
void logCallback(void*, int, const libvlc_log_t*, const char* format, va_list args)
{
    // The environment is read once, on the first message. Setting or clearing QUILLMARK_VLC_LOG
    // later has no effect.
    static const bool enabled = std::getenv("QUILLMARK_VLC_LOG") != nullptr;
    if (!enabled)
        return;
    char buffer[2048];
    // Messages longer than 2047 characters are cut off, because vsnprintf always terminates the
    // buffer.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    std::fprintf(stderr, "[libVLC]%s\n", buffer);
}

std::int32_t clampToInt32(std::int64_t v)
{
    // Keeps 64-bit libvlc times inside the int32 fields of the shared state. Example:
    // 3,000,000,000 becomes 2,147,483,647.
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

// Runs f and turns any exception into a report with source "wmp" and the caller's line, so nothing
// escapes the front operations.
template <typename F>
void guarded(int line, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        reportPlayerException("wmp", line, e.what());
    } catch (...) {
        reportPlayerException("wmp", line, "unknown exception");
    }
}

// Example: if playerTimeSeconds throws, it returns its fallback of -1.0 after the report.
template <typename T, typename F>
T guardedValue(int line, T fallback, F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        reportPlayerException("wmp", line, e.what());
    } catch (...) {
        reportPlayerException("wmp", line, "unknown exception");
    }
    return fallback;
}

}  // namespace

// The fields are split by thread. The event thread touches only the atomics at the end.
struct MediaEngine::Handles {
    // Main thread only.
    libvlc_instance_t* instance = nullptr;
    libvlc_media_player_t* player = nullptr;
    libvlc_media_t* media = nullptr;
    libvlc_event_manager_t* playerEvents = nullptr;
    libvlc_event_manager_t* mediaEvents = nullptr;
    libvlc_media_list_t* mediaList = nullptr;
    libvlc_media_list_player_t* listPlayer = nullptr;
    libvlc_event_manager_t* listPlayerEvents = nullptr;
    libvlc_event_manager_t* listEvents = nullptr;
    // Makes attachCallbacks attach only once. It also tells openList whether it must attach to the
    // managers it creates.
    bool callbacksAttached = false;
    // Stays aligned with the indices of the current list, because it holds only the paths that
    // were actually added. mediaPath indexes it with listIndex.
    std::vector<std::string> listPaths;
    // Set by open and cleared by openList. In single-file mode mediaPath returns it before asking
    // libvlc.
    std::string currentPath;

    // Read by the event thread.
    std::atomic<PlayerEventSink*> sink{nullptr};
    // Always replaced whole. handle loads its own shared_ptr, so a table that is replaced
    // mid-event stays alive until handle is done with it.
    std::atomic<std::shared_ptr<const MediaTable>> table{std::make_shared<const MediaTable>()};
    std::atomic<int> itemIndex{-1};  // list item now in the player; written on MediaChanged
};

// libvlc calls this on its own threads. It stores whole values and posts
// messages; it never calls back into libvlc, which could wait on the very
// thread that is running this handler (a stop joins the input thread).
struct EngineEvents {
    // The tick is taken once, so every clock update made for one event uses the same moment.
    static void handle(const libvlc_event_t* event, void* userData)
    {
        auto* engine = static_cast<MediaEngine*>(userData);
        MediaEngine::Handles& vlc = *engine->vlc_;
        PlayerSharedState& state = engine->state_;
        MediaClock& clock = engine->clock_;
        const MediaClock::Tick now = MediaClock::now();
        // Posts nothing while no sink is set, for example during destruction.
        auto post = [&](PlayerEvent e) {
            if (PlayerEventSink* sink = vlc.sink.load())
                sink->post(std::move(e));
        };

        switch (event->type) {
        case libvlc_MediaPlayerTimeChanged: {
            const std::int64_t t = event->u.media_player_time_changed.new_time;
            state.playerTimeMs = clampToInt32(t);
            clock.report(t, now);
            // Single-file mode keeps itemIndex at -1, and it is reported here as item 0.
            post({PlayerMessage::MediaTime, std::max(0, vlc.itemIndex.load()), t, {}});
            break;
        }
        case libvlc_MediaPlayerMediaChanged: {
            // The table is loaded once, so that the index and the path both come from the same
            // snapshot.
            const auto table = vlc.table.load();
            const auto* media = event->u.media_player_media_changed.new_media;
            int index = -1;
            std::string path = table->singlePath;
            if (table->isList) {
                auto it = std::find(table->items.begin(), table->items.end(), media);
                index = it == table->items.end() ? -1 : int(it - table->items.begin());
                // Media that is not in the table gives index -1 and an empty path.
                path = index >= 0 ? table->paths[std::size_t(index)] : std::string();
            }
            vlc.itemIndex = index;
            state.playerLengthMs = 0;  // the new media's length follows in LengthChanged
            state.setCurrentMediaPath(path);
            // The new item starts at 0. The restart also marks the clock as just seeked, so late
            // time reports from the previous item are dropped if they are more than a second away
            // from 0.
            clock.restart(0, now);
            post({PlayerMessage::MediaChanged, index, 0, path});
            break;
        }
        case libvlc_MediaPlayerNothingSpecial:
            state.playerStateCode = StateNothingSpecial;
            break;
        case libvlc_MediaPlayerOpening:
            state.playerStateCode = StateOpening;
            state.playerSeekable = false;
            // The clock stops while opening. Seeks stay deferred until SeekableChanged reports
            // seekable media.
            clock.setRunning(false, now);
            break;
        case libvlc_MediaPlayerPlaying: {
            state.playerStateCode = StatePlaying;
            clock.setRunning(true, now);
            const auto pending = state.pendingItemSeek();
            // Posted on each Playing event while the pending seek matches the item now in the
            // player and has a positive time. handlePlayerMessage performs the seek on the main
            // thread and clears the pending seek.
            if (pending.index >= 0 && pending.index == vlc.itemIndex.load() && pending.timeMs > 0)
                post({PlayerMessage::SeekPending, pending.index, pending.timeMs, {}});
            // exchange clears the request, so one request gives one PauseMedia.
            if (state.pauseWhenPlaying.exchange(false))
                post({PlayerMessage::PauseMedia, 0, 0, {}});
            break;
        }
        case libvlc_MediaPlayerPaused:
            state.playerStateCode = StatePaused;
            clock.setRunning(false, now);
            break;
        case libvlc_MediaPlayerStopped:
            state.playerStateCode = StateStopped;
            clock.setRunning(false, now);
            break;
        case libvlc_MediaPlayerEndReached:
            state.playerStateCode = StateEnded;
            clock.setRunning(false, now);
            break;
        case libvlc_MediaPlayerEncounteredError:
            state.playerStateCode = StateError;
            clock.setRunning(false, now);
            break;
        case libvlc_MediaPlayerSeekableChanged: {
            const bool seekable = event->u.media_player_seekable_changed.new_seekable != 0;
            state.playerSeekable = seekable;
            const std::int32_t pendingMs = state.pendingStartMs.load();
            // A value of -1 means no seek is waiting. Otherwise playerSeekSeconds stored it while
            // the media was not seekable, and it is replayed as soon as the media becomes
            // seekable.
            if (seekable && pendingMs != -1)
                post({PlayerMessage::SeekPending, 0, pendingMs, {}});
            break;
        }
        case libvlc_MediaPlayerPausableChanged:
            state.playerPausable = event->u.media_player_pausable_changed.new_pausable != 0;
            break;
        case libvlc_MediaPlayerLengthChanged:
            state.playerLengthMs = clampToInt32(event->u.media_player_length_changed.new_length);
            break;
        case libvlc_MediaPlayerPositionChanged:
            state.playerPosition = double(event->u.media_player_position_changed.new_position);
            break;
        default:
            break;
        }
    }
};

std::vector<std::string> MediaEngine::defaultArguments()
{
    // These are standard libvlc options: the dummy interface, no reading of the user's VLC
    // configuration, and no title shown over the video.
    return {"-I", "dummy", "--ignore-config", "--no-video-title-show"};
}

MediaEngine::MediaEngine(const std::vector<std::string>& extraArguments) : vlc_(std::make_unique<Handles>())
{
    std::vector<std::string> arguments = defaultArguments();
    // Extra arguments come after the defaults.
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    // These pointers point into arguments, which outlives the libvlc_new call.
    std::vector<const char*> argv;
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    vlc_->instance = libvlc_new(int(argv.size()), argv.data());
    // On failure every handle stays null and valid() is false, so the other operations do nothing.
    if (!vlc_->instance) {
        reportPlayerException("wmp", __LINE__, "libvlc could not start");
        return;
    }
    // Always installed. logCallback decides for itself whether to print.
    libvlc_log_set(vlc_->instance, logCallback, nullptr);
    vlc_->player = libvlc_media_player_new(vlc_->instance);
    if (vlc_->player)
        vlc_->playerEvents = libvlc_media_player_event_manager(vlc_->player);
    // The list player plays into the same media player, so the player's events also cover list
    // playback.
    vlc_->listPlayer = libvlc_media_list_player_new(vlc_->instance);
    if (vlc_->listPlayer) {
        if (vlc_->player)
            libvlc_media_list_player_set_media_player(vlc_->listPlayer, vlc_->player);
        vlc_->listPlayerEvents = libvlc_media_list_player_event_manager(vlc_->listPlayer);
    }
}

MediaEngine::~MediaEngine()
{
    Handles& v = *vlc_;
    // Cleared first, so that events raised by the stops below post nothing. Everything is stopped
    // before any handle is released.
    v.sink = nullptr;  // nothing is posted while the engine goes
    if (v.listPlayer)
        libvlc_media_list_player_stop(v.listPlayer);
    if (v.player)
        libvlc_media_player_stop(v.player);
    if (v.media)
        libvlc_media_release(v.media);
    v.media = nullptr;
    if (v.mediaList)
        libvlc_media_list_release(v.mediaList);
    v.mediaList = nullptr;
    if (v.listPlayer)
        libvlc_media_list_player_release(v.listPlayer);
    v.listPlayer = nullptr;
    if (v.player)
        libvlc_media_player_release(v.player);
    v.player = nullptr;
    if (v.instance)
        libvlc_release(v.instance);
    v.instance = nullptr;
}

bool MediaEngine::valid() const
{
    // The list player is not required, because openList creates it when it is missing.
    return vlc_->instance && vlc_->player;
}

void MediaEngine::attachCallbacks(PlayerEventSink* sink)
{
    Handles& v = *vlc_;
    // The sink is replaced on every call, while the handlers are attached only once. Passing null
    // stops posting but leaves the handlers in place.
    v.sink = sink;
    if (v.callbacksAttached)
        return;
    v.callbacksAttached = true;
    if (v.playerEvents)
        for (auto type : kPlayerEvents)
            libvlc_event_attach(v.playerEvents, type, &EngineEvents::handle, this);
    if (v.listPlayerEvents)
        for (auto type : kListPlayerEvents)
            libvlc_event_attach(v.listPlayerEvents, type, &EngineEvents::handle, this);
    // listEvents is null until a list has been opened. openList attaches to each list it creates
    // when callbacks are already attached.
    if (v.listEvents)
        for (auto type : kListEvents)
            libvlc_event_attach(v.listEvents, type, &EngineEvents::handle, this);
}

void MediaEngine::open(const std::string& path)
{
    Handles& v = *vlc_;
    if (!valid())
        return;
    // Leaving list mode: the list player is stopped and the list is dropped. play, stop and
    // mediaPath then take their single-file branches.
    if (v.mediaList) {
        if (v.listPlayer)
            libvlc_media_list_player_stop(v.listPlayer);
        libvlc_media_list_release(v.mediaList);
        v.mediaList = nullptr;
        v.listEvents = nullptr;
    }
    if (v.media)
        libvlc_media_release(v.media);
    v.media = nullptr;
    v.mediaEvents = nullptr;
    v.currentPath = path;
    auto table = std::make_shared<MediaTable>();
    table->singlePath = path;
    // Published before set_media, so that the MediaChanged event this causes finds the new path.
    v.table = std::shared_ptr<const MediaTable>(std::move(table));
    // libvlc takes paths as UTF-8, which is what we hold.
    v.media = libvlc_media_new_path(v.instance, path.c_str());
    libvlc_media_player_set_media(v.player, v.media);
    if (v.media)
        v.mediaEvents = libvlc_media_event_manager(v.media);
}

void MediaEngine::openList(const std::vector<std::string>& paths)
{
    Handles& v = *vlc_;
    // Cleared even on the early returns below, so a failed openList leaves no paths from the
    // previous list.
    v.listPaths.clear();
    v.currentPath.clear();
    if (paths.empty() || !valid())
        return;
    // Created on demand if the constructor could not create it. Events are attached at once when
    // callbacks are already attached, so a late list player still reports.
    if (!v.listPlayer) {
        v.listPlayer = libvlc_media_list_player_new(v.instance);
        if (!v.listPlayer)
            return;
        libvlc_media_list_player_set_media_player(v.listPlayer, v.player);
        v.listPlayerEvents = libvlc_media_list_player_event_manager(v.listPlayer);
        if (v.callbacksAttached)
            for (auto type : kListPlayerEvents)
                libvlc_event_attach(v.listPlayerEvents, type, &EngineEvents::handle, this);
    }
    // Both players are stopped before the media and the list are changed.
    libvlc_media_list_player_stop(v.listPlayer);
    libvlc_media_player_stop(v.player);
    if (v.media)
        libvlc_media_release(v.media);
    v.media = nullptr;
    v.mediaEvents = nullptr;
    // The handler is detached from the old list's manager before that list is dropped.
    if (v.listEvents && v.callbacksAttached)
        for (auto type : kListEvents)
            libvlc_event_detach(v.listEvents, type, &EngineEvents::handle, this);
    v.listEvents = nullptr;

    libvlc_media_list_t* list = libvlc_media_list_new(v.instance);
    if (!list)
        return;
    auto table = std::make_shared<MediaTable>();
    table->isList = true;
    // libvlc expects the list lock to be held while media are added.
    libvlc_media_list_lock(list);
    for (const auto& path : paths) {
        // Empty and unopenable paths are skipped. Example: {"a.mp3", "", "b.mp3"} gives index 0 =
        // a.mp3 and index 1 = b.mp3.
        if (path.empty())
            continue;
        libvlc_media_t* m = libvlc_media_new_path(v.instance, path.c_str());
        if (!m)
            continue;
        if (libvlc_media_list_add_media(list, m) == 0) {
            // Only files that made it into the list are listed, so that list
            // indices and paths stay aligned.
            v.listPaths.push_back(path);
            table->paths.push_back(path);
            table->items.push_back(m);
        }
        // Once added, the list holds its own reference, so this one is released in either case.
        libvlc_media_release(m);
    }
    libvlc_media_list_unlock(list);
    // Published before the list is handed to the list player, so MediaChanged events for it
    // resolve against this table.
    v.table = std::shared_ptr<const MediaTable>(std::move(table));
    libvlc_media_list_player_set_media_list(v.listPlayer, list);
    // The old list is released only after the list player has been given the new one.
    if (v.mediaList)
        libvlc_media_list_release(v.mediaList);
    v.mediaList = list;
    v.listEvents = libvlc_media_list_event_manager(list);
    if (v.listEvents && v.callbacksAttached)
        for (auto type : kListEvents)
            libvlc_event_attach(v.listEvents, type, &EngineEvents::handle, this);
}

void MediaEngine::play()
{
    Handles& v = *vlc_;
    // In list mode the list player starts playback, so its playback mode and item order apply.
    if (v.mediaList && v.listPlayer)
        libvlc_media_list_player_play(v.listPlayer);
    else if (v.player)
        libvlc_media_player_play(v.player);
}

void MediaEngine::playItem(int index)
{
    Handles& v = *vlc_;
    // Ignored in single-file mode.
    if (v.mediaList && v.listPlayer)
        libvlc_media_list_player_play_item_at_index(v.listPlayer, index);
}

void MediaEngine::pause()
{
    if (vlc_->player)
        libvlc_media_player_set_pause(vlc_->player, 1);
}

void MediaEngine::stop()
{
    Handles& v = *vlc_;
    if (v.mediaList && v.listPlayer)
        libvlc_media_list_player_stop(v.listPlayer);
    if (v.player)
        libvlc_media_player_stop(v.player);
}

void MediaEngine::setPosition(double fraction)
{
    if (vlc_->player)
        libvlc_media_player_set_position(vlc_->player, float(fraction));
}

void MediaEngine::setTimeMs(std::int64_t ms)
{
    if (vlc_->player)
        libvlc_media_player_set_time(vlc_->player, libvlc_time_t(ms));
}

std::int64_t MediaEngine::timeMs()
{
    // Returns -1 without a player. libvlc also gives -1 when no media is set.
    return vlc_->player ? libvlc_media_player_get_time(vlc_->player) : -1;
}

std::int64_t MediaEngine::lengthMs()
{
    return vlc_->player ? libvlc_media_player_get_length(vlc_->player) : -1;
}

bool MediaEngine::isPlaying()
{
    return vlc_->player && libvlc_media_player_is_playing(vlc_->player) != 0;
}

int MediaEngine::volume()
{
    // Returns -1 without a player. savePlayerVolume skips negative volumes.
    return vlc_->player ? libvlc_audio_get_volume(vlc_->player) : -1;
}

void MediaEngine::setVolume(int volume)
{
    if (vlc_->player)
        libvlc_audio_set_volume(vlc_->player, volume);
}

void MediaEngine::setMute(bool mute)
{
    if (vlc_->player)
        libvlc_audio_set_mute(vlc_->player, mute ? 1 : 0);
}

void MediaEngine::setPlaybackMode(PlaybackMode mode)
{
    // The mode needs the list player, so it has no effect on single-file playback.
    if (!vlc_->listPlayer)
        return;
    // Any mode other than Loop and Repeat maps to libvlc's default mode.
    libvlc_playback_mode_t m = mode == PlaybackMode::Loop     ? libvlc_playback_mode_loop
                               : mode == PlaybackMode::Repeat ? libvlc_playback_mode_repeat
                                                              : libvlc_playback_mode_default;
    libvlc_media_list_player_set_playback_mode(vlc_->listPlayer, m);
}

void MediaEngine::attachWindow(std::uint32_t xid)
{
    if (vlc_->player)
        libvlc_media_player_set_xwindow(vlc_->player, xid);
}

int MediaEngine::listIndex()
{
    Handles& v = *vlc_;
    // Returns -1 in single-file mode.
    if (!v.mediaList || !v.player)
        return -1;
    // get_media returns a reference of its own, which is released below after the lookup.
    libvlc_media_t* m = libvlc_media_player_get_media(v.player);
    if (!m)
        return -1;
    libvlc_media_list_lock(v.mediaList);
    const int index = libvlc_media_list_index_of_item(v.mediaList, m);
    libvlc_media_list_unlock(v.mediaList);
    libvlc_media_release(m);
    return index;
}

std::string MediaEngine::mediaPath()
{
    Handles& v = *vlc_;
    // Single-file mode prefers the path given to open. Otherwise it falls back to the media's MRL,
    // a URL rather than a plain path.
    if (!v.mediaList) {
        if (!v.currentPath.empty())
            return v.currentPath;
        std::string path;
        if (libvlc_media_t* m = v.player ? libvlc_media_player_get_media(v.player) : nullptr) {
            if (char* mrl = libvlc_media_get_mrl(m)) {
                path = mrl;
                libvlc_free(mrl);
            }
            libvlc_media_release(m);
        }
        return path;
    }
    const int index = listIndex();
    // An index outside listPaths gives an empty path.
    if (index >= 0 && std::size_t(index) < v.listPaths.size())
        return v.listPaths[std::size_t(index)];
    return {};
}

// Front operations.

void MediaEngine::playerOpen(const std::string& path)
{
    guarded(__LINE__, [&] {
        open(path);
        // The clock is reset and the path published at once, before libvlc reports anything about
        // the new media.
        clock_.restart(0, MediaClock::now());
        state_.setCurrentMediaPath(path);
        if (view_)
            view_->showTitle(path);
    });
}

void MediaEngine::playerOpenList(const std::vector<std::string>& paths)
{
    guarded(__LINE__, [&] {
        openList(paths);
        // The path is not set here; it arrives with the MediaChanged event for the first item
        // played.
        clock_.restart(0, MediaClock::now());
    });
}

void MediaEngine::playerPlay()
{
    guarded(__LINE__, [&] {
        play();
        // The view is optional, so every view call checks for null.
        if (view_)
            view_->showPauseImage(true);
    });
}

void MediaEngine::playerPause()
{
    guarded(__LINE__, [&] {
        pause();
        if (view_)
            view_->showPauseImage(false);
    });
}

void MediaEngine::playerStop()
{
    guarded(__LINE__, [&] {
        // Cleared before stopping, so seeks made from now on are deferred until SeekableChanged.
        state_.playerSeekable = false;
        stop();
        if (view_)
            view_->showPauseImage(false);
    });
}

void MediaEngine::playerSeekSeconds(double seconds)
{
    guarded(__LINE__, [&] {
        // Example: 90.5 s gives 90500 ms.
        const std::int32_t ms = clampToInt32(std::int64_t(seconds * 1000.0));
        if (!state_.playerSeekable) {
            // Stored for the SeekableChanged event to replay. The clock is not restarted, because
            // no seek has been made yet.
            state_.pendingStartMs = ms;
            return;
        }
        // Example: 90000 ms in media of 180000 ms is seeked as position 0.5.
        const std::int32_t length = state_.playerLengthMs;
        // With no length known yet a fraction means nothing: seek by time.
        if (length > 0)
            setPosition(double(ms) / double(length));
        else
            setTimeMs(ms);
        clock_.restart(ms, MediaClock::now());
    });
}

void MediaEngine::playerSeekFraction(double fraction)
{
    guarded(__LINE__, [&] {
        setPosition(fraction);
        // The clock target is the fraction of the length known now. While the length is still 0,
        // the clock restarts at 0.
        clock_.restart(std::int64_t(fraction * state_.playerLengthMs), MediaClock::now());
    });
}

void MediaEngine::playerSetTimeMs(std::int64_t ms)
{
    guarded(__LINE__, [&] {
        setTimeMs(ms);
        clock_.restart(ms, MediaClock::now());
    });
}

void MediaEngine::playerPlayItem(int index)
{
    guarded(__LINE__, [&] { playItem(index); });
}

void MediaEngine::playerSetPlaybackMode(PlaybackMode mode)
{
    guarded(__LINE__, [&] { setPlaybackMode(mode); });
}

double MediaEngine::playerTimeSeconds()
{
    return guardedValue(__LINE__, -1.0, [&] {
        // While playing, paused or buffering, the smoothed clock is used. In any other state
        // libvlc's raw time is used, which can be -1 and then gives -0.001 s.
        switch (state_.playerStateCode.load()) {
        case StatePlaying:
        case StatePaused:
        case StateBuffering:
            return double(clock_.timeMs(MediaClock::now())) / 1000.0;
        default:
            return double(timeMs()) / 1000.0;
        }
    });
}

namespace {
void tapAudio(void* data, const void*, unsigned count, int64_t pts)
{
    // libvlc's clock is CLOCK_MONOTONIC in microseconds, as is steady_clock here.
    static_cast<AudioTimingTap*>(data)->audioBlock(
        count, std::chrono::steady_clock::time_point(std::chrono::microseconds(pts)));
}
}  // namespace

void MediaEngine::setAudioTimingTap(AudioTimingTap* tap, unsigned rate)
{
    if (!vlc_->player || !tap)
        return;
    // Only the play callback is set, with tap as its opaque pointer, so decoded audio goes to the
    // tap instead of the output.
    libvlc_audio_set_callbacks(vlc_->player, tapAudio, nullptr, nullptr, nullptr, nullptr, tap);
    // S16N is libvlc's signed 16-bit native-endian format, with one channel at the given rate.
    libvlc_audio_set_format(vlc_->player, "S16N", rate, 1);
}

double MediaEngine::playerRawTimeSeconds()
{
    return guardedValue(__LINE__, -1.0, [&] { return double(timeMs()) / 1000.0; });
}

double MediaEngine::playerLengthSeconds()
{
    // Read from the shared state, so no guard is needed. It is 0 until LengthChanged arrives.
    return state_.playerLengthMs.load() / 1000.0;
}

std::string MediaEngine::playerMediaPath()
{
    return guardedValue(__LINE__, std::string(), [&] { return mediaPath(); });
}

bool MediaEngine::playerIsPlaying()
{
    return guardedValue(__LINE__, false, [&] { return isPlaying(); });
}

int MediaEngine::playerListIndex()
{
    return guardedValue(__LINE__, -1, [&] { return listIndex(); });
}

int MediaEngine::playerVolume()
{
    return guardedValue(__LINE__, -1, [&] { return volume(); });
}

void MediaEngine::playerSetVolume(int v)
{
    guarded(__LINE__, [&] { setVolume(v); });
}

void MediaEngine::playerAttachWindow(std::uint32_t xid)
{
    guarded(__LINE__, [&] { attachWindow(xid); });
}

}  // namespace qm
