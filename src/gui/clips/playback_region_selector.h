#pragma once
// CPlaybackRegionSelector: the clip naming dialog (name, first and last word
// as page:line:word). OK checks what was typed; an error is shown and the
// dialog stays open with the field to fix selected.
#include <QDialog>

#include "clips/clip_table.h"

class QLineEdit;

namespace qm {
class UserPrompt;
}

namespace qm::gui {

class CPlaybackRegionSelector : public QDialog {
    Q_OBJECT
public:
    CPlaybackRegionSelector(const ClipDialogFields& initial, ClipDialogs::Validator validate, UserPrompt& prompt,
                            QWidget* parent = nullptr);

    ClipDialogFields fields() const;
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* startEdit() const { return start_; }
    QLineEdit* endEdit() const { return end_; }

    /// The error for a position typed as start or end, or nothing when it reads
    /// as page:line or page:line:word.
    static std::optional<std::string> positionError(const std::string& label, const std::string& text);

public slots:
    void accept() override;

private:
    ClipDialogs::Validator validate_;
    UserPrompt& prompt_;
    QLineEdit* name_;
    QLineEdit* start_;
    QLineEdit* end_;
};

}  // namespace qm::gui
