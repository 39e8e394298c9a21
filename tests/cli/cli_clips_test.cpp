// quillmark-cli clips, suppress and unsuppress on a package made from the sample deposition.
#include <gtest/gtest.h>

#include <random>

#include "cli/cli_runner.h"
#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "package/sync_package.h"
#include "support/command_line_split.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Each test starts from a package converted from the sample deposition inside the test's own
// settings folder.
class CliPackageTest : public ::testing::Test {
protected:
    // The sample is copied into the settings folder first, so conversion reads a private copy; the
    // constructor body runs after both members below are initialised.
    CliPackageTest()
    {
        fs::copy_file(fs::path(QUILLMARK_SAMPLE_DIR) / "sample.xml", settings.dir() / "sample.xml");
        test::CliRun made = cli("convert " + quoteCommandArgument((settings.dir() / "sample.xml").string()) + " " +
                                package());
        EXPECT_EQ(made.code, 0) << made.out;
    }

    test::CliRun cli(const std::string& args) { return test::runCli(args); }
    std::string package() const { return quoteCommandArgument(path.string()); }

    // The package's regions and word marks as read back.
    struct Read {
        Transcript transcript;
        ClipTable clips{transcript};
        SuppressedRegions regions;
    };
    // Reads the package into new objects on each call, so every check sees what is on disk and not
    // state left by an earlier read. The Read is created on the heap so it never moves after clips
    // has been built from its transcript.
    std::unique_ptr<Read> read() const
    {
        auto r = std::make_unique<Read>();
        ViewSettings view;
        WorkingSet set{r->transcript, r->clips, r->regions, view};
        SyncReadOptions options;
        // Passes an explicit empty recent-folder list rather than leaving the option unset.
        options.recentFolders = std::vector<fs::path>{};
        auto done = readSyncPackage(path, set, options);
        // On failure the message carries the read error's description; the empty Read is still
        // returned, so the caller's own checks fail as well.
        EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().describe());
        return r;
    }

    test::IsolatedSettings settings;
    // Declared after settings because members initialise in declaration order and this path is
    // built from settings.dir().
    fs::path path = settings.dir() / "a.sync";
};

