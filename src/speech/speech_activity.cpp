#include "speech/speech_activity.h"

#include <algorithm>
#include <cmath>

namespace qm {

FrameLevelMeter::FrameLevelMeter(int sampleRate) : samplesPerFrame_(std::max(1, sampleRate / 100)) {}

void FrameLevelMeter::add(std::span<const std::int16_t> samples)
{
    for (std::int16_t sample : samples) {
        // Pre-emphasis: hum and rumble carry little of speech but much energy.
        double x = sample;
        double y = x - 0.95 * previous_;
        previous_ = x;
        sum_ += y * y;
        if (++filled_ == samplesPerFrame_) {
            levels_.push_back(float(10.0 * std::log10(sum_ / samplesPerFrame_ + 1.0)));
            sum_ = 0.0;
            filled_ = 0;
        }
    }
}

void FrameLevelMeter::resize(std::size_t frames)
{
    levels_.resize(frames, kSilentDb);
    sum_ = 0.0;
    filled_ = 0;
}

std::vector<float> FrameLevelMeter::take()
{
    std::vector<float> levels;
    levels.swap(levels_);
    sum_ = 0.0;
    filled_ = 0;
    return levels;
}

namespace {

constexpr std::size_t kBlockFrames = 100;  // one second

struct Bounds {
    float floor;  // the quiet between words and sentences
    float level;  // loud speech
};

// Floor and level for each one-second block: the 10th and 95th percentile of
// its frames, then the highest level near it and a floor that the blocks on
// both sides agree on: the lowest floor of the few seconds before the block,
// or of those after it, whichever is higher. So a fan switched on is at once
// the new quiet, where one side alone would take it for speech until the quiet
// before it is out of reach; any few seconds of talk hold a pause to measure.
std::vector<Bounds> blockBounds(std::span<const float> levels, std::size_t reach)
{
    const std::size_t blocks = (levels.size() + kBlockFrames - 1) / kBlockFrames;
    std::vector<Bounds> own(blocks);
    std::vector<float> scratch;
    for (std::size_t b = 0; b < blocks; ++b) {
        auto first = levels.begin() + std::ptrdiff_t(b * kBlockFrames);
        auto last = levels.begin() + std::ptrdiff_t(std::min(levels.size(), (b + 1) * kBlockFrames));
        scratch.assign(first, last);
        auto at = [&](double q) {
            auto nth = scratch.begin() + std::ptrdiff_t(q * double(scratch.size() - 1));
            std::nth_element(scratch.begin(), nth, scratch.end());
            return *nth;
        };
        own[b] = {at(0.10), at(0.95)};
    }
    const std::size_t floorReach = std::max<std::size_t>(1, reach / 3);
    std::vector<Bounds> bounds(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        float before = own[b].floor, after = own[b].floor;
        for (std::size_t k = b > floorReach ? b - floorReach : 0; k < b; ++k)
            before = std::min(before, own[k].floor);
        for (std::size_t k = b + 1; k < std::min(blocks, b + floorReach + 1); ++k)
            after = std::min(after, own[k].floor);
        float level = own[b].level;
        for (std::size_t k = b > reach ? b - reach : 0; k < std::min(blocks, b + reach + 1); ++k)
            level = std::max(level, own[k].level);
        bounds[b] = {std::max(before, after), level};
    }
    return bounds;
}

}  // namespace

SpeechActivity SpeechActivity::detect(std::span<const float> levels, const SpeechDetectOptions& options)
{
    const std::size_t reach = std::size_t(std::max<Ms>(0, options.neighbourhood) / (kFrameMs * Ms(kBlockFrames)));
    const std::vector<Bounds> bounds = blockBounds(levels, reach);

    // Runs of speech with hysteresis: a run starts above the high mark, reaches
    // back over its soft onset to the low mark, and lasts until below the low mark.
    struct Run {
        std::size_t start, end;
    };
    std::vector<Run> runs;
    bool inSpeech = false;
    std::size_t start = 0;
    std::size_t previousEnd = 0;
    for (std::size_t f = 0; f < levels.size(); ++f) {
        const Bounds& b = bounds[f / kBlockFrames];
        const float contrast = b.level - b.floor;
        const bool possible = contrast >= options.smallestContrast;
        const float high = b.floor + 0.45f * contrast;
        const float low = b.floor + 0.25f * contrast;
        if (!inSpeech) {
            if (possible && levels[f] > high) {
                inSpeech = true;
                start = f;
                while (start > previousEnd && levels[start - 1] > low)
                    --start;
            }
        } else if (!possible || levels[f] < low) {
            inSpeech = false;
            runs.push_back({start, f});
            previousEnd = f;
        }
    }
    if (inSpeech)
        runs.push_back({start, levels.size()});

    const std::size_t shortestPause = std::size_t(std::max<Ms>(0, options.shortestPause) / kFrameMs);
    const std::size_t shortestSpeech = std::size_t(std::max<Ms>(0, options.shortestSpeech) / kFrameMs);
    std::vector<Run> merged;
    for (const Run& run : runs) {
        if (!merged.empty() && run.start - merged.back().end < shortestPause)
            merged.back().end = run.end;
        else
            merged.push_back(run);
    }
    std::vector<SpeechSegment> segments;
    Ms lastEnd = 0;
    for (const Run& run : merged) {
        if (run.end - run.start < shortestSpeech)
            continue;
        SpeechSegment s{Ms(run.start) * kFrameMs, Ms(run.end) * kFrameMs, 0};
        s.pauseBefore = s.start - lastEnd;
        lastEnd = s.end;
        segments.push_back(s);
    }
    return fromSegments(std::move(segments), Ms(levels.size()) * kFrameMs);
}

SpeechActivity SpeechActivity::fromSegments(std::vector<SpeechSegment> segments, Ms duration)
{
    SpeechActivity activity;
    activity.segments_ = std::move(segments);
    activity.duration_ = duration;
    activity.indexSegments();
    return activity;
}

void SpeechActivity::indexSegments()
{
    speechBefore_.resize(segments_.size() + 1);
    Ms total = 0;
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        speechBefore_[i] = total;
        total += segments_[i].end - segments_[i].start;
    }
    speechBefore_[segments_.size()] = total;
}

std::size_t SpeechActivity::segmentAtOrAfter(Ms t) const
{
    auto it = std::upper_bound(segments_.begin(), segments_.end(), t,
                               [](Ms time, const SpeechSegment& s) { return time < s.end; });
    return std::size_t(it - segments_.begin());
}

bool SpeechActivity::isSpeech(Ms t) const
{
    std::size_t i = segmentAtOrAfter(t);
    return i < segments_.size() && segments_[i].start <= t;
}

Ms SpeechActivity::speechBetween(Ms a, Ms b) const
{
    if (b <= a)
        return 0;
    auto before = [this](Ms t) {
        std::size_t i = segmentAtOrAfter(t);
        Ms inside = i < segments_.size() ? std::max<Ms>(0, t - segments_[i].start) : 0;
        return speechBefore_[i] + inside;
    };
    return before(b) - before(a);
}

Ms SpeechActivity::timeAfterSpeech(Ms speech) const
{
    if (segments_.empty())
        return 0;
    // The last segment that starts with no more than `speech` heard before it.
    auto it = std::upper_bound(speechBefore_.begin(), speechBefore_.begin() + std::ptrdiff_t(segments_.size()),
                               std::max<Ms>(0, speech));
    const std::size_t i = std::size_t(it - speechBefore_.begin()) - 1;
    return std::min(segments_[i].end, segments_[i].start + (std::max<Ms>(0, speech) - speechBefore_[i]));
}

}  // namespace qm
