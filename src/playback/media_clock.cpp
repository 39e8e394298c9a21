/*
 * Keeps an estimate of the playing time between player reports. Each report, start or stop, and
 * restart sets an anchor (a position and the tick it holds at), and timeMs extrapolates from that
 * anchor with the monotonic clock while running, never more than kMaxExtrapolation past it. After
 * a restart, reports far from the seek target that arrive within a second are dropped, until one
 * report is accepted.
 */
#include "playback/media_clock.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// A report that differs this much from a just-made seek's target predates the seek.
constexpr std::int64_t kStaleDistanceMs = 1000;
constexpr auto kStaleWindow = std::chrono::milliseconds(1000);

// Rounds to the nearest millisecond: 1499 µs gives 1 ms and 1500 µs gives 2 ms.
std::int64_t msBetween(MediaClock::Tick from, MediaClock::Tick to)
{
    return (std::chrono::duration_cast<std::chrono::microseconds>(to - from).count() + 500) / 1000;
}

}  // namespace

void MediaClock::report(std::int64_t mediaMs, Tick at)
{
    std::lock_guard lock(mutex_);
    if (seekFresh_) {
        // Example: after restart(60000), a report of 12000 arriving 200 ms later is dropped. A
        // report of 60300, or any report after the window has passed, is accepted and ends the
        // check.
        if (std::llabs(mediaMs - seekTargetMs_) > kStaleDistanceMs && at - seekAt_ < kStaleWindow)
            return;
        seekFresh_ = false;
    }
    anchorMs_ = mediaMs;
    anchorAt_ = at;
}

void MediaClock::setRunning(bool running, Tick at)
{
    std::lock_guard lock(mutex_);
    if (running == running_)
        return;
    // Freezes the extrapolated position at the switch, so a pause keeps the time that was reached
    // instead of jumping back to the last report.
    anchorMs_ = estimateLocked(at);
    anchorAt_ = at;
    running_ = running;
}

void MediaClock::restart(std::int64_t mediaMs, Tick at)
{
    std::lock_guard lock(mutex_);
    anchorMs_ = mediaMs;
    anchorAt_ = at;
    seekFresh_ = true;
    seekTargetMs_ = mediaMs;
    seekAt_ = at;
}

std::int64_t MediaClock::timeMs(Tick at) const
{
    std::lock_guard lock(mutex_);
    return estimateLocked(at);
}

bool MediaClock::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

std::int64_t MediaClock::estimateLocked(Tick at) const
{
    // With `at` at or before the anchor nothing is added. Example: anchor 5000 ms with 2 s elapsed
    // while running gives 5000 + min(2000, 750) = 5750.
    if (!running_ || at <= anchorAt_)
        return anchorMs_;
    return anchorMs_ + std::min<std::int64_t>(msBetween(anchorAt_, at), kMaxExtrapolation.count());
}

}  // namespace qm
