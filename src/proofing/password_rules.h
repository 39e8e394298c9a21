#pragma once
/// The local rules a new proofer or customer password must pass.
#include <string>

namespace qm::proofing {

/// "Pass" when acceptable, else the reason: fewer than 6 characters, one of
/// the obvious passwords ("secret", "password" in any case), or the same as
/// the held password (compared exactly).
std::string CheckNewPassword(const std::string& newPassword, const std::string& heldPassword);

}  // namespace qm::proofing
