// quillmark-cli check-stamps on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cli/cli_runner.h"
#include "speech/speech_timeline.h"
#include "testsupport/temp_dir.h"
#include "timestamps/transcript_builder.h"
#include "transcript/deposition_xml_writer.h"
#include "app/transcript_formats.h"

namespace qm {
namespace {

using test::CliRun;
using test::runCli;

// Root of the sample deposition, set at build time; each test here skips itself when sample.xml is
// not there.
const std::filesystem::path kSample = QUILLMARK_SAMPLE_DIR;

// Counts occurrences of `what` in `text`, including ones that overlap, because each search starts
// one character past the last match. For example, "aa" in "aaa" gives 2.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class CheckStampsCli : public ::testing::Test {
protected:
    // Builds the input the CLI checks. Every line of the sample is marked 'F', two judged lines
    // are pushed 2.5 s late, and the result is written to `in`. `original` keeps that same moved
    // state for later comparison.
    void SetUp() override
    {
        if (!std::filesystem::exists(kSample / "sample.xml"))
            GTEST_SKIP() << "the sample deposition is missing";
        Transcript t;
        ASSERT_TRUE(loadTranscriptFile(t, kSample / "sample.xml"));
        // Every line trusted, and two lines stamped 2.5 s late.
        std::fill(t.lines.linePbk.begin(), t.lines.linePbk.end(), 'F');
        // The file names its media without a folder; they are looked for beside it.
        std::filesystem::create_symlink(kSample / "sample.mp4", dir / "sample.mp4");
        // Picking the 11th and 31st judged lines needs at least 31 of them in the sample, and
        // keeps the two moved lines far apart.
        std::vector<int> spoken = judgedLines(t);
        moved = {spoken[10], spoken[30]};
        // Moving the stamps later is what makes the expected reason read "starts 2.5 s earlier".
        for (int line : moved)
            t.lines.lineTime[line] += 2500;
        ASSERT_TRUE(convertToXML(t, in));
        // `original` holds the shifted stamps, not the sample's own. So the expected "stamped"
        // values and the unchanged-time check both refer to the moved times.
        original = std::move(t);
    }
    // Formats a line as "page:line", the same form the plain output prints before "  stamped ".
    std::string label(int line) const
    {
        return std::to_string(original.lines.linePage[line]) + ":" + DoubleToString(original.lines.lineNumber[line]);
    }

