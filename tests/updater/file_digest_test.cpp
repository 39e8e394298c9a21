/*
 * Checks that localDigest yields the lower-case hex MD5 of a whole file, including sizes on either
 * side of the block it reads in, and that unreadable paths give an empty digest or no value.
 */
#include <gtest/gtest.h>

#include "testsupport/temp_dir.h"
#include "updater/file_digest.h"

namespace qm {
namespace {

// Sizes around the 1,000,000-byte block; digests from RFC 1321's MD5.
TEST(FileDigest, DigestsWholeFilesAcrossBlockBoundaries)
{
    test::TempDir dir;
    struct Case {
        std::string bytes;
        const char* md5;
    };
    std::string pattern;
    // Bytes repeat every 251, which does not divide 1,000,000, so each of the three blocks (two
    // full, one of 500,001 bytes) starts at a different phase and a block read twice or out of
    // order changes the digest.
    for (int i = 0; i < 2'500'001; ++i)
        pattern += char(i * 7 % 251);
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string(999'999, 'a'), "6b641ea7ae9989591aa75487af82ed9e"},
        {std::string(1'000'000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
        {std::string(1'000'001, 'a'), "71cc81ae0d23051b78b2b25319f187ad"},
        {pattern, "6361bfbe768242a7d3ae11b648912688"},
    };
    for (const Case& c : cases) {
        test::writeText(dir / "f", c.bytes);
        EXPECT_EQ(localDigest(dir / "f"), c.md5) << c.bytes.size() << " bytes";
    }
}

TEST(FileDigest, UnreadableFileHasTheEmptyDigest)
{
    test::TempDir dir;
    EXPECT_EQ(localDigest(dir / "missing"), "");
    EXPECT_EQ(localDigest(dir.path()), "");  // a folder is no file
    // fileMd5 gives an empty optional for a missing file, where localDigest gives an empty string.
    EXPECT_FALSE(fileMd5(dir / "missing").has_value());
    // Only the letters are lowered; digits and length are kept.
    EXPECT_EQ(lowerCaseDigest("7707D6AE4e027C70"), "7707d6ae4e027c70");
}

}  // namespace
}  // namespace qm
