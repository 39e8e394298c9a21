// Reading and writing a large Deposition XML transcript, beside the practical
// limit of the format: a plain line-by-line scan that only pulls out the word
// times (std::getline, the reference), and the same scan over raw 1 MB pieces
// with memchr (the floor of any line reader). The file is QUILLMARK_BENCH_XML
// (see bench/transcript_read.sh).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript/transcript_loading.h"

namespace {

std::string benchFile()
{
    const char* env = std::getenv("QUILLMARK_BENCH_XML");
    return env ? env : "";
}

// The reference: every line through std::getline, the number after "<t>".
long long getlineScan(const std::string& path)
{
    // Opened in binary mode and read line by line. The stream's own buffering is part of what this
    // reference measures.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    long long sum = 0;
    while (std::getline(in, line)) {
        // Only the first "<t>" on a line counts. std::atoi reads the leading digits after it and
        // gives 0 when there are none.
        std::size_t t = line.find("<t>");
        if (t != std::string::npos)
            sum += std::atoi(line.c_str() + t + 3);
    }
    // The sum is returned so that DoNotOptimize has a result that depends on every line, and the
    // scan cannot be dropped.
    return sum;
}

void BM_PlainLineScan(benchmark::State& state)
{
    const std::string path = benchFile();
    // benchFile gives an empty path when QUILLMARK_BENCH_XML is unset, and exists fails on it, so
    // every benchmark here skips rather than run without a file.
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("set QUILLMARK_BENCH_XML to a transcript");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(getlineScan(path));
    // Bytes per run are the file size, so the report shows throughput that can be compared across
    // the scans and the parser.
    state.SetBytesProcessed(state.iterations() * (long long)std::filesystem::file_size(path));
}

// The floor: read in 1 MB pieces, split lines, and take the number after
// "<t>" of every word line.
long long plainScan(const std::string& path)
{
    // Returns -1 when the file cannot be opened; the benchmark still runs and passes that value to
    // DoNotOptimize.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<char> buf(1 << 20);
    std::size_t have = 0;
    long long sum = 0;
    for (;;) {
        // The read fills only the space after the carried-over partial line, so a line split
        // across two reads is joined before it is scanned.
        ssize_t got = ::read(fd, buf.data() + have, buf.size() - have);
        // Zero at end of file and a negative value on error both end the loop. Bytes after the
        // last newline are then left in the buffer unscanned.
        if (got <= 0)
            break;
        std::size_t size = have + std::size_t(got);
        const char* p = buf.data();
        const char* end = p + size;
        for (;;) {
            // A null result means the rest of the buffer is an unfinished line, which is kept for
            // the next read.
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!nl)
                break;
            std::string_view line(p, std::size_t(nl - p));
            std::size_t t = line.find("<t>");
            if (t != std::string_view::npos) {
                long long v = 0;
                // Reads digits by hand and stops at the first non-digit, so "<t>1250</t>" adds
                // 1250. Unlike atoi, it does not skip whitespace or read a sign.
                for (std::size_t i = t + 3; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                    v = v * 10 + (line[i] - '0');
                sum += v;
            }
            p = nl + 1;
        }
        // Moves the unfinished tail to the front. For example, with 1,048,576 bytes and the last
        // newline at offset 1,048,500, have becomes 75 and the next read may add 1,048,501 bytes.
        // memmove is used because the two ranges can overlap.
        have = std::size_t(end - p);
        std::memmove(buf.data(), p, have);
    }
    ::close(fd);
    return sum;
}

void BM_RawMemchrScan(benchmark::State& state)
{
    const std::string path = benchFile();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("set QUILLMARK_BENCH_XML to a transcript");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(plainScan(path));
    state.SetBytesProcessed(state.iterations() * (long long)std::filesystem::file_size(path));
}

void BM_ParseFileAndFinish(benchmark::State& state)
{
    const std::string path = benchFile();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("set QUILLMARK_BENCH_XML to a transcript");
        return;
    }
    qm::MediaLocator locator;
    // The options hold a pointer to this locator, so it must outlive every parseFile call in the
    // loop.
    locator.setRecentFolders({});
    qm::XmlReadOptions options;
    options.locator = &locator;
    for (auto _ : state) {
        // A fresh Transcript in each iteration makes every run parse into an empty one.
        // finishLoadTranscript is timed as part of the load.
        qm::Transcript t;
        auto r = qm::parseFile(t, path, options);
        if (!r) {
            state.SkipWithError(r.error().describe().c_str());
            return;
        }
        qm::finishLoadTranscript(t);
        benchmark::DoNotOptimize(t.wordCount());
        // Overwritten on every iteration, so the counters report the counts from the last run.
        state.counters["words"] = t.wordCount();
        state.counters["lines"] = t.lineCount();
    }
    state.SetBytesProcessed(state.iterations() * (long long)std::filesystem::file_size(path));
}

qm::Transcript& loadedOnce()
{
    // Built once, on the first call. If parseFile fails, finishLoadTranscript is skipped and the
    // transcript is returned as parseFile left it.
    static qm::Transcript t = [] {
        qm::Transcript loaded;
        qm::MediaLocator locator;
        locator.setRecentFolders({});
        qm::XmlReadOptions options;
        options.locator = &locator;
        if (qm::parseFile(loaded, benchFile(), options))
            qm::finishLoadTranscript(loaded);
        return loaded;
    }();
    return t;
}

void BM_WriteXmlToFile(benchmark::State& state)
{
    // Checked before loadedOnce, so the static transcript is never built from a missing file.
    if (!std::filesystem::exists(benchFile())) {
        state.SkipWithError("set QUILLMARK_BENCH_XML to a transcript");
        return;
    }
    const qm::Transcript& t = loadedOnce();
    std::filesystem::path out = std::filesystem::temp_directory_path() / "quillmark_bench_out.xml";
    for (auto _ : state) {
        auto s = qm::convertToXML(t, out);
        if (!s) {
            state.SkipWithError(s.error().describe().c_str());
            return;
        }
    }
    // The size is taken from the last write before the file is removed.
    state.SetBytesProcessed(state.iterations() * (long long)std::filesystem::file_size(out));
    std::filesystem::remove(out);
}

void BM_WriteXmlToMemory(benchmark::State& state)
{
    if (!std::filesystem::exists(benchFile())) {
        state.SkipWithError("set QUILLMARK_BENCH_XML to a transcript");
        return;
    }
    const qm::Transcript& t = loadedOnce();
    long long bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        // The sink only adds up the piece sizes, so this measures serialization without disk or
        // memory growth. The total is reset each iteration, leaving the size of one write.
        qm::writeDepositionXml(t, {}, [&](std::string_view piece) { bytes += (long long)piece.size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

}  // namespace

BENCHMARK(BM_PlainLineScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMemchrScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFileAndFinish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXmlToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteXmlToFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
