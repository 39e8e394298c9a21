#pragma once
// Presses a button of the next modal dialog as soon as it shows, the way a
// user would: the tests drive the dialogs' own buttons.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace qm::test {

class ModalClicker {
public:
    /// Waits for a modal dialog and clicks its button labelled `label`.
    explicit ModalClicker(QString label) : label_(std::move(label))
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            for (QPushButton* button : modal->findChildren<QPushButton*>()) {
                if (button->text() != label_) continue;
                timer_.stop();
                for (QLabel* text : modal->findChildren<QLabel*>())
                    dialogText += text->text();
                dialogClass = modal->metaObject()->className();
                onMainThread = modal->thread() == qApp->thread();
                ++clicks;
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        });
        timer_.start();
    }

    int clicks = 0;
    QString dialogText;   ///< the texts of the dialog's labels
    QString dialogClass;  ///< the dialog's class name
    bool onMainThread = false;

private:
    QString label_;
    QTimer timer_;
};

}  // namespace qm::test
