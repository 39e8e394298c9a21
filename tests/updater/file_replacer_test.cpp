/*
 * Tests replaceServerFile, fileDiffers, removeLeftoverUpdateFiles and downloadProgressText in a
 * scratch install folder, with MemoryUpdateSource serving file bytes from memory and optionally
 * cutting a download short. The fixture installs an old Quillmark with mode 0750 and lists larger
 * new bytes on the source. Each test then checks which bytes end up in place, the file's mode, and
 * that no temporary file remains beside it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "memory_update_source.h"
#include "testsupport/temp_dir.h"
#include "updater/file_digest.h"
#include "updater/file_replacer.h"
#include "updater/update_check.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Writes the bytes to a scratch file and hashes it with localDigest, so listed digests take the
// same lower-case form the replacer compares; the scratch file is removed so folder listings stay
// exact.
std::string md5Of(const fs::path& dir, const std::string& bytes)
{
    test::writeText(dir / "digest-scratch", bytes);
    std::string digest = localDigest(dir / "digest-scratch");
    fs::remove(dir / "digest-scratch");
    return digest;
}

std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

struct ReplacerFixture : ::testing::Test {
    test::TempDir dir;
    test::MemoryUpdateSource source;
    const std::string oldBytes = "#!/bin/sh\necho old\n";
    // The 300,000 extra bytes make the served file 300,019 bytes, about 74 blocks of 4096, so
    // progress is reported many times.
    const std::string newBytes = std::string("#!/bin/sh\necho new\n") + std::string(300'000, 'x');

    void SetUp() override
    {
        test::writeText(dir / "Quillmark", oldBytes);
        // A non-default mode lets the test see that the replacement keeps it.
        fs::permissions(dir / "Quillmark", fs::perms(0750));
        source.files["Quillmark"] = newBytes;
    }
    SERVER_FILE listed(const std::string& digest) const { return {"Quillmark", digest}; }
    void expectOldKept()
    {
        EXPECT_EQ(test::readText(dir / "Quillmark"), oldBytes);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Quillmark"}) << "no temporary is left behind";
    }
};

TEST_F(ReplacerFixture, PutsTheVerifiedFileInPlaceWithTheOldMode)
{
    std::vector<std::uint64_t> progress;
    Status s = replaceServerFile(source, listed(md5Of(dir.path(), newBytes)), dir.path(),
                                 [&](std::uint64_t bytes) { progress.push_back(bytes); });
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(test::readText(dir / "Quillmark"), newBytes);
    EXPECT_EQ(fs::status(dir / "Quillmark").permissions(), fs::perms(0750));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Quillmark"});
    ASSERT_FALSE(progress.empty());
    // The source reports a running total after each block, so the last value equals the full size.
    EXPECT_EQ(progress.back(), newBytes.size());
}

TEST_F(ReplacerFixture, CutOrDamagedDownloadLeavesTheOldFile)
{
    const std::string digest = md5Of(dir.path(), newBytes);
    auto before = fs::last_write_time(dir / "Quillmark");

    // Only 100,000 of 300,019 bytes arrive; the download is rejected and the message must say the
    // old file was kept.
    source.cutAt["Quillmark"] = 100'000;  // the connection drops halfway
    Status cut = replaceServerFile(source, listed(digest), dir.path());
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.error().message.find("kept"), std::string::npos);
    expectOldKept();

    source.cutAt.clear();
    // A full download with extra bytes no longer matches the listed digest.
    source.files["Quillmark"] = newBytes + "tampered";
    EXPECT_FALSE(replaceServerFile(source, listed(digest), dir.path()));
    expectOldKept();

    source.files.clear();  // the service answers that the file does not exist
    EXPECT_FALSE(replaceServerFile(source, listed(digest), dir.path()));
    expectOldKept();
    // After all three failures the old file was not even rewritten, so its modification time is
    // unchanged.
    EXPECT_EQ(fs::last_write_time(dir / "Quillmark"), before);
}

// An upper-case listed digest never equals the lower-case local one, so the
// file always counts as differing; the download itself verifies in lower case.
TEST_F(ReplacerFixture, UpperCaseListedDigestAlwaysDiffersAndStillVerifies)
{
    std::string upper = md5Of(dir.path(), newBytes);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(replaceServerFile(source, listed(upper), dir.path()));
    EXPECT_EQ(test::readText(dir / "Quillmark"), newBytes);
    EXPECT_TRUE(fileDiffers(listed(upper), dir.path()));
    EXPECT_FALSE(fileDiffers(listed(lowerCaseDigest(upper)), dir.path()));
}

TEST_F(ReplacerFixture, NewFilesAreCreatedAndProgramsMadeExecutable)
{
    source.files["docs/Read Me.txt"] = "plain text";
    source.files["helper"] = "#!/bin/sh\n";
    ASSERT_TRUE(replaceServerFile(source, {"docs/Read Me.txt", md5Of(dir.path(), "plain text")}, dir.path()));
    ASSERT_TRUE(replaceServerFile(source, {"helper", md5Of(dir.path(), "#!/bin/sh\n")}, dir.path()));
    EXPECT_EQ(test::readText(dir / "docs/Read Me.txt"), "plain text");
    // Both files are new, yet only helper gets owner execute.
    EXPECT_EQ(fs::status(dir / "docs/Read Me.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(fs::status(dir / "helper").permissions() & fs::perms::owner_exec, fs::perms::none);
    // A name that climbs out of the install folder with ".." is refused.
    EXPECT_FALSE(replaceServerFile(source, {"../outside", "00"}, dir.path()));
}

TEST(UpdateTemporaries, LeftoversAreRemovedButNotOneBeingWritten)
{
    test::TempDir dir;
    test::writeText(dir / ".Quillmark.update-abc123", "left by a crash");
    test::writeText(dir / ".QuillmarkUpdater.update-def456", "being written");
    test::writeText(dir / "Quillmark", "program");
    test::writeText(dir / ".hidden", "not ours");
    // An exclusive flock marks this temporary as being written: the cleanup must skip it, delete
    // the unlocked leftover and leave the other files alone.
    int fd = ::open((dir / ".QuillmarkUpdater.update-def456").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    removeLeftoverUpdateFiles(dir.path());
    ::close(fd);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".QuillmarkUpdater.update-def456", ".hidden", "Quillmark"}));
}

TEST(UpdateProgress, KilobytesThenMegabytes)
{
    // Up to 1,000,000 bytes the text is whole kilobytes of 1000 bytes, truncated (999 gives 0 KB,
    // 4096 gives 4 KB); above that, megabytes with two decimals, so 12,345,678 gives 12.35 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0 KB"}, {999, "0 KB"}, {4096, "4 KB"}, {1'000'000, "1000 KB"}, {1'000'001, "1.00 MB"}, {12'345'678, "12.35 MB"},
    };
    for (auto [bytes, text] : cases)
        EXPECT_EQ(downloadProgressText(bytes), text) << bytes;
}

}  // namespace
}  // namespace qm
