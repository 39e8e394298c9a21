/*
 * Checks how the server's file list text is parsed: each line splits at its last space into a name
 * and a digest, and lines are kept in order. Lines with no space, an empty digest, or no text at
 * all are dropped, and both CRLF and bare LF endings are accepted. Names that are absolute, climb
 * with "..", or hold empty or "." segments are refused.
 */
#include <gtest/gtest.h>

#include "updater/server_file_list.h"

namespace qm {
namespace {

TEST(ServerFileList, SplitsEachLineAtItsLastSpace)
{
    // "My Notes.txt ffee00" keeps its inner space because only the last space splits.
    // "skipped-without-digest " ends in a space, so its digest is empty and the line is dropped.
    // The last line has no line ending and is still read.
    auto files = parseServerFileList("Quillmark 0123abcd\r\n"
                                     "My Notes.txt ffee00\r\n"
                                     "skipped-without-digest \r\n"
                                     "no_space_at_all\r\n"
                                     "\r\n"
                                     "share/doc/readme.txt 99aa\n"
                                     "QuillmarkUpdater ABCDEF");
    std::vector<SERVER_FILE> expected = {{"Quillmark", "0123abcd"},
                                         {"My Notes.txt", "ffee00"},
                                         {"share/doc/readme.txt", "99aa"},
                                         {"QuillmarkUpdater", "ABCDEF"}};
    EXPECT_EQ(files, expected);
}

TEST(ServerFileList, RefusesNamesThatLeaveTheProgramFolder)
{
    // Of the six lines only "ok" survives: a leading slash, "..", a "//" empty segment and a "./"
    // segment each reject a name.
    auto files = parseServerFileList("/etc/passwd aa\r\n../../.bashrc bb\r\nbin/../x cc\r\na//b dd\r\n./x ee\r\nok ff\r\n");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "ok");
    // A space inside a segment is allowed, but a trailing slash leaves an empty last segment and
    // is refused, like the empty name.
    EXPECT_TRUE(isSafeServerFileName("dir/with space/file"));
    EXPECT_FALSE(isSafeServerFileName(""));
    EXPECT_FALSE(isSafeServerFileName("dir/"));
}

}  // namespace
}  // namespace qm
