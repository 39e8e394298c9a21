#pragma once
/// The sound of a media file as raw samples: ffmpeg decodes it in a child
/// process and writes signed 16-bit mono PCM to a pipe that we read as it
/// comes, so no temporary file is made and memory stays flat however long the
/// recording. The child is started directly (no shell) and is always reaped
/// before decodePcm returns, also when the caller cancels.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

struct PcmDecodeRequest {
    std::filesystem::path ffmpeg;  ///< the ffmpeg program
    std::filesystem::path media;   ///< the file whose sound is wanted
    int sampleRate = 8000;         ///< samples a second, mono
    Ms start = 0;                  ///< decode from here (ms into the file)...
    Ms length = 0;                 ///< ...for this long; 0: to the end
};

/// Receives the samples in order, in pieces of any size.
using PcmConsumer = std::function<void(std::span<const std::int16_t> samples)>;
/// Asked between pieces; true stops the decoding (the child is killed).
using CancelCheck = std::function<bool()>;

/// The arguments ffmpeg is started with (program first).
std::vector<std::string> pcmDecodeArguments(const PcmDecodeRequest& request);

/// Decodes the whole file. Fails when the media file is missing, ffmpeg cannot
/// be started, ffmpeg fails (the message carries its exit status and its last
/// error line) or the caller cancels ("Cancelled.").
Status decodePcm(const PcmDecodeRequest& request, const PcmConsumer& consume, const CancelCheck& cancelled = {});

/// The length ffmpeg reads from the file's header, or nothing when it tells none.
std::optional<Ms> readMediaDuration(const std::filesystem::path& ffmpeg, const std::filesystem::path& media);

inline constexpr const char* kCancelledMessage = "Cancelled.";

}  // namespace qm
