/*
 * Tests the caption writer on the six-line transcript built by the SubtitleTest fixture: which
 * lines become captions, how cue times shift when a suppressed region is cut from the clip, and
 * the exact SRT and SAMI texts. Cue times count from the clip's start and are moved earlier by the
 * length of any region before them. kSamiHead and kSamiTail hold the fixed SAMI frame that wraps
 * every expected SAMI text. Many tests change the clip, the region or a line's text before calling
 * captions(), which builds the SubtitleClip from the current values each time.
 */
#include <gtest/gtest.h>

#include "export/subtitle_writer.h"
#include "export_test_support.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

// Page 5 lines 1-5 and page 6 line 1; the clip runs from word 3 of 5:1 to word
// 3 of 5:4, and a 5,000 ms region covers 5:2, before the clip's third line.
class SubtitleTest : public ::testing::Test {
protected:
    SubtitleTest()
    {
        int l0 = test::addLine(t, 5, 1, "Good morning everyone here", 10000);
        int l1 = test::addLine(t, 5, 2, "Good morning to you", 13000);
        int l2 = test::addLine(t, 5, 3, "Let us begin with your name", 19000);
        int l3 = test::addLine(t, 5, 4, "My name is Jane", 22000);
        test::addLine(t, 5, 5, "Thank you", 30000);
        test::addLine(t, 6, 1, "Off the record", 40000);
        // Three lines get a Q: or A: designation and one gets a speaker label; the SRT test shows
        // them printed before the text.
        t.lines.lineDm[std::size_t(l0)] = "Q:";
        t.lines.lineDm[std::size_t(l1)] = "A:";
        t.lines.lineSpeaker[std::size_t(l2)] = "MR. SMITH:";
        t.lines.lineDm[std::size_t(l3)] = "A:";
        t.media.mediaName.push_back("/media/depo.mp4");
        t.media.mediaDuration.push_back(60000);

        clip.clipName = "Clip A";
        clip.clipStartPage = 5, clip.clipStartLine = 1, clip.clipStartWord = 3;
        clip.clipEndPage = 5, clip.clipEndLine = 4, clip.clipEndWord = 3;
        clip.clipStartTime = 11000;
        clip.clipEndTime = 23500;

        // The region spans words 1 to 4 of 5:2 and runs from 13000 to 18000, which is 5,000 ms.
        region.startTime = 13000;
        region.endTime = 18000;
        region.startPage = 5, region.startLine = 2, region.startWord = 1;
        region.endPage = 5, region.endLine = 2, region.endWord = 4;
    }

    SubtitleClip captions() const { return subtitleClipOf(t, clip, {region}); }

    Transcript t;
    Clip clip;
    REDACTION region;
};

const std::string kSamiHead =
    "<SAMI>\r\n<HEAD>\r\n\t<TITLE>Untitled</TITLE>\r\n\t<SAMIPARAM>\r\n\t\tCopyright {(C)Copyright info}\r\n"
    "\t\tMedia {/out/Clip A.mp4}\r\n\t\tMetrics {time:ms; duration: 60000;}\r\n\t\tSpec {MSFT:1.0;}\r\n"
    "\t</SAMIPARAM>\r\n\r\n"
    "\t<STYLE TYPE=\"text/css\"><!--\r\n"
    "\t\tP {margin-left: 29pt; margin-right: 29pt; font-size: 10pt;\r\n"
    "\t\ttext-align: left; font-family: veranda;\r\n"
    "\t\tfont-weight: normal; color: black; background-color: white;}\r\n\r\n"
    "\t\tTABLE {width: \"248pt\" ;}\r\n\r\n"
    "\t\t.ENUSCC {Name: \"English Captions\"; lang: en-US_CC;}\r\n\r\n"
    "\t\t#Source {margin-bottom: -15pt; background-color: silver;\r\n"
    "\t\t\tcolor: black; vertical-align: normal; font-size: 12pt;\r\n"
    "\t\t\tfont-family: tahoma, arial, sans-serif;\r\n"
    "\t\t\tfont-weight: normal;}\r\n"
    "\t\t#BigPrint-1 {color: yellow; font-size: 24pt;}-->\r\n"
    "\t</STYLE>\r\n"
    "</HEAD>\r\n\r\n"
    "<BODY>\r\n\t<SYNC Start=0>\r\n\t\t<P Class=ENUSCC ID=SOURCE>Untitled\r\n";
