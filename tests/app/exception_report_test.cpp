/*
 * Tests the exception reporter. Each report writes one timestamped line to the debug log. For
 * callers that pass true, it also gives a script name and form fields to a sender that runs apart
 * from the caller, and the user's choice comes back without waiting for the send. IsolatedSettings
 * gives each test its own debug log. SentReports collects the sends under a mutex because they
 * arrive from outside the test's thread.
 */
#include <gtest/gtest.h>

#include <future>
#include <regex>

#include "app/exception_report.h"
#include "support/paths.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

struct SentReports {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> sent;
    // The lambda captures this, so a SentReports must outlive every pending send; each test waits
    // for the reports before reading sent.
    ExceptionReportSender sender()
    {
        return [this](const std::string& script, const std::string& fields) {
            std::lock_guard lock(mutex);
            sent.emplace_back(script, fields);
        };
    }
};

TEST(ExceptionReport, LogsOneLineAndSendsTheLineAndCheckpoint)
{
    test::IsolatedSettings settings;
    SentReports reports;
    ExceptionReporter reporter;
    reporter.setSender(reports.sender());

    EXPECT_EQ(reporter.report("/home/dev/quillmark/src/gui/player_dlg.cpp", 1234, 0, true), ExceptionChoice::Continue);
    // Waits so that the send has been recorded before sent is checked.
    reporter.waitForReports();

    std::string log = test::readText(debugLogPath());
    // The expected line has a date and time prefix, the file name with its directories stripped,
    // the checkpoint, and a CRLF ending.
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: Exception caught in file: )"
                                                 R"(player_dlg\.cpp at line 1234 \(last checkpoint: 0\)\r\n)")))
        << log;
    ASSERT_EQ(reports.sent.size(), 1u);
    EXPECT_EQ(reports.sent[0].first, "log_exception.php");
    EXPECT_EQ(reports.sent[0].second, "file=player_dlg.cpp&line=1234&checkpoint=0&app=Quillmark&build=968");
}

TEST(ExceptionReport, SourceNamesAndUnreportedHandlers)
{
    test::IsolatedSettings settings;
    // Backslash directories are stripped as well, and a name without separators stays as it is.
    EXPECT_EQ(exceptionSourceName("C:\\build\\PlayerDlg.cpp"), "PlayerDlg.cpp");
    EXPECT_EQ(exceptionSourceName("wmp"), "wmp");
    EXPECT_EQ(exceptionLogText("curl", 7, -42), "Exception caught in file: curl at line 7 (last checkpoint: -42)\r\n");

    SentReports reports;
    ExceptionReporter reporter;
    reporter.setSender(reports.sender());
    // With false there is no send, but each call still writes one log line, which gives two
    // newlines.
    reporter.report("wmp", 55, 3, false);
    reporter.report("wmp", 56, 3, false);
    reporter.waitForReports();
    EXPECT_TRUE(reports.sent.empty()) << "handlers that do not report only write the debug line";
    std::string log = test::readText(debugLogPath());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// The network never holds the user up: the question comes while the report is
// still on its way, and a report that fails changes nothing.
TEST(ExceptionReport, SlowOrFailingServiceNeverDelaysTheQuestion)
{
    test::IsolatedSettings settings;
    struct CountingHost : ExceptionReportHost {
        int asked = 0;
        ExceptionChoice askChoice() override
        {
            ++asked;
            return ExceptionChoice::Continue;
        }
        void closeMainWindow() override { ADD_FAILURE() << "Continue closes nothing"; }
    } host;
    std::promise<void> release;
    // The gate holds the sender until release, so the question is asked while the send is still
    // blocked; the sender then throws, and waitForReports must still return.
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> finished {false};

    ExceptionReporter reporter;
    reporter.setHost(&host);
    reporter.setSender([&](const std::string&, const std::string&) {
        gate.wait();
        finished = true;
        throw std::runtime_error("no network");
    });
    EXPECT_EQ(reporter.report("x.cpp", 1, 0, true), ExceptionChoice::Continue);
    EXPECT_EQ(host.asked, 1);
    EXPECT_FALSE(finished) << "the report returned before the send ended";
    release.set_value();
    reporter.waitForReports();
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace qm