    // `dir` must be declared before `in` and `out`, because their initialisers use it and members
    // are built in declaration order.
    test::TempDir dir;
    std::filesystem::path in = dir / "moved.xml";
    std::filesystem::path out = dir / "marked.xml";
    Transcript original;
    std::vector<int> moved;
};

TEST_F(CheckStampsCli, JsonListsTheMovedLinesAndMarkSetsThemToT)
{
    // No --media is given, so the media must be found through the sample.mp4 link placed beside
    // moved.xml.
    CliRun run = runCli("check-stamps " + in.string() + " --json --mark " + out.string());
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_EQ(run.out.front(), '[') << run.out;
    // Exactly two objects are expected: the lines not moved must not be reported.
    EXPECT_EQ(count(run.out, "{\"page\": "), 2u) << run.out;
    for (int line : moved) {
        // The object keys must come in this order: page, line, stamped, then suggested. Only the
        // prefix is compared, because the suggested value is not checked here.
        const std::string start = "{\"page\": " + std::to_string(original.lines.linePage[line]) +
                                  ", \"line\": " + DoubleToString(original.lines.lineNumber[line]) +
                                  ", \"stamped\": " + std::to_string(original.lines.lineTime[line]) +
                                  ", \"suggested\": ";
        EXPECT_NE(run.out.find(start), std::string::npos) << start << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("\"reason\": \"stamp in mid-speech; the line's speech starts 2.5 s earlier\"}"),
              std::string::npos)
        << run.out;

    Transcript marked;
    ASSERT_TRUE(loadTranscriptFile(marked, out));
    ASSERT_EQ(marked.lineCount(), original.lineCount());
    // --mark only changes playback marks: moved lines become 'T', all others stay 'F', and no
    // stamp time is rewritten.
    for (int i = 0; i < marked.lineCount(); ++i) {
        SCOPED_TRACE(label(i));
        const bool wasMoved = std::find(moved.begin(), moved.end(), i) != moved.end();
        EXPECT_EQ(marked.lines.linePbk[i], wasMoved ? 'T' : 'F');
        EXPECT_EQ(marked.lines.lineTime[i], original.lines.lineTime[i]);
    }
}

TEST_F(CheckStampsCli, PlainOutputNamesEachLineAndCounts)
{
    CliRun run = runCli("check-stamps " + in.string() + " --media " + (kSample / "sample.mp3").string());
    ASSERT_EQ(run.code, 0) << run.out;
    for (int line : moved)
        EXPECT_NE(run.out.find(label(line) + "  stamped "), std::string::npos) << run.out;
    // The summary counts the doubtful lines out of all judged lines, for example "2 of N stamped
    // spoken lines doubtful".
    EXPECT_NE(run.out.find("2 of " + std::to_string(judgedLines(original).size()) + " stamped spoken lines doubtful"),
              std::string::npos)
        << run.out;
}

TEST(CheckStampsCliErrors, SayWhatIsWrongAndWriteNothing)
{
    test::TempDir dir;
    test::writeText(dir / "notes.txt", "not a recording\n");
    Transcript stamped = test::makeTranscript({{"Good morning.", 500}, {"Morning.", 2000}});
    Transcript unstamped = test::makeTranscript({{"Good morning.", kNoTime}});
    ASSERT_TRUE(convertToXML(stamped, dir / "stamped.xml"));
    ASSERT_TRUE(convertToXML(unstamped, dir / "unstamped.xml"));
    const std::string stampedXml = (dir / "stamped.xml").string();
    struct Case {
        std::string args;
        std::string environment;
        int code;
        std::string message;
    };
    // Exit code 2 is expected when the request itself is refused (no media, no stamped lines, a
    // bad --mark target, no arguments). Code 1 is expected when the media cannot be read or ffmpeg
    // cannot be found. The --mark cases give x.mp3, which does not exist, yet expect the --mark
    // error, so --mark is checked first.
    for (const Case& c : std::vector<Case>{
             {stampedXml, "", 2, kNoMediaMessage},
             {(dir / "unstamped.xml").string() + " --media " + (dir / "notes.txt").string(), "", 2,
              kNoStampedLinesMessage},
             {stampedXml + " --media " + (dir / "notes.txt").string(), "", 1, "ffmpeg could not decode the sound"},
             {stampedXml + " --media " + (dir / "gone.mp3").string(), "", 1, "The media file does not exist."},
             {stampedXml + " --media " + (dir / "notes.txt").string(),
              "PATH=/nonexistent XDG_CONFIG_HOME=" + (dir / "config").string(), 1, "ffmpeg was not found"},
             {stampedXml + " --media x.mp3 --mark " + stampedXml, "", 2, "will not overwrite"},
             {stampedXml + " --media x.mp3 --mark " + (dir / "out.mdb").string(), "", 2, "not supported"},
             {"", "", 2, "usage: check-stamps TRANSCRIPT"},
         }) {
        SCOPED_TRACE(c.args);
        // Each run also asks to mark into never.xml, so every failure is shown to write nothing.
        // Cases that already carry --mark are run again without the extra flag, and the file must
        // still be absent.
        CliRun run = runCli("check-stamps " + c.args + " --mark " + (dir / "never.xml").string(), c.environment);
        if (c.args.find("--mark") != std::string::npos)
            run = runCli("check-stamps " + c.args, c.environment);
        EXPECT_EQ(run.code, c.code) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(dir / "never.xml"));
    }
}

}  // namespace
}  // namespace qm
