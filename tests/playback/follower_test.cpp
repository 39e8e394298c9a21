/*
 * Tests Follower, which drives transcript highlighting, clip playback and seeking from a media
 * clock, through fakes of its media, window and clip interfaces. Rig owns a transcript, the fakes
 * and a Follower bound to them. runUntil moves the fake clock forward in fixed steps, calling tick
 * and then acting on each message that tick posted, as the window would. Tests then check lookups,
 * highlighted lines and words, clip and play-all endings, jumps over suppressed words and long
 * gaps, two-file timelines, ignored seeks and the time text.
 */
#include <gtest/gtest.h>

#include "playback/follower.h"

namespace qm {
namespace {

// A media player whose clock the test sets; seeks and item changes are recorded.
class FakeMedia : public FollowerMedia {
public:
    int playerStateCode() const override { return state; }
    bool mediaLoaded() const override { return loaded; }
    bool playerIsPlaying() const override { return playing; }
    // The fake keeps whole milliseconds and reports seconds: a timeMs of 1500 reads as 1.5.
    double playerTimeSeconds() const override { return timeMs / 1000.0; }
    double playerLengthSeconds() const override { return lengthMs / 1000.0; }
    std::string playerMediaPath() const override { return path; }
    void playerSeekSeconds(double seconds) override
    {
        // Rounds to the nearest millisecond, so 1.0 s becomes 1000. It also moves the clock, so
        // later reads see the seek.
        seeks.push_back(Ms(seconds * 1000 + 0.5));
        timeMs = seeks.back();
    }
    void playerPlay() override { playing = true; }
    // The switch is only recorded; the clock and the path stay as they were.
    void playerPlayItemAt(int index, Ms pendingMs) override
    {
        itemSwitches.emplace_back(index, pendingMs);
    }

    int state = 3;
    bool loaded = true;
    bool playing = true;
    Ms timeMs = 0;
    // 600000 ms is a ten-minute medium.
    Ms lengthMs = 600000;
    std::string path = "/media/depo.mp4";
    std::vector<Ms> seeks;
    std::vector<std::pair<int, Ms>> itemSwitches;
};

class FakeWindow : public FollowerWindow {
public:
    void post(FollowerMessage m) override { posted.push_back(m); }
    void selectLine(int, int to, bool) override { selectedLines.push_back(to); }
    void selectWord(int, int to) override { selectedWords.push_back(to); }
    void setTimeText(const std::string& text) override { timeText = text; }
    void clipModeChanged(bool, bool) override {}
    // runUntil advances this together with the media clock.
    std::uint64_t tickCount() const override { return now; }

