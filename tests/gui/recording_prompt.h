/*
 * Answers yes/no and yes/no/cancel questions from a queue that the test fills beforehand, and
 * records each question and message text; titles are ignored. Once the queue runs dry every answer
 * is No. locateFile and askText always give back empty results.
 */
#pragma once
// A UserPrompt for window tests: answers questions from a list and records
// what was asked and shown.
#include <deque>
#include <string>
#include <vector>

#include "support/user_prompt.h"

namespace qm::test {

class RecordingPrompt : public UserPrompt {
public:
    std::deque<Answer> answers;
    std::vector<std::string> asked;
    std::vector<std::string> messages;
    bool askYesNo(const std::string&, const std::string& text) override
    {
        asked.push_back(text);
        // Only Yes counts as true, so a queued Cancel reads as No here.
        return next() == Answer::Yes;
    }
    Answer askYesNoCancel(const std::string&, const std::string& text) override
    {
        asked.push_back(text);
        return next();
    }
    void showMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    std::optional<std::filesystem::path> locateFile(const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> askText(const std::string&, const std::string&, const std::string&) override { return {}; }

private:
    Answer next()
    {
        if (answers.empty()) return Answer::No;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace qm::test
