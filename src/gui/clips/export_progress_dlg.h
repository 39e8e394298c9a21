#pragma once
// CExportProgressDlg: the modeless window of a running clip export. One line
// per step ("[>] Exporting clips (2 / 3)"), the current one in bold, the
// elapsed time, Cancel while it runs; at the end "[>] Done!" and a summary of
// what was written and what failed, with a button that opens the folder.
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "export/clip_export.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace qm::gui {

class CExportProgressDlg : public QDialog {
    Q_OBJECT
public:
    CExportProgressDlg(const std::vector<std::string>& stepNames, int clipCount,
                       const std::filesystem::path& outputFolder, QWidget* parent = nullptr);

    /// A step begins: its line shows the clip number and turns bold.
    void stepStarted(const ExportStep& step);
    /// The export ended: the steps show plain, "[>] Done!" follows, the
    /// summary lists the files and the failures.
    void finished(const ExportReport& report);
    /// The export could not start (no ffmpeg, ...): the reason shows.
    void failedToStart(const std::string& message);

    bool isRunning() const { return running_; }
    QString stepsText() const;
    QString summaryText() const;
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* openFolderButton() const { return openFolder_; }

    /// What the summary says about a finished export.
    static std::string summaryOf(const ExportReport& report);

signals:
    /// The user pressed Cancel while the export runs.
    void cancelRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void renderSteps();
    void updateElapsed();
    void endRun();

    struct StepLine {
        std::string name;
        int clipNumber = 0;
    };
    std::vector<StepLine> steps_;
    int clipCount_;
    int current_ = -1;
    bool done_ = false;
    bool running_ = true;
    std::filesystem::path folder_;
    QLabel* stepsLabel_;
    QLabel* elapsedLabel_;
    QPlainTextEdit* summary_;
    QPushButton* cancel_;
    QPushButton* openFolder_;
    QElapsedTimer elapsed_;
    QTimer elapsedTimer_;
};

}  // namespace qm::gui
