// Whole files through the formats: Deposition XML to PTF/VID and plain text and back.
#include <gtest/gtest.h>

#include <cmath>

#include "formats_test_util.h"
#include "testsupport/temp_dir.h"
#include "timestamps/interpolation.h"
#include "app/save_as.h"
#include "app/transcript_formats.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Every read in this file finishes by spreading word times over the transcript's total media
// duration. Transcripts that are compared are therefore all finished the same way.
TranscriptLoadOptions options()
{
    TranscriptLoadOptions o;
    o.finish.interpolateWordTimes = [](Transcript& t) { interpolateWordTimes(t, t.totalMediaDuration()); };
    return o;
}

// Uses non-fatal checks, so it always returns the transcript, possibly empty. Any warning counts
// as a failure.
Transcript load(const fs::path& path)
{
    Transcript t;
    auto r = loadTranscriptFile(t, path, options());
    EXPECT_TRUE(r) << (r ? "" : r.error().describe());
    if (r) {
        EXPECT_TRUE(r->warnings.empty());
    }
    return t;
}

// Indices of lines whose number is whole. For line numbers 1, 2, 2.5 and 3 it returns indices 0, 1
// and 3, so lines with fractional numbers are left out of comparisons.
std::vector<int> wholeLines(const Transcript& t)
{
    std::vector<int> out;
    for (int i = 0; i < t.lineCount(); ++i)
        if (t.lines.lineNumber[i] == std::floor(t.lines.lineNumber[i]))
            out.push_back(i);
    return out;
}

// Pairs the k-th whole line of a with the k-th of b. Text is compared after trimBlanks, and line
// times only when times is set.
void expectSameLines(const Transcript& a, const Transcript& b, bool times)
{
    std::vector<int> la = wholeLines(a), lb = wholeLines(b);
    ASSERT_EQ(la.size(), lb.size());
    for (std::size_t k = 0; k < la.size(); ++k) {
        int i = la[k], j = lb[k];
        SCOPED_TRACE("line " + std::to_string(a.lines.linePage[i]) + ":" + DoubleToString(a.lines.lineNumber[i]));
        EXPECT_EQ(b.lines.linePage[j], a.lines.linePage[i]);
        EXPECT_EQ(b.lines.lineNumber[j], a.lines.lineNumber[i]);
        EXPECT_EQ(trimBlanks(b.lines.lineText[j]), trimBlanks(a.lines.lineText[i]));
        EXPECT_EQ(b.lines.lineSpeaker[j], a.lines.lineSpeaker[i]);
        EXPECT_EQ(b.lines.lineDm[j], a.lines.lineDm[i]);
        if (times) {
            EXPECT_EQ(b.lines.lineTime[j], a.lines.lineTime[i]);
        }
    }
}

TEST(RoundTrip, XmlThroughPtfVidAndBack)
{
    test::TempDir dir;
    fs::copy_file(test::fixture("xml_round_trip.xml"), dir / "depo.xml");
    Transcript original = load(dir / "depo.xml");
    // These fixture facts are pinned first, so the later equality checks are known to cover a
    // speaker line and a Q: designation.
    ASSERT_EQ(original.lineCount(), 12);
    ASSERT_EQ(original.lines.lineSpeaker[4], "MR. O'BRIEN:");
    ASSERT_EQ(original.lines.lineDm[5], "Q:");

    // Filter index 5 selects PTF/VID. The pair is then read back through its .vid member.
    ASSERT_TRUE(saveTranscriptAs(original, dir / "depo.ptf", {.filterIndex = 5}));
    Transcript ptf = load(dir / "depo.vid");
    expectSameLines(original, ptf, true);
    ASSERT_EQ(ptf.media.mediaCount(), 2);
    // The second media name comes back as a path inside the save folder.
    EXPECT_EQ(ptf.media.mediaName[1], (dir / "part2.mp4").string());
    EXPECT_EQ(ptf.media.mediaDuration, original.media.mediaDuration);
    EXPECT_EQ(ptf.linesPerPage, 7);

    // Filter index 2 writes XML back from the PTF-loaded copy.
    ASSERT_TRUE(saveTranscriptAs(ptf, dir / "again.xml", {.filterIndex = 2}));
    Transcript again = load(dir / "again.xml");
    expectSameLines(original, again, true);
    // The empty page 2 is still there between pages 1 and 3.
    EXPECT_EQ(again.lines.linePage.back(), 3);
}

TEST(RoundTrip, XmlThroughPlainTextKeepsPagesLinesAndTexts)
{
    test::TempDir dir;
    fs::copy_file(test::fixture("xml_round_trip.xml"), dir / "depo.xml");
    Transcript original = load(dir / "depo.xml");
    // Filter index 1 selects ASCII text.
    ASSERT_TRUE(saveTranscriptAs(original, dir / "depo.txt", {.filterIndex = 1}));
    Transcript text = load(dir / "depo.txt");
    // Blank lines before the testimony are not lines of an imported text.
    original.eraseLineAt(1);
    ASSERT_EQ(text.lineCount(), original.lineCount());
    for (int i = 0; i < text.lineCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text.lines.linePage[i], original.lines.linePage[i]);
        EXPECT_EQ(text.lines.lineNumber[i], original.lines.lineNumber[i]);
        EXPECT_EQ(text.lines.lineTime[i], original.lines.lineTime[i]);
        // The Q/A designations come back; speakers with a title ("MR.") stay in the text.
        EXPECT_EQ(text.lines.lineDm[i], original.lines.lineDm[i]);
        // Speaker and text are joined and runs of spaces squeezed, because a titled speaker may
        // come back inside the text instead of in lineSpeaker. Either way the joined strings must
        // match.
        std::string whole = text.lines.lineSpeaker[i].empty() ? "" : text.lines.lineSpeaker[i] + " ";
        whole += trimBlanks(text.lines.lineText[i]);
        std::string expected = original.lines.lineSpeaker[i].empty() ? "" : original.lines.lineSpeaker[i] + " ";
        expected += trimBlanks(original.lines.lineText[i]);
        auto squeeze = [](std::string s) {
            std::string out;
            for (char c : s)
                if (!(c == ' ' && !out.empty() && out.back() == ' '))
                    out += c;
            return out;
        };
        EXPECT_EQ(squeeze(whole), squeeze(expected));
    }
}

}  // namespace
}  // namespace qm
