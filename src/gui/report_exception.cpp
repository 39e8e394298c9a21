#include "gui/report_exception.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "app/exception_report.h"
#include "gui/exception_caught_dlg.h"
#include "net/form_encoding.h"

namespace qm::gui {

namespace {

class QtExceptionReportHost : public ExceptionReportHost {
public:
    explicit QtExceptionReportHost(QWidget* window) : window_(window) {}

    ExceptionChoice askChoice() override
    {
        int choice = int(ExceptionChoice::Continue);
        auto ask = [this, &choice] {
            CExceptionCaughtDlg dialog(window_, &choice);
            dialog.exec();
        };
        // A worker waits here while the window's thread shows the dialog.
        if (QThread::currentThread() == qApp->thread())
            ask();
        else
            QMetaObject::invokeMethod(qApp, ask, Qt::BlockingQueuedConnection);
        return ExceptionChoice(choice);
    }

    void closeMainWindow() override
    {
        QPointer<QWidget> window = window_;
        QMetaObject::invokeMethod(
            qApp, [window] { if (window) window->close(); }, Qt::QueuedConnection);
    }

private:
    QPointer<QWidget> window_;
};

std::unique_ptr<QtExceptionReportHost>& hostSlot()
{
    static std::unique_ptr<QtExceptionReportHost> host;
    return host;
}

}  // namespace

void installExceptionReporting(QWidget* mainWindow)
{
    exceptionReporter().setHost(nullptr);
    hostSlot().reset(mainWindow ? new QtExceptionReportHost(mainWindow) : nullptr);
    exceptionReporter().setHost(hostSlot().get());
}

void ReportException(std::string_view sourceFile, int line, const char* handler, const std::string& what, bool report)
{
    // The terminal of a developer learns what was thrown (never a password a
    // failed request carried); files and the service get only the place.
    qWarning("Quillmark: exception in %s: %s", handler, net::withoutPassword(what).c_str());
    qm::ReportException(sourceFile, line, report);
}

}  // namespace qm::gui
