// Quillmark: the main program.
#include <QApplication>
#include <QTimer>
#include <memory>

#include "app/exception_report.h"
#include "gui/player_dlg.h"
#include "gui/report_exception.h"
#include "playback/media_engine.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Quillmark");
    QApplication::setOrganizationName("Vantrel");

    // The one media engine lives before and after the main window. Extra libvlc
    // arguments (e.g. "--aout=dummy" on a machine without sound) come from the
    // environment.
    std::vector<std::string> vlcArguments;
    for (const QString& a : qEnvironmentVariable("QUILLMARK_VLC_ARGS").split(' ', Qt::SkipEmptyParts))
        vlcArguments.push_back(a.toStdString());
    // The media engine's front operations only note their exceptions in the debug file.
    qm::setPlayerExceptionReporter([](const char* source, int line, const std::string& what) {
        qm::gui::ReportException(source, line, "media engine", what, false);
    });
    auto engine = std::make_unique<qm::MediaEngine>(vlcArguments);

    int code = 0;
    {
        qm::gui::CPlayerDlg window(engine.get());
        qm::gui::installExceptionReporting(&window);
        QStringList arguments = QApplication::arguments();
        arguments.removeFirst();
        window.OnInitDialog(arguments);
        window.show();
        // Lets scripts and smoke tests start the program and have it close by itself.
        if (int ms = qEnvironmentVariableIntValue("QUILLMARK_QUIT_AFTER_MS"); ms > 0)
            QTimer::singleShot(ms, &window, [&window] { window.close(); });
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
        code = app.exec();
        qm::gui::installExceptionReporting(nullptr);
    }
    qm::exceptionReporter().waitForReports();
    return code;
}
