#pragma once
// CExportClipsNewDlg: which clips to export, where, with which subtitles and
// in which media format, and whether to join them. It remembers its choices
// ("LastSubtitleMode", "LastSubtitleFormats", "LastExportMediaFormats" and
// the last folder); OK with a folder that does not exist shows the error and
// keeps the dialog open.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qm {
class UserPrompt;
}

namespace qm::gui {

class CExportClipsNewDlg : public QDialog {
    Q_OBJECT
public:
    /// `rows` are the clip list's row texts; `selected` the rows ticked at the
    /// start (all of them when empty).
    CExportClipsNewDlg(const std::vector<std::string>& rows, const std::vector<int>& selected, UserPrompt& prompt,
                       QWidget* parent = nullptr);

    /// The choices as the export takes them (valid after OK).
    ExportOptions options() const;

    /// Replaces the folder browser (tests); returns the chosen folder or nothing.
    void setFolderChooser(std::function<std::optional<std::string>(const std::string& title)> chooser)
    {
        chooseFolder_ = std::move(chooser);
    }

    QListWidget* clipList() const { return clips_; }
    QLineEdit* folderEdit() const { return folder_; }
    QComboBox* subtitleMode() const { return mode_; }
    QCheckBox* formatBox(SubtitleFormat format) const { return formats_[std::size_t(format)]; }
    QComboBox* mediaFormat() const { return media_; }
    QCheckBox* combine() const { return combine_; }
    QPushButton* okButton() const { return ok_; }

    /// The folder browser's title.
    static constexpr const char* kFolderTitle = "Select folder in which to create clips";
    /// Registry value of the last output folder, under ProductKey.
    static std::string lastFolderPath();

public slots:
    void accept() override;

private:
    void browse();
    void updateEnabled();

    UserPrompt& prompt_;
    QListWidget* clips_;
    QLineEdit* folder_;
    QComboBox* mode_;
    QCheckBox* formats_[3];
    QComboBox* media_;
    QCheckBox* combine_;
    QPushButton* ok_;
    std::function<std::optional<std::string>(const std::string&)> chooseFolder_;
};

}  // namespace qm::gui
