// Getting work from the reference service: the budget, resuming downloads,
// faults on the way, the poller, and opening the next job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/preferences.h"
#include "net/http_client.h"
#include "proofing/job_fetcher.h"
#include "proofing/job_poller.h"
#include "proofing/proofing_settings.h"
#include "scripted_dialogs.h"
#include "service_fixture.h"
#include "support/registry.h"

using namespace qm;
using namespace qm::proofing;
using namespace std::chrono_literals;
using test::ServiceFixture;
namespace fs = std::filesystem;

namespace {

// The fixture gives each test a fresh service, a client logged in as the proofer, a prompt that
// records messages, and a fetcher over the service's work directory.
class FetchTest : public ::testing::Test {
protected:
    FetchTest() { client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword}); }
    // The post timeout is global, and one test lowers it, so the destructor puts it back to 10 s.
    ~FetchTest() override { net::setPostTimeout(10s); }

    ServiceFixture service;
    ProofingClient client;
    test::RecordingPrompt prompt;
    JobFetcher fetcher{client, WorkDirectory(service.workDir()), prompt};
};

}  // namespace

TEST_F(FetchTest, NothingLeavesTheBudgetAlone)
{
    // With no jobs, the fetch still starts, asks once with the full budget of 999, and shows no
    // message.
    auto outcome = fetcher.getNextJobs(FetchRequest{});
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.jobsFetched, 0);
    EXPECT_EQ(outcome.maxTimesAsked, (std::vector<long long>{999}));
    EXPECT_TRUE(prompt.all.empty());
}

TEST_F(FetchTest, BudgetShrinksByEachJobAndEveryFileArrives)
{
    std::vector<long long> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(service.addJob("7", 12, i + 1, 400, 80 + i, 5 + i, 20000 + i));
    // With jobs of 400 each, the budget goes 999, then 599, then 199. A third job no longer fits
    // in 199, so only two are fetched.
    auto outcome = fetcher.getNextJobs(FetchRequest{});
    EXPECT_EQ(outcome.jobsFetched, 2);
    EXPECT_EQ(outcome.maxTimesAsked, (std::vector<long long>{999, 599, 199}));
    for (int i = 0; i < 2; ++i) {
        std::string base = "7_12_" + std::to_string(5 + i);
        // Each fetched job's audio must match byte for byte. Its .dat holds the segment, the
        // length and the score, separated by spaces.
        EXPECT_EQ(test::sha256OfFile(service.workDir() / (base + ".mp3")), test::sha256OfFile(service.jobAudio(ids[i])));
        EXPECT_TRUE(test::readText(service.workDir() / (base + ".xml")).starts_with("<Deposition>"));
        EXPECT_EQ(test::readText(service.workDir() / (base + ".dat")), std::to_string(i + 1) + " 400 " + std::to_string(80 + i));
    }
    EXPECT_FALSE(fs::exists(service.workDir() / "7_12_7.xml"));
}

TEST_F(FetchTest, ScoreWindowIsHonoured)
{
    service.addJob("7", 12, 1, 60, 40, 5);
    service.addJob("7", 12, 2, 60, 95, 6);
    // A score window of 90 to 100 keeps the job scored 95 and skips the one scored 40.
    auto outcome = fetcher.getNextJobs(FetchRequest{999, 90, 100});
    ASSERT_EQ(outcome.jobsFetched, 1);
    EXPECT_EQ(outcome.jobs[0].segment, "2");
}

TEST_F(FetchTest, CutDownloadResumesAtTheNextFetch)
{
    long long id = service.addJob("7", 12, 1, 300, 80, 5, 1500000);
    {
        // The proxy cuts the transfer after 400000 bytes. The fetch then reports the resume, and
        // the part already downloaded stays on disk.
        test::FaultyProxy proxy(service.port());
        proxy.cutAfter(400000);
        service.useProxy(proxy);
        auto first = fetcher.getNextJobs(FetchRequest{});
        EXPECT_EQ(first.jobsFetched, 0);
        ASSERT_FALSE(first.errors.empty());
        EXPECT_NE(first.errors[0].find("resumes at the next fetch"), std::string::npos) << first.errors[0];
    }
    auto partial = fs::file_size(service.workDir() / "7_12_5.mp3");
    EXPECT_GT(partial, 0u);
    EXPECT_LT(partial, 1500000u);

    test::FaultyProxy counting(service.port());
    service.useProxy(counting);
    auto second = fetcher.getNextJobs(FetchRequest{});
    EXPECT_EQ(second.jobsFetched, 1);
    EXPECT_EQ(test::sha256OfFile(service.workDir() / "7_12_5.mp3"), test::sha256OfFile(service.jobAudio(id)));
    // Only the missing part travelled the second time.
    EXPECT_LT(counting.bytesToClient(), 1500000 - (long long)partial + 100000);
}

