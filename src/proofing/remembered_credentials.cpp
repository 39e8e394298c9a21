/*
 * Keeps the remembered user name and password in two registry values, with the password stored as
 * RC4 output written in lowercase hexadecimal. rememberCredentials writes both values, or both
 * empty. rememberedCredentials reads them back and turns stored text that cannot be read into an
 * empty password. The same rc4 call both enciphers and deciphers, because RC4 combines its input
 * with a keystream that depends only on the key.
 */
#include "proofing/remembered_credentials.h"

#include <nettle/arcfour.h>
#include <sys/stat.h>

#include "proofing/proofing_settings.h"
#include "support/registry.h"

namespace qm::proofing {

namespace {

// The key is put together here, a character at a time, when first needed,
// so that it never sits whole in the program's data.
const std::string& fixedKey()
{
    // This is built once, on first use; the initialisation of a function-local static is
    // thread-safe.
    static const std::string key = [] {
        const int steps[] = {81, 36, -17, 8, 42, -61, 15, 29, -3, -40, 51, -19};
        std::string k;
        int c = 0;
        for (int step : steps) {
            c += step;
            k += char(c + 32);
        }
        return k;
    }();
    return key;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string rc4(const std::string& bytes)
{
    // A fresh context on every call restarts the keystream, so the output of one call deciphers
    // with another call.
    arcfour_ctx ctx;
    const std::string& key = fixedKey();
    arcfour_set_key(&ctx, key.size(), reinterpret_cast<const uint8_t*>(key.data()));
    std::string out(bytes.size(), '\0');
    arcfour_crypt(&ctx, bytes.size(), reinterpret_cast<uint8_t*>(out.data()),
                  reinterpret_cast<const uint8_t*>(bytes.data()));
    return out;
}

std::string encipherPassword(const std::string& password)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Each byte becomes two lowercase hex digits, high half first: the byte 0x3A gives "3a".
    for (unsigned char c : rc4(password)) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> decipherPassword(const std::string& stored)
{
    // Text of odd length is refused. hexDigit accepts only lowercase a to f, so uppercase hex text
    // is refused as well.
    if (stored.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < stored.size(); i += 2) {
        int hi = hexDigit(stored[i]), lo = hexDigit(stored[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += char(hi * 16 + lo);
    }
    return rc4(bytes);
}

Credentials rememberedCredentials()
{
    Credentials c;
    c.user = ReadRegistryValue(usernameSetting());
    // Stored text that does not decode gives an empty password, so runLoginDialog does not accept
    // the remembered pair.
    c.password = decipherPassword(ReadRegistryValue(passwordSetting())).value_or("");
    return c;
}

bool rememberCredentials(const Credentials& credentials, bool remember)
{
    // Narrow the settings file before the password goes into it.
    auto hive = registryHiveFile(passwordSetting());
    bool ok = WriteRegistryValue(usernameSetting(), remember ? credentials.user : "");
    // The mode is changed after the name is written and before the password is. When no settings
    // file is known, the mode is left as it is.
    if (!hive.empty())
        ::chmod(hive.c_str(), 0600);
    // ok comes after the call, so the password is written even when writing the name failed. The
    // result is true only when both writes succeeded.
    ok = WriteRegistryValue(passwordSetting(), remember ? encipherPassword(credentials.password) : "") && ok;
    return ok;
}

void forgetCredentials() { rememberCredentials({}, false); }

}  // namespace qm::proofing
