/*
 * Builds a password-change dialog with four line edits, the user name and old password prefilled
 * from the given entry, and keeps it open until the new password and its repetition match. The
 * overridden accept compares those two fields before handing over to QDialog::accept, so a caller
 * sees Accepted only with matching text. entry() then reads all four fields back as they stand.
 */
#include "gui/proofing/change_password_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace qm::gui {

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent, const proofing::PasswordChangeEntry& prefill) : QDialog(parent)
{
    setWindowTitle(tr("Change Password"));
    user_ = new QLineEdit(QString::fromStdString(prefill.user), this);
    old_ = new QLineEdit(QString::fromStdString(prefill.oldPassword), this);
    new_ = new QLineEdit(this);
    repeat_ = new QLineEdit(this);
    for (QLineEdit* secret : {old_, new_, repeat_})
        secret->setEchoMode(QLineEdit::Password);
    auto* form = new QFormLayout;
    form->addRow(tr("&User name:"), user_);
    form->addRow(tr("&Old password:"), old_);
    form->addRow(tr("&New password:"), new_);
    form->addRow(tr("&Repeat:"), repeat_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes through this class's own accept so the match check runs, while Cancel goes straight
    // to QDialog::reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &CChangePasswordDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Passwords have at least 6 characters."), this));
    layout->addLayout(form);
    layout->addWidget(buttons);
    (prefill.user.empty() ? user_ : new_)->setFocus();
}

void CChangePasswordDlg::accept()
{
    // The comparison is exact, so "abc" and "abc " differ; on a mismatch only the repetition is
    // cleared and focused, so the new password need not be typed again.
    if (new_->text() != repeat_->text()) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(kPasswordsDifferMessage));
        repeat_->clear();
        repeat_->setFocus();
        return;
    }
    QDialog::accept();
}

proofing::PasswordChangeEntry CChangePasswordDlg::entry() const
{
    // The repetition is returned as typed; after an accepted dialog it equals the new password.
    return proofing::PasswordChangeEntry{user_->text().toStdString(), old_->text().toStdString(),
                                         new_->text().toStdString(), repeat_->text().toStdString()};
}

}  // namespace qm::gui
