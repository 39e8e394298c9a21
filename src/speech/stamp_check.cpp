/*
 * Judges line stamps by aligning all judged lines to the detected speech at once with dynamic
 * programming. judgeStamps collects the stamped spoken lines together with a syllable-like weight
 * from spokenWeight. Aligner gives each line a few candidate times, each with its own cost: its
 * stamp, nearby starts of speech, and up to two times predicted from the speaking rate. A
 * Viterbi-style pass then picks one candidate per line, minimising the candidate costs plus how
 * far the speech between consecutive placements is from what the lines' weights predict. Lines
 * moved beyond the tolerance, or stamped far from any speech, become DoubtfulLine entries with a
 * reason.
 */
#include "speech/stamp_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "transcript/transcript_loading.h"

namespace qm {
namespace {

constexpr Ms kFreeShift = 150;           // a stamp this close to speech is where it should be
constexpr Ms kOnsetSlack = 250;          // a stamp this soon after speech starts is at its start
constexpr double kBackwardsCost = 10.0;  // a line starting before the one above it
// Caps the candidates per line. With at most two predicted ones added afterwards, candidate
// indexes stay small enough for the uint8_t back-pointers in align.
constexpr std::size_t kMaxCandidates = 40;

struct Candidate {
    Ms time;
    double cost;
    // Filled in by align, so the speech between two candidates is a plain difference.
    Ms speechBefore = 0;  // speech from the start of the recording to `time`
};

struct LineInfo {
    int line;
    Ms stamp;
    double weight;
};

class Aligner {
public:
    Aligner(const SpeechActivity& speech, const StampCheckOptions& options)
        : speech_(speech), options_(options), w_(options.weights)
    {
    }

    // Needs at least one line, because candidates[0] is read unconditionally; judgeStamps returns
    // early when there are none.
    std::vector<Ms> align(const std::vector<LineInfo>& lines)
    {
        const std::size_t n = lines.size();
        rate_ = speakingRate(lines);
        std::vector<std::vector<Candidate>> candidates(n);
        for (std::size_t k = 0; k < n; ++k) {
            candidates[k] = candidatesFor(lines[k].stamp);
            addPredicted(candidates[k], lines, k);
            for (Candidate& c : candidates[k])
                c.speechBefore = speech_.speechBetween(0, c.time);
        }

        // Best cost of lines 0..k with line k at candidate c, and where line k-1 was.
        std::vector<double> cost(candidates[0].size());
        for (std::size_t c = 0; c < cost.size(); ++c)
            cost[c] = candidates[0][c].cost;
        std::vector<std::vector<std::uint8_t>> from(n);
        for (std::size_t k = 1; k < n; ++k) {
            // The speech expected between line k-1 and line k comes from line k-1's own weight: a
            // rate of 200 ms per unit and a weight of 10 give 2000 ms.
            const double expected = rate_ * lines[k - 1].weight;
            std::vector<double> next(candidates[k].size(), std::numeric_limits<double>::infinity());
            from[k].assign(candidates[k].size(), 0);
            for (std::size_t c = 0; c < candidates[k].size(); ++c) {
                for (std::size_t p = 0; p < candidates[k - 1].size(); ++p) {
                    double total = cost[p] + mismatch(candidates[k - 1][p], candidates[k][c], expected);
                    if (total < next[c]) {
                        next[c] = total;
                        from[k][c] = std::uint8_t(p);
                    }
                }
                // The candidate's own cost does not depend on its predecessor, so it is added
                // once, after the best predecessor has been chosen.
                next[c] += candidates[k][c].cost;
            }
            cost = std::move(next);
        }
        std::vector<Ms> placed(n);
        std::size_t c = std::size_t(std::min_element(cost.begin(), cost.end()) - cost.begin());
        for (std::size_t k = n; k-- > 0;) {
            placed[k] = candidates[k][c].time;
            if (k > 0)
                c = from[k][c];
        }
        return placed;
    }

private:
    // Milliseconds of speech per unit of spoken weight, over the whole recording.
    double speakingRate(const std::vector<LineInfo>& lines) const
    {
        // Only pairs whose next stamp is later count, so a backward stamp adds neither a span nor
        // its weight; with no usable pair the rate falls back to 200 ms per unit.
        double speech = 0.0, weight = 0.0;
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
            if (lines[k + 1].stamp > lines[k].stamp) {
                speech += speech_.speechBetween(lines[k].stamp, lines[k + 1].stamp);
                weight += lines[k].weight;
            }
        }
        return weight > 0.0 && speech > 0.0 ? speech / weight : 200.0;
    }

