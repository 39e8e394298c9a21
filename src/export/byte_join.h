#pragma once
/// The join of temporary MPEG-1 pieces: MPEG program streams may be appended
/// byte for byte, so pieces cut separately are joined without re-encoding
/// before the one final encode.
#include <cstddef>
#include <filesystem>
#include <vector>

#include "support/error.h"

namespace qm {

inline constexpr std::size_t kJoinBlockBytes = 4096;

/// Writes the inputs, in order, one after the other into output (created or
/// truncated), copying in blocks of kJoinBlockBytes. A missing or unreadable
/// input or a failed write is an error naming the file; the partial output is
/// removed then.
Status joinFilesByBytes(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& output);

}  // namespace qm
