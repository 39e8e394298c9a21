/*
 * Tests ParseCommandLine, which splits a command line into switch/value pairs, and the dispatch
 * that follows. OpenFileByPath sends one file to a FileContext handler chosen by extension, or
 * loads a deposition transcript itself. ApplyCommandLine runs the parsed items in order, covering
 * opening files, the auto-load search and replacing the program file. The Fixture supplies a
 * transcript, a prompt that records messages, and stub handlers that log which file reached which
 * extension, so no window, media or real package is needed. Sleeping and starting programs go
 * through a CommandLineEnvironment that the tests fill with counters.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/file_dispatch.h"
#include "testsupport/temp_dir.h"

using namespace qm;
namespace fs = std::filesystem;

namespace {

// Built from the source-directory macro so the test finds the sample from any working directory.
fs::path transcriptFixture() { return fs::path(QUILLMARK_SOURCE_DIR) / "tests/transcript/data/sample_deposition.xml"; }

// Records what reached the user and which files were handed to which handler.
struct Recorder : ScriptedPrompt {
    std::vector<std::string> shown;
    void showMessage(const std::string&, const std::string& text) override { shown.push_back(text); }
};

struct Fixture {
    Transcript transcript;
    Recorder prompt;
    // Built on the fixture's transcript, so anything a load puts in the transcript lands where the
    // tests can inspect it.
    FileContext context{transcript};
    std::vector<std::string> opened;  // "ext:path"
    std::vector<std::string> recent;

    Fixture()
    {
        context.prompt = &prompt;
        context.addRecentTranscript = [this](const fs::path& p) { recent.push_back(p.string()); };
        // Each stub records "ext:path" and returns success without reading the file, so the file
        // contents ("x") never matter.
        for (std::string ext : {"mp4", "sync", "set", "txt"})
            context.handlers.set(ext, [this, ext](FileContext&, const fs::path& p) -> Status {
                opened.push_back(ext + ":" + p.string());
                return {};
            });
    }
};

}  // namespace

TEST(ParseCommandLine, Cases)
{
    // Each case pairs an input line with the switch/value pairs expected from it; an empty switch
    // marks a plain path. The cases cover quotes keeping spaces, a switch with no value, and
    // trailing blanks being dropped.
    struct Case {
        std::string line;
        std::vector<CommandArg> items;
    } cases[] = {
        {"", {}},
        {"/data/a.xml", {{"", "/data/a.xml"}}},
        {"\"/data/my depo/a b.xml\"", {{"", "/data/my depo/a b.xml"}}},
        {"/a.xml \"/b c.sync\" /d.set", {{"", "/a.xml"}, {"", "/b c.sync"}, {"", "/d.set"}}},
        {"-open /x/y.xml", {{"-open", "/x/y.xml"}}},
        {"-open \"/x/has -dash/y.xml\" -autoload", {{"-open", "/x/has -dash/y.xml"}, {"-autoload", ""}}},
        {"-autoload  /dir/ ", {{"-autoload", "/dir/"}}},
        {"-copy_src /tmp/new -copy_dest /opt/Quillmark", {{"-copy_src", "/tmp/new"}, {"-copy_dest", "/opt/Quillmark"}}},
        // An unquoted path with " -" is cut into a path and a switch there.
        {"/data/depo -final.xml", {{"", "/data/depo"}, {"-final.xml", ""}}},
        // A dash inside a name does not start a switch.
        {"/home/a/my-depo.xml -open /b/c-d.xml", {{"", "/home/a/my-depo.xml"}, {"-open", "/b/c-d.xml"}}},
    };
    // Streaming the input line into the failure message shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(ParseCommandLine(c.line), c.items) << c.line;
}

TEST(OpenFileByPath, MissingFileShowsTheMessageAndChangesNothing)
{
    Fixture f;
    f.transcript.appendLine(1, 1, "kept");
    // The surrounding quotes are stripped before the message is built, so the message shows the
    // bare path.
    auto s = OpenFileByPath(f.context, "\"/no/such/file.xml\"");
    ASSERT_FALSE(s.has_value());
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0],
              "Error: The specified file\r\n\r\n\t/no/such/file.xml\r\n\r\ncannot be found.  Please make sure that the "
              "file has not moved and that the path doesn't contain any unicode characters.");
    // A failed open keeps the existing line and adds no recent entry.
    EXPECT_EQ(f.transcript.lineCount(), 1);
    EXPECT_TRUE(f.recent.empty());
    // An empty path succeeds without showing anything, so the message count stays at 1.
    EXPECT_TRUE(OpenFileByPath(f.context, "").has_value()) << "an empty path does nothing";
    EXPECT_EQ(f.prompt.shown.size(), 1u);
}

TEST(OpenFileByPath, DispatchesByExtension)
{
    test::TempDir dir;
    Fixture f;
    for (std::string name : {"clip.MP4", "pkg.sync", "view.set", "notes.txt", "scan.pdf", "odd.zzz"})
        test::writeText(dir / name, "x");
    f.transcript.appendLine(1, 1, "untouched");
    // "clip.MP4" reaches the handler registered as "mp4", so extensions are matched regardless of
    // case.
    EXPECT_TRUE(OpenFileByPath(f.context, (dir / "clip.MP4").string()).has_value());
    EXPECT_EQ(f.transcript.lineCount(), 1) << "media leave the transcript alone";
    EXPECT_TRUE(f.recent.empty());
    EXPECT_TRUE(OpenFileByPath(f.context, (dir / "pkg.sync").string()).has_value());
    EXPECT_TRUE(OpenFileByPath(f.context, (dir / "view.set").string()).has_value());
    EXPECT_EQ(f.opened, (std::vector<std::string>{"mp4:" + (dir / "clip.MP4").string(), "sync:" + (dir / "pkg.sync").string(),
                                                  "set:" + (dir / "view.set").string()}));
    // The package and the settings file are added to the recent list; the media file is not.
    EXPECT_EQ(f.recent.size(), 2u) << "transcripts and settings files become recent";

    // A known but unsupported type and an unknown one both fail.
    auto pdf = OpenFileByPath(f.context, (dir / "scan.pdf").string());
    ASSERT_FALSE(pdf.has_value());
    EXPECT_NE(pdf.error().message.find("not supported yet"), std::string::npos);
    EXPECT_FALSE(OpenFileByPath(f.context, (dir / "odd.zzz").string()).has_value());

    // A FileContext with no handlers rejects even media, with the same "not supported yet" text.
    Transcript other;
    FileContext plain(other);
    auto media = OpenFileByPath(plain, (dir / "clip.MP4").string());
    ASSERT_FALSE(media.has_value());
    EXPECT_NE(media.error().message.find("not supported yet"), std::string::npos);
}

TEST(OpenFileByPath, LoadsADepositionXmlTranscript)
{
    test::TempDir dir;
    fs::copy_file(transcriptFixture(), dir / "depo.xml");
    Fixture f;
    int cleared = 0, shownInBrowser = 0;
    f.context.clearSuppressedRegions = [&] { ++cleared; };
    f.context.showInFileBrowser = [&](const fs::path&) { ++shownInBrowser; };
    // With these arguments, the load clears the suppressed regions once and shows the file in the
    // browser once.
    ASSERT_TRUE(OpenFileByPath(f.context, (dir / "depo.xml").string(), true, true, false).has_value());
    EXPECT_EQ(f.transcript.lineCount(), 7);
    EXPECT_EQ(f.transcript.path, (dir / "depo.xml").string());
    // The sample is copied into a temp folder on its own, and two missing-media entries are
    // expected for it.
    EXPECT_EQ(f.context.missingMedia.size(), 2u);
    EXPECT_TRUE(f.context.colourWordsByScore);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(shownInBrowser, 1);
    EXPECT_EQ(f.recent, (std::vector<std::string>{(dir / "depo.xml").string()}));
}

TEST(ApplyCommandLine, OpensPathsAndSwitchesInOrder)
{
    test::TempDir dir;
    test::writeText(dir / "a.sync", "x");
    test::writeText(dir / "b.mp4", "x");
    Fixture f;
    bool seenFromCommandLine = false;
    // Replaces the fixture's sync handler so that it can record the opening flag while the handler
    // runs.
    f.context.handlers.set("sync", [&](FileContext& c, const fs::path& p) -> Status {
        seenFromCommandLine = c.openingFromCommandLine;
        f.opened.push_back("sync:" + p.string());
        return {};
    });
    auto items = ParseCommandLine("\"" + (dir / "a.sync").string() + "\" -open " + (dir / "b.mp4").string() +
                                  " -open /missing.xml");
    // The items run in order: the quoted plain path first, then each -open.
    CommandLineOutcome out = ApplyCommandLine(items, f.context);
    EXPECT_EQ(f.opened, (std::vector<std::string>{"sync:" + (dir / "a.sync").string(), "mp4:" + (dir / "b.mp4").string()}));
    EXPECT_TRUE(seenFromCommandLine);
    // The flag is set only while the command line is being applied.
    EXPECT_FALSE(f.context.openingFromCommandLine);
    // Set because the first item was a plain path rather than a switch.
    EXPECT_TRUE(out.openedPlainPath);
    // The missing file produces one message and the remaining items still run.
    EXPECT_EQ(f.prompt.shown.size(), 1u) << "the missing file is reported and the program goes on";
    EXPECT_FALSE(out.closeMainWindow);
}

TEST(ApplyCommandLine, AutoloadSearchOrder)
{
    test::TempDir dir;
    Fixture f;
    // Empty value: the program directory; "_rl.xml" files are skipped.
    fs::create_directories(dir / "prog" / "Vantrel");
    test::writeText(dir / "prog" / "depo.xml", "x");
    test::writeText(dir / "prog" / "z_rl.xml", "x");
    CommandLineEnvironment env;
    env.programDirectory = dir / "prog";
    // An -autoload with no value searches the program directory. "z_rl.xml" is skipped, so
    // "depo.xml" is chosen, and it is returned rather than opened.
    CommandLineOutcome out = ApplyCommandLine(ParseCommandLine("-autoload"), f.context, env);
    EXPECT_TRUE(out.autoLoad);
    EXPECT_EQ(out.autoLoadTranscript.value(), dir / "prog" / "depo.xml");
    EXPECT_TRUE(f.opened.empty()) << "the auto-load transcript is opened later in start-up";

    fs::create_directories(dir / "pkgs" / "Vantrel");
    test::writeText(dir / "pkgs" / "Vantrel" / "inner.sync", "x");
    // With nothing at the top level, the search finds a package inside the subfolder.
    EXPECT_EQ(findAutoLoadTranscript(dir / "pkgs").value(), dir / "pkgs" / "Vantrel" / "inner.sync");
    test::writeText(dir / "pkgs" / "outer.sync", "x");
    // Once "outer.sync" exists at the top level it wins over the one in the subfolder; the
    // trailing slash on the folder path is accepted.
    EXPECT_EQ(ApplyCommandLine(ParseCommandLine("-autoload " + (dir / "pkgs").string() + "/"), f.context, env)
                  .autoLoadTranscript.value(),
              dir / "pkgs" / "outer.sync");

    fs::create_directories(dir / "empty");
    // An empty folder leads to a question that the scripted prompt answers with nothing, so no
    // transcript is chosen.
    EXPECT_FALSE(ApplyCommandLine(ParseCommandLine("-autoload " + (dir / "empty").string()), f.context, env)
                     .autoLoadTranscript.has_value()) << "the scripted prompt chooses nothing";
}

TEST(ApplyCommandLine, ReplacesTheExecutable)
{
    test::TempDir dir;
    test::writeText(dir / "update.bin", "new");
    test::writeText(dir / "Quillmark", "old");
    Fixture f;
    int sleeps = 0;
    std::string started;
    CommandLineEnvironment env;
    env.programDirectory = dir.path();
    env.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
    env.startProgram = [&](const std::string& commandLine) {
        started = commandLine;
        return true;
    };
    auto items = ParseCommandLine("-copy_src " + (dir / "update.bin").string() + " -copy_dest " + (dir / "Quillmark").string());
    // The source contents replace the target, the source is removed, and no wait happens because
    // the first delete succeeds.
    CommandLineOutcome out = ApplyCommandLine(items, f.context, env);
    EXPECT_EQ(test::readText(dir / "Quillmark"), "new");
    EXPECT_FALSE(fs::exists(dir / "update.bin"));
    EXPECT_EQ(sleeps, 0);
    // The replaced program is started with its path in quotes, and the main window is asked to
    // close.
    EXPECT_EQ(started, "\"" + (dir / "Quillmark").string() + "\"");
    EXPECT_TRUE(out.closeMainWindow);
}

TEST(ApplyCommandLine, GivesUpWhenTheExecutableCannotBeDeleted)
{
    test::TempDir dir;
    // A non-empty folder in its place cannot be removed as a file.
    fs::create_directories(dir / "Quillmark" / "busy");
    test::writeText(dir / "update.bin", "new");
    Fixture f;
    int sleeps = 0;
    bool started = false;
    CommandLineEnvironment env;
    env.programDirectory = dir.path();
    env.sleep = [&](std::chrono::milliseconds ms) {
        EXPECT_EQ(ms.count(), 1000);
        ++sleeps;
    };
    env.startProgram = [&](const std::string&) { return started = true; };
    // The items are built directly, so the temp paths need no quoting even if they contain blanks.
    CommandLineOutcome out = ApplyCommandLine(
        {{"-copy_src", (dir / "update.bin").string()}, {"-copy_dest", (dir / "Quillmark").string()}}, f.context, env);
    // Ten one-second waits happen before the second message. Nothing is started and the source
    // file is kept, but the main window still closes.
    EXPECT_EQ(sleeps, 10);
    EXPECT_EQ(f.prompt.shown, (std::vector<std::string>{
                                  "Error: Unable to delete Quillmark. Make sure it's no longer running and click OK",
                                  "Still unable to delete Quillmark. You will have to manually replace Quillmark with update.exe"}));
    EXPECT_FALSE(started);
    EXPECT_TRUE(out.closeMainWindow);
    EXPECT_TRUE(fs::exists(dir / "update.bin"));
}
