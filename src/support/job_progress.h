#pragma once
/// The progress of a job running on a worker thread, as the window reads it:
/// the worker reports through the ProgressSink side, the main thread polls
/// caption and position and may ask the job to stop. Every member is safe to
/// use from both threads.
#include <atomic>
#include <mutex>
#include <string>

#include "support/progress.h"

namespace qm {

class JobProgress final : public ProgressSink {
public:
    // Worker side.
    void setCaption(const std::string& caption) override
    {
        std::lock_guard lock(mutex_);
        caption_ = caption;
    }
    void setProgress(long long done, long long total) override
    {
        done_ = done;
        total_ = total;
    }
    bool cancelled() const override { return cancelled_; }

    // Main-thread side.
    void cancel() { cancelled_ = true; }
    std::string caption() const
    {
        std::lock_guard lock(mutex_);
        return caption_;
    }
    long long done() const { return done_; }
    long long total() const { return total_; }

private:
    mutable std::mutex mutex_;  ///< guards caption_
    std::string caption_;
    std::atomic<long long> done_{0};
    std::atomic<long long> total_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace qm
