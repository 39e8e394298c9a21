/*
 * These tests read and write Deposition XML transcripts and exercise the helpers around them.
 * Transcripts come from three sources: fixture files copied into a temporary folder, XML text
 * parsed in memory, or a Model that appends lines and words straight into the tables. Writer
 * output is checked as text, by searching for exact element strings joined with CRLF. Many tests
 * write with depositionXmlText and read back through readText to show that texts, pages, times and
 * scores survive. Others cover malformed, cut-short and randomly damaged input, reference
 * decoding, number parsing, the translation flag rewrite and the media file search.
 */
#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

#include "settings/preferences.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"
#include "transcript/format_common.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript/xml_entities.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// QUILLMARK_TEST_DATA is a macro that has to be defined when this file is compiled. It names the
// folder holding the fixtures.
fs::path fixture(const std::string& name) { return fs::path(QUILLMARK_TEST_DATA) / name; }

// The open result travels beside the transcript because it carries things the transcript does not
// hold, such as the missing-media list and the colour-by-score flag.
struct Loaded {
    Transcript t;
    XmlOpenResult result;
};

Loaded openFixtureCopy(const test::TempDir& dir, const std::string& name, const XmlReadOptions& options = {})
{
    // The open works on a copy inside the temporary folder. Media named in the file are then
    // looked for beside that copy, which is how ReadsTheSampleDeposition finds part2.mp4.
    fs::copy_file(fixture(name), dir / name, fs::copy_options::overwrite_existing);
    Loaded l;
    auto r = openDepositionXml(l.t, dir / name, options);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().describe());
    // On failure the result stays default-constructed. The expectation above has already recorded
    // the error text.
    if (r)
        l.result = *r;
    return l;
}

// finishLoadTranscript runs even when the parse fails, after the expectation has recorded the
// failure. Tests that need the parse result itself, such as its warnings, call parseDepositionXml
// directly.
Transcript readText(const std::string& text)
{
    Transcript t;
    auto r = parseDepositionXml(t, text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().describe());
    finishLoadTranscript(t);
    return t;
}

// A transcript built in memory: one table word per text word.
struct Model {
    Transcript t;
    // Each call appends one line with its time and returns the model, so calls chain. With words
    // set, every split word of the text gets a table word from the line time to 100 ms later. With
    // words false the line has no table words, which the tests use for heading and inserted lines.
    Model& line(int page, double number, std::string text, Ms time, bool words = true)
    {
        int i = t.appendLine(page, number, text);
        t.lines.lineTime[i] = time;
        t.lines.lineFirstWord[i] = t.wordCount();
        if (words)
            for (auto w : splitWords(text))
                t.appendWord(std::string(w), time, time + 100);
        return *this;
    }
};

// Returns the CRLF-bounded physical line that holds the first match of needle, or an empty string
// when there is no match.
std::string physicalLineWith(const std::string& text, const std::string& needle)
{
    std::size_t at = text.find(needle);
    if (at == std::string::npos)
        return "";
    std::size_t begin = text.rfind("\r\n", at);
    // If no CRLF comes before the match, the line starts at 0. If none follows it, find returns
    // npos and substr takes the rest of the text.
    begin = begin == std::string::npos ? 0 : begin + 2;
    return text.substr(begin, text.find("\r\n", at) - begin);
}

}  // namespace

