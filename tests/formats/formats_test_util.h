#pragma once
// Building small transcripts and reading fixtures for the format tests.
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "transcript/format_common.h"
#include "transcript/transcript.h"

namespace qm::test {

inline std::filesystem::path fixture(const std::string& name)
{
    return std::filesystem::path(QUILLMARK_TEST_DATA) / name;
}

struct LineSpec {
    int page;
    double number;
    Ms time;
    std::string text;
    std::string dm = {};
    std::string speaker = {};
};

/// A transcript with the given lines and one word entry per word.
inline Transcript makeTranscript(const std::vector<LineSpec>& specs)
{
    Transcript t;
    for (const LineSpec& s : specs) {
        (void)appendLineWithWords(t, s.page, s.number, s.text);
        int i = t.lineCount() - 1;
        t.lines.lineTime[i] = s.time;
        t.lines.lineDm[i] = s.dm;
        t.lines.lineSpeaker[i] = s.speaker;
    }
    return t;
}

}  // namespace qm::test
