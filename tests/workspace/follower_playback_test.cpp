/*
 * Runs an offset trial of the timestamp editor through a real Follower and FollowerPlayback. The
 * medium's clock is moved by hand, and the window ends the trial the way the main window does: it
 * clears the follower's offsetTestPlaying flag and tells the editor that playback stopped. The
 * editor asks its question only once a follower tick sees the clock past the trial's end.
 */
#include <gtest/gtest.h>

#include "playback/fake_media_player.h"
#include "workspace/follower_playback.h"
#include "timestamps/timestamp_editor.h"
#include "timestamps/transcript_builder.h"

namespace qm {
namespace {

// The media as the follower reads it; the test moves the clock.
struct ClockMedia : FollowerMedia {
    int playerStateCode() const override { return 3; }
    bool mediaLoaded() const override { return true; }
    bool playerIsPlaying() const override { return true; }
    double playerTimeSeconds() const override { return timeMs / 1000.0; }
    double playerLengthSeconds() const override { return 100.0; }
    std::string playerMediaPath() const override { return "/media/depo.mp4"; }
    void playerSeekSeconds(double seconds) override
    {
        // Rounds to the nearest millisecond: 5.3 s gives 5300.5, which truncates to 5300, even if
        // the product comes out a little under 5300.
        timeMs = Ms(seconds * 1000 + 0.5);
        seeks.push_back(timeMs);
    }
    void playerPlay() override {}
    void playerPlayItemAt(int, Ms) override {}
    Ms timeMs = 0;
    std::vector<Ms> seeks;
};

// Passes the end of the trial on to the editor, as the main window does.
struct TrialWindow : FollowerWindow {
    void post(FollowerMessage) override {}
    void selectLine(int, int, bool) override {}
    void selectWord(int, int) override {}
    void setTimeText(const std::string&) override {}
    void clipModeChanged(bool, bool) override {}
    std::uint64_t tickCount() const override { return ticks; }
    void finalizeOffsetTrial() override
    {
        follower->modes().offsetTestPlaying = false;
        editor->playbackStopped();
    }
    std::uint64_t ticks = 0;
    Follower* follower = nullptr;
    TimestampEditor* editor = nullptr;
};

TEST(FollowerPlaybackTest, OffsetTrialPlaysThroughTheFollowerAndEndsWithTheQuestion)
{
    std::vector<test::LineSpec> specs;
    // Twenty lines of two words each; line i starts at 1000 × i ms.
    for (int i = 0; i < 20; ++i)
        specs.push_back({test::words(2), 1000 * i});
    Transcript t = test::makeTranscript(specs);
    ClockMedia media;
    TrialWindow window;
    FakeMediaPlayer player;
    Follower follower(t, media, window);
    FollowerPlayback playback(t, follower, player);
    ScriptedPrompt prompt(false);
    TimestampEditor editor(t, prompt, quietHost(), &playback);
    editor.mediaDuration = 100000;
    window.follower = &follower;
    window.editor = &editor;

    ASSERT_TRUE(editor.startOffsetTrial({"1:6", "1:20", 2}));
    media.timeMs = 5300;  // line 5 (5,000 ms) heard 300 ms late
    // The prompt says yes so the measured offset is taken and the trial starts.
    prompt = ScriptedPrompt(true);
    ASSERT_EQ(editor.measureOffset(), OffsetMeasure::Testing);
    EXPECT_TRUE(follower.playingRegion());
    EXPECT_TRUE(follower.modes().offsetTestPlaying);
    EXPECT_EQ(media.seeks.back(), 5300);  // the trial starts at the shifted line 5

    // Set to No before the tick, so the closing question is declined and the offset is undone
    // (497).
    prompt = ScriptedPrompt(false);
    window.ticks = 5000;
    media.timeMs = 7400;  // past the end of line 6 (now 7,300)
    // A single tick sees the clock past the region's end, which reaches the window's
    // finalizeOffsetTrial and the editor's question.
    follower.tick();
    EXPECT_EQ(prompt.lastQuestion, "Finalize this offset?");
    EXPECT_FALSE(editor.offsetTestPlaying());
    EXPECT_EQ(t.lines.lineTime[5], 5000);  // No: the offset is undone
}

}  // namespace
}  // namespace qm
