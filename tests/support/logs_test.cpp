/*
 * Checks the logging helpers. crashLogLine formats a timestamped line naming the failed operation,
 * its error text, and the source file's base name and line. AppendToFile creates or extends a
 * file. rotateLogFile moves a log that has reached its size limit to a ".1" file. A failed append
 * is itself recorded in the crash log chosen by setCrashLogPath.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/logs.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

TEST(LogsTest, CrashLogLineHasTimeOperationErrorAndSource)
{
    std::string line = crashLogLine("RegSetValueEx (x)", "Permission denied", "/src/support/registry.cpp", 42);
    // The source path is cut to its file name, and the line ends in CR LF.
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d: RegSetValueEx \(x\) failed: Permission denied \(registry\.cpp 42\)\r\n)")))
        << line;
}

TEST(LogsTest, AppendToFileAppendsAndCreates)
{
    test::TempDir dir;
    auto file = dir / "debug.txt";
    EXPECT_TRUE(AppendToFile("one\r\n", file));
    EXPECT_TRUE(AppendToFile("two\r\n", file));
    EXPECT_EQ(test::readText(file), "one\r\ntwo\r\n");
}

TEST(LogsTest, LogPastItsLimitMovesToDotOne)
{
    test::TempDir dir;
    const auto log = dir / "sync_log.txt";
    // Rotation returns false with no log or below the limit. 99 bytes with a limit of 100 stays;
    // one more byte makes 100 and the file moves.
    EXPECT_FALSE(rotateLogFile(log, 100)) << "no log yet";
    test::writeText(log, std::string(99, 'a'));
    EXPECT_FALSE(rotateLogFile(log, 100));
    EXPECT_TRUE(AppendToFile("b", log));
    EXPECT_TRUE(rotateLogFile(log, 100));
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_EQ(test::readText(dir / "sync_log.txt.1"), std::string(99, 'a') + "b");
    // The next round replaces the older ".1": one generation is kept.
    test::writeText(log, std::string(150, 'c'));
    EXPECT_TRUE(rotateLogFile(log, 100));
    EXPECT_EQ(test::readText(dir / "sync_log.txt.1"), std::string(150, 'c'));
}

TEST(LogsTest, FailedAppendIsLoggedToTheCrashLog)
{
    test::TempDir dir;
    setCrashLogPath(dir / "new_crash_log.txt");
    EXPECT_FALSE(AppendToFile("x", dir / "no-such-folder" / "debug.txt"));
    setCrashLogPath({});
    std::string log = test::readText(dir / "new_crash_log.txt");
    // The crash log names the open call that failed, followed by the system's error text.
    EXPECT_NE(log.find("file.Open("), std::string::npos) << log;
    EXPECT_NE(log.find(" failed: No such file or directory (logs.cpp "), std::string::npos) << log;
}

}  // namespace
}  // namespace qm
