#pragma once
/// The stamp check as one job: decode the sound of every media file of a
/// transcript in order onto one timeline, find the speech, judge the stamps.
/// Made to run on a worker thread: progress and cancelling go through the
/// ProgressSink (its cancelled() is asked while decoding), nothing is shared.
#include <filesystem>
#include <vector>

#include "speech/speech_activity.h"
#include "speech/stamp_check.h"
#include "support/error.h"
#include "support/progress.h"
#include "transcript/transcript.h"

namespace qm {

/// One media file on the transcript's timeline.
struct MediaSpan {
    std::filesystem::path path;
    Ms duration = 0;  ///< its stated length; 0 when unknown (the decoded length is used)
};

/// The transcript's media files in order.
std::vector<MediaSpan> mediaSpansOf(const Transcript& transcript);

struct SpeechAnalysisRequest {
    std::filesystem::path ffmpeg;
    std::vector<MediaSpan> media;
    int sampleRate = 8000;
    SpeechDetectOptions detect;
    /// Files at least this long are decoded in pieces side by side, one
    /// ffmpeg each; a piece starts with a seek, which costs little.
    Ms splitFrom = 10 * 60 * 1000;
    unsigned pieces = 0;  ///< pieces of such a file; 0: one per processor, up to four
};

/// Decodes the files one after another (a long one in pieces at once) and
/// finds the speech on their joined timeline. A file whose decoded sound is shorter or longer than its stated
/// length is padded with silence or cut, so later files stay where the
/// transcript's times put them.
Result<SpeechActivity> analyseSpeech(const SpeechAnalysisRequest& request, ProgressSink& progress = noProgress());

struct StampCheckReport {
    std::vector<DoubtfulLine> doubtful;
    int judgedLines = 0;
    Ms mediaLength = 0;  ///< of the joined sound
};

/// The whole check. Fails before decoding when the transcript has no stamped
/// line to judge or no media is given.
Result<StampCheckReport> checkStamps(const Transcript& transcript, const SpeechAnalysisRequest& request,
                                     ProgressSink& progress = noProgress(), const StampCheckOptions& options = {});

inline constexpr const char* kNoStampedLinesMessage = "The transcript has no stamped spoken lines to check.";
inline constexpr const char* kNoMediaMessage = "The transcript names no media to check its stamps against.";

}  // namespace qm