const std::string kSamiTail = "</BODY>\r\n</SAMI>\r\n";

TEST(SrtTimeText, HoursMinutesSecondsAndMillisecondsWithAComma)
{
    // 3723400 ms is 1 h 2 min 3 s 400 ms. A negative time prints as zero.
    EXPECT_EQ(srtTimeText(3723400), "01:02:03,400");
    EXPECT_EQ(srtTimeText(0), "00:00:00,000");
    EXPECT_EQ(srtTimeText(-250), "00:00:00,000");
    EXPECT_EQ(srtTimeText(59999), "00:00:59,999");
}

TEST_F(SubtitleTest, CueTimesTakeTheSuppressedSpanOut)
{
    SubtitleClip c = captions();
    // The single region becomes a single removed range.
    ASSERT_EQ(c.ranges, (std::vector<RANGE>{{13000, 18000}}));
    // The third line is 8,000 ms from the clip's start; its cue comes 5,000 ms earlier.
    EXPECT_EQ(cueTime(t, c, 2), 3000);
    EXPECT_EQ(cueTime(t, c, 0), -1000);
    std::vector<Caption> list = clipCaptions(t, c);
    ASSERT_EQ(list.size(), 3u);  // the suppressed line is left out
    EXPECT_EQ(list[0].line, 0);
    EXPECT_EQ(list[1].line, 2);
    EXPECT_EQ(list[2].line, 3);
}

TEST_F(SubtitleTest, SrtCuesRunToTheNextLineWithLabelsBeforeTheText)
{
    // Cues are numbered from 1, and each ends where the next line would start. Cue 1 clamps -1,000
    // to 0 and ends at 2,000, where the suppressed 5:2 starts. The last cue ends at 30000 - 11000
    // - 5000 = 14000, where 5:5 starts. SRT shows whole lines with their labels.
    EXPECT_EQ(srtText(t, captions()),
              "1\r\n00:00:00,000 --> 00:00:02,000\r\nQ: Good morning everyone here\r\n\r\n"
              "2\r\n00:00:03,000 --> 00:00:06,000\r\nMR. SMITH: Let us begin with your name\r\n\r\n"
              "3\r\n00:00:06,000 --> 00:00:14,000\r\nA: My name is Jane\r\n\r\n");
}

TEST_F(SubtitleTest, LastLineOfTheTranscriptEndsWhereItStarts)
{
    // Ending the clip on 6:1, the transcript's last line, leaves no next line to end its caption.
    clip.clipEndPage = 6, clip.clipEndLine = 1, clip.clipEndWord = 3;
    clip.clipEndTime = 41500;
    std::vector<Caption> list = clipCaptions(t, captions());
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().line, 5);
    EXPECT_EQ(list.back().end, list.back().start);
}

TEST_F(SubtitleTest, OneLineSamiCutsTheClipsFirstAndLastLineAtItsWords)
{
    // One-line SAMI cuts the first caption to words 3 onward and the last to words 1 to 3, and it
    // drops labels. Each caption's text is followed by a blank and then CRLF.
    EXPECT_EQ(samiText(t, captions(), "/out/Clip A.mp4", 60000, false),
              kSamiHead +
                  "\t<SYNC Start=0>\r\n\t\t<P Class=ENUSCC>everyone here \r\n"
                  "\t<SYNC Start=3000>\r\n\t\t<P Class=ENUSCC>Let us begin with your name \r\n"
                  "\t<SYNC Start=6000>\r\n\t\t<P Class=ENUSCC>My name is \r\n" +
                  kSamiTail);
}

