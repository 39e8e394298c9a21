/*
 * Runs the window that shows a clip export's progress. The constructor makes one line per step
 * name, stepStarted marks the current step and its clip number, and renderSteps redraws the whole
 * rich-text label after each change. A 250 ms timer refreshes the elapsed time until endRun, which
 * finished and failedToStart both call, stops it, turns Cancel into Close and shows the summary.
 * While running_ is set, Escape and the close box are refused and Cancel only emits
 * cancelRequested, so the window stays open until the export reports back.
 */
#include "gui/clips/export_progress_dlg.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace qm::gui {

namespace {

// Formats milliseconds as zero-padded hours:minutes:seconds, e.g. 3725500 ms gives s = 3725, so
// "01:02:05". Hours do not wrap at 24, and the width of 2 is only a minimum.
QString elapsedText(qint64 ms)
{
    qint64 s = ms / 1000;
    return QString("%1:%2:%3")
        .arg(s / 3600, 2, 10, QChar('0'))
        .arg(s / 60 % 60, 2, 10, QChar('0'))
        .arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

CExportProgressDlg::CExportProgressDlg(const std::vector<std::string>& stepNames, int clipCount,
                                       const std::filesystem::path& outputFolder, QWidget* parent)
    : QDialog(parent), clipCount_(clipCount), folder_(outputFolder)
{
    setWindowTitle("Exporting Clips");
    setObjectName("CExportProgressDlg");
    setModal(false);
    // Lines keep the given order, and each starts with clip number 0 until its step begins.
    for (const std::string& name : stepNames)
        steps_.push_back({name, 0});

    stepsLabel_ = new QLabel(this);
    stepsLabel_->setObjectName("exportSteps");
    stepsLabel_->setTextFormat(Qt::RichText);
    elapsedLabel_ = new QLabel(this);
    elapsedLabel_->setObjectName("exportElapsed");
    auto* note = new QLabel("Exports can take a long time, depending on the length of the clips. They are "
                            "fastest with the media on a local hard drive.",
                            this);
    note->setWordWrap(true);
    summary_ = new QPlainTextEdit(this);
    summary_->setObjectName("exportSummary");
    summary_->setReadOnly(true);
    summary_->setVisible(false);
    summary_->setMinimumHeight(140);

    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("exportCancel");
    openFolder_ = new QPushButton("Open Folder", this);
    openFolder_->setObjectName("exportOpenFolder");
    openFolder_->setVisible(false);
    // One button serves as Cancel and as Close. While running, it disables itself so the cancel
    // request goes out once. After endRun it is enabled again as "Close", and the same click
    // closes the window.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (running_) {
            cancel_->setEnabled(false);
            cancel_->setText("Cancelling...");
            emit cancelRequested();
        } else {
            close();
        }
    });
    connect(openFolder_, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder_.string()))); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(openFolder_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(stepsLabel_);
    layout->addWidget(elapsedLabel_);
    layout->addWidget(note);
    layout->addWidget(summary_, 1);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // The clock starts when the dialog is built, so the elapsed time counts from its creation.
    elapsed_.start();
    elapsedTimer_.setInterval(250);
    connect(&elapsedTimer_, &QTimer::timeout, this, &CExportProgressDlg::updateElapsed);
    elapsedTimer_.start();
    // First draw, with no step current (current_ is -1), so no line is bold.
    renderSteps();
    updateElapsed();
}

void CExportProgressDlg::stepStarted(const ExportStep& step)
{
    // Matches by name. If a name is listed twice, both lines get the clip number and the later one
    // becomes current. An unknown name changes no line.
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i].name == step.name) {
            current_ = int(i);
            steps_[i].clipNumber = step.clipNumber;
        }
    }
    // A count of 0 or less keeps the previous count, so a step without a count does not blank the
    // total.
    clipCount_ = step.clipCount > 0 ? step.clipCount : clipCount_;
    renderSteps();
}

