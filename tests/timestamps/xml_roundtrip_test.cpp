// Timestamp edits through real Deposition XML files: written by the program's
// writer, patched, read back by its reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "testsupport/temp_dir.h"
#include "timestamps/timestamp_editor.h"
#include "timestamps/timestamp_file.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "transcript_builder.h"

namespace qm {
namespace {

// Two pages of three lines, every word timed; line 3 (page 2 line 1) starts at 3,000.
Transcript twoPages()
{
    Transcript t = test::makeTranscript({{"Good morning sir.", 1000, 1},
                                         {"Did you see it?", 2000, 1},
                                         {"Yes I did.", 2500, 1},
                                         {"Where were you?", 3000, 2},
                                         {"At the corner.", 3600, 2},
                                         {"Thank you.", 4200, 2}},
                                        3);
    // A line's words run from its first word up to the next line's first word. For the last line
    // they run up to the word count.
    for (int i = 0; i < t.lineCount(); ++i) {
        int from = t.lines.lineFirstWord[i];
        int to = i + 1 < t.lineCount() ? t.lines.lineFirstWord[i + 1] : t.wordCount();
        for (int w = from; w < to; ++w) {
            // Words step 100 ms from their line's time, and each lasts 100 ms. For "At the
            // corner." at 3600 this gives 3600, 3700 and 3800, which the editor test relies on.
            t.words.wordTime[w] = t.lines.lineTime[i] + 100 * (w - from);
            t.words.wordEndTime[w] = t.words.wordTime[w] + 100;
        }
    }
    return t;
}

// A failed open is recorded as a non-fatal test failure carrying the error text, and the
// transcript is returned either way.
Transcript readBack(const std::filesystem::path& path)
{
    Transcript t;
    auto opened = openDepositionXml(t, path);
    EXPECT_TRUE(opened) << opened.error().describe();
    return t;
}

TEST(XmlRoundTripTest, ModifyTimeStampMovesTheWordAndTheLineThatStartsWithIt)
{
    test::TempDir dir;
    auto file = dir / "depo.xml";
    ASSERT_TRUE(convertToXML(twoPages(), file));
    Transcript before = readBack(file);
    // The word index is taken before the patch and reused after the reload. The equal line and
    // word counts asserted below keep that index pointing at the same word.
    const int word = before.lines.lineFirstWord[3];
    ASSERT_EQ(before.words.wordTime[word], 3000);

    auto rewritten = modifyTimeStamp(file, 2, 1, 0, 2900);
    ASSERT_TRUE(rewritten) << rewritten.error().describe();
    EXPECT_GE(*rewritten, 3);  // page, line and word

    Transcript after = readBack(file);
    ASSERT_EQ(after.lineCount(), before.lineCount());
    ASSERT_EQ(after.wordCount(), before.wordCount());
    EXPECT_EQ(after.words.wordTime[word], 2900);
    EXPECT_EQ(after.lines.lineTime[3], 2900);
    // Every other word and every other line must keep its old time. This shows the patch changed
    // only the chosen word and the line it starts.
    for (int w = 0; w < after.wordCount(); ++w) {
        if (w != word) {
            EXPECT_EQ(after.words.wordTime[w], before.words.wordTime[w]) << "word " << w;
        }
    }
    for (int i = 0; i < after.lineCount(); ++i) {
        if (i != 3) {
            EXPECT_EQ(after.lines.lineTime[i], before.lines.lineTime[i]) << "line " << i;
        }
    }
}

// Reloads the transcript from its file, as the main window does after the patch.
struct ReloadingHost : TimestampHost {
    Transcript* transcript = nullptr;
    // The path is saved before the open and written back after it. The transcript therefore keeps
    // its path whatever the open leaves in it, and a failed open is passed on as the status.
    Status reloadTranscript() override
    {
        std::string path = transcript->path;
        auto opened = openDepositionXml(*transcript, path);
        transcript->path = path;
        if (!opened)
            return std::unexpected(opened.error());
        return {};
    }
};

TEST(XmlRoundTripTest, WordTimeEditPatchesTheFileAndReloadsIt)
{
    test::TempDir dir;
    auto file = dir / "depo.xml";
    ASSERT_TRUE(convertToXML(twoPages(), file));
    Transcript t = readBack(file);
    t.path = file.string();
    ScriptedPrompt prompt;
    ReloadingHost host;
    host.transcript = &t;
    TimestampEditor editor(t, prompt, host);

    // lineFirstWord[4] is "At" at 3600, so one past it is "the" at 3700. The word after that,
    // "corner.", sits at 3800.
    const int second = t.lines.lineFirstWord[4] + 1;  // "the" at 3,700
    ASSERT_EQ(t.words.wordTime[second], 3700);
    // 3801 is later than the next word's 3800, so the edit is refused with the message checked
    // below.
    auto refused = editor.editWordTime(second, 3801);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Error: New timestamp is greater than next word's timestamp.");

    ASSERT_TRUE(editor.editWordTime(second, 3800));  // equal to the next word: accepted
    EXPECT_EQ(t.words.wordTime[second], 3800);
    // The edit is checked twice: once in the transcript the host reloaded, and once in a separate
    // fresh read of the patched file.
    EXPECT_EQ(readBack(file).words.wordTime[second], 3800);
}

}  // namespace
}  // namespace qm
