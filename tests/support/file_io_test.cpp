/*
 * Exercises writeFileAtomically, the streaming AtomicFileWriter and readFileBytes against real
 * files in a temporary folder. A save must replace the target only as a whole and keep its mode,
 * and under root its owner. It must follow a symbolic link to the file it names and refuse a
 * write-protected target. Success or failure, it must leave no temporary behind. A save also
 * sweeps leftover temporaries of the same target: those whose writing process is gone, or, for
 * names without a process id, those that are old.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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
    // Counting directory entries checks that only the target remains, so the temporary was renamed
    // over it rather than left beside it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileIoTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    // Root ignores directory write permission, so the failure this test needs could not be
    // produced.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into read-only folders";
    test::TempDir dir;
    auto sub = dir / "locked";
    std::filesystem::create_directory(sub);
    auto file = sub / "depo.xml";
    test::writeText(file, "keep me");
    ::chmod(sub.c_str(), 0555);
    // The folder is read-only here, so no temporary can be created beside the target. The
    // permission is restored right after so TempDir can remove the folder.
    auto result = writeFileAtomically(file, "lost?");
    ::chmod(sub.c_str(), 0755);
    ASSERT_FALSE(result);
    // The error names the target path, not the temporary that could not be made.
    EXPECT_EQ(result.error().file, file.string());
    EXPECT_EQ(test::readText(file), "keep me");
}

TEST(FileIoTest, SaveKeepsTheModeAndRefusesAWriteProtectedTarget)
{
    // The mode bits decide, so a 0444 file stays as it is even for root.
    struct Case {
        mode_t mode;
        bool written;
    };
    // Modes with the owner write bit are saved and kept on the new file. Modes without it are
    // refused and leave the old text in place.
    const Case cases[] = {{0640, true}, {0600, true}, {0664, true}, {0444, false}, {0400, false}};
    for (const Case& c : cases) {
        test::TempDir dir;
        auto file = dir / "depo.sync";
        test::writeText(file, "evidence");
        ::chmod(file.c_str(), c.mode);
        auto saved = writeFileAtomically(file, "new");
        struct stat st {};
        ::stat(file.c_str(), &st);
        // Masking with 07777 drops the file-type bits, leaving the permission, setuid, setgid and
        // sticky bits to compare with the chosen mode.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;
        EXPECT_EQ(bool(saved), c.written) << std::oct << c.mode;
        EXPECT_EQ(test::readText(file), c.written ? "new" : "evidence");
        if (!c.written) {
            EXPECT_NE(saved.error().message.find("write-protected"), std::string::npos) << saved.error().message;
        }
        int entries = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
            ++entries;
        EXPECT_EQ(entries, 1) << "no temporary is left";
    }
}

TEST(FileIoTest, SaveKeepsTheOwnerWhereTheSystemAllows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another owner";
    test::TempDir dir;
    auto file = dir / "depo.sync";
    test::writeText(file, "evidence");
    // Hands the file to a different user and group, so the test can tell whether the new file
    // inherits them rather than taking root's.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(file, "new"));
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::readText(file), "new");
}

TEST(FileIoTest, SaveThroughASymbolicLinkUpdatesTheFileItNames)
{
    test::TempDir dir;
    test::writeText(dir / "real.xml", "old");
    // The link target is relative, so it resolves inside the same folder.
    std::filesystem::create_symlink("real.xml", dir / "link.xml");
    ASSERT_TRUE(writeFileAtomically(dir / "link.xml", "new"));
    // The link itself must survive: the save writes through to real.xml instead of replacing
    // link.xml with a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.xml"));
    EXPECT_EQ(test::readText(dir / "real.xml"), "new");
}

TEST(FileIoTest, SaveRemovesTemporariesOfKilledSavesOnly)
{
    test::TempDir dir;
    auto file = dir / "depo.sync";
    test::writeText(file, "old");
    // Forking a child that exits at once and reaping it yields a process id known to be no longer
    // running, used to name a dead save's temporary.
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = ".depo.sync.tmp-" + std::to_string(gone) + "-abcdef";
    // getppid gives the test runner's parent, a process still alive, standing for a save in
    // progress.
    const std::string running = ".depo.sync.tmp-" + std::to_string(::getppid()) + "-abcdef";
    // Names without a process id are judged by age: the one backdated two hours is removed, the
    // fresh one stays.
    const std::string oldStyle = ".depo.sync.tmp-ghijkl";
    const std::string freshOldStyle = ".depo.sync.tmp-mnopqr";
    // Same dead process id but a different target name, so it belongs to another file's save.
    const std::string otherFile = ".other.sync.tmp-" + std::to_string(gone) + "-abcdef";
    for (const std::string& name : {dead, running, oldStyle, freshOldStyle, otherFile})
        test::writeText(dir / name, std::string(1000, 'x'));
    std::filesystem::last_write_time(dir / oldStyle,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));

    ASSERT_TRUE(writeFileAtomically(file, "new"));
    EXPECT_FALSE(std::filesystem::exists(dir / dead));
    EXPECT_FALSE(std::filesystem::exists(dir / oldStyle));
    EXPECT_TRUE(std::filesystem::exists(dir / running)) << "a save in progress keeps its temporary";
    EXPECT_TRUE(std::filesystem::exists(dir / freshOldStyle));
    EXPECT_TRUE(std::filesystem::exists(dir / otherFile)) << "only the target's own temporaries go";
}

TEST(FileIoTest, StreamingWriterCommitsLargeOutputs)
{
    test::TempDir dir;
    auto file = dir / "big.txt";
    AtomicFileWriter writer(file);
    ASSERT_TRUE(writer.open());
    std::string chunk(1000, 'a');
    // Three hundred chunks of 1000 bytes plus one of 100000 make 400000 bytes, checked against the
    // committed file's size.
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
        // Leaving scope without commit drops the temporary, and the target keeps its previous
        // text.
        AtomicFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        writer.write("half");
    }
    EXPECT_EQ(test::readText(file), "previous");
    {
        // Made ready on disk but never renamed: a pair whose other file failed.
        AtomicFileWriter writer(file);
        ASSERT_TRUE(writer.open());
        writer.write("ready");
        // prepare leaves the data complete on disk but not renamed. The destructor still removes
        // it, so the target is untouched.
        ASSERT_TRUE(writer.prepare());
    }
    EXPECT_EQ(test::readText(file), "previous");
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary is left";
}

TEST(FileIoTest, ReadRefusesOversizedAndMissingFiles)
{
    test::TempDir dir;
    auto file = dir / "f.bin";
    test::writeText(file, std::string(100, 'z'));
    EXPECT_TRUE(readFileBytes(file));
    // With a limit of 99 the 100-byte file is refused with a "too large" message, while the
    // default limit accepts it.
    auto big = readFileBytes(file, 99);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().message.find("too large"), std::string::npos);
    EXPECT_FALSE(readFileBytes(dir / "missing"));
}

}  // namespace
}  // namespace qm
