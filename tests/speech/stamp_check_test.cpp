// Judging stamps against known speech.
#include <gtest/gtest.h>

#include "speech/stamp_check.h"
#include "timestamps/transcript_builder.h"

namespace qm {
namespace {

// Every line has the same words, so every line takes the same time to say.
const std::string kLine = "we went down to the harbor that morning";

// Ten lines of the same length, each spoken for 3 s after a 600 ms pause, and
// a long silence before the ninth; the sound lasts 60 s.
struct Recording {
    SpeechActivity speech;
    std::vector<Ms> starts;
};

Recording recording()
{
    // With these pauses the starts are 1000, 4600, 8200, 11800, 15400, 19000, 22600, 26200, 33200
    // and 36800. The last speech ends at 39800, well before the 60000 ms end.
    Recording r;
    std::vector<SpeechSegment> segments;
    Ms t = 1000;
    for (int k = 0; k < 10; ++k) {
        const Ms pause = k == 0 ? 1000 : k == 8 ? 4000 : 600;
        if (k > 0)
            t += pause;
        segments.push_back({t, t + 3000, pause});
        r.starts.push_back(t);
        t += 3000;
    }
    r.speech = SpeechActivity::fromSegments(segments, 60000);
    return r;
}

Transcript transcriptAt(const std::vector<Ms>& times)
{
    std::vector<test::LineSpec> specs;
    for (Ms time : times)
        specs.push_back({kLine, time});
    return test::makeTranscript(specs);
}

TEST(StampCheck, StampsAtTheirSpeechAreTrusted)
{
    Recording r = recording();
    // Stamps exactly at their speech, and ones up to 400 ms off either way, must give no result.
    EXPECT_TRUE(judgeStamps(transcriptAt(r.starts), r.speech).empty());
    // A proofer's stamps a little early or late are fine too.
    std::vector<Ms> near = r.starts;
    for (std::size_t k = 0; k < near.size(); ++k)
        near[k] += k % 2 ? 300 : -400;
    EXPECT_TRUE(judgeStamps(transcriptAt(near), r.speech).empty());
}

TEST(StampCheck, MovedStampsAreDoubtfulWithTheirStartSuggested)
{
    Recording r = recording();
    std::vector<Ms> times = r.starts;
    times[3] -= 2000;  // inside the line above
    times[5] += 2500;  // inside its own words
    times[8] -= 2000;  // in the long pause before it
    auto doubtful = judgeStamps(transcriptAt(times), r.speech);
    ASSERT_EQ(doubtful.size(), 3u);
    EXPECT_EQ(doubtful[0].line, 3);
    EXPECT_EQ(doubtful[0].stamped, times[3]);
    EXPECT_EQ(doubtful[0].suggested, r.starts[3]);
    EXPECT_EQ(doubtful[0].reason, "stamp in mid-speech; the line's speech starts 2.0 s later");
    EXPECT_EQ(doubtful[1].line, 5);
    EXPECT_EQ(doubtful[1].suggested, r.starts[5]);
    EXPECT_EQ(doubtful[1].reason, "stamp in mid-speech; the line's speech starts 2.5 s earlier");
    EXPECT_EQ(doubtful[2].line, 8);
    EXPECT_EQ(doubtful[2].suggested, r.starts[8]);
    EXPECT_EQ(doubtful[2].reason, "stamp in silence; the line's speech starts 2.0 s later");
}

TEST(StampCheck, LinesSaidWithoutAPauseArePlacedByTheSpeakingRate)
{
    // Lines 3 to 5 follow on without a pause: one run of speech.
    Recording r = recording();
    std::vector<SpeechSegment> segments = r.speech.segments();
    segments[3].end = segments[5].end;
    segments.erase(segments.begin() + 4, segments.begin() + 6);
    r.starts[4] = segments[3].start + 3000;
    r.starts[5] = segments[3].start + 6000;
    SpeechActivity joined = SpeechActivity::fromSegments(segments, r.speech.duration());
    EXPECT_TRUE(judgeStamps(transcriptAt(r.starts), joined).empty());

    std::vector<Ms> times = r.starts;
    times[4] += 2000;
    auto doubtful = judgeStamps(transcriptAt(times), joined);
    ASSERT_EQ(doubtful.size(), 1u);
    EXPECT_EQ(doubtful[0].line, 4);
    EXPECT_NEAR(doubtful[0].suggested, r.starts[4], 300);
}

TEST(StampCheck, StampsFarFromAnySpeechAreDoubtful)
{
    Recording r = recording();
    std::vector<Ms> times = r.starts;
    // At 50000 no speech follows, so the suggestion stays at the stamp itself. 70000 is past the
    // sound's 60000 ms end, and that gets its own reason.
    times.push_back(50000);  // long after the last words
    times.push_back(70000);  // after the end of the sound
    auto doubtful = judgeStamps(transcriptAt(times), r.speech);
    ASSERT_EQ(doubtful.size(), 2u);
    EXPECT_EQ(doubtful[0].line, 10);
    EXPECT_EQ(doubtful[0].suggested, 50000);
    EXPECT_EQ(doubtful[0].reason, "stamp in silence; no speech follows");
    EXPECT_EQ(doubtful[1].line, 11);
    EXPECT_EQ(doubtful[1].reason, "stamp after the end of the media");
}

TEST(StampCheck, JudgesOnlyStampedSpokenLines)
{
    Transcript t = test::makeTranscript({{"DIRECT EXAMINATION", 500},
                                         {"", 500},
                                         {"Good morning.", 500},
                                         {"Please state your name.", kNoTime},
                                         {"What is your address?", 0},
                                         {"Margaret O'Brien.", 2000}});
    EXPECT_EQ(judgedLines(t), (std::vector<int>{2, 5}));
    t.allCapitals = true;  // a transcript in capitals has no headings to tell apart
    EXPECT_EQ(judgedLines(t), (std::vector<int>{0, 2, 5}));
    EXPECT_TRUE(judgeStamps(test::makeTranscript({{"Unstamped.", kNoTime}}), recording().speech).empty());
}

TEST(StampCheck, WeighsTextByHowLongItTakesToSay)
{
    struct Case {
        std::string text;
        double weight;
    };
    // Cases cover an empty text (0), short words (1), a long word (4), a number with a comma
    // (4.8), a date of two words (3.4) and a dash alone (0).
    for (const Case& c : std::vector<Case>{{"", 0.0},
                                           {"the", 1.0},
                                           {"time", 1.0},
                                           {"deposition", 4.0},
                                           {"2024,", 4.8},
                                           {"March 14,", 3.4},
                                           {"--", 0.0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(spokenWeight(c.text), c.weight);
    }
}

}  // namespace
}  // namespace qm
