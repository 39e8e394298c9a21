/*
 * Checks the plain-text settings file. It is built from media paths, a transcript path, view
 * switches, word marks and clips, then parsed back. The helpers that apply the switch line and the
 * suppressed-word marks are checked too. Parsing must stop where a short file ends, flag clip
 * lists that are cut short, and cap clips at 1000. wordsTranscript builds a one-line transcript
 * with the given number of words, timed 0, 100, 200 and so on.
 */
#include <gtest/gtest.h>

#include <string>

#include "package/settings_file.h"

namespace qm {
namespace {

Transcript wordsTranscript(int words)
{
    Transcript t;
    t.appendLine(1, 1, "");
    for (int i = 0; i < words; ++i)
        t.appendWord("w", i * 100);
    return t;
}

TEST(SettingsFileTest, WritesMediaTranscriptSwitchesAndClips)
{
    Transcript t = wordsTranscript(3);
    t.words.wordSuppressed[1] = 1;
    ViewSettings view;
    view.followPlayback = true;
    view.highlightingType = 2;
    view.separateWindows = true;
    view.viewOption7 = '1';
    std::vector<SyncRangeRecord> clips = {{"Smith answer", 61000, 65500, 12, 5, 3, 13, 2, 4}};
    // In 00120101010, the last three characters are the word marks, and the 1 among them comes
    // from wordSuppressed[1]. The count line and a name line follow, then a number line. That line
    // holds the record's six integers first and its two times, 61000 and 65500, last.
    std::string text = buildSettingsFile({"/depo/a.mp4", "/depo/b.mp4"}, "/depo/smith.xml", view, t, clips);
    EXPECT_EQ(text,
              "/depo/a.mp4\n/depo/b.mp4\n/depo/smith.xml\n"
              "00120101010\n"
              "1\nSmith answer\n12 5 3 13 2 4 61000 65500\n");
    // Three words: eight switches and three marks.
    EXPECT_EQ(settingsSwitchLine(view, t).size(), 11u);
    // The two menu options go back as they were read.
    ViewSettings options;
    applySettingsSwitches("00000075", options);
    EXPECT_EQ(settingsSwitchLine(options, t).substr(0, 8), "00000075");

    SettingsFileContents read = parseSettingsFile(text);
    EXPECT_EQ(read.mediaPaths, (std::vector<std::string>{"/depo/a.mp4", "/depo/b.mp4"}));
    EXPECT_EQ(read.transcriptPath, "/depo/smith.xml");
    EXPECT_EQ(read.switches, "00120101010");
    EXPECT_EQ(read.clips, clips);
    EXPECT_FALSE(read.clipsCutShort);
}

TEST(SettingsFileTest, ClipNumbersAreReadByWordPosition)
{
    // Clip numbers are read as whitespace-separated words across lines, so the first clip's eight
    // numbers span four lines. A count line with blanks still reads as 2. The word x reads as 0,
    // and any words after the eighth number are ignored.
    std::string text =
        "C:\\Depos\\smith.MP3\r\n"
        "C:\\Depos\\smith.PTF\r\n"
        "10000000\r\n"
        "  2 \r\n"
        "first clip, with blanks\r\n"
        "1\t2  3\r\n4 5 6\r\n7\r\n8\r\n"
        "second\n"
        "-1 x 3 4 5 6 7 8 trailing words\n";
    SettingsFileContents read = parseSettingsFile(text);
    EXPECT_EQ(read.mediaPaths, (std::vector<std::string>{"C:\\Depos\\smith.MP3"}));
    EXPECT_EQ(read.transcriptPath, "C:\\Depos\\smith.PTF");
    EXPECT_EQ(read.switches, "10000000");
    ASSERT_EQ(read.clips.size(), 2u);
    EXPECT_EQ(read.clips[0], (SyncRangeRecord{"first clip, with blanks", 7, 8, 1, 2, 3, 4, 5, 6}));
    // The six integers fill the record after the two times, which is why 7 and 8 come right after
    // the name.
    EXPECT_EQ(read.clips[1], (SyncRangeRecord{"second", 7, 8, -1, 0, 3, 4, 5, 6}));
}

TEST(SettingsFileTest, ShortFilesStopWhereTheyEnd)
{
    struct Case {
        std::string text;
        std::string transcript;
        std::string switches;
        std::size_t clips;
        bool cutShort;
    };
    // Only a line with a transcript extension becomes the transcript path, so a lone /a.mp3 leaves
    // it empty. A switch line shorter than eight characters is kept as it is. cutShort is set only
    // when the clips stop before the count given.
    const Case cases[] = {
        {"", "", "", 0, false},
        {"/a.mp3\n", "", "", 0, false},
        {"/a.mp3\n/t.xml", "/t.xml", "", 0, false},
        {"/t.xml\n101", "/t.xml", "101", 0, false},
        {"/t.xml\n00000000\n", "/t.xml", "00000000", 0, false},
        {"/t.xml\n00000000\n2\nonly\n1 2 3 4 5 6 7 8\nsecond\n1 2 3", "/t.xml", "00000000", 1, true},
        // A count larger than the clips present, or absurdly large, reads what is there.
        {"/t.xml\n00000000\n999999999\nc\n1 2 3 4 5 6 7 8\n", "/t.xml", "00000000", 1, true},
    };
    for (const Case& c : cases) {
        SettingsFileContents read = parseSettingsFile(c.text);
        EXPECT_EQ(read.transcriptPath, c.transcript) << c.text;
        EXPECT_EQ(read.switches, c.switches) << c.text;
        EXPECT_EQ(read.clips.size(), c.clips) << c.text;
        EXPECT_EQ(read.clipsCutShort, c.cutShort) << c.text;
    }
    // No more clips than the table holds, whatever the count says.
    std::string many = "/t.xml\n00000000\n5000\n";
    for (int i = 0; i < 1200; ++i)
        many += "c\n1 2 3 4 5 6 7 8\n";
    EXPECT_EQ(parseSettingsFile(many).clips.size(), 1000u);
}

TEST(SettingsFileTest, SwitchesSetTheViewAsFarAsTheyGo)
{
    struct Case {
        std::string switches;
        ViewSettings before;
        ViewSettings after;
    };
    ViewSettings allOn;
    allOn.doubleSpaced = allOn.normalView = allOn.followPlayback = allOn.showTimestamps = allOn.separateWindows = true;
    allOn.highlightingType = 3;
    allOn.viewOption6 = allOn.viewOption7 = '1';
    ViewSettings off;
    ViewSettings type2 = off;
    type2.highlightingType = 2;
    ViewSettings firstTwo = allOn;
    firstTwo.doubleSpaced = false;
    firstTwo.normalView = false;
    // The fourth character is the highlighting type, and the first two are doubleSpaced and
    // normalView. A short line changes only the switches it has. A fourth character that is not a
    // highlighting digit, such as x or 9, leaves the type unchanged.
    const Case cases[] = {
        {"00000000", allOn, off},
        {"11131111", off, allOn},
        {"00020000", off, type2},
        {"00", allOn, firstTwo},
        {"000x0000", type2, type2},  // not a highlighting digit: the type stays
        {"00090000", type2, type2},
    };
    for (const Case& c : cases) {
        ViewSettings view = c.before;
        applySettingsSwitches(c.switches, view);
        EXPECT_EQ(view, c.after) << c.switches;
    }
}

TEST(SettingsFileTest, WordMarksFollowTheSwitchLine)
{
    Transcript t = wordsTranscript(4);
    t.words.wordSuppressed[3] = 1;
    // Marks start at the ninth character, so 101 marks words 0 and 2 and leaves word 3 as it was.
    // The return value counts the marks applied: extra marks beyond the four words are ignored,
    // and a line with no marks applies none.
    EXPECT_EQ(applySuppressedWordMarks("00000000101", t), 3);
    EXPECT_EQ(t.words.wordSuppressed, (std::vector<std::uint8_t>{1, 0, 1, 1}));
    EXPECT_EQ(applySuppressedWordMarks("0000000000000000", t), 4);
    EXPECT_EQ(t.words.wordSuppressed, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(applySuppressedWordMarks("0000", t), 0);
}

TEST(SettingsFileTest, TranscriptExtensions)
{
    // Only the extension counts, in any letter case. A bare xml with no dot, a folder named .xml,
    // a settings file and an empty path are all refused.
    for (const char* path : {"a.xml", "/x/b.TXT", "c.ml", "C:\\d.ptf", "e.vid", "f.sync", "g.tag", "h.mdb", "i.ctx"})
        EXPECT_TRUE(isSettingsTranscriptPath(path)) << path;
    for (const char* path : {"a.mp3", "xml", "/x.xml/movie", "b.set", ""})
        EXPECT_FALSE(isSettingsTranscriptPath(path)) << path;
}

}  // namespace
}  // namespace qm
