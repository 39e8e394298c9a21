// One follower tick on a 4,000-page transcript (1,000,000 words), while
// nothing changes and while the highlight moves every tick.
#include <benchmark/benchmark.h>

#include "playback/follower.h"

namespace {

using namespace qm;

// Reports a player that is always playing (state code 3) a loaded 400,000-second file, with the
// time taken straight from ms, so each benchmark sets the position itself; seek and play requests
// do nothing.
class StillMedia : public FollowerMedia {
public:
    int playerStateCode() const override { return 3; }
    bool mediaLoaded() const override { return true; }
    bool playerIsPlaying() const override { return true; }
    double playerTimeSeconds() const override { return ms / 1000.0; }
    double playerLengthSeconds() const override { return 400000.0; }
    std::string playerMediaPath() const override { return "/m/depo.mp4"; }
    void playerSeekSeconds(double) override {}
    void playerPlay() override {}
    void playerPlayItemAt(int, Ms) override {}
    Ms ms = 0;
};

// Drops every message, selection and time text, so a tick costs only the follower's own work;
// tickCount stays 0.
class NullWindow : public FollowerWindow {
public:
    void post(FollowerMessage) override {}
    void selectLine(int, int, bool) override {}
    void selectWord(int, int) override {}
    void setTimeText(const std::string&) override {}
    void clipModeChanged(bool, bool) override {}
    std::uint64_t tickCount() const override { return 0; }
};

Transcript& bigTranscript()
{
    // Built once, on first use, and shared by both benchmarks: 100,000 lines at 25 per page (pages
    // 1 to 4,000), ten words per line, and each line's time is that of its first word.
    static Transcript transcript = [] {
        Transcript t;
        for (int l = 0; l < 100000; ++l) {
            int line = t.appendLine(1 + l / 25, 1 + l % 25, "");
            t.lines.lineFirstWord[line] = t.wordCount();
            for (int k = 0; k < 10; ++k) {
                // Word w runs from w*390 to w*390+380 ms, leaving a 10 ms gap before the next;
                // word 1,000, for instance, spans 390,000 to 390,380 ms.
                Ms at = t.wordCount() * 390;
                t.appendWord("word", at, at + 380);
            }
            t.lines.lineLastWord[line] = t.wordCount() - 1;
            t.lines.lineTime[line] = t.words.wordTime[t.lines.lineFirstWord[line]];
        }
        t.firstSpokenLine = 0;
        t.firstSpokenWord = 0;
        return t;
    }();
    return transcript;
}

void BM_TickNothingChanges(benchmark::State& state)
{
    Transcript& t = bigTranscript();
    StillMedia media;
    NullWindow window;
    Follower follower(t, media, window);
    media.ms = 200'000'000;  // deep into the transcript
    follower.tick();
    for (auto _ : state)
        follower.tick();
}
BENCHMARK(BM_TickNothingChanges);

void BM_TickWordMovesEveryRun(benchmark::State& state)
{
    Transcript& t = bigTranscript();
    StillMedia media;
    NullWindow window;
    Follower follower(t, media, window);
    FollowerSettings s;
    s.highlighting = HighlightingType::Word;
    follower.setSettings(s);
    media.ms = 100'000'000;
    for (auto _ : state) {
        // One 390 ms step is exactly one word's stride: from 100,000,000 ms (inside word 256,410)
        // each tick lands at the same offset in the next word.
        media.ms += 390;
        follower.tick();
    }
}
BENCHMARK(BM_TickWordMovesEveryRun);

}  // namespace

BENCHMARK_MAIN();
