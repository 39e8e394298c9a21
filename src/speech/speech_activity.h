#pragma once
/// Where speech starts and stops in a recording, found from loudness alone.
///
/// The sound is measured in 10 ms frames (FrameLevelMeter, fed as it is
/// decoded). SpeechActivity then compares each frame with the noise floor and
/// the speech level of the half minute around it, so a hiss that grows or a
/// quieter speaker later on do not fool it, and keeps the runs of speech that
/// are separated by real pauses.
#include <cstdint>
#include <span>
#include <vector>

#include "transcript/transcript.h"

namespace qm {

inline constexpr Ms kFrameMs = 10;

/// Loudness of consecutive 10 ms frames in dB (of 16-bit sample values).
class FrameLevelMeter {
public:
    explicit FrameLevelMeter(int sampleRate);

    void add(std::span<const std::int16_t> samples);
    /// Makes the frames reach exactly `frames`: pads with silence or drops the
    /// surplus (a file whose decoded length differs from its stated length).
    void resize(std::size_t frames);
    /// Frames measured so far (a frame is counted once complete).
    std::size_t frameCount() const { return levels_.size(); }
    /// The levels; the meter is empty afterwards.
    std::vector<float> take();

    /// The level of digital silence.
    static constexpr float kSilentDb = 0.0f;

private:
    int samplesPerFrame_;
    double previous_ = 0.0;  // last sample, for the pre-emphasis
    double sum_ = 0.0;       // of squares in the current frame
    int filled_ = 0;
    std::vector<float> levels_;
};

struct SpeechSegment {
    Ms start = 0;
    Ms end = 0;
    Ms pauseBefore = 0;  ///< silence between the previous segment (or the start) and this one
};

struct SpeechDetectOptions {
    Ms shortestPause = 200;    ///< quieter gaps shorter than this stay inside speech
    Ms shortestSpeech = 80;    ///< louder runs shorter than this are clicks, not speech
    Ms neighbourhood = 15000;  ///< the speech level is taken from this far either side, the floor from a third of it
    float smallestContrast = 12.0f;  ///< dB between floor and level below which nothing is speech
};

class SpeechActivity {
public:
    SpeechActivity() = default;
    /// Finds the speech in 10 ms frame levels.
    static SpeechActivity detect(std::span<const float> levels, const SpeechDetectOptions& options = {});
    /// Builds it from known segments (ordered, not overlapping) over a length.
    static SpeechActivity fromSegments(std::vector<SpeechSegment> segments, Ms duration);

    const std::vector<SpeechSegment>& segments() const { return segments_; }
    Ms duration() const { return duration_; }

    /// Whether t lies inside a segment.
    bool isSpeech(Ms t) const;
    /// Index of the first segment that ends after t (segments().size() when none).
    std::size_t segmentAtOrAfter(Ms t) const;
    /// Milliseconds of speech between a and b (0 when b <= a).
    Ms speechBetween(Ms a, Ms b) const;
    /// The time by which `speech` ms of speech have been heard (inside a
    /// segment); the end of the last segment when there is not that much.
    Ms timeAfterSpeech(Ms speech) const;

private:
    void indexSegments();

    std::vector<SpeechSegment> segments_;
    std::vector<Ms> speechBefore_;  // speech before segment i starts
    Ms duration_ = 0;
};

}  // namespace qm
