#pragma once
// Long work off the window's thread. A job runs on a worker thread of its
// own with a JobProgress; its result comes back to the main thread as a
// queued call, where `done` uses it. No handler waits for a job or pumps
// events: the window stays responsive while the job runs.
//
// The work must not touch widgets or anything the main thread changes
// meanwhile: it gets its inputs by value (or a private copy) and returns its
// result. Destroying the runner cancels every job and waits for its thread;
// results that arrive after that are dropped.
#include <QObject>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "support/job_progress.h"

namespace qm::gui {

class JobRunner : public QObject {
    Q_OBJECT
public:
    explicit JobRunner(QObject* parent = nullptr) : QObject(parent) {}
    ~JobRunner() override;

    /// Starts `work(progress)` on a worker thread; `done(result)` runs on the
    /// main thread once it returns (also when it was cancelled: the work
    /// decides what a cancelled result says).
    template <class R>
    std::shared_ptr<JobProgress> start(const QString& name, std::function<R(ProgressSink&)> work,
                                       std::function<void(R)> done)
    {
        auto progress = std::make_shared<JobProgress>();
        auto job = std::make_shared<Job>();
        job->name = name;
        job->progress = progress;
        jobs_.push_back(job);
        job->thread = std::thread([this, job, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<R>(work(*job->progress));
            QMetaObject::invokeMethod(
                this, [this, job, result, done = std::move(done)] {
                    finish(job);
                    done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
        emit busyChanged(true);
        return progress;
    }

    bool busy() const { return !jobs_.empty(); }
    /// The progress of the oldest running job; null when none runs.
    std::shared_ptr<JobProgress> currentProgress() const;
    /// Asks every running job to stop.
    void cancelAll();

signals:
    void busyChanged(bool busy);

private:
    struct Job {
        QString name;
        std::shared_ptr<JobProgress> progress;
        std::thread thread;
    };
    void finish(const std::shared_ptr<Job>& job);

    std::list<std::shared_ptr<Job>> jobs_;
};

}  // namespace qm::gui
