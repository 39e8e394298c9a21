#pragma once
// CLoadingDlg: the small modeless window with a caption and a progress bar that
// long loads and whole-transcript passes show. Background jobs are shown with
// showState and can be cancelled. As a ProgressSink it only records what it is
// told: it never processes events, so no handler runs inside another.
#include <QDialog>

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
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancel_ = nullptr;
};

}  // namespace qm::gui
