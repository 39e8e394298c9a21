/*
 * Exercises the encrypted sync package end to end. writeSyncPackage zips a working set's records
 * under the password below, and readSyncPackage unzips, parses and loads them into another working
 * set, logging each step and locating media. Each test builds its own working set in a per-test
 * temporary folder and reads back with options that log beside the package and send media prompts
 * to a scripted LocatingPrompt. Several tests build or inspect packages with the system unzip, zip
 * and python3 tools through runShell, so those must be installed. The last test forks a writer and
 * kills it mid-save to check that the previous package survives.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "package/sync_records.h"
#include "package/zip_container.h"
#include "package_fixtures.h"
#include "shell.h"
#include "support/file_io.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::OwnedWorkingSet;

// The password the package is zipped with; outside tools need it to open what writeSyncPackage
// wrote, and tests check that neither the log nor any error message contains it.
const std::string kPassword = "lanternkeystones207";

// Splits the log into lines at each CRLF, the log's line ending. A final CRLF adds no empty line,
// an empty file gives no lines, and a last piece without a CRLF still counts as a line.
std::vector<std::string> logLines(const fs::path& log)
{
    std::vector<std::string> lines;
    std::string text = test::readText(log);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        // Steps over the two CRLF bytes; when no CRLF was found, end is the size, so pos passes it
        // and the loop ends.
        pos = end + 2;
    }
    return lines;
}

// Isolated settings, a fresh temporary folder and a recording prompt are members, so they live for
// the whole test and each test starts from scratch.
class SyncPackageTest : public ::testing::Test {
protected:
    // Read options for tests that expect no interaction. The log goes into the temporary folder,
    // no recent folders are searched for media, and any prompt reaches the recording
    // LocatingPrompt, so a test can assert that nobody was asked.
    SyncReadOptions quietOptions()
    {
        SyncReadOptions options;
        options.logPath = dir / "sync_log.txt";
        options.recentFolders = std::vector<fs::path>{};
        options.prompt = &prompt;
        return options;
    }
    // A working set with media beside the package, a clip and a suppressed region.
    void makeWorkingSet(OwnedWorkingSet& w)
    {
        // The media file only has to exist beside the package; its content is never played.
        test::fillSmallDeposition(w.transcript);
        test::writeText(dir / "part1.mp4", "not really video");
        w.transcript.media.mediaName = {(dir / "part1.mp4").string()};
        w.transcript.media.mediaDuration = {60000};
        ASSERT_TRUE(w.clips.addClip("Smith answer", "2:2:1", "2:3:2", -1, -1, -1));
        w.regions.toggleSuppressSelection(w.transcript, 15, 16);  // "Objection, form."
        // Non-default view settings show that the view travels in the package; followPlayback
        // false shows that reading turns it back on.
        w.view.doubleSpaced = true;
        w.view.highlightingType = 2;
        w.view.followPlayback = false;
    }

    test::IsolatedSettings settings;
    test::TempDir dir;
    test::LocatingPrompt prompt;
};

TEST_F(SyncPackageTest, WrittenPackageReadsBackWithEverythingItHolds)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    auto written = writeSyncPackage(dir / "depo.sync", w.set);
    ASSERT_TRUE(written) << written.error().describe();
    EXPECT_TRUE(written->written);
    // A successful write counts as saving clips and redactions, so both modified flags clear.
    EXPECT_FALSE(w.clips.clipsModified());
    EXPECT_FALSE(w.regions.redactionsModified());

    OwnedWorkingSet r;
    // The leftover line shows that reading replaces the transcript rather than appending to it;
    // the equalities below would fail with an extra line.
    r.transcript.appendLine(9, 9, "left over from an earlier file");
    auto read = readSyncPackage(dir / "depo.sync", r.set, quietOptions());
    ASSERT_TRUE(read) << read.error().describe();

    const Transcript& a = w.transcript;
    const Transcript& b = r.transcript;
    EXPECT_EQ(b.lines.linePage, a.lines.linePage);
    EXPECT_EQ(b.lines.lineNumber, a.lines.lineNumber);
    EXPECT_EQ(b.lines.lineText, a.lines.lineText);
    EXPECT_EQ(b.lines.lineSpeaker, a.lines.lineSpeaker);
    EXPECT_EQ(b.lines.lineDm, a.lines.lineDm);
    EXPECT_EQ(b.lines.lineTime, a.lines.lineTime);
    EXPECT_EQ(b.words.wordTime, a.words.wordTime);
    EXPECT_EQ(b.header.jobId, 7);
    // The transcript's path becomes the package it was read from.
    EXPECT_EQ(b.path, (dir / "depo.sync").string());
    EXPECT_TRUE(b.allCapitals);
    EXPECT_EQ(b.firstSpokenLine, 0);
    // Q/A kinds: the witness's colloquy line and its continuation answer.
    EXPECT_EQ(b.lines.lineKind, (std::vector<char>{0, 'Q', 'A', 'A', 0, 'A', 'A'}));

    ASSERT_EQ(r.clips.clipCount(), 1);
    EXPECT_EQ(r.clips.clip(0).clipName, "Smith answer");
    // The clip is compared both by its text location and by its times.
    EXPECT_EQ(r.clips.clip(0).startText(), w.clips.clip(0).startText());
    EXPECT_EQ(r.clips.clip(0).clipStartTime, w.clips.clip(0).clipStartTime);
    EXPECT_EQ(r.clips.clip(0).clipEndTime, w.clips.clip(0).clipEndTime);
    EXPECT_EQ(r.regions.regions(), w.regions.regions());
    EXPECT_EQ(b.words.wordSuppressed, a.words.wordSuppressed);
    EXPECT_TRUE(b.lines.lineSuppressed[4]);

    ViewSettings expected = w.view;
    expected.followPlayback = true;  // the sync record is there, whatever it says
    EXPECT_EQ(r.view, expected);

    ASSERT_EQ(b.media.mediaCount(), 1);
    EXPECT_EQ(b.media.mediaName[0], (dir / "part1.mp4").string());
    EXPECT_EQ(b.media.mediaDuration[0], 60000);
    EXPECT_EQ(read->currentMediaPath, (dir / "part1.mp4").string());
    // No recorded titles means the media was found beside the package without prompting.
    EXPECT_EQ(prompt.titles.size(), 0u);
}

TEST_F(SyncPackageTest, SaveChecksThatThePackageIsTheOneItRead)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    auto first = writeSyncPackage(dir / "depo.sync", w.set);
    ASSERT_TRUE(first && first->stamp);
    OwnedWorkingSet r;
    auto read = readSyncPackage(dir / "depo.sync", r.set, quietOptions());
    ASSERT_TRUE(read && read->stamp);
    EXPECT_EQ(*read->stamp, *first->stamp);

    // unchangedSince makes the write compare the file on disk with the stamp from the read before
    // replacing it.
    SyncWriteOptions options;
    options.unchangedSince = read->stamp;
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", r.set, options)) << "unchanged: saved";
    // Replaced by another writer since: refused, and that writer's package stays.
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    const std::string theirs = test::readText(dir / "depo.sync");
    // Refused, and the bytes on disk stay exactly those of the other writer.
    EXPECT_FALSE(writeSyncPackage(dir / "depo.sync", r.set, options));
    EXPECT_EQ(test::readText(dir / "depo.sync"), theirs);
}

TEST_F(SyncPackageTest, SyncLogIsRotatedPastOneMegabyte)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    // A log of exactly 1 MiB is enough to be rotated when the next read opens it.
    test::writeText(dir / "sync_log.txt", std::string(1 << 20, 'x'));
    OwnedWorkingSet r;
    ASSERT_TRUE(readSyncPackage(dir / "depo.sync", r.set, quietOptions()));
    // The old log moves whole to the .1 name, and the new log holds only this read's lines,
    // starting with the opening line.
    EXPECT_EQ(fs::file_size(dir / "sync_log.txt.1"), std::uintmax_t(1) << 20);
    EXPECT_LT(fs::file_size(dir / "sync_log.txt"), 4096u);
    EXPECT_EQ(logLines(dir / "sync_log.txt").front(), "Opening sync file: " + (dir / "depo.sync").string());
}

TEST_F(SyncPackageTest, EveryStepIsLogged)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    OwnedWorkingSet r;
    auto options = quietOptions();
    std::vector<std::string> calls;
    // The callbacks record their order: the transcript is displayed before media is opened,
    // matching the last two log lines.
    options.displayTranscript = [&] { calls.push_back("display"); };
    options.openMedia = [&](const MediaList& media) { calls.push_back("open " + media.mediaName[0]); };
    ASSERT_TRUE(readSyncPackage(dir / "depo.sync", r.set, options));
    const std::string media = (dir / "part1.mp4").string();
    // Each stage of a read logs one line, in this order; the media lines name the path found
    // beside the package.
    EXPECT_EQ(logLines(dir / "sync_log.txt"),
              (std::vector<std::string>{"Opening sync file: " + (dir / "depo.sync").string(),
                                        "Opened sync file",
                                        "Acquiring zip item",
                                        "Unzipping zip file",
                                        "Unzipped zip file",
                                        "Initializing transcript",
                                        "Parsing transcript lines",
                                        "Found media name: " + media,
                                        "Located media file: " + media,
                                        "Finished parsing transcript",
                                        "Applying redactions",
                                        "Finding first spoken line",
                                        "Identifying Q/A lines",
                                        "Adding transcript",
                                        "Displaying transcript",
                                        "Starting vantrelized playback"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"display", "open " + media}));
    // The password never appears in the log.
    EXPECT_EQ(test::readText(dir / "sync_log.txt").find(kPassword), std::string::npos);
}

TEST_F(SyncPackageTest, InfoZipAndPythonReadOurPackage)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    // syncRecordsText gives the plain records the package should hold, so the outside tools must
    // extract exactly these bytes.
    const std::string records = syncRecordsText(w.set);
    const std::string path = test::shellQuote((dir / "depo.sync").string());
    // unzip -p writes the decrypted entry to standard output; the package path is shell-quoted so
    // the temporary folder's name cannot split the command.
    auto unzipped = test::runShell("/usr/bin/unzip -P " + kPassword + " -p " + path);
    EXPECT_EQ(unzipped.exitCode, 0);
    EXPECT_EQ(unzipped.output, records);
    // -Z1 lists entry names one per line without the password, showing the package holds a single
    // entry named transcript.txt.
    auto listed = test::runShell("/usr/bin/unzip -Z1 " + path);
    EXPECT_EQ(listed.output, "transcript.txt\n");
    // Python's zipfile reads the same entry with the password given as bytes, and the script
    // writes raw bytes so nothing is re-encoded.
    auto python = test::runShell(
        "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]);"
        " sys.stdout.buffer.write(z.read(\"transcript.txt\", pwd=sys.argv[2].encode()))' " +
        path + " " + kPassword);
    EXPECT_EQ(python.exitCode, 0);
    EXPECT_EQ(python.output, records);
}

TEST_F(SyncPackageTest, PackageMadeByInfoZipFromHandWrittenRecordsOpens)
{
    // Any entry name: the reader takes entry 0.
    test::writeText(dir / "records.txt",
                    "meta|_|job_id|_|12\r\n"
                    "setting|_|sync|_|false\r\n"
                    "setting|_|highlighting|_|3\r\n"
                    "clip|_|break|_|0|_|0|_|1|_|1|_|1|_|1|_|2|_|1\r\n"
                    "redact|_|redaction|_|1100|_|1300|_|1|_|1|_|2|_|1|_|2|_|1\r\n"
                    "tran|_|loc=1:1|_|t=1000|1100|_|pbk=T|_|sp=|_|dm=Q:|_|text=Hello there\r\n"
                    "tran|_|loc=1:2|_|t=1300|1400|_|pbk=T|_|sp=|_|dm=A:|_|text=Hi there|_|ignored\r\n"
                    "tran|_|loc=1:3|_|pbk=T|_|text=no times\r\n");
    // The system zip packs hand-written records with the same password, under the entry name
    // records.txt rather than transcript.txt.
    ASSERT_EQ(test::runShell("cd " + test::shellQuote(dir.path().string()) + " && zip -q -P " + kPassword +
                             " hand.sync records.txt")
                  .exitCode,
              0);
    OwnedWorkingSet r;
    auto read = readSyncPackage(dir / "hand.sync", r.set, quietOptions());
    ASSERT_TRUE(read) << read.error().describe();
    const Transcript& t = r.transcript;
    EXPECT_EQ(t.header.jobId, 12);
    // The sync setting says false, yet followPlayback is on once the record is present.
    EXPECT_TRUE(r.view.followPlayback);
    EXPECT_EQ(r.view.highlightingType, 3);
    // The trailing "ignored" field after text= on the second line is dropped.
    EXPECT_EQ(t.lines.lineText, (std::vector<std::string>{"Hello there", "Hi there", "no times"}));
    // A line without times has no words and the time of the line before.
    EXPECT_EQ(t.lines.lineTime, (std::vector<Ms>{1000, 1300, 1300}));
    EXPECT_EQ(t.wordCount(), 4);
    // End times from the next word; the last keeps none.
    EXPECT_EQ(t.words.wordEndTime, (std::vector<Ms>{1100, 1300, 1400, -1}));
    // The redaction runs from 1100 to 1300, and the words timed 1100 and 1300 are both suppressed,
    // so here both ends count.
    EXPECT_EQ(t.words.wordSuppressed, (std::vector<std::uint8_t>{0, 1, 1, 0}));
    EXPECT_EQ(r.clips.clipCount(), 1);
    EXPECT_EQ(r.clips.clip(0).clipName, "break");
    EXPECT_EQ(r.regions.size(), 1);
}

TEST_F(SyncPackageTest, UnreadablePackagesLeaveAnEmptyWorkingSet)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    ASSERT_TRUE(writeSyncPackage(dir / "good.sync", w.set));
    // The bytes of a valid package, from which truncated and damaged copies are made.
    auto good = readFileBytes(dir / "good.sync");
    ASSERT_TRUE(good);
    test::writeText(dir / "records.txt", "tran|_|text=x\r\n");
    ASSERT_EQ(test::runShell("cd " + test::shellQuote(dir.path().string()) +
                             " && zip -q -P otherpassword other.sync records.txt")
                  .exitCode,
              0);
    // Half the bytes loses the zip's central directory, which sits at the end, so the file no
    // longer reads as a zip.
    test::writeText(dir / "truncated.sync", good->substr(0, good->size() / 2));
    std::string flipped = *good;
    // Corrupts one byte in the middle of the file while the zip structure at the end stays intact,
    // so the archive opens but its contents fail.
    flipped[flipped.size() / 2] ^= 0x40;
    test::writeText(dir / "damaged.sync", flipped);
    // Plain records that were never zipped.
    test::writeText(dir / "text.sync", "meta|_|job_id|_|1\r\n");

    struct Case {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"missing.sync", "Cannot open the file"},
        {"truncated.sync", "The package is not a zip archive, or it is damaged."},
        {"damaged.sync", "The package is damaged"},
        {"other.sync", "The package is protected by another password."},
        {"text.sync", "The package is not a zip archive, or it is damaged."},
    };
    // Each target starts filled with lines and a clip, so an empty working set after the failure
    // shows that a failed read clears what was there.
    for (const Case& c : cases) {
        OwnedWorkingSet r;
        test::fillSmallDeposition(r.transcript);
        ASSERT_TRUE(r.clips.addClip("old", "1:1", "1:2", -1, -1, -1));
        auto read = readSyncPackage(dir / c.file, r.set, quietOptions());
        ASSERT_FALSE(read) << c.file;
        EXPECT_NE(read.error().message.find(c.message), std::string::npos) << c.file << ": " << read.error().message;
        // No error message reveals the password.
        EXPECT_EQ(read.error().message.find(kPassword), std::string::npos);
        EXPECT_EQ(r.transcript.lineCount(), 0) << c.file;
        EXPECT_EQ(r.transcript.wordCount(), 0) << c.file;
        EXPECT_EQ(r.clips.clipCount(), 0) << c.file;
    }
}

TEST_F(SyncPackageTest, PackagesWithoutLinesReadAsEmptyTranscripts)
{
    Transcript empty;
    // A package written from a transcript with no lines.
    ASSERT_TRUE(writeTranscriptPackage(empty, dir / "empty.sync"));
    // A zip whose first entry is something else than the records.
    test::writeText(dir / "picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    ASSERT_EQ(test::runShell("cd " + test::shellQuote(dir.path().string()) +
                             " && zip -q -P " + kPassword + " other.sync picture.png")
                  .exitCode,
              0);
    // Neither package yields lines, yet both read successfully; with no lines, the first spoken
    // line and word are -1.
    for (const char* file : {"empty.sync", "other.sync"}) {
        OwnedWorkingSet r;
        auto read = readSyncPackage(dir / file, r.set, quietOptions());
        ASSERT_TRUE(read) << read.error().describe();
        EXPECT_EQ(r.transcript.lineCount(), 0) << file;
        EXPECT_EQ(r.transcript.firstSpokenLine, -1) << file;
        EXPECT_EQ(r.transcript.firstSpokenWord, -1) << file;
    }
}

TEST_F(SyncPackageTest, PackagesPastWhatATranscriptCanHoldAreRefused)
{
    // An entry that claims more than the records of the largest transcript
    // is refused before it is inflated; so is a record past its length.
    OwnedWorkingSet w;
    makeWorkingSet(w);
    ASSERT_TRUE(writeSyncPackage(dir / "good.sync", w.set));
    std::string claims = test::readText(dir / "good.sync");
    // The offsets point at the uncompressed-size field of the zip local header (22 bytes after its
    // signature) and of the central directory entry (24 bytes after). Both are set, little-endian,
    // to one byte over the limit.
    for (std::size_t at : {claims.find("PK\x03\x04") + 22, claims.find("PK\x01\x02") + 24})
        for (int k = 0; k < 4; ++k)
            claims[at + std::size_t(k)] = char(((kMaxSyncRecordsSize + 1) >> (8 * k)) & 0xff);
    test::writeText(dir / "claims.sync", claims);
    // The entry itself is small, but its only record, with "tran|_|text=" in front, is longer than
    // a record may be.
    auto longRecord = makeEncryptedZip("transcript.txt", "tran|_|text=" + std::string(kMaxSyncRecordLength, 'a'), kPassword);
    ASSERT_TRUE(longRecord);
    test::writeText(dir / "long.sync", *longRecord);

    struct Case {
        const char* file;
        std::string message;
    } cases[] = {
        {"claims.sync", "more than a package may hold (" + std::to_string(kMaxSyncRecordsSize) + " bytes)"},
        {"long.sync", "Record 1 is longer than 1 MB"},
    };
    for (const Case& c : cases) {
        OwnedWorkingSet r;
        auto read = readSyncPackage(dir / c.file, r.set, quietOptions());
        ASSERT_FALSE(read) << c.file;
        EXPECT_NE(read.error().message.find(c.message), std::string::npos) << read.error().message;
        EXPECT_EQ(r.transcript.lineCount(), 0);
    }

    // The writer refuses what the reader would refuse, and leaves the old file.
    OwnedWorkingSet big;
    // One line whose text alone reaches the record length limit, so its record passes it.
    big.transcript.appendLine(1, 1, std::string(kMaxSyncRecordLength, 'a'));
    auto written = writeSyncPackage(dir / "good.sync", big.set);
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("longer than 1 MB"), std::string::npos) << written.error().message;
    // Reading good.sync back afterwards shows that the refused write left it as it was.
    EXPECT_TRUE(readSyncPackage(dir / "good.sync", w.set, quietOptions()));
}

TEST_F(SyncPackageTest, MovedPackageFindsItsMediaWithoutAsking)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    fs::create_directories(dir / "old");
    test::writeText(dir / "old" / "part2.wav", "audio");
    // A second media file stored under old, which is removed after the move.
    w.transcript.media.mediaName.push_back((dir / "old" / "part2.wav").string());
    w.transcript.media.mediaDuration.push_back(5000);
    ASSERT_TRUE(writeSyncPackage(dir / "old" / "depo.sync", w.set));

    // Package and media move together into another folder.
    fs::create_directories(dir / "new");
    fs::rename(dir / "old" / "depo.sync", dir / "new" / "depo.sync");
    fs::rename(dir / "old" / "part2.wav", dir / "new" / "part2.wav");
    fs::rename(dir / "part1.mp4", dir / "new" / "part1.mp4");
    // Nothing remains at the stored paths, so only the package's own folder can lead to the media.
    fs::remove_all(dir / "old");

    OwnedWorkingSet r;
    auto read = readSyncPackage(dir / "new" / "depo.sync", r.set, quietOptions());
    ASSERT_TRUE(read);
    EXPECT_EQ(r.transcript.media.mediaName,
              (std::vector<std::string>{(dir / "new" / "part1.mp4").string(), (dir / "new" / "part2.wav").string()}));
    // mediaFound reports each file as located; mediaReferences keep the path stored in the
    // package, while mediaName holds where it was found.
    EXPECT_EQ(read->mediaFound, (std::vector<bool>{true, true}));
    EXPECT_EQ(read->mediaReferences[1], (dir / "old" / "part2.wav").string());
    EXPECT_TRUE(prompt.titles.empty());
}

TEST_F(SyncPackageTest, MediaCandidatesInOrderThenTheUser)
{
    // Stored paths from another computer; the package lies in a/b/c.
    const fs::path folder = dir / "a" / "b" / "c";
    fs::create_directories(folder);
    fs::create_directories(dir / "recent");
    fs::create_directories(dir / "chosen");
    // up1 lies one folder above the package's folder and up2 two above, so each is found by
    // climbing.
    test::writeText(dir / "a" / "b" / "up1.mp3", "x");
    test::writeText(dir / "a" / "up2.mp3", "x");
    test::writeText(dir / "recent" / "recent.mp3", "x");
    test::writeText(dir / "chosen" / "asked.mp3", "x");
    // earlier.mp3 sits in the folder the user picks for asked.mp3, and is found there without a
    // prompt once that folder has been chosen.
    test::writeText(dir / "chosen" / "earlier.mp3", "x");
    test::writeText(dir / "chosen" / "notes.txt", "x");
    std::string records;
    for (const char* name : {"up1.mp3", "up2.mp3", "recent.mp3", "asked.mp3", "earlier.mp3", "refused.mp3",
                             "cancelled.mp3"})
        records += std::string("media|_|C:\\Depos\\Smith\\") + name + "|_|dur=1000|_|start=1:1|_|end=1:1\r\n";
    records += "tran|_|loc=1:1|_|t=5|_|text=a\r\n";

    // Answers in turn: a media file for asked.mp3, a text file for refused.mp3 that is turned down
    // as non-media, and a cancel for cancelled.mp3.
    prompt.answers = {dir / "chosen" / "asked.mp3", dir / "chosen" / "notes.txt", std::nullopt};
    auto options = quietOptions();
    // recent.mp3 is found in this recent folder after the folders above the package have been
    // searched.
    options.recentFolders = std::vector<fs::path>{dir / "recent"};
    OwnedWorkingSet r;
    // loadSyncRecords takes the records text directly, with no zip; the package path gives the
    // folder to search from.
    auto read = loadSyncRecords(records, folder / "depo.sync", r.set, options);
    ASSERT_TRUE(read);
    // Files never located keep their stored Windows path.
    EXPECT_EQ(r.transcript.media.mediaName,
              (std::vector<std::string>{(dir / "a" / "b" / "up1.mp3").string(), (dir / "a" / "up2.mp3").string(),
                                        (dir / "recent" / "recent.mp3").string(),
                                        (dir / "chosen" / "asked.mp3").string(),
                                        (dir / "chosen" / "earlier.mp3").string(), "C:\\Depos\\Smith\\refused.mp3",
                                        "C:\\Depos\\Smith\\cancelled.mp3"}));
    EXPECT_EQ(read->mediaFound, (std::vector<bool>{true, true, true, true, true, false, false}));
    // Three prompts, for asked, refused and cancelled; the other four came from folders.
    ASSERT_EQ(prompt.titles.size(), 3u);
    EXPECT_EQ(prompt.titles[0], "PLEASE LOCATE:   asked.mp3   to view video in playback");
    EXPECT_EQ(prompt.filters[0].substr(0, 18), "Media Files|*.mpg;");
    EXPECT_EQ(prompt.filters[0].substr(prompt.filters[0].size() - 16), "|All files|*.*||");
    auto log = logLines(dir / "sync_log.txt");
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "User specified non-media file ( " + (dir / "chosen" / "notes.txt").string() +
                            "), reverting to: C:\\Depos\\Smith\\refused.mp3"),
              log.end());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Media file not found, prompting user for location"), 3);
}

TEST_F(SyncPackageTest, MediaReferencesOpenOnlyLocalFilesFromThePackagesFolder)
{
    // The current folder holds decoys of the same names; the package is elsewhere.
    const fs::path cwd = dir / "cwd", folder = dir / "package";
    fs::create_directories(cwd / "media");
    fs::create_directories(folder / "media");
    test::writeText(cwd / "media" / "rel.mp4", "decoy");
    test::writeText(cwd / "gone.mp4", "decoy");
    test::writeText(folder / "media" / "rel.mp4", "right");
    test::writeText(folder / "local.mp4", "right");
    test::writeText(dir / "absolute.mp4", "right");
    struct Case {
        std::string stored;
        fs::path expected;
        bool found;
    };
    // Relative references resolve against the package's folder, not the working directory. An http
    // or https reference keeps only its file name, an rtsp: reference without slashes stays a
    // relative name, and absolute paths are used as stored.
    const Case cases[] = {
        {"media/rel.mp4", folder / "media" / "rel.mp4", true},
        {"gone.mp4", folder / "gone.mp4", false},
        {"http://example.invalid/local.mp4", folder / "local.mp4", true},
        {"https://example.invalid/x/remote.mp4", folder / "remote.mp4", false},
        {"rtsp:remote.mp4", folder / "rtsp:remote.mp4", false},
        {(dir / "absolute.mp4").string(), dir / "absolute.mp4", true},
        {"C:\\Depos\\gone.mp4", "C:\\Depos\\gone.mp4", false},
    };
    std::string records;
    for (const Case& c : cases)
        records += "media|_|" + c.stored + "|_|dur=1000|_|start=1:1|_|end=1:1\r\n";
    records += "tran|_|loc=1:1|_|t=5|_|text=a\r\n";

    const fs::path before = fs::current_path();
    // The working directory moves into the decoy folder and is restored right after the call,
    // before any assertion can return early.
    fs::current_path(cwd);
    OwnedWorkingSet r;
    auto options = quietOptions();
    // With no prompt, media that are not found are not asked for and keep the expected path.
    options.prompt = nullptr;
    auto read = loadSyncRecords(records, folder / "depo.sync", r.set, options);
    fs::current_path(before);
    ASSERT_TRUE(read);
    ASSERT_EQ(r.transcript.media.mediaCount(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(r.transcript.media.mediaName[i], cases[i].expected.string()) << cases[i].stored;
        EXPECT_EQ(read->mediaFound[i], cases[i].found) << cases[i].stored;
        EXPECT_EQ(read->mediaReferences[i], cases[i].stored);
    }
}

TEST_F(SyncPackageTest, LegacyWindows1252RecordsReadAsUtf8)
{
    OwnedWorkingSet r;
    // The speaker and text bytes are not UTF-8; they come out as their Windows-1252 characters
    // encoded in UTF-8.
    ASSERT_TRUE(loadSyncRecords("tran|_|t=1|_|sp=MR. M\xdcLLER:|_|text=Caf\xe9 \x93Noir\x94\r\n", dir / "x.sync", r.set,
                                quietOptions()));
    EXPECT_EQ(r.transcript.lines.lineSpeaker[0], "MR. M\u00dcLLER:");
    EXPECT_EQ(r.transcript.lines.lineText[0], "Caf\u00e9 \u201cNoir\u201d");
}

TEST_F(SyncPackageTest, MediaLengthsStayOnTheTimeline)
{
    OwnedWorkingSet r;
    auto read = loadSyncRecords("media|_|/a.mp4|_|dur=-5\r\n"
                                "media|_|/b.mp4|_|dur=2147483000\r\n"
                                "media|_|/c.mp4|_|dur=2147483647\r\n"
                                "tran|_|t=1|_|text=a\r\n",
                                dir / "x.sync", r.set, quietOptions());
    ASSERT_TRUE(read);
    // A negative length becomes 0, and each length is cut so the running total stays within the
    // int32 maximum: 0 + 2147483000 leaves room for only 647 of the last one.
    EXPECT_EQ(r.transcript.media.mediaDuration, (std::vector<Ms>{0, 2147483000, 647}));
    EXPECT_EQ(r.transcript.totalMediaDuration(), 2147483647);
}

TEST_F(SyncPackageTest, ZeroTimesAfterTheFirstTimedLineAreFilledFromWhatFollows)
{
    OwnedWorkingSet r;
    auto read = loadSyncRecords("tran|_|loc=1:1|_|t=0|0|_|text=a b\r\n"
                                "tran|_|loc=1:2|_|t=100|0|300|_|text=c d e\r\n"
                                "tran|_|loc=1:3|_|t=400|0|_|text=f g\r\n",
                                dir / "x.sync", r.set, quietOptions());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->firstTimedLine, 1);
    // Word 3 (0) takes 300 from word 4; word 5's end takes word 6's 0 and the
    // last word "after the last" 0. The first timed line's first word is left.
    EXPECT_EQ(r.transcript.words.wordTime, (std::vector<Ms>{0, 0, 100, 300, 300, 400, 0}));
    // c's end is 0 because it comes from d's time as stored, not the 300 that d is filled with.
    EXPECT_EQ(r.transcript.words.wordEndTime, (std::vector<Ms>{0, 100, 0, 300, 400, 0, -1}));
}

TEST_F(SyncPackageTest, ModifiedTimestampsAreFilledAndOrderedBeforeWriting)
{
    OwnedWorkingSet w;
    makeWorkingSet(w);
    w.transcript.lines.lineTime[3] = kNoTime;  // the inserted line lost its stamp
    SyncWriteOptions options;
    options.timestampsModified = true;
    auto written = writeSyncPackage(dir / "depo.sync", w.set, options);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->passesRun);
    EXPECT_GT(w.transcript.lines.lineTime[3], 0);

    // Without timestampsModified the passes are skipped.
    auto unmodified = writeSyncPackage(dir / "depo.sync", w.set);
    ASSERT_TRUE(unmodified);
    EXPECT_FALSE(unmodified->passesRun);
}

TEST_F(SyncPackageTest, ReadOnlyFolderAsksForAnotherPath)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root can write into read-only folders";
    OwnedWorkingSet w;
    makeWorkingSet(w);
    // Mode 0555 lets the folder be listed but not written, so saving into it fails.
    fs::create_directories(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    SyncWriteOptions options;
    options.prompt = &prompt;
    std::vector<std::string> asked;
    // The first choice is cancelled and the second picks other.sync, so the two saves cover both
    // outcomes.
    options.chooseSavePath = [&](const std::string& filter, const std::string& ext) -> std::optional<fs::path> {
        asked.push_back(filter + " " + ext);
        return asked.size() == 1 ? std::optional<fs::path>() : std::optional<fs::path>(dir / "other.sync");
    };
    auto cancelled = writeSyncPackage(dir / "locked" / "depo.sync", w.set, options);
    // A cancelled choice is still a successful call, with written false.
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(cancelled->written);
    auto elsewhere = writeSyncPackage(dir / "locked" / "depo.sync", w.set, options);
    ::chmod((dir / "locked").c_str(), 0755);
    // Write permission was restored right after the second save and before any assertion could
    // return, so the temporary folder can be removed.
    ASSERT_TRUE(elsewhere);
    EXPECT_TRUE(elsewhere->written);
    EXPECT_EQ(elsewhere->path, dir / "other.sync");
    // Each choice is offered the sync file filter and extension.
    EXPECT_EQ(asked, (std::vector<std::string>{"Sync Files|*.sync|| sync", "Sync Files|*.sync|| sync"}));
    EXPECT_NE(prompt.lastMessage.find("is a read-only directory. Try saving again to a different directory"),
              std::string::npos);
}

TEST_F(SyncPackageTest, KilledSaveLeavesThePreviousPackage)
{
    // A large working set, so that a save takes long enough to be interrupted.
    OwnedWorkingSet w;
    for (int i = 0; i < 20000; ++i) {
        int line = w.transcript.appendLine(i / 25 + 1, i % 25 + 1, "Counsel asked the witness a long question here");
        // A line's first word is the index the next appended word will get.
        w.transcript.lines.lineFirstWord[std::size_t(line)] = w.transcript.wordCount();
        for (int k = 0; k < 8; ++k)
            w.transcript.appendWord("w", i * 3000 + k * 300);
        w.transcript.lines.lineTime[std::size_t(line)] = i * 3000;
    }
    // The previous package that every killed save must leave readable.
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));

    // Four kills, at 20, 57, 94 and 131 ms after the fork, land at different points of a save.
    for (int attempt = 0; attempt < 4; ++attempt) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            w.transcript.lines.lineText[0] = "changed " + std::to_string(attempt);
            for (;;)
                (void)writeSyncPackage(dir / "depo.sync", w.set);
        }
        ::usleep(useconds_t(20000 + attempt * 37000));
        ::kill(child, SIGKILL);
        // waitpid reaps the killed child before its package is read.
        int status = 0;
        ::waitpid(child, &status, 0);

        OwnedWorkingSet r;
        // Whenever the kill struck, the package must read whole, old or new, with all 20000 lines.
        auto read = readSyncPackage(dir / "depo.sync", r.set, quietOptions());
        ASSERT_TRUE(read) << "attempt " << attempt << ": " << read.error().describe();
        EXPECT_EQ(r.transcript.lineCount(), 20000);

        // The killed writer's lock went with it, and the next save clears the
        // temporary it left behind.
        ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
        // No file with .tmp in its name may remain in the folder.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
                << "attempt " << attempt << ": " << entry.path();
    }
}

}  // namespace
}  // namespace qm
