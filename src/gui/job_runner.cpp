#include "gui/job_runner.h"

namespace qm::gui {

JobRunner::~JobRunner()
{
    cancelAll();
    for (auto& job : jobs_)
        if (job->thread.joinable()) job->thread.join();
}

std::shared_ptr<JobProgress> JobRunner::currentProgress() const
{
    return jobs_.empty() ? nullptr : jobs_.front()->progress;
}

void JobRunner::cancelAll()
{
    for (auto& job : jobs_) job->progress->cancel();
}

void JobRunner::finish(const std::shared_ptr<Job>& job)
{
    // The worker has queued this call as its last act; joining waits for its return.
    if (job->thread.joinable()) job->thread.join();
    jobs_.remove(job);
    if (jobs_.empty()) emit busyChanged(false);
}

}  // namespace qm::gui
