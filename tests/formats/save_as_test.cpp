/*
 * Tests the save-as layer: the file-dialog filter string, how a writer is picked from a path and a
 * filter index, and the proposed save name. It also checks which formats write files, which report
 * "not supported", and which write nothing, along with the read-only folder message. The last test
 * kills a child process that is saving in a loop, then checks that the target holds either the old
 * bytes or the complete new ones.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "formats_test_util.h"
#include "testsupport/temp_dir.h"
#include "transcript/ptf_format.h"
#include "app/save_as.h"
#include "transcript/transcript_writers.h"

namespace qm {
namespace {

using test::makeTranscript;
namespace fs = std::filesystem;

// Two lines on page 1 at 0 and 1000 ms. The second carries the Q: designation.
Transcript smallTranscript()
{
    return makeTranscript({{1, 1, 0, " Hello there."}, {1, 2, 1000, " Second line.", "Q:"}});
}

TEST(SaveAs, FilterString)
{
    // Description/pattern pairs separated by '|' and ending in "||". A pair's position is the
    // filter index used below: 1 ASCII, 2 Vantrel XML, 5 PTF/VID, 7 and 8 SAMI, 12 Answers, 13
    // Sync.
    EXPECT_EQ(saveAsFilterString(),
              "ASCII|*.txt|Vantrel XML|*.xml|RealLegal XML|*.xml|AMICUS|*.ami|PTF/VID|*.ptf|"
              "Sanction Transcript Database (.mdb)|*.mdb|SAMI (1-line)|*.smi|SAMI (3-line)|*.smi|"
              "Marker List|*.ml|Settings|*.set|Case|*.cas|Answers|*.txt|Sync|*.sync||");
}

// The extension decides when only one writer takes it. The filter index only chooses among writers
// that share an extension, so .xml with 3 gives RealLegalXml. An index that does not match falls
// back: .xml with 12 gives DepositionXml, and .smi with 1 gives three-line SAMI. Extension case is
// ignored, .ctx resolves with no filter entry, and .mdb, unknown extensions and no extension give
// no row.
TEST(SaveAs, TablePicksTheWriterByExtensionThenFilterIndex)
{
    struct Case {
        const char* path;
        int filterIndex;
        std::optional<SaveFormat> format;
    } cases[] = {
        {"/d/depo.txt", 12, SaveFormat::AnswersText},
        {"/d/depo.txt", 1, SaveFormat::PlainText},
        {"/d/depo.TXT", 0, SaveFormat::PlainText},
        {"/d/depo.xml", 3, SaveFormat::RealLegalXml},
        {"/d/depo.xml", 2, SaveFormat::DepositionXml},
        {"/d/depo.xml", 12, SaveFormat::DepositionXml},
        {"/d/depo.ami", 1, SaveFormat::Amicus},
        {"/d/depo.ptf", 9, SaveFormat::PtfVid},
        {"/d/depo.sync", 13, SaveFormat::Sync},
        {"/d/depo.smi", 7, SaveFormat::SamiOneLine},
        {"/d/depo.smi", 8, SaveFormat::SamiThreeLine},
        {"/d/depo.smi", 1, SaveFormat::SamiThreeLine},
        {"/d/depo.ml", 9, SaveFormat::MarkerList},
        {"/d/depo.set", 10, SaveFormat::Settings},
        {"/d/depo.cas", 11, SaveFormat::Case},
        {"/d/depo.ctx", 1, SaveFormat::Ctx},
        {"/d/depo.mdb", 6, std::nullopt},
        {"/d/depo.doc", 1, std::nullopt},
        {"/d/depo", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const SaveAsRow* row = findSaveAsRow(c.path, c.filterIndex);
        // A row must exist exactly when a format is expected.
        ASSERT_EQ(row != nullptr, c.format.has_value()) << c.path;
        if (row) {
            EXPECT_EQ(row->format, *c.format) << c.path << " " << c.filterIndex;
        }
    }
}

TEST(SaveAs, ProposedName)
{
    // The "_p" suffix is added only once, and the extension becomes .xml even when the source is a
    // .ptf. false keeps the path as it is, and an empty path gives an empty path.
    EXPECT_EQ(proposedSaveName("/d/depo.xml", true), fs::path("/d/depo_p.xml"));
    EXPECT_EQ(proposedSaveName("/d/depo_p.xml", true), fs::path("/d/depo_p.xml"));
    EXPECT_EQ(proposedSaveName("/d/depo.ptf", true), fs::path("/d/depo_p.xml"));
    EXPECT_EQ(proposedSaveName("/d/depo.xml", false), fs::path("/d/depo.xml"));
    EXPECT_EQ(proposedSaveName("", true), fs::path());
}

TEST(SaveAs, WritersThatWriteFiles)
{
    test::TempDir dir;
    Transcript t = smallTranscript();
    // Pointing the transcript at an .xml path is what makes a text save report xmlSavedAsText.
    t.path = (dir / "depo.xml").string();

    auto txt = saveTranscriptAs(t, dir / "out.txt", {.filterIndex = 1});
    ASSERT_TRUE(txt) << txt.error().describe();
    EXPECT_TRUE(txt->written);
    EXPECT_TRUE(txt->xmlSavedAsText);
    // The saved bytes must equal the writer function's output, so save-as adds nothing of its own.
    EXPECT_EQ(test::readText(dir / "out.txt"), plainText(t));

    auto ctx = saveTranscriptAs(t, dir / "out.ctx", {});
    ASSERT_TRUE(ctx);
    EXPECT_EQ(test::readText(dir / "out.ctx"), ctxText(t));

    // The media name and length options reach samiText unchanged.
    auto one = saveTranscriptAs(t, dir / "one.smi", {.filterIndex = 7, .mediaName = "m.mpg", .mediaLength = 5});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->samiThreeLine, false);
    EXPECT_EQ(test::readText(dir / "one.smi"), samiText(t, SamiLayout::OneLine, "m.mpg", 5));
    auto three = saveTranscriptAs(t, dir / "three.smi", {.filterIndex = 8});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->samiThreeLine, true);

    // The marker list writes viewText verbatim; the .ml extension alone picks the writer.
    auto ml = saveTranscriptAs(t, dir / "out.ml", {.viewText = "the view\r\nas shown\r\n"});
    ASSERT_TRUE(ml);
    EXPECT_EQ(test::readText(dir / "out.ml"), "the view\r\nas shown\r\n");

    auto ptf = saveTranscriptAs(t, dir / "out.ptf", {.filterIndex = 5});
    ASSERT_TRUE(ptf);
    // A PTF save reports both files it wrote, PTF first.
    EXPECT_EQ(ptf->files, (std::vector<fs::path>{dir / "out.ptf", dir / "out.vid"}));
    EXPECT_TRUE(fs::exists(dir / "out.vid"));
}

// Both names succeed without writing. The folder must stay empty, which rules out temporary files
// as well.
TEST(SaveAs, NothingWrittenForMdbAndUnknownExtensions)
{
    test::TempDir dir;
    Transcript t = smallTranscript();
    for (const char* name : {"depo.mdb", "depo.doc"}) {
        auto r = saveTranscriptAs(t, dir / name, {.filterIndex = 6});
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->written);
        EXPECT_FALSE(fs::exists(dir / name));
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// These rows are found, but saving fails with the exact message and no file is created.
TEST(SaveAs, UnspecifiedWritersSayNotSupported)
{
    test::TempDir dir;
    Transcript t = smallTranscript();
    struct Case {
        const char* name;
        int filterIndex;
        const char* message;
    } cases[] = {
        {"a.txt", 12, "Saving as answers text is not supported"},
        {"a.xml", 3, "Saving as RealLegal XML is not supported"},
        {"a.ami", 4, "Saving as AMICUS is not supported"},
        {"a.cas", 11, "Saving as a case file is not supported"},
    };
    for (const Case& c : cases) {
        auto r = saveTranscriptAs(t, dir / c.name, {.filterIndex = c.filterIndex});
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_FALSE(fs::exists(dir / c.name));
    }
}

// The message quotes the folder between double spaces. writePTF builds its message with
// readOnlyFolderMessage for the same folder.
TEST(SaveAs, ReadOnlyFolderMessage)
{
    Transcript t = smallTranscript();
    auto r = saveTranscriptAs(t, "/proc/depo.ctx", {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Error:  /proc  is a read-only directory. Try saving again to a different directory");
    auto p = writePTF(t, "/proc/depo.ptf");
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, readOnlyFolderMessage("/proc"));
}

Transcript largeTranscript()
{
    std::vector<test::LineSpec> specs;
    for (int i = 0; i < 40000; ++i)
        specs.push_back({1 + i / 25, double(1 + i % 25), 100 * i,
                         " Line number " + std::to_string(i) + " of a long deposition transcript."});
    Transcript t = makeTranscript(specs);
    t.media.mediaName = {"/m/a.mpg"};
    t.media.mediaDuration = {4000000};
    return t;
}

// A save killed at any moment leaves the old file whole: either the old bytes
// or the complete new ones, never a mix or a truncated file.
TEST(SaveAs, KillDuringSaveKeepsThePreviousFile)
{
    test::TempDir dir;
    const Transcript big = largeTranscript();
    struct Case {
        const char* name;
        int filterIndex;
    } cases[] = {{"depo.txt", 1}, {"depo.ctx", 0}, {"depo.smi", 8}, {"depo.ptf", 5}, {"depo.ml", 9}};
    for (const Case& c : cases) {
        // The target and its .vid are both pre-filled with the old bytes; the .vid is only checked
        // for the PTF case.
        const fs::path target = dir / c.name;
        fs::path vid = target;
        vid.replace_extension(".vid");
        const std::string old = "previous contents\r\n";
        test::writeText(target, old);
        test::writeText(vid, old);
        std::string fresh, freshVid;
        {
            // What a finished save writes, to compare against.
            test::TempDir other;
            // A save into another folder gives the complete bytes to expect. freshVid only matters
            // for the PTF case.
            ASSERT_TRUE(saveTranscriptAs(big, other / c.name, {.filterIndex = c.filterIndex}));
            fresh = test::readText(other / c.name);
            fs::path otherVid = other / c.name;
            freshVid = test::readText(otherVid.replace_extension(".vid"));
        }
        // At a delay of 0, the kill may land before any save starts, and then the old bytes must
        // remain.
        for (int delayUs : {0, 2000, 8000, 20000, 60000}) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child never leaves this loop; only SIGKILL ends it, so it never reaches the rest
            // of the test.
            if (child == 0) {
                for (;;)
                    (void)saveTranscriptAs(big, target, {.filterIndex = c.filterIndex});
            }
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            std::string now = test::readText(target);
            EXPECT_TRUE(now == old || now == fresh) << c.name << " after " << delayUs << " us: " << now.size()
                                                    << " bytes";
            // The VID is checked on its own. The test does not require the PTF and VID to come
            // from the same save.
            if (std::string(c.name) == "depo.ptf") {
                std::string nowVid = test::readText(vid);
                EXPECT_TRUE(nowVid == old || nowVid == freshVid) << delayUs;
            }
        }
    }
}

}  // namespace
}  // namespace qm
