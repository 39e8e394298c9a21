// Runs the built quillmark-cli on transcripts and checks its exit codes and output.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "cli/cli_runner.h"
#include "testsupport/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using qm::test::CliRun;
using qm::test::runCli;

// Wraps a path in single quotes so that spaces in it survive the command line that runCli hands to
// the shell.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Fixtures are read from the source tree; tests copy them into their settings folder before
// running the tool on them.
fs::path data(const std::string& name) { return fs::path(QUILLMARK_SOURCE_DIR) / "tests/transcript/data" / name; }

}  // namespace

TEST(CliInfo, PrintsWhatTheTranscriptHolds)
{
    qm::test::IsolatedSettings settings;
    fs::path copy = settings.dir() / "depo.xml";
    fs::copy_file(data("sample_deposition.xml"), copy);
    CliRun text = runCli("info " + quoted(copy));
    EXPECT_EQ(text.code, 0) << text.out;
    // The text report pads each label to a fixed width, so these searches depend on the exact
    // spacing.
    EXPECT_NE(text.out.find("Pages:              2"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Lines:              7"), std::string::npos);
    EXPECT_NE(text.out.find("Question lines:     1"), std::string::npos);
    EXPECT_NE(text.out.find("(missing)"), std::string::npos);

    CliRun json = runCli("info " + quoted(copy) + " --json");
    EXPECT_EQ(json.code, 0);
    EXPECT_NE(json.out.find("\"lines\": 7"), std::string::npos) << json.out;
    // Stamping counts must appear in this key order on one line, so a change in their order fails
    // the search.
    EXPECT_NE(json.out.find("\"stamping\": {\"FF\": 3, \"RW\": 2, \"BKSP\": 1, \"PLAY\": 9}"), std::string::npos);
    EXPECT_NE(json.out.find("\"CAPTION\": \"Smith & Jones\""), std::string::npos);
}

TEST(CliConvert, WritesXmlAndReportsBadInput)
{
    qm::test::IsolatedSettings settings;
    const auto& dir = settings.dir();
    fs::copy_file(data("sample_deposition.xml"), dir / "in.xml");
    CliRun ok = runCli("convert " + quoted(dir / "in.xml") + " " + quoted(dir / "out.xml"));
    EXPECT_EQ(ok.code, 0) << ok.out;
    EXPECT_EQ(runCli("info " + quoted(dir / "out.xml")).code, 0);

    // Each case gives the arguments, the expected exit code and a piece of the single line the
    // tool must print.
    struct Case {
        std::string args;
        int code;
        std::string text;  // part of the one-line error
    } cases[] = {
        {"convert " + quoted(data("pages_going_down.xml")) + " " + quoted(dir / "x.xml"), 0,
         "warning: " + data("pages_going_down.xml").string() + ":5: Page 2 follows page 3"},
        {"info " + quoted(dir / "missing.xml"), 2, "missing.xml"},
        {"convert " + quoted(dir / "in.xml") + " " + quoted(dir / "out.abc"), 2, "not supported yet"},
        {"convert " + quoted(dir / "in.xml") + " " + quoted(dir / "no-folder" / "out.xml"), 1, "read-only directory"},
        {"convert " + quoted(dir / "in.xml"), 2, "usage"},
        {"info", 2, "usage"},
    };
    for (const auto& c : cases) {
        CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        // Every case, including the warning that still exits with 0, must print exactly one line.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    }
}

TEST(CliInfo, MalformedTranscriptsFailOrWarnWithTheirFileAndLine)
{
    qm::test::IsolatedSettings settings;
    const std::string sample = qm::test::readText(data("sample_deposition.xml"));
    // Putting a zero byte after each of the first 200 bytes turns ASCII text into little-endian
    // UTF-16 with no byte-order mark.
    std::string utf16NoMark;
    for (char c : sample.substr(0, 200))
        utf16NoMark += std::string{c, '\0'};
    struct Case {
        std::string file;
        std::string bytes;
        int code;
        std::string says;
    } cases[] = {
        {"empty.xml", "", 2, "empty.xml: The file is empty"},
        {"prose.xml", "not\na transcript\n", 2, "prose.xml:2: This is not a Deposition XML transcript"},
        {"wide.xml", utf16NoMark, 2, "wide.xml:1: The file is UTF-16 text without a byte-order mark"},
        {"cut.xml", sample.substr(0, sample.find("<W pbk=\"0.8\">")), 0,
         "warning: " + (settings.dir() / "cut.xml").string() + ":15: The file ends inside a <LINE> element"},
        {"empty.txt", " \r\n", 2, "empty.txt: The file is empty"},
        {"notes.ptf", "begin=Head\r\nend=Head\r\n", 2, "notes.ptf: This is not a PTF transcript"},
    };
    // Each case's bytes go into a file in the settings folder, so the messages name that file and,
    // for warnings, its full path.
    for (const auto& c : cases) {
        fs::path path = settings.dir() / c.file;
        qm::test::writeText(path, c.bytes);
        CliRun run = runCli("info " + quoted(path));
        EXPECT_EQ(run.code, c.code) << c.file << ": " << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << c.file << ": " << run.out;
    }
}
