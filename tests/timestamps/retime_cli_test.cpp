// quillmark-cli retime on real files.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "testsupport/temp_dir.h"
#include "transcript/deposition_xml_reader.h"
#include "transcript/deposition_xml_writer.h"
#include "cli/cli_runner.h"
#include "transcript_builder.h"

namespace qm {
namespace {

using test::CliRun;
using test::runCli;

class RetimeCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Times 0, 10, 50, 20, 30, 60 and an unstamped last line (written as -1).
        Transcript t = test::makeTranscript({{"Good morning.", 100},
                                             {"Morning.", 110},
                                             {"Did you see it?", 150},
                                             {"Yes I did.", 120},
                                             {"Where?", 130},
                                             {"At the corner.", 160},
                                             {"Thank you.", kNoTime}});
        ASSERT_TRUE(convertToXML(t, in));
    }
    std::vector<Ms> timesOf(const std::filesystem::path& path)
    {
        Transcript t;
        auto opened = openDepositionXml(t, path);
        EXPECT_TRUE(opened) << opened.error().describe();
        return t.lines.lineTime;
    }
    test::TempDir dir;
    std::filesystem::path in = dir / "in.xml";
    std::filesystem::path out = dir / "out.xml";
};

TEST_F(RetimeCliTest, FillAndOrderSayWhatTheyChanged)
{
    CliRun run = runCli("retime " + in.string() + " " + out.string() + " --fill --order --media-duration 9000");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("fill: 1 line re-timed"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("order: 2 lines marked 'I'"), std::string::npos) << run.out;
    // Rate (160 - 150) / 8 words = 1 ms per word over lines 3 and 4.
    EXPECT_EQ(timesOf(out), (std::vector<Ms>{100, 110, 150, 154, 157, 160, 9000}));
}

TEST_F(RetimeCliTest, OffsetShiftsTheRange)
{
    CliRun run = runCli("retime " + in.string() + " " + out.string() + " --offset 1000 --from 1:2 --to 1:3");
    ASSERT_EQ(run.code, 0) << run.out;
    EXPECT_NE(run.out.find("offset: 2 lines re-timed (1:2 to 1:3)"), std::string::npos) << run.out;
    auto times = timesOf(out);
    EXPECT_EQ(std::vector<Ms>(times.begin(), times.begin() + 4), (std::vector<Ms>{100, 1110, 1150, 120}));
}

TEST_F(RetimeCliTest, BadUseIsRefusedAndWritesNothing)
{
    for (const char* options : {"", "--offset 5", "--from 1:2 --fill", "--shift-lines sideways",
                                "--interpolate", "--offset 5 --from 9:9", "--media-duration x --fill"}) {
        CliRun run = runCli("retime " + in.string() + " " + out.string() + " " + options);
        EXPECT_EQ(run.code, 2) << options << ": " << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(runCli("retime " + (dir / "missing.xml").string() + " " + out.string() + " --fill").code, 2);
}

}  // namespace
}  // namespace qm