TEST(DepositionXmlReader, ReadsTheSampleDeposition)
{
    test::TempDir dir;
    // Only the second media file is created beside the copy. The first therefore stays unresolved
    // and is reported as missing at index 0.
    test::writeText(dir / "part2.mp4", "media");
    Loaded l = openFixtureCopy(dir, "sample_deposition.xml");
    const Transcript& t = l.t;
    ASSERT_EQ(t.lineCount(), 7);
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{1, 1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(t.lines.lineNumber[5], 1.5);
    EXPECT_EQ(t.lines.lineText[1], " Smith & Jones v. Caf\xC3\xA9 \xE2\x80\x9CNoir\xE2\x80\x9D");
    EXPECT_EQ(t.lines.lineTime[0], 0) << "an untimed line reads as 0";
    EXPECT_EQ(t.lines.lineSpeaker[2], "THE VIDEOGRAPHER:");
    EXPECT_EQ(t.firstSpokenLine, 1) << "the line before the first rise of the time";
    EXPECT_EQ(t.lines.lineDm[3], "Q:");
    EXPECT_EQ(t.lines.lineText[3], "Where were you?");
    EXPECT_EQ(t.lines.linePbk[3], 'M');
    EXPECT_EQ(t.lines.lineDm[4], "A:") << "':' is added to a designation read without one";
    EXPECT_EQ(t.lines.lineText[5], "Inserted later");
    EXPECT_EQ(t.lines.lineSpeaker[6], "MR. SMITH:");
    // lineKind holds one char per line: a zero byte for lines without a kind, and Q or A for
    // designated lines. The string is built with an explicit length of 7 so that its zero bytes
    // are kept.
    EXPECT_EQ(std::string(t.lines.lineKind.begin(), t.lines.lineKind.end()), std::string("\0\0\0QAA\0", 7));

    // The "Q." word left the table; the silence word stayed, flagged.
    int q = t.lines.lineFirstWord[3];
    EXPECT_EQ(t.words.wordText[q], "Where");
    EXPECT_EQ(t.words.wordSilence[q + 1], 1);
    EXPECT_EQ(t.words.wordTime[q + 1], 2300);
    EXPECT_EQ(t.words.wordScore[t.lines.lineFirstWord[2]], 0.9);
    EXPECT_TRUE(l.result.colourWordsByScore);

    ASSERT_EQ(t.media.mediaCount(), 2);
    EXPECT_EQ(t.media.mediaName[0], "C:\\Depos\\part1.mp4");
    // The media file that was found is given its full path in the temporary folder. The missing
    // one keeps its name exactly as written in the file.
    EXPECT_EQ(t.media.mediaName[1], (dir / "part2.mp4").string());
    ASSERT_EQ(l.result.read.missingMedia.size(), 1u);
    EXPECT_EQ(l.result.read.missingMedia[0].index, 0);
    EXPECT_EQ(t.media.mediaDuration, (std::vector<Ms>{3500, 2000}));

    EXPECT_EQ(t.header.caption, "Smith & Jones");
    EXPECT_EQ(t.header.deponentLast, "Jones");
    EXPECT_EQ(t.header.linesPerPage, "25");
    EXPECT_EQ(t.header.jobId, 77);
    EXPECT_EQ(t.stamping.fastForward, 3);
    EXPECT_EQ(t.stamping.rewind, 2);
    EXPECT_EQ(t.stamping.backspace, 1);
    EXPECT_EQ(t.stamping.play, 9);
}

TEST(DepositionXmlRoundTrip, WriteReadWriteIsStable)
{
    test::TempDir dir;
    Loaded l = openFixtureCopy(dir, "sample_deposition.xml");
    // out1 is written from the fixture load, and out2 from a read of out1. Differences between a
    // first and a second load therefore show up in the comparisons below.
    ASSERT_TRUE(convertToXML(l.t, dir / "out1.xml").has_value());
    Transcript again;
    ASSERT_TRUE(openDepositionXml(again, dir / "out1.xml").has_value());
    ASSERT_TRUE(convertToXML(again, dir / "out2.xml").has_value());
    // A label cut on the first load leaves no blank; read back from words there is one.
    auto trimmed = [](std::vector<std::string> texts) {
        // Leading blanks are stripped from by-value copies, so the compared transcripts are not
        // changed.
        for (auto& s : texts)
            s.erase(0, s.find_first_not_of(' '));
        return texts;
    };
    EXPECT_EQ(trimmed(again.lines.lineText), trimmed(l.t.lines.lineText));
    EXPECT_EQ(again.lines.lineDm, l.t.lines.lineDm);
    EXPECT_EQ(again.lines.lineSpeaker, l.t.lines.lineSpeaker);
    // 3500 ends the first media file: it is written, and so read back, as 3499.
    EXPECT_EQ(again.lines.lineTime, (std::vector<Ms>{0, 0, 1000, 2000, 3000, 3499, 4000}));
    // Untimed words come back at 0, so only the second cycle is byte for byte stable.
    Transcript third;
    ASSERT_TRUE(openDepositionXml(third, dir / "out2.xml").has_value());
    ASSERT_TRUE(convertToXML(third, dir / "out3.xml").has_value());
    // Only out2 and out3 are compared byte for byte, because out1 and out2 can still differ.
    EXPECT_EQ(test::readText(dir / "out2.xml"), test::readText(dir / "out3.xml"));
    EXPECT_EQ(again.header.caption, "Smith & Jones");
    EXPECT_EQ(again.stamping.play, 9);
    // Checks that a temporary file of this fixed name does not remain in the folder after the
    // writes.
    EXPECT_EQ(fs::exists(dir / "1zxu8j1hja.tmp"), false);
}

TEST(DepositionXmlWriter, UntimedLineReadsBackAsZero)
{
    Model m;
    m.line(1, 1, "Good morning", kNoTime);
    m.t.firstSpokenLine = 0;
    std::string xml = depositionXmlText(m.t);
    // kNoTime is written as T="-1". Reading maps that back to 0.
    EXPECT_NE(xml.find("<LINE pbk=\"T\" T=\"-1\""), std::string::npos);
    EXPECT_EQ(readText(xml).lines.lineTime[0], 0);
}

TEST(DepositionXmlWriter, InsertedLineIsOnePhysicalLine)
{
    Model m;
    m.line(1, 5, "Five here", 100).line(1, 5.5, "inserted words", 150, false).line(1, 5.25, "", 160, false).line(1, 6, "Six", 200);
    m.t.firstSpokenLine = 0;
    std::string xml = depositionXmlText(m.t);
    EXPECT_EQ(physicalLineWith(xml, "inserted words"),
              "<LINE pbk=\"T\" T=\"150\" end_T=\"200\" n=\"5.5\" p=\"2\" a=\"2\"> inserted words</LINE>");
    Transcript back = readText(xml);
    ASSERT_EQ(back.lineCount(), 3) << "an inserted line without text is not read back";
    EXPECT_EQ(back.lines.lineNumber[1], 5.5);
    EXPECT_EQ(back.lines.lineText[1], "inserted words");
    EXPECT_EQ(back.lines.lineText[2], " Six");
}

TEST(DepositionXmlWriter, AmpersandIsNeverDoubled)
{
    Model m;
    // The text holds both an already escaped "&amp;" and bare '&' characters. The writer must turn
    // each of them into exactly one "&amp;", and the reader turns every one back into '&'.
    m.line(1, 1, "AT&amp;T and A&B", 0);
    m.t.lines.lineSpeaker[0] = "MR. A&B:";
    m.t.header.caption = "Smith &amp; Jones & Co";
    m.t.firstSpokenLine = 0;
    std::string xml = depositionXmlText(m.t);
    // No ampersand may be escaped twice anywhere in the output, including in the speaker and the
    // caption.
    EXPECT_EQ(xml.find("&amp;amp;"), std::string::npos);
    EXPECT_NE(xml.find("<CAPTION>Smith &amp; Jones &amp; Co</CAPTION>"), std::string::npos);
    EXPECT_NE(xml.find("<w> AT&amp;T </w>"), std::string::npos);
    Transcript back = readText(xml);
    EXPECT_EQ(back.lines.lineText[0], " AT&T and A&B");
    EXPECT_EQ(back.lines.lineSpeaker[0], "MR. A&B:");
    EXPECT_EQ(back.header.caption, "Smith & Jones & Co");
}

TEST(DepositionXmlWriter, MarkupInTextsRoundTrips)
{
    struct Case {
        const char* text;
        const char* speaker;
    };
    const Case cases[] = {
        {"it said </LINE> there", ""},
        {"x < y and y > z", ""},
        {"<b>bold</b> & \"quoted\"", "MR. <X>:"},
        {"a </W> <t>99</t> b", "</sp> Q:"},
        {"> leading", ""},
    };
    for (const Case& c : cases) {
        Model m;
        // The middle line is fenced by a word-less heading before the first spoken line and a
        // timed line after it. Markup inside the middle line must not spill into either neighbour
        // when read back.
        m.line(1, 1, "Heading before testimony < >", 0, false).line(1, 2, c.text, 100).line(1, 3, "next line", 200);
        m.t.lines.lineSpeaker[1] = c.speaker;
        m.t.firstSpokenLine = 1;
        const std::string xml = depositionXmlText(m.t);
        Transcript back = readText(xml);
        ASSERT_EQ(back.lineCount(), 3) << c.text << "\n" << xml;
        EXPECT_EQ(back.lines.lineText[0], " Heading before testimony < >") << xml;
        // trimLeft removes the leading blank that texts read back from word elements carry, as in
        // " Six" above.
        EXPECT_EQ(trimLeft(back.lines.lineText[1]), c.text) << xml;
        EXPECT_EQ(back.lines.lineSpeaker[1], c.speaker) << xml;
        EXPECT_EQ(trimLeft(back.lines.lineText[2]), "next line");
        // Every word of the line comes back with its own text.
        const auto words = splitWords(c.text);
        for (std::size_t k = 0; k < words.size(); ++k)
            EXPECT_EQ(back.words.wordText[std::size_t(back.lines.lineFirstWord[1]) + k], words[k]) << c.text;
    }
}

TEST(DepositionXmlWriter, PagesOutOfOrderKeepEveryLine)
{
    // A model read from a file whose pages go 5, 3, 6: every line is written,
    // in its order, each run of a page in a page element of its own.
    Model m;
    m.line(5, 1, "five one", 10).line(5, 2, "five two", 20).line(3, 1, "three one", 30).line(3, 2, "three two", 40)
        .line(6, 1, "six one", 50).line(6, 2, "six two", 60);
    m.t.firstSpokenLine = 0;
    const std::string xml = depositionXmlText(m.t);
    // at moves forward through the text, so each expected piece must appear after the one before
    // it. "<w> five </w> <t>20</t>" is the first word of "five two", timed 20, so finding it also
    // proves the second line of page 5 stays inside page 5's element.
    std::size_t at = 0;
    for (const char* expected : {"<PAGE pbk=\"T\" T=\"10\" n=\"5\" a=\"1\">", "<w> five </w> <t>20</t>",
                                 "<PAGE pbk=\"T\" T=\"30\" n=\"3\" a=\"2\">", "<w> three </w> <t>40</t>",
                                 "<PAGE pbk=\"T\" T=\"50\" n=\"6\" a=\"3\">", "<w> two </w> <t>60</t>"}) {
        at = xml.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected << "\n" << xml;
    }
    // Ascending pages read back as they were written.
    Model ordered;
    ordered.line(1, 1, "one", 10).line(2, 1, "two", 20).line(2, 2, "two two", 30);
    ordered.t.firstSpokenLine = 0;
    // The writer's output for pages 1, 2, 2 is read back with the same page list.
    EXPECT_EQ(readText(depositionXmlText(ordered.t)).lines.linePage, (std::vector<std::int32_t>{1, 2, 2}));
}

TEST(DepositionXmlRoundTrip, ReferencesAndPagesOutOfOrderComeBack)
{
    // Texts that look like character references are text too.
    for (const char* text : {"&lt; is less", "&#60;b&#62; and &#8220;", "x &amp;lt; y", "AT&T"}) {
        Model m;
        m.line(1, 1, text, 100);
        m.t.firstSpokenLine = 0;
        Transcript back = readText(depositionXmlText(m.t));
        ASSERT_EQ(back.lineCount(), 1);
        // "&amp;" itself is written as it is, so it reads back as '&'.
        std::string expected = text;
        // Each "&amp;" collapses to '&'; for example "x &amp;lt; y" becomes "x &lt; y". The search
        // resumes one past the replacement, so the new '&' is not matched again. Other references
        // in the text are expected back exactly as written.
        for (auto at = expected.find("&amp;"); at != std::string::npos; at = expected.find("&amp;", at + 1))
            expected.replace(at, 5, "&");
        EXPECT_EQ(trimLeft(back.lines.lineText[0]), expected) << text;
    }
    // A file written from pages 5, 3, 6 reads back with every line, in page order.
    Model m;
    m.line(5, 1, "five", 10).line(3, 1, "three", 30).line(6, 1, "six", 50);
    m.t.firstSpokenLine = 0;
    Transcript back;
    // parseDepositionXml is called directly so its warnings can be counted. The reader puts the
    // lines, with their words, into page order 3, 5, 6, and gives a single warning for the one
    // place where the page number goes down (5 to 3).
    auto read = parseDepositionXml(back, depositionXmlText(m.t));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(back.lines.linePage, (std::vector<std::int32_t>{3, 5, 6}));
    EXPECT_EQ(back.words.wordText, (std::vector<std::string>{"three", "five", "six"}));
    EXPECT_EQ(read->warnings.size(), 1u);
}

TEST(DepositionXmlWriter, WordScoresSurviveBesideThePlaybackCharacter)
{
    Model m;
    m.line(1, 1, "one two three", 100);
    m.t.firstSpokenLine = 0;
    // The scores are negative, zero and positive. Only the non-zero scores get a score attribute;
    // the zero one is written as a bare pbk="T" element and still reads back as 0.
    m.t.words.wordScore = {-0.31, 0.0, 0.76};
    const std::string xml = depositionXmlText(m.t);
    EXPECT_NE(xml.find("<W pbk=\"T\" score=\"-0.31\"> <w> one </w>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<W pbk=\"T\"> <w> two </w>"), std::string::npos) << xml;
    EXPECT_EQ(readText(xml).words.wordScore, m.t.words.wordScore);
    // Scores of the web service's files, in pbk, still read as before.
    Transcript service = readText("<PAGE n=\"1\">\r\n<LINE pbk=\"T\" T=\"5\" n=\"1\"> \r\n"
                                  "<W pbk=\"0.5\"> <w> a </w> <t>5</t> <end_t>6</end_t> </W>\r\n</LINE>\r\n</PAGE>\r\n");
    ASSERT_EQ(service.wordCount(), 1);
    EXPECT_EQ(service.words.wordScore[0], 0.5);
}

TEST(DepositionXmlWriter, MissingPageNumberGivesAnEmptyPage)
{
    Model m;
    m.line(1, 1, "one", 10).line(3, 1, "three", 30);
    m.t.firstSpokenLine = 0;
    std::string xml = depositionXmlText(m.t);
    // Page 2 has no lines, so an empty PAGE element with T="-1" is written for it to keep the page
    // numbers continuous. Reading it back adds no line.
    EXPECT_NE(xml.find("<PAGE pbk=\"T\" T=\"-1\" n=\"2\" a=\"2\">\r\n</PAGE>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("<PAGE pbk=\"T\" T=\"30\" n=\"3\" a=\"3\">"), std::string::npos);
    EXPECT_EQ(readText(xml).lines.linePage, (std::vector<std::int32_t>{1, 3}));
}

TEST(DepositionXmlWriter, TimeAtTheEndOfAMediaFileIsWrittenOneMillisecondEarlier)
{
    Model m;
    // Durations of 1000 and 2000 put a media boundary at 1000. The line timed exactly 1000 is
    // written as 999, while 1500, inside the second file, is written unchanged.
    m.line(1, 1, "first", 0).line(1, 2, "boundary", 1000).line(1, 3, "later", 1500);
    m.t.firstSpokenLine = 0;
    m.t.media.mediaName = {"/x/a.mp4", "/x/b.mp4"};
    m.t.media.mediaDuration = {1000, 2000};
    std::string xml = depositionXmlText(m.t);
    EXPECT_NE(xml.find("<LINE pbk=\"T\" T=\"999\" end_T=\"1100\" n=\"2\""), std::string::npos);
    EXPECT_NE(xml.find("<LINE pbk=\"T\" T=\"1500\""), std::string::npos);
    // MEDIA elements carry only the file name, without the folder, together with the page:line
    // positions where each file's lines start and end.
    EXPECT_NE(xml.find("<MEDIA Name=\"a.mp4\" Duration=\"1000\" TranStart=\"1:1\" TranEnd=\"1:2\"/>"), std::string::npos);
    EXPECT_NE(xml.find("<MEDIA Name=\"b.mp4\" Duration=\"2000\" TranStart=\"1:2\" TranEnd=\"1:3\"/>"), std::string::npos);
}

TEST(DepositionXmlWriter, LayoutOfASpokenLine)
{
    Model m;
    m.line(1, 1, "CAPTION", 0, false).line(1, 2, "Where were you", 100);
    m.t.lines.lineDm[1] = "Q:";
    m.t.lines.lineSpeaker[1] = "MR. X:";
    m.t.firstSpokenLine = 1;
    std::string xml = depositionXmlText(m.t);
    EXPECT_NE(xml.find("<LINE pbk=\"T\" T=\"0\" end_T=\"0\" n=\"1\" p=\"1\" a=\"1\"> <lnum> 1</lnum>\r\nCAPTION</LINE>\r\n"),
              std::string::npos);
    EXPECT_NE(xml.find("<LINE pbk=\"T\" T=\"100\" end_T=\"200\" n=\"2\" p=\"2\" a=\"2\"> \r\n<lnum> 2</lnum>\r\n"
                       "\r\n<sp>MR. X:</sp>\r\n\r\n<dm>Q:</dm>\r\n"
                       "\r\n<W pbk=\"T\"> <w> Where </w> <t>100</t> <end_t>200</end_t> </W>"),
              std::string::npos);
    EXPECT_NE(xml.find("<w> you </w> <t>100</t> <end_t>200</end_t> </W>\r\n</LINE>\r\n</PAGE>\r\n"), std::string::npos);
    EXPECT_NE(xml.find("<JOB_ID>0</JOB_ID>\r\n</DEPOSITION>\r\n"), std::string::npos);
    EXPECT_EQ(xml.find("<FF>"), std::string::npos);
    // The stamping counters FF and RW are written only when the manualTimestamping option is set;
    // otherwise no FF element appears.
    EXPECT_NE(depositionXmlText(m.t, {.manualTimestamping = true}).find("<FF>0</FF>\r\n<RW>0</RW>"), std::string::npos);
}

TEST(DepositionXmlWriter, WordElementsFollowTheText)
{
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, Ms>> table;  // word text ("SIL" for silence) and time
        std::string expected;                           // "word@start" pieces
    } cases[] = {
        // More text words than table words: the first ones share the first word's time.
        {"one two three four", {{"x", 10}, {"y", 20}}, "one@10 two@10 three@10 four@20"},
        {"one two three four", {{"x", 10}, {"SIL", 15}, {"y", 20}}, "one@10 two@10 three@10 SIL_PAUSE@15 four@20"},
        {"one two three", {{"x", 10}, {"SIL", 15}, {"y", 20}}, "one@10 SIL_PAUSE@15 two@20"},
        // Fewer text words: table words without text are not written.
        {"one", {{"x", 10}, {"y", 20}}, "one@10"},
    };
    for (const auto& c : cases) {
        Model m;
        // Lines are built here by hand, not with Model::line, so that the table words can differ
        // from the text's words in number and in text.
        int i = m.t.appendLine(1, 1, c.text);
        m.t.lines.lineTime[i] = 10;
        for (const auto& [w, time] : c.table) {
            int k = m.t.appendWord(w == "SIL" ? "SIL_PAUSE" : w, time, time);
            m.t.words.wordSilence[k] = w == "SIL";
        }
        m.t.firstSpokenLine = 0;
        std::string xml = depositionXmlText(m.t), got;
        // Builds a "text@time" piece for each w element. p + 4 skips "<w> ", the text ends at "
        // </w>", and the time is read between the next <t> and </t>.
        for (std::size_t p = xml.find("<w> "); p != std::string::npos; p = xml.find("<w> ", p + 1)) {
            std::size_t e = xml.find(" </w>", p);
            std::size_t t = xml.find("<t>", e) + 3;
            got += (got.empty() ? "" : " ") + xml.substr(p + 4, e - p - 4) + "@" + xml.substr(t, xml.find("</t>", t) - t);
        }
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

TEST(DepositionXmlWriter, AllCapitalsLinesAreWrittenAsPlainText)
{
    Model m;
    m.line(1, 1, "Good morning", 10).line(1, 2, "DIRECT EXAMINATION", 20).line(1, 3, "Then what", 30);
    m.t.firstSpokenLine = 0;
    std::string xml = depositionXmlText(m.t);
    // An all-capitals line is written as plain text with no word elements. Setting stopMarkerFlag,
    // or marking the transcript allCapitals, brings its words back.
    EXPECT_NE(xml.find("<lnum> 2</lnum>\r\nDIRECT EXAMINATION\r\n</LINE>"), std::string::npos);
    EXPECT_EQ(xml.find("<w> DIRECT </w>"), std::string::npos);
    EXPECT_NE(depositionXmlText(m.t, {.stopMarkerFlag = true}).find("<w> DIRECT </w>"), std::string::npos);
    m.t.allCapitals = true;
    EXPECT_NE(depositionXmlText(m.t).find("<w> DIRECT </w>"), std::string::npos);
}

TEST(DepositionXmlWriter, ReadOnlyFolderGivesTheMessageAndWritesNothing)
{
    Model m;
    m.line(1, 1, "x", 0);
    // The target folder does not exist, and the writer answers with its read-only message. The
    // message names the output path's parent folder between double spaces.
    auto s = convertToXML(m.t, "/nonexistent-folder-for-test/out.xml");
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().message,
              "Error:  /nonexistent-folder-for-test  is a read-only directory. Try saving again to a different directory");
}

TEST(DepositionXmlReader, TextEncodings)
{
    test::TempDir dir;
    Loaded legacy = openFixtureCopy(dir, "legacy_windows1252_bytes.xml");
    ASSERT_EQ(legacy.t.lineCount(), 1);
    // 0x93/0x94 are mended to '"' in memory; 0xE9 is read as Windows-1252.
    EXPECT_EQ(legacy.t.lines.lineText[0], " Caf\xC3\xA9 \"quoted\"");
    EXPECT_TRUE(legacy.result.read.legacyBytesRepaired);

    Model m;
    m.line(1, 1, "Caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve", 10);
    m.t.firstSpokenLine = 0;
    // UTF-8 text written by the writer is read back unchanged.
    EXPECT_EQ(readText(depositionXmlText(m.t)).lines.lineText[0], " Caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve");
}

TEST(DepositionXmlReader, StopParenAndLoneCarriageReturns)
{
    test::TempDir dir;
    Loaded l = openFixtureCopy(dir, "stop_paren_and_cr_line_ends.xml");
    ASSERT_EQ(l.t.lineCount(), 1);
    // The "(pause)" text stays in the line but yields no table word, while both dashes become
    // words of their own.
    EXPECT_EQ(l.t.lines.lineText[0], " Wait -- go (pause) plain -- tail");
    EXPECT_EQ(l.t.words.wordText, (std::vector<std::string>{"Wait", "--", "go", "plain", "--", "tail"}));
    EXPECT_EQ(l.t.words.wordTime[1], 300) << "the dash takes the time of the word after it";
}

TEST(DepositionXmlReader, SpeakerFollowedByTextAndHeaderAfterPages)
{
    test::TempDir dir;
    Loaded l = openFixtureCopy(dir, "speaker_with_text_after.xml");
    ASSERT_EQ(l.t.lineCount(), 1);
    EXPECT_EQ(l.t.lines.lineSpeaker[0], "THE COURT:");
    EXPECT_EQ(l.t.lines.lineText[0], " Be seated.");
    // The header is read even though it comes after the pages and the file has no media.
    EXPECT_EQ(l.t.header.caption, "after pages, no media");
}

TEST(DepositionXmlReader, MalformedFilesGiveErrorsWithLineNumbers)
{
    struct Case {
        std::string file;
        int line;
        std::string message;
    } cases[] = {
        {"too_many_media.xml", 102, "more than 100 media files"},
    };
    // Each case names a fixture, the file line the error must point at, and part of the message.
    // describe() must also name the file.
    for (const auto& c : cases) {
        Transcript t;
        auto r = parseFile(t, fixture(c.file));
        ASSERT_FALSE(r.has_value()) << c.file;
        EXPECT_EQ(r.error().line, c.line) << c.file;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        EXPECT_NE(r.error().describe().find(c.file), std::string::npos);
    }
    Transcript t;
    // A file that cannot be opened is an error, not an empty transcript.
    EXPECT_FALSE(parseFile(t, fixture("does_not_exist.xml")).has_value());
}

TEST(DepositionXmlReader, PagesGoingDownAreKeptInPageOrder)
{
    Transcript t;
    auto r = parseFile(t, fixture("pages_going_down.xml"));
    ASSERT_TRUE(r.has_value()) << r.error().describe();
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(t.lines.lineText, (std::vector<std::string>{"b", "a"}));
    ASSERT_EQ(r->warnings.size(), 1u);
    // The warning names the file and the line where the lower page starts, in file:line form.
    EXPECT_NE(r->warnings[0].find("pages_going_down.xml:5: Page 2 follows page 3"), std::string::npos)
        << r->warnings[0];

    // Words move with their lines.
    std::string xml = "<PAGE n=\"7\">\n";
    for (const char* page : {"7", "5", "7", "6"})
        xml += std::string("<PAGE n=\"") + page + "\">\n<LINE T=\"1\" n=\"1\"> \n<W pbk=\"T\"> <w> p" + page +
               " </w> <t>" + page + "</t> <end_t>9</end_t> </W>\n</LINE>\n</PAGE>\n";
    Transcript w;
    auto words = parseDepositionXml(w, xml);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(w.lines.linePage, (std::vector<std::int32_t>{5, 6, 7, 7}));
    EXPECT_EQ(w.lines.lineText, (std::vector<std::string>{" p5", " p6", " p7", " p7"}));
    EXPECT_EQ(w.words.wordTime, (std::vector<Ms>{5, 6, 7, 7}));
    EXPECT_EQ(words->warnings.size(), 2u);
}

// The same transcript written in other layouts: every element that starts a
// line put on one line, re-indented, word elements spread over lines, UTF-16.
TEST(DepositionXmlReader, OtherLayoutsReadAsTheWrittenOne)
{
    // Every layout below must parse to the same line count, the same words and times, and exactly
    // the same writer output as the fixture's own text.
    const std::string written = test::readText(fixture("sample_deposition.xml"));
    Transcript expected = readText(written);
    const std::string expectedXml = depositionXmlText(expected);

    auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        // The search resumes after the inserted text, so a replacement that contains from is not
        // matched again.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    // A FF FE byte-order mark is followed by each byte and then a zero byte, the form
    // little-endian UTF-16 gives ASCII characters.
    std::string utf16 = "\xFF\xFE";
    for (char c : written) {
        utf16 += c;
        utf16 += '\0';
    }
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {"one line", replaceAll(written, "\r\n", " ")},
        {"re-indented", "  " + replaceAll(written, "\r\n", "\n    ")},
        {"word parts on lines of their own",
         replaceAll(replaceAll(replaceAll(written, "> <w>", ">\n  <w>"), "</w> <t>", "</w>\n  <t>"), "</end_t> </W>",
                    "</end_t>\n</W>")},
        {"UTF-16 with a byte-order mark", utf16},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + written},
    };
    for (const auto& c : cases) {
        Transcript t;
        auto r = parseDepositionXml(t, c.text);
        ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().describe();
        finishLoadTranscript(t);
        EXPECT_EQ(t.lineCount(), expected.lineCount()) << c.name;
        EXPECT_EQ(t.words.wordText, expected.words.wordText) << c.name;
        EXPECT_EQ(t.words.wordTime, expected.words.wordTime) << c.name;
        EXPECT_EQ(depositionXmlText(t), expectedXml) << c.name;
    }
}

