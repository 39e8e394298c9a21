#pragma once
// The dialog of an exception report: Exit, Restart or Continue.
#include <QDialog>

namespace qm::gui {

class CExceptionCaughtDlg : public QDialog {
    Q_OBJECT
public:
    /// The buttons set *choice to 1 (Exit), 2 (Restart) or 3 (Continue) and
    /// close the dialog; closing it any other way leaves Continue.
    CExceptionCaughtDlg(QWidget* parent, int* choice);

private:
    void choose(int value);

    int* choice_;
};

}  // namespace qm::gui
