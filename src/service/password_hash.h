#pragma once
// Passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes.
#include <string>

namespace qm::service {

struct PasswordHash {
    std::string salt;  ///< 16 random bytes
    std::string hash;  ///< 32 bytes
    int iterations = 0;
};

inline constexpr int kPasswordIterations = 100000;

PasswordHash hashPassword(const std::string& password, int iterations = kPasswordIterations);

/// Recomputes the hash with the stored salt and compares in constant time.
bool verifyPassword(const std::string& password, const PasswordHash& stored);

/// Random bytes from OpenSSL; throws when the generator fails.
std::string randomBytes(std::size_t count);

}  // namespace qm::service
