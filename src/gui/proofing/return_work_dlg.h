#pragma once
// CReturnWork: the work in the download folder, as "View Work" (open a job)
// or "Return Work" (a verdict and a comment per job, then return them).
#include <QDialog>
#include <string>
#include <vector>

#include "proofing/work_directory.h"

class QTableWidget;

namespace qm::gui {

class CReturnWork : public QDialog {
    Q_OBJECT
public:
    enum class Mode { View, Return };
    CReturnWork(QWidget* parent, Mode mode, const std::vector<proofing::WorkRow>& rows);

    /// Return mode: one return-list line per selected row (at most five).
    std::vector<std::string> selectedEntries() const;
    /// View mode: the selected job's base name ("" when none).
    std::string selectedBase() const;

    QTableWidget* table() const { return table_; }

private:
    Mode mode_;
    std::vector<proofing::WorkRow> rows_;
    QTableWidget* table_;
};

}  // namespace qm::gui
