/*
 * Checks modifyTimeStamp, which rewrites a deposition XML file to give one word a new start time,
 * chosen by one-based page and line numbers and a zero-based word index. It returns how many
 * elements it changed, or an error that names the file. Every element whose start time equals the
 * word's old time changes with it: page T, line T and word <t>, but not end times. kDeposition
 * fixes the exact layout, and replaced builds the expected text from it. The cases also cover
 * missing positions, an unreadable file, a rewrite that cannot complete, and stray files left
 * behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/temp_dir.h"
#include "timestamps/timestamp_file.h"

namespace qm {
namespace {

// Two pages as the XML writer lays them out: one element per physical line, CR LF ends.
const std::string kDeposition =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<DEPOSITION>\r\n"
    "<PAGE pbk=\"T\" T=\"1000\" n=\"1\" a=\"1\">\r\n"
    "<LINE pbk=\"T\" T=\"1000\" end_T=\"1500\" n=\"1\" p=\"1\" a=\"1\"> \r\n"
    "<lnum> 1</lnum>\r\n"
    "\r\n"
    "<W pbk=\"T\"> <w> Good </w> <t>1000</t> <end_t>1250</end_t> </W>\r\n"
    "<W pbk=\"T\"> <w> morning </w> <t>1250</t> <end_t>1500</end_t> </W>\r\n"
    "</LINE>\r\n"
    "<LINE pbk=\"M\" T=\"1500\" end_T=\"1900\" n=\"2\" p=\"2\" a=\"2\"> \r\n"
    "<lnum> 2</lnum>\r\n"
    "\r\n"
    "<W pbk=\"M\"> <w> Q. </w> <t>1500</t> <end_t>1700</end_t> </W>\r\n"
    "<W pbk=\"M\"> <w> Hello </w> <t>1700</t> <end_t>1900</end_t> </W>\r\n"
    "</LINE>\r\n"
    "</PAGE>\r\n"
    "<PAGE pbk=\"T\" T=\"1900\" n=\"2\" a=\"2\">\r\n"
    "<LINE pbk=\"T\" T=\"1900\" end_T=\"2500\" n=\"1\" p=\"1\" a=\"3\"> \r\n"
    "<lnum> 1</lnum>\r\n"
    "\r\n"
    "<W pbk=\"T\"> <w> A. </w> <t>1900</t> <end_t>2200</end_t> </W>\r\n"
    "<W pbk=\"T\"> <w> Hello </w> <t>2200</t> <end_t>2500</end_t> </W>\r\n"
    "</LINE>\r\n"
    "</PAGE>\r\n"
    "</DEPOSITION>\r\n";

// Replaces only the first occurrence of from, so each call must match a unique piece of text.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

class ModifyTimeStampTest : public ::testing::Test {
protected:
    void SetUp() override { test::writeText(file, kDeposition); }
    test::TempDir dir;
    std::filesystem::path file = dir / "depo.xml";
};

TEST_F(ModifyTimeStampTest, FirstWordOfAPageMovesItsLineAndPage)
{
    // The old time 1,900 is on page 2's PAGE T, its LINE T and the word's <t>, giving 3 changes;
    // end_T="1900" on page 1 stays.
    auto rewritten = modifyTimeStamp(file, 2, 1, 0, 1850);
    ASSERT_TRUE(rewritten) << rewritten.error().describe();
    EXPECT_EQ(*rewritten, 3);
    std::string expected = replaced(kDeposition, "<PAGE pbk=\"T\" T=\"1900\"", "<PAGE pbk=\"T\" T=\"1850\"");
    expected = replaced(expected, " T=\"1900\" end_T", " T=\"1850\" end_T");
    expected = replaced(expected, "<t>1900</t>", "<t>1850</t>");
    EXPECT_EQ(test::readText(file), expected);
}

TEST_F(ModifyTimeStampTest, WordInsideALineChangesOnlyThatTime)
{
    ASSERT_EQ(modifyTimeStamp(file, 1, 2, 1, 1650).value_or(-1), 1);
    EXPECT_EQ(test::readText(file), replaced(kDeposition, "<t>1700</t>", "<t>1650</t>"));
}

TEST_F(ModifyTimeStampTest, EveryElementWithTheOldTimeMoves)
{
    // Two words share a time with a line start elsewhere in the file.
    test::writeText(file, replaced(kDeposition, "<t>2200</t>", "<t>1500</t>"));
    ASSERT_EQ(modifyTimeStamp(file, 2, 1, 1, 1400).value_or(-1), 3);
    std::string text = test::readText(file);
    EXPECT_EQ(text.find("<t>1500</t>"), std::string::npos);
    EXPECT_NE(text.find("end_T=\"1500\""), std::string::npos);  // end times stay
    EXPECT_NE(text.find("pbk=\"M\" T=\"1400\""), std::string::npos);
}

TEST_F(ModifyTimeStampTest, MissingWordLeavesTheFileAlone)
{
    for (auto [page, line, word] : {std::tuple{3, 1.0, 0}, {1, 3.0, 0}, {1, 1.0, 2}, {1, 1.5, 0}}) {
        auto result = modifyTimeStamp(file, page, line, word, 5);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().file, file.string());
    }
    EXPECT_EQ(test::readText(file), kDeposition);
}

TEST_F(ModifyTimeStampTest, UnreadableFileIsReported)
{
    auto result = modifyTimeStamp(dir / "missing.xml", 1, 1, 0, 5);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Error: cannot open file");
}

TEST_F(ModifyTimeStampTest, FailedRewriteKeepsTheWholeFile)
{
    // Root ignores folder permissions, so the failure cannot be produced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into read-only folders";
    ::chmod(dir.path().c_str(), 0555);
    auto result = modifyTimeStamp(file, 1, 1, 0, 900);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_FALSE(result);
    EXPECT_EQ(test::readText(file), kDeposition);
}

TEST_F(ModifyTimeStampTest, LeavesNoTemporaryFilesBehind)
{
    ASSERT_TRUE(modifyTimeStamp(file, 1, 1, 1, 1200));
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    // After a successful rewrite, depo.xml is the only entry in the folder.
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace qm
