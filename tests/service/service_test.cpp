// The reference service itself: its administration from the command line, the
// answers of the requests that are not the proofer's, and what it refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "net/service_settings.h"
#include "service_fixture.h"
#include "support/registry.h"
#include "testsupport/tls_files.h"

using namespace qm;
using namespace std::chrono_literals;
using test::ServiceFixture;
namespace fs = std::filesystem;

// Declared so that posix_spawn can pass this test's environment on to the service process.
extern char** environ;

namespace {

// Runs the service program through the shell with all output discarded. Any input is piped in as
// one line inside single quotes, so it must not contain a single quote. Returns the exit status,
// or -1 if the program did not exit normally.
int runService(const std::string& arguments, const std::string& input = {})
{
    std::string command = "'" QUILLMARK_SERVICE "' " + arguments + " >/dev/null 2>&1";
    if (!input.empty())
        command = "printf '%s\\n' '" + input + "' | " + command;
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int freePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A failed transfer keeps its answer text but gets the prefix "(failed) ", so tests can tell
// failures apart by that prefix.
std::string post(const std::string& script, const std::string& body)
{
    bool failed = true;
    std::string answer = net::CurlPost(net::ServiceBaseUrl() + script, body, &failed);
    return failed ? "(failed) " + answer : answer;
}

}  // namespace

TEST(ServiceAdmin, CommandLineSetsUpAndServes)
{
    test::IsolatedSettings settings;
    test::TempDir dir;
    std::string data = "'" + (dir / "data").string() + "'";
    test::writeText(dir / "t.xml", "<Deposition/>");
    test::writeText(dir / "a.mp3", "audio");
    // Adding a proofer before init exits with 1. After init the same command succeeds, while a
    // proofer with password "abc" is refused with 1.
    EXPECT_EQ(runService("add-proofer " + data + " jane", "s3cret-pw"), 1);  // no data folder yet
    ASSERT_EQ(runService("init " + data), 0);
    ASSERT_EQ(runService("add-proofer " + data + " jane", "s3cret-pw"), 0);
    EXPECT_EQ(runService("add-proofer " + data + " short", "abc"), 1);
    ASSERT_EQ(runService("add-job " + data + " --order 7 --depo 12 --segment 3 --length 400 --score 88.5 --tag 5 "
                         "--transcript '" + (dir / "t.xml").string() + "' --audio '" + (dir / "a.mp3").string() + "'"),
              0);
    // add-job with only --order exits with 2.
    EXPECT_EQ(runService("add-job " + data + " --order 7"), 2);
    ASSERT_EQ(runService("force-change " + data + " proofer jane"), 0);
    EXPECT_EQ(runService("serve " + data + " --port 1"), 2);  // TLS only: no certificate, no service
    // The password is kept only as a hash.
    EXPECT_EQ(test::readText(dir / "data" / "service.db").find("s3cret-pw"), std::string::npos);

    int port = freePort();
    const auto& tls = test::sharedTlsFiles();
    std::vector<std::string> argv{QUILLMARK_SERVICE, "serve", (dir / "data").string(), "--address", "127.0.0.1",
                                  "--port", std::to_string(port), "--cert", tls.certFile().string(),
                                  "--key", tls.keyFile().string()};
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes to /dev/null; standard error stays with the test.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, QUILLMARK_SERVICE, &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    WriteRegistryValue(net::serviceCAFileSetting(), tls.caFile().string());
    net::setServiceHost("127.0.0.1:" + std::to_string(port));
    std::string answer;
    // Polls up to 50 times at 100 ms, about 5 seconds, until the started service answers "Change",
    // the forced-change answer.
    for (int i = 0; i < 50 && !answer.starts_with("Change"); ++i) {
        std::this_thread::sleep_for(100ms);
        answer = post("/proofer_auth.php", "user=jane&pass=s3cret-pw");
    }
    EXPECT_EQ(answer, "Change");
    // The change answers "CP", and a log-in with the new password answers "OK: " plus the user
    // name. The next job comes back with its tag as a plain number.
    EXPECT_EQ(post("/proofer_update.php", "user=jane&pass=s3cret-pw&npass=n3w-secret"), "CP");
    EXPECT_EQ(post("/proofer_auth.php", "user=jane&pass=n3w-secret"), "OK: jane");
    EXPECT_EQ(post("/nextjob.php", "user=jane&pass=n3w-secret&maxtime=999&iwantafile=true&minScore=-1&maxScore=101"),
              "7:12:3:400:88.5:5");

    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // SIGTERM is expected to end the service with exit status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ServiceAnswers, UpdatesExceptionsAndQueries)
{
    ServiceFixture service;
    test::writeText(service.dir() / "Quillmark", "program bytes");
    ASSERT_TRUE(service.store().publishUpdateFile("Quillmark", service.dir() / "Quillmark"));
    ASSERT_TRUE(service.store().publishUpdateFile("help file.html", service.dir() / "Quillmark"));
    // The list has one CRLF-ended line per published name with its digest. Both lines carry the
    // same digest because the same file was published under both names.
    EXPECT_EQ(post("/download_quillmark_new.php", "&file=list"),
              "Quillmark 7cd5888b087bbb8444d11241ee8b3f79\r\nhelp file.html 7cd5888b087bbb8444d11241ee8b3f79\r\n");
    EXPECT_EQ(post("/download_quillmark_new.php", "&file=Quillmark"), "program bytes");
    // A name reaching outside the update folder gets a "DNE:" answer and counts as a failed
    // transfer.
    EXPECT_TRUE(post("/download_quillmark_new.php", "&file=../service.db").starts_with("(failed) DNE:"));

    // The exception report is answered "OK" and stored as one row.
    EXPECT_EQ(net::WebFormPost("log_exception.php", "file=PlayerDlg&line=1234&checkpoint=0&app=Quillmark&build=968"),
              "OK");
    EXPECT_EQ(service.store().countRows("exceptions"), 1);

    service.addJob("7", 12, 3, 60, 80, 5);
    // FormBody encodes the credentials, and the where clause is encoded separately with
    // encodeFormValue.
    std::string credentials = net::FormBody()
                                  .add("user", ServiceFixture::kProofer)
                                  .add("pass", ServiceFixture::kProoferPassword)
                                  .add("table", "Segments")
                                  .text();
    EXPECT_EQ(net::WebFormPost("query.php", credentials + "&where=" + net::encodeFormValue("DepoID = 12 AND SegmentNum = 3")),
              "7:12:3:60:80:5");
    // A where clause with a second statement is refused, and the jobs table still has its one row.
    EXPECT_EQ(net::WebFormPost("query.php", credentials + "&where=" +
                                                 net::encodeFormValue("DepoID = 12 AND SegmentNum = 3; DROP TABLE jobs")),
              "Error: unsupported query");
    EXPECT_EQ(service.store().countRows("jobs"), 1);
}

TEST(ServiceAnswers, OversizedRequestsAndWrongPasswordsAreRefused)
{
    ServiceFixture fixture;
    // An unknown user and a wrong password get the same answer. nextjob words its refusal with an
    // "Error:" prefix.
    EXPECT_EQ(post("/proofer_auth.php", "user=jane&pass=wrong"), "Invalid user name or password");
    EXPECT_EQ(post("/proofer_auth.php", "user=nobody&pass=wrong"), "Invalid user name or password");
    EXPECT_EQ(post("/nextjob.php", "user=jane&pass=wrong&maxtime=999"), "Error: invalid user name or password");

    // A second service on the same store, limited to 4096-byte requests. An 8000-byte password
    // makes the transfer fail, while a small request on the same service still gets the normal
    // answer.
    service::ServiceOptions options;
    options.certFile = test::sharedTlsFiles().certFile();
    options.keyFile = test::sharedTlsFiles().keyFile();
    options.maxRequestBytes = 4096;
    service::ProofingService small(fixture.store(), options);
    auto port = small.start();
    ASSERT_TRUE(port);
    net::setServiceHost("127.0.0.1:" + std::to_string(*port));
    EXPECT_TRUE(post("/proofer_auth.php", "user=jane&pass=" + std::string(8000, 'x')).starts_with("(failed)"));
    EXPECT_EQ(post("/proofer_auth.php", "user=jane&pass=wrong"), "Invalid user name or password");
}
