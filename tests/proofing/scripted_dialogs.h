/*
 * Log-in and password-change dialogs answered from queues that a test fills in advance, plus a
 * prompt that records what it shows. ScriptedLoginDialogs hands out queued entries in order. It
 * counts each request and keeps the last prefill, so a test can check what the user would have
 * been offered. An empty queue answers like a cancelled dialog. RecordingPrompt keeps every
 * message text in order and then passes it on to ScriptedPrompt.
 */
#pragma once
// Log-in and password dialogs that answer from a script, for tests and the CLI.
#include <deque>
#include <optional>

#include "proofing/proofer_login.h"

namespace qm::test {

class ScriptedLoginDialogs : public proofing::LoginDialogs {
public:
    std::optional<proofing::LoginEntry> askLogin(const proofing::LoginEntry& prefill) override
    {
        // The count and the prefill are recorded before the queue is checked, so a cancelled
        // dialog also counts as a request.
        ++loginsAsked;
        lastLoginPrefill = prefill;
        if (logins.empty())
            return std::nullopt;
        auto next = logins.front();
        logins.pop_front();
        return next;
    }
    std::optional<proofing::PasswordChangeEntry> askPasswordChange(const proofing::PasswordChangeEntry& prefill) override
    {
        ++changesAsked;
        lastChangePrefill = prefill;
        if (changes.empty())
            return std::nullopt;
        auto next = changes.front();
        changes.pop_front();
        // An empty user or old password takes the prefilled value, so a script only needs to give
        // the new password and its repeat.
        if (next.user.empty())
            next.user = prefill.user;
        if (next.oldPassword.empty())
            next.oldPassword = prefill.oldPassword;
        return next;
    }

    std::deque<proofing::LoginEntry> logins;
    std::deque<proofing::PasswordChangeEntry> changes;  ///< empty user/old: the prefilled ones
    int loginsAsked = 0;
    int changesAsked = 0;
    proofing::LoginEntry lastLoginPrefill;
    proofing::PasswordChangeEntry lastChangePrefill;
};

/// A prompt that records every message in order.
class RecordingPrompt : public ScriptedPrompt {
public:
    using ScriptedPrompt::ScriptedPrompt;
    void showMessage(const std::string& title, const std::string& text) override
    {
        // Only the text is kept, not the title.
        all.push_back(text);
        ScriptedPrompt::showMessage(title, text);
    }
    std::vector<std::string> all;
};

}  // namespace qm::test
