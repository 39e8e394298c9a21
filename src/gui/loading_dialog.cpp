/*
 * Implements the loading window: a caption above a 0–100 progress bar, shown on the first caption
 * or state and never hidden here. setCaption and setProgress serve as the ProgressSink of work
 * that reports progress. showState draws a background job's state in one call. setCancellable adds
 * a Cancel button the first time it is needed.
 */
#include "gui/loading_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::gui {

CLoadingDlg::CLoadingDlg(QWidget* parent) : QDialog(parent), label_(new QLabel(this)), bar_(new QProgressBar(this))
{
    setWindowTitle("Loading");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    bar_->setRange(0, 100);
    setMinimumWidth(320);
}

void CLoadingDlg::setCaption(const std::string& caption)
{
    label_->setText(QString::fromStdString(caption));
    bar_->setValue(0);
    if (!isVisible()) show();
}

void CLoadingDlg::setProgress(long long done, long long total)
{
    // Clamped to 0..100, and 0 for an empty total. For example, 250 of 1000 gives 25, and 1200 of
    // 1000 gives 100. The product is taken in long long before dividing.
    int percent = total > 0 ? int(100 * std::min(done, total) / total) : 0;
    // Only drawn state: nothing is processed here, so no handler runs
    // inside the work that reports (the window paints once it returns).
    if (percent != bar_->value()) bar_->setValue(percent);
}

QString CLoadingDlg::caption() const { return label_->text(); }

void CLoadingDlg::showState(const std::string& caption, long long done, long long total)
{
    QString text = QString::fromStdString(caption);
    if (label_->text() != text) label_->setText(text);
    bar_->setValue(total > 0 ? int(100 * std::min(done, total) / total) : 0);
    if (!isVisible()) show();
}

void CLoadingDlg::setCancellable(bool cancellable)
{
    // The button is created once and afterwards only shown or hidden, so repeated calls add no
    // second button or connection.
    if (cancellable && !cancel_) {
        cancel_ = new QPushButton("Cancel", this);
        layout()->addWidget(cancel_);
        connect(cancel_, &QPushButton::clicked, this, &CLoadingDlg::cancelRequested);
    }
    if (cancel_) cancel_->setVisible(cancellable);
}

}  // namespace qm::gui
