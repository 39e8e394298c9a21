#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "support/file_io.h"
#include "support/file_lock.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process that holds the lock on `target` until the
// parent writes to `release`; returns the child's id once it holds the lock.
pid_t holdInChild(const std::filesystem::path& target, int release[2])
{
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0)
        return -1;
    pid_t child = ::fork();
    if (child == 0) {
        auto lock = FileLock::lockForUpdate(target, 0ms);
        char c = lock ? 'y' : 'n';
        (void)::write(ready[1], &c, 1);
        (void)::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    (void)::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return c == 'y' ? child : -1;
}

void finish(pid_t child, int release[2])
{
    (void)::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(release[0]);
    ::close(release[1]);
}

TEST(FileLockTest, SecondWriterWaitsThenFailsWithAClearMessage)
{
    test::TempDir dir;
    auto target = dir / "depo.sync";
    test::writeText(target, "package");
    int release[2];
    pid_t child = holdInChild(target, release);
    ASSERT_GT(child, 0);

    auto refused = FileLock::lockForUpdate(target, 100ms);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("Another program is changing this file"), std::string::npos);
    EXPECT_EQ(refused.error().file, target.string());

    // The lock outlives a save that renames a new file over the target.
    ASSERT_TRUE(writeFileAtomically(target, "saved by the holder"));
    EXPECT_FALSE(FileLock::lockForUpdate(target, 50ms));

    // Once the holder is done, a waiting writer gets the lock.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        finish(child, release);
    });
    auto waited = FileLock::lockForUpdate(target, 10s);
    releaser.join();
    EXPECT_TRUE(waited) << waited.error().describe();
    EXPECT_EQ(test::readText(target), "saved by the holder");
}

TEST(FileLockTest, NestedInOneThreadAndExclusiveAcrossThreads)
{
    test::TempDir dir;
    auto target = dir / "depo.sync";
    auto outer = FileLock::lockForUpdate(target);
    ASSERT_TRUE(outer);
    {
        // A save inside an edit session takes the lock it already holds.
        auto inner = FileLock::lockForUpdate(dir.path() / "." / "depo.sync", 0ms);
        EXPECT_TRUE(inner);
    }
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = bool(FileLock::lockForUpdate(target, 50ms)); });
    other.join();
    EXPECT_FALSE(otherGotIt) << "the inner release must not drop the outer lock";

    outer->release();
    std::thread after([&] { otherGotIt = bool(FileLock::lockForUpdate(target, 0ms)); });
    after.join();
    EXPECT_TRUE(otherGotIt);
    EXPECT_EQ(FileLock::lockPathFor(target), dir.path() / ".depo.sync.lock");
}

}  // namespace
}  // namespace qm
