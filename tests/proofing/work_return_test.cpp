// Returning proofed work and transcripts for re-export to the reference service.
#include <gtest/gtest.h>

#include "net/service_settings.h"
#include "proofing/job_fetcher.h"
#include "proofing/work_return.h"
#include "scripted_dialogs.h"
#include "service_fixture.h"
#include "support/logs.h"
#include "transcript/transcript.h"

using namespace qm;
using namespace qm::proofing;
using test::ServiceFixture;
namespace fs = std::filesystem;

namespace {

// The constructor sets the proofer's credentials, so every test starts with a client ready to call
// the service. work is declared after service, so the work folder exists by the time work is
// built.
class ReturnTest : public ::testing::Test {
protected:
    ReturnTest() { client.setCredentials({ServiceFixture::kProofer, ServiceFixture::kProoferPassword}); }

    // Fetches one job and "proofs" it: the proofed copy with its counters.
    void fetchAndProof(int segment, int tag)
    {
        // The job has order 7, depo 12, length 60 and score 80, and the fetch must bring in
        // exactly this one job.
        service.addJob("7", 12, segment, 60, 80, tag);
        JobFetcher fetcher(client, work, prompt);
        ASSERT_EQ(fetcher.getNextJobs(FetchRequest{60}).jobsFetched, 1);
        // The proofed copy holds the FF, RW, BKSP and PLAY counters, which the upload later
        // reports as jumpf, jumpb, undo and playtime.
        test::writeText(work.file("7_12_" + std::to_string(tag), "_p.xml"),
                        "<Deposition>\r\n<FF>3</FF>\r\n<RW>4</RW>\r\n<BKSP>5</BKSP>\r\n<PLAY>600</PLAY>\r\n</Deposition>\r\n");
    }

    ServiceFixture service;
    ProofingClient client;
    test::RecordingPrompt prompt;
    test::ScriptedLoginDialogs dialogs;
    WorkDirectory work{service.workDir()};
};

}  // namespace

TEST_F(ReturnTest, ReturnedJobIsUploadedAndMovedAside)
{
    fetchAndProof(1, 5);
    fs::path returned = service.workDir() / "ReturnedFiles";
    fs::create_directories(returned);
    // An older copy already sits in ReturnedFiles and has to be replaced. A file with tag 50
    // shares the prefix "7_12_5", which checks that only exact base names are moved.
    test::writeText(returned / "7_12_5.xml", "an older copy");
    test::writeText(service.workDir() / "7_12_50.xml", "another job with a longer tag");

    // Result code "2" is expected to upload as "Partial".
    ReturnEntry entry{"7", "12", "5", "1", "60", "80", "2", "-", "-", "said \"Bob\" & left"};
    auto outcome = returnWork(client, work, {formatReturnEntry(entry)}, prompt);
    EXPECT_EQ(outcome.returned, 1) << (outcome.errors.empty() ? "" : outcome.errors[0]);
    EXPECT_EQ(service.store().countRows("returns"), 1);
    // All four files of the job leave the work folder and end up in ReturnedFiles.
    for (const char* suffix : {".xml", "_p.xml", ".mp3", ".dat"}) {
        EXPECT_TRUE(fs::exists(returned / ("7_12_5" + std::string(suffix)))) << suffix;
        EXPECT_FALSE(fs::exists(service.workDir() / ("7_12_5" + std::string(suffix)))) << suffix;
    }
    EXPECT_TRUE(test::readText(returned / "7_12_5.xml").starts_with("<Deposition>"));
    EXPECT_TRUE(fs::exists(service.workDir() / "7_12_50.xml"));  // not this job's file

    // The upload is rebuilt from the moved files: the comment in upload form, the result word and
    // the counters from the proofed copy.
    auto upload = workUploadFor(WorkDirectory(returned), entry);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->comments, "said 'Bob' %26 left");
    EXPECT_EQ(upload->result, "Partial");
    EXPECT_EQ(upload->jumpf, "3");
    EXPECT_EQ(upload->jumpb, "4");
    EXPECT_EQ(upload->undo, "5");
    EXPECT_EQ(upload->playtime, "600");
}

