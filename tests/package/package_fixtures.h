#pragma once
// Shared pieces of the package tests: a small working set and a prompt that
// answers "PLEASE LOCATE" with prepared paths.
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"
#include "support/user_prompt.h"

namespace qm::test {

/// A transcript, clip table, regions and view owned together.
struct OwnedWorkingSet {
    Transcript transcript;
    ClipTable clips{transcript};
    SuppressedRegions regions;
    ViewSettings view;
    WorkingSet set{transcript, clips, regions, view};
};

/// Two pages of testimony with word times, a Q/A exchange and a colloquy line.
inline void fillSmallDeposition(Transcript& t)
{
    struct Row {
        std::int32_t page;
        double number;
        const char* dm;
        const char* speaker;
        const char* text;
    };
    const Row rows[] = {
        {1, 1, "", "THE VIDEOGRAPHER:", "We are on the record."},
        {1, 2, "Q:", "", "Where were you | at = noon?"},
        {1, 3, "A:", "", "At home."},
        {1, 3.5, "", "", "inserted"},
        {2, 1, "", "MR. SMITH:", "Objection, form."},
        {2, 2, "", "THE WITNESS:", "I was at home."},
        {2, 3, "", "", "All day."},
    };
    Ms time = 1000;
    for (const Row& r : rows) {
        int i = t.appendLine(r.page, r.number, r.text);
        auto li = std::size_t(i);
        t.lines.lineDm[li] = r.dm;
        t.lines.lineSpeaker[li] = r.speaker;
        t.lines.lineFirstWord[li] = t.wordCount();
        t.lines.lineTime[li] = time;
        for (auto word : splitWords(r.text)) {
            t.appendWord(std::string(word), time, time + 250);
            time += 300;
        }
        t.lines.lineLastWord[li] = std::max(t.wordCount() - 1, t.lines.lineFirstWord[li]);
        time += 500;
    }
    t.firstSpokenLine = 0;
    t.header.jobId = 7;
}

/// locateFile answers from a queue (nothing when it is empty) and records
/// what it was asked.
class LocatingPrompt : public ScriptedPrompt {
public:
    std::optional<std::filesystem::path> locateFile(const std::string& title, const std::string& filter) override
    {
        titles.push_back(title);
        filters.push_back(filter);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::deque<std::optional<std::filesystem::path>> answers;
    std::vector<std::string> titles;
    std::vector<std::string> filters;
};

}  // namespace qm::test
