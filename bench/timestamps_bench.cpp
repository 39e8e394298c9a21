// The whole-transcript timestamp passes on a 4,000-page transcript (100,000
// lines of 10 words), and the save sequence they make together. Each pass
// should stay linear and allocate nothing per line: the "allocs" counter
// gives the allocations of one run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "timestamps/interpolation.h"
#include "timestamps/ordering.h"

namespace {

std::atomic<long long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace qm;

constexpr Ms kMediaMs = 4000 * 25 * 3900;  // about 108 hours at 3.9 s per line

// Stamped lines with the faults the passes repair: an unstamped line every
// 50, a line stamped 0 every 70, a backwards run every 100 and a heading
// every 500.
Transcript& bigTranscript()
{
    static Transcript transcript = [] {
        Transcript t;
        t.linesPerPage = 25;
        for (int l = 0; l < 100000; ++l) {
            bool heading = l % 500 == 499;
            int line = t.appendLine(1 + l / 25, 1 + l % 25,
                                    heading ? "CROSS-EXAMINATION" : "Q. Did you see the car at the corner that day?");
            t.lines.lineFirstWord[line] = t.wordCount();
            for (int k = 0; k < 10; ++k)
                t.appendWord("word");
            t.lines.lineLastWord[line] = t.wordCount() - 1;
            Ms time = l * 3900;
            if (l % 50 == 17)
                time = kNoTime;
            else if (l % 70 == 33)
                time = 0;
            else if (l % 100 == 61)
                time -= 20000;
            t.lines.lineTime[line] = time;
        }
        t.firstSpokenLine = 0;
        t.firstSpokenWord = 0;
        return t;
    }();
    return transcript;
}

const std::vector<Ms>& originalTimes()
{
    static const std::vector<Ms> times = bigTranscript().lines.lineTime;
    return times;
}

// Puts the faulty line times back before each timed run.
void resetTimes(benchmark::State& state, Transcript& t)
{
    state.PauseTiming();
    std::copy(originalTimes().begin(), originalTimes().end(), t.lines.lineTime.begin());
    state.ResumeTiming();
}

template <typename Pass>
void runPass(benchmark::State& state, Pass pass)
{
    Transcript& t = bigTranscript();
    originalTimes();
    long long allocs = 0;
    for (auto _ : state) {
        resetTimes(state, t);
        long long before = allocations.load();
        pass(t);
        allocs = allocations.load() - before;
    }
    state.counters["allocs"] = double(allocs);
    state.counters["lines"] = t.lineCount();
}

void BM_InterpolateLineTimesNoAnchors(benchmark::State& state)
{
    // Includes the word interpolation it ends with.
    runPass(state, [](Transcript& t) { interpolateLineTimes(t, {}, kMediaMs); });
}

void BM_InterpolateLineTimesAnchors(benchmark::State& state)
{
    static const std::vector<int> anchors = [] {
        std::vector<int> a;
        for (int l = 0; l < 100000; l += 10)
            a.push_back(l);
        return a;
    }();
    runPass(state, [](Transcript& t) { interpolateLineTimes(t, anchors, kMediaMs); });
}

void BM_InterpolateWordTimes(benchmark::State& state)
{
    runPass(state, [](Transcript& t) { interpolateWordTimes(t, kMediaMs); });
}

void BM_OrderTimestamps(benchmark::State& state)
{
    runPass(state, [](Transcript& t) { benchmark::DoNotOptimize(orderTimestamps(t)); });
}

void BM_FillUnstampedLines(benchmark::State& state)
{
    runPass(state, [](Transcript& t) { benchmark::DoNotOptimize(fillUnstampedLines(t, kMediaMs)); });
}

void BM_SaveSequence(benchmark::State& state)
{
    runPass(state, [](Transcript& t) {
        fillUnstampedLines(t, kMediaMs);
        orderTimestamps(t);
        interpolateWordTimes(t, kMediaMs);
    });
}

BENCHMARK(BM_InterpolateLineTimesNoAnchors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateLineTimesAnchors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpolateWordTimes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderTimestamps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillUnstampedLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSequence)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
