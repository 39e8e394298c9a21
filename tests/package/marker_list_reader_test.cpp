/*
 * Checks that the marker list reader turns fixed-column text rows into transcript lines and
 * untimed words, both from a string through parseMarkerList and from a file through
 * readMarkerList. It also checks that input the reader cannot take is refused. The string test
 * compares each per-line column of the filled Transcript, and the file test also checks the path
 * the transcript keeps.
 */
#include <gtest/gtest.h>

#include "package/marker_list_reader.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

// Rows as the marker list writer lays out a view without its own text.
const char* const kMarkerList =
    "Page 1    1  THE VIDEOGRAPHER:  We are on the record.\r\n"
    "          2  Q.  Where were you | at noon?\r\n"
    "          3  A.  At home.\r\n"
    "             An inserted line\r\n"
    "          4  MR. SMITH:  Objection.\r\n"
    "Page 12   1  \r\n"
    "Page 12  25  A.  Yes.\r\n";

TEST(MarkerListReaderTest, ReadsPagesLinesSpeakersLabelsAndTexts)
{
    Transcript t;
    ASSERT_TRUE(parseMarkerList(kMarkerList, t));
    ASSERT_EQ(t.lineCount(), 7);
    EXPECT_EQ(t.lines.linePage, (std::vector<std::int32_t>{1, 1, 1, 1, 1, 12, 12}));
    EXPECT_EQ(t.lines.lineNumber, (std::vector<double>{1, 2, 3, 3.5, 4, 1, 25}));
    EXPECT_EQ(t.lines.lineSpeaker,
              (std::vector<std::string>{"THE VIDEOGRAPHER:", "", "", "", "MR. SMITH:", "", ""}));
    EXPECT_EQ(t.lines.lineDm, (std::vector<std::string>{"", "Q:", "A:", "", "", "", "A:"}));
    EXPECT_EQ(t.lines.lineText[0], "We are on the record.");
    EXPECT_EQ(t.lines.lineText[1], "Where were you | at noon?");
    EXPECT_EQ(t.lines.lineText[3], "An inserted line");
    EXPECT_EQ(t.lines.lineText[5], "");
    // One untimed word per text word.
    EXPECT_EQ(t.wordCount(), 5 + 6 + 2 + 3 + 1 + 0 + 1);
    EXPECT_EQ(t.words.wordTime[0], kNoTime);
    // The first line has five words, at indices 0 to 4, so the second line's words start at index
    // 5.
    EXPECT_EQ(t.lines.lineFirstWord[1], 5);
    EXPECT_EQ(t.lines.lineKind[1], 'Q');
    EXPECT_EQ(t.lines.lineKind[2], 'A');
}

TEST(MarkerListReaderTest, ReadsAFileAndRefusesWhatItCannotRead)
{
    test::TempDir dir;
    test::writeText(dir / "depo.ml", kMarkerList);
    Transcript t;
    ASSERT_TRUE(readMarkerList(dir / "depo.ml", t));
    EXPECT_EQ(t.path, (dir / "depo.ml").string());
    EXPECT_EQ(t.lineCount(), 7);

    auto missing = readMarkerList(dir / "none.ml", t);
    ASSERT_FALSE(missing);
    // A failed read leaves the transcript empty instead of keeping the seven lines from the
    // earlier read.
    EXPECT_EQ(t.lineCount(), 0);

    std::string tooMany;
    // The loop runs kMaxLines + 1 times, which is one row past the limit.
    for (int i = 0; i <= kMaxLines; ++i)
        tooMany += "Page 1    1  x\n";
    auto refused = parseMarkerList(tooMany, t);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The marker list has more than 100000 lines.");
}

}  // namespace
}  // namespace qm
