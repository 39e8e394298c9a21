/*
 * Builds the log-in dialog from a LoginEntry: user name and masked password in line edits, plus
 * the remember check box, all prefilled. OK and Cancel go straight to QDialog with no check on the
 * fields. entry() reads the three controls back into a LoginEntry after exec returns.
 */
#include "gui/proofing/log_in_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::gui {

CLogIn::CLogIn(QWidget* parent, const proofing::LoginEntry& prefill) : QDialog(parent)
{
    setWindowTitle(tr("Log In"));
    user_ = new QLineEdit(QString::fromStdString(prefill.user), this);
    password_ = new QLineEdit(QString::fromStdString(prefill.password), this);
    password_->setEchoMode(QLineEdit::Password);
    remember_ = new QCheckBox(tr("&Remember my user name and password"), this);
    remember_->setChecked(prefill.remember);
    auto* form = new QFormLayout;
    form->addRow(tr("&User name:"), user_);
    form->addRow(tr("&Password:"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(remember_);
    layout->addWidget(buttons);
    // With the name known, the password is what is typed next.
    (prefill.user.empty() ? user_ : password_)->setFocus();
}

proofing::LoginEntry CLogIn::entry() const
{
    // Empty fields give empty strings; the text is converted with toStdString, so it comes back as
    // UTF-8.
    return proofing::LoginEntry{user_->text().toStdString(), password_->text().toStdString(), remember_->isChecked()};
}

}  // namespace qm::gui
