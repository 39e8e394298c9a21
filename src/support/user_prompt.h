#pragma once
/// Questions and messages for the user. The core never opens a dialog: it asks
/// through this interface, which the GUI implements with message boxes and
/// tests and the CLI script with fixed answers.
#include <filesystem>
#include <optional>
#include <string>

namespace qm {

enum class Answer { Yes, No, Cancel };

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    /// A Yes/No question (title, text exactly as shown).
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    /// A Yes/No/Cancel question.
    virtual Answer askYesNoCancel(const std::string& title, const std::string& text) = 0;
    /// An error or information message that the user acknowledges.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    /// Asks the user to locate a file (title such as "PLEASE LOCATE:   name",
    /// filter in "Name|*.ext;*.ext2|" form). Nothing when the user cancels.
    virtual std::optional<std::filesystem::path> locateFile(const std::string& title,
                                                            const std::string& filter) = 0;
    /// Asks for a line of text (a new clip name, ...). Nothing when cancelled.
    virtual std::optional<std::string> askText(const std::string& title, const std::string& label,
                                               const std::string& initial) = 0;
};

/// Fixed answers, for the CLI and tests: every question gets `yes`, messages
/// are collected, files are never located.
class ScriptedPrompt : public UserPrompt {
public:
    explicit ScriptedPrompt(bool yes = true) : yes_(yes) {}
    bool askYesNo(const std::string&, const std::string& text) override
    {
        lastQuestion = text;
        ++questions;
        return yes_;
    }
    Answer askYesNoCancel(const std::string&, const std::string& text) override
    {
        lastQuestion = text;
        ++questions;
        return yes_ ? Answer::Yes : Answer::No;
    }
    void showMessage(const std::string&, const std::string& text) override
    {
        lastMessage = text;
        ++messages;
    }
    std::optional<std::filesystem::path> locateFile(const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> askText(const std::string&, const std::string&, const std::string& initial) override
    {
        return textAnswer ? textAnswer : std::optional<std::string>(initial);
    }

    std::string lastQuestion;
    std::string lastMessage;
    int questions = 0;
    int messages = 0;
    std::optional<std::string> textAnswer;

private:
    bool yes_;
};

}  // namespace qm
