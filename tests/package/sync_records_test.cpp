/*
 * Tests the record text inside a sync package directly, with no zip. buildSyncRecords turns a
 * transcript, clips, redactions and view settings into "|_|"-separated CRLF records, and
 * parseSyncRecords reads such text back into the same three targets. smallTranscript supplies a
 * four-line transcript with an untimed inserted line for round trips, and parameterized cases pin
 * single parsing rules. The last tests cover capacity limits checked before allocation, the
 * writer-side checkSyncRecordsReadable, and the number readers syncAtoi and syncAtof.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/sync_records.h"

namespace qm {
namespace {

// Page 1: three lines, the middle one inserted later (1.5) and untimed.
Transcript smallTranscript()
{
    Transcript t;
    // Appends a line with one word per time, each word ending 100 ms after it starts; a line
    // without times keeps kNoTime as its time.
    auto addLine = [&](std::int32_t page, double number, const std::string& text, std::vector<Ms> times,
                       const std::string& dm = "", const std::string& sp = "") {
        int i = t.appendLine(page, number, text);
        t.lines.lineFirstWord[std::size_t(i)] = t.wordCount();
        t.lines.lineDm[std::size_t(i)] = dm;
        t.lines.lineSpeaker[std::size_t(i)] = sp;
        t.lines.lineTime[std::size_t(i)] = times.empty() ? kNoTime : times.front();
        for (Ms v : times)
            t.appendWord("", v, v + 100);
        // For a line without words, last equals first, the index the next word would take: the 1.5
        // line gets first = last = 6.
        t.lines.lineLastWord[std::size_t(i)] = std::max(t.wordCount() - 1, t.lines.lineFirstWord[std::size_t(i)]);
    };
    // The text holds "|" and "=" to show that they survive unescaped after text=.
    addLine(1, 1, "Where were you | at = noon?", {1000, 1200, 1400, 1600, 1800, 2000}, "Q:");
    addLine(1, 1.5, "", {});
    addLine(2, 1, "At home.", {3000, 3500}, "A:");
    addLine(2, 2, "Objection.", {4000}, "", "MR. SMITH:");
    t.firstSpokenLine = 0;
    t.header.jobId = 42;
    t.media.mediaName = {"/depo/part1.mp4", "/depo/part2.mp4"};
    t.media.mediaDuration = {3200, 5000};
    return t;
}

TEST(SyncRecordsTest, WritesRecordsInTheirOrder)
{
    Transcript t = smallTranscript();
    SyncContents contents;
    contents.clips.push_back({"Smith answer", 3000, 4000, 2, 1, 1, 2, 2, 1});
    contents.redactions.push_back({"redaction", 1200, 1500, 1, 1, 2, 1, 1, 3});
    ViewSettings view;
    view.doubleSpaced = true;
    view.followPlayback = false;
    view.normalView = true;
    view.highlightingType = 2;
    view.showTimestamps = true;

    // Record order: meta, then media, clip, redact, the settings, and one tran per line, each
    // ended by CRLF even though the parser also accepts a bare LF.
    const std::string expected =
        "meta|_|job_id|_|42\r\n"
        "media|_|/depo/part1.mp4|_|dur=3200|_|start=1:1|_|end=2:1\r\n"
        "media|_|/depo/part2.mp4|_|dur=5000|_|start=2:1|_|end=2:2\r\n"
        "clip|_|Smith answer|_|3000|_|4000|_|2|_|1|_|1|_|2|_|2|_|1\r\n"
        "redact|_|redaction|_|1200|_|1500|_|1|_|1|_|2|_|1|_|1|_|3\r\n"
        "setting|_|space|_|2\r\n"
        "setting|_|sync|_|false\r\n"
        "setting|_|normal_view|_|true\r\n"
        "setting|_|highlighting|_|2\r\n"
        "setting|_|show_timestamps|_|true\r\n"
        "setting|_|separate_windows|_|false\r\n"
        "tran|_|loc=1:1|_|t=1000|1200|1400|1600|1800|2000|_|pbk=T|_|sp=|_|dm=Q:|_|text=Where were you | at = noon?\r\n"
        // The untimed inserted line keeps its own time, which no word gives.
        "tran|_|loc=1:1.5|_|t=|_|lt=-1|_|pbk=T|_|sp=|_|dm=|_|text=\r\n"
        "tran|_|loc=2:1|_|t=3000|3500|_|pbk=T|_|sp=|_|dm=A:|_|text=At home.\r\n"
        "tran|_|loc=2:2|_|t=4000|_|pbk=T|_|sp=MR. SMITH:|_|dm=|_|text=Objection.\r\n";
    EXPECT_EQ(buildSyncRecords(t, contents, view), expected);
}

TEST(SyncRecordsTest, HeaderFieldsStampingCountsScoresAndPausesSurviveAPackage)
{
    Transcript original = smallTranscript();
    HeaderFields& h = original.header;
    h.deponentLast = "O'Brien";
    h.deponentFirst = "Ann";
    h.depoDate = "2024-03-05";
    // The caption holds the field separator, a percent sign and a line break, which must be
    // escaped to stay inside one record.
    h.caption = "SMITH v. JONES |_| 100% sure\r\nSecond line";
    h.directAttorney = "Mr. Smith";
    h.linesPerPage = "25";
    h.translation = "1";
    original.stamping = {3, 0, 7, 1};
    original.words.wordScore[1] = -0.31;
    original.words.wordScore[4] = 0.76;
    original.words.wordSilence[2] = 1;  // a pause between "were" and "you"

    const std::string text = buildSyncRecords(original, {}, ViewSettings{});
    // Readers that know only the job id skip the new records and keys.
    EXPECT_NE(text.find("meta|_|job_id|_|42\r\nmeta|_|deponent_last|_|O'Brien\r\n"), std::string::npos) << text;
    // Escaping is percent style: "|" as %7C, "%" as %25, CR as %0D and LF as %0A, with "_" left
    // alone.
    EXPECT_NE(text.find("meta|_|caption|_|SMITH v. JONES %7C_%7C 100%25 sure%0D%0ASecond line\r\n"),
              std::string::npos);
    // sc= lists one score per word of the line, 0 where none was set, and si= the index of the
    // silent word.
    EXPECT_NE(text.find("|_|sc=0|-0.31|0|0|0.76|0|_|si=2|_|pbk="), std::string::npos) << text;
    EXPECT_EQ(text.find("meta|_|continuing"), std::string::npos) << "empty fields are not written";

    Transcript t;
    SyncContents read;
    ViewSettings view;
    ASSERT_TRUE(parseSyncRecords(text, t, read, view));
    EXPECT_EQ(t.header.deponentLast, h.deponentLast);
    EXPECT_EQ(t.header.deponentFirst, h.deponentFirst);
    EXPECT_EQ(t.header.depoDate, h.depoDate);
    EXPECT_EQ(t.header.caption, h.caption);
    EXPECT_EQ(t.header.directAttorney, h.directAttorney);
    EXPECT_EQ(t.header.linesPerPage, h.linesPerPage);
    EXPECT_EQ(t.header.translation, h.translation);
    EXPECT_EQ(t.header.jobId, 42);
    EXPECT_EQ(t.stamping.fastForward, 3);
    EXPECT_EQ(t.stamping.backspace, 7);
    EXPECT_EQ(t.stamping.play, 1);
    EXPECT_EQ(t.words.wordScore, original.words.wordScore);
    EXPECT_EQ(t.words.wordSilence, original.words.wordSilence);
    // The word marked silent reads back with the text SIL_PAUSE, so "you" moves to index 3.
    EXPECT_EQ(std::vector<std::string>(t.words.wordText.begin(), t.words.wordText.begin() + 4),
              (std::vector<std::string>{"Where", "were", "SIL_PAUSE", "you"}));
}

TEST(SyncRecordsTest, ReadsBackWhatItWrote)
{
    Transcript original = smallTranscript();
    SyncContents written;
    written.clips.push_back({"Smith answer", 3000, 4000, 2, 1, 1, 2, 2, 1});
    written.redactions.push_back({"redaction", 1200, 1500, 1, 1, 2, 1, 1, 3});
    ViewSettings view;
    view.highlightingType = 3;
    view.separateWindows = true;
    std::string text = buildSyncRecords(original, written, view);

    Transcript t;
    SyncContents read;
    ViewSettings readView;
    auto parsed = parseSyncRecords(text, t, read, readView);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->firstTimedLine, 0);
    EXPECT_EQ(t.header.jobId, 42);
    EXPECT_EQ(read.clips, written.clips);
    EXPECT_EQ(read.redactions, written.redactions);
    ASSERT_EQ(read.media.size(), 2u);
    // A media record carries the name and duration.
    EXPECT_EQ(read.media[1], (SyncMediaRecord{"/depo/part2.mp4", 5000}));
    // The sync record is there, so following playback goes on although it said false.
    ViewSettings expectedView = view;
    expectedView.followPlayback = true;
    EXPECT_EQ(readView, expectedView);

    ASSERT_EQ(t.lineCount(), original.lineCount());
    EXPECT_EQ(t.lines.linePage, original.lines.linePage);
    EXPECT_EQ(t.lines.lineNumber, original.lines.lineNumber);
    EXPECT_EQ(t.lines.lineText, original.lines.lineText);
    EXPECT_EQ(t.lines.lineDm, original.lines.lineDm);
    EXPECT_EQ(t.lines.lineSpeaker, original.lines.lineSpeaker);
    EXPECT_EQ(t.lines.lineFirstWord, original.lines.lineFirstWord);
    EXPECT_EQ(t.lines.lineLastWord, original.lines.lineLastWord);
    // The untimed inserted line keeps its stored time.
    EXPECT_EQ(t.lines.lineTime, (std::vector<Ms>{1000, -1, 3000, 4000}));
    EXPECT_EQ(t.words.wordTime, original.words.wordTime);
    // End times come from the next word; the last word has none.
    EXPECT_EQ(t.words.wordEndTime, (std::vector<Ms>{1200, 1400, 1600, 1800, 2000, 3000, 3500, 4000, -1}));
    // Word texts come from splitting the line text on spaces, so "|" is a word of its own.
    EXPECT_EQ(t.words.wordText[3], "|");
    EXPECT_EQ(t.words.wordText[7], "home.");
}

// One parsing rule: the records, then the expected line texts, line times, and all word times in
// order.
struct ParseCase {
    const char* name;
    std::string records;
    std::vector<std::string> texts;
    std::vector<Ms> lineTimes;
    std::vector<Ms> wordTimes;
};

class SyncRecordsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SyncRecordsParseTest, BuildsLinesAndWords)
{
    const ParseCase& c = GetParam();
    Transcript t;
    SyncContents contents;
    ViewSettings view;
    ASSERT_TRUE(parseSyncRecords(c.records, t, contents, view));
    EXPECT_EQ(t.lines.lineText, c.texts);
    EXPECT_EQ(t.lines.lineTime, c.lineTimes);
    EXPECT_EQ(t.words.wordTime, c.wordTimes);
}

// A line without t= takes the previous line's time and gets no words. A line's time never falls
// below the one before, while word times stay as stored. Text runs from "text=" to the next "|_|",
// and carriage returns are removed everywhere, even inside numbers ("1\r0" is 10). An empty time
// reads as 0. Unknown or short records and empty lines are skipped, though a bare "tran" still
// makes an empty line. A last record without a line end is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncRecordsParseTest,
    ::testing::Values(
        ParseCase{"NoTimesField", "tran|_|loc=1:1|_|t=500|_|text=a\ntran|_|loc=1:2|_|text=b\n", {"a", "b"}, {500, 500}, {500}},
        ParseCase{"TimesNeverDecrease", "tran|_|t=900|950|_|text=a b\ntran|_|t=300|_|text=c\n", {"a b", "c"}, {900, 900},
                  {900, 950, 300}},
        ParseCase{"BarAndEqualsInText", "tran|_|text=x | y = z|\n", {"x | y = z|"}, {0}, {}},
        ParseCase{"SeparatorInTextIsLost", "tran|_|text=before|_|after\n", {"before"}, {0}, {}},
        ParseCase{"EveryCarriageReturnGoes", "tran|_|t=1\r0|_|text=a\r\r\n\r\n", {"a"}, {10}, {10}},
        ParseCase{"StoredLineTimeIsTakenAsItIs", "tran|_|t=900|_|text=a\ntran|_|lt=300|_|t=950|_|text=b\n",
                  {"a", "b"}, {900, 300}, {900, 950}},
        ParseCase{"FieldsInAnyOrder", "tran|_|text=q|_|t=7|8|_|loc=3:4\n", {"q"}, {7}, {7, 8}},
        ParseCase{"EmptyTimeIsZero", "tran|_|t=5||6|_|text=a b c\n", {"a b c"}, {5}, {5, 0, 6}},
        ParseCase{"UnknownAndShortRecordsSkipped",
                  "bogus|_|x\nclip|_|short|_|1\nsetting|_|sync\nmedia|_|only\n\ntran\n", {""}, {0}, {}},
        ParseCase{"LastLineWithoutLineEnd", "tran|_|t=1|_|text=a\ntran|_|t=2|_|text=b", {"a", "b"}, {1, 2}, {1, 2}}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(SyncRecordsTest, LocationAndDefaults)
{
    Transcript t;
    SyncContents contents;
    ViewSettings view;
    // The second record has no loc, so its page and number are 0.
    ASSERT_TRUE(parseSyncRecords("tran|_|loc=12:5.5|_|t=1|2\ntran\n", t, contents, view));
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{12, 0}));
    EXPECT_EQ(t.lines.lineNumber, (std::vector<double>{5.5, 0.0}));
    // A line without a pbk field plays as 'F'.
    EXPECT_EQ(t.lines.linePbk, (std::vector<char>{'F', 'F'}));
    // The bare second line has no words: first and last both point at 2, the index after the first
    // line's two words.
    EXPECT_EQ(t.lines.lineFirstWord, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(t.lines.lineLastWord, (std::vector<std::int32_t>{1, 2}));
}

TEST(SyncRecordsTest, SettingsTakeEffectAsRead)
{
    struct Case {
        std::string records;
        ViewSettings before;
        ViewSettings after;
    };
    ViewSettings on;
    on.doubleSpaced = on.normalView = on.followPlayback = on.showTimestamps = on.separateWindows = true;
    on.highlightingType = 1;
    ViewSettings off;
    ViewSettings offButFollowing;
    offButFollowing.followPlayback = true;
    ViewSettings highlight3;
    highlight3.highlightingType = 3;
    // Settings apply in order onto the view passed in. An empty record set leaves it as it was,
    // "no" switches a flag off like "false", and a sync record turns followPlayback on whatever
    // its value says.
    const Case cases[] = {
        {"setting|_|space|_|1\nsetting|_|normal_view|_|false\nsetting|_|show_timestamps|_|no\n"
         "setting|_|separate_windows|_|false\nsetting|_|highlighting|_|0\n",
         on, [&] { ViewSettings v = off; v.followPlayback = true; return v; }()},
        {"setting|_|sync|_|false\n", off, offButFollowing},
        {"", on, on},
        {"setting|_|highlighting|_|3\n", off, highlight3},
        // A type the view does not have leaves the current one.
        {"setting|_|highlighting|_|7\nsetting|_|highlighting|_|-1\n", highlight3, highlight3},
    };
    for (const Case& c : cases) {
        Transcript t;
        SyncContents contents;
        ViewSettings view = c.before;
        ASSERT_TRUE(parseSyncRecords(c.records, t, contents, view));
        EXPECT_EQ(view, c.after) << c.records;
    }
}

TEST(SyncRecordsTest, CapacitiesAreEnforcedBeforeAllocating)
{
    // Builds the string with one reservation, since some cases run to megabytes.
    auto repeat = [](const std::string& piece, std::size_t times) {
        std::string out;
        out.reserve(piece.size() * times);
        for (std::size_t i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // 400,000 times fit a record; three such records pass the word capacity.
    const std::string timesRecord = "tran|_|t=" + repeat("1|", 400000) + "1\n";
    // Each case names the first record that breaks a limit by its 1-based number, with the exact
    // message.
    struct Case {
        std::string name;
        std::string records;
        std::string message;
        int line;
    } cases[] = {
        {"lines", repeat("tran\n", std::size_t(kMaxLines) + 1), "The package holds more than 100000 lines.",
         kMaxLines + 1},
        {"words", repeat(timesRecord, 3), "The package holds more than 1000000 words.", 3},
        {"a record of 536 million times is cut at its length", "meta\ntran|_|t=" + repeat("1|", 600000),
         "Record 2 is longer than 1 MB; this is not a transcript record.", 2},
        {"a zero-filled entry", std::string(std::size_t(3) << 20, '\0'),
         "Record 1 is longer than 1 MB; this is not a transcript record.", 1},
        {"clips", repeat("clip|_|c|_|1|_|2|_|1|_|1|_|1|_|1|_|1|_|1\n", kMaxSyncClipRecords + 1),
         "The package holds more than 10000 clips.", int(kMaxSyncClipRecords) + 1},
    };
    for (const Case& c : cases) {
        Transcript t;
        SyncContents contents;
        ViewSettings view;
        auto parsed = parseSyncRecords(c.records, t, contents, view);
        ASSERT_FALSE(parsed) << c.name;
        EXPECT_EQ(parsed.error().message, c.message) << c.name;
        EXPECT_EQ(parsed.error().line, c.line) << c.name;
        // Even on failure, no more words than the limit were appended, so the checks run before
        // allocating.
        EXPECT_LE(t.wordCount(), kMaxWords) << c.name;
    }
    // What a reader refuses, a writer does not write.
    EXPECT_FALSE(checkSyncRecordsReadable("meta\n" + repeat("x", kMaxSyncRecordLength + 1)));
    // The same checks run on text about to be written: a record one byte over the length limit is
    // refused, and 800,002 words are accepted.
    EXPECT_TRUE(checkSyncRecordsReadable(repeat(timesRecord, 2)));
}

TEST(SyncRecordsTest, NumbersReadLikeTheCLibrary)
{
    // Like atoi: leading spaces and a sign are taken, reading stops at the first non-digit, no
    // digits give 0, and out-of-range values clamp to the int32 limits.
    const std::pair<const char*, std::int32_t> ints[] = {
        {"42", 42}, {"  -7x", -7}, {"+3", 3}, {"", 0}, {"abc", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (auto [text, value] : ints)
        EXPECT_EQ(syncAtoi(text), value) << text;
    // Like atof, except that NaN, infinity and overflow give 0, and a large finite value such as
    // 5.5e36 is capped at 1e9.
    const std::pair<const char*, double> doubles[] = {
        {"5", 5.0}, {"5.5", 5.5}, {" 5.25x", 5.25}, {"", 0.0}, {"nan", 0.0}, {"inf", 0.0}, {"1e400", 0.0}, {"-2", -2.0}, {"5.5e36", 1e9}};
    for (auto [text, value] : doubles)
        EXPECT_EQ(syncAtof(text), value) << text;
}

}  // namespace
}  // namespace qm
