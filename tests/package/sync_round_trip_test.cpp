/*
 * Reads a deposition transcript from XML, writes it as a sync package and reads that package into
 * a fresh working set, then compares the two line by line. It then writes both transcripts as XML
 * and compares what those files read back as. IsolatedSettings and TempDir keep each run's
 * settings and files to itself.
 */
#include <gtest/gtest.h>

#include "package_fixtures.h"
#include "support/file_io.h"
#include "testsupport/temp_dir.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// xml -> sync -> xml keeps pages, lines, texts, speakers, designations and
// line times: the package reads back as the transcript was, and its XML reads
// back as the transcript's own XML does.
void expectSameLines(const Transcript& a, const Transcript& b, const std::string& what)
{
    // ASSERT stops here when the counts differ, so the column checks below only run on lists of
    // equal length.
    ASSERT_EQ(a.lineCount(), b.lineCount()) << what;
    EXPECT_EQ(a.lines.linePage, b.lines.linePage) << what;
    EXPECT_EQ(a.lines.lineNumber, b.lines.lineNumber) << what;
    EXPECT_EQ(a.lines.lineText, b.lines.lineText) << what;
    EXPECT_EQ(a.lines.lineSpeaker, b.lines.lineSpeaker) << what;
    EXPECT_EQ(a.lines.lineDm, b.lines.lineDm) << what;
    EXPECT_EQ(a.lines.lineTime, b.lines.lineTime) << what;
}

void roundTrip(const fs::path& xml)
{
    test::IsolatedSettings settings;
    test::TempDir dir;
    test::OwnedWorkingSet original;
    auto opened = openDepositionXml(original.transcript, xml);
    ASSERT_TRUE(opened) << opened.error().describe();
    // An empty transcript would let every comparison below pass without checking anything.
    ASSERT_GT(original.transcript.lineCount(), 0);

    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", original.set));
    SyncReadOptions options;
    // The log goes into the temporary folder, so reading the package writes nothing outside it.
    options.logPath = dir / "sync_log.txt";
    options.recentFolders = std::vector<fs::path>{};
    test::OwnedWorkingSet package;
    auto read = readSyncPackage(dir / "depo.sync", package.set, options);
    ASSERT_TRUE(read) << read.error().describe();
    expectSameLines(original.transcript, package.transcript, "after the package");

    // Both transcripts go through the same writer and reader, so this compares what the XML format
    // keeps rather than the layout of the source file.
    ASSERT_TRUE(convertToXML(original.transcript, dir / "direct.xml"));
    ASSERT_TRUE(convertToXML(package.transcript, dir / "again.xml"));
    test::OwnedWorkingSet direct;
    test::OwnedWorkingSet again;
    ASSERT_TRUE(openDepositionXml(direct.transcript, dir / "direct.xml"));
    ASSERT_TRUE(openDepositionXml(again.transcript, dir / "again.xml"));
    expectSameLines(direct.transcript, again.transcript, "after xml again");
}

TEST(SyncRoundTripTest, DepositionFixture)
{
    roundTrip(fs::path(QUILLMARK_SOURCE_DIR) / "tests/transcript/data/sample_deposition.xml");
}

TEST(SyncRoundTripTest, SampleDeposition)
{
    const fs::path sample = fs::path(QUILLMARK_SAMPLE_DIR) / "sample.xml";
    // GTEST_SKIP reports the test as skipped, not failed, when the generated sample is absent.
    if (!fs::exists(sample))
        GTEST_SKIP() << "build the sample_data target first";
    roundTrip(sample);
}

}  // namespace
}  // namespace qm
