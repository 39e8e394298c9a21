// Reading a transcript never changes the file read, and a file that is not a
// regular file is refused at once instead of blocking the reader.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "formats_test_util.h"
#include "testsupport/temp_dir.h"
#include "timestamps/format_loaders.h"
#include "transcript/ptf_format.h"
#include "app/transcript_formats.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The state of one file that is compared before and after a read: its bytes, its last write time,
// and whether the entry is a symbolic link. The defaulted equality compares all three, so a
// rewrite with identical bytes still shows up as a changed time.
struct Snapshot {
    std::string bytes;
    fs::file_time_type mtime;
    bool symlink;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Maps each entry's file name in dir, without recursing, to its Snapshot. For a link, readText and
// last_write_time follow it to its target, while symlink_status looks at the link itself. The flag
// therefore stays true only while the entry is still a link.
std::map<std::string, Snapshot> snapshot(const fs::path& dir)
{
    std::map<std::string, Snapshot> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const fs::path& p = entry.path();
        files[p.filename().string()] = {test::readText(p), fs::last_write_time(p), fs::is_symlink(fs::symlink_status(p))};
    }
    return files;
}

// A PTF and its VID whose line times hold the legacy punctuation bytes
// (0x93 = 147 ms, 0x85 0x91 = 37253 ms): binary data that must stay as it is.
void writeLegacyPtfPair(const fs::path& dir)
{
    // Three lines on page 1 at line times 100, 200 and 300. Their texts hold single non-ASCII
    // bytes that a reader has to mend.
    Transcript t = test::makeTranscript({{1, 1, 100, "Q. He said \x93yes\x94 at 1\xBD past."},
                                         {1, 2, 200, "A. I recall it\x85"},
                                         {1, 3, 300, "A. Nothing more."}});
    const Ms ends[] = {147, 37253, 0x9394};
    for (int i = 0; i < 3; ++i) {
        int last = (i + 1 < 3 ? t.lines.lineFirstWord[i + 1] : t.wordCount()) - 1;
        t.words.wordEndTime[last] = ends[i];
    }
    // A failing ASSERT here only leaves this helper, not the test that called it. The check that
    // follows makes sure at least one byte 0x93 really lands in the VID, so readers of the pair
    // meet it.
    ASSERT_TRUE(writePTF(t, dir / "depo.ptf"));
    ASSERT_NE(test::readText(dir / "depo.vid").find('\x93'), std::string::npos);
}

// One format to read. make writes every file the case needs into the given folder, so the PTF and
// VID entries share writeLegacyPtfPair and differ only in which file is opened.
struct Input {
    std::string file;  // the file opened
    std::function<void(const fs::path&)> make;
    std::string expectedText;  // a line's text once read (legacy bytes mended)
};

// The XML, the plain text, and the PTF/VID pair opened through either member all carry the same
// legacy bytes in a line. All four are expected to yield the same mended text.
std::vector<Input> legacyInputs()
{
    return {
        {"depo.xml",
         [](const fs::path& dir) {
             test::writeText(dir / "depo.xml",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DEPOSITION>\r\n"
                             "<PAGE pbk=\"T\" T=\"0\" n=\"1\" a=\"1\">\r\n"
                             "<LINE pbk=\"T\" T=\"100\" n=\"1\"> He said \x93yes\x94 at 1\xBD past.</LINE>\r\n"
                             "</PAGE>\r\n</DEPOSITION>\r\n");
         },
         "He said \"yes\" at 11/2 past."},
        {"depo.txt",
         [](const fs::path& dir) {
             test::writeText(dir / "depo.txt", "1  He said \x93yes\x94 at 1\xBD past.\n2  more\n3  end\n");
         },
         "He said \"yes\" at 11/2 past."},
        {"depo.ptf", writeLegacyPtfPair, "He said \"yes\" at 11/2 past."},
        {"depo.vid", writeLegacyPtfPair, "He said \"yes\" at 11/2 past."},
    };
}

