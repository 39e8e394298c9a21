/*
 * Runs the clip dialog: a name and start and end positions, prefilled from the initial fields. OK
 * calls accept, which checks the name, then the start, then the end, then the caller's validator,
 * and stops at the first error. The error goes to the user through UserPrompt, and the offending
 * field gets focus with its text selected. Only when every check passes does QDialog::accept close
 * the dialog, and fields() then gives the trimmed values.
 */
#include "gui/clips/playback_region_selector.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "support/user_prompt.h"

namespace qm::gui {

CPlaybackRegionSelector::CPlaybackRegionSelector(const ClipDialogFields& initial, ClipDialogs::Validator validate,
                                                 UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), validate_(std::move(validate)), prompt_(prompt)
{
    setWindowTitle("Clip");
    setObjectName("CPlaybackRegionSelector");
    name_ = new QLineEdit(QString::fromStdString(initial.name), this);
    start_ = new QLineEdit(QString::fromStdString(initial.start), this);
    end_ = new QLineEdit(QString::fromStdString(initial.end), this);
    name_->setObjectName("clipName");
    start_->setObjectName("clipStart");
    end_->setObjectName("clipEnd");
    // Both position fields get the same placeholder and tooltip.
    for (QLineEdit* position : {start_, end_}) {
        position->setPlaceholderText("page:line:word");
        position->setToolTip("The word as page:line:word, e.g. 12:5:3 (page:line means its first word "
                             "for the start, its last word for the end)");
    }
    name_->setMinimumWidth(260);

    auto* form = new QFormLayout;
    form->addRow("Clip &name:", name_);
    form->addRow("&Start:", start_);
    form->addRow("&End:", end_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPlaybackRegionSelector::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPlaybackRegionSelector::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Focus and selection go to the name, so typing replaces the initial name at once.
    name_->setFocus();
    name_->selectAll();
}

ClipDialogFields CPlaybackRegionSelector::fields() const
{
    return {name_->text().trimmed().toStdString(), start_->text().trimmed().toStdString(),
            end_->text().trimmed().toStdString()};
}

std::optional<std::string> CPlaybackRegionSelector::positionError(const std::string& label, const std::string& text)
{
    // Accepts digits:digits with an optional third :digits part, with spaces allowed around it.
    // "12:5:3" and " 12:5 " pass, while "12", "12:5:3:1" and "a:5" fail. Numbers are not
    // range-checked, so "0:0" passes. The expression is compiled once, on first use.
    static const QRegularExpression form(R"(^\s*[0-9]+:[0-9]+(:[0-9]+)?\s*$)");
    if (form.match(QString::fromStdString(text)).hasMatch())
        return std::nullopt;
    return "Error: The " + label + " must be written as page:line:word (for example 12:5:3).";
}

void CPlaybackRegionSelector::accept()
{
    ClipDialogFields typed = fields();
    // refuse returns void, so each "return refuse(...)" ends accept with the dialog still open.
    auto refuse = [&](QLineEdit* field, const std::string& error) {
        prompt_.showMessage("Error", error);
        field->setFocus();
        field->selectAll();
    };
    if (typed.name.empty())
        return refuse(name_, "Error: Please give the clip a name.");
    if (auto error = positionError("start", typed.start))
        return refuse(start_, *error);
    if (auto error = positionError("end", typed.end))
        return refuse(end_, *error);
    // The validator is optional. Its error always focuses the name field, whichever value it is
    // about.
    if (validate_) {
        if (auto error = validate_(typed))
            return refuse(name_, *error);
    }
    QDialog::accept();
}

}  // namespace qm::gui
