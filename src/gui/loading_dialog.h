#pragma once
// CLoadingDlg: the small modeless window with a caption and a progress bar that
// long loads and whole-transcript passes show. Work done on the window's
// thread reports through ProgressSink, which processes events while it
// advances so the main window keeps painting; background jobs are shown with
// showState, which only draws, and can be cancelled.
#include <QDialog>
#include <QElapsedTimer>

#include "support/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qm::gui {

class CLoadingDlg : public QDialog, public ProgressSink {
    Q_OBJECT
public:
    explicit CLoadingDlg(QWidget* parent = nullptr);
    void setCaption(const std::string& caption) override;
    void setProgress(long long done, long long total) override;
    QString caption() const;
    /// Shows a background job's state; nothing is processed.
    void showState(const std::string& caption, long long done, long long total);
    /// Offers a Cancel button, which emits cancelRequested.
    void setCancellable(bool cancellable);

signals:
    void cancelRequested();

private:
    void pump();
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_ = nullptr;
    QElapsedTimer sincePump_;
};

}  // namespace qm::gui
