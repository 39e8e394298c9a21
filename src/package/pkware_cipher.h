#pragma once
/// The traditional PKWARE stream cipher of the zip format ("ZipCrypto"): the
/// three-key scheme keyed by a password, with the 12-byte encryption header
/// that starts every encrypted entry.
///
/// It protects nothing against a determined reader; it is what the package
/// format and every zip tool agree on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

inline constexpr std::size_t kEncryptionHeaderSize = 12;

class PkwareCipher {
public:
    explicit PkwareCipher(std::string_view password);

    void encrypt(unsigned char* data, std::size_t size);
    void decrypt(unsigned char* data, std::size_t size);

    /// The encryption header: eleven random bytes and the check byte, encrypted.
    /// The check byte is the high byte of the entry's CRC (or of its DOS time
    /// when the sizes follow the data), which readers compare after decryption.
    std::array<unsigned char, kEncryptionHeaderSize> makeHeader(unsigned char checkByte);

    /// Decrypts a header and says whether its last byte is the expected check
    /// byte, i.e. whether the password is right (with a 1 in 256 chance of a
    /// false yes, as in every zip tool).
    bool acceptHeader(const unsigned char* header, unsigned char checkByte);

private:
    unsigned char keyStreamByte() const
    {
        std::uint32_t t = (keys_[2] & 0xffffu) | 2u;
        return static_cast<unsigned char>((t * (t ^ 1u)) >> 8);
    }
    void updateKeys(unsigned char plain);

    std::uint32_t keys_[3];
};

}  // namespace qm
