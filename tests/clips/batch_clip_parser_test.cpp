/*
 * Checks the batch clip line parser: its help and tooltip texts, the two line forms it accepts
 * (page:line ranges and page.line+page.line), how missing parts default, which lines yield
 * nothing, and how text is split into lines. A parsed end with word 0 stands for the last word of
 * the end line.
 */
#include <gtest/gtest.h>

#include "clips/batch_clip_parser.h"

namespace qm {
namespace {

TEST(BatchClipParserTest, HelpAndTooltipTexts)
{
    // The help text separates its lines with \n and indents with tabs, while the tooltip uses
    // \r\n.
    EXPECT_EQ(kBatchClipHelpText,
              "Supported clip description formats:\n\tpage:line[:word]-[page:]line[:word][, clip name]\n\t"
              "page.line+page.line[, clip name]");
    EXPECT_EQ(kBatchClipTooltip,
              "Syntax:\r\npage:line[:word]-[page:]line[:word][, clip name]\r\npage.line+page.line[, clip name]");
}

struct ParseCase {
    const char* name;
    const char* line;
    std::optional<std::string> clipName;
    WordPosition start;
    WordPosition end;  // word 0: the last word of the end line
};
// Lets gtest name a failing case by its name field rather than by dumping its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class BatchLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(BatchLineTest, ParsesOneClip)
{
    const ParseCase& c = GetParam();
    auto requests = parseBatchClipLine(c.line);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].name, c.clipName);
    EXPECT_EQ(wordPositionText(requests[0].start), wordPositionText(c.start));
    EXPECT_EQ(wordPositionText(requests[0].end), wordPositionText(c.end));
}

// A missing start word becomes 1, and an end without a page stays on the start page, as 12:5-14
// ending at 12:14:0 shows. Text where a number belongs reads as 0 instead of rejecting the line.
INSTANTIATE_TEST_SUITE_P(
    Forms, BatchLineTest,
    ::testing::Values(
        ParseCase{"EndLineOnly", "12:5-14", std::nullopt, {12, 5, 1}, {12, 14, 0}},
        ParseCase{"FullPositionsAndName", "12:5:3-13:2:4, Smith answer", "Smith answer", {12, 5, 3}, {13, 2, 4}},
        ParseCase{"EndPageAndLine", "12:5 - 13:2,x", "x", {12, 5, 1}, {13, 2, 0}},
        ParseCase{"SanctionForm", "3.10+4.2, break", "break", {3, 10, 1}, {4, 2, 0}},
        ParseCase{"NameKeepsLaterCommasAndTrailingBlanks", "1:1-2,\t a, b ", "a, b ", {1, 1, 1}, {1, 2, 0}},
        ParseCase{"BlanksAroundPieces", " \t12:5 \t-\t 14 ", std::nullopt, {12, 5, 1}, {12, 14, 0}},
        ParseCase{"TextReadsAsZero", "x:5-y", std::nullopt, {0, 5, 1}, {0, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(BatchClipParserTest, LinesOfNeitherFormAddNothing)
{
    // None of these matches either form in full, so each yields an empty list and no clip.
    for (const char* line : {"12-14", "hello", "", "12.5", "12.5+13", "4+3.2.1", "5-12:3", "1.2+3,4.5"})
        EXPECT_TRUE(parseBatchClipLine(line).empty()) << line;
}

TEST(BatchClipParserTest, ALineOfBothFormsGivesTwoClips)
{
    // Both forms are tried on every line, so a line that matches each of them yields two requests.
    auto requests = parseBatchClipLine("1:2-3.4+5.6");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(wordPositionText(requests[0].start), "1:2:1");
    EXPECT_EQ(wordPositionText(requests[0].end), "1:3:0");
    // "1:2-3" . "4" + "5" . "6": each number is read from the start of its piece.
    EXPECT_EQ(wordPositionText(requests[1].start), "1:4:1");
    EXPECT_EQ(wordPositionText(requests[1].end), "5:6:0");
}

TEST(BatchClipParserTest, SplitsAtLineEnds)
{
    // A trailing line break leaves an empty last line, so three line ends give four lines.
    auto lines = splitBatchLines("a\r\nb\nc\r\n");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "b");
    EXPECT_EQ(lines[2], "c");
    EXPECT_EQ(lines[3], "");
}

}  // namespace
}  // namespace qm
