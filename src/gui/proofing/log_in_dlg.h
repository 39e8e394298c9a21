/*
 * Declares the log-in dialog: the constructor takes the prefill, entry() returns what was typed,
 * and the accessors expose the three controls the dialog creates as its children.
 */
#pragma once
// CLogIn: the proofing service's log-in dialog.
#include <QDialog>

#include "proofing/proofer_login.h"

class QCheckBox;
class QLineEdit;

namespace qm::gui {

class CLogIn : public QDialog {
    Q_OBJECT
public:
    CLogIn(QWidget* parent, const proofing::LoginEntry& prefill);
    proofing::LoginEntry entry() const;

    QLineEdit* userField() const { return user_; }
    QLineEdit* passwordField() const { return password_; }
    QCheckBox* rememberBox() const { return remember_; }

private:
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* remember_;
};

}  // namespace qm::gui
