#pragma once
/// The job poller: while polling, runs a fetch every `period` seconds and
/// counts down once a second in between. The caller runs run() on a worker
/// thread of its own; stop() from any thread ends it within a second (it also
/// cancels a fetch that is running) without killing the thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace qm::proofing {

class JobPoller {
public:
    struct Hooks {
        std::function<void()> fetch;                   ///< GetNextJobs(fromPoller = true)
        std::function<void()> cancelFetch;             ///< ends a running fetch early
        std::function<void(int secondsLeft)> countdown;  ///< " -- Polling for jobs in N seconds . . ."
    };

    explicit JobPoller(Hooks hooks, int periodSeconds = 120,
                       std::chrono::milliseconds tick = std::chrono::milliseconds(1000));

    /// Sets the polling flag; false when already polling (then run() must not be called).
    bool start();
    /// The polling loop; returns once stop() was called.
    void run();
    void stop();
    bool polling() const { return polling_; }

    /// The title while polling: base + " -- Polling for jobs in " + seconds + " seconds . . .".
    static std::string countdownTitle(const std::string& baseTitle, int secondsLeft);

private:
    Hooks hooks_;
    const int period_;
    const std::chrono::milliseconds tick_;
    std::atomic<bool> polling_ = false;
    std::mutex mutex_;  // with wake_, lets stop() end the wait at once
    std::condition_variable wake_;
};

}  // namespace qm::proofing
