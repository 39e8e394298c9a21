#pragma once
/// Logging in to the proofing service: the log-in dialog's remembered
/// credentials, the proofer and customer log-ins, and the forced password
/// change. The dialogs themselves belong to the front end (LoginDialogs);
/// messages go through UserPrompt.
#include <optional>
#include <string>

#include "proofing/proofing_client.h"
#include "support/user_prompt.h"

namespace qm::proofing {

/// What the log-in dialog (CLogIn) gives back.
struct LoginEntry {
    std::string user;
    std::string password;
    bool remember = false;
};

/// What the password dialog (CChangePasswordDlg) gives back.
struct PasswordChangeEntry {
    std::string user;
    std::string oldPassword;
    std::string newPassword;
    std::string repeat;
};

class LoginDialogs {
public:
    virtual ~LoginDialogs() = default;
    /// Shows CLogIn filled with `prefill` and waits for the user; nothing on Cancel.
    virtual std::optional<LoginEntry> askLogin(const LoginEntry& prefill) = 0;
    /// Shows CChangePasswordDlg filled with `prefill`; nothing on Cancel.
    virtual std::optional<PasswordChangeEntry> askPasswordChange(const PasswordChangeEntry& prefill) = 0;
};

class ProoferLogin {
public:
    ProoferLogin(ProofingClient& client, LoginDialogs& dialogs, UserPrompt& prompt)
        : client_(client), dialogs_(dialogs), prompt_(prompt)
    {
    }

    /// CLogIn: remembered credentials, or held ones when nothing is
    /// remembered, are accepted at once; otherwise the user is asked (also
    /// when `mayAccept` is false, after a refused log-in). OK stores or clears
    /// the remembered values and sets the held credentials. False on Cancel.
    bool runLoginDialog(bool mayAccept = true);

    /// The menu's log-in (Get Work, Return Work; the customer's for re-export):
    /// the dialog, then the log-in request; a refusal forgets the remembered
    /// values and asks again. False when the user cancels.
    bool logInInteractively(AccountType type);

    /// AuthenticateProofer / AuthorizeCustomer with the held credentials: a
    /// "Change" answer runs the forced change; a refusal is shown as
    /// "Error authenticating:\r\n" + answer and forgets the remembered values.
    bool authenticate(AccountType type);

    /// ForceProoferPasswordChange / ForceCustomerPasswordChange. True when a
    /// change was sent and the log-in that followed succeeded.
    bool forcePasswordChange(AccountType type, bool mustChange);

private:
    enum class Outcome { LoggedIn, Refused, Cancelled };
    Outcome authenticateOnce(AccountType type);
    /// The password dialog and the change request; true when a change was sent.
    bool askAndSendChange(AccountType type, bool mustChange);

    ProofingClient& client_;
    LoginDialogs& dialogs_;
    UserPrompt& prompt_;
};

}  // namespace qm::proofing
