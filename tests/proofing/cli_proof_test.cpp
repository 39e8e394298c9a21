// quillmark-cli proof against the reference service: a proofer's whole round
// from the command line, with the password on standard input only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../cli/cli_runner.h"
#include "proofing/proofing_settings.h"
#include "service_fixture.h"
#include "support/registry.h"
#include "testsupport/tls_files.h"

using namespace qm;
using test::ServiceFixture;
namespace fs = std::filesystem;

// Runs a whole proofing round through the CLI in child processes. The tests expect exit code 2
// when the command cannot go ahead (no service set, no proofed file, result 9) and 1 for a wrong
// password.
TEST(CliProof, WholeRoundFromTheCommandLine)
{
    ServiceFixture service;
    service.addJob("7", 12, 3, 400, 88.5, 5);
    // The child finds its settings through XDG_CONFIG_HOME; this process writes to the same hive.
    fs::path config = service.dir() / "config";
    // These registry paths match the child's XDG_CONFIG_HOME, so this process writes the same hive
    // the child reads.
    setRegistryLocation(RegistryLocation{config / "Vantrel" / "registry", service.dir() / "machine"});
    proofing::setDownloadDirectory(service.workDir());
    const std::string env = "XDG_CONFIG_HOME='" + config.string() + "' XDG_DOCUMENTS_DIR='" +
                            (service.dir() / "Documents").string() + "'";
    auto cli = [&](const std::string& args, const std::string& input = {}) {
        // Any input is piped to the child's standard input through printf. The environment
        // settings go before the command.
        return test::runCli(args, (input.empty() ? "" : "printf '%s\\n' '" + input + "' | ") + env);
    };

    auto noService = cli("proof login --user jane");
    EXPECT_EQ(noService.code, 2);
    EXPECT_NE(noService.out.find("proof service HOST"), std::string::npos) << noService.out;

    ASSERT_EQ(cli("proof service 127.0.0.1:" + std::to_string(service.port()) + " --ca '" +
                  test::sharedTlsFiles().caFile().string() + "'")
                  .code,
              0);
    EXPECT_EQ(cli("proof login --user jane", "wrong password").code, 1);
    auto login = cli("proof login --user jane --remember", ServiceFixture::kProoferPassword);
    ASSERT_EQ(login.code, 0) << login.out;
    EXPECT_NE(login.out.find("Logged in as jane"), std::string::npos);
    // The remembered password must not appear in the hive in clear text, and the file must be
    // readable by its owner only (mode 0600).
    auto hive = registryHiveFile(proofing::passwordSetting());
    EXPECT_EQ(test::readText(hive).find("w0rd"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // From here on the remembered log-in is used: nothing on standard input.
    auto jobs = cli("proof jobs");
    ASSERT_EQ(jobs.code, 0) << jobs.out;
    // Jobs are listed as tab-separated columns holding the values given to addJob.
    EXPECT_NE(jobs.out.find("12\t3\t400\t88.5"), std::string::npos) << jobs.out;
    auto work = cli("proof get-work --budget 999");
    ASSERT_EQ(work.code, 0) << work.out;
    EXPECT_NE(work.out.find("7_12_5.xml"), std::string::npos);
    auto local = cli("proof local");
    EXPECT_NE(local.out.find("7_12_5\t3\t400\t88.5\tno"), std::string::npos) << local.out;

    // Returning fails until 7_12_5_p.xml exists. A result of 9 is refused even after the file
    // exists.
    EXPECT_EQ(cli("proof return 7_12_5 --result 1").code, 2);  // not proofed yet
    test::writeText(service.workDir() / "7_12_5_p.xml", "<Deposition>\r\n<PLAY>5</PLAY>\r\n</Deposition>\r\n");
    EXPECT_EQ(cli("proof return 7_12_5 --result 9").code, 2);
    auto returned = cli("proof return 7_12_5 --result 1 --comment 'checked & \"fine\"'");
    ASSERT_EQ(returned.code, 0) << returned.out;
    // A successful return adds one row to returns, moves the proofed file into ReturnedFiles, and
    // removes the job's audio.
    EXPECT_EQ(service.store().countRows("returns"), 1);
    EXPECT_TRUE(fs::exists(service.workDir() / "ReturnedFiles" / "7_12_5_p.xml"));
    EXPECT_FALSE(fs::exists(service.workDir() / "7_12_5.mp3"));
}
