#include "gui/clips/export_job.h"

#include <QMetaObject>
#include <sys/resource.h>
#include <unistd.h>

#include "support/progress.h"
#include <tuple>

namespace qm::gui {

namespace {

constexpr int kExportNice = 5;

/// Progress as the export reports it; only the cancel request matters here,
/// the steps come through onStep.
class CancelFlagProgress final : public ProgressSink {
public:
    explicit CancelFlagProgress(const std::atomic<bool>& cancelled) : cancelled_(cancelled) {}
    void setCaption(const std::string&) override {}
    void setProgress(long long, long long) override {}
    bool cancelled() const override { return cancelled_; }

private:
    const std::atomic<bool>& cancelled_;
};

}  // namespace

ExportJob::Work ExportJob::clipExport(Transcript transcript, std::vector<Clip> clips, std::vector<REDACTION> regions,
                                     ExportOptions options)
{
    auto set = std::make_shared<std::tuple<Transcript, std::vector<Clip>, std::vector<REDACTION>, ExportOptions>>(
        std::move(transcript), std::move(clips), std::move(regions), std::move(options));
    return [set](ExportEnvironment& environment) {
        auto& [t, c, r, o] = *set;
        return exportClips(t, c, r, o, environment);
    };
}

ExportJob::ExportJob(Work work, QObject* parent) : QObject(parent), work_(std::move(work))
{
    qRegisterMetaType<qm::ExportStep>();
    qRegisterMetaType<qm::ExportReport>();
}

ExportJob::~ExportJob()
{
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join();
}

void ExportJob::start()
{
    if (running_)
        return;
    running_ = true;
    worker_ = std::thread([this] { run(); });
}

void ExportJob::run()
{
    // ffmpeg can take every core; started from this thread at a slightly lower
    // priority, it leaves the window's thread room to answer at once. On
    // Linux the nice value is per thread and children inherit it.
    (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), kExportNice);
    CancelFlagProgress progress(cancelled_);
    ExportEnvironment environment;
    environment.progress = &progress;
    environment.onStep = [this](const ExportStep& step) {
        QMetaObject::invokeMethod(this, [this, step] { emit stepStarted(step); }, Qt::QueuedConnection);
    };
    environment.whileWaiting = [this] { return !cancelled_.load(); };
    auto result = work_(environment);
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(result)] {
            running_ = false;
            if (worker_.joinable())
                worker_.join();
            if (result)
                emit finished(*result);
            else
                emit failedToStart(QString::fromStdString(result.error().message));
        },
        Qt::QueuedConnection);
}

}  // namespace qm::gui
