#include <gtest/gtest.h>

#include <string>

#include "package/pkware_cipher.h"

namespace qm {
namespace {

TEST(PkwareCipherTest, DecryptsWhatItEncryptedAndChecksThePassword)
{
    std::string text = "tran|_|loc=1:1|_|t=100|200|_|pbk=T|_|sp=|_|dm=Q:|_|text=Where were you?\r\n";
    std::string data = text;
    PkwareCipher writer("lanternkeystones207");
    auto header = writer.makeHeader(0x9f);
    writer.encrypt(reinterpret_cast<unsigned char*>(data.data()), data.size());
    EXPECT_NE(data, text);

    PkwareCipher reader("lanternkeystones207");
    ASSERT_TRUE(reader.acceptHeader(header.data(), 0x9f));
    reader.decrypt(reinterpret_cast<unsigned char*>(data.data()), data.size());
    EXPECT_EQ(data, text);

    // Another password fails the check byte (one chance in 256 of passing it,
    // so three headers made with fresh random bytes are tried).
    int accepted = 0;
    for (int i = 0; i < 3; ++i) {
        PkwareCipher w("lanternkeystones207");
        auto h = w.makeHeader(0x9f);
        PkwareCipher wrong("lanternkeystones208");
        accepted += wrong.acceptHeader(h.data(), 0x9f) ? 1 : 0;
    }
    EXPECT_LT(accepted, 3);
}

TEST(PkwareCipherTest, KeyStreamMatchesTheZipFormat)
{
    // Encrypting zeros with the empty password: the key stream the format's
    // initial keys 0x12345678, 0x23456789, 0x34567890 give.
    unsigned char zeros[4] = {};
    PkwareCipher cipher("");
    cipher.encrypt(zeros, sizeof zeros);
    // First byte: key2 = 0x34567890, t = 0x7890 | 2 = 0x7892, (t * (t ^ 1)) >> 8 & 0xff.
    unsigned t = 0x7892;
    EXPECT_EQ(zeros[0], static_cast<unsigned char>((t * (t ^ 1)) >> 8));
}

}  // namespace
}  // namespace qm
