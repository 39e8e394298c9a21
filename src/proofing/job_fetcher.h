#pragma once
/// The job fetch loop: ask the service for jobs within a time budget and
/// download each (".dat", transcript, audio with resume, optional WAV). At
/// most one fetch runs at a time, whoever starts it; cancel() ends a running
/// fetch within about a second, leaving what arrived for the next fetch.
/// Messages go to the prompt on the fetching thread; a GUI prompt hands them
/// to its window's thread.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "proofing/proofing_client.h"
#include "proofing/work_directory.h"
#include "support/progress.h"
#include "support/user_prompt.h"

namespace qm::proofing {

/// What the job dialog (CJobLength) decided.
struct FetchRequest {
    long long budget = 999;  ///< seconds of audio wanted; -1 asks for polling
    int minScore = -1;
    int maxScore = 101;
    std::string chosenDepo;     ///< a row double-clicked in the dialog
    std::string chosenSegment;
    bool fromPoller = false;
};

struct FetchOutcome {
    bool started = false;   ///< false when another fetch was running
    int jobsFetched = 0;
    std::vector<ProofJob> jobs;
    std::vector<std::string> errors;  ///< one text per failure, already shown through the prompt
    /// The budget each "/nextjob.php" request carried, in order.
    std::vector<long long> maxTimesAsked;
};

/// Runs ffmpeg for the WAV conversion (replaceable in tests).
using WavConverter = std::function<Status(const std::filesystem::path& mp3)>;

class JobFetcher {
public:
    JobFetcher(ProofingClient& client, WorkDirectory work, UserPrompt& prompt);

    /// GetNextJobs: the loop for one request. Blocks; run it on a worker thread.
    FetchOutcome getNextJobs(const FetchRequest& request, ProgressSink& progress = noProgress());

    /// Downloads one job as it arrives: ".dat", transcript, audio, WAV.
    /// False when a download failed (what arrived stays for the next fetch).
    bool receiveJob(const ProofJob& job, ProgressSink& progress, std::vector<std::string>& errors);

    void cancel() { cancel_ = true; }
    bool busy() const { return busy_; }
    void setWavConverter(WavConverter converter) { convert_ = std::move(converter); }

private:
    ProofingClient& client_;
    WorkDirectory work_;
    UserPrompt& prompt_;
    WavConverter convert_;
    std::atomic<bool> busy_ = false;    // set by the one running fetch
    std::atomic<bool> cancel_ = false;  // set by any thread, read by the fetch and its transfers
};

}  // namespace qm::proofing
