// QuillmarkUpdater: replaces changed program files and restarts Quillmark.
// Started by hand it shows the list and waits for a button; with "-update"
// (anywhere on its command line) it does everything by itself.
#include <QApplication>
#include <QStringList>

#include "app/exception_report.h"
#include "gui/report_exception.h"
#include "support/logs.h"
#include "support/paths.h"
#include "updater/service_update_source.h"
#include "updater/update_check.h"
#include "updater/updater_session.h"
#include "updaterapp/updater_dlg.h"

int main(int argc, char** argv)
{
    qm::adoptInvokingUsersSettings();
    QApplication app(argc, argv);
    QApplication::setApplicationName("QuillmarkUpdater");
    QApplication::setOrganizationName("Vantrel");
    qm::setCrashLogPath(qm::crashLogPath());

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const bool autoUpdate = arguments.join(' ').contains(qm::kUpdateSwitch);

    int code = 0;
    {
        qm::ServiceUpdateSource source;
        qm::gui::CUpdaterDlg window(source, qm::programDirectory());
        qm::gui::installExceptionReporting(&window);
        QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
        if (!autoUpdate)
            window.show();
        window.start(autoUpdate);
        code = app.exec();
        qm::gui::installExceptionReporting(nullptr);
    }
    qm::exceptionReporter().waitForReports();
    return code;
}
