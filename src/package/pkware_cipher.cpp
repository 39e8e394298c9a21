/*
 * Implements the zip stream cipher with three 32-bit keys. They start from fixed values and are
 * advanced by each password byte, then by each plaintext byte as data passes through. Each
 * key-stream byte is derived from the third key. Encrypting and decrypting therefore need the same
 * byte order from the same starting state: the header must pass through an object before the entry
 * data.
 */
#include "package/pkware_cipher.h"

#include <random>
#include <zlib.h>

namespace qm {

namespace {

const z_crc_t* crcTable()
{
    // zlib's CRC-32 table is fetched once and reused by every key update.
    static const z_crc_t* table = get_crc_table();
    return table;
}

inline std::uint32_t crcStep(std::uint32_t crc, unsigned char byte)
{
    return crcTable()[(crc ^ byte) & 0xffu] ^ (crc >> 8);
}

}  // namespace

PkwareCipher::PkwareCipher(std::string_view password) : keys_{0x12345678u, 0x23456789u, 0x34567890u}
{
    for (char c : password)
        updateKeys(static_cast<unsigned char>(c));
}

void PkwareCipher::updateKeys(unsigned char plain)
{
    keys_[0] = crcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xffu)) * 134775813u + 1u;
    keys_[2] = crcStep(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

void PkwareCipher::encrypt(unsigned char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char plain = data[i];
        data[i] = plain ^ keyStreamByte();
        // Both directions advance the keys on the plaintext byte, so decrypt feeds in the byte it
        // has just recovered.
        updateKeys(plain);
    }
}

void PkwareCipher::decrypt(unsigned char* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        unsigned char plain = data[i] ^ keyStreamByte();
        data[i] = plain;
        updateKeys(plain);
    }
}

std::array<unsigned char, kEncryptionHeaderSize> PkwareCipher::makeHeader(unsigned char checkByte)
{
    std::array<unsigned char, kEncryptionHeaderSize> header{};
    std::random_device random;
    for (std::size_t i = 0; i + 1 < header.size(); ++i)
        header[i] = static_cast<unsigned char>(random());
    header.back() = checkByte;
    encrypt(header.data(), header.size());
    return header;
}

bool PkwareCipher::acceptHeader(const unsigned char* header, unsigned char checkByte)
{
    std::array<unsigned char, kEncryptionHeaderSize> plain{};
    std::copy(header, header + kEncryptionHeaderSize, plain.begin());
    decrypt(plain.data(), plain.size());
    return plain.back() == checkByte;
}

}  // namespace qm
