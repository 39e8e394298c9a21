/*
 * Shows the service's job list with a time budget and an optional score window, and turns the
 * user's choice into the FetchRequest held in request_. Three exits fill it differently: OK takes
 * the budget spinner, Poll for Jobs sets the budget to -1, and a double-clicked row takes the
 * budget plus that row's depot and segment. Only the first two also copy the score window, and
 * only when its box is ticked. Cancel leaves request_ as the constructor seeded it.
 */
#include "gui/proofing/job_length_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qm::gui {

CJobLength::CJobLength(QWidget* parent, long long budget, int minScore, int maxScore,
                       const std::vector<proofing::ProofListRow>& rows)
    : QDialog(parent)
{
    setWindowTitle(tr("Get Work"));
    // Seeded with the caller's values so that a field no exit overwrites still comes back as
    // given.
    request_.budget = budget;
    request_.minScore = minScore;
    request_.maxScore = maxScore;

    table_ = new QTableWidget(int(rows.size()), 4, this);
    table_->setHorizontalHeaderLabels({tr("DepoID"), tr("SegNum"), tr("Duration"), tr("Score")});
    const int widths[] = {60, 60, 75, 60};
    for (int c = 0; c < 4; ++c)
        table_->setColumnWidth(c, widths[c]);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Table row r is rows[r], and the double-click handler reads depot and segment back from
    // columns 0 and 1 of the clicked row.
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& row = rows[std::size_t(r)];
        QString cells[] = {QString::fromStdString(row.depoId), QString::fromStdString(row.segNum),
                           QString::number(row.duration), QString::fromStdString(row.score)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            // A highlighted row gets bold text and a lighter shade of the palette's highlight
            // colour on each of its four cells.
            if (row.highlighted) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setBackground(palette().highlight().color().lighter(170));
            }
            table_->setItem(r, c, item);
        }
    }
    // budget_ is created below this connect, but the lambda runs only on a later double-click, by
    // which time the spinner exists.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
        request_.chosenDepo = table_->item(r, 0)->text().toStdString();
        request_.chosenSegment = table_->item(r, 1)->text().toStdString();
        request_.budget = budget_->value();
        QDialog::accept();
    });

    budget_ = new QSpinBox(this);
    budget_->setRange(1, 999999);
    budget_->setSuffix(tr(" s"));
    // A budget of 0 or -1 shows as 1, and one above 999999 is held to the spinner's range;
    // request_.budget keeps the raw value until an exit overwrites it.
    budget_->setValue(int(std::max(1LL, budget)));
    scoreBox_ = new QCheckBox(tr("&Only scores from"), this);
    minScore_ = new QSpinBox(this);
    maxScore_ = new QSpinBox(this);
    // Both spinners take -1 to 101 and start disabled; the check box's toggled signal enables or
    // disables them together.
    for (QSpinBox* s : {minScore_, maxScore_}) {
        s->setRange(-1, 101);
        s->setEnabled(false);
    }
    minScore_->setValue(minScore);
    maxScore_->setValue(maxScore);
    connect(scoreBox_, &QCheckBox::toggled, minScore_, &QWidget::setEnabled);
    connect(scoreBox_, &QCheckBox::toggled, maxScore_, &QWidget::setEnabled);

    auto* scores = new QHBoxLayout;
    scores->addWidget(scoreBox_);
    scores->addWidget(minScore_);
    scores->addWidget(new QLabel(tr("to"), this));
    scores->addWidget(maxScore_);
    auto* form = new QFormLayout;
    form->addRow(tr("&Time budget:"), budget_);
    form->addRow(scores);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    poll_ = buttons->addButton(tr("&Poll for Jobs"), QDialogButtonBox::ActionRole);
    // OK writes the spinner's budget and, if ticked, the score window before closing with
    // Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        request_.budget = budget_->value();
        storeScores();
        QDialog::accept();
    });
    // Polling is flagged by a budget of -1 rather than a separate field, so readers of request()
    // must test for it before treating budget as seconds.
    connect(poll_, &QPushButton::clicked, this, [this] {
        request_.budget = -1;
        storeScores();
        QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(340, 380);
}

// Unticked, the score window stays as the constructor received it, whatever the disabled spinners
// show.
void CJobLength::storeScores()
{
    if (!scoreBox_->isChecked())
        return;
    request_.minScore = minScore_->value();
    request_.maxScore = maxScore_->value();
}

}  // namespace qm::gui
