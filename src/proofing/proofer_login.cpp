/*
 * Drives the log-in and the forced password change through ProofingClient, taking input from
 * LoginDialogs and showing messages through UserPrompt. runLoginDialog chooses credentials
 * (remembered, held or typed) and makes them the client's held credentials. authenticateOnce then
 * sends the log-in, and a "Change" answer hands over to askAndSendChange, which repeats the
 * password dialog until a change is sent or cancelled; after that the log-in is tried again.
 * logInInteractively alternates dialog and log-in, and after a refusal passes mayAccept false so
 * that values already refused are not sent again.
 */
#include "proofing/proofer_login.h"

#include "proofing/password_rules.h"

namespace qm::proofing {

namespace {

const char* kTitle = "Quillmark";
constexpr int kMaxChangeRounds = 20;  // a service that keeps asking for a change cannot loop forever

}  // namespace

bool ProoferLogin::runLoginDialog(bool mayAccept)
{
    Credentials remembered = rememberedCredentials();
    Credentials held = client_.credentials();
    LoginEntry entry;
    // Remembered values are taken only when both the name and the password are stored. A
    // remembered name without a password falls through to the dialog, because the next branch
    // needs the remembered pair to be wholly empty.
    if (mayAccept && !remembered.user.empty() && !remembered.password.empty()) {
        entry = LoginEntry{remembered.user, remembered.password, true};
    } else if (mayAccept && remembered.empty() && !held.user.empty() && !held.password.empty()) {
        entry = LoginEntry{held.user, held.password, false};
    } else {
        // Only the name is offered again: a refused password is typed anew.
        std::string user = !remembered.user.empty() ? remembered.user : held.user;
        // With mayAccept true, this branch is reached only when neither full pair exists, so
        // whatever held password there is gets offered.
        auto answer = dialogs_.askLogin(LoginEntry{user, mayAccept ? held.password : std::string(), false});
        if (!answer)
            return false;
        entry = *answer;
    }
    // The values are stored before the log-in is tried; a refusal in authenticateOnce then calls
    // forgetCredentials, which clears them again.
    rememberCredentials(Credentials{entry.user, entry.password}, entry.remember);
    client_.setCredentials(Credentials{entry.user, entry.password});
    return true;
}

bool ProoferLogin::logInInteractively(AccountType type)
{
    bool mayAccept = true;
    while (runLoginDialog(mayAccept)) {
        Outcome outcome = authenticateOnce(type);
        if (outcome == Outcome::LoggedIn)
            return true;
        if (outcome == Outcome::Cancelled)
            return false;
        // The held values were just refused: the next dialog waits for the user.
        mayAccept = false;
    }
    return false;
}

bool ProoferLogin::authenticate(AccountType type) { return authenticateOnce(type) == Outcome::LoggedIn; }

ProoferLogin::Outcome ProoferLogin::authenticateOnce(AccountType type)
{
    // Each round is one log-in request. Only a "Change" answer followed by a sent change starts
    // another round, so after kMaxChangeRounds such rounds the result is Refused, with no message
    // and nothing forgotten.
    for (int round = 0; round < kMaxChangeRounds; ++round) {
        LoginReply reply = client_.logIn(type);
        if (reply.answer == LoginAnswer::LoggedIn)
            return Outcome::LoggedIn;
        if (reply.answer == LoginAnswer::Refused) {
            prompt_.showMessage(kTitle, "Error authenticating:\r\n" + reply.text);
            forgetCredentials();
            return Outcome::Refused;
        }
        if (!askAndSendChange(type, true))
            return Outcome::Cancelled;
    }
    return Outcome::Refused;
}

bool ProoferLogin::forcePasswordChange(AccountType type, bool mustChange)
{
    // authenticate runs only after a change was sent, and it may itself start further changes if
    // the service still answers "Change".
    return askAndSendChange(type, mustChange) && authenticate(type);
}

bool ProoferLogin::askAndSendChange(AccountType type, bool mustChange)
{
    while (true) {
        Credentials held = client_.credentials();
        // The dialog is refilled from the held credentials on every pass, not from what was typed
        // in the pass before.
        auto entry = dialogs_.askPasswordChange(PasswordChangeEntry{held.user, held.password, {}, {}});
        if (!entry) {
            if (mustChange)
                prompt_.showMessage(kTitle, type == AccountType::Proofer ? "You must change your password"
                                                                         : "You must change your password.");
            return false;
        }
        if (entry->newPassword != entry->repeat) {
            prompt_.showMessage(kTitle, "New Password and Repeat do not match!");
            continue;
        }
        // Only the exact text "Pass" accepts the new password; any other text is shown as the
        // reason.
        std::string reason = CheckNewPassword(entry->newPassword, entry->oldPassword);
        if (reason != "Pass") {
            prompt_.showMessage(kTitle, "The password you entered is invalid because: " + reason);
            continue;
        }
        // The typed old password becomes the held one before the request, because changePassword
        // sends the held user and password.
        client_.setCredentials(Credentials{entry->user, entry->oldPassword});
        // A failed change shows the message, yet true is still returned, so the caller logs in
        // with the typed old password.
        if (auto changed = client_.changePassword(type, entry->newPassword); !changed) {
            prompt_.showMessage(kTitle, changed.error().message);
        } else if (Credentials remembered = rememberedCredentials();
                   !remembered.password.empty() && remembered.user == entry->user) {
            // A remembered old password would only be refused at the next start.
            rememberCredentials(Credentials{entry->user, entry->newPassword}, true);
        }
        // The caller logs in again with whatever password is now held.
        return true;
    }
}

}  // namespace qm::proofing