TEST_F(ReturnTest, RowsWithoutAVerdictStay)
{
    fetchAndProof(1, 5);
    // Code "5" has no result word, and "too short" does not parse, so both rows are skipped.
    // Nothing is uploaded and the proofed file stays.
    ReturnEntry entry{"7", "12", "5", "1", "60", "80", "5", "-", "-", ""};
    auto outcome = returnWork(client, work, {formatReturnEntry(entry), "too short"}, prompt);
    EXPECT_EQ(outcome.returned, 0);
    EXPECT_EQ(outcome.skipped, 2);
    EXPECT_EQ(service.store().countRows("returns"), 0);
    EXPECT_TRUE(fs::exists(service.workDir() / "7_12_5_p.xml"));
}

TEST_F(ReturnTest, FailedUploadKeepsTheWorkAndHidesThePassword)
{
    fetchAndProof(1, 5);
    // Port 1 is expected to be unreachable. The error still shows the form data with the user
    // name, but no part of the password, and the work stays in place.
    net::setServiceHost("127.0.0.1:1");
    ReturnEntry entry{"7", "12", "5", "1", "60", "80", "1", "-", "-", ""};
    auto outcome = returnWork(client, work, {formatReturnEntry(entry)}, prompt);
    EXPECT_EQ(outcome.returned, 0);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_TRUE(outcome.errors[0].starts_with("Form data: user=\"jane\"")) << outcome.errors[0];
    EXPECT_EQ(outcome.errors[0].find("pa&ss"), std::string::npos);
    EXPECT_EQ(outcome.errors[0].find("w0rd"), std::string::npos);
    EXPECT_TRUE(fs::exists(service.workDir() / "7_12_5_p.xml"));
    EXPECT_EQ(test::readText(currentCrashLogPath()).find("w0rd"), std::string::npos);
}

TEST_F(ReturnTest, ReturnForReexport)
{
    Transcript t;
    // Three lines, each with its own playback mark and a time of 0, 1000 and 2000.
    const char pbk[] = {'M', 'T', 'F'};
    for (int i = 0; i < 3; ++i) {
        int line = t.appendLine(1, i + 1, "line " + std::to_string(i + 1));
        t.lines.linePbk[std::size_t(line)] = pbk[i];
        t.lines.lineTime[std::size_t(line)] = i * 1000;
    }
    t.header.jobId = 4711;
    fs::path source = service.dir() / "depo.ptf";
    dialogs.logins.push_back(LoginEntry{ServiceFixture::kCustomer, ServiceFixture::kCustomerPassword, false});
    ProoferLogin login(client, dialogs, prompt);

    // This prompt answers no to the unproofed-lines question, so the return stops before any
    // log-in is asked for.
    test::RecordingPrompt declining(false);
    EXPECT_FALSE(ReturnForReexport(t, source, login, client, declining));
    EXPECT_EQ(declining.lastQuestion, kUnproofedLinesQuestion);
    EXPECT_EQ(dialogs.loginsAsked, 0);

    // With the default prompt, the scripted customer entry logs in and the upload succeeds. It
    // also leaves depo.xml beside the source file.
    ASSERT_TRUE(ReturnForReexport(t, source, login, client, prompt)) << prompt.lastMessage;
    EXPECT_EQ(prompt.lastMessage, "Your proofed copy of Job 4711 has been successfully uploaded.  You will receive "
                                  "an email when the re-export has completed.");
    EXPECT_TRUE(fs::exists(service.dir() / "depo.xml"));
    EXPECT_EQ(service.store().countRows("reexports"), 1);

    // A service that cannot store the file answers without "UPLOAD COMPLETE".
    fs::remove_all(service.dir() / "service" / "reexport");
    // A plain file now sits where the reexport folder was. The service fails to store the upload,
    // and the message starts with "Error: " twice.
    test::writeText(service.dir() / "service" / "reexport", "in the way");
    EXPECT_FALSE(ReturnForReexport(t, source, login, client, prompt));
    EXPECT_TRUE(prompt.lastMessage.starts_with("Error: Error: ")) << prompt.lastMessage;

    // A negative job id is refused with kNoJobIdMessage.
    t.header.jobId = -1;
    EXPECT_FALSE(ReturnForReexport(t, source, login, client, prompt));
    EXPECT_EQ(prompt.lastMessage, kNoJobIdMessage);
}
