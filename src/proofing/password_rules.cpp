/*
 * Checks a new password for length first, then for the two obvious words ignoring case, then for
 * exact equality with the held one. It returns the first failing reason or "Pass"; for example
 * "Secret" fails as too obvious.
 */
#include "proofing/password_rules.h"

#include <algorithm>
#include <cctype>

namespace qm::proofing {

std::string CheckNewPassword(const std::string& newPassword, const std::string& heldPassword)
{
    if (newPassword.size() < 6)
        return "Passwords must contain at least 6 characters";
    std::string lower = newPassword;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "secret" || lower == "password")
        return "That password is too obvious";
    if (newPassword == heldPassword)
        return "The new password is the same as the old one";
    return "Pass";
}

}  // namespace qm::proofing