QString CExportProgressDlg::stepsText() const { return stepsLabel_->text(); }

QString CExportProgressDlg::summaryText() const { return summary_->toPlainText(); }

void CExportProgressDlg::renderSteps()
{
    QStringList lines;
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        // Every line shows a clip number of at least 1, even a step that has not started yet.
        ExportStep step{steps_[i].name, std::max(1, steps_[i].clipNumber), clipCount_};
        // The combining step always gets clip number 0, whatever it reported.
        if (step.name == kStepCombiningClips)
            step.clipNumber = 0;
        // The whole line is HTML-escaped, so the "[>]" survives in the rich-text label. The
        // literal Done line is therefore written already escaped as "[&gt;]".
        QString line = QString::fromStdString("[>] " + step.text()).toHtmlEscaped();
        // Bold marks the current step only while running. Once done_ is set, every line is plain.
        if (!done_ && int(i) == current_)
            line = "<b>" + line + "</b>";
        lines << line;
    }
    if (done_)
        lines << "[&gt;] Done!";
    stepsLabel_->setText(lines.join("<br>"));
}

void CExportProgressDlg::updateElapsed()
{
    elapsedLabel_->setText("Elapsed Time:  " + elapsedText(elapsed_.elapsed()));
}

void CExportProgressDlg::endRun()
{
    // running_ is cleared first, so the later Close click, Escape and the close box all reach
    // QDialog.
    running_ = false;
    done_ = true;
    elapsedTimer_.stop();
    updateElapsed();
    renderSteps();
    cancel_->setEnabled(true);
    cancel_->setText("Close");
    summary_->setVisible(true);
    // Room for the summary, which may name many files and ffmpeg's last lines.
    resize(std::max(width(), 560), std::max(height(), 440));
}

// Lists files per clip in report order, then the combined file if there is one. The count uses the
// singular only for exactly 1. Notes, failures and the ffmpeg log path each follow only when
// present.
std::string CExportProgressDlg::summaryOf(const ExportReport& report)
{
    std::string text;
    if (report.cancelled)
        text += "The export was cancelled; unfinished files were removed.\n\n";
    std::vector<std::filesystem::path> files;
    for (const ClipExportResult& clip : report.clips)
        files.insert(files.end(), clip.files.begin(), clip.files.end());
    if (report.combinedPath)
        files.push_back(*report.combinedPath);
    text += "Written (" + std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") + "):\n";
    for (const auto& file : files)
        text += "    " + file.filename().string() + "\n";
    for (const std::string& note : report.notes)
        text += "\n" + note + "\n";
    if (!report.failures.empty()) {
        text += "\nFailed:\n";
        for (const ExportFailure& failure : report.failures)
            text += failure.describe() + "\n";
    }
    if (!report.processLogPath.empty())
        text += "\nThe ffmpeg log is " + report.processLogPath.string() + "\n";
    return text;
}

void CExportProgressDlg::finished(const ExportReport& report)
{
    endRun();
    summary_->setPlainText(QString::fromStdString(summaryOf(report)));
    openFolder_->setVisible(true);
    // Cancellation takes precedence: a cancelled export with failures is still titled "Export
    // Cancelled".
    setWindowTitle(report.cancelled           ? "Export Cancelled"
                   : report.failures.empty() ? "Export Finished"
                                             : "Export Finished With Errors");
}

// Open Folder stays hidden here, since the export never started.
void CExportProgressDlg::failedToStart(const std::string& message)
{
    endRun();
    summary_->setPlainText(QString::fromStdString(message));
    setWindowTitle("Export Failed");
}

void CExportProgressDlg::reject()
{
    // Escape while the export runs would hide the only way to cancel it.
    if (!running_)
        QDialog::reject();
}

// Refuses the title-bar close while the export runs, for the same reason reject refuses Escape.
void CExportProgressDlg::closeEvent(QCloseEvent* event)
{
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace qm::gui
