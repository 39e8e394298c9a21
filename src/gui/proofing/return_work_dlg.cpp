/*
 * Lists downloaded work rows in a table and, in return mode, adds a result combo box and a comment
 * field per row. The rows are copied into rows_, and table row r stands for rows_[r], which is how
 * selectedEntries and selectedBase map the selection back to data. View mode allows one selection
 * and accepts on double-click. Return mode allows several and builds one formatted return line per
 * selected row, up to kMaxWorkRows.
 */
#include "gui/proofing/return_work_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "proofing/proof_job.h"

namespace qm::gui {

namespace {

// Column indexes; ResultColumn and CommentColumn exist only in return mode, where the table has
// six columns.
enum Column { JobColumn, SegmentColumn, LengthColumn, ScoreColumn, ResultColumn, CommentColumn };

}  // namespace

CReturnWork::CReturnWork(QWidget* parent, Mode mode, const std::vector<proofing::WorkRow>& rows)
    : QDialog(parent), mode_(mode), rows_(rows)
{
    setWindowTitle(mode == Mode::View ? tr("View Work") : tr("Return Work"));
    bool returning = mode == Mode::Return;
    table_ = new QTableWidget(int(rows.size()), returning ? 6 : 4, this);
    QStringList headers{tr("Job"), tr("Segment"), tr("Length"), tr("Score")};
    if (returning)
        headers << tr("Result") << tr("Comment");
    table_->setHorizontalHeaderLabels(headers);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(returning ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto& row = rows[std::size_t(r)];
        // A row whose file is missing still gets a line, with an error in place of its base name,
        // so table rows stay aligned with rows_.
        QString job = row.exists ? QString::fromStdString(row.baseName)
                                 : QString::fromStdString("Error: file  " + row.fileName + "  does not exist");
        QString cells[] = {job, QString::fromStdString(row.segment), QString::fromStdString(row.length),
                           QString::fromStdString(row.score)};
        for (int c = 0; c < 4; ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        if (returning) {
            auto* result = new QComboBox(table_);
            // The first item carries an empty string as data, so a row left at "(choose)" returns
            // an empty result code; the other four carry codes "1" to "4" as data, labelled by
            // resultWord.
            result->addItem(tr("(choose)"), QString());
            for (const char* code : {"1", "2", "3", "4"})
                result->addItem(QString::fromStdString(proofing::resultWord(code)), QString::fromLatin1(code));
            table_->setCellWidget(r, ResultColumn, result);
            table_->setCellWidget(r, CommentColumn, new QLineEdit(table_));
        }
    }
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->resizeColumnsToContents();
    // Row 0 starts selected so that OK in view mode opens something without a click; with no rows
    // nothing is selected and selectedBase returns an empty string.
    if (!rows.empty())
        table_->selectRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(returning ? tr("&Return") : tr("&Open"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Double-click accepts only in view mode; in return mode clicks toggle rows in the
    // multi-selection and the cell widgets take input.
    if (!returning)
        connect(table_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
    resize(returning ? 720 : 420, 300);
}

std::vector<std::string> CReturnWork::selectedEntries() const
{
    std::vector<std::string> entries;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) {
        // The cap counts lines produced, not rows seen, so skipped rows do not use it up.
        if (entries.size() >= proofing::kMaxWorkRows)
            break;
        int r = index.row();
        const auto& row = rows_[std::size_t(r)];
        auto* result = qobject_cast<QComboBox*>(table_->cellWidget(r, ResultColumn));
        auto* comment = qobject_cast<QLineEdit*>(table_->cellWidget(r, CommentColumn));
        auto entry = proofing::entryForBaseName(row.baseName);
        // A base name that entryForBaseName cannot parse, or a row with no combo box (as in view
        // mode), is skipped without a line.
        if (!entry || !result)
            continue;
        entry->segment = row.segment;
        entry->length = row.length;
        entry->score = row.score;
        entry->resultCode = result->currentData().toString().toStdString();
        entry->comment = comment ? comment->text().toStdString() : std::string();
        entries.push_back(proofing::formatReturnEntry(*entry));
    }
    return entries;
}

std::string CReturnWork::selectedBase() const
{
    auto selected = table_->selectionModel()->selectedRows();
    // In view mode only one row can be selected, so the first selected row is the chosen one.
    return selected.isEmpty() ? std::string() : rows_[std::size_t(selected.first().row())].baseName;
}

}  // namespace qm::gui
