#pragma once
/// The playing time between libvlc's reports.
///
/// libvlc 3 updates the playing time only every 250 to 370 ms, so the raw value
/// runs up to a whole report interval behind what is heard. Each report is
/// accurate when it is made, though: the clock anchors at the latest report (or
/// at the moment playback starts, a seek is made or an item changes) and moves
/// on with the monotonic clock while the player plays.
///
/// Thread use: report() and setRunning() are called from libvlc's event thread,
/// the rest from the main thread. Every member is guarded by mutex_; each call
/// holds it only for a few assignments.
#include <chrono>
#include <cstdint>
#include <mutex>

namespace qm {

class MediaClock {
public:
    using Tick = std::chrono::steady_clock::time_point;
    static Tick now() { return std::chrono::steady_clock::now(); }

    /// The player reported mediaMs at `at`.
    void report(std::int64_t mediaMs, Tick at);

    /// Playback started (Playing) or stopped advancing (Paused, Stopped, ...).
    void setRunning(bool running, Tick at);

    /// A seek, a new item or a new file: the position becomes mediaMs. While
    /// playing it advances from `at`; reports from before the seek that arrive
    /// late (far from mediaMs, within a second) are ignored.
    void restart(std::int64_t mediaMs, Tick at);

    /// The estimated playing time at `at`, in ms.
    std::int64_t timeMs(Tick at) const;

    bool running() const;

    /// Longest stretch the clock moves on without a report; guards against a
    /// player that stalls or ends without saying so.
    static constexpr std::chrono::milliseconds kMaxExtrapolation{750};

private:
    std::int64_t estimateLocked(Tick at) const;

    mutable std::mutex mutex_;
    std::int64_t anchorMs_ = 0;  // position at anchorAt_
    Tick anchorAt_{};
    bool running_ = false;
    bool seekFresh_ = false;  // a restart() not yet confirmed by a report
    std::int64_t seekTargetMs_ = 0;
    Tick seekAt_{};
};

}  // namespace qm