TEST_F(FetchTest, RefusedFileLeavesNothingBehind)
{
    service.addJob("7", 12, 1, 300, 80, 5);
    // Not assigned to this proofer: the service answers "DNE:".
    ProofJob other{"7", "12", "1", 300, 80, "5"};
    fs::create_directories(service.workDir());
    fs::path target = service.workDir() / "7_12_5.xml";
    std::string errors;
    // A refused download returns false, passes on the service's DNE: answer in errors, and leaves
    // no target file.
    EXPECT_FALSE(client.downloadJobFile(other, JobFile::Transcript, target, nullptr, 0, &errors));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_NE(errors.find("DNE:"), std::string::npos);
}

TEST_F(FetchTest, SlowServiceTimesOutWithoutLosingWork)
{
    service.addJob("7", 12, 1, 300, 80, 5);
    ASSERT_EQ(fetcher.getNextJobs(FetchRequest{}).jobsFetched, 1);
    auto before = test::sha256OfFile(service.workDir() / "7_12_5.mp3");

    service.addJob("7", 13, 1, 300, 80, 6);
    test::FaultyProxy proxy(service.port());
    proxy.delayAnswers(1500);
    service.useProxy(proxy);
    net::setPostTimeout(500ms);
    // The answers are delayed 1500 ms, past the 500 ms timeout. The request is the poller's kind,
    // so the timeout comes back as one error with no message box. The audio fetched earlier must
    // be untouched.
    auto outcome = fetcher.getNextJobs(FetchRequest{999, -1, 101, {}, {}, true});
    EXPECT_EQ(outcome.jobsFetched, 0);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_NE(outcome.errors[0].find("did not answer in time"), std::string::npos);
    EXPECT_TRUE(prompt.all.empty());  // the poller does not interrupt with a message box
    EXPECT_EQ(test::sha256OfFile(service.workDir() / "7_12_5.mp3"), before);
}

TEST_F(FetchTest, OnlyOneFetchRunsAndThePollerStopsWithinASecond)
{
    service.addJob("7", 12, 1, 300, 80, 5, 400000);
    test::FaultyProxy proxy(service.port());
    proxy.delayAnswers(30000);  // every answer hangs: the fetch blocks
    service.useProxy(proxy);

    std::atomic<int> fetches = 0;
    // The poller is given a fetch callback, a cancel callback, and no countdown callback. Every
    // answer hangs for 30 s, so the one fetch blocks until it is cancelled.
    JobPoller poller({[&] {
                          ++fetches;
                          fetcher.getNextJobs(FetchRequest{999, -1, 101, {}, {}, true});
                      },
                      [&] { fetcher.cancel(); }, nullptr});
    ASSERT_TRUE(poller.start());
    // A second start is refused while the poller is running.
    EXPECT_FALSE(poller.start());
    std::thread worker([&] { poller.run(); });
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(fetcher.busy());
    // While the poller's fetch is busy, a direct fetch is refused and does not start.
    EXPECT_FALSE(fetcher.getNextJobs(FetchRequest{}).started);  // a second fetch is refused

    auto asked = std::chrono::steady_clock::now();
    poller.stop();
    worker.join();
    // stop must end the blocked fetch through fetcher.cancel well within a second. Exactly one
    // fetch must have run.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);
    EXPECT_EQ(fetches.load(), 1);
    EXPECT_FALSE(fetcher.busy());
    EXPECT_EQ(JobPoller::countdownTitle("Quillmark", 119), "Quillmark -- Polling for jobs in 119 seconds . . .");
}

