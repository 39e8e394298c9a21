#pragma once
/// MD5 digests of installed program files, as the update list writes them.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/error.h"

namespace qm {

/// Files are digested in blocks of this many bytes.
inline constexpr std::size_t kDigestBlockBytes = 1'000'000;

/// MD5 of the whole file as lower-case hexadecimal.
Result<std::string> fileMd5(const std::filesystem::path& path);

/// The local digest of the update check: fileMd5, or the empty text for a file
/// that cannot be read, so that it always counts as differing.
std::string localDigest(const std::filesystem::path& path);

/// Lower-case copy of an ASCII digest.
std::string lowerCaseDigest(std::string_view digest);

}  // namespace qm
