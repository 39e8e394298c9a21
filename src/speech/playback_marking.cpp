/*
 * Works out, without touching the transcript, the playback-character changes each marking tool
 * would make, as a list of line, old character and new character. The score tool and the audio
 * tool filter lines through markable, while the run-length tool skips the same blank and inserted
 * lines itself. change records a line only when its character would differ. applyPlaybackChanges
 * writes either the new or the old characters, so one list both applies and undoes a tool's work.
 */
#include "speech/playback_marking.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qm {
namespace {

// Lines whose character the tools may set.
bool markable(const Transcript& t, int line)
{
    // True only for 'T' or 'F' lines with a whole line number and at least one word.
    const char pbk = t.lines.linePbk[line];
    return (pbk == 'T' || pbk == 'F') && t.lines.lineNumber[line] == std::floor(t.lines.lineNumber[line]) &&
           countWords(t.lines.lineText[line]) > 0;
}

void change(std::vector<PlaybackChange>& changes, const Transcript& t, int line, char to)
{
    if (t.lines.linePbk[line] != to)
        changes.push_back({line, t.lines.linePbk[line], to});
}

// The words a line owns in the word table, [first, last).
std::pair<int, int> wordsOf(const Transcript& t, int line)
{
    // The next line's first word closes the range, and both ends are clamped to [0, wordCount]. A
    // first word out of range, or a next first word at or before it, gives an empty range.
    const int first = std::clamp(t.lines.lineFirstWord[line], 0, t.wordCount());
    const int next = line + 1 < t.lineCount() ? t.lines.lineFirstWord[line + 1] : t.wordCount();
    return {first, std::clamp(next, first, t.wordCount())};
}

}  // namespace

std::vector<PlaybackChange> markByRunLength(const Transcript& t, const RunLengthChoice& choice)
{
    std::vector<PlaybackChange> changes;
    std::vector<int> run;
    auto close = [&] {
        const std::size_t n = run.size();
        // A run of 3 lines takes shortRuns, 5 takes mediumRuns and 12 takes longRuns.
        const char to = n <= 3 ? choice.shortRuns : n <= 9 ? choice.mediumRuns : choice.longRuns;
        for (int line : run)
            change(changes, t, line, to);
        run.clear();
    };
    for (int i = 0; i < t.lineCount(); ++i) {
        // Blank and inserted lines neither join nor break a run.
        if (countWords(t.lines.lineText[i]) == 0 || t.lines.lineNumber[i] != std::floor(t.lines.lineNumber[i]))
            continue;
        // Only a 'T' line with words and a whole number extends the run; any other such line ends
        // it.
        if (t.lines.linePbk[i] == 'T')
            run.push_back(i);
        else if (!run.empty())
            close();
    }
    if (!run.empty())
        close();
    return changes;
}

std::vector<PlaybackChange> markByWordScores(const Transcript& t, const ScoreThresholds& thresholds)
{
    const std::vector<double>& scores = t.words.wordScore;
    // Scores that are all zero mean nothing is scored, so no line changes.
    if (std::all_of(scores.begin(), scores.end(), [](double s) { return s == 0.0; }))
        return {};
    // Prefix sums make the moving average one subtraction per word. Pause
    // markers are no words: their scores stay out of every average.
    const std::vector<std::uint8_t>& silence = t.words.wordSilence;
    std::vector<double> sums(scores.size() + 1, 0.0);
    std::vector<int> counts(scores.size() + 1, 0);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const bool word = !silence[i];
        sums[i + 1] = sums[i] + (word ? scores[i] : 0.0);
        counts[i + 1] = counts[i] + (word ? 1 : 0);
    }
    const int window = thresholds.movingAverage ? thresholds.window : 0;
    auto scoreOf = [&](int word) {
        if (window <= 0)
            return scores[std::size_t(word)];
        // The same window as the view's colouring: from word - window/2, window + 1 words.
        const std::size_t s = std::size_t(std::max(0, word - window / 2));
        // With window 22 and word 30, s is 19 and e is 42, so the average covers words 19 to 41
        // (23 words), clipped at the transcript's end.
        const std::size_t e = std::size_t(std::min(int(s) + window, t.wordCount() - 1)) + 1;
        // A window made only of pauses gives 0 through the max(1, ...) divisor, not a division by
        // zero.
        return (sums[e] - sums[s]) / std::max(1, counts[e] - counts[s]);
    };

    std::vector<PlaybackChange> changes;
    for (int i = 0; i < t.lineCount(); ++i) {
        if (!markable(t, i))
            continue;
        auto [first, next] = wordsOf(t, i);
        double total = 0.0, lowest = 0.0;
        int counted = 0;
        for (int w = first; w < next; ++w) {
            if (t.words.wordSilence[std::size_t(w)])
                continue;
            const double score = scoreOf(w);
            // The first counted word seeds lowest, so a line of scores -0.3 and -1.2 has lowest
            // -1.2 and a mean of -0.75.
            lowest = counted ? std::min(lowest, score) : score;
            total += score;
            ++counted;
        }
        // A line whose words are all pause markers has nothing to judge and keeps its character.
        if (counted == 0)
            continue;
        // With the defaults, -1.2 is below the low mark of -1.0, so the line becomes 'T' even
        // though its mean is only -0.75.
        const bool doubtful = lowest < thresholds.low || total / counted < thresholds.high;
        change(changes, t, i, doubtful ? 'T' : 'F');
    }
    return changes;
}

std::vector<PlaybackChange> markByAudioCheck(const Transcript& t, const std::vector<DoubtfulLine>& doubtful)
{
    std::vector<char> isDoubtful(std::size_t(t.lineCount()), 0);
    // Entries outside the transcript's lines are ignored.
    for (const DoubtfulLine& d : doubtful)
        if (d.line >= 0 && d.line < t.lineCount())
            isDoubtful[std::size_t(d.line)] = 1;
    std::vector<PlaybackChange> changes;
    // Only lines that judgedLines returns are touched; markable lines among them that are not
    // doubtful become 'F'.
    for (int i : judgedLines(t))
        if (markable(t, i))
            change(changes, t, i, isDoubtful[std::size_t(i)] ? 'T' : 'F');
    return changes;
}

void applyPlaybackChanges(Transcript& t, const std::vector<PlaybackChange>& changes, bool undo)
{
    for (const PlaybackChange& c : changes)
        if (c.line >= 0 && c.line < t.lineCount())
            t.lines.linePbk[c.line] = undo ? c.from : c.to;
}

}  // namespace qm