TEST_F(SubtitleTest, ThreeLineSamiRollsTheTwoPrecedingCaptions)
{
    // Ending on word 2 of 5:5 makes "Thank you" whole and adds a fourth cue at 30000 - 11000 -
    // 5000 = 14000.
    clip.clipEndPage = 5, clip.clipEndLine = 5, clip.clipEndWord = 2;
    clip.clipEndTime = 31000;
    std::string sami = samiText(t, captions(), "/out/Clip A.mp4", 60000, true);
    // In three-line mode each cue also shows up to two preceding captions, joined by <BR> and
    // CRLF; the oldest is dropped once there would be four.
    EXPECT_EQ(sami.substr(kSamiHead.size()),
              "\t<SYNC Start=0>\r\n\t\t<P Class=ENUSCC>everyone here \r\n"
              "\t<SYNC Start=3000>\r\n\t\t<P Class=ENUSCC>everyone here <BR>\r\nLet us begin with your name \r\n"
              "\t<SYNC Start=6000>\r\n\t\t<P Class=ENUSCC>everyone here <BR>\r\nLet us begin with your name <BR>\r\n"
              "My name is Jane \r\n"
              "\t<SYNC Start=14000>\r\n\t\t<P Class=ENUSCC>Let us begin with your name <BR>\r\nMy name is Jane <BR>\r\n"
              "Thank you \r\n" +
                  kSamiTail);
}

TEST_F(SubtitleTest, BlanksAroundALinesTextAreNotCaptioned)
{
    // Blanks are trimmed from text and wholeText, and label + wholeText still gives the labelled
    // line with one blank between.
    t.lines.lineText[2] = " Let us begin with your name ";
    std::vector<Caption> list = clipCaptions(t, captions());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].text, "Let us begin with your name");
    EXPECT_EQ(list[1].label + list[1].wholeText, "MR. SMITH: Let us begin with your name");
}

TEST_F(SubtitleTest, OneLineClipIsCutAtBothEnds)
{
    // Start and end on the same line, both at word 3, leave only "everyone".
    clip.clipEndPage = 5, clip.clipEndLine = 1, clip.clipEndWord = 3;
    clip.clipEndTime = 11500;
    // No regions are passed, so nothing is suppressed.
    std::vector<Caption> list = clipCaptions(t, subtitleClipOf(t, clip, {}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text, "everyone");
}

TEST_F(SubtitleTest, ClipWhollySuppressedGivesTheSamiFrameAndAnEmptySrt)
{
    REDACTION all = region;
    all.startTime = 10000;
    all.endTime = 24000;
    all.startLine = 1;
    all.endLine = 4;
    SubtitleClip c = subtitleClipOf(t, clip, {all});
    EXPECT_EQ(srtText(t, c), "");
    // SRT comes out empty, while SAMI still writes its head and tail around no cues.
    EXPECT_EQ(samiText(t, c, "/out/Clip A.mp4", 60000, false), kSamiHead + kSamiTail);
}

TEST_F(SubtitleTest, SamiTextCannotOpenMarkup)
{
    t.lines.lineText[0] = "Harbor View Shipping & Storage <b>";
    // Starting at word 1 keeps the whole text, so & and <b> reach the caption and must come out
    // escaped.
    clip.clipStartWord = 1;
    std::string sami = samiText(t, captions(), "/out/Clip A.mp4", 60000, false);
    EXPECT_NE(sami.find("<P Class=ENUSCC>Harbor View Shipping &amp; Storage &lt;b&gt; \r\n"), std::string::npos);
}

TEST_F(SubtitleTest, FilesAreWrittenWhole)
{
    test::TempDir dir;
    ASSERT_TRUE(writeSrtFile(t, captions(), dir / "a.srt").has_value());
    ASSERT_TRUE(writeSamiFile(t, captions(), "/out/Clip A.mp4", 60000, false, dir / "a.smi").has_value());
    EXPECT_EQ(test::readText(dir / "a.srt"), srtText(t, captions()));
    EXPECT_EQ(test::readText(dir / "a.smi"), samiText(t, captions(), "/out/Clip A.mp4", 60000, false));
    // Writing into a folder that does not exist reports an error.
    EXPECT_FALSE(writeSrtFile(t, captions(), dir / "missing" / "a.srt").has_value());
}

}  // namespace
}  // namespace qm
