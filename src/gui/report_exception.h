#pragma once
// Exceptions that escape a handler of the window go to the program's reporter
// (app/exception_report.h) with the handler's source file and line; the
// handler then returns as if its step had finished.
#include <QWidget>

#include <source_location>
#include <string>
#include <string_view>

namespace qm::gui {

/// Lets the reporter ask its question with CExceptionCaughtDlg over `mainWindow`
/// and close that window through its normal close path. Reports from any
/// thread show the dialog on the window's thread. Null detaches.
void installExceptionReporting(QWidget* mainWindow);

/// Reports an exception caught by `handler` at the line of `sourceFile`. With
/// `report` false it only writes the debug line.
void ReportException(std::string_view sourceFile, int line, const char* handler, const std::string& what,
                     bool report = true);

/// Runs a handler, reporting anything it throws with the caller's file and line.
template <typename F>
void guarded(const char* handler, F&& body, std::source_location where = std::source_location::current())
{
    try {
        body();
    } catch (const std::exception& e) {
        ReportException(where.file_name(), int(where.line()), handler, e.what());
    } catch (...) {
        ReportException(where.file_name(), int(where.line()), handler, "unknown exception");
    }
}

}  // namespace qm::gui