// A substring match, so leading blanks or other text around the line still pass. A transcript with
// no lines gives false.
bool anyLineHolds(const Transcript& t, const std::string& text)
{
    for (const std::string& line : t.lines.lineText)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(ReadingSafety, ReadingNeverChangesTheFile)
{
    // Every way a file can be reached: as it is, write-protected, through a
    // symbolic link, inside a write-protected folder.
    enum class Way { Plain, ReadOnlyFile, Symlink, ReadOnlyFolder };
    // Four inputs read in four ways gives 16 runs. Each run gets a fresh TempDir, so permissions
    // and links from one run never reach the next.
    for (const Input& input : legacyInputs()) {
        for (Way way : {Way::Plain, Way::ReadOnlyFile, Way::Symlink, Way::ReadOnlyFolder}) {
            // Failures are labelled with the file and the Way as an integer: 0 Plain, 1
            // ReadOnlyFile, 2 Symlink, 3 ReadOnlyFolder.
            SCOPED_TRACE(input.file + " way " + std::to_string(int(way)));
            test::TempDir root;
            fs::path dir = root / "files";
            fs::create_directory(dir);
            input.make(dir);
            fs::path open = dir / input.file;
            // Every file in the folder is protected, including the VID next to a PTF. A reader
            // that rewrote either companion would then fail or leave a visible change.
            if (way == Way::ReadOnlyFile)
                for (const auto& entry : fs::directory_iterator(dir))
                    fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            // Links are made for every file, so the companion of the opened link is found beside
            // it by name. The real files stay in dir, which is what the snapshot checks.
            if (way == Way::Symlink) {
                fs::path links = root / "links";
                fs::create_directory(links);
                for (const auto& entry : fs::directory_iterator(dir))
                    fs::create_symlink(entry.path(), links / entry.path().filename());
                open = links / input.file;
            }
            // Both snapshots are taken after the file permissions and links are in place, so only
            // the read itself is measured. For the other ways, linksBefore is just a copy of
            // before and is never compared.
            auto before = snapshot(dir);
            auto linksBefore = way == Way::Symlink ? snapshot(root / "links") : before;
            // Applied after the snapshots because it leaves only owner read and search. Files can
            // still be opened and listed, but nothing can be created, renamed or removed in the
            // folder.
            if (way == Way::ReadOnlyFolder)
                fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);

            Transcript t;
            auto loaded = loadTranscriptFile(t, open);
            // Restored before any ASSERT can return early, so TempDir can still clean up. The mode
            // is not part of a Snapshot, so this does not affect the comparison below.
            fs::permissions(dir, fs::perms::owner_all);
            ASSERT_TRUE(loaded) << loaded.error().describe();
            EXPECT_TRUE(anyLineHolds(t, input.expectedText));
            // Equal maps mean no extra or missing names (no leftover side files), and the same
            // bytes, times and link status for every file.
            EXPECT_EQ(snapshot(dir), before);
            if (way == Way::Symlink) {
                // The links must still be links to the same content, not regular files put in
                // their place.
                EXPECT_EQ(snapshot(root / "links"), linksBefore);
            }
        }
    }
}

// Goes through loadPtfTranscript directly. The segment times read must match an independent parse
// of the same VID bytes, with no warnings, and the file must be unchanged afterwards.
TEST(ReadingSafety, VidTimesHoldingLegacyBytesAreKept)
{
    test::TempDir dir;
    writeLegacyPtfPair(dir.path());
    const std::string vidBefore = test::readText(dir / "depo.vid");
    Transcript t;
    auto loaded = loadPtfTranscript(t, dir / "depo.vid");
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_TRUE(loaded->warnings.empty());
    ASSERT_TRUE(loaded->vid);
    VidFile expected = parseVidBytes(vidBefore, 1);
    ASSERT_EQ(loaded->vid->segments.size(), expected.segments.size());
    for (std::size_t k = 0; k < expected.segments.size(); ++k)
        EXPECT_EQ(loaded->vid->segments[k].times, expected.segments[k].times);
    EXPECT_EQ(test::readText(dir / "depo.vid"), vidBefore);
}

TEST(ReadingSafety, SpecialFilesAreRefusedWithoutWaiting)
{
    test::TempDir dir;
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string message;
    } cases[] = {
        {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "named pipe"},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, "folder"},
        {"device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, "device"},
    };
    // Three kinds of entry times six extensions gives 18 distinct paths in one folder, so each
    // format's loader meets each kind.
    for (const Case& c : cases) {
        for (const char* ext : {"xml", "txt", "ptf", "vid", "sync", "ml"}) {
            fs::path path = dir / (c.name + "." + ext);
            // The device case is a link to /dev/null, so the refusal has to come from what the
            // path resolves to, not from the link entry itself. An ASSERT inside the lambda leaves
            // only the lambda.
            c.make(path);
            // A pipe without a writer would block an ordinary open for ever.
            Transcript t;
            auto loaded = loadTranscriptFile(t, path);
            ASSERT_FALSE(loaded) << path;
            // The error text must name the kind of entry, not merely report a failure.
            EXPECT_NE(loaded.error().describe().find(c.message), std::string::npos) << loaded.error().describe();
        }
    }
}

}  // namespace
}  // namespace qm
