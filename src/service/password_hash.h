#pragma once
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes.
#include <string>

namespace qm::service {

struct PasswordHash {
    std::string salt;  ///< 16 random bytes
    std::string hash;  ///< 32 bytes
    int iterations = 0;
};

// At least the 10,000 iterations of NIST SP 800-63B; more would let 200 proofers
// logging in at once after a restart wait beyond the client's 10 s time-out on a
// small server. The count is stored with each hash, so it can grow later.
inline constexpr int kPasswordIterations = 20000;

PasswordHash hashPassword(const std::string& password, int iterations = kPasswordIterations);

/// Recomputes the hash with the stored salt and compares in constant time.
bool verifyPassword(const std::string& password, const PasswordHash& stored);

/// Random bytes from OpenSSL; throws when the generator fails.
std::string randomBytes(std::size_t count);

}  // namespace qm::service
