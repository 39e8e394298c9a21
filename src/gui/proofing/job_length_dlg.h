#pragma once
// CJobLength: the service's job list, the time budget and the score window;
// OK fetches within the budget, "Poll for Jobs" starts polling, and a
// double-clicked row fetches that job.
#include <QDialog>
#include <vector>

#include "proofing/job_fetcher.h"
#include "proofing/proof_job.h"

class QCheckBox;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qm::gui {

class CJobLength : public QDialog {
    Q_OBJECT
public:
    CJobLength(QWidget* parent, long long budget, int minScore, int maxScore,
               const std::vector<proofing::ProofListRow>& rows);

    /// What was decided: budget (-1 for polling), score window, chosen job.
    proofing::FetchRequest request() const { return request_; }

    QTableWidget* table() const { return table_; }
    QSpinBox* budgetField() const { return budget_; }
    QCheckBox* scoreBox() const { return scoreBox_; }
    QSpinBox* minScoreField() const { return minScore_; }
    QSpinBox* maxScoreField() const { return maxScore_; }
    QPushButton* pollButton() const { return poll_; }

private:
    void storeScores();

    proofing::FetchRequest request_;
    QTableWidget* table_;
    QSpinBox* budget_;
    QCheckBox* scoreBox_;
    QSpinBox* minScore_;
    QSpinBox* maxScore_;
    QPushButton* poll_;
};

}  // namespace qm::gui
