#pragma once
/// The one reporter for exceptions that escape a command handler: a line in
/// "debug.txt", a short report to the web service, and the user's choice to
/// exit, restart or continue.
///
/// Threads: any thread may report. The report is sent on a sender thread of
/// its own, so the user never waits for the network; the choice is asked
/// through the ExceptionReportHost, which shows its dialog on the window's
/// thread and makes the reporting thread wait for the answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/error.h"

namespace qm {

/// The buttons of CExceptionCaughtDlg, with the values the dialog sets.
enum class ExceptionChoice { Exit = 1, Restart = 2, Continue = 3 };

inline constexpr const char* kExceptionCaughtText =
    "An exception was caught in the Quillmark.  You can either exit the Quillmark, restart the Quillmark or attempt "
    "to continue running.\r\n\r\nIf you choose to continue, the Quillmark may be unstable and further errors may "
    "occur.";

/// The script that receives reports.
inline constexpr const char* kExceptionReportScript = "log_exception.php";

/// The source file's name: the part after its last '\' or '/'.
std::string exceptionSourceName(std::string_view sourceFile);

/// "Exception caught in file: NAME at line LINE (last checkpoint: CHECKPOINT)\r\n"
std::string exceptionLogText(const std::string& name, int line, std::int32_t checkpoint);

/// The report's form fields: "file=NAME&line=LINE&checkpoint=CHECKPOINT&app=Quillmark&build=968".
/// Nothing else goes in, so no password or file content can reach the service.
std::string exceptionReportFields(const std::string& name, int line, std::int32_t checkpoint);

/// What the reporter needs of the program's window.
class ExceptionReportHost {
public:
    virtual ~ExceptionReportHost() = default;
    /// Shows CExceptionCaughtDlg with kExceptionCaughtText and returns the
    /// choice; closing it any other way is Continue. Called on any thread.
    virtual ExceptionChoice askChoice() = 0;
    /// Asks the main window to close through its normal close path (posted).
    virtual void closeMainWindow() = 0;
};

/// Sends one report: the script name and the form fields. Runs on a sender
/// thread; its answer is ignored.
using ExceptionReportSender = std::function<void(const std::string& script, const std::string& fields)>;

class ExceptionReporter {
public:
    ExceptionReporter();
    ~ExceptionReporter();  ///< waits for reports still being sent
    ExceptionReporter(const ExceptionReporter&) = delete;
    ExceptionReporter& operator=(const ExceptionReporter&) = delete;

    /// The window's side; null (the command-line tool) means Continue.
    void setHost(ExceptionReportHost* host);
    /// Replaces how reports are sent (WebFormPost by default; empty: not sent).
    void setSender(ExceptionReportSender sender);
    /// The program a restart starts; empty: the running executable.
    void setProgramPath(std::string path);

    /// Writes the debug line and, when `report` is set, sends the report, asks
    /// the user and acts on the choice. Returns the choice (Continue without
    /// `report`).
    ExceptionChoice report(std::string_view sourceFile, int line, std::int32_t checkpoint, bool report);

    /// Starts the program again, without arguments.
    Status restartProgram();

    /// Waits until every report has been sent or has failed (at most the HTTP
    /// client's time-out).
    void waitForReports();

private:
    void send(const std::string& fields);

    std::mutex mutex_;  // protects everything below
    ExceptionReportHost* host_ = nullptr;
    ExceptionReportSender sender_;
    std::string programPath_;
    std::vector<std::thread> senders_;
};

/// The program's reporter; it sends reports with WebFormPost.
ExceptionReporter& exceptionReporter();

/// Reports through the program's reporter with the current checkpoint.
ExceptionChoice ReportException(std::string_view sourceFile, int line, bool report);

}  // namespace qm