    // Any backward step costs a flat kBackwardsCost. Example: with 2000 ms expected and 3000 ms
    // heard, the cost is 1000 / (250 + 0.25 × 2000) = 1.33; the cap keeps untranscribed talk from
    // costing more than mismatchCap.
    double mismatch(const Candidate& a, const Candidate& b, double expected) const
    {
        if (b.time < a.time)
            return kBackwardsCost;
        const double heard = b.speechBefore - a.speechBefore;
        return std::min(w_.mismatchCap, std::fabs(heard - expected) / (w_.mismatchSlack + w_.mismatchShare * expected));
    }

    // The stamp itself, and each start of speech within reach of it.
    std::vector<Candidate> candidatesFor(Ms stamp) const
    {
        // The stamp itself stays at index 0, and the trimming below never removes it.
        std::vector<Candidate> result{{stamp, stampCost(stamp)}};
        const auto& segments = speech_.segments();
        // Segments are ordered by start, so lower_bound finds the first one starting no earlier
        // than searchRadius before the stamp.
        auto first = std::lower_bound(segments.begin(), segments.end(), stamp - options_.searchRadius,
                                      [](const SpeechSegment& s, Ms t) { return s.start < t; });
        for (auto it = first; it != segments.end() && it->start <= stamp + options_.searchRadius; ++it) {
            // Example: a start 1000 ms after the stamp, with 2 s of silence before it, costs 0.6 ×
            // 0.85 − 0.5 × 1.0 = 0.01. The first 150 ms of shift is free, and the pause bonus
            // stops growing at one second.
            const double shift = std::max<Ms>(0, std::abs(it->start - stamp) - kFreeShift) / 1000.0;
            const double pause = std::min<Ms>(it->pauseBefore, 1000) / 1000.0;
            result.push_back({it->start, w_.shiftPerSecond * shift - w_.pauseBonus * pause});
        }
        // Keeps the stamp plus the starts nearest to it.
        if (result.size() > kMaxCandidates) {
            std::partial_sort(result.begin() + 1, result.begin() + kMaxCandidates, result.end(),
                              [stamp](const Candidate& x, const Candidate& y) {
                                  return std::abs(x.time - stamp) < std::abs(y.time - stamp);
                              });
            result.resize(kMaxCandidates);
        }
        return result;
    }

    // Where the neighbours' stamps and the speaking rate put the line: after
    // the line above has been said, or before the line below is. Lines that
    // follow on without a pause have no start of speech to move to.
    void addPredicted(std::vector<Candidate>& result, const std::vector<LineInfo>& lines, std::size_t k) const
    {
        // A weight of 0 or less turns prediction off.
        if (w_.predicted <= 0.0)
            return;
        const Ms stamp = lines[k].stamp;
        auto add = [&](double heard) {
            const Ms t = speech_.timeAfterSpeech(Ms(heard));
            if (std::abs(t - stamp) > options_.searchRadius)
                return;
            // A prediction within 300 ms of an existing candidate adds nothing new and is dropped.
            for (const Candidate& c : result)
                if (std::abs(c.time - t) < 300)
                    return;
            const double shift = std::max<Ms>(0, std::abs(t - stamp) - kFreeShift) / 1000.0;
            // Costs the flat predicted weight plus the same shift cost as a start of speech, with
            // no pause bonus.
            result.push_back({t, w_.predicted + w_.shiftPerSecond * shift});
        };
        // After the line above: the speech heard up to that line's stamp plus the time its words
        // take.
        if (k > 0)
            add(speech_.speechBetween(0, lines[k - 1].stamp) + rate_ * lines[k - 1].weight);
        // Before the line below: the speech heard up to that line's stamp minus this line's own
        // length.
        if (k + 1 < lines.size())
            add(speech_.speechBetween(0, lines[k + 1].stamp) - rate_ * lines[k].weight);
    }

    // Inside speech, a stamp is free within 250 ms of the segment's start and costs midSpeech
    // otherwise. After the last segment it costs three seconds' worth of silence. Before a segment
    // it is free within 250 ms and costs 0.5 per second of gap up to three seconds otherwise, so a
    // stamp 2000 ms before speech costs 1.0.
    double stampCost(Ms t) const
    {
        const auto& segments = speech_.segments();
        const std::size_t i = speech_.segmentAtOrAfter(t);
        if (i < segments.size() && segments[i].start <= t)
            return t - segments[i].start <= kOnsetSlack ? 0.0 : w_.midSpeech;
        if (i == segments.size())
            return 3.0 * w_.silence;
        const Ms gap = segments[i].start - t;
        return gap <= kOnsetSlack ? 0.0 : w_.silence * std::min(3.0, gap / 1000.0);
    }

