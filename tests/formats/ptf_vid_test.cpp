/*
 * Tests reading and writing PTF transcripts and their VID timing files. Hand-built VID bytes from
 * oneSegmentVid test the reader's layout and how it handles counts that claim more than the file
 * holds. The file-level sampleTranscript feeds the writer, whose output is read back through
 * parsePTFBytes, parseVidBytes and applyVid. The VID reader needs the page count of the transcript
 * it belongs to, so each test builds or parses that transcript first and passes vidPageCount.
 * Damaged VIDs are expected to be reported and applied only as far as they were read; a VID from
 * another save is reported and not applied.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "formats_test_util.h"
#include "testsupport/temp_dir.h"
#include "timestamps/format_loaders.h"
#include "transcript/ptf_format.h"
#include "transcript/vid_format.h"

namespace qm {
namespace {

using test::fixture;
using test::LineSpec;
using test::makeTranscript;

// Appends v as four bytes, least significant first.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

/// A VID with one segment; `pages` of the loaded transcript decide the page area.
std::string oneSegmentVid(std::int64_t pages, std::uint32_t firstLine, const std::vector<std::uint32_t>& times,
                          std::uint32_t length, const std::string& media = "depo.mpg")
{
    // Built here: 19 zero bytes, one byte 25 and pages - 1 more zero bytes. Then a segment count
    // of 1, followed by the segment: an 80-byte title and a 200-byte media name, both zero-padded,
    // the first line, the count and list of times, and the length.
    std::string out(19, '\0');
    out += char(25);
    // Pages of 0 or 1 add no extra bytes.
    out.append(std::size_t(std::max<std::int64_t>(0, pages - 1)), '\0');
    putU32(out, 1);
    std::string title = "Untitled (1 of 1)";
    out += title;
    out.append(80 - title.size(), '\0');
    out += media;
    out.append(200 - media.size(), '\0');
    putU32(out, firstLine);
    putU32(out, std::uint32_t(times.size()));
    for (std::uint32_t v : times)
        putU32(out, v);
    putU32(out, length);
    return out;
}

TEST(PtfReader, PageLengthFromFirstPageBreak)
{
    Transcript t;
    // The fixture has no pagelen entry, and the reader takes 4 lines per page from where the first
    // page break falls.
    ASSERT_TRUE(parsePTFFile(t, fixture("ptf_without_pagelen.ptf")));
    ASSERT_EQ(t.lineCount(), 8);
    EXPECT_EQ(t.linesPerPage, 4);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.lines.linePage[i], 3 + i / 4);
        EXPECT_EQ(t.lines.lineNumber[i], 1 + i % 4);
        EXPECT_EQ(t.lines.lineText[i], " line " + std::to_string(i));
        // Without a VID, no line has a time.
        EXPECT_EQ(t.lines.lineTime[i], kNoTime);
    }
    EXPECT_EQ(t.firstSpokenLine, 0);
    EXPECT_EQ(t.header.jobId, -1);
}

TEST(PtfReader, KeysSpeakersAndIgnoredLines)
{
    Transcript t;
    ASSERT_TRUE(parsePTFFile(t, fixture("ptf_keys_modulo_page.ptf")));
    ASSERT_EQ(t.lineCount(), 4);
    // Key 7 of 25 lines per page is line 8; key 25 after the break is line 1.
    EXPECT_EQ(t.lines.linePage[0], 1);
    EXPECT_EQ(t.lines.lineNumber[0], 8);
    EXPECT_EQ(t.lines.lineSpeaker[0], "MR. SMITH:");
    EXPECT_EQ(t.lines.lineText[0], " Good morning.");
    EXPECT_EQ(t.lines.linePage[1], 2);
    EXPECT_EQ(t.lines.lineNumber[1], 1);
    EXPECT_EQ(t.lines.lineText[1], " Q.  Did you see it?");
    EXPECT_EQ(t.lines.lineSpeaker[1], "");
    EXPECT_EQ(t.lines.lineSpeaker[3], "Unknown:");
    // The videographer's line with lower-case text starts the testimony.
    EXPECT_EQ(t.firstSpokenLine, 2);
    // The label's words are not words of the line.
    EXPECT_EQ(t.lines.lineFirstWord[1] - t.lines.lineFirstWord[0], 2);
}

TEST(PtfReader, SpeakerLabels)
{
    struct Case {
        const char* text;
        const char* label;
        const char* rest;
    } cases[] = {
        {"          MR. SMITH:  Good morning.", "MR. SMITH:", "  Good morning."},
        {"THE WITNESS: YES.", "THE WITNESS:", " YES."},
        {">>MS. JONES: Objection.", "MS. JONES:", " Objection."},
        {">> : text", "Unknown:", " text"},
        {"Q.  Did you:", "", "Q.  Did you:"},
        {"A.  YES:", "", "A.  YES:"},
        {"The witness: said", "", "The witness: said"},
        {"EXHIBIT 12:", "", "EXHIBIT 12:"},
        {": :", "", ": :"},
        {"DIRECT EXAMINATION", "", "DIRECT EXAMINATION"},
    };
    for (const Case& c : cases) {
        // The cases show a leading capitalised label ending in a colon being split off, after any
        // ">>". Q. and A. lines, mixed case, a heading with a number, and a colon with no label
        // text keep everything in rest. A bare ">> :" gives "Unknown:".
        SpeakerSplit split = takeSpeakerLabel(c.text);
        EXPECT_EQ(split.label, c.label) << c.text;
        EXPECT_EQ(split.rest, c.rest) << c.text;
    }
}

TEST(VidReader, TwentyFiveTimesStampLastWordsOfLines0To24)
{
    std::vector<LineSpec> specs;
    // 30 lines of three words each: 25 on page 1 and 5 on page 2.
    for (int i = 0; i < 30; ++i)
        specs.push_back({1 + i / 25, double(1 + i % 25), kNoTime, " one two three"});
    Transcript t = makeTranscript(specs);
    std::vector<std::uint32_t> times;
    for (int k = 0; k < 25; ++k)
        times.push_back(1000 * (k + 1));
    VidFile vid = parseVidBytes(oneSegmentVid(vidPageCount(t), 0, times, 60000), vidPageCount(t));
    ASSERT_TRUE(vid.complete) << vid.stopReason;
    ASSERT_EQ(vid.segments.size(), 1u);
    applyVid(t, vid, "/videos");
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(t.words.wordTime[t.lines.lineLastWord[i]], 1000 * (i + 1)) << i;
    EXPECT_EQ(t.words.wordTime[t.lines.lineLastWord[25]], kNoTime);
    // Lines start where the one before them ended; the first where its media starts.
    EXPECT_EQ(t.lines.lineTime[0], 0);
    EXPECT_EQ(t.lines.lineTime[1], 1000);
    EXPECT_EQ(t.lines.lineTime[25], 25000);
    EXPECT_EQ(t.lines.lineTime[26], kNoTime);
    ASSERT_EQ(t.media.mediaCount(), 1);
    // The media name is joined to the folder passed to applyVid.
    EXPECT_EQ(t.media.mediaName[0], "/videos/depo.mpg");
    EXPECT_EQ(t.media.mediaDuration[0], 60000);
}

TEST(VidReader, ClaimedCountsNeverOutrunTheBytes)
{
    Transcript t = makeTranscript({{1, 1, kNoTime, " a"}, {1, 2, kNoTime, " b"}});
    // A segment count far beyond the file.
    std::string header(19, '\0');
    header += char(25);
    std::string manySegments = header;
    putU32(manySegments, 0xFFFFFFFFu);
    VidFile a = parseVidBytes(manySegments, 1);
    EXPECT_FALSE(a.complete);
    EXPECT_TRUE(a.segments.empty());

    // A time count far beyond the file: the times that are there are kept.
    std::string manyTimes = oneSegmentVid(1, 0, {500, 900}, 1000);
    // The offset of the time count in a one-page oneSegmentVid: 19 header bytes, 1 byte, the
    // 4-byte segment count, 80 title bytes, 200 media bytes and the 4-byte first line, 308 in all.
    std::size_t countAt = 19 + 1 + 4 + 80 + 200 + 4;
    manyTimes[countAt] = manyTimes[countAt + 1] = manyTimes[countAt + 2] = manyTimes[countAt + 3] = '\xFF';
    manyTimes.resize(manyTimes.size() - 4);  // and the length is gone
    VidFile b = parseVidBytes(manyTimes, 1);
    EXPECT_FALSE(b.complete);
    ASSERT_EQ(b.segments.size(), 1u);
    EXPECT_EQ(b.segments[0].times, (std::vector<std::uint32_t>{500, 900}));
    applyVid(t, b, "/v");
    EXPECT_EQ(t.lines.lineTime[1], 500);

    // A first line far past the transcript stamps nothing.
    Transcript u = makeTranscript({{1, 1, kNoTime, " a"}});
    applyVid(u, parseVidBytes(oneSegmentVid(1, 0xFFFFFFF0u, {5, 6, 7}, 10), 1), "/v");
    EXPECT_EQ(u.lines.lineTime[0], kNoTime);
    EXPECT_EQ(u.words.wordTime[0], kNoTime);
}

Transcript sampleTranscript()
{
    Transcript t = makeTranscript({
        {1, 1, 0, "           CAPTION LINE"},
        {1, 2, 0, " Good morning, we are on the record.", "", "THE VIDEOGRAPHER:"},
        {1, 3, 4200, " What is your name?", "Q:"},
        {1, 3.5, 5000, " an inserted line"},
        {1, 4, 6100, " John Smith.", "A:"},
        {1, 5, kNoTime, ""},
        {3, 1, 9000, " Objection.", "", "MR. O'BRIEN:"},
        {3, 2, 12500, " You may answer.", "", "MR. SMITH:"},
        {3, 4, 20000, " Yes.", "A:"},
    });
    t.media.mediaName = {"/media/part1.mpg", "/media/part2.mpg"};
    t.media.mediaDuration = {10000, 30000};
    return t;
}

TEST(VidWriter, ReadsBackWithTheSameTimes)
{
    Transcript t = sampleTranscript();
    std::vector<int> lines = ptfLines(t);
    ASSERT_EQ(lines.size(), 8u);  // the inserted line has no place
    Result<std::string> bytes = vidBytes(t, lines);
    ASSERT_TRUE(bytes);
    EXPECT_EQ((*bytes)[0], 'V');

    Transcript back;
    // The VID is read against a transcript parsed from the writer's own PTF text, so its page
    // count matches the one the writer used.
    ASSERT_TRUE(parsePTFBytes(back, ptfText(t, "depo")));
    ASSERT_EQ(back.lineCount(), 8);
    VidFile vid = parseVidBytes(*bytes, vidPageCount(back));
    ASSERT_TRUE(vid.complete) << vid.stopReason;
    ASSERT_EQ(vid.segments.size(), 2u);
    EXPECT_EQ(vid.segments[0].title, "Untitled (1 of 2)");
    EXPECT_EQ(vid.segments[1].media, "part2.mpg");
    EXPECT_EQ(vid.segments[1].firstLine, 6);  // the first line that starts in the second file
    applyVid(back, vid, "/elsewhere");
    for (std::size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(back.lines.lineTime[k], t.lines.lineTime[lines[k]]) << k;
    EXPECT_EQ(back.media.mediaName[1], "/elsewhere/part2.mpg");
    EXPECT_EQ(back.media.mediaDuration, t.media.mediaDuration);
}

TEST(VidWriter, NoMediaStillCarriesTheTimes)
{
    // With no media names at all, the single segment has an empty media name but still carries the
    // times, and applying it adds no media.
    Transcript t = makeTranscript({{1, 1, 0, " a b"}, {1, 2, 700, " c"}, {1, 3, 1500, " d e f"}});
    std::vector<int> lines = ptfLines(t);
    Result<std::string> bytes = vidBytes(t, lines);
    ASSERT_TRUE(bytes);
    VidFile vid = parseVidBytes(*bytes, 1);
    ASSERT_EQ(vid.segments.size(), 1u);
    EXPECT_EQ(vid.segments[0].media, "");
    Transcript back = makeTranscript({{1, 1, kNoTime, " a b"}, {1, 2, kNoTime, " c"}, {1, 3, kNoTime, " d e f"}});
    applyVid(back, vid, "/v");
    EXPECT_EQ(back.lines.lineTime, t.lines.lineTime);
    EXPECT_EQ(back.media.mediaCount(), 0);
}

TEST(VidReader, DamagedFileKeepsWhatWasRead)
{
    Transcript t = sampleTranscript();
    std::vector<int> lines = ptfLines(t);
    std::string full = *vidBytes(t, lines);
    Transcript loaded;
    ASSERT_TRUE(parsePTFBytes(loaded, ptfText(t, "depo")));
    const std::int64_t pages = vidPageCount(loaded);
    VidFile whole = parseVidBytes(full, pages);
    ASSERT_TRUE(whole.complete);
    // Every prefix shorter than the whole file must be incomplete, with a reason, and what it
    // yields must agree with the whole file's data.
    for (std::size_t size = 0; size < full.size(); ++size) {
        VidFile part = parseVidBytes(std::string_view(full).substr(0, size), pages);
        EXPECT_FALSE(part.complete) << size;
        EXPECT_FALSE(part.stopReason.empty());
        // What was read agrees with the whole file, field by field.
        ASSERT_LE(part.segments.size(), whole.segments.size());
        for (std::size_t s = 0; s < part.segments.size(); ++s) {
            const auto& times = part.segments[s].times;
            ASSERT_LE(times.size(), whole.segments[s].times.size());
            EXPECT_TRUE(std::equal(times.begin(), times.end(), whole.segments[s].times.begin()));
        }
        // Each prefix is applied to a fresh copy. Every line must either stay untimed or get
        // exactly its original time, never a different one.
        Transcript copy = loaded;
        applyVid(copy, part, "/v");
        for (int i = 0; i < copy.lineCount(); ++i)
            EXPECT_TRUE(copy.lines.lineTime[i] == kNoTime || copy.lines.lineTime[i] == t.lines.lineTime[lines[i]])
                << size << " line " << i;
    }
}

TEST(PtfVidFiles, RoundTripKeepsPagesLinesTextsSpeakersDesignationsAndTimes)
{
    test::TempDir dir;
    Transcript t = sampleTranscript();
    // writePTF also writes depo.vid beside depo.ptf.
    ASSERT_TRUE(writePTF(t, dir / "depo.ptf"));
    EXPECT_TRUE(std::filesystem::exists(dir / "depo.vid"));
    std::string text = test::readText(dir / "depo.ptf");
    EXPECT_EQ(text.substr(0, 40), "begin=Head\r\ntype=ptf\r\nversion=1.3\r\nend=H");
    EXPECT_NE(text.find("name=depo\r\n"), std::string::npos);
    // pagelen=5 matches page 1's five lines.
    EXPECT_NE(text.find("firstpage=1\r\npagelen=5\r\n"), std::string::npos);
    EXPECT_NE(text.find("2=Q.  What is your name?\r\n"), std::string::npos);
    EXPECT_NE(text.find("10=              MR. O'BRIEN: Objection.\r\n"), std::string::npos) << text;

    // Loading is checked from both files of the pair; opening depo.vid must give the same
    // transcript.
    for (const char* open : {"depo.ptf", "depo.vid"}) {
        Transcript back;
        auto report = loadPtfTranscript(back, dir / open);
        ASSERT_TRUE(report) << report.error().describe();
        EXPECT_TRUE(report->warnings.empty());
        std::vector<int> lines = ptfLines(t);
        ASSERT_EQ(back.lineCount(), int(lines.size()));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            int i = lines[k];
            EXPECT_EQ(back.lines.linePage[k], t.lines.linePage[i]) << k;
            EXPECT_EQ(back.lines.lineNumber[k], t.lines.lineNumber[i]) << k;
            // Text is compared without outer blanks, since written lines can be indented, as the
            // O'BRIEN line shows.
            EXPECT_EQ(trimBlanks(back.lines.lineText[k]), trimBlanks(t.lines.lineText[i])) << k;
            EXPECT_EQ(back.lines.lineSpeaker[k], t.lines.lineSpeaker[i]) << k;
            EXPECT_EQ(back.lines.lineDm[k], t.lines.lineDm[i]) << k;
            EXPECT_EQ(back.lines.lineTime[k], t.lines.lineTime[i]) << k;
            // Each line's first word starts with the line.
            if (back.lines.lineFirstWord[k] < (k + 1 < lines.size() ? back.lines.lineFirstWord[k + 1] : back.wordCount())) {
                EXPECT_EQ(back.words.wordTime[back.lines.lineFirstWord[k]], back.lines.lineTime[k]);
            }
        }
        EXPECT_EQ(back.media.mediaCount(), 2);
    }
}

TEST(PtfVidFiles, VidFromAnotherSaveIsReportedAndNotUsed)
{
    test::TempDir dir;
    Transcript t = sampleTranscript();
    ASSERT_TRUE(writePTF(t, dir / "depo.ptf"));
    const std::string oldVid = test::readText(dir / "depo.vid");
    // The PTF records vidPairCheck of the VID written with it, just before the end of its
    // TranscriptInfo section.
    EXPECT_NE(test::readText(dir / "depo.ptf").find("vidcheck=" + vidPairCheck(oldVid) + "\r\nend=TranscriptInfo"),
              std::string::npos);

    // A later save stopped between its two renames: the new PTF beside the old VID.
    for (int i = 0; i < t.lineCount(); ++i)
        if (t.lines.lineTime[i] > 0)
            t.lines.lineTime[i] += 700;
    ASSERT_TRUE(writePTF(t, dir / "depo.ptf"));
    ASSERT_NE(test::readText(dir / "depo.vid"), oldVid);
    // Putting the old VID back leaves a PTF whose vidcheck does not match its VID.
    test::writeText(dir / "depo.vid", oldVid);

    Transcript back;
    auto report = loadPtfTranscript(back, dir / "depo.ptf");
    ASSERT_TRUE(report) << report.error().describe();
    ASSERT_EQ(report->warnings.size(), 1u);
    EXPECT_NE(report->warnings[0].find("does not belong to"), std::string::npos) << report->warnings[0];
    // A VID that fails the check is not applied at all: no media, and no vid in the report.
    EXPECT_FALSE(report->vid.has_value());
    EXPECT_EQ(back.media.mediaCount(), 0) << "nothing of the other VID was applied";
}

TEST(PtfVidFiles, DamagedVidIsReportedAndPartlyUsed)
{
    test::TempDir dir;
    Transcript t = sampleTranscript();
    ASSERT_TRUE(writePTF(t, dir / "depo.ptf"));
    std::string vid = test::readText(dir / "depo.vid");
    // A PTF of another program, without the pairing check.
    std::string ptf = test::readText(dir / "depo.ptf");
    const std::size_t check = ptf.find("vidcheck=");
    ASSERT_NE(check, std::string::npos);
    // Removes the vidcheck line with its CRLF, so the loader has no check to apply and uses the
    // VID.
    ptf.erase(check, ptf.find("\r\n", check) + 2 - check);
    test::writeText(dir / "depo.ptf", ptf);
    // Cutting 12 bytes damages the end; the first segment stays whole.
    test::writeText(dir / "depo.vid", vid.substr(0, vid.size() - 12));
    Transcript back;
    auto report = loadPtfTranscript(back, dir / "depo.ptf");
    ASSERT_TRUE(report);
    ASSERT_EQ(report->warnings.size(), 1u);
    EXPECT_NE(report->warnings[0].find("damaged"), std::string::npos);
    EXPECT_EQ(back.lines.lineTime[2], 4200);  // from the first segment, read whole

    // A VID of 19 bytes or fewer is ignored.
    test::writeText(dir / "depo.vid", std::string(19, 'V'));
    Transcript none;
    ASSERT_TRUE(loadPtfTranscript(none, dir / "depo.ptf"));
    // Such a VID adds no media.
    EXPECT_EQ(none.media.mediaCount(), 0);
}

TEST(PtfWriter, PagesWithoutLinesStillTurn)
{
    Transcript t = makeTranscript({{5, 1, 0, " first"}, {8, 2, 10, " later"}});
    Transcript back;
    ASSERT_TRUE(parsePTFBytes(back, ptfText(t, "x")));
    ASSERT_EQ(back.lineCount(), 2);
    EXPECT_EQ(back.lines.linePage[0], 5);
    EXPECT_EQ(back.lines.linePage[1], 8);
    EXPECT_EQ(back.lines.lineNumber[1], 2);
}

}  // namespace
}  // namespace qm
