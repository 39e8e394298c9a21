#include "timestamps/interpolation.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qm {

namespace {

// Products of a word span and a rate can pass the 32-bit range on absurd
// inputs; keep them at its ends instead of wrapping.
Ms clampTime(std::int64_t value)
{
    return Ms(std::clamp<std::int64_t>(value, std::numeric_limits<Ms>::min(), std::numeric_limits<Ms>::max()));
}

// rate × words + base, with the rate already truncated to whole ms per word.
Ms spread(std::int64_t words, std::int64_t rate, Ms base) { return clampTime(words * rate + base); }

// A zero word span is taken as one word.
std::int64_t span(std::int64_t words) { return words == 0 ? 1 : words; }

}  // namespace

PassProgress::PassProgress(ProgressSink& sink, const char* caption, int count)
    : sink_(sink), every_(count < 100 ? 1 : count / 100), total_(count < 100 ? count : 100)
{
    sink_.setCaption(caption);
    sink_.setProgress(0, total_);
}

int interpolateLineTimes(Transcript& t, std::span<const int> anchors, Ms mediaDuration, ProgressSink& progress)
{
    const int n = t.lineCount();
    if (mediaDuration == 0 || n == 0)
        return 0;
    auto& T = t.lines.lineTime;
    const auto& W = t.lines.lineFirstWord;
    const int F = std::clamp(t.firstSpokenLine, 0, n - 1);
    PassProgress bar(progress, kCaptionLineTimes, n);
    int changed = 0;
    auto set = [&](int i, Ms value) {
        if (T[i] != value) {
            T[i] = value;
            ++changed;
        }
        bar.step(i);
    };

    // Anchors outside the table cannot be used.
    std::size_t first = 0, count = anchors.size();
    while (first < count && anchors[first] < 0)
        ++first;
    while (count > first && anchors[count - 1] >= n)
        --count;
    anchors = anchors.subspan(first, count - first);

    if (anchors.empty()) {
        const int firstWord = std::max(t.firstSpokenWord, 0);
        const std::int64_t rate = mediaDuration / span(std::int64_t(t.wordCount()) - firstWord);
        for (int i = F; i < n; ++i)
            set(i, spread(W[i] - firstWord, rate, 0));
    } else {
        const int a0 = anchors.front();
        if (F < a0) {
            const std::int64_t rate = (std::int64_t(T[a0]) - T[F]) / span(W[a0] - W[F]);
            const Ms base = T[F];
            for (int i = F; i < a0; ++i)
                set(i, spread(W[i] - W[F], rate, base));
        }
        for (std::size_t k = 0; k + 1 < anchors.size(); ++k) {
            const int a = anchors[k], b = anchors[k + 1];
            const std::int64_t rate = (std::int64_t(T[b]) - T[a]) / span(W[b] - W[a]);
            const Ms base = T[a];
            for (int i = a; i < b; ++i)
                set(i, spread(W[i] - W[a], rate, base));
        }
        const int ak = anchors.back();
        if (ak < n - 1) {
            const std::int64_t rate = (std::int64_t(mediaDuration) - T[ak]) / span(W[n - 1] - W[ak]);
            const Ms base = T[ak];
            for (int i = ak; i < n; ++i)
                set(i, spread(W[i] - W[ak], rate, base));
        }
    }
    bar.finish();
    interpolateWordTimes(t, mediaDuration, progress);
    return changed;
}

void interpolateWordTimes(Transcript& t, Ms mediaDuration, ProgressSink& progress)
{
    const int n = t.lineCount();
    PassProgress bar(progress, kCaptionWordTimes, n);
    for (int i = 0; i < n; ++i) {
        interpolateLineWords(t, i, mediaDuration);
        bar.step(i);
    }
    bar.finish();
}

void interpolateLineWords(Transcript& t, int line, Ms mediaDuration)
{
    const int n = t.lineCount();
    if (line < 0 || line >= n)
        return;
    const Ms start = t.lines.lineTime[line];
    const int from = std::clamp(t.lines.lineFirstWord[line], 0, t.wordCount());
    const int to = std::clamp(nextLineFirstWord(t, line), from, t.wordCount());
    const int words = to - from;
    auto& wordTime = t.words.wordTime;
    auto& wordEnd = t.words.wordEndTime;

    // An unstamped line gives its words no time rather than times counted from -1.
    if (start < 0) {
        std::fill(wordTime.begin() + from, wordTime.begin() + to, kNoTime);
        std::fill(wordEnd.begin() + from, wordEnd.begin() + to, kNoTime);
        return;
    }

    std::int64_t duration;
    if (line == n - 1)
        duration = start < mediaDuration ? std::int64_t(mediaDuration) - start
                                         : std::int64_t(2000) * countWords(t.lines.lineText[line]);
    else
        duration = std::int64_t(t.lines.lineTime[line + 1]) - start;
    // Times running backwards (an unrepaired run, or an unstamped next line)
    // would give words that end before they start; they share the line's start.
    if (duration < 0)
        duration = 0;
    const std::int64_t step = words == 0 ? 0 : duration / words;
    for (int k = 0; k < words; ++k) {
        const Ms time = spread(k, step, start);
        wordTime[from + k] = time;
        wordEnd[from + k] = clampTime(std::int64_t(time) + step);
    }
}

}  // namespace qm