TEST_F(FetchTest, PollerCountsDownAndFetchesEveryPeriod)
{
    std::atomic<int> fetches = 0;
    std::mutex mutex;
    std::vector<int> countdown;
    std::atomic<std::size_t> ticks = 0;
    // With a period of 3 and a 10 ms tick, the countdown goes 2, 1, then back to 3, with fetches
    // in between.
    JobPoller poller({[&] { ++fetches; }, nullptr,
                      [&](int left) {
                          std::lock_guard lock(mutex);
                          countdown.push_back(left);
                          ++ticks;
                      }},
                     3, 10ms);
    ASSERT_TRUE(poller.start());
    std::thread worker([&] { poller.run(); });
    // The callback runs on the worker thread, so ticks is atomic and countdown is guarded by the
    // mutex. The list is read only after join.
    while (ticks < 7)
        std::this_thread::sleep_for(5ms);
    poller.stop();
    worker.join();
    EXPECT_EQ(std::vector<int>(countdown.begin(), countdown.begin() + 6), (std::vector<int>{2, 1, 3, 2, 1, 3}));
    EXPECT_GE(fetches.load(), 3);
}

TEST_F(FetchTest, WavConversionKeepsTheMp3Name)
{
    fs::path mp3 = service.dir() / "tone.mp3";
    ASSERT_EQ(std::system(("ffmpeg -v quiet -f lavfi -i sine=frequency=440:duration=1 -y '" + mp3.string() + "'").c_str()), 0);
    // The job is added straight to the store, with the same tone as both of its files.
    auto added = service.store().addJob(service::JobSpec{"7", 12, 1, 1, 80, 5}, service.dir() / "tone.mp3",
                                        service.dir() / "tone.mp3");
    ASSERT_TRUE(added);
    // With WAVProof set, the audio arrives as WAV (a RIFF header) under the .mp3 name, and no
    // .mp3.wav file is left over.
    WriteRegistryValue(ProductKey + "\\WAVProof", "1");
    ASSERT_EQ(fetcher.getNextJobs(FetchRequest{}).jobsFetched, 1) << (prompt.all.empty() ? "" : prompt.all[0]);
    std::string audio = test::readText(service.workDir() / "7_12_5.mp3");
    EXPECT_TRUE(audio.starts_with("RIFF")) << audio.substr(0, 4);
    EXPECT_FALSE(fs::exists(service.workDir() / "7_12_5.mp3.wav"));
}

TEST_F(FetchTest, ForcedDepositionFetchesOnlyThatJob)
{
    service.addJob("7", 12, 1, 60, 80, 5);
    service.addJob("7", 12, 2, 60, 80, 6);
    // The forced depo and segment pick out only 12_2, and the prompt names it.
    WriteRegistryValue(ProductKey + "\\ForceProofDepo", "12");
    WriteRegistryValue(ProductKey + "\\ForceProofSegment", "2");
    auto outcome = fetcher.getNextJobs(FetchRequest{});
    ASSERT_EQ(outcome.jobsFetched, 1);
    EXPECT_EQ(outcome.jobs[0].segment, "2");
    ASSERT_FALSE(prompt.all.empty());
    EXPECT_EQ(prompt.all[0], "Forcing download of 12_2");
}

TEST(WorkFolder, NextUnworkedJob)
{
    test::TempDir dir;
    WorkDirectory work(dir.path());
    // An empty folder gives kNoJobsMessage. A folder holding only proofed files gives
    // kNoUnworkedJobsMessage.
    EXPECT_EQ(work.nextUnworkedJob(false).error().message, kNoJobsMessage);
    test::writeText(dir / "7_12_5_p.xml", "x");
    EXPECT_EQ(work.nextUnworkedJob(false).error().message, kNoUnworkedJobsMessage);
    // A transcript whose _p.xml already exists does not count as unworked.
    test::writeText(dir / "7_12_5.xml", "x");
    EXPECT_EQ(work.nextUnworkedJob(false).error().message, kNoUnworkedJobsMessage);
    test::writeText(dir / "7_12_6.xml", "x");
    // 7_12_6 has no proofed file, so it is next. The argument picks its media name: .mpg for true
    // and .mp3 for false.
    auto next = work.nextUnworkedJob(true);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->transcript, dir / "7_12_6.xml");
    EXPECT_EQ(next->media, dir / "7_12_6.mpg");
    EXPECT_EQ(work.nextUnworkedJob(false)->media, dir / "7_12_6.mp3");
}
