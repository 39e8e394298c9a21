// The stamp check on the sample deposition: lines moved off their speech are
// found and put back; the rest are left alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "export/ffmpeg_location.h"
#include "speech/speech_timeline.h"
#include "app/transcript_formats.h"

namespace qm {
namespace {

// Root of the sample deposition, set at build time; SetUpTestSuite checks that both sample.xml and
// sample.mp3 are there.
const std::filesystem::path kSample = QUILLMARK_SAMPLE_DIR;

// (page, line) -> start of the line's first word in the recording.
std::map<std::pair<int, int>, Ms> readTruth()
{
    // Reads sample_truth.tsv. The first row is skipped as a header. Only rows with word 0 are
    // kept, giving the first word's start for each (page, line).
    std::map<std::pair<int, int>, Ms> starts;
    std::ifstream in(kSample / "sample_truth.tsv");
    std::string row;
    std::getline(in, row);
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        int page = 0, line = 0, word = 0;
        Ms start = 0;
        fields >> page >> line >> word >> start;
        if (word == 0)
            starts[{page, line}] = start;
    }
    return starts;
}

class SampleStampCheck : public ::testing::Test {
protected:
    // The speech analysis is done once, shared by every test in the suite. It returns early,
    // leaving speech_ null, when the sample or ffmpeg is missing; SetUp then skips each test.
    static void SetUpTestSuite()
    {
        if (!std::filesystem::exists(kSample / "sample.xml") || !std::filesystem::exists(kSample / "sample.mp3"))
            return;
        auto ffmpeg = findFfmpeg({.pathVariable = std::getenv("PATH") ? std::getenv("PATH") : ""});
        if (!ffmpeg)
            return;
        original_ = new Transcript;
        ASSERT_TRUE(loadTranscriptFile(*original_, kSample / "sample.xml"));
        // The mp3 is given the first media duration stated in the transcript.
        auto speech = analyseSpeech({*ffmpeg, {{kSample / "sample.mp3", original_->media.mediaDuration.at(0)}}});
        ASSERT_TRUE(speech) << speech.error().describe();
        speech_ = new SpeechActivity(std::move(*speech));
    }
    static void TearDownTestSuite()
    {
        delete original_;
        delete speech_;
        original_ = nullptr;
        speech_ = nullptr;
    }
    void SetUp() override
    {
        if (!speech_)
            GTEST_SKIP() << "the sample deposition or ffmpeg is missing";
    }

    static Transcript* original_;
    static SpeechActivity* speech_;
};

Transcript* SampleStampCheck::original_ = nullptr;
SpeechActivity* SampleStampCheck::speech_ = nullptr;

// Moves a line and its words, as a wrong stamp spread over the line's words would.
void moveLine(Transcript& t, int line, Ms by)
{
    // Shifts the line's stamp and every word's start and end by the same amount. Word times below
    // zero are left as they are. The loop also stops at wordCount.
    t.lines.lineTime[line] += by;
    for (int w = t.lines.lineFirstWord[line]; w <= t.lines.lineLastWord[line] && w < t.wordCount(); ++w) {
        if (t.words.wordTime[w] >= 0)
            t.words.wordTime[w] += by;
        if (t.words.wordEndTime[w] >= 0)
            t.words.wordEndTime[w] += by;
    }
}

TEST_F(SampleStampCheck, TheTruthIsLeftAlone)
{
    // The sample's own stamps must leave at most 5% of judged lines flagged. The flagged lines are
    // printed for inspection.
    auto doubtful = judgeStamps(*original_, *speech_);
    const std::size_t judged = judgedLines(*original_).size();
    std::cout << "unchanged sample: " << doubtful.size() << " of " << judged << " spoken lines flagged\n";
    for (const DoubtfulLine& d : doubtful)
        std::cout << "  " << original_->lines.linePage[d.line] << ":" << original_->lines.lineNumber[d.line] << " "
                  << d.stamped << " -> " << d.suggested << " " << d.reason << "\n";
    EXPECT_LE(double(doubtful.size()), 0.05 * double(judged));
}

TEST_F(SampleStampCheck, MovedLinesAreFoundAndPutBack)
{
    const auto truth = readTruth();
    // Each seed moves 20 different spoken lines that have a known true start. There must be at
    // least 40 such lines, so those moved are at most half of them.
    for (unsigned seed : {14u, 1403u, 20240314u}) {
        SCOPED_TRACE(seed);
        Transcript t = *original_;
        std::vector<int> spoken;
        for (int line : judgedLines(t))
            if (truth.contains({t.lines.linePage[line], int(t.lines.lineNumber[line])}))
                spoken.push_back(line);
        ASSERT_GE(spoken.size(), 40u);
        std::mt19937 random(seed);
        std::shuffle(spoken.begin(), spoken.end(), random);
        std::set<int> moved(spoken.begin(), spoken.begin() + 20);
        std::uniform_int_distribution<Ms> distance(1500, 3000);
        std::bernoulli_distribution later(0.5);
        for (int line : moved) {
            // A stamp before the start of the media would be no stamp at all.
            Ms by = later(random) ? distance(random) : -distance(random);
            moveLine(t, line, t.lines.lineTime[line] + by < 0 ? -by : by);
        }

        int flaggedMoved = 0, flaggedOthers = 0, close = 0;
        for (const DoubtfulLine& d : judgeStamps(t, *speech_)) {
            if (!moved.contains(d.line)) {
                ++flaggedOthers;
                std::cout << "  wrongly flagged " << t.lines.linePage[d.line] << ":" << t.lines.lineNumber[d.line]
                          << " " << d.reason << "\n";
                continue;
            }
            ++flaggedMoved;
            const Ms real = truth.at({t.lines.linePage[d.line], int(t.lines.lineNumber[d.line])});
            // A suggestion within 300 ms of the true first-word start counts as close.
            if (std::abs(d.suggested - real) <= 300)
                ++close;
            else
                std::cout << "  far suggestion " << t.lines.linePage[d.line] << ":" << t.lines.lineNumber[d.line]
                          << " stamped " << d.stamped << " suggested " << d.suggested << " true " << real << "\n";
        }
        // The false rate is taken over the judged lines that were not moved. The close rate is
        // taken over the moved lines that were flagged, and is 0 when none were.
        const int others = int(judgedLines(t).size()) - 20;
        const double found = flaggedMoved / 20.0;
        const double falseRate = double(flaggedOthers) / others;
        const double closeRate = flaggedMoved ? double(close) / flaggedMoved : 0.0;
        std::cout << "seed " << seed << ": moved lines flagged " << 100 * found << " %, other lines flagged "
                  << 100 * falseRate << " % (" << flaggedOthers << " of " << others
                  << "), suggestions within 300 ms " << 100 * closeRate << " %\n";
        // The limits are: at least 90% of moved lines found, at most 5% of the others flagged, and
        // at least 80% of suggestions close.
        EXPECT_GE(found, 0.90);
        EXPECT_LE(falseRate, 0.05);
        EXPECT_GE(closeRate, 0.80);
    }
}

}  // namespace
}  // namespace qm
