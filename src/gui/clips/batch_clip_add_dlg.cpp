/*
 * A modal dialog for typing clip descriptions one per line: the help text sits above a fixed-width
 * editor with OK and Cancel buttons. batchText hands back what was typed with CRLF line ends.
 */
#include "gui/clips/batch_clip_add_dlg.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qm::gui {

CBatchClipAddDlg::CBatchClipAddDlg(const std::string& helpText, const std::string& tooltip, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Batch Add Clips");
    setObjectName("CBatchClipAddDlg");
    // The help text indents with tabs; a label shows a tab as nothing, so it becomes blanks.
    QString help = QString::fromStdString(helpText);
    help.replace('\t', "    ");
    help_ = new QLabel(help, this);
    help_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName("batchText");
    QString tip = QString::fromStdString(tooltip);
    // Carriage returns are removed from the tooltip, leaving plain LF line breaks.
    tip.remove('\r');
    editor_->setToolTip(tip);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setPlaceholderText("12:5-14\n12:5:3-13:2:4, Smith answer\n3.10+4.2, break");
    editor_->setMinimumSize(420, 220);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(help_);
    layout->addWidget(editor_, 1);
    layout->addWidget(buttons);
    editor_->setFocus();
}

std::string CBatchClipAddDlg::batchText() const
{
    QString text = editor_->toPlainText();
    // Turning CRLF into LF first keeps pairs already typed from becoming CR CR LF; example:
    // "a\r\nb\nc" becomes "a\r\nb\r\nc".
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    return text.toStdString();
}

}  // namespace qm::gui
