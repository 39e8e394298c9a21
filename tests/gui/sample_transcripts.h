#pragma once
// Small transcripts filled by hand for the view and window tests.
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm::test {

struct LineData {
    int page;
    double number;
    std::string words;  ///< blank-separated; "SIL_PAUSE" makes a silence marker
    Ms time = kNoTime;
    std::string dm = {};
    std::string speaker = {};
};

/// Lines with their words; each word is timed 100 ms after the previous one of
/// its line, starting at the line's time.
inline Transcript makeTranscript(const std::vector<LineData>& lines)
{
    Transcript t;
    for (const auto& s : lines) {
        int l = t.appendLine(s.page, s.number, s.words);
        t.lines.lineTime[std::size_t(l)] = s.time;
        t.lines.lineDm[std::size_t(l)] = s.dm;
        t.lines.lineSpeaker[std::size_t(l)] = s.speaker;
        if (s.dm == "Q:") t.lines.lineKind[std::size_t(l)] = 'Q';
        if (s.dm == "A:") t.lines.lineKind[std::size_t(l)] = 'A';
        t.lines.lineFirstWord[std::size_t(l)] = t.wordCount();
        Ms time = s.time;
        for (auto w : splitWords(s.words)) {
            Ms end = time == kNoTime ? kNoTime : time + 90;
            t.appendWord(std::string(w), time, end);
            if (time != kNoTime) time += 100;
        }
        t.lines.lineLastWord[std::size_t(l)] = std::max(t.lines.lineFirstWord[std::size_t(l)], t.wordCount() - 1);
    }
    return t;
}

/// A long deposition: `pages` pages of 25 lines, alternating questions and
/// answers, every word timed.
inline Transcript makeLongTranscript(int pages)
{
    Transcript t;
    static const char* question = "Did you review the documents that were produced before the meeting";
    static const char* answer = "Yes I looked at them briefly on the morning of the deposition";
    Ms time = 0;
    for (int p = 1; p <= pages; ++p) {
        for (int n = 1; n <= 25; ++n) {
            bool q = n % 2 == 1;
            int l = t.appendLine(p, n, q ? question : answer);
            auto li = std::size_t(l);
            t.lines.lineTime[li] = time;
            t.lines.lineDm[li] = q ? "Q:" : "A:";
            t.lines.lineKind[li] = q ? 'Q' : 'A';
            t.lines.lineFirstWord[li] = t.wordCount();
            for (auto w : splitWords(t.lines.lineText[li])) {
                t.appendWord(std::string(w), time, time + 250);
                time += 300;
            }
            t.lines.lineLastWord[li] = t.wordCount() - 1;
        }
    }
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

}  // namespace qm::test
