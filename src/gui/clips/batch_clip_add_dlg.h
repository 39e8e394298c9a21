#pragma once
// CBatchClipAddDlg: one clip description per line, in either batch form.
#include <QDialog>
#include <string>

class QPlainTextEdit;
class QLabel;

namespace qm::gui {

class CBatchClipAddDlg : public QDialog {
    Q_OBJECT
public:
    CBatchClipAddDlg(const std::string& helpText, const std::string& tooltip, QWidget* parent = nullptr);

    /// What was typed, lines ended by "\r\n" as the batch parser reads them.
    std::string batchText() const;
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* help() const { return help_; }

private:
    QLabel* help_;
    QPlainTextEdit* editor_;
};

}  // namespace qm::gui
