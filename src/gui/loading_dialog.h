#pragma once
// CLoadingDlg: the small modeless window with a caption and a progress bar that
// long loads and whole-transcript passes show. Events are processed while it
// advances, so the main window keeps painting.
#include <QDialog>
#include <QElapsedTimer>

#include "support/progress.h"

class QLabel;
class QProgressBar;

namespace qm::gui {

class CLoadingDlg : public QDialog, public ProgressSink {
    Q_OBJECT
public:
    explicit CLoadingDlg(QWidget* parent = nullptr);
    void setCaption(const std::string& caption) override;
    void setProgress(long long done, long long total) override;
    QString caption() const;

private:
    void pump();
    QLabel* label_;
    QProgressBar* bar_;
    QElapsedTimer sincePump_;
};

}  // namespace qm::gui
