/*
 * Drives UpdaterSession against an in-memory update source and a host that records messages and
 * progress per file. The fixture installs two files and lists three on the source: one unchanged,
 * one with new contents, and a missing 2,100,000-byte file. The tests check that listing downloads
 * nothing, that only differing files are fetched, and how a cut download is reported. They also
 * check how the main program is started again, including as the invoking user under pkexec.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <thread>

#include "memory_update_source.h"
#include "testsupport/temp_dir.h"
#include "updater/file_digest.h"
#include "updater/updater_session.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Progress texts are kept per file name in arrival order, so a test can read the last one.
struct RecordingHost : UpdaterHost {
    std::vector<std::string> messages;
    std::map<std::string, std::vector<std::string>> progress;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void setProgress(const std::string& name, const std::string& text) override { progress[name].push_back(text); }
};

// A temporary file is written so localDigest computes the digest the same way it is computed for
// installed files.
std::string digestOf(const std::string& bytes)
{
    test::TempDir dir;
    test::writeText(dir / "f", bytes);
    return localDigest(dir / "f");
}

struct SessionFixture : ::testing::Test {
    test::TempDir install;
    test::MemoryUpdateSource source;
    RecordingHost host;

    void SetUp() override
    {
        test::writeText(install / "same.txt", "unchanged");
        test::writeText(install / "old notes.txt", "old notes");
        // 2,100,000 bytes is expected to appear in progress as "2.10 MB" (348), which is 2,100,000
        // / 1,000,000.
        const std::string big(2'100'000, 'b');
        source.files = {{"same.txt", "unchanged"}, {"old notes.txt", "new notes"}, {"missing.dat", big}};
        // The list uses CRLF endings, and "old notes.txt" has a space in its name.
        source.listText = "same.txt " + digestOf("unchanged") + "\r\nold notes.txt " + digestOf("new notes") +
                          "\r\nmissing.dat " + digestOf(big) + "\r\n";
    }
};

TEST_F(SessionFixture, ListShowsWhichFilesDiffer)
{
    UpdaterSession session(source, install.path(), host);
    auto rows = session.listRows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_FALSE((*rows)[0].updateAvailable);
    EXPECT_TRUE((*rows)[1].updateAvailable);
    EXPECT_TRUE((*rows)[2].updateAvailable) << "a missing file always differs";
    EXPECT_TRUE(source.downloaded.empty()) << "listing downloads nothing";
}

TEST_F(SessionFixture, GetUpdatesReplacesOnlyDifferingFilesAndReportsFailures)
{
    // The write time is taken first to prove the unchanged file is not rewritten.
    auto sameTime = fs::last_write_time(install / "same.txt");
    // Makes the memory source cut this file's download, so it fails while the missing file still
    // succeeds.
    source.cutAt["old notes.txt"] = 3;
    UpdaterSession session(source, install.path(), host);
    UpdateOutcome outcome = session.getUpdates();

    // The downloads follow list order and skip same.txt, whose digest matches.
    EXPECT_EQ(source.downloaded, (std::vector<std::string>{"old notes.txt", "missing.dat"}));
    EXPECT_EQ(outcome.replaced, std::vector<std::string>{"missing.dat"});
    EXPECT_EQ(outcome.failed, std::vector<std::string>{"old notes.txt"});
    EXPECT_EQ(test::readText(install / "old notes.txt"), "old notes");
    EXPECT_EQ(fs::file_size(install / "missing.dat"), 2'100'000u);
    EXPECT_EQ(fs::last_write_time(install / "same.txt"), sameTime);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("old notes.txt"), std::string::npos);
    const auto& steps = host.progress["missing.dat"];
    EXPECT_NE(std::find(steps.begin(), steps.end(), "2.10 MB"), steps.end());
    EXPECT_EQ(steps.back(), "Done");
    EXPECT_EQ(host.progress["old notes.txt"].back(), "Failed");
}

TEST_F(SessionFixture, UnreachableServiceChangesNothing)
{
    // Listing fails, getUpdates fetches no list and changes no file, and exactly one message is
    // shown.
    source.reachable = false;
    UpdaterSession session(source, install.path(), host);
    EXPECT_FALSE(session.listRows());
    UpdateOutcome outcome = session.getUpdates();
    EXPECT_FALSE(outcome.listFetched);
    EXPECT_EQ(test::readText(install / "old notes.txt"), "old notes");
    EXPECT_EQ(host.messages.size(), 1u);
}

// The script writes its argument count to the marker. "0" shows it got no arguments even though
// its folder name holds a space.
TEST(UpdaterLaunch, StartsTheMainProgramOfTheInstallWithoutAShell)
{
    test::TempDir install;
    fs::create_directories(install / "my programs");
    fs::path dir = install / "my programs";
    fs::path marker = install / "started";
    test::writeText(dir / "Quillmark", "#!/bin/sh\necho \"$#\" > '" + marker.string() + "'\n");
    // Mode 0755 makes the script executable.
    fs::permissions(dir / "Quillmark", fs::perms(0755));
    test::MemoryUpdateSource source;
    RecordingHost host;
    UpdaterSession session(source, dir, host);
    ASSERT_TRUE(session.LaunchMainProgram());
    // The launch runs on its own, so the marker is polled for up to 200 × 20 ms = 4 s.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(test::readText(marker), "0\n") << "started without arguments";

    // With the program gone, the launch fails and exactly one message is shown, starting with the
    // quoted command and "\r\n\t".
    fs::remove(dir / "Quillmark");
    EXPECT_FALSE(session.LaunchMainProgram());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].starts_with("Error executing command: \"" + (dir / "Quillmark").string() + "\"\r\n\t"));
}

// Run through pkexec the updater is root; Quillmark starts again as the user
// who asked for the update, with that user's settings.
TEST(UpdaterLaunch, ElevatedUpdaterStartsTheProgramAsTheInvokingUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root sees itself started through pkexec";
    test::TempDir dir;
    test::MemoryUpdateSource source;
    RecordingHost host;
    UpdaterSession session(source, dir / "my programs", host);
    const std::string program = "\"" + (dir / "my programs" / "Quillmark").string() + "\"";
    // Without PKEXEC_UID the command is just the quoted path.
    EXPECT_EQ(session.mainProgramCommand(), program);

    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ::setenv("PKEXEC_UID", std::to_string(nobody->pw_uid).c_str(), 1);
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // The value is copied into a string, because the pointer from getenv may not stay valid once
    // the environment changes.
    std::string saved = savedConfig ? savedConfig : "";
    ::unsetenv("XDG_CONFIG_HOME");
    adoptInvokingUsersSettings();
    std::string adopted = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string command = session.mainProgramCommand();
    ::unsetenv("PKEXEC_UID");
    if (savedConfig)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);

    EXPECT_EQ(command, "runuser -u \"nobody\" -- " + program);
    EXPECT_EQ(adopted, (fs::path(nobody->pw_dir) / ".config").string());
}

}  // namespace
}  // namespace qm
