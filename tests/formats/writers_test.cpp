/*
 * Checks the transcript writers: plain text, SAMI captions, CTX and the marker list's plain view,
 * each against exact expected text or fixture files. The plain-text writer is also checked by
 * reading its output back with the text importer and comparing every line's page, number, text and
 * time. twoLines builds the shared two-line transcript: page 1, the first line timed at 1500 ms
 * with a speaker label and the second untimed with a "Q:" label.
 */
#include <gtest/gtest.h>

#include "formats_test_util.h"
#include "testsupport/temp_dir.h"
#include "transcript/text_import.h"
#include "transcript/transcript_loading.h"
#include "transcript/transcript_writers.h"

namespace qm {
namespace {

using test::fixture;
using test::LineSpec;
using test::makeTranscript;

Transcript twoLines()
{
    return makeTranscript({
        {1, 1, 1500, " Good morning.", "", "MR. SMITH:"},
        {1, 2, kNoTime, " What is your name?", "Q:"},
    });
}

TEST(PlainText, ImportReadsItsOwnOutputBack)
{
    // Each fixture goes file → transcript → text → transcript, and the second transcript must
    // write exactly the same text again, so the writer and the importer must agree on every layout
    // these files cover.
    for (const char* name : {"time_tokens.txt", "capital_page_headers.txt", "lowercase_page_headers.txt",
                             "short_first_page.txt", "blank_lines_before_testimony.txt", "unnumbered_prose.txt"}) {
        SCOPED_TRACE(name);
        Transcript first;
        ASSERT_TRUE(parseTextFile(first, fixture(name)));
        std::string text = plainText(first);
        Transcript second;
        ASSERT_TRUE(parseTextBytes(second, text));
        ASSERT_EQ(second.lineCount(), first.lineCount()) << text;
        for (int i = 0; i < first.lineCount(); ++i) {
            EXPECT_EQ(second.lines.linePage[i], first.lines.linePage[i]) << i;
            EXPECT_EQ(second.lines.lineNumber[i], first.lines.lineNumber[i]) << i;
            EXPECT_EQ(second.lines.lineText[i], first.lines.lineText[i]) << i;
            // Untimed lines of a timed transcript stay untimed; times are kept to the millisecond.
            EXPECT_EQ(second.lines.lineTime[i], first.lines.lineTime[i] > 0 || first.lines.lineTime[i] == 0
                                                    ? first.lines.lineTime[i]
                                                    : kNoTime)
                << i;
        }
        EXPECT_EQ(plainText(second), text);
    }
}

TEST(PlainText, LayoutWithLabelsAndPages)
{
    Transcript t = twoLines();
    (void)appendLineWithWords(t, 2, 1, " Next page.");
    // Each page opens with its header indented 60 spaces and a blank line, later pages start with
    // a form feed, and a timed line carries its time first, 1500 ms showing as 00:00:01.500. The
    // "Q:" label is written as "Q.".
    EXPECT_EQ(plainText(t), std::string(60, ' ') + "page 1\r\n\r\n"
                            "00:00:01.500  1 MR. SMITH:  Good morning.\r\n"
                            " 2 Q.  What is your name?\r\n"
                            "\f" + std::string(60, ' ') + "page 2\r\n\r\n"
                            " 1 Next page.\r\n");
    // The labels come back through the loader's label rules.
    Transcript back;
    ASSERT_TRUE(parseTextBytes(back, plainText(t)));
    // The label split into lineDm happens in finishLoadTranscript, so the checks below need it
    // after parsing.
    finishLoadTranscript(back);
    ASSERT_EQ(back.lineCount(), 3);
    EXPECT_EQ(back.lines.lineDm[1], "Q:");
    EXPECT_EQ(back.lines.lineText[1], "What is your name?");
    EXPECT_EQ(back.lines.linePage[2], 2);
}

TEST(Sami, WholeTranscriptLayouts)
{
    Transcript t = twoLines();
    EXPECT_EQ(samiText(t, SamiLayout::OneLine, "/media/depo.mpg", 65000),
              test::readText(fixture("sami_one_line.smi")));
    EXPECT_EQ(samiText(t, SamiLayout::ThreeLine, "/media/depo.mpg", 65000),
              test::readText(fixture("sami_three_line.smi")));

    // One line in the three-line layout: one cue, the text and " \r\n".
    Transcript one = makeTranscript({{1, 1, 200, " Only line."}});
    std::string sami = samiText(one, SamiLayout::ThreeLine, "m", 1);
    // A one-line transcript ends its only cue with the text plus " \r\n" and then closes the body
    // straight away.
    EXPECT_NE(sami.find("\t<SYNC Start=200>\r\n\t\t<P Class=ENUSCC> Only line. \r\n</BODY>"), std::string::npos) << sami;
}

TEST(Sami, TextNeverOpensMarkupOfItsOwn)
{
    Transcript t = makeTranscript({{1, 1, 200, " a <b> & </SYNC> c"}, {1, 2, 300, " x > y"}});
    for (SamiLayout layout : {SamiLayout::OneLine, SamiLayout::ThreeLine}) {
        // The media name goes into the header too, so angle brackets in it must be escaped along
        // with those in the cue text.
        std::string sami = samiText(t, layout, "clip <1>.mpg", 1);
        EXPECT_NE(sami.find(" a &lt;b&gt; &amp; &lt;/SYNC&gt; c"), std::string::npos) << sami;
        EXPECT_NE(sami.find(" x &gt; y"), std::string::npos) << sami;
        EXPECT_NE(sami.find("Media {clip &lt;1&gt;.mpg}"), std::string::npos) << sami;
        EXPECT_EQ(sami.find("<b>"), std::string::npos);
    }
}

TEST(Ctx, LinesWithLabels)
{
    Transcript t = twoLines();
    (void)appendLineWithWords(t, 12, 2.5, " inserted");
    (void)appendLineWithWords(t, 12, 3, "   A plain line.");
    EXPECT_EQ(ctxText(t), "[FILE HEADER]\r\n[DEPO TEXT START]\r\n"
                          "000101          MR. SMITH:  Good morning.\r\n"
                          "000102          Q    What is your name?\r\n"
                          "001203          A plain line.\r\n"
                          "[EOF]");
}

TEST(MarkerList, PlainViewTextHasOneRowPerLine)
{
    Transcript t = twoLines();
    // The page is written only on the first row of its page; later rows are padded to the same
    // column.
    EXPECT_EQ(plainViewText(t), "Page 1    1  MR. SMITH:  Good morning.\r\n"
                                "          2  Q.  What is your name?\r\n");
}

}  // namespace
}  // namespace qm
