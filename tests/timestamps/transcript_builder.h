#pragma once
// Small transcripts for the timestamp tests: one table row per line.
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm::test {

struct LineSpec {
    std::string text;
    Ms time = kNoTime;
    int page = 1;
    double number = 0;  ///< 0: the next number on the page
};

/// Lines with the given texts and times; each line owns one word per word of
/// its text. Lines per page 25 unless given; first spoken line 0.
inline Transcript makeTranscript(const std::vector<LineSpec>& specs, int linesPerPage = 25)
{
    Transcript t;
    t.linesPerPage = linesPerPage;
    int lastPage = -1;
    double number = 0;
    for (const auto& spec : specs) {
        number = spec.page == lastPage ? number + 1 : 1;
        lastPage = spec.page;
        if (spec.number > 0)
            number = spec.number;
        int line = t.appendLine(spec.page, number, spec.text);
        t.lines.lineTime[line] = spec.time;
        t.lines.lineFirstWord[line] = t.wordCount();
        for (auto word : splitWords(spec.text))
            t.appendWord(std::string(word));
        t.lines.lineLastWord[line] = t.wordCount() - 1;
    }
    t.firstSpokenLine = t.lineCount() > 0 ? 0 : -1;
    t.firstSpokenWord = t.wordCount() > 0 ? 0 : -1;
    return t;
}

/// A text of `count` words.
inline std::string words(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += i ? " w" + std::to_string(i) : "w0";
    return text;
}

inline std::vector<Ms> lineTimes(const Transcript& t) { return t.lines.lineTime; }

}  // namespace qm::test
