// quillmark-cli convert between every readable and writable transcript format.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "formats_test_util.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using qm::test::CliRun;
using qm::test::runCli;

// Wraps a path in single quotes for the command text passed to runCli.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

class CliConvert : public ::testing::Test {
protected:
    // Each test starts from a copy of the XML fixture in the isolated settings folder, so
    // conversions never write beside the fixture.
    void SetUp() override { fs::copy_file(qm::test::fixture("xml_round_trip.xml"), dir() / "depo.xml"); }
    const qm::test::TempDir& dir() const { return settings_.dir(); }
    CliRun convert(const std::string& in, const std::string& out, const std::string& extra = "")
    {
        return runCli("convert " + q(dir() / in) + " " + q(dir() / out) + extra);
    }

private:
    qm::test::IsolatedSettings settings_;
};

TEST_F(CliConvert, EveryReadableFormatToEveryWritableOne)
{
    // Writing a.ptf also writes a.vid beside it. That is why a.vid is checked after the loop and
    // read back below, though it is never a target.
    for (const char* out : {"a.ptf", "a.txt", "a.xml", "a.smi", "a.ctx", "a.ml"}) {
        CliRun r = convert("depo.xml", out);
        EXPECT_EQ(r.code, 0) << out << ": " << r.out;
        EXPECT_TRUE(fs::exists(dir() / out)) << out;
    }
    EXPECT_TRUE(fs::exists(dir() / "a.vid"));
    for (const char* in : {"a.ptf", "a.vid", "a.txt", "a.xml"}) {
        // in + 2 skips the "a." prefix, so a.vid becomes from_vid.xml.
        CliRun r = convert(in, std::string("from_") + (in + 2) + ".xml");
        EXPECT_EQ(r.code, 0) << in << ": " << r.out;
        CliRun info = runCli("info " + q(dir() / (std::string("from_") + (in + 2) + ".xml")));
        // Each converted file must still report the fixture's two pages.
        EXPECT_NE(info.out.find("Pages:              2"), std::string::npos) << in << ": " << info.out;
    }
    std::string ctx = qm::test::readText(dir() / "a.ctx");
    EXPECT_NE(ctx.find("000106          Q    Please state your name.\r\n"), std::string::npos) << ctx;
}

TEST_F(CliConvert, FilterIndexChoosesTheLayout)
{
    // Filters 7 and 8 choose the one-line and three-line SAMI layouts; only the three-line one
    // contains <BR>.
    ASSERT_EQ(convert("depo.xml", "one.smi", " --filter 7").code, 0);
    ASSERT_EQ(convert("depo.xml", "three.smi", " --filter 8").code, 0);
    std::string one = qm::test::readText(dir() / "one.smi");
    std::string three = qm::test::readText(dir() / "three.smi");
    EXPECT_EQ(one.find("<BR>"), std::string::npos);
    EXPECT_NE(three.find("<BR>"), std::string::npos);

    // Filter 12 names a layout with no writer: exit code 2, a message, and no file written.
    CliRun answers = convert("depo.xml", "answers.txt", " --filter 12");
    EXPECT_EQ(answers.code, 2);
    EXPECT_NE(answers.out.find("Saving as answers text is not supported"), std::string::npos) << answers.out;
    EXPECT_FALSE(fs::exists(dir() / "answers.txt"));
}

TEST_F(CliConvert, BadUseAndFormatsWithoutWriters)
{
    // Each case holds the extra arguments, the expected exit code and a piece of the expected
    // output.
    struct Case {
        std::string args;
        int code;
        std::string text;
    } cases[] = {
        {" " + q(dir() / "depo.mdb"), 2, "not supported yet"},
        {" " + q(dir() / "depo.xml") + " --filter 14", 2, "--filter takes"},
        {" " + q(dir() / "depo.xml") + " --filter", 2, "usage"},
    };
    for (const Case& c : cases) {
        CliRun r = runCli("convert " + q(dir() / "depo.xml") + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir() / "depo.mdb"));
}

TEST_F(CliConvert, DamagedVidIsAWarning)
{
    ASSERT_EQ(convert("depo.xml", "d.ptf").code, 0);
    std::string vid = qm::test::readText(dir() / "d.vid");
    // Cutting 30 bytes from the VID's end damages it; converting the PTF still succeeds, but
    // prints a warning.
    qm::test::writeText(dir() / "d.vid", vid.substr(0, vid.size() - 30));
    CliRun r = convert("d.ptf", "d.xml");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("warning: The VID file"), std::string::npos) << r.out;
}

TEST_F(CliConvert, PagesOutOfOrderKeepEveryLineAndAreReported)
{
    std::string text;
    // Builds three pages in the order 5, 3, 6. Every page but the first starts with a form feed,
    // then comes a page header indented 60 blanks, then two numbered lines.
    for (int page : {5, 3, 6})
        text += std::string(page == 5 ? "" : "\f") + std::string(60, ' ') + "page " + std::to_string(page) +
                "\r\n\r\n 1 Q.  Question on page " + std::to_string(page) + ".\r\n 2 A.  Answer.\r\n";
    qm::test::writeText(dir() / "pages.txt", text);
    CliRun r = convert("pages.txt", "pages.xml");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Page 3 comes after page 5"), std::string::npos) << r.out;
    const std::string xml = qm::test::readText(dir() / "pages.xml");
    int lines = 0;
    // Counts the <LINE elements; all six lines must survive the out-of-order pages.
    for (std::size_t at = xml.find("<LINE "); at != std::string::npos; at = xml.find("<LINE ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 6) << xml;
    EXPECT_EQ(runCli("info " + q(dir() / "pages.xml")).code, 0);
}

TEST_F(CliConvert, UnnumberedTextUsesTheLineLengthPreference)
{
    std::string prose;
    for (int i = 0; i < 20; ++i)
        prose += "word" + std::to_string(i) + " ";
    qm::test::writeText(dir() / "prose.txt", prose + "\n");
    // The LineLength preference is set to 30 before converting text that has no line numbers.
    ASSERT_EQ(runCli("prefs set LineLength 30").code, 0);
    ASSERT_EQ(convert("prose.txt", "prose.ctx").code, 0);
    std::string ctx = qm::test::readText(dir() / "prose.ctx");
    // Every line of the text is at most 30 characters after its 16-character prefix.
    std::size_t start = ctx.find("000101");
    ASSERT_NE(start, std::string::npos) << ctx;
    std::size_t end = ctx.find("\r\n", start);
    EXPECT_LE(end - start - 16, 30u) << ctx;
    // Over 20 characters shows the words fill the line up to the preference rather than being
    // broken much shorter.
    EXPECT_GT(end - start - 16, 20u) << ctx;
}

}  // namespace
