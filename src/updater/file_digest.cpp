/*
 * Computes a file's MD5 with OpenSSL's EVP interface, reading it in blocks of kDigestBlockBytes
 * and writing the digest as lower-case hexadecimal. localDigest turns every failure into empty
 * text, and lowerCaseDigest brings the list's digest to the same case, so the two compare as plain
 * strings.
 */
#include "updater/file_digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace qm {

Result<std::string> fileMd5(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("Cannot open " + path.string() + ": " + std::strerror(errno), path.string());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return fail("MD5 is not available", path.string());
    std::vector<char> block(kDigestBlockBytes);
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        // The last read is usually short, so gcount, not the block size, gives the bytes to hash:
        // a 2,500,000-byte file is hashed as 1,000,000, 1,000,000 and 500,000 bytes.
        std::streamsize got = in.gcount();
        if (got > 0 && EVP_DigestUpdate(context.get(), block.data(), std::size_t(got)) != 1)
            return fail("MD5 failed", path.string());
    }
    // Reaching end of file also sets failbit, so only badbit marks a real read error.
    if (in.bad())
        return fail("Cannot read " + path.string(), path.string());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return fail("MD5 failed", path.string());
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xA7 gives "a7" and MD5's 16 bytes give 32
        // characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string localDigest(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return {};
    auto digest = fileMd5(path);
    return digest ? *digest : std::string();
}

std::string lowerCaseDigest(std::string_view digest)
{
    std::string text(digest);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

}  // namespace qm
