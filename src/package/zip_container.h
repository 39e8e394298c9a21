#pragma once
/// Zip archives of one entry, deflated and protected by the traditional PKWARE
/// cipher: the container of a .sync package. The archive structure is written
/// and read by minizip, the data deflated and inflated by zlib; the cipher is
/// our own (PkwareCipher), because the one inside Debian's minizip 1.1 works
/// with 64-bit key words and produces archives no other tool can open.
///
/// Both sides work on bytes in memory, so the caller decides how the archive
/// reaches the disk (atomically) and how large a file it accepts.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"

namespace qm {

/// The largest entry a reader accepts (and a writer produces): 1 GB.
inline constexpr std::uint64_t kMaxZipEntrySize = std::uint64_t(1) << 30;

/// Builds an archive holding one entry `entryName` with `data`, deflated at
/// zlib `level` and encrypted with `password` (no encryption when empty).
Result<std::string> makeEncryptedZip(std::string_view entryName, std::string_view data,
                                     std::string_view password, int level = 6);

struct ZipEntry {
    std::string name;
    std::string data;
};

/// Reads entry 0 of an archive, whatever it is called, decrypting it with
/// `password` when it is encrypted. An entry that claims more than
/// `maxEntrySize` bytes is refused before anything is allocated for it; one
/// that inflates to more than it claims, fails its checksum, is cut short or
/// was encrypted with another password gives an error saying so. The password
/// never appears in an error.
Result<ZipEntry> readFirstZipEntry(std::string_view archive, std::string_view password,
                                   std::uint64_t maxEntrySize = kMaxZipEntrySize);

}  // namespace qm
