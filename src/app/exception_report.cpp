/*
 * Records an exception that escaped as a timestamped line in the debug log, posts its file, line
 * and checkpoint as form fields on a thread of its own, and asks a host window whether to exit,
 * restart or continue. A single process-wide reporter, created on first use, keeps the host, the
 * sender and the restart path under one mutex. report copies the host out under that lock and
 * calls it outside the lock. Sender threads collect in a list until waitForReports or the
 * destructor joins them.
 */
#include "app/exception_report.h"

#include "app/preferences.h"
#include "net/http_client.h"
#include "support/checkpoint.h"
#include "support/command_line_split.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/process_runner.h"

namespace qm {

std::string exceptionSourceName(std::string_view sourceFile)
{
    // For example "C:\\src\\a.cpp" gives "a.cpp"; a name with no separator is returned whole.
    std::size_t cut = sourceFile.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? sourceFile : sourceFile.substr(cut + 1));
}

std::string exceptionLogText(const std::string& name, int line, std::int32_t checkpoint)
{
    return "Exception caught in file: " + name + " at line " + std::to_string(line) +
           " (last checkpoint: " + std::to_string(checkpoint) + ")\r\n";
}

std::string exceptionReportFields(const std::string& name, int line, std::int32_t checkpoint)
{
    return "file=" + name + "&line=" + std::to_string(line) + "&checkpoint=" + std::to_string(checkpoint) +
           "&app=Quillmark&build=" + BuildNumber;
}

ExceptionReporter::ExceptionReporter()
    : sender_([](const std::string& script, const std::string& fields) { (void)net::WebFormPost(script, fields); })
{
}

ExceptionReporter::~ExceptionReporter() { waitForReports(); }

void ExceptionReporter::setHost(ExceptionReportHost* host)
{
    std::lock_guard lock(mutex_);
    host_ = host;
}

void ExceptionReporter::setSender(ExceptionReportSender sender)
{
    std::lock_guard lock(mutex_);
    sender_ = std::move(sender);
}

void ExceptionReporter::setProgramPath(std::string path)
{
    std::lock_guard lock(mutex_);
    programPath_ = std::move(path);
}

void ExceptionReporter::send(const std::string& fields)
{
    std::lock_guard lock(mutex_);
    if (!sender_)
        return;
    // The sender and fields are copied into the thread, so a later setSender does not touch
    // reports already started. An exception escaping a std::thread would call std::terminate,
    // which the catch-all prevents.
    senders_.emplace_back([sender = sender_, fields] {
        try {
            sender(kExceptionReportScript, fields);
        } catch (...) {
            // A report that cannot be sent changes nothing.
        }
    });
}

void ExceptionReporter::waitForReports()
{
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        // The list is swapped out under the lock and joined outside it, so a report sent during
        // the join goes to senders_ and waits for the next call.
        running.swap(senders_);
    }
    for (std::thread& t : running)
        t.join();
}

Status ExceptionReporter::restartProgram()
{
    std::string program;
    {
        std::lock_guard lock(mutex_);
        program = programPath_;
    }
    if (program.empty()) {
        std::error_code ec;
        // On Linux the link names the running executable, and the kernel appends " (deleted)" when
        // that file has since been removed or replaced.
        program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        if (ec)
            return fail("Cannot find the running program: " + ec.message());
        // An update may have replaced the file since it started: start the new one.
        if (constexpr std::string_view replaced = " (deleted)"; program.ends_with(replaced))
            program.resize(program.size() - replaced.size());
    }
    // The path is quoted as a single argument, and no other arguments are passed.
    return launchProcess(quoteCommandArgument(program));
}

ExceptionChoice ExceptionReporter::report(std::string_view sourceFile, int line, std::int32_t checkpoint, bool report)
{
    const std::string name = exceptionSourceName(sourceFile);
    // A debug file that cannot be written goes to the crash log; the report still goes out.
    AppendToFile(localTimestamp() + ": " + exceptionLogText(name, line, checkpoint), debugLogPath());
    // Without `report` only the log line is written; nothing is sent or asked.
    if (!report)
        return ExceptionChoice::Continue;
    send(exceptionReportFields(name, line, checkpoint));

    ExceptionReportHost* host = nullptr;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    // With no host set (for example a command-line tool), the reporter does not ask and returns
    // Continue.
    if (!host)
        return ExceptionChoice::Continue;
    ExceptionChoice choice = host->askChoice();
    if (choice == ExceptionChoice::Restart) {
        // The second instance starts before the first one closes.
        if (Status started = restartProgram(); !started)
            logFailure("restart", started.error().message, __FILE__, __LINE__);
        host->closeMainWindow();
    } else if (choice == ExceptionChoice::Exit) {
        host->closeMainWindow();
    }
    return choice;
}

ExceptionReporter& exceptionReporter()
{
    // A function-local static is initialised once even if threads race on first use, and it is
    // destroyed at exit, which joins any senders still running.
    static ExceptionReporter reporter;
    return reporter;
}

ExceptionChoice ReportException(std::string_view sourceFile, int line, bool report)
{
    return exceptionReporter().report(sourceFile, line, currentCheckpoint.load(), report);
}

}  // namespace qm
