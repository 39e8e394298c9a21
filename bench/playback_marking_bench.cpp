// The "Set Playback" tool over a 4,000-page transcript (100,000 lines of 10
// scored words): each way of marking should stay well under 50 ms.
#include <benchmark/benchmark.h>

#include "speech/playback_marking.h"

namespace {

using namespace qm;

Transcript& bigTranscript()
{
    // Built once and shared by all three benchmarks: 100,000 lines at 25 per page, line times
    // 3,900 ms apart starting at 1,000 ms, ten untimed words each.
    static Transcript transcript = [] {
        Transcript t;
        t.linesPerPage = 25;
        unsigned state = 12345;
        // A linear congruential generator with unsigned wraparound, seeded with 12345, so every
        // run builds the same marks and scores.
        auto next = [&state] { return state = state * 1103515245u + 12345u; };
        for (int l = 0; l < 100000; ++l) {
            int line = t.appendLine(1 + l / 25, 1 + l % 25, "Q. Did you see the car at the corner that day?");
            t.lines.lineTime[line] = 1000 + l * 3900;
            // A generator value divisible by 4 gives 'F', so about a quarter of the lines start
            // out as 'F'.
            t.lines.linePbk[line] = next() % 4 == 0 ? 'F' : 'T';
            t.lines.lineFirstWord[line] = t.wordCount();
            for (int k = 0; k < 10; ++k)
                t.appendWord("word", kNoTime, kNoTime, -double(next() % 2000) / 1000.0);
            t.lines.lineLastWord[line] = t.wordCount() - 1;
        }
        return t;
    }();
    return transcript;
}

void BM_RunLength(benchmark::State& state)
{
    const Transcript& t = bigTranscript();
    for (auto _ : state)
        benchmark::DoNotOptimize(markByRunLength(t, {'T', 'T', 'F'}));
}
BENCHMARK(BM_RunLength)->Unit(benchmark::kMillisecond);

void BM_WordScoresMovingAverage(benchmark::State& state)
{
    const Transcript& t = bigTranscript();
    for (auto _ : state)
        benchmark::DoNotOptimize(markByWordScores(t, {-0.5, -1.0, true, 22}));
}
BENCHMARK(BM_WordScoresMovingAverage)->Unit(benchmark::kMillisecond);

void BM_AudioCheck(benchmark::State& state)
{
    const Transcript& t = bigTranscript();
    std::vector<DoubtfulLine> doubtful;
    // Every 20th line, 5,000 entries in all, each covering 2,000 ms from its line's time.
    for (int l = 0; l < t.lineCount(); l += 20)
        doubtful.push_back({l, t.lines.lineTime[l], t.lines.lineTime[l] + 2000, "moved"});
    for (auto _ : state)
        benchmark::DoNotOptimize(markByAudioCheck(t, doubtful));
}
BENCHMARK(BM_AudioCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
