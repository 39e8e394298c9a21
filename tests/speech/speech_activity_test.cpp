// Finding speech in frame levels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "speech/speech_activity.h"

namespace qm {
namespace {

// One stretch of constant loudness: how long it lasts in milliseconds and its level in dB.
struct LevelRun {
    Ms length;
    float db;
};

// 10 ms levels for runs of constant loudness, with a small ripple as real
// sound has.
std::vector<float> levelsOf(const std::vector<LevelRun>& runs)
{
    // Emits one level per frame of kFrameMs. The ripple adds 0, 1 or 2 dB by the overall frame
    // index, so a 5 dB run reads as 5 to 7 dB.
    std::vector<float> levels;
    for (const LevelRun& run : runs)
        for (Ms t = 0; t < run.length; t += kFrameMs)
            levels.push_back(run.db + float(levels.size() % 3));
    return levels;
}

std::vector<std::pair<Ms, Ms>> spans(const SpeechActivity& a)
{
    std::vector<std::pair<Ms, Ms>> result;
    for (const SpeechSegment& s : a.segments())
        result.emplace_back(s.start, s.end);
    return result;
}

// The segments work out as follows. 800 ms + 100 ms breath + 500 ms = 1000..2400. The 50 ms click
// at 3000 is dropped. The last speech is 4050..4750. The second pause is measured from 2400,
// giving 1650, so the click does not split it. The duration is the sum of all runs, 5750.
TEST(SpeechActivity, KeepsRunsSeparatedByPausesAndDropsClicks)
{
    // Speech, a 100 ms breath (stays inside), a pause, a 50 ms click, speech.
    auto levels = levelsOf({{1000, 5}, {800, 60}, {100, 5}, {500, 60}, {600, 5}, {50, 60}, {1000, 5}, {700, 60}, {1000, 5}});
    SpeechActivity a = SpeechActivity::detect(levels);
    EXPECT_EQ(spans(a), (std::vector<std::pair<Ms, Ms>>{{1000, 2400}, {4050, 4750}}));
    EXPECT_EQ(a.segments()[0].pauseBefore, 1000);
    EXPECT_EQ(a.segments()[1].pauseBefore, 1650);
    EXPECT_EQ(a.duration(), 5750);
}

// Three cases give no speech: a constant 30 dB, levels only 6 dB apart, and no levels at all.
TEST(SpeechActivity, NothingIsSpeechWithoutContrast)
{
    EXPECT_TRUE(SpeechActivity::detect(levelsOf({{20000, 30}})).segments().empty());
    EXPECT_TRUE(SpeechActivity::detect(levelsOf({{5000, 0}, {5000, 6}})).segments().empty());
    EXPECT_TRUE(SpeechActivity::detect({}).segments().empty());
}

// After the fan comes on, the room sits at 40 dB, which was loud against the quiet 5 dB floor. It
// must not count as speech, while the 75 dB bursts must. Each expected span runs from 2000 to 3000
// ms into its 3 s cycle.
TEST(SpeechActivity, FollowsTheNoiseFloor)
{
    // Half a minute in a quiet room, then a loud fan comes on; the speaker
    // raises the voice. Bursts of one second every three seconds.
    std::vector<LevelRun> runs;
    std::vector<std::pair<Ms, Ms>> expected;
    Ms t = 0;
    for (int k = 0; k < 20; ++k) {
        const bool loudRoom = k >= 10;
        runs.push_back({2000, loudRoom ? 40.0f : 5.0f});
        runs.push_back({1000, loudRoom ? 75.0f : 60.0f});
        expected.emplace_back(t + 2000, t + 3000);
        t += 3000;
    }
    runs.push_back({2000, 40});
    EXPECT_EQ(spans(SpeechActivity::detect(levelsOf(runs))), expected);
}

TEST(SpeechActivity, MeasuresSpeechBetweenTimes)
{
    // Segments are given as (start, end, pauseBefore), with a duration of 5000. For example,
    // 1500..3200 holds 500 ms of the first segment and 200 ms of the second, which is 700. A
    // reversed range gives 0. Out-of-range bounds are clamped, so -500..10000 gives 1500.
    SpeechActivity a = SpeechActivity::fromSegments({{1000, 2000, 1000}, {3000, 3500, 1000}}, 5000);
    struct Case {
        Ms from, to, speech;
    };
    for (const Case& c : std::vector<Case>{{0, 5000, 1500}, {1500, 3200, 700}, {2000, 3000, 0}, {3200, 1500, 0},
                                           {1000, 1000, 0}, {-500, 10000, 1500}}) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        EXPECT_EQ(a.speechBetween(c.from, c.to), c.speech);
    }
    // timeAfterSpeech maps an amount of speech heard to a time. 1000 ms fills the first segment
    // exactly and lands on the second's start at 3000. Amounts beyond 1500 clamp to 3500, and
    // negative ones to 1000.
    for (auto [heard, time] : std::vector<std::pair<Ms, Ms>>{{0, 1000}, {500, 1500}, {1000, 3000}, {1200, 3200}, {1500, 3500}, {9000, 3500}, {-5, 1000}}) {
        SCOPED_TRACE(heard);
        EXPECT_EQ(a.timeAfterSpeech(heard), time);
    }
    // Segments are half-open: a segment's start counts as speech, its end does not.
    // segmentAtOrAfter returns the segment count (2) when no segment is left.
    EXPECT_FALSE(a.isSpeech(999));
    EXPECT_TRUE(a.isSpeech(1000));
    EXPECT_FALSE(a.isSpeech(2000));
    EXPECT_TRUE(a.isSpeech(3499));
    EXPECT_EQ(a.segmentAtOrAfter(2500), 1u);
    EXPECT_EQ(a.segmentAtOrAfter(3500), 2u);
}

TEST(FrameLevelMeter, MeasuresWholeFramesAndPadsToALength)
{
    // At 8000 Hz a frame is 80 samples, so 120 samples give one whole frame and leave 40 waiting.
    // The 40 loud samples complete the second frame. resize pads the list up to four frames with
    // kSilentDb, and take empties the meter.
    FrameLevelMeter meter(8000);
    std::vector<std::int16_t> silence(120, 0);
    meter.add(silence);  // one frame and a half
    EXPECT_EQ(meter.frameCount(), 1u);
    std::vector<std::int16_t> loud(40);
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = i % 2 ? 10000 : -10000;
    meter.add(loud);  // completes the second frame
    meter.resize(4);
    std::vector<float> levels = meter.take();
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[0], FrameLevelMeter::kSilentDb);
    EXPECT_GT(levels[1], 70.0f);
    EXPECT_EQ(levels[3], FrameLevelMeter::kSilentDb);
    EXPECT_EQ(meter.frameCount(), 0u);
}

}  // namespace
}  // namespace qm
