#pragma once
// The log-in flows' dialogs as Qt dialogs. Call on the window's thread only.
#include <QWidget>

#include "proofing/proofer_login.h"

namespace qm::gui {

class QtLoginDialogs : public proofing::LoginDialogs {
public:
    explicit QtLoginDialogs(QWidget* parent) : parent_(parent) {}
    std::optional<proofing::LoginEntry> askLogin(const proofing::LoginEntry& prefill) override;
    std::optional<proofing::PasswordChangeEntry> askPasswordChange(const proofing::PasswordChangeEntry& prefill) override;

private:
    QWidget* parent_;
};

}  // namespace qm::gui
