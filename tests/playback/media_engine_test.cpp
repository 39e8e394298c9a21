// The engine on real libvlc with the dummy outputs, on media made by ffmpeg.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "playback/media_engine.h"
#include "playback/test_media.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh engine on libvlc's dummy audio and video outputs, with its events sent to
// the fixture's queue. The media files are made once and shared by the whole suite.
class MediaEngineTest : public ::testing::Test {
protected:
    // SetUpTestSuite is static, so the directory lives behind a static pointer. The non-ASCII
    // names exercise path encoding, and the 4 s and 3 s lengths are what the seek and length
    // checks below depend on.
    static void SetUpTestSuite()
    {
        dir = new test::TempDir;
        test::makeTone(*dir / "tone.mp3", 4.0);
        test::makeTone(*dir / "Zeugenaussage_Müller é.mp3", 3.0);
        test::makeTone(*dir / "zweite Datei ß.wav", 3.0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override
    {
        // If the engine is not valid, the ASSERT ends the test before any call touches it.
        // attachCallbacks routes libvlc's events into queue, which only pumpUntil drains.
        engine = std::make_unique<MediaEngine>(std::vector<std::string>{"--aout=dummy", "--vout=dummy"});
        ASSERT_TRUE(engine->valid());
        engine->attachCallbacks(&queue);
    }
    void TearDown() override { engine.reset(); }

    // Runs the main thread's side of the messages until done() or the time-out.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms)
    {
        // The deadline is checked before each wait of at most 20 ms, so a failed wait returns
        // false no more than about 20 ms after the time-out.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Each event is recorded for saw() and also handled as the main thread would. Without
            // the handling, kept seeks and pause requests would never be carried out.
            if (auto event = queue.wait(20ms)) {
                seen.push_back(*event);
                handlePlayerMessage(*engine, *event);
            }
        }
        return true;
    }
    // A linear scan over every event seen since this test began.
    bool saw(PlayerMessage message) const
    {
        for (const auto& e : seen)
            if (e.message == message)
                return true;
        return false;
    }
    bool playing() const { return engine->playerStateCode() == StatePlaying; }

    static std::string path(const char* name) { return (*dir / name).string(); }

    static test::TempDir* dir;
    PlayerEventQueue queue;
    std::unique_ptr<MediaEngine> engine;
    std::vector<PlayerEvent> seen;
};

test::TempDir* MediaEngineTest::dir = nullptr;

// A seek of 2.5 s made before playback is kept as 2500 ms. Once playback starts, a SeekPending
// event arrives, and handling it performs the seek and resets the target to -1.
TEST_F(MediaEngineTest, SeekBeforeSeekableIsKeptAndDoneWhenSeekable)
{
    engine->playerOpen(path("tone.mp3"));
    engine->playerSeekSeconds(2.5);  // nothing is seekable before playback starts
    EXPECT_EQ(engine->state().pendingStartMs, 2500);

    engine->playerPlay();
    ASSERT_TRUE(pumpUntil([&] { return saw(PlayerMessage::SeekPending); }));
    EXPECT_EQ(engine->state().pendingStartMs, -1);
    ASSERT_TRUE(pumpUntil([&] { return playing() && engine->playerRawTimeSeconds() >= 2.5; }));
    EXPECT_GE(engine->playerTimeSeconds(), 2.5);

    // After the stop, the media is not seekable again, so the 1.0 s target is kept as 1000 ms.
    engine->playerStop();
    engine->playerSeekSeconds(1.0);
    EXPECT_EQ(engine->state().pendingStartMs, 1000);
}

// Opened with playerOpen, the media has list index -1. Its length comes out near the 3.0 s that
// makeTone wrote.
TEST_F(MediaEngineTest, NonAsciiPathOpensAsSingleFile)
{
    const std::string file = path("Zeugenaussage_Müller é.mp3");
    engine->playerOpen(file);
    engine->playerPlay();
    ASSERT_TRUE(pumpUntil([&] { return engine->playerRawTimeSeconds() > 0.2; }));
    EXPECT_EQ(engine->playerMediaPath(), file);
    EXPECT_EQ(engine->state().currentMediaPath(), file);
    EXPECT_NEAR(engine->playerLengthSeconds(), 3.0, 0.2);
    EXPECT_EQ(engine->playerListIndex(), -1);
}

TEST_F(MediaEngineTest, NonAsciiPathsOpenAsPlayList)
{
    const std::vector<std::string> files = {path("Zeugenaussage_Müller é.mp3"), path("zweite Datei ß.wav")};
    engine->playerOpenList(files);
    engine->playerPlay();
    // Before checking the list index, the test waits for real playback past 0.2 s, not just the
    // open.
    ASSERT_TRUE(pumpUntil([&] { return playing() && engine->playerRawTimeSeconds() > 0.2; }));
    EXPECT_EQ(engine->playerListIndex(), 0);
    EXPECT_EQ(engine->playerMediaPath(), files[0]);

    // A jump into the second file: the seek waits until that item plays.
    engine->state().setPendingItemSeek({1, 1500});
    engine->playerPlayItem(1);
    ASSERT_TRUE(pumpUntil([&] { return saw(PlayerMessage::SeekPending); }));
    ASSERT_TRUE(pumpUntil([&] { return playing() && engine->playerRawTimeSeconds() >= 1.5; }));
    EXPECT_EQ(engine->playerListIndex(), 1);
    EXPECT_EQ(engine->playerMediaPath(), files[1]);
    EXPECT_EQ(engine->state().currentMediaPath(), files[1]);
    EXPECT_EQ(engine->state().pendingItemSeek().index, -1);
    // The MediaChanged event must name both the second file and its index 1.
    bool changedToSecond = false;
    for (const auto& e : seen)
        changedToSecond |= e.message == PlayerMessage::MediaChanged && e.path == files[1] && e.itemIndex == 1;
    EXPECT_TRUE(changedToSecond);
}

// libvlc moves its time only every quarter second or so; the engine's time
// moves on between its reports.
TEST_F(MediaEngineTest, TimeMovesBetweenLibvlcReports)
{
    engine->playerOpen(path("tone.mp3"));
    engine->playerPlay();
    ASSERT_TRUE(pumpUntil([&] { return playing() && engine->playerRawTimeSeconds() > 0.1; }));
    // Takes 25 samples 20 ms apart and counts how often each time value moved. The engine's own
    // time must change more than twice as often as libvlc's raw time, and must never go backwards.
    int rawChanges = 0, ownChanges = 0;
    double lastRaw = engine->playerRawTimeSeconds(), lastOwn = engine->playerTimeSeconds();
    for (int i = 0; i < 25; ++i) {
        std::this_thread::sleep_for(20ms);
        const double raw = engine->playerRawTimeSeconds(), own = engine->playerTimeSeconds();
        rawChanges += raw != lastRaw;
        ownChanges += own != lastOwn;
        EXPECT_GE(own, lastOwn);
        lastRaw = raw;
        lastOwn = own;
    }
    EXPECT_GT(ownChanges, 2 * rawChanges);
}

TEST_F(MediaEngineTest, PauseHoldsTheTime)
{
    engine->playerOpen(path("tone.mp3"));
    engine->playerPlay();
    ASSERT_TRUE(pumpUntil([&] { return playing() && engine->playerRawTimeSeconds() > 0.3; }));
    engine->playerPause();
    ASSERT_TRUE(pumpUntil([&] { return engine->playerStateCode() == StatePaused; }));
    // The time is read only after the state is Paused, and it must match exactly 300 ms later, so
    // the clock is frozen rather than just slowed.
    const double held = engine->playerTimeSeconds();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(engine->playerTimeSeconds(), held);
    EXPECT_FALSE(engine->playerIsPlaying());
}

// pauseWhenPlaying acts once. The engine pauses through a PauseMedia event as soon as playback
// starts, and then clears the flag.
TEST_F(MediaEngineTest, PauseWhenPlayingPausesOnceItPlays)
{
    engine->state().pauseWhenPlaying = true;
    engine->playerOpen(path("tone.mp3"));
    engine->playerPlay();
    ASSERT_TRUE(pumpUntil([&] { return engine->playerStateCode() == StatePaused; }));
    EXPECT_TRUE(saw(PlayerMessage::PauseMedia));
    EXPECT_FALSE(engine->state().pauseWhenPlaying);
}

TEST_F(MediaEngineTest, MissingFileEndsWithoutPlaying)
{
    engine->playerOpen(path("absent.mp3"));
    engine->playerPlay();
    // A missing file may end in either the Error or the Stopped state, so both are accepted.
    EXPECT_TRUE(pumpUntil([&] {
        const int code = engine->playerStateCode();
        return code == StateError || code == StateStopped;
    }));
    EXPECT_FALSE(engine->playerIsPlaying());
    // A seek on media that never played is kept as a target of 1000 ms.
    engine->playerSeekSeconds(1.0);
    EXPECT_EQ(engine->state().pendingStartMs, 1000);
}

}  // namespace
}  // namespace qm
