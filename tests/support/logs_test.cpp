#include <gtest/gtest.h>

#include <regex>

#include "support/logs.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

TEST(LogsTest, CrashLogLineHasTimeOperationErrorAndSource)
{
    std::string line = crashLogLine("RegSetValueEx (x)", "Permission denied", "/src/support/registry.cpp", 42);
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

TEST(LogsTest, FailedAppendIsLoggedToTheCrashLog)
{
    test::TempDir dir;
    setCrashLogPath(dir / "new_crash_log.txt");
    EXPECT_FALSE(AppendToFile("x", dir / "no-such-folder" / "debug.txt"));
    setCrashLogPath({});
    std::string log = test::readText(dir / "new_crash_log.txt");
    EXPECT_NE(log.find("file.Open("), std::string::npos) << log;
    EXPECT_NE(log.find(" failed: No such file or directory (logs.cpp "), std::string::npos) << log;
}

}  // namespace
}  // namespace qm
