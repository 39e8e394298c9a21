#pragma once
// A clip export as a background job: the export runs on a worker thread over
// its own copy of the transcript, the clips and the regions (the work function
// holds them), so the window stays usable and later edits cannot reach the
// running export. Steps and the result come back on the main thread as
// signals; cancel() stops the running ffmpeg at once and the export removes
// what it had not finished.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "export/clip_export.h"

namespace qm::gui {

class ExportJob : public QObject {
    Q_OBJECT
public:
    /// The export to run; called once, on the worker thread.
    using Work = std::function<Result<ExportReport>(ExportEnvironment&)>;
    explicit ExportJob(Work work, QObject* parent = nullptr);
    /// The clip export of `options` over copies of the working set.
    static Work clipExport(Transcript transcript, std::vector<Clip> clips, std::vector<REDACTION> regions,
                           ExportOptions options);
    /// Cancels a running export and waits for its thread.
    ~ExportJob() override;

    void start();
    void cancel() { cancelled_ = true; }
    bool running() const { return running_; }

signals:
    void stepStarted(const qm::ExportStep& step);
    /// The report, or why the export could not start.
    void finished(const qm::ExportReport& report);
    void failedToStart(const QString& message);

private:
    void run();

    Work work_;  ///< used by the worker only while it runs
    std::atomic<bool> cancelled_{false};  ///< set on the main thread, read by the worker
    bool running_ = false;                ///< main thread only
    std::thread worker_;
};

}  // namespace qm::gui

Q_DECLARE_METATYPE(qm::ExportStep)
Q_DECLARE_METATYPE(qm::ExportReport)
