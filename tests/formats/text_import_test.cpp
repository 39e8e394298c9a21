/*
 * Tests plain-text import: reading time tokens, counting words per line, page headers, pages out
 * of order, and decoding of UTF-16 and legacy bytes. It also covers dropping blank and hash lines,
 * cutting unnumbered prose into 25-line pages at a line-length limit, and truncation and failure.
 * Most tests read named fixtures through importFixture; others pass inline bytes to parseTextBytes
 * or write a temporary file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "formats_test_util.h"
#include "transcript/text_import.h"
#include "app/transcript_formats.h"

namespace qm {
namespace {

using test::fixture;

// A lineLength of 0 is passed through as is. result is filled only on success, and the transcript
// is returned even after a failure.
Transcript importFixture(const std::string& name, TextImportResult* result = nullptr, int lineLength = 0)
{
    Transcript t;
    auto r = parseTextFile(t, fixture(name), TextImportOptions{lineLength});
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().describe());
    if (r && result)
        *result = *r;
    return t;
}

TEST(TimeToken, ValuesAndRecognition)
{
    struct Case {
        const char* word;
        bool isToken;
        Ms value;
    } cases[] = {
        {"00:01:02.5", true, 62500},
        {"1:2:3.45", true, 3723450},
        {"00:00:01.123456", true, 1123},  // digits past the third do not count
        {"10:00:00.0", true, 36000000},
        {"::.", true, 0},                  // missing parts count as 0
        {"00:01:02", false, kNoTime},      // no fraction: not a token
        {"12.30:45", false, kNoTime},      // the '.' must come after the second ':'
        {"MR.:", false, kNoTime},
        {"99999999:00:00.0", true, kNoTime},  // does not fit the model: a token without a time
        {"-1:00:00.0", true, kNoTime},
    };
    // A token has two colons with a '.' after the second. Value = h·3600000 + m·60000 + s·1000 +
    // the first three fraction digits: 1:2:3.45 gives 3600000 + 120000 + 3000 + 450 = 3723450.
    // Negative or oversized parts are still a token, but with kNoTime.
    for (const Case& c : cases) {
        TimeToken token = parseTimeToken(c.word);
        EXPECT_EQ(token.isToken, c.isToken) << c.word;
        EXPECT_EQ(token.value, c.value) << c.word;
    }
    // Two-digit fields and three fraction digits, so formatting and then parsing keeps every
    // millisecond.
    EXPECT_EQ(formatTimeToken(62500), "00:01:02.500");
    EXPECT_EQ(parseTimeToken(formatTimeToken(3723456)).value, 3723456);
}

TEST(TextImport, TimeTokenGivesLineTimeAndAnchor)
{
    TextImportResult result;
    Transcript t = importFixture("time_tokens.txt", &result);
    ASSERT_EQ(t.lineCount(), 6);
    EXPECT_TRUE(result.numbered);
    EXPECT_EQ(t.linesPerPage, 6);
    EXPECT_EQ(t.firstSpokenLine, 0);  // the videographer's line
    EXPECT_EQ(t.lines.lineNumber[4], 5);
    EXPECT_EQ(t.lines.lineTime[4], 62500);
    EXPECT_EQ(t.lines.lineText[4], " Q. Did you");
    EXPECT_EQ(t.lines.lineTime[1], 10250);
    EXPECT_EQ(t.lines.lineTime[2], kNoTime);
    EXPECT_EQ(result.anchors, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(t.header.jobId, -1);
    for (int i = 0; i < t.lineCount(); ++i)
        EXPECT_EQ(t.lines.linePbk[i], 'T');
}

TEST(TextImport, WordsAreCountedPerLine)
{
    Transcript t = importFixture("time_tokens.txt");
    EXPECT_EQ(t.lines.lineFirstWord[0], 0);
    EXPECT_EQ(t.lines.lineLastWord[0], 6);  // THE VIDEOGRAPHER: We are on the record.
    EXPECT_EQ(t.lines.lineFirstWord[1], 7);
    EXPECT_EQ(t.words.wordText[7], "Q.");
    int total = 0;
    for (const std::string& text : t.lines.lineText)
        total += countWords(text);
    EXPECT_EQ(t.wordCount(), total);
}

TEST(TextImport, PageHeaders)
{
    // Capital "Page" is not a header; the restart at line 1 turns the page.
    Transcript capital = importFixture("capital_page_headers.txt");
    ASSERT_EQ(capital.lineCount(), 10);
    EXPECT_EQ(capital.linesPerPage, 5);
    EXPECT_EQ(capital.lines.linePage[4], 1);
    EXPECT_EQ(capital.lines.linePage[5], 2);
    EXPECT_EQ(capital.lines.lineNumber[5], 1);
    EXPECT_EQ(capital.lines.lineText[5], "   line 1 of page 2");

    // "page N" names the page, gaps included.
    Transcript lower = importFixture("lowercase_page_headers.txt");
    ASSERT_EQ(lower.lineCount(), 6);
    EXPECT_EQ(lower.lines.linePage[0], 7);
    EXPECT_EQ(lower.lines.linePage[3], 9);
    EXPECT_EQ(lower.lines.lineNumber[3], 1);

    // A number alone before the first page is the starting page.
    Transcript start = importFixture("starting_page_number.txt");
    ASSERT_EQ(start.lineCount(), 4);
    EXPECT_EQ(start.lines.linePage[0], 12);
    EXPECT_EQ(start.lines.linePage[3], 13);
}

// Pages 5, 3, 6 are sorted to 3, 5, 6 along with their words, with one warning for the backward
// page. Saving to XML and loading again keeps all 6 lines with no warning.
TEST(TextImport, PagesGoingBackKeepEveryLineInPageOrder)
{
    test::TempDir dir;
    test::writeText(dir / "depo.txt",
                    "page 5\n1 Q. five one\n2 A. five two\npage 3\n1 Q. three one\n2 A. three two\n"
                    "page 6\n1 Q. six one\n2 A. six two\n");
    Transcript t;
    auto read = parseTextFile(t, dir / "depo.txt");
    ASSERT_TRUE(read) << read.error().describe();
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{3, 3, 5, 5, 6, 6}));
    EXPECT_EQ(t.lines.lineText[0], " Q. three one");
    EXPECT_EQ(t.lines.lineText[2], " Q. five one");
    EXPECT_EQ(t.words.wordText[t.lines.lineFirstWord[2]], "Q.") << "words move with their lines";
    ASSERT_EQ(read->warnings.size(), 1u);
    EXPECT_EQ(read->warnings[0], "Page 3 comes after page 5 in the file; its lines are kept and placed in page order");

    // Every line reaches the XML file and comes back.
    ASSERT_TRUE(saveTranscriptFile(t, dir / "depo.xml"));
    Transcript back;
    auto loaded = loadTranscriptFile(back, dir / "depo.xml");
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_EQ(back.lineCount(), 6);
    EXPECT_EQ(back.lines.linePage, t.lines.linePage);
    EXPECT_TRUE(loaded->warnings.empty());
}

TEST(TextImport, Utf16WithAByteOrderMarkIsDecoded)
{
    test::TempDir dir;
    // A little-endian byte order mark followed by each byte with a zero byte after it. The single
    // non-ASCII byte becomes a code unit below 256, expected back as its two-byte UTF-8 form.
    std::string wide = "\xFF\xFE";
    for (char c : std::string("1 Q. Caf\xE9?\n2 A. Yes.\n")) {
        wide += c == '\xE9' ? '\xE9' : c;
        wide += '\0';
    }
    test::writeText(dir / "wide.txt", wide);
    Transcript t;
    auto read = parseTextFile(t, dir / "wide.txt");
    ASSERT_TRUE(read) << read.error().describe();
    ASSERT_EQ(t.lineCount(), 2);
    EXPECT_EQ(t.lines.lineText[0], " Q. Caf\xC3\xA9?");
}

TEST(TextImport, ShortFirstPageKeepsLongerPages)
{
    Transcript t = importFixture("short_first_page.txt");
    EXPECT_EQ(t.linesPerPage, 25);
    ASSERT_EQ(t.lineCount(), 28);
    EXPECT_EQ(t.lines.linePage[27], 2);
    EXPECT_EQ(t.lines.lineNumber[27], 25);
}

TEST(TextImport, BlankLinesBeforeTestimonyAreSkipped)
{
    Transcript t = importFixture("blank_lines_before_testimony.txt");
    // The empty line 1 is a line, not a page number; blanks before the
    // videographer are skipped, the cover text keeps its indentation.
    ASSERT_EQ(t.lineCount(), 4);
    EXPECT_EQ(t.lines.linePage[0], 1);
    EXPECT_EQ(t.lines.lineNumber[0], 2);
    EXPECT_EQ(t.lines.lineText[0], "           UNITED STATES DISTRICT COURT");
    EXPECT_EQ(t.firstSpokenLine, 1);
    EXPECT_EQ(t.lines.lineNumber[2], 5);
    // An empty numbered line keeps a single blank as its text.
    EXPECT_EQ(t.lines.lineText[2], " ");
    EXPECT_EQ(t.lines.lineText[3], " indented answer");  // after the first spoken line, leading blanks go
}

TEST(TextImport, HashLinesDroppedQuotesStraightened)
{
    // Hash lines vanish, yet the third kept line is numbered 3, so dropping them does not
    // renumber.
    Transcript t = importFixture("hashes_and_curly_quotes.txt");
    ASSERT_EQ(t.lineCount(), 3);
    EXPECT_EQ(t.lines.lineText[1], " \"quoted\" and 'single'");
    EXPECT_EQ(t.lines.lineNumber[2], 3);
    for (const std::string& text : t.lines.lineText)
        EXPECT_EQ(text.find("###"), std::string::npos);
}

TEST(TextImport, LegacyEncodingAndFormFeeds)
{
    Transcript t = importFixture("windows1252_form_feed.txt");
    ASSERT_EQ(t.lineCount(), 3);
    EXPECT_EQ(t.lines.lineText[0], " caf\xC3\xA9 \"yes\"");
    EXPECT_EQ(t.lines.lineText[2], " third");
}

TEST(TextImport, UnnumberedTextIsCutIntoPages)
{
    for (int limit : {60, 0}) {
        TextImportResult result;
        Transcript t = importFixture("unnumbered_prose.txt", &result, limit);
        const std::size_t expectLimit = limit > 0 ? std::size_t(limit) : std::size_t(kDefaultLineLength);
        EXPECT_FALSE(result.numbered);
        EXPECT_EQ(t.linesPerPage, 25);
        ASSERT_GT(t.lineCount(), 25);
        for (int i = 0; i < t.lineCount(); ++i) {
            EXPECT_EQ(t.lines.linePage[i], 1 + i / 25);
            EXPECT_EQ(t.lines.lineNumber[i], 1 + i % 25);
            EXPECT_LE(t.lines.lineText[i].size(), expectLimit + 1) << t.lines.lineText[i];  // plus the leading blank
            EXPECT_NE(t.lines.lineText[i].back(), ' ');
        }
        // Nothing of the text is lost in the cutting.
        std::string joined;
        for (const std::string& text : t.lines.lineText)
            joined += text;
        std::string original = test::readText(fixture("unnumbered_prose.txt"));
        auto letters = [](const std::string& s) {
            std::string out;
            std::copy_if(s.begin(), s.end(), std::back_inserter(out), [](char c) { return c != ' ' && c != '\n'; });
            return out;
        };
        // Spaces and newlines are dropped before comparing, since cutting moves them; every other
        // byte must survive in order.
        EXPECT_EQ(letters(joined), letters(original));
    }
}

TEST(TextImport, CommaCloseToTheLimitIsPreferred)
{
    Transcript t;
    std::string text = "alpha beta gamma delta epsilon, zeta eta theta iota kappa lambda";
    ASSERT_TRUE(parseTextBytes(t, text, TextImportOptions{36}));
    ASSERT_GE(t.lineCount(), 2);
    // With limit 36, the break comes right after "epsilon," (31 characters plus the leading blank)
    // rather than filling up to the limit.
    EXPECT_EQ(t.lines.lineText[0], " alpha beta gamma delta epsilon,");
    // A word longer than the limit is cut where the limit falls.
    ASSERT_TRUE(parseTextBytes(t, std::string(25, 'x'), TextImportOptions{10}));
    // 25 x's at limit 10 are cut into 10, 10 and 5, so the third line is " xxxxx".
    ASSERT_EQ(t.lineCount(), 3);
    EXPECT_EQ(t.lines.lineText[2], " xxxxx");
}

TEST(TextImport, LimitsAndFailures)
{
    Transcript t;
    auto missing = parseTextFile(t, fixture("no_such_file.txt"));
    EXPECT_FALSE(missing.has_value());
    EXPECT_EQ(t.lineCount(), 0);

    // Lines past the working list's capacity are not read.
    std::string many;
    for (int i = 0; i < 100005; ++i)
        many += "word\n";
    // 100005 input lines against a capacity of 100000: the extra 5 are dropped and truncated is
    // set.
    auto r = parseTextBytes(t, many, TextImportOptions{60});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->truncated);
    EXPECT_EQ(t.lineCount(), 100000);

    // The same t, holding 100000 lines, ends up with 0, so each parse replaces what was there;
    // empty input succeeds.
    ASSERT_TRUE(parseTextBytes(t, ""));
    EXPECT_EQ(t.lineCount(), 0);
}

}  // namespace
}  // namespace qm
