/*
 * Builds the exception report dialog: a warning icon, the report text and three buttons. Each
 * button writes its ExceptionChoice value through the caller's pointer and accepts the dialog. The
 * constructor presets Continue, so closing the dialog any other way reports Continue.
 */
#include "gui/exception_caught_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/exception_report.h"

namespace qm::gui {

CExceptionCaughtDlg::CExceptionCaughtDlg(QWidget* parent, int* choice) : QDialog(parent), choice_(choice)
{
    *choice_ = int(ExceptionChoice::Continue);
    setWindowTitle("Quillmark");
    setObjectName("CExceptionCaughtDlg");

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    // The message uses Windows line ends; a label wants plain ones.
    auto* text = new QLabel(QString(kExceptionCaughtText).replace("\r\n", "\n"), this);
    text->setWordWrap(true);
    text->setMinimumWidth(380);

    auto* buttons = new QDialogButtonBox(this);
    // Each button gets ActionRole and its label as object name, so it can be found by label. The
    // lambda copies value because the button outlives this constructor.
    auto add = [&](const char* label, ExceptionChoice value) {
        QPushButton* button = buttons->addButton(label, QDialogButtonBox::ActionRole);
        button->setObjectName(label);
        connect(button, &QPushButton::clicked, this, [this, value] { choose(int(value)); });
        return button;
    };
    add("Exit", ExceptionChoice::Exit);
    add("Restart", ExceptionChoice::Restart);
    add("Continue", ExceptionChoice::Continue)->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);
}

void CExceptionCaughtDlg::choose(int value)
{
    *choice_ = value;
    accept();
}

}  // namespace qm::gui
