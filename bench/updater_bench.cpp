// The updater's local work: digesting installed files (the check reads every
// listed file at each start-up), walking /proc for the running program, and
// putting a downloaded file in place (write, digest again, rename).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "updater/file_digest.h"
#include "updater/file_replacer.h"
#include "updater/process_finder.h"

namespace {

namespace fs = std::filesystem;

fs::path scratchFile(std::size_t bytes)
{
    // The name carries the size, so a file of the right length left by an earlier run is reused,
    // and any other length is rewritten.
    fs::path path = fs::temp_directory_path() / ("quillmark-bench-digest-" + std::to_string(bytes));
    if (!fs::exists(path) || fs::file_size(path) != bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string block(1 << 20, '\0');
        // A repeating byte pattern in the range 0 to 250, copied block by block until the
        // requested size is written.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = char(i * 131 % 251);
        for (std::size_t left = bytes; left > 0;) {
            // The last piece is partial only when the size is not a whole number of 1 MiB blocks;
            // the registered arguments are always whole.
            std::size_t n = std::min(left, block.size());
            out.write(block.data(), std::streamsize(n));
            left -= n;
        }
    }
    return path;
}

void BM_LocalDigest(benchmark::State& state)
{
    // The argument counts MiB. For example, Arg(64) gives 64 << 20 = 67,108,864 bytes.
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    fs::path path = scratchFile(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::localDigest(path));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    fs::remove(path);
}
BENCHMARK(BM_LocalDigest)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_FindRunningProgram(benchmark::State& state)
{
    // A fixed program path; the walk is timed whether or not such a program is running.
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::findRunningPrograms("/opt/quillmark/bin/Quillmark"));
}
BENCHMARK(BM_FindRunningProgram)->Unit(benchmark::kMillisecond);

// A source that writes the same bytes each time, as a fast local service would.
class FixedSource : public qm::UpdateSource {
public:
    explicit FixedSource(std::string bytes) : bytes_(std::move(bytes)) {}
    qm::Result<std::string> fileListText() override { return std::string(); }
    qm::Status download(const qm::SERVER_FILE&, const fs::path& target, const qm::DownloadProgress&,
                        const std::atomic<bool>*) override
    {
        // Writes the stored bytes to the target and reports success, ignoring the file entry,
        // progress and the atomic flag.
        std::ofstream(target, std::ios::binary | std::ios::trunc).write(bytes_.data(), std::streamsize(bytes_.size()));
        return {};
    }

private:
    std::string bytes_;
};

void BM_ReplaceServerFile(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    fs::path dir = fs::temp_directory_path() / "quillmark-bench-replace";
    fs::create_directories(dir);
    fs::path source = scratchFile(bytes);
    // Reads the whole scratch file into memory, so each download writes exactly those bytes.
    FixedSource server(std::string(std::istreambuf_iterator<char>(std::ifstream(source, std::ios::binary).rdbuf()), {}));
    // The expected digest comes from the same bytes the source writes, so the digest check after
    // the write can pass.
    qm::SERVER_FILE file{"Quillmark", qm::localDigest(source)};
    for (auto _ : state)
        if (!qm::replaceServerFile(server, file, dir)) state.SkipWithError("replacement failed");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
    fs::remove_all(dir);
    fs::remove(source);
}
BENCHMARK(BM_ReplaceServerFile)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
