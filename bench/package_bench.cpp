// Writing and reading a .sync package of the 4,000-page synthetic transcript
// (records of about 21 MB), side by side with Info-ZIP on the same records:
//   write: records built from the model, deflated, encrypted, saved
//          vs. zip -q -P ... -6 of the records file;
//   read:  decrypt, inflate, parse the records, rebuild the words
//          vs. unzip -P ... -p of that archive.
// Build target synthetic_4000 first; run a Release build for figures:
//   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_BUILD_GUI=OFF
//         -DQUILLMARK_BUILD_TESTS=OFF && cmake --build build-release --target bench_package synthetic_4000
//   build-release/bench/bench_package
// Times are wall times; CPU is this process (all threads), child_cpu_ms the
// zip or unzip process, which is the fairer comparison on a busy machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <string>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"
#include "package/zip_container.h"
#include "support/file_io.h"
#include "transcript/deposition_xml_reader.h"

namespace {

namespace fs = std::filesystem;

const char* const kPassword = "lanternkeystones207";

struct Owned {
    qm::Transcript transcript;
    qm::ClipTable clips{transcript};
    qm::SuppressedRegions regions;
    qm::ViewSettings view;
    qm::WorkingSet set{transcript, clips, regions, view};
};

struct Fixture {
    fs::path dir;
    Owned model;
    bool ready = false;

    Fixture()
    {
        const fs::path xml = fs::path(QUILLMARK_BINARY_DIR) / "bench-data" / "synthetic_4000.xml";
        auto opened = qm::openDepositionXml(model.transcript, xml);
        if (!opened) {
            std::cerr << "cannot read " << xml << " (build target synthetic_4000): " << opened.error().describe()
                      << "\n";
            return;
        }
        dir = fs::temp_directory_path() / ("quillmark-package-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string records = qm::syncRecordsText(model.set);
        if (!qm::writeFileAtomically(dir / "records.txt", records))
            return;
        std::cerr << "records: " << records.size() << " bytes, " << model.transcript.lineCount() << " lines, "
                  << model.transcript.wordCount() << " words\n";
        if (!qm::writeSyncPackage(dir / "depo.sync", model.set))
            return;
        if (std::system(("cd '" + dir.string() + "' && zip -q -P " + kPassword + " -6 infozip.zip records.txt")
                            .c_str()) != 0)
            return;
        ready = true;
    }
    ~Fixture()
    {
        std::error_code ec;
        if (!dir.empty())
            fs::remove_all(dir, ec);
    }
};

// CPU time of finished child processes, for the Info-ZIP runs: on a shared
// machine wall time says little, so both sides also report CPU time.
double childCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_PackageWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    for (auto _ : state) {
        auto written = qm::writeSyncPackage(f.dir / "written.sync", f.model.set);
        if (!written)
            return state.SkipWithError(written.error().message.c_str());
    }
}

// The parts of a write: building the records text, and deflate with encryption.
void BM_PackageRecordsOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::syncRecordsText(f.model.set).size());
}

void BM_PackageZipOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    const std::string records = qm::syncRecordsText(f.model.set);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::makeEncryptedZip("transcript.txt", records, kPassword)->size());
}

void BM_InfoZipWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    const std::string command = "cd '" + f.dir.string() + "' && rm -f out.zip && zip -q -P " + kPassword +
                                " -6 out.zip records.txt";
    const double before = childCpuMs();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("zip failed");
    state.counters["child_cpu_ms"] = (childCpuMs() - before) / double(state.iterations());
}

void BM_PackageRead(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    qm::SyncReadOptions options;
    options.logPath = fs::path();
    options.recentFolders = std::vector<fs::path>{};
    for (auto _ : state) {
        Owned read;
        auto result = qm::readSyncPackage(f.dir / "depo.sync", read.set, options);
        if (!result)
            return state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(read.transcript.wordCount());
    }
}

// The part of a read after the archive: parsing the records into the model.
void BM_PackageRecordsParseOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    const std::string records = qm::syncRecordsText(f.model.set);
    qm::SyncReadOptions options;
    options.logPath = fs::path();
    options.recentFolders = std::vector<fs::path>{};
    for (auto _ : state) {
        Owned read;
        benchmark::DoNotOptimize(qm::loadSyncRecords(records, f.dir / "depo.sync", read.set, options).has_value());
    }
}

void BM_InfoZipRead(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ready)
        return state.SkipWithError("no synthetic transcript");
    const std::string command = "unzip -P " + std::string(kPassword) + " -p '" + (f.dir / "infozip.zip").string() +
                                "' > /dev/null";
    const double before = childCpuMs();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            return state.SkipWithError("unzip failed");
    state.counters["child_cpu_ms"] = (childCpuMs() - before) / double(state.iterations());
}

BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PackageRecordsOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PackageZipOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_InfoZipWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PackageRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_PackageRecordsParseOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(BM_InfoZipRead)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