TEST(DepositionXmlReader, FilesWithoutATranscriptSayWhatIsWrong)
{
    // The same element text in two-byte form but with no byte-order mark. The expected error
    // mentions UTF-16.
    std::string utf16NoMark;
    for (char c : std::string("<DEPOSITION>\r\n<PAGE n=\"1\">\r\n"))
        utf16NoMark += std::string{c, '\0'};
    struct Case {
        std::string name;
        std::string bytes;
        int line;
        std::string message;
    } cases[] = {
        {"empty", "", 0, "empty"},
        {"blank lines", "\n \n\t\n", 3, "not a Deposition XML transcript"},
        {"prose", "Dear counsel,\nplease find attached.\n", 2, "not a Deposition XML transcript"},
        {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + "\x03\0>\0", 1,
         "not a Deposition XML transcript"},
        {"UTF-16 without a byte-order mark", utf16NoMark, 1, "UTF-16"},
    };
    for (const auto& c : cases) {
        Transcript t;
        auto r = parseDepositionXml(t, c.bytes, {}, "bad.xml");
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().line, c.line) << c.name;
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << c.name << ": " << r.error().message;
        EXPECT_EQ(r.error().file, "bad.xml");
    }
}

TEST(DepositionXmlReader, CutShortFileIsReadWithAWarning)
{
    const std::string written = test::readText(fixture("sample_deposition.xml"));
    struct Case {
        std::string cutBefore;
        std::string warning;
        int lines;
    } cases[] = {
        {"<W pbk=\"0.8\">", "ends inside a <LINE> element", 3},
        {"</PAGE>\r\n<PAGE pbk=\"T\" T=\"3000\"", "ends inside a <PAGE> element", 4},
        {"</DEPOSITION>", "ends before </DEPOSITION>", 7},
    };
    for (const auto& c : cases) {
        // Each case cuts the fixture just before a marker. The reader must keep the lines
        // completed so far and give exactly one warning saying where the text ended.
        std::size_t at = written.find(c.cutBefore);
        ASSERT_NE(at, std::string::npos) << c.cutBefore;
        Transcript t;
        auto r = parseDepositionXml(t, written.substr(0, at), {}, "cut.xml");
        ASSERT_TRUE(r.has_value()) << r.error().describe();
        EXPECT_EQ(t.lineCount(), c.lines) << c.warning;
        ASSERT_EQ(r->warnings.size(), 1u) << c.warning;
        EXPECT_NE(r->warnings[0].find(c.warning), std::string::npos) << r->warnings[0];
        // The expected line is the number of newlines before the cut; if ten line ends come first,
        // the warning must contain "cut.xml:10:".
        int lastLine = int(std::count(written.begin(), written.begin() + long(at), '\n'));
        EXPECT_NE(r->warnings[0].find("cut.xml:" + std::to_string(lastLine) + ":"), std::string::npos)
            << r->warnings[0];
    }
    Transcript whole;
    // The uncut fixture must give no warnings at all.
    EXPECT_TRUE(parseDepositionXml(whole, written)->warnings.empty());
}

