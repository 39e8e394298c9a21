// Quillmark: the main program.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "app/preferences.h"
#include "support/logs.h"
#include "support/paths.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmark");
    QApplication::setOrganizationName("Vantrel");

    qm::setCrashLogPath(qm::crashLogPath());
    qm::migrateMachineSettings();
    qm::Preferences preferences;
    preferences.LoadPreferenceDefaults();

    QMainWindow window;
    window.setWindowTitle("Quillmark");
    auto* label = new QLabel(&window);
    label->setAlignment(Qt::AlignCenter);
    QStringList args = QApplication::arguments();
    label->setText(args.size() > 1 ? QString("Opening %1").arg(args.at(1)) : QString("No transcript is open"));
    window.setCentralWidget(label);
    window.resize(771, 530);
    window.show();

    // Lets scripts and smoke tests start the program and have it close by itself.
    if (int ms = qEnvironmentVariableIntValue("QUILLMARK_QUIT_AFTER_MS"); ms > 0)
        QTimer::singleShot(ms, &app, &QApplication::quit);
    return app.exec();
}
