/*
 * Runs the quillmark-cli binary through a shell against a small sync package and checks its exit
 * codes, its output and the package left on disk. SetUp writes a fresh package for each test,
 * holding the small deposition and one clip named first. cli() runs a command with the documents
 * folder pointed into the scratch directory. records() opens the package as an encrypted zip and
 * returns its first entry's text, so tests can search the written records. The tests cover clip
 * and suppression edits, refused edits, info, convert, concurrent edits and write-protected files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "package/sync_records.h"
#include "package/zip_container.h"
#include "package_fixtures.h"
#include "shell.h"
#include "support/file_io.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The password that encrypts the package's zip entry; records() and the unzip checks both need it.
const std::string kPassword = "lanternkeystones207";

class PackageCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::OwnedWorkingSet w;
        test::fillSmallDeposition(w.transcript);
        ASSERT_TRUE(w.clips.addClip("first", "1:2:1", "1:3:2", -1, -1, -1));
        ASSERT_TRUE(writeSyncPackage(package, w.set));
    }

    // Standard error is merged into standard output, so error messages show up in the output field
    // that the tests search.
    test::ShellResult cli(const std::string& args)
    {
        // Logs go to the scratch documents folder, not the user's.
        return test::runShell("XDG_DOCUMENTS_DIR=" + test::shellQuote((dir / "Documents").string()) + " " +
                              std::string(QUILLMARK_BINARY_DIR) + "/src/cli/quillmark-cli " + args + " 2>&1");
    }

    // Returns an empty string when the package cannot be read or its first entry cannot be
    // decrypted, so any search on the result finds nothing.
    std::string records()
    {
        auto bytes = readFileBytes(package);
        if (!bytes)
            return {};
        auto entry = readFirstZipEntry(*bytes, kPassword);
        return entry ? entry->data : std::string();
    }

    test::TempDir dir;
    // Members are initialized in declaration order, so dir already exists when package and quoted
    // are built from it.
    fs::path package = dir / "depo.sync";
    std::string quoted = test::shellQuote(package.string());
};

TEST_F(PackageCliTest, ClipsAreListedAddedAndRemoved)
{
    auto listed = cli("clips list " + quoted);
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    // Only the part before the first tab is compared, so whatever follows the name and range on
    // that row does not affect the test.
    EXPECT_EQ(listed.output.substr(0, listed.output.find('\t')), "first (1:2:1 - 1:3:2)");

    // The first argument gives a page:line:word range and a label after the comma. The second
    // argument, 1:1-3, has no label, and the listing below shows it named by its expanded range
    // 1:1:1-1:3:2.
    auto added = cli("clips add " + quoted + " '1:2:3-2:1:2, Smith answer' '1:1-3'");
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(added.output, "added 2 clips\n");
    // The batch file uses the 2.1+2.3 range form, CRLF endings and a trailing blank line; the
    // listing must show it read as break (2:1:1 - 2:3:2).
    test::writeText(dir / "batch.txt", "2.1+2.3, break\r\n\r\n");
    auto fromFile = cli("clips add " + quoted + " --file " + test::shellQuote((dir / "batch.txt").string()));
    EXPECT_EQ(fromFile.exitCode, 0) << fromFile.output;

    listed = cli("clips list " + quoted);
    EXPECT_NE(listed.output.find("Smith answer (1:2:3 - 2:1:2)"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("1:1:1-1:3:2 (1:1:1 - 1:3:2)"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("break (2:1:1 - 2:3:2)"), std::string::npos) << listed.output;

    auto removed = cli("clips remove " + quoted + " 'Smith answer'");
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    listed = cli("clips list " + quoted);
    EXPECT_EQ(listed.output.find("Smith answer"), std::string::npos);
    // The package is still an archive every zip tool opens.
    EXPECT_EQ(test::runShell("/usr/bin/unzip -tq -P " + kPassword + " " + quoted + " >/dev/null").exitCode, 0);
}

TEST_F(PackageCliTest, RefusedEditsLeaveThePackageAsItWas)
{
    const std::string before = test::readText(package);
    struct Case {
        std::string args;
        int exitCode;
    };
    // Each case must fail with exit code 2. The cases are a clip spec without a range, a clip name
    // not in the package, an end position past the transcript, a reversed range, unsuppressing an
    // unsuppressed range, no package argument, and a package that does not exist.
    const Case cases[] = {
        {"clips add " + quoted + " 'no clip here'", 2},
        {"clips remove " + quoted + " nobody", 2},
        {"suppress " + quoted + " 1:1:1 9:9:9", 2},
        {"suppress " + quoted + " 1:2:2 1:1:1", 2},
        {"unsuppress " + quoted + " 1:1:1 1:1:2", 2},
        {"clips list", 2},
        {"clips list " + test::shellQuote((dir / "none.sync").string()), 2},
    };
    for (const Case& c : cases) {
        auto result = cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args << "\n" << result.output;
        EXPECT_FALSE(result.output.empty()) << c.args;
    }
    // None of the refused commands may have changed a byte of the package.
    EXPECT_EQ(test::readText(package), before);

    // Cutting 30 bytes off the end leaves a truncated archive, and the message must call it
    // damaged.
    test::writeText(dir / "damaged.sync", before.substr(0, before.size() - 30));
    auto damaged = cli("clips list " + test::shellQuote((dir / "damaged.sync").string()));
    EXPECT_EQ(damaged.exitCode, 2);
    EXPECT_NE(damaged.output.find("damaged"), std::string::npos) << damaged.output;
}

TEST_F(PackageCliTest, SuppressAndUnsuppressByPosition)
{
    auto suppressed = cli("suppress " + quoted + " 2:1:1 2:1:2");
    EXPECT_EQ(suppressed.exitCode, 0) << suppressed.output;
    EXPECT_NE(records().find("redact|_|redaction|_|"), std::string::npos);
    // The region is stored as a redact record; this search checks the trailing fields written for
    // the range 2:1:1 to 2:1:2.
    EXPECT_NE(records().find("|_|2|_|1|_|1|_|2|_|1|_|2\r\n"), std::string::npos) << records();

    // Suppressing a range that is already suppressed is refused with exit code 2.
    auto again = cli("suppress " + quoted + " 2:1:1 2:1:2");
    EXPECT_EQ(again.exitCode, 2);

    auto cleared = cli("unsuppress " + quoted + " 2:1:1 2:1:2");
    EXPECT_EQ(cleared.exitCode, 0) << cleared.output;
    // Unsuppressing the same range leaves no redact record at all.
    EXPECT_EQ(records().find("redact|_|"), std::string::npos);
    // The follow-playback setting is kept as the package had it.
    EXPECT_NE(records().find("setting|_|sync|_|false\r\n"), std::string::npos);
}

TEST_F(PackageCliTest, PositionsPastEveryWordAreRefused)
{
    const std::string before = test::readText(package);
    for (const char* position : {"2:1:2147483647", "2:1:4294967296", "2:1:3", "2:1:0", "2:1:-2147483648"}) {
        auto refused = cli("suppress " + quoted + " " + position + " " + position);
        EXPECT_EQ(refused.exitCode, 2) << position << ": " << refused.output;
        EXPECT_NE(refused.output.find(std::string("no word at ") + position), std::string::npos) << refused.output;
    }
    EXPECT_EQ(test::readText(package), before);
}

TEST_F(PackageCliTest, InfoOfAPackageWithoutLines)
{
    // A default Transcript has no lines, so info must print zero counts and no first spoken line,
    // and the JSON output must show null.
    Transcript empty;
    ASSERT_TRUE(writeTranscriptPackage(empty, dir / "empty.sync"));
    auto info = cli("info " + test::shellQuote((dir / "empty.sync").string()));
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("Lines:              0 (0 timed)"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("First spoken line:  none"), std::string::npos) << info.output;
    auto json = cli("info --json " + test::shellQuote((dir / "empty.sync").string()));
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_NE(json.output.find("\"firstSpokenLine\": null"), std::string::npos) << json.output;
}

TEST_F(PackageCliTest, ConvertRoundTripsXmlThroughAPackage)
{
    // The sample XML is converted to a package, then back to XML, and also straight to XML, so the
    // info reports of the two XML results can be compared.
    const std::string xml = test::shellQuote(std::string(QUILLMARK_SOURCE_DIR) +
                                             "/tests/transcript/data/sample_deposition.xml");
    const std::string sync = test::shellQuote((dir / "converted.sync").string());
    const std::string again = test::shellQuote((dir / "again.xml").string());
    const std::string direct = test::shellQuote((dir / "direct.xml").string());
    ASSERT_EQ(cli("convert " + xml + " " + sync).exitCode, 0);
    EXPECT_EQ(test::runShell("/usr/bin/unzip -tq -P " + kPassword + " " + sync + " >/dev/null").exitCode, 0);
    auto converted = cli("convert " + sync + " " + again);
    ASSERT_EQ(converted.exitCode, 0) << converted.output;
    ASSERT_EQ(cli("convert " + xml + " " + direct).exitCode, 0);
    // The XML written from the package has the pages, lines, times, labels,
    // media and header fields of the XML written directly.
    auto keep = [](const std::string& json) {
        std::string kept;
        for (const char* key : {"\"pages\"", "\"lines\"", "\"timedLines\"", "\"firstSpokenLine\"",
                                "\"questionLines\"", "\"answerLines\"", "\"colloquyLines\"", "\"media\"", "\"header\""}) {
            std::size_t at = json.find(key);
            // find('\n', at) - at stops at the end of the key's line; when there is no newline the
            // length is huge, and substr clamps it to the rest of the string.
            kept += at == std::string::npos ? std::string("missing ") + key : json.substr(at, json.find('\n', at) - at);
            kept += "\n";
        }
        return kept;
    };
    auto infoAgain = cli("info " + again + " --json");
    auto infoDirect = cli("info " + direct + " --json");
    EXPECT_EQ(infoAgain.exitCode, 0);
    EXPECT_EQ(keep(infoAgain.output), keep(infoDirect.output));
}

TEST_F(PackageCliTest, ParallelEditsQueueUpAndLoseNothing)
{
    // Eight edits started at once each read, change and write the package;
    // every one of them must find its change in the end.
    auto runAll = [&](const std::vector<std::string>& edits) {
        std::string script;
        for (const std::string& edit : edits)
            script += "XDG_DOCUMENTS_DIR=" + test::shellQuote((dir / "Documents").string()) + " " +
                      std::string(QUILLMARK_BINARY_DIR) + "/src/cli/quillmark-cli " + edit + " >/dev/null 2>&1 & ";
        return test::runShell(script + "wait").exitCode;
    };
    std::vector<std::string> clipEdits, suppressEdits;
    // Eight distinct single-word positions, one per suppress command, so each command must add its
    // own redact record.
    const char* words[] = {"1:1:1", "1:1:3", "1:2:1", "1:2:3", "1:2:5", "2:1:1", "2:2:1", "2:2:3"};
    for (int i = 1; i <= 8; ++i) {
        clipEdits.push_back("clips add " + quoted + " '1:1-2, parallel " + std::to_string(i) + "'");
        suppressEdits.push_back("suppress " + quoted + " " + words[i - 1] + " " + words[i - 1]);
    }
    ASSERT_EQ(runAll(clipEdits), 0);
    ASSERT_EQ(runAll(suppressEdits), 0);

    const std::string text = records();
    auto count = [&](const std::string& what) {
        int n = 0;
        // Restarting the search at at + 1 also counts occurrences that overlap.
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(count("clip|_|parallel " + std::to_string(i) + "|_|"), 1) << text;
    // The leading newline makes the count include only redact records that begin a line.
    EXPECT_EQ(count("\nredact|_|"), 8) << text;
}

TEST_F(PackageCliTest, ConvertKeepsThePackagesWorkingSet)
{
    // The package needs a suppressed region and non-default view settings, so there are clip,
    // redact and setting records to carry through convert.
    ASSERT_EQ(cli("suppress " + quoted + " 2:1:1 2:1:2").exitCode, 0);
    // A view setting away from its default.
    {
        test::OwnedWorkingSet w;
        SyncReadOptions options;
        options.logPath = fs::path();
        options.recentFolders = std::vector<fs::path>{};
        options.syncSettingAsWritten = true;
        ASSERT_TRUE(readSyncPackage(package, w.set, options));
        w.view.highlightingType = 2;
        w.view.doubleSpaced = true;
        ASSERT_TRUE(writeSyncPackage(package, w.set));
    }
    const std::string before = records();
    // Keeps only clip, redact and setting records, each with its line ending; rfind(prefix, 0) ==
    // 0 is a prefix test.
    auto workingSet = [](const std::string& text) {
        std::string kept;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            std::string record = text.substr(at, end - at + 1);
            if (record.rfind("clip|_|", 0) == 0 || record.rfind("redact|_|", 0) == 0 ||
                record.rfind("setting|_|", 0) == 0)
                kept += record;
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return kept;
    };
    ASSERT_NE(workingSet(before).find("clip|_|first"), std::string::npos) << before;
    ASSERT_NE(workingSet(before).find("redact|_|"), std::string::npos);

    // In place and to another package.
    auto inPlace = cli("convert " + quoted + " " + quoted);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.output;
    EXPECT_EQ(workingSet(records()), workingSet(before));
    const fs::path copy = dir / "copy.sync";
    ASSERT_EQ(cli("convert " + quoted + " " + test::shellQuote(copy.string())).exitCode, 0);
    auto bytes = readFileBytes(copy);
    ASSERT_TRUE(bytes);
    auto entry = readFirstZipEntry(*bytes, kPassword);
    ASSERT_TRUE(entry);
    EXPECT_EQ(workingSet(entry->data), workingSet(before));

    // A format that cannot hold them says what it leaves out.
    auto toXml = cli("convert " + quoted + " " + test::shellQuote((dir / "depo.xml").string()));
    EXPECT_EQ(toXml.exitCode, 0) << toXml.output;
    EXPECT_NE(toXml.output.find("cannot hold 1 clip, 1 suppressed region and the view settings"), std::string::npos)
        << toXml.output;
}

TEST_F(PackageCliTest, WriteProtectedPackageIsRefusedAndKept)
{
    const std::string before = test::readText(package);
    ::chmod(package.c_str(), 0444);
    for (const std::string& edit : {"clips add " + quoted + " '1:1-2, more'", "suppress " + quoted + " 1:1:1 1:1:2",
                                    "convert " + quoted + " " + quoted}) {
        auto result = cli(edit);
        EXPECT_EQ(result.exitCode, 1) << edit << "\n" << result.output;
        EXPECT_NE(result.output.find("write-protected (mode 0444)"), std::string::npos) << result.output;
    }
    // Checking the mode bits as well as the bytes shows that a refused edit neither changes
    // permissions nor replaces the file.
    struct stat st {};
    ::stat(package.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(test::readText(package), before);
}

}  // namespace
}  // namespace qm