TEST(DepositionXmlReader, ReferencesAreDecodedOnceInEveryValue)
{
    Transcript t = readText(
        "<DEPOSITION>\n<PAGE pbk=\"T\" T=\"0\" n=\"1\" a=\"1\">\n"
        "<LINE pbk=\"T\" T=\"5\" n=\"1\"> a &lt;/LINE&gt; b &amp;lt; &#8220;c&#x201D; &#60;PAGE n=&quot;9&quot;&gt;</LINE>\n"
        "<LINE pbk=\"T\" T=\"6\" n=\"2\"> \n<lnum> 2</lnum>\n<sp>SMITH &amp; JONES:</sp>\n"
        "<W pbk=\"T\"> <w> &lt;x&gt; </w> <t>6</t> <end_t>7</end_t> </W>\n"
        "<W pbk=\"T\"> <w> A&amp;B </w> <t>7</t> <end_t>8</end_t> </W>\n</LINE>\n</PAGE>\n"
        "<MEDIA Name=\"Q&amp;A.mp4\" Duration=\"10\"/>\n<CAPTION>Smith &amp; Jones &lt;Caf&#233;&gt;</CAPTION>\n"
        "</DEPOSITION>\n");
    // References in line text, speaker, word, media name and caption are decoded exactly once. An
    // escaped tag becomes text and starts no line or page, and "&amp;lt;" ends as "&lt;", not "<".
    ASSERT_EQ(t.lineCount(), 2);
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{1, 1})) << "an escaped tag is text";
    EXPECT_EQ(t.lines.lineText[0], "a </LINE> b &lt; \xE2\x80\x9C" "c\xE2\x80\x9D <PAGE n=\"9\">");
    EXPECT_EQ(t.lines.lineSpeaker[1], "SMITH & JONES:");
    EXPECT_EQ(t.lines.lineText[1], " <x> A&B");
    EXPECT_EQ(t.words.wordText, (std::vector<std::string>{"<x>", "A&B"}));
    EXPECT_EQ(t.media.mediaName[0], "Q&A.mp4");
    EXPECT_EQ(t.header.caption, "Smith & Jones <Caf\xC3\xA9>");
}

