#pragma once
// Questions and file choices of the core, asked with Qt dialogs.
#include <QString>
#include <QWidget>

#include "support/user_prompt.h"

namespace qm::gui {

/// "Name|*.a;*.b|All files|*.*||" as a Qt filter list "Name (*.a *.b);;All files (*)".
QString qtFilter(const std::string& filter);

class QtUserPrompt : public UserPrompt {
public:
    explicit QtUserPrompt(QWidget* parent) : parent_(parent) {}
    bool askYesNo(const std::string& title, const std::string& text) override;
    Answer askYesNoCancel(const std::string& title, const std::string& text) override;
    void showMessage(const std::string& title, const std::string& text) override;
    std::optional<std::filesystem::path> locateFile(const std::string& title, const std::string& filter) override;
    std::optional<std::string> askText(const std::string& title, const std::string& label,
                                       const std::string& initial) override;

    /// A save dialog (asks before overwriting); nothing when cancelled.
    std::optional<std::filesystem::path> saveFile(const std::string& title, const std::string& filter,
                                                  const std::string& proposed, int* filterIndex = nullptr);
    std::optional<std::filesystem::path> openFile(const std::string& title, const std::string& filter,
                                                  const std::string& folder = {});

private:
    QWidget* parent_;
};

}  // namespace qm::gui
