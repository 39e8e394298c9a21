// How far the playing time that the follower reads is from the true position.
//
// Plays a media file through MediaEngine with its audio handed to a timing tap
// (libvlc's amem output: nothing is heard, but every block arrives with the
// monotonic time at which libvlc means it to be heard). Every period it reads
// libvlc's raw time (libvlc_media_player_get_time) and the engine's
// interpolated time, and afterwards compares both with two references:
//   audio: the position of the sample being presented, from the tap's blocks:
//          a monotonic clock since the first sample was due;
//   libvlc: a line of slope one through libvlc's own reports (the median of
//          report time minus reported value), which shows the interpolation
//          alone, without libvlc's fixed lead over its audio.
//
// Usage: playback_accuracy MEDIA [--seconds N] [--period MS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/media_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kRate = 44100;

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Tap : qm::AudioTimingTap {
    struct Block {
        long long firstSample;
        Clock::time_point due;
    };
    void audioBlock(unsigned samples, Clock::time_point due) override
    {
        std::lock_guard lock(mutex);
        blocks.push_back({total, due});
        total += samples;
    }
    // Media ms of the sample due at t (blocks are contiguous from the start).
    double positionAt(Clock::time_point t) const
    {
        auto it = std::upper_bound(blocks.begin(), blocks.end(), t,
                                   [](Clock::time_point v, const Block& b) { return v < b.due; });
        if (it == blocks.begin())
            return msSince(blocks.front().due, t);  // before the first block: negative
        --it;
        return double(it->firstSample) * 1000.0 / kRate + msSince(it->due, t);
    }
    std::mutex mutex;
    std::vector<Block> blocks;
    long long total = 0;
};

// Stamps libvlc's time reports on the thread that makes them.
struct StampingSink : qm::PlayerEventSink {
    struct Report {
        Clock::time_point at;
        std::int64_t ms;
    };
    void post(qm::PlayerEvent event) override
    {
        const auto now = Clock::now();
        if (event.message == qm::PlayerMessage::MediaTime) {
            std::lock_guard lock(mutex);
            reports.push_back({now, event.timeMs});
        }
        queue.post(std::move(event));
    }
    std::mutex mutex;
    std::vector<Report> reports;
    qm::PlayerEventQueue queue;
};

struct Sample {
    Clock::time_point at;
    double rawMs;
    double oursMs;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const double index = p * double(v.size() - 1);
    const auto lo = std::size_t(std::floor(index));
    const auto hi = std::min(v.size() - 1, lo + 1);
    return v[lo] + (v[hi] - v[lo]) * (index - double(lo));
}

void printRow(const char* reference, const char* source, const std::vector<double>& signedErrors)
{
    std::vector<double> abs;
    double sum = 0;
    for (double e : signedErrors) {
        abs.push_back(std::fabs(e));
        sum += e;
    }
    std::printf("%-8s %-7s %8.1f %8.1f %8.1f %+10.1f\n", reference, source, percentile(abs, 0.5),
                percentile(abs, 0.95), percentile(abs, 1.0), sum / double(signedErrors.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: playback_accuracy MEDIA [--seconds N] [--period MS]\n");
        return 2;
    }
    const std::string media = argv[1];
    double seconds = 30;
    int periodMs = 10;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (option == "--period")
            periodMs = std::atoi(argv[i + 1]);
    }

    Tap tap;
    StampingSink sink;
    qm::MediaEngine engine({"--vout=dummy"});
    if (!engine.valid()) {
        std::fprintf(stderr, "libvlc could not start\n");
        return 1;
    }
    engine.setAudioTimingTap(&tap, kRate);
    engine.attachCallbacks(&sink);
    engine.playerOpen(media);
    engine.playerPlay();

    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(long(seconds * 1000));
    auto next = start;
    while (Clock::now() < end) {
        for (const auto& event : sink.queue.drain())
            qm::handlePlayerMessage(engine, event);
        const int state = engine.playerStateCode();
        if (state == qm::StateEnded || state == qm::StateError)
            break;
        const auto now = Clock::now();
        const double raw = engine.playerRawTimeSeconds();
        const double ours = engine.playerTimeSeconds();
        if (state == qm::StatePlaying)
            samples.push_back({now, raw * 1000.0, ours * 1000.0});
        next += std::chrono::milliseconds(periodMs);
        std::this_thread::sleep_until(next);
    }
    engine.playerStop();

    std::lock_guard tapLock(tap.mutex);
    std::lock_guard sinkLock(sink.mutex);
    if (tap.blocks.empty() || sink.reports.size() < 2 || samples.empty()) {
        std::fprintf(stderr, "no audio or no time reports from libvlc\n");
        return 1;
    }
    // Only samples once the first audio sample is due count as playing.
    const auto audioStart = tap.blocks.front().due;
    std::vector<double> offsets, intervals;
    for (std::size_t i = 0; i < sink.reports.size(); ++i) {
        offsets.push_back(msSince(audioStart, sink.reports[i].at) - double(sink.reports[i].ms));
        if (i > 0)
            intervals.push_back(msSince(sink.reports[i - 1].at, sink.reports[i].at));
    }
    const double libvlcOffset = percentile(offsets, 0.5);

    std::vector<double> rawAudio, oursAudio, rawLibvlc, oursLibvlc;
    for (const auto& s : samples) {
        if (s.at < audioStart)
            continue;
        const double audio = tap.positionAt(s.at);
        const double libvlc = msSince(audioStart, s.at) - libvlcOffset;
        rawAudio.push_back(s.rawMs - audio);
        oursAudio.push_back(s.oursMs - audio);
        rawLibvlc.push_back(s.rawMs - libvlc);
        oursLibvlc.push_back(s.oursMs - libvlc);
    }
    std::printf("media: %s\n%zu samples every %d ms over %.1f s of playing; libvlc reported %zu times, "
                "median interval %.0f ms\n",
                media.c_str(), rawAudio.size(), periodMs, msSince(audioStart, samples.back().at) / 1000.0,
                sink.reports.size(), percentile(intervals, 0.5));
    std::printf("libvlc's reports run %.1f ms ahead of the audio it presents\n\n", -libvlcOffset);
    std::printf("%-8s %-7s %8s %8s %8s %10s\n", "truth", "time", "median", "p95", "max", "mean");
    std::printf("%-8s %-7s %8s %8s %8s %10s\n", "", "", "|ms|", "|ms|", "|ms|", "signed ms");
    printRow("audio", "libvlc", rawAudio);
    printRow("audio", "ours", oursAudio);
    printRow("libvlc", "libvlc", rawLibvlc);
    printRow("libvlc", "ours", oursLibvlc);
    return 0;
}
