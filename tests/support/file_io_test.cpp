#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/file_io.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

TEST(FileIoTest, AtomicWriteReplacesContentsAndLeavesNoTemporary)
{
    test::TempDir dir;
    auto file = dir / "depo.xml";
    test::writeText(file, "old contents");
    ASSERT_TRUE(writeFileAtomically(file, "new"));
    EXPECT_EQ(test::readText(file), "new");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileIoTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into read-only folders";
    test::TempDir dir;
    auto sub = dir / "locked";
    std::filesystem::create_directory(sub);
    auto file = sub / "depo.xml";
    test::writeText(file, "keep me");
    ::chmod(sub.c_str(), 0555);
    auto result = writeFileAtomically(file, "lost?");
    ::chmod(sub.c_str(), 0755);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().file, file.string());
    EXPECT_EQ(test::readText(file), "keep me");
}

TEST(FileIoTest, StreamingWriterCommitsLargeOutputs)
{
    test::TempDir dir;
    auto file = dir / "big.txt";
    AtomicFileWriter writer(file);
    ASSERT_TRUE(writer.open());
    std::string chunk(1000, 'a');
    for (int i = 0; i < 300; ++i)
        writer.write(chunk);
    writer.write(std::string(100000, 'b'));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(std::filesystem::file_size(file), 400000u);
}

TEST(FileIoTest, UncommittedWriterLeavesTargetAlone)
{
    test::TempDir dir;
    auto file = dir / "depo.xml";
    test::writeText(file, "previous");
    {
        AtomicFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        writer.write("half");
    }
    EXPECT_EQ(test::readText(file), "previous");
}

TEST(FileIoTest, ReadRefusesOversizedAndMissingFiles)
{
    test::TempDir dir;
    auto file = dir / "f.bin";
    test::writeText(file, std::string(100, 'z'));
    EXPECT_TRUE(readFileBytes(file));
    auto big = readFileBytes(file, 99);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().message.find("too large"), std::string::npos);
    EXPECT_FALSE(readFileBytes(dir / "missing"));
}

}  // namespace
}  // namespace qm