    std::vector<FollowerMessage> posted;
    std::vector<int> selectedLines;
    std::vector<int> selectedWords;
    std::string timeText;
    std::uint64_t now = 100000;
};

class FakeClips : public FollowerClips {
public:
    int clipCount() const override { return int(clips.size()); }
    RegionBounds clipBounds(int i) const override { return clips[i]; }
    std::vector<RegionBounds> clips;
};

// Lines of `wordsPerLine` words; word k starts at k * stepMs and lasts stepMs - 10.
Transcript makeTranscript(int lines, int wordsPerLine, Ms stepMs)
{
    Transcript t;
    for (int l = 0; l < lines; ++l) {
        int line = t.appendLine(1 + l / 25, 1 + l % 25, "");
        t.lines.lineFirstWord[line] = t.wordCount();
        for (int k = 0; k < wordsPerLine; ++k) {
            Ms at = t.wordCount() * stepMs;
            t.appendWord("w" + std::to_string(t.wordCount()), at, at + stepMs - 10);
        }
        t.lines.lineLastWord[line] = t.wordCount() - 1;
        t.lines.lineTime[line] = t.words.wordTime[t.lines.lineFirstWord[line]];
    }
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

// The transcript and the fakes are declared before follower, so they are built first and the
// references follower takes are already valid.
struct Rig {
    explicit Rig(Transcript transcript) : t(std::move(transcript)), follower(t, media, window)
    {
        follower.setClips(&clips);
        follower.setSettings(FollowerSettings{});
    }
    // Ticks every `step` ms and handles what the tick posted, as the window does.
    void runUntil(Ms ms, Ms step = 10)
    {
        // Stops at ms or as soon as a handled message has stopped playback. handled ensures each
        // posted message is acted on only once.
        while (media.timeMs < ms) {
            follower.tick();
            for (std::size_t i = handled; i < window.posted.size(); ++i) {
                switch (window.posted[i]) {
                case FollowerMessage::JumpPosition: follower.jumpToPosition(follower.jumpTargetSeconds()); break;
                case FollowerMessage::PlayNextRegion: follower.playNextRegion(); break;
                case FollowerMessage::WmpStop: media.playing = false; break;
                }
            }
            handled = window.posted.size();
            if (!media.playing)
                break;
            media.timeMs += step;
            window.now += std::uint64_t(step);
        }
    }
    std::size_t handled = 0;
    Transcript t;
    FakeMedia media;
    FakeWindow window;
    FakeClips clips;
    Follower follower;
};

TEST(FollowerLookupTest, WordAtTimeAndLineOfWordMatchTheScanRules)
{
    Rig rig(makeTranscript(4, 5, 100));  // word k at k*100
    auto& f = rig.follower;
    EXPECT_EQ(f.wordAtTime(0), 0);
    EXPECT_EQ(f.wordAtTime(99), 0);
    EXPECT_EQ(f.wordAtTime(100), 1);
    // The last word starts at 1900, so any later time gives word 19.
    EXPECT_EQ(f.wordAtTime(5000), 19);  // past the last word
    EXPECT_EQ(f.lineOfWord(4, false), 0);
    EXPECT_EQ(f.lineOfWord(5, false), 1);
    EXPECT_EQ(f.lineOfWord(19, false), 3);

    // Untimed words are passed over; unsorted times fall back to the scan with the same result.
    rig.t.words.wordTime[3] = -1;
    // The follower is told of each edit to the word times so that its lookups see the change.
    rig.follower.transcriptChanged();
    EXPECT_EQ(f.wordAtTime(350), 3);  // the first time above 350 is word 4's
    rig.t.words.wordTime[6] = 50;      // out of order
    rig.follower.transcriptChanged();
    EXPECT_EQ(f.wordAtTime(520), 6);  // the scan stops at word 7 (700), not at a bisection guess
}

TEST(FollowerTest, LineHighlightFollowsTheSpokenLine)
{
    Rig rig(makeTranscript(10, 5, 100));  // a line every 500 ms
    rig.runUntil(1260);
    ASSERT_FALSE(rig.window.selectedLines.empty());
    EXPECT_EQ(rig.follower.playingLine(), 2);
    EXPECT_EQ(rig.window.selectedLines.back(), 2);
    // The follower is expected to leave a recent clock time in the transcript's stamping.play.
    EXPECT_GE(rig.t.stamping.play, 1200);
}

TEST(FollowerTest, WordHighlightPassesOverSilenceUnlessShown)
{
    Rig rig(makeTranscript(2, 5, 100));
    // Word 2, from 200 to 290, is marked as silence.
    rig.t.words.wordSilence[2] = 1;
    FollowerSettings s;
    s.highlighting = HighlightingType::Word;
    rig.follower.setSettings(s);
    rig.runUntil(450);
    EXPECT_EQ(std::count(rig.window.selectedWords.begin(), rig.window.selectedWords.end(), 2), 0);
    // The last tick runs at 440, inside word 4, which spans 400 to 490.
    EXPECT_EQ(rig.window.selectedWords.back(), 4);

    Rig shown(makeTranscript(2, 5, 100));
    shown.t.words.wordSilence[2] = 1;
    // The same settings, now with showSilence, are applied to a second rig.
    s.showSilence = true;
    shown.follower.setSettings(s);
    shown.runUntil(450);
    EXPECT_EQ(std::count(shown.window.selectedWords.begin(), shown.window.selectedWords.end(), 2), 1);
}

TEST(FollowerTest, ClipStopsThirtyMillisecondsBeforeItsEnd)
{
    Rig rig(makeTranscript(10, 5, 100));
    // The clip runs from 500 to 1500 ms, so it should stop after 1470.
    rig.clips.clips.push_back(RegionBounds{1, 2, 0, 1, 4, 4, 500, 1500, "c1"});
    rig.follower.playRegion(0);
    EXPECT_EQ(rig.media.seeks.back(), 500);
    rig.runUntil(1460);
    EXPECT_TRUE(rig.window.posted.empty());
    rig.follower.tick();  // time 1460 is not past 1470
    EXPECT_TRUE(rig.window.posted.empty());
    rig.media.timeMs = 1471;
    rig.follower.tick();
    ASSERT_EQ(rig.window.posted.size(), 1u);
    EXPECT_EQ(rig.window.posted[0], FollowerMessage::WmpStop);
    EXPECT_FALSE(rig.follower.playingRegion());
}

TEST(FollowerTest, PlayAllOfThreeClipsPostsNextTwiceThenStop)
{
    Rig rig(makeTranscript(20, 5, 100));
    // The clips cover 0–1000, 2500–3500 and 5000–6000 ms. Each PlayNextRegion that runUntil
    // handles moves playback to the next clip.
    for (int i = 0; i < 3; ++i)
        rig.clips.clips.push_back(RegionBounds{1, 1 + i * 5, 0, 1, 3 + i * 5, 4, Ms(i * 2500), Ms(i * 2500 + 1000), "c"});
    ASSERT_TRUE(rig.follower.playAllRegions());
    rig.runUntil(10000);
    const auto& all = rig.window.posted;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], FollowerMessage::PlayNextRegion);
    EXPECT_EQ(all[1], FollowerMessage::PlayNextRegion);
    EXPECT_EQ(all[2], FollowerMessage::WmpStop);
    EXPECT_FALSE(rig.follower.playingAllRegions());
}

TEST(FollowerTest, SuppressedWordsAreJumpedOverAndATrailingRegionPauses)
{
    Rig rig(makeTranscript(4, 5, 100));
    for (int w = 5; w < 10; ++w)
        rig.t.words.wordSuppressed[w] = 1;  // line 1 suppressed
    rig.runUntil(520);
    ASSERT_FALSE(rig.window.posted.empty());
    EXPECT_EQ(rig.window.posted.back(), FollowerMessage::JumpPosition);
    EXPECT_DOUBLE_EQ(rig.follower.jumpTargetSeconds(), 1.0);

    Rig tail(makeTranscript(2, 5, 100));
    // With no words after the suppressed line, the follower stops instead of jumping.
    for (int w = 5; w < 10; ++w)
        tail.t.words.wordSuppressed[w] = 1;
    tail.runUntil(520);
    ASSERT_FALSE(tail.window.posted.empty());
    EXPECT_EQ(tail.window.posted.back(), FollowerMessage::WmpStop);
    EXPECT_TRUE(tail.follower.regionJustEnded());
}

TEST(FollowerTest, ExtraAudioSkipsLongGapsOnly)
{
    struct Case { Ms gap; bool skipped; };
    // A gap of 61 s is skipped and one of 59 s is not.
    for (Case c : {Case{61000, true}, Case{59000, false}}) {
        Rig rig(makeTranscript(2, 5, 100));
        for (int w = 5; w < 10; ++w) {
            rig.t.words.wordTime[w] += c.gap;
            rig.t.words.wordEndTime[w] += c.gap;
        }
        rig.follower.transcriptChanged();
        FollowerSettings s;
        s.skipExtraAudio = true;
        rig.follower.setSettings(s);
        rig.runUntil(480);
        bool jumped = !rig.media.seeks.empty();
        EXPECT_EQ(jumped, c.skipped) << c.gap;
        if (jumped) {
            // The seek lands 5000 ms before the next word: for a 61000 ms gap, 500 + 61000 - 5000
            // = 56500.
            EXPECT_EQ(rig.media.seeks.front(), 500 + c.gap - 5000);
        }
    }
}

TEST(FollowerTest, TwoMediaFilesActAsOneTimeline)
{
    Rig rig(makeTranscript(2, 5, 100));
    rig.t.media.mediaName = {"/m/part1.mp4", "/m/part2.mp4"};
    // Two ten-minute files make one 20-minute timeline, with the second file starting at 600 s.
    rig.t.media.mediaDuration = {600000, 600000};
    rig.media.path = "/elsewhere/part1.mp4";

    rig.follower.jumpToPosition(700.0);
    ASSERT_EQ(rig.media.itemSwitches.size(), 1u);
    // 700 s lies in the second file, 100000 ms past its start.
    EXPECT_EQ(rig.media.itemSwitches[0], std::make_pair(1, Ms(100000)));

    rig.follower.jumpToPosition(300.0);
    ASSERT_EQ(rig.media.seeks.size(), 1u);
    EXPECT_EQ(rig.media.seeks[0], 300000);

    // The boundary instant belongs to the second file.
    rig.follower.jumpToPosition(600.0);
    EXPECT_EQ(rig.media.itemSwitches.back(), std::make_pair(1, Ms(0)));

    // While the second file plays, its time is offset by the first file's length.
    rig.media.path = "/m/part2.mp4";
    rig.media.timeMs = 1500;
    // 600 s for the first file plus 1.5 s into the second.
    EXPECT_DOUBLE_EQ(rig.follower.transcriptTimeSeconds(), 601.5);
}

TEST(FollowerTest, NoMediaOrLogoIgnoresSeeks)
{
    Rig rig(makeTranscript(2, 5, 100));
    // A gif path, an empty path and unloaded media each leave the seek list empty.
    rig.media.path = "/usr/share/quillmark/Orvantis.gif";
    rig.follower.jumpToPosition(1.0);
    rig.media.path = "";
    rig.follower.jumpToPosition(1.0);
    rig.media.path = "/m/a.mp4";
    rig.media.loaded = false;
    rig.follower.jumpToPosition(1.0);
    EXPECT_TRUE(rig.media.seeks.empty());
}

TEST(FollowerTest, TimeTextEveryHundredthRun)
{
    Rig rig(makeTranscript(2, 5, 100));
    // 3723000 ms is 01:02:03. With 7200000 ms (02:00:00) in all, 3477000 ms, or 00:57:57, remain.
    rig.media.timeMs = 3723000;
    rig.media.lengthMs = 7200000;
    rig.follower.tick();
    EXPECT_EQ(rig.window.timeText, "01:02:03 (00:57:57) / 02:00:00");
    rig.media.timeMs = 0;
    // After 98 more ticks the text still shows the old time, though the clock now reads 0.
    for (int i = 0; i < 98; ++i)
        rig.follower.tick();
    EXPECT_EQ(rig.window.timeText, "01:02:03 (00:57:57) / 02:00:00");
}

}  // namespace
}  // namespace qm
