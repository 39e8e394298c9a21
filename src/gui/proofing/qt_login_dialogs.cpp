/*
 * Answers the log-in flows' two questions by running the matching dialog modally over parent_ and
 * returning its entry only when accepted; any other exec result gives nullopt.
 */
#include "gui/proofing/qt_login_dialogs.h"

#include "gui/proofing/change_password_dlg.h"
#include "gui/proofing/log_in_dlg.h"

namespace qm::gui {

std::optional<proofing::LoginEntry> QtLoginDialogs::askLogin(const proofing::LoginEntry& prefill)
{
    CLogIn dialog(parent_, prefill);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.entry();
}

std::optional<proofing::PasswordChangeEntry> QtLoginDialogs::askPasswordChange(
    const proofing::PasswordChangeEntry& prefill)
{
    CChangePasswordDlg dialog(parent_, prefill);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.entry();
}

}  // namespace qm::gui