TEST_F(CliPackageTest, ClipsAddRefusesEachBadLineAndAddsNothingFromABadBatch)
{
    // Each case pairs one line with the text its error must contain: the line number, the line
    // echoed back, then the reason.
    struct Case {
        const char* line;
        const char* says;
    } cases[] = {
        {"99:1-99:2, x", "line 1 (99:1-99:2, x): there is no page 99"},
        {"1:5-1:99, x", "line 1 (1:5-1:99, x): page 1 has no line 99"},
        {"1:6-1:5, x", "line 1 (1:6-1:5, x): it ends at 1:5:8, before it starts at 1:6:1"},
        {"1:5:20-1:6, x", "line 1 (1:5:20-1:6, x): line 1:5 has 8 words, so there is no word 20"},
        {"1:5-1:6:30, x", "line 1 (1:5-1:6:30, x): line 1:6 has 11 words, so there is no word 30"},
        {"1:5-1:6,   ", "line 1 (1:5-1:6,   ): the clip name after the comma is empty"},
        {"hello", "line 1 (hello): not a clip"},
    };
    // Every bad line alone must end with exit code 2.
    for (const Case& c : cases) {
        test::CliRun r = cli("clips add " + package() + " " + quoteCommandArgument(c.line));
        EXPECT_EQ(r.code, 2) << c.line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.line << "\n" << r.out;
    }
    // One bad line among good ones: the package stays as it was.
    test::CliRun mixed = cli("clips add " + package() + " \"1:5-1:6, good\" \"\" \"1:6-1:5, bad\"");
    EXPECT_EQ(mixed.code, 2) << mixed.out;
    EXPECT_NE(mixed.out.find("a line does not describe a clip; nothing was added:\n  line 3 (1:6-1:5, bad)"),
              std::string::npos)
        << mixed.out;

    // Random bytes are no clips either.
    std::mt19937 random(18);
    // 8192 bytes drawn from a fixed seed, so the noise is the same on every run.
    std::string noise(8192, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    test::writeText(settings.dir() / "noise.txt", noise);
    test::CliRun r = cli("clips add " + package() + " --file " +
                         quoteCommandArgument((settings.dir() / "noise.txt").string()));
    EXPECT_EQ(r.code, 2) << r.out;
    // Besides exit code 2, a clip count of 0 shows that nothing from the noise file was written.
    EXPECT_EQ(read()->clips.clipCount(), 0);

    // In the second line the end 11 is a line number on page 1, and the start names word 2 of 1:9.
    test::CliRun good = cli("clips add " + package() + " \"1:5-1:6, good\" \"1:9:2-11, Appearances\"");
    EXPECT_EQ(good.code, 0) << good.out;
    EXPECT_EQ(read()->clips.clipCount(), 2);
}

TEST_F(CliPackageTest, ClipNamesAreListedWithTheirControlCharactersShownNotObeyed)
{
    // The shell's printf gives the clip name an escape sequence, a bell and the two-byte UTF-8
    // form of U+009B.
    test::CliRun added = cli("clips add " + package() + " \"$(printf '1:5-1:6, \\033[31mRed\\007\\302\\233')\"");
    ASSERT_EQ(added.code, 0) << added.out;
    test::CliRun list = cli("clips list " + package());
    EXPECT_EQ(list.code, 0);
    // Each control character must be listed as a backslash escape; the tab-separated numbers after
    // the range are matched as printed.
    EXPECT_NE(list.out.find("\\x1b[31mRed\\x07\\u009b (1:5:1 - 1:6:11)\t500\t12275"), std::string::npos)
        << list.out;
    EXPECT_EQ(list.out.find('\033'), std::string::npos) << "a raw escape reached the terminal";
    EXPECT_EQ(list.out.find('\007'), std::string::npos);
}

TEST_F(CliPackageTest, UnsuppressClearsExactlyTheWordsGiven)
{
    // Suppresses 1:5:1 through 1:6:11 as one region. Each case then unsuppresses from what the
    // case before left, so the cases must run in this order.
    ASSERT_EQ(cli("suppress " + package() + " 1:5:1 1:6:11").code, 0);
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::pair<std::string, std::string>> regions;  // what stays suppressed
    } cases[] = {
        {"1:5:1", "1:5:2", {{"1:5:3", "1:6:11"}}},
        {"1:5:5", "1:6:2", {{"1:5:3", "1:5:4"}, {"1:6:3", "1:6:11"}}},
        {"1:6:11", "1:6:11", {{"1:5:3", "1:5:4"}, {"1:6:3", "1:6:10"}}},
    };
    for (const Case& c : cases) {
        test::CliRun r = cli("unsuppress " + package() + " " + c.from + " " + c.to);
        ASSERT_EQ(r.code, 0) << r.out;
        auto after = read();
        const Transcript& t = after->transcript;
        std::vector<std::pair<std::string, std::string>> regions;
        for (const REDACTION& region : after->regions.regions())
            regions.emplace_back(wordPositionText({region.startPage, region.startLine, region.startWord}),
                                 wordPositionText({region.endPage, region.endLine, region.endWord}));
        // Sorted so that the comparison does not depend on the order in which regions are stored.
        std::sort(regions.begin(), regions.end());
        EXPECT_EQ(regions, c.regions) << c.from << " " << c.to;
        // The word marks agree with the records.
        int first = t.lines.lineFirstWord[std::size_t(findLine(t, 1, 5))];
        int suppressed = 0;
        for (int w = first; w < first + 19; ++w)
            suppressed += t.words.wordSuppressed[std::size_t(w)];
        int recorded = 0;
        for (const REDACTION& region : after->regions.regions()) {
            WordSpan span = wordSpanOf(t, region);
            // Spans are inclusive, hence the +1: a region from 1:5:3 to 1:5:4 counts 2 words.
            recorded += span.last - span.first + 1;
        }
        EXPECT_EQ(suppressed, recorded) << c.from << " " << c.to;
    }
    // The largest int as a word number must be refused with code 2 and must not be used as a
    // position.
    test::CliRun huge = cli("suppress " + package() + " 1:5:2147483647 1:5:2147483647");
    EXPECT_EQ(huge.code, 2) << huge.out;
    EXPECT_NE(huge.out.find("no word at 1:5:2147483647"), std::string::npos) << huge.out;
}

}  // namespace
}  // namespace qm
