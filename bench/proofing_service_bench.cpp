// Load on the reference proofing service (a program, not a test):
// 200 proofers polling "/nextjob.php" while 20 proofers download audio, with
// p50/p99 latencies; then one 200 MB download through CurlDownloadToFile
// against the curl program on the same request.
//
//   bench_proofing_service [PROOFERS=200] [DOWNLOADERS=20] [BIG_MB=200]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "net/service_settings.h"
#include "service_fixture.h"
#include "testsupport/tls_files.h"

using namespace qm;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// A steady-clock duration as fractional milliseconds.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Filled by many threads at once: add locks the mutex and errors is atomic, but print sorts
// without locking, so it is called only after every thread has joined.
struct Latencies {
    std::mutex mutex;
    std::vector<double> values;
    std::atomic<int> errors = 0;
    void add(double v)
    {
        std::lock_guard lock(mutex);
        values.push_back(v);
    }
    void print(const char* what)
    {
        std::sort(values.begin(), values.end());
        // The index is floor(q*(n-1)): with 100 values p99 is index 98, with 1 value every
        // quantile is that value, and no values give 0.
        auto at = [&](double q) { return values.empty() ? 0.0 : values[std::size_t(q * double(values.size() - 1))]; };
        std::printf("%-34s n=%-5zu errors=%-3d p50=%8.1f ms  p99=%8.1f ms  max=%8.1f ms\n", what, values.size(),
                    errors.load(), at(0.5), at(0.99), values.empty() ? 0.0 : values.back());
    }
};

// Every account is created with the same password, so only the user name differs.
std::string credentials(const std::string& user) { return net::FormBody().add("user", user).add("pass", "bench-password").text(); }

