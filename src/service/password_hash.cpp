/*
 * Derives and checks password hashes with OpenSSL's PBKDF2-HMAC-SHA256. hashPassword draws a fresh
 * 16-byte salt and derives a 32-byte hash. verifyPassword re-derives the hash with the stored salt
 * and iteration count. OpenSSL failures are thrown, not returned.
 */
#include "service/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace qm::service {

namespace {

std::string derive(const std::string& password, const std::string& salt, int iterations)
{
    std::string out(32, '\0');
    // The output length is fixed at 32 bytes, which verifyPassword requires of every stored hash.
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), reinterpret_cast<const unsigned char*>(salt.data()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

}  // namespace

std::string randomBytes(std::size_t count)
{
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(count)) != 1)
        throw std::runtime_error("no random bytes");
    return bytes;
}

PasswordHash hashPassword(const std::string& password, int iterations)
{
    PasswordHash h;
    h.salt = randomBytes(16);
    h.iterations = iterations;
    h.hash = derive(password, h.salt, iterations);
    return h;
}

bool verifyPassword(const std::string& password, const PasswordHash& stored)
{
    // A record with no iterations or a hash of the wrong length fails before any derivation, so
    // CRYPTO_memcmp always compares two 32-byte buffers.
    if (stored.iterations <= 0 || stored.hash.size() != 32)
        return false;
    std::string computed = derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(computed.data(), stored.hash.data(), computed.size()) == 0;
}

}  // namespace qm::service