TEST(DepositionXmlReader, MediaDurationsPastTheTimeRange)
{
    // Found by the fuzzer: durations near INT_MAX once overflowed the boundary sums.
    // The fuzzer's file mixes layouts and its pages go down; it is refused or read, never a crash.
    Transcript fuzzed;
    if (parseFile(fuzzed, fixture("media_durations_past_the_time_range.xml")).has_value()) {
        finishLoadTranscript(fuzzed);
        (void)depositionXmlText(fuzzed);
    }
    // A line time near the top of the int range and a duration too long for any integer must still
    // give two media entries and non-empty writer output.
    Transcript t = readText("<PAGE pbk=\"T\" T=\"0\" n=\"1\" a=\"1\">\n<LINE pbk=\"T\" T=\"2147483000\" n=\"1\"> x</LINE>\n"
                            "</PAGE>\n<MEDIA Name=\"a.mp4\" Duration=\"11111111111111111111111\"/>\n"
                            "<MEDIA Name=\"b.mp4\" Duration=\"2000\"/>\n");
    ASSERT_EQ(t.media.mediaCount(), 2);
    EXPECT_FALSE(depositionXmlText(t).empty());

    Transcript m;
    m.media.mediaName = {"a", "b", "c"};
    m.media.mediaDuration = {2147483647, 2000, 5};
    // Boundaries are cumulative offsets. The first file ends at INT_MAX, so that time is a
    // boundary, while 2000 (only the second file's own length) is not.
    EXPECT_TRUE(m.isMediaBoundary(2147483647));
    EXPECT_FALSE(m.isMediaBoundary(2000));
    EXPECT_EQ(m.mediaOffset(1), 2147483647);
    EXPECT_EQ(m.mediaOffset(2), 2147483647) << "clamped, not wrapped";
    EXPECT_EQ(m.totalMediaDuration(), 2147483647);
    // A negative duration reads as 0.
    EXPECT_EQ(readText("<MEDIA Name=\"x.mp4\" Duration=\"-5\"/>").media.mediaDuration[0], 0);
}

