#pragma once
// Small hand-made transcripts for the clip and region tests.
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm::test {

/// Appends a line whose words are the blank-separated tokens of `words`; the
/// token "SIL_PAUSE" becomes a silence marker (kept out of lineText). Word k
/// starts at start + k * step and ends where the next one starts. Returns the
/// line's index.
inline int addTimedLine(Transcript& t, std::int32_t page, double number, const std::string& words, Ms start,
                        Ms step = 1000)
{
    int line = t.appendLine(page, number, "");
    int first = t.wordCount();
    std::string text;
    Ms time = start;
    for (std::string_view token : splitWords(words)) {
        if (token != "SIL_PAUSE")
            text += (text.empty() ? "" : " ") + std::string(token);
        t.appendWord(std::string(token), time, time + step);
        time += step;
    }
    t.lines.lineText[line] = text;
    t.lines.lineFirstWord[line] = first;
    t.lines.lineLastWord[line] = std::max(first, t.wordCount() - 1);
    t.lines.lineTime[line] = t.wordCount() > first ? start : kNoTime;
    return line;
}

/// Page 3 lines 1..12, page 4 lines 1..3, page 12 lines 1..15 and page 13
/// lines 1..3. Line n of every page has n % 5 + 3 words ("p12l5w1" ...); the
/// line with index i starts at (i + 1) * 10 s, its words one second apart.
/// One media file of 400 s.
inline Transcript depositionTranscript()
{
    Transcript t;
    int index = 0;
    auto add = [&](int page, int line, int words) {
        std::string text;
        for (int w = 1; w <= words; ++w)
            text += "p" + std::to_string(page) + "l" + std::to_string(line) + "w" + std::to_string(w) + " ";
        addTimedLine(t, page, line, text, (index + 1) * 10000);
        ++index;
    };
    for (auto [page, lines] : {std::pair{3, 12}, {4, 3}, {12, 15}, {13, 3}})
        for (int line = 1; line <= lines; ++line)
            add(page, line, line % 5 + 3);
    t.media.mediaName.push_back("/media/depo.mp4");
    t.media.mediaDuration.push_back(400000);
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

}  // namespace qm::test