    // Held by reference, so the Aligner must not outlive speech and options; judgeStamps uses it
    // only as a temporary.
    const SpeechActivity& speech_;
    const StampCheckOptions& options_;
    const AlignmentWeights& w_;
    double rate_ = 200.0;
};

std::string seconds(Ms ms)
{
    char text[32];
    // Gives the magnitude only; callers state the direction in words.
    std::snprintf(text, sizeof text, "%.1f s", std::abs(ms) / 1000.0);
    return text;
}

// Why a stamp placed at `suggested` instead is doubtful, in the proofer's terms.
std::string reasonFor(const SpeechActivity& speech, Ms stamped, Ms suggested)
{
    const std::string where = speech.isSpeech(stamped) ? "stamp in mid-speech" : "stamp in silence";
    const std::string when = suggested > stamped ? " later" : " earlier";
    return where + "; the line's speech starts " + seconds(suggested - stamped) + when;
}

// A stamp with no speech near it at all: doubtful even when no better place
// is in reach. Suggests the next start of speech, if any.
std::optional<DoubtfulLine> inLongSilence(const SpeechActivity& speech, int line, Ms stamp, Ms longSilence)
{
    // A stamp at or past the end has nothing to suggest, so suggested equals stamped.
    if (stamp >= speech.duration())
        return DoubtfulLine{line, stamp, stamp, "stamp after the end of the media"};
    const auto& segments = speech.segments();
    const std::size_t i = speech.segmentAtOrAfter(stamp);
    // The stamp lies inside a segment, so it is not in silence.
    if (i < segments.size() && segments[i].start <= stamp)
        return std::nullopt;
    const Ms after = i < segments.size() ? segments[i].start - stamp : std::numeric_limits<Ms>::max();
    const Ms before = i > 0 ? stamp - segments[i - 1].end : std::numeric_limits<Ms>::max();
    // Speech within longSilence on either side is close enough. The max() values stand for having
    // no segment on that side.
    if (after <= longSilence || before <= longSilence)
        return std::nullopt;
    if (i == segments.size())
        return DoubtfulLine{line, stamp, stamp, "stamp in silence; no speech follows"};
    return DoubtfulLine{line, stamp, segments[i].start,
                        "stamp in silence; the next speech starts " + seconds(after) + " later"};
}

}  // namespace

// Counts groups of vowels (y included) among each word's ASCII letters, lowercased with |0x20.
// Each word with letters gets at least one, and each digit adds 1.2. Examples: time has groups i
// and e, less the silent e, so 1; table keeps 2 because its e follows l; 2024 adds 4.8 and no
// letter weight.
double spokenWeight(std::string_view text)
{
    double weight = 0.0;
    for (std::string_view word : splitWords(text)) {
        std::string letters;
        int digits = 0;
        for (char ch : word) {
            if (ch >= '0' && ch <= '9')
                ++digits;
            else if ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')
                letters += char(ch | 0x20);
        }
        auto vowel = [](char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; };
        int groups = 0;
        for (std::size_t i = 0; i < letters.size(); ++i)
            if (vowel(letters[i]) && (i == 0 || !vowel(letters[i - 1])))
                ++groups;
        // A final silent e ("time", "make") is no syllable of its own; "-le" is.
        const std::size_t n = letters.size();
        if (groups > 1 && n > 2 && letters[n - 1] == 'e' && letters[n - 2] != 'l' && !vowel(letters[n - 2]))
            --groups;
        if (n > 0)
            weight += std::max(1, groups);
        weight += 1.2 * digits;
    }
    return weight;
}

// A time of 0 or less counts as unstamped.
std::vector<int> judgedLines(const Transcript& t)
{
    std::vector<int> result;
    for (int i = 0; i < t.lineCount(); ++i) {
        const std::string& text = t.lines.lineText[i];
        if (t.lines.lineTime[i] <= 0 || countWords(text) == 0 || isHeadingLine(text, t.allCapitals))
            continue;
        result.push_back(i);
    }
    return result;
}

std::vector<DoubtfulLine> judgeStamps(const Transcript& t, const SpeechActivity& speech, const StampCheckOptions& options)
{
    std::vector<LineInfo> lines;
    for (int i : judgedLines(t))
        lines.push_back({i, t.lines.lineTime[i], spokenWeight(t.lines.lineText[i])});
    // The early return also meets align's need for at least one line.
    if (lines.empty())
        return {};
    const std::vector<Ms> placed = Aligner(speech, options).align(lines);

    std::vector<DoubtfulLine> doubtful;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const LineInfo& l = lines[k];
        // A move beyond the tolerance takes precedence; the long-silence check runs only for
        // stamps the alignment kept close.
        if (std::abs(placed[k] - l.stamp) > options.tolerance)
            doubtful.push_back({l.line, l.stamp, placed[k], reasonFor(speech, l.stamp, placed[k])});
        else if (auto lone = inLongSilence(speech, l.line, l.stamp, options.longSilence))
            doubtful.push_back(*lone);
    }
    return doubtful;
}

}  // namespace qm