// Writes pseudo-random bytes (bits 16 to 23 of the generator state) in 1 MiB blocks, the last one
// cut to what remains: 200 MiB is exactly 200 full blocks.
void writePattern(const fs::path& path, std::size_t bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<unsigned char> block(1 << 20);
    unsigned state = 12345;
    for (std::size_t done = 0; done < bytes; done += block.size()) {
        for (auto& b : block) {
            state = state * 1103515245u + 12345u;
            b = static_cast<unsigned char>(state >> 16);
        }
        std::fwrite(block.data(), 1, std::min(block.size(), bytes - done), f);
    }
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv)
{
    // Positional arguments read with atoi, so text that is not a number gives 0.
    int proofers = argc > 1 ? std::atoi(argv[1]) : 200;
    int downloaders = argc > 2 ? std::atoi(argv[2]) : 20;
    std::size_t bigMb = argc > 3 ? std::size_t(std::atoi(argv[3])) : 200;
    constexpr int kPollsEach = 5;
    constexpr int kStartSpreadMs = 3000;  // real pollers spread over 120 s; this is denser
    constexpr int kPollGapMs = 500;
    constexpr std::size_t kAudioBytes = 8 * 1024 * 1024;

    test::ServiceFixture service(64);
    auto& store = service.store();
    std::printf("Setting up %d proofers and %d audio jobs of %zu MB...\n", proofers + downloaders, downloaders,
                kAudioBytes >> 20);
    {
        std::vector<std::thread> makers;
        std::atomic<int> next = 0;
        // Two threads share the atomic counter and together create proofers+downloaders+1
        // accounts: p0 up to p(proofers-1) poll, the next ones download, and the last is the big
        // download's user.
        for (int t = 0; t < 2; ++t)
            makers.emplace_back([&] {
                for (int i; (i = next++) < proofers + downloaders + 1;)
                    (void)store.addAccount(service::AccountKind::Proofer, "p" + std::to_string(i), "bench-password");
            });
        for (auto& t : makers)
            t.join();
    }
    for (int i = 0; i < downloaders; ++i)
        service.addJob("9", 100 + i, 1, 60, 50, i, kAudioBytes);

    // Each downloader takes its job first, so that polling proofers find "Nothing".
    std::vector<std::string> jobBodies;
    for (int i = 0; i < downloaders; ++i) {
        std::string user = "p" + std::to_string(proofers + i);
        bool failed = true;
        std::string answer = net::CurlPost(net::ServiceBaseUrl() + "/nextjob.php",
                                           credentials(user) + "&maxtime=999&iwantafile=true&minScore=-1&maxScore=101",
                                           &failed);
        // The answer's colon-separated fields give the depo and segment: "9:100:1:..." yields depo
        // "100" and segment "1".
        auto first = answer.find(':');
        auto second = answer.find(':', first + 1);
        auto third = answer.find(':', second + 1);
        jobBodies.push_back(credentials(user) + "&order=9&depo=" + answer.substr(first + 1, second - first - 1) +
                            "&segment=" + answer.substr(second + 1, third - second - 1) + "&what=AUDIO&starting_point=-1");
    }

    Latencies firstPoll, laterPolls, downloads;
    std::atomic<long long> downloadedBytes = 0;
    auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < proofers; ++i)
        threads.emplace_back([&, i] {
            std::string body = credentials("p" + std::to_string(i)) +
                               "&maxtime=999&iwantafile=true&minScore=-1&maxScore=101";
            // Pollers are not in step: each starts at its own moment of the first seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(i * kStartSpreadMs / std::max(1, proofers)));
            for (int poll = 0; poll < kPollsEach; ++poll) {
                auto t0 = Clock::now();
                bool failed = true;
                std::string answer = net::CurlPost(net::ServiceBaseUrl() + "/nextjob.php", body, &failed);
                (poll == 0 ? firstPoll : laterPolls).add(ms(Clock::now() - t0));
                if (failed || !answer.starts_with("Nothing"))
                    ++(poll == 0 ? firstPoll : laterPolls).errors;
                std::this_thread::sleep_for(std::chrono::milliseconds(kPollGapMs));
            }
        });
    test::TempDir downloadDir;
    for (int i = 0; i < downloaders; ++i)
        threads.emplace_back([&, i] {
            fs::path target = downloadDir / ("job" + std::to_string(i) + ".mp3");
            auto t0 = Clock::now();
            bool ok = net::CurlDownloadToFile(net::ServiceBaseUrl() + "/fileout.php", jobBodies[std::size_t(i)], target,
                                              nullptr, 3, nullptr, true);
            downloads.add(ms(Clock::now() - t0));
            std::error_code ec;
            // A download counts as an error unless it succeeds and the file has exactly the job's
            // 8 MiB.
            if (!ok || fs::file_size(target, ec) != kAudioBytes)
                ++downloads.errors;
            downloadedBytes += (long long)fs::file_size(target, ec);
        });
    for (auto& t : threads)
        t.join();
    // The wall time covers everything from the first thread's start to the last join, including
    // the staggered starts and the 500 ms gaps between polls, so the aggregate rate is spread over
    // all of it.
    double wall = ms(Clock::now() - started);
    std::printf("\nLoad: %d proofers x %d polls (starts spread over %d ms, %d ms apart), %d concurrent %zu MB "
                "downloads, %.1f s wall\n",
                proofers, kPollsEach, kStartSpreadMs, kPollGapMs, downloaders, kAudioBytes >> 20, wall / 1000);
    firstPoll.print("first poll (password checked)");
    laterPolls.print("later polls");
    downloads.print("audio downloads (whole file)");
    std::printf("aggregate download rate: %.1f MB/s\n", double(downloadedBytes) / (1 << 20) / (wall / 1000));

    // One big download: our client against the curl program, same request.
    fs::path bigSource = downloadDir / "big.source";
    writePattern(bigSource, bigMb << 20);
    auto id = store.addJob(service::JobSpec{"8", 999, 1, 60, 50, 1}, bigSource, bigSource);
    fs::remove(bigSource);
    std::string bigUser = "p" + std::to_string(proofers + downloaders);
    bool failed = true;
    net::CurlPost(net::ServiceBaseUrl() + "/query.php", "", &failed);  // warm the connection path
    // The big user asks for segment 1 of depo 999; rfind at position 0 is a prefix test, so the
    // answer must begin "8:999:1".
    std::string taken = net::WebFormPost("query.php", credentials(bigUser) + "&table=Segments&where=" +
                                                          net::encodeFormValue("DepoID = 999 AND SegmentNum = 1"));
    if (!id || taken.rfind("8:999:1", 0) != 0) {
        std::printf("could not set up the big download: %s\n", taken.c_str());
        return 1;
    }
    std::string body = credentials(bigUser) + "&order=8&depo=999&segment=1&what=AUDIO&starting_point=-1";
    fs::path bodyFile = downloadDir / "body.txt";
    // The body is written to a file so that curl sends exactly the same bytes through
    // --data-binary.
    test::writeText(bodyFile, body);
    // curl is given the shared test CA so that it accepts the service's certificate.
    std::string curlCommand = "curl -s -o '" + (downloadDir / "curl.out").string() + "' --cacert '" +
                              test::sharedTlsFiles().caFile().string() + "' --data-binary @'" + bodyFile.string() +
                              "' " + net::ServiceBaseUrl() + "/fileout.php";
    double bestOurs = 1e18, bestCurl = 1e18;
    // Each round runs our client first and then the curl program, and only the fastest time of
    // each is kept over the three rounds.
    for (int round = 0; round < 3; ++round) {
        fs::path ours = downloadDir / "ours.out";
        fs::remove(ours);
        auto t0 = Clock::now();
        bool ok = net::CurlDownloadToFile(net::ServiceBaseUrl() + "/fileout.php", body, ours, nullptr, 0, nullptr, false);
        double oursMs = ms(Clock::now() - t0);
        t0 = Clock::now();
        int rc = std::system(curlCommand.c_str());
        double curlMs = ms(Clock::now() - t0);
        // Both outputs must be exactly bigMb MiB, or the comparison stops.
        if (!ok || rc != 0 || fs::file_size(ours) != bigMb << 20 || fs::file_size(downloadDir / "curl.out") != bigMb << 20) {
            std::printf("big download failed (ours %d, curl %d)\n", ok, rc);
            return 1;
        }
        bestOurs = std::min(bestOurs, oursMs);
        bestCurl = std::min(bestCurl, curlMs);
    }
    // Rates are MiB per second; a ratio above 1 means CurlDownloadToFile was faster than the curl
    // program.
    double oursRate = double(bigMb) / (bestOurs / 1000), curlRate = double(bigMb) / (bestCurl / 1000);
    std::printf("\n%zu MB download, best of 3: CurlDownloadToFile %.0f MB/s (%.2f s), curl program %.0f MB/s (%.2f s), "
                "ratio %.2f\n",
                bigMb, oursRate, bestOurs / 1000, curlRate, bestCurl / 1000, oursRate / curlRate);
    return 0;
}
