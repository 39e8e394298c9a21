/*
 * Runs the polling loop. Each pass of run() either fetches (when the counter is 0) or counts down,
 * then sleeps one tick on wake_, which stop() can interrupt. With a period of 120 the countdown
 * shows 119 down to 1, then 120 just before the next fetch.
 */
#include "proofing/job_poller.h"

#include <string>

namespace qm::proofing {

JobPoller::JobPoller(Hooks hooks, int periodSeconds, std::chrono::milliseconds tick)
    : hooks_(std::move(hooks)), period_(periodSeconds), tick_(tick)
{
}

bool JobPoller::start()
{
    bool expected = false;
    // Only the caller that turns the flag from false to true gets true.
    return polling_.compare_exchange_strong(expected, true);
}

void JobPoller::run()
{
    int counter = 0;
    while (polling_) {
        if (counter == 0 && hooks_.fetch)
            hooks_.fetch();
        // period_ must be at least 1, since it is the divisor.
        counter = (counter + 1) % period_;
        if (!polling_)
            break;
        if (hooks_.countdown)
            hooks_.countdown(period_ - counter);
        std::unique_lock lock(mutex_);
        wake_.wait_for(lock, tick_, [this] { return !polling_; });
    }
}

void JobPoller::stop()
{
    {
        std::lock_guard lock(mutex_);
        // The flag is set under the mutex so a waiter that is checking its predicate cannot miss
        // the change.
        polling_ = false;
    }
    wake_.notify_all();
    if (hooks_.cancelFetch)
        hooks_.cancelFetch();
}

std::string JobPoller::countdownTitle(const std::string& baseTitle, int secondsLeft)
{
    return baseTitle + " -- Polling for jobs in " + std::to_string(secondsLeft) + " seconds . . .";
}

}  // namespace qm::proofing
