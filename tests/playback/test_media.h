#pragma once
// Short media files made with ffmpeg at test time.
#include <filesystem>
#include <string>

namespace qm::test {

/// A mono tone of `seconds` written to path; the extension picks the format
/// (".mp3", ".wav", ".aac" as raw ADTS, ".mp4" with a small video). Throws when
/// ffmpeg fails.
void makeTone(const std::filesystem::path& path, double seconds);

}  // namespace qm::test
