// Speed of the stamp check on two hours of sound: the sample deposition's
// audio looped by ffmpeg into a temporary file, and a transcript made by
// repeating the sample's lines at each loop's offset. Prints the wall-clock
// and processor time of decoding and finding speech, and of the judging.
//
// Usage: bench_stamp_check [MINUTES [SAMPLE_DIR]]   (default 120 minutes and
// the build's own sample folder; build the sample_data target first)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

#include "export/ffmpeg_location.h"
#include "speech/speech_timeline.h"
#include "app/transcript_formats.h"

namespace fs = std::filesystem;
using namespace qm;

namespace {

double cpuSeconds()
{
    auto seconds = [](const rusage& u) {
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self) + seconds(children);
}

// The sample's lines, repeated `copies` times, each copy `length` ms later.
Transcript repeated(const Transcript& sample, int copies, Ms length)
{
    Transcript t;
    const int pages = sample.lines.linePage.back();
    for (int c = 0; c < copies; ++c) {
        for (int i = 0; i < sample.lineCount(); ++i) {
            int line = t.appendLine(sample.lines.linePage[i] + c * pages, sample.lines.lineNumber[i],
                                    sample.lines.lineText[i]);
            Ms time = sample.lines.lineTime[i];
            t.lines.lineTime[line] = time > 0 ? time + Ms(c) * length : time;
            t.lines.lineFirstWord[line] = t.wordCount();
            for (auto word : splitWords(sample.lines.lineText[i]))
                t.appendWord(std::string(word));
            t.lines.lineLastWord[line] = t.wordCount() - 1;
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 120;
    const fs::path sampleDir = argc > 2 ? fs::path(argv[2]) : fs::path(QUILLMARK_BINARY_DIR) / "sample";
    Transcript sample;
    if (auto loaded = loadTranscriptFile(sample, sampleDir / "sample.xml"); !loaded) {
        std::cerr << "no sample deposition (build the sample_data target): " << loaded.error().describe() << "\n";
        return 1;
    }
    auto ffmpeg = findFfmpeg({.pathVariable = std::getenv("PATH") ? std::getenv("PATH") : ""});
    if (!ffmpeg) {
        std::cerr << "ffmpeg is not installed\n";
        return 1;
    }
    const Ms length = sample.media.mediaDuration.at(0);
    const int copies = int(std::ceil(minutes * 60000.0 / length));

    const fs::path dir = fs::temp_directory_path() / ("quillmark-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path longAudio = dir / "long.mp3";
    const std::string loop = ffmpeg->string() + " -nostdin -hide_banner -loglevel error -y -stream_loop " +
                             std::to_string(copies - 1) + " -i '" + (sampleDir / "sample.mp3").string() +
                             "' -c copy '" + longAudio.string() + "'";
    if (std::system(loop.c_str()) != 0) {
        std::cerr << "ffmpeg could not loop the sample\n";
        fs::remove_all(dir);
        return 1;
    }
    auto wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    auto speech = analyseSpeech({*ffmpeg, {{longAudio, 0}}});
    const double decodeWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double decodeCpu = cpuSeconds() - cpu;
    fs::remove_all(dir);
    if (!speech) {
        std::cerr << speech.error().describe() << "\n";
        return 1;
    }
    // Each loop of the sample is a little longer than the sample (whole MP3
    // frames and the encoder's delay), so the copies go where the loops went.
    Transcript t = repeated(sample, copies, speech->duration() / copies);
    // One spoken line in ten stamped 1.5 to 3 s off, to see the check still
    // finds them at this length.
    const std::vector<Ms> truth = t.lines.lineTime;
    std::vector<char> moved(std::size_t(t.lineCount()), 0);
    std::mt19937 random(14);
    std::uniform_int_distribution<Ms> distance(1500, 3000);
    const std::vector<int> spoken = judgedLines(t);
    for (std::size_t k = 5; k < spoken.size(); k += 10) {
        const Ms by = random() % 2 ? distance(random) : -distance(random);
        if (truth[std::size_t(spoken[k])] + by > 0) {
            t.lines.lineTime[std::size_t(spoken[k])] += by;
            moved[std::size_t(spoken[k])] = 1;
        }
    }
    wall = std::chrono::steady_clock::now();
    cpu = cpuSeconds();
    auto doubtful = judgeStamps(t, *speech);
    const double judgeWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double judgeCpu = cpuSeconds() - cpu;

    long long movedCount = 0, found = 0, close = 0, others = 0;
    for (char m : moved)
        movedCount += m;
    for (const DoubtfulLine& d : doubtful) {
        if (!moved[std::size_t(d.line)]) {
            ++others;
            continue;
        }
        ++found;
        close += std::abs(d.suggested - truth[std::size_t(d.line)]) <= 300;
    }
    std::printf("sound: %.1f min, %zu speech segments; transcript: %d lines (%zu judged), %zu doubtful\n",
                speech->duration() / 60000.0, speech->segments().size(), t.lineCount(), judgedLines(t).size(),
                doubtful.size());
    std::printf("moved lines flagged %.1f %% (%lld of %lld), other lines flagged %.2f %%, suggestions within 300 ms %.1f %%\n",
                100.0 * double(found) / double(movedCount), found, movedCount,
                100.0 * double(others) / double(spoken.size() - std::size_t(movedCount)),
                found ? 100.0 * double(close) / double(found) : 0.0);
    std::printf("decode and find speech: %.2f s wall, %.2f s processor (ffmpeg included)\n", decodeWall, decodeCpu);
    std::printf("judge the stamps:       %.2f s wall, %.2f s processor\n", judgeWall, judgeCpu);
    std::printf("total:                  %.2f s wall\n", decodeWall + judgeWall);
    return 0;
}
