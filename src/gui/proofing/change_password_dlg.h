#pragma once
// CChangePasswordDlg: a new password for the proofing service, typed twice.
#include <QDialog>

#include "proofing/proofer_login.h"

class QLineEdit;

namespace qm::gui {

inline constexpr const char* kPasswordsDifferMessage = "New Password and Repeat do not match!";

class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    CChangePasswordDlg(QWidget* parent, const proofing::PasswordChangeEntry& prefill);
    proofing::PasswordChangeEntry entry() const;

    QLineEdit* userField() const { return user_; }
    QLineEdit* oldField() const { return old_; }
    QLineEdit* newField() const { return new_; }
    QLineEdit* repeatField() const { return repeat_; }

    /// OK: closes only when the new password and its repetition agree.
    void accept() override;

private:
    QLineEdit* user_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* repeat_;
};

}  // namespace qm::gui
