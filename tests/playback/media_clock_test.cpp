#include <gtest/gtest.h>

#include <cstdlib>

#include "playback/media_clock.h"

namespace qm {
namespace {

using std::chrono::milliseconds;

class MediaClockTest : public ::testing::Test {
protected:
    MediaClock::Tick at(std::int64_t ms) const { return t0 + milliseconds(ms); }
    MediaClock::Tick t0 = MediaClock::now();
    MediaClock clock;
};

// libvlc reports accurate values, but only every 261 ms (and now and then 366):
// between reports the clock must follow the true position, not the last value.
TEST_F(MediaClockTest, FollowsTruePositionBetweenSparseReports)
{
    const std::int64_t start = 15;  // playback starts 15 ms after Playing
    clock.restart(0, at(0));
    clock.setRunning(true, at(start));
    std::int64_t nextReport = start + 259;
    int worst = 0;
    for (std::int64_t now = start; now < start + 5000; ++now) {
        if (now == nextReport) {
            clock.report(now - start, at(now));
            nextReport += (nextReport / 261) % 5 == 4 ? 366 : 261;
        }
        worst = std::max(worst, int(std::llabs(clock.timeMs(at(now)) - (now - start))));
    }
    EXPECT_LE(worst, 1);
}

TEST_F(MediaClockTest, PauseFreezesAndResumeContinuesFromThere)
{
    clock.restart(0, at(0));
    clock.setRunning(true, at(0));
    clock.report(260, at(260));
    clock.setRunning(false, at(400));
    EXPECT_EQ(clock.timeMs(at(400)), 400);
    EXPECT_EQ(clock.timeMs(at(2000)), 400);
    clock.setRunning(true, at(3000));
    EXPECT_EQ(clock.timeMs(at(3100)), 500);
}

TEST_F(MediaClockTest, SeekRestartsAndIgnoresLateReportsFromBefore)
{
    clock.restart(0, at(0));
    clock.setRunning(true, at(0));
    clock.report(5000, at(5000));
    clock.restart(60000, at(5100));
    clock.report(5261, at(5110));  // made before libvlc took the seek
    EXPECT_EQ(clock.timeMs(at(5200)), 60100);
    clock.report(60150, at(5300));
    EXPECT_EQ(clock.timeMs(at(5400)), 60250);
    // Once confirmed, a backward move is believed (the user seeks again elsewhere).
    clock.report(1000, at(5500));
    EXPECT_EQ(clock.timeMs(at(5500)), 1000);
}

TEST_F(MediaClockTest, SeekThatFailsIsForgottenAfterASecond)
{
    clock.restart(0, at(0));
    clock.setRunning(true, at(0));
    clock.restart(90000, at(100));
    clock.report(1300, at(1300));
    EXPECT_EQ(clock.timeMs(at(1300)), 1300);
}

TEST_F(MediaClockTest, StopsMovingWhenReportsStop)
{
    clock.restart(0, at(0));
    clock.setRunning(true, at(0));
    clock.report(1000, at(1000));
    EXPECT_EQ(clock.timeMs(at(10000)), 1000 + MediaClock::kMaxExtrapolation.count());
}

}  // namespace
}  // namespace qm