TEST(DepositionXmlReader, NoPagesGiveAnEmptyTranscript)
{
    Transcript t;
    // With no page elements the transcript has no lines, but the header fields are still read.
    ASSERT_TRUE(parseFile(t, fixture("no_pages.xml")).has_value());
    finishLoadTranscript(t);
    EXPECT_EQ(t.lineCount(), 0);
    EXPECT_EQ(t.header.caption, "only a header");
    EXPECT_EQ(t.header.jobId, 5);
}

TEST(DepositionXmlReader, TooManyLinesAreRefused)
{
    std::string xml = "<PAGE n=\"1\">\n";
    for (int i = 0; i <= kMaxLines; ++i)
        xml += "<LINE n=\"1\">x</LINE>\n";
    Transcript t;
    auto r = parseDepositionXml(t, xml);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().line, kMaxLines + 2);
}

TEST(DepositionXmlReader, ArbitraryBytesNeverCrash)
{
    // The fixed seed makes every run damage the same bytes in the same way.
    std::mt19937 rng(7);
    std::string seed = test::readText(fixture("sample_deposition.xml"));
    for (int round = 0; round < 300; ++round) {
        std::string bytes = seed;
        for (int k = 0; k < 20; ++k) {
            std::size_t at = rng() % bytes.size();
            // Each round overwrites 20 random bytes, and every third round also truncates the text
            // to a random length. Only text that parses is finished and written; the test passes
            // as long as nothing crashes.
            bytes[at] = char(rng() % 256);
        }
        if (round % 3 == 0)
            bytes.resize(rng() % bytes.size());
        Transcript t;
        if (parseDepositionXml(t, bytes).has_value()) {
            finishLoadTranscript(t);
            (void)depositionXmlText(t);
        }
    }
}

