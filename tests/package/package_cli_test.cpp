#include <gtest/gtest.h>

#include "package/sync_records.h"
#include "package/zip_container.h"
#include "package_fixtures.h"
#include "shell.h"
#include "support/file_io.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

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

    test::ShellResult cli(const std::string& args)
    {
        // Logs go to the scratch documents folder, not the user's.
        return test::runShell("XDG_DOCUMENTS_DIR=" + test::shellQuote((dir / "Documents").string()) + " " +
                              std::string(QUILLMARK_BINARY_DIR) + "/src/cli/quillmark-cli " + args + " 2>&1");
    }

    std::string records()
    {
        auto bytes = readFileBytes(package);
        if (!bytes)
            return {};
        auto entry = readFirstZipEntry(*bytes, kPassword);
        return entry ? entry->data : std::string();
    }

    test::TempDir dir;
    fs::path package = dir / "depo.sync";
    std::string quoted = test::shellQuote(package.string());
};

TEST_F(PackageCliTest, ClipsAreListedAddedAndRemoved)
{
    auto listed = cli("clips list " + quoted);
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    EXPECT_EQ(listed.output.substr(0, listed.output.find('\t')), "first (1:2:1 - 1:3:2)");

    auto added = cli("clips add " + quoted + " '1:2:3-2:1:2, Smith answer' '1:1-3'");
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(added.output, "added 2 clips\n");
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
    EXPECT_EQ(test::readText(package), before);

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
    EXPECT_NE(records().find("|_|2|_|1|_|1|_|2|_|1|_|2\r\n"), std::string::npos) << records();

    auto again = cli("suppress " + quoted + " 2:1:1 2:1:2");
    EXPECT_EQ(again.exitCode, 2);

    auto cleared = cli("unsuppress " + quoted + " 2:1:1 2:1:2");
    EXPECT_EQ(cleared.exitCode, 0) << cleared.output;
    EXPECT_EQ(records().find("redact|_|"), std::string::npos);
    // The follow-playback setting is kept as the package had it.
    EXPECT_NE(records().find("setting|_|sync|_|false\r\n"), std::string::npos);
}

TEST_F(PackageCliTest, ConvertRoundTripsXmlThroughAPackage)
{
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
    // The XML written from the package has the pages, lines, times, labels and
    // media of the XML written directly (header fields and word scores are not
    // part of a package).
    auto keep = [](const std::string& json) {
        std::string kept;
        for (const char* key : {"\"pages\"", "\"lines\"", "\"timedLines\"", "\"firstSpokenLine\"",
                                "\"questionLines\"", "\"answerLines\"", "\"colloquyLines\"", "\"media\""}) {
            std::size_t at = json.find(key);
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

}  // namespace
}  // namespace qm