TEST(XmlEntities, TableAndDecoding)
{
    auto table = xmlEntityTable();
    // The table has 121 rows. A row reads as the character, the named reference, the numeric
    // reference and a description, separated by " \t".
    ASSERT_EQ(table.size(), 121u);
    EXPECT_EQ(xmlEntityRow(table.front()), "\xC2\xA1 \t&iexcl; \t&#161; \tinverted exclamation mark");
    struct Case {
        std::string in, out;
    } cases[] = {
        {"no references", "no references"},
        {"&#8220;a&#8221; &#x201C;b&#X201d; &#60;c&#62; &#8364;", "\xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x80\x9C" "b\xE2\x80\x9D <c> \xE2\x82\xAC"},
        // Decoded once: an escaped reference stays a reference.
        {"&amp;lt; &amp;amp; &amp;#60;", "&lt; &amp; &#60;"},
        {"&lt;/LINE&gt; &quot;q&quot; &apos;s", "</LINE> \"q\" 's"},
        {"&ldquo;x&rdquo; &#147;y&#148;", "\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x9Cy\xE2\x80\x9D"},
        // Not references, or references that would change where words end: kept.
        {"AT&T & co; &#32; &#10; &#0; &#xD800; &#99999999; &unknown; &", "AT&T & co; &#32; &#10; &#0; &#xD800; &#99999999; &unknown; &"},
    };
    // Decimal and hexadecimal references (with x or X, in either letter case) and named references
    // are decoded. References that are not in the table, or not valid, are kept as text.
    for (const auto& c : cases)
        EXPECT_EQ(decodedXmlText(c.in), c.out) << c.in;
}

TEST(ManualStampingInfo, CountersFromLineStarts)
{
    // A counter is read only from a tag at the start of a line. RW follows " x", so its text is
    // empty. BKSP has no closing tag and still gives "2", and PLAY keeps its non-numeric text "x".
    auto texts = parseManualStampingInfoText("<FF>4</FF>\r\n x<RW>1</RW>\n<BKSP>2\n<PLAY>x</PLAY>");
    EXPECT_EQ(texts, (StampingTexts{"4", "", "2", "x"}));
    // Texts become counts: an empty or non-numeric text such as "x" gives 0.
    StampingCounts c = stampingCountsFromTexts(texts);
    EXPECT_EQ(c.fastForward, 4);
    EXPECT_EQ(c.backspace, 2);
    EXPECT_EQ(c.play, 0);
    // The fourth entry is PLAY, "9" in the fixture, matching stamping.play in the first test.
    EXPECT_EQ(parseManualStampingInfo(fixture("sample_deposition.xml")).value()[3], "9");
}

TEST(TranslationFlag, RewritesTheFileOnDisk)
{
    test::TempDir dir;
    // The file has TRANSLATION before JOB_ID, a blank line, and a lone "\n". After the rewrite
    // TRANSLATION follows JOB_ID, the blank line is gone, and every line ends in CRLF.
    test::writeText(dir / "t.xml", "<DEPOSITION>\r\n<TRANSLATION>1</TRANSLATION>\r\n\r\n<JOB_ID>3</JOB_ID>\n</DEPOSITION>\r\n");
    ASSERT_TRUE(setTranslationFlag(dir / "t.xml", "1").has_value());
    EXPECT_EQ(test::readText(dir / "t.xml"),
              "<DEPOSITION>\r\n<JOB_ID>3</JOB_ID>\r\n<TRANSLATION>1</TRANSLATION>\r\n</DEPOSITION>\r\n");
    // Neither temporary file may remain after the rewrite.
    EXPECT_FALSE(fs::exists(dir / "t.xml.tmp"));
    EXPECT_FALSE(fs::exists(dir / "t.xml.tmp2"));
    EXPECT_FALSE(setTranslationFlag(dir / "missing.xml", "1").has_value());

    // The rewritten file keeps its mode; a write-protected one is left alone.
    ::chmod((dir / "t.xml").c_str(), 0640);
    // An empty value is accepted, and the rewritten file keeps the 0640 mode set just before.
    ASSERT_TRUE(setTranslationFlag(dir / "t.xml", ""));
    EXPECT_EQ(fs::status(dir / "t.xml").permissions(), fs::perms(0640));
    ::chmod((dir / "t.xml").c_str(), 0444);
    const std::string kept = test::readText(dir / "t.xml");
    // Once the file is read-only, the flag change is refused with a write-protected message and
    // the content stays as it was.
    auto refused = setTranslationFlag(dir / "t.xml", "1");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("write-protected"), std::string::npos);
    EXPECT_EQ(test::readText(dir / "t.xml"), kept);
}

TEST(Numbers, AtoiAndAtofWithoutOverflow)
{
    EXPECT_EQ(parseIntLikeAtoi(" -42x"), -42);
    // Out-of-range integers clamp to the int limits instead of overflowing.
    EXPECT_EQ(parseIntLikeAtoi("99999999999999"), 2147483647);
    EXPECT_EQ(parseIntLikeAtoi("-99999999999999"), -2147483647 - 1);
    EXPECT_EQ(parseIntLikeAtoi(""), 0);
    EXPECT_EQ(parseDoubleLikeAtof("5.5"), 5.5);
    EXPECT_EQ(parseDoubleLikeAtof(" +2"), 2);
    EXPECT_EQ(parseDoubleLikeAtof("nan"), 0);
    // "nan" gives 0, and 1e300 is capped at 1e9.
    EXPECT_EQ(parseDoubleLikeAtof("1e300"), 1e9);
    // Word lines take a quicker path for plain numbers; the values are the same.
    for (std::string score : {"0.76", "0.1", "0.3", "1", "12.5", "0.999999", "0.", ".5", "T", "-0.5", "1e2", "00000000012"}) {
        // Each string is used both as the pbk score and as the t time. The score must equal
        // parseDoubleLikeAtof of the string, and the time must equal parseIntLikeAtoi clamped at
        // 0, so "-0.5" and "T" both give a time of 0.
        std::string xml = "<PAGE n=\"1\">\n<LINE n=\"1\"> \n<W pbk=\"" + score + "\"> <w> x </w> <t>" + score +
                          "</t> <end_t>7</end_t> </W>\n</LINE>\n";
        Transcript t;
        ASSERT_TRUE(parseDepositionXml(t, xml).has_value());
        ASSERT_EQ(t.wordCount(), 1);
        EXPECT_EQ(t.words.wordScore[0], parseDoubleLikeAtof(score)) << score;
        EXPECT_EQ(t.words.wordTime[0], std::max(0, parseIntLikeAtoi(score))) << score;
    }
}

TEST(MediaLocator, SearchOrder)
{
    test::IsolatedSettings settings;
    const auto& dir = settings.dir();
    fs::create_directories(dir / "case" / "Vantrel");
    fs::create_directories(dir / "recent");
    fs::create_directories(dir / "chosen");
    test::writeText(dir / "case" / "beside.mp4", "x");
    test::writeText(dir / "case" / "parent.mp4", "x");
    test::writeText(dir / "recent" / "recent.mp4", "x");
    test::writeText(dir / "chosen" / "picked.mp4", "x");
    test::writeText(dir / "chosen" / "sibling.mp4", "x");
    // One recent transcript is listed, with its folder set to "recent". That is where recent.mp4
    // is found below.
    WriteRegistryValue(ProductKey + "\\RecentTranscripts\\MRUList", "0");
    WriteRegistryValue(ProductKey + "\\RecentTranscripts\\0", (dir / "recent" / "old.xml").string());

    struct Prompt : test::TempDir {};
    ScriptedPrompt none;
    MediaLocator locator(&none);
    fs::path transcript = dir / "case" / "Vantrel" / "t.xml";
    // The search order shown is: beside the transcript, then its parent folder (only the file name
    // of a Windows path is used), then the folder of a recent transcript. Without a prompt,
    // picked.mp4 is not found.
    EXPECT_EQ(locator.locate("beside.mp4", dir / "case" / "t.xml").value(), dir / "case" / "beside.mp4");
    EXPECT_EQ(locator.locate("D:\\old\\parent.mp4", transcript).value(), dir / "case" / "parent.mp4");
    EXPECT_EQ(locator.locate("recent.mp4", transcript).value(), dir / "recent" / "recent.mp4");
    EXPECT_FALSE(locator.locate("picked.mp4", transcript).has_value());

    struct Picker : ScriptedPrompt {
        fs::path answer;
        std::string title;
        std::optional<fs::path> locateFile(const std::string& t, const std::string&) override
        {
            title = t;
            return answer;
        }
    } picker;
    picker.answer = dir / "chosen" / "picked.mp4";
    MediaLocator asking(&picker);
    // The prompt's answer is returned as the location, and its title names the file being looked
    // for.
    EXPECT_EQ(asking.locate("picked.mp4", transcript).value(), picker.answer);
    EXPECT_EQ(picker.title, "PLEASE LOCATE:   picked.mp4   to view video in playback");
    // With the answer cleared, sibling.mp4 is still found, because the folder of the earlier
    // choice is searched.
    picker.answer.clear();
    EXPECT_EQ(asking.locate("sibling.mp4", transcript).value(), dir / "chosen" / "sibling.mp4")
        << "found where the earlier media was chosen";
    // A name that climbs out with ".." is not located.
    EXPECT_FALSE(asking.locate("../escape.mp4", transcript).has_value());
}

TEST(MediaLocator, MissingMediaAreExpectedBesideTheTranscriptNeverAtAUrl)
{
    test::TempDir dir;
    fs::create_directories(dir / "case");
    test::writeText(dir / "case" / "here.mp4", "x");
    test::writeText(dir / "case" / "t.xml",
                    "<DEPOSITION>\r\n<MEDIA Name=\"http://example.invalid/here.mp4\" Duration=\"5\"/>\r\n"
                    "<MEDIA Name=\"https://example.invalid/a/gone.mp4\" Duration=\"5\"/>\r\n"
                    "<MEDIA Name=\"gone2.mp4\" Duration=\"5\"/>\r\n</DEPOSITION>\r\n");
    Transcript t;
    ASSERT_TRUE(parseFile(t, dir / "case" / "t.xml"));
    // For each URL name, only the file name is looked for beside the transcript. A missing file is
    // still named in that folder, never kept as the URL.
    EXPECT_EQ(t.media.mediaName, (std::vector<std::string>{(dir / "case" / "here.mp4").string(),
                                                           (dir / "case" / "gone.mp4").string(),
                                                           (dir / "case" / "gone2.mp4").string()}));
    // Strings with a scheme count as URL references. Drive paths, plain names and paths whose
    // colon comes after a slash do not.
    for (const char* url : {"http://x/y.mp4", "rtsp:cam", "concat:a.mpg|b.mpg", "file:///tmp/a.mp4"})
        EXPECT_TRUE(isUrlReference(url)) << url;
    for (const char* path : {"C:\\depo\\a.mp4", "/tmp/a:b.mp4", "a.mp4", "dir/a:b.mp4"})
        EXPECT_FALSE(isUrlReference(path)) << path;
}
