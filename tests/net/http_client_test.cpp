// The HTTP client against a small TLS server made by the test: what goes on
// the wire, what reaches the file, and how failures are told.
#include "net/http_client.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/form_encoding.h"
#include "net/service_settings.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"
#include "testsupport/tls_files.h"

using namespace qm;
using namespace qm::net;
using namespace std::chrono_literals;

namespace {

// An HTTPS server on 127.0.0.1 with an ephemeral port, serving on its own thread.
class TestServer {
public:
    // The certificate and key come from shared test TLS files, and binding to a free port at once
    // makes the port known before SetUp points the service host at it.
    TestServer() : server_(test::sharedTlsFiles().certFile().c_str(), test::sharedTlsFiles().keyFile().c_str())
    {
        port_ = server_.bind_to_any_port("127.0.0.1");
    }
    // stop ends listen_after_bind so the join returns; the joinable check covers a server that was
    // never started.
    ~TestServer()
    {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }
    httplib::SSLServer& server() { return server_; }
    // listen_after_bind blocks, so it runs on its own thread, and each test registers its routes
    // before calling start.
    void start()
    {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    std::string url(const std::string& script) const
    {
        // Scripts live under the same /daravuv path that the routes use.
        return "https://127.0.0.1:" + std::to_string(port_) + "/daravuv" + script;
    }
    int port() const { return port_; }

private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The CA file setting names the test CA, so the server's certificate is trusted, and the
        // service host points ServiceBaseUrl and WebFormPost at this server.
        WriteRegistryValue(serviceCAFileSetting(), test::sharedTlsFiles().caFile().string());
        setServiceHost("127.0.0.1:" + std::to_string(server.port()));
    }
    // The timeout is a shared setting, so the 300 ms value from the failure test is put back to 10
    // s.
    void TearDown() override { setPostTimeout(10s); }

    test::IsolatedSettings settings;
    TestServer server;
    test::TempDir dir;
};

}  // namespace

TEST_F(HttpClientTest, PostSendsValuesIntactAndReturnsTheAnswer)
{
    std::string seenUser, seenPass;
    // The handler records what the server parsed, so the check covers encoding on one side and
    // decoding on the other.
    server.server().Post("/daravuv/proofer_auth.php", [&](const httplib::Request& req, httplib::Response& res) {
        seenUser = req.get_param_value("user");
        seenPass = req.get_param_value("pass");
        res.set_content("OK: welcome", "text/plain");
    });
    server.start();
    // failed starts true so that the call must clear it.
    bool failed = true;
    std::string body = FormBody().add("user", "jane doe").add("pass", "a&b=c+d%e f").text();
    EXPECT_EQ(CurlPost(ServiceBaseUrl() + "/proofer_auth.php", body, &failed), "OK: welcome");
    EXPECT_FALSE(failed);
    EXPECT_EQ(seenUser, "jane doe");
    EXPECT_EQ(seenPass, "a&b=c+d%e f");
}

TEST_F(HttpClientTest, PostFailuresAreToldPlainly)
{
    server.server().Post("/daravuv/slow.php", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(1500ms);
        res.set_content("late", "text/plain");
    });
    server.server().Post("/daravuv/broken.php", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    server.start();
    setPostTimeout(300ms);
    // The slow handler sleeps 1500 ms against a 300 ms timeout, the broken one answers 500, and
    // nothing listens on port 1.
    struct Case {
        std::string url;
        std::string expected;
    } cases[] = {
        {server.url("/slow.php"), "did not answer in time"},
        {server.url("/broken.php"), "HTTP status 500"},
        {"https://127.0.0.1:1/daravuv/x.php", "cannot be reached"},
    };
    for (const auto& c : cases) {
        // Here failed starts false so that each case must set it.
        bool failed = false;
        std::string error;
        CurlPost(c.url, "user=a&pass=b", &failed, PostOptions{nullptr, &error});
        EXPECT_TRUE(failed) << c.url;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(HttpClientTest, UntrustedCertificateIsRefused)
{
    int calls = 0;
    server.server().Post("/daravuv/proofer_auth.php", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        res.set_content("OK: ", "text/plain");
    });
    server.start();
    // Switching to another CA after SetUp makes the server's certificate untrusted; calls staying
    // 0 shows the request never reached the handler.
    WriteRegistryValue(serviceCAFileSetting(), test::sharedTlsFiles().otherCaFile().string());
    bool failed = false;
    std::string error;
    CurlPost(server.url("/proofer_auth.php"), "user=a&pass=b", &failed, PostOptions{nullptr, &error});
    EXPECT_TRUE(failed);
    EXPECT_NE(error.find("certificate is not trusted"), std::string::npos) << error;
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, DownloadRefusalLeavesNoNewFileAndKeepsAPartialOne)
{
    server.server().Post("/daravuv/fileout.php", [](const httplib::Request&, httplib::Response& res) {
        // A "DNE:" answer is a refusal: no file is made where none existed, and an existing
        // partial file keeps its bytes.
        res.set_content("DNE: no such file", "text/plain");
    });
    server.start();
    auto fresh = dir / "fresh.xml";
    EXPECT_FALSE(CurlDownloadToFile(server.url("/fileout.php"), "x=1", fresh, nullptr, 0, nullptr, true));
    EXPECT_FALSE(std::filesystem::exists(fresh));

    auto partial = dir / "partial.xml";
    test::writeText(partial, "<Deposition>");
    EXPECT_FALSE(CurlDownloadToFile(server.url("/fileout.php"), "x=1", partial, nullptr, 0, nullptr, true));
    EXPECT_EQ(test::readText(partial), "<Deposition>");
}

TEST_F(HttpClientTest, EmptyDownloadIsTriedOncePerRetryMore)
{
    std::atomic<int> attempts = 0;
    server.server().Post("/daravuv/fileout.php", [&](const httplib::Request&, httplib::Response& res) {
        ++attempts;
        res.set_content("", "application/octet-stream");
    });
    server.start();
    std::string errors;
    auto audio = dir / "job.mp3";
    // Three retries mean four attempts. The error text gets three "No data" messages and never the
    // password from the form.
    EXPECT_FALSE(CurlDownloadToFile(server.url("/fileout.php"), "user=u&pass=topsecret", audio, nullptr, 3, &errors, true));
    EXPECT_EQ(attempts.load(), 4);
    std::size_t messages = 0;
    // Each search starts one past the last hit, so every occurrence is counted once.
    for (auto at = errors.find("Error: No data was written to"); at != std::string::npos;
         at = errors.find("Error: No data was written to", at + 1))
        ++messages;
    EXPECT_EQ(messages, 3u);
    EXPECT_EQ(errors.find("topsecret"), std::string::npos);
}

TEST_F(HttpClientTest, DownloadAppendsAndReportsProgressAgainstTheWholeFile)
{
    std::string rest(300000, 'b');
    server.server().Post("/daravuv/fileout.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(rest, "application/octet-stream");
    });
    server.server().Post("/daravuv/test_downloadjob.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(rest.size()) + "\n" + rest, "application/octet-stream");
    });
    server.start();
    auto audio = dir / "job.mp3";
    // 100000 bytes are already on disk and the reply adds 300000, so the last progress report
    // shows 400000 of 400000, 100 percent.
    test::writeText(audio, std::string(100000, 'a'));
    TransferProgress last;
    // The fields are the shown name, a callback that keeps the latest report, and no cancel flag.
    ProgressCallback progress{"job.mp3", [&](const TransferProgress& p) { last = p; }, nullptr};
    ASSERT_TRUE(CurlDownloadToFile(server.url("/fileout.php"), "x=1", audio, &progress, 0, nullptr, true));
    EXPECT_EQ(test::readText(audio), std::string(100000, 'a') + rest);
    EXPECT_EQ(last.displayName, "job.mp3");
    EXPECT_EQ(last.bytesSoFar, 400000);
    EXPECT_EQ(last.totalBytes, 400000);
    EXPECT_EQ(last.percent, 100);

    auto test = dir / "test.bin";
    // This reply begins with its length and a newline; the file gets only what follows, and the
    // total is 300000.
    ASSERT_TRUE(CurlDownloadToFile(server.url("/test_downloadjob.php"), "x=1", test, &progress, 0, nullptr, false));
    EXPECT_EQ(test::readText(test), rest);  // the length line is not part of the file
    EXPECT_EQ(last.totalBytes, std::int64_t(rest.size()));
}

TEST_F(HttpClientTest, CancelledDownloadStopsWithinASecondAndKeepsItsBytes)
{
    server.server().Post("/daravuv/fileout.php", [](const httplib::Request&, httplib::Response& res) {
        // The counter is shared by the provider's copies. Each call after the first sleeps 100 ms
        // and sends nothing, which makes about three seconds in all.
        auto stalls = std::make_shared<int>(0);
        res.set_chunked_content_provider("application/octet-stream", [stalls](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) {
                sink.write("first", 5);
                return true;
            }
            std::this_thread::sleep_for(100ms);  // then a stall of three seconds
            return ++*stalls < 30;
        });
    });
    server.start();
    std::atomic<bool> cancel = false;
    ProgressCallback progress{"job.mp3", nullptr, &cancel};
    // Cancel is raised after 300 ms, well inside the stall. The download must then end within 1.5
    // s despite three retries and keep the five bytes already written.
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
    });
    auto started = std::chrono::steady_clock::now();
    auto audio = dir / "job.mp3";
    EXPECT_FALSE(CurlDownloadToFile(server.url("/fileout.php"), "x=1", audio, &progress, 3, nullptr, true));
    auto took = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(test::readText(audio), "first");
}

TEST_F(HttpClientTest, UploadSendsFieldsAndFileAndHidesThePasswordOnError)
{
    std::map<std::string, std::string> seen;
    std::string fileName, contentType;
    server.server().Post("/daravuv/returnxml_new.php", [&](const httplib::Request& req, httplib::Response& res) {
        // Every multipart field, the file part included, is collected by name with its content.
        for (const auto& [name, part] : req.files)
            seen[name] = part.content;
        fileName = req.get_file_value("file").filename;
        contentType = req.get_file_value("file").content_type;
        res.set_content("stored", "text/plain");
    });
    server.server().Post("/daravuv/refused.php", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    server.start();
    auto xml = dir / "1_2_3_p.xml";
    test::writeText(xml, "<Deposition/>");
    std::vector<std::string> names{"user", "pass", "depo"};
    std::vector<std::string> values{"jane", "pa&ss word", "42"};
    std::string response, report;
    // Each version string, the empty one included, must give the same request.
    for (std::string version : {"1.1", "2.0", ""}) {
        ASSERT_TRUE(CurlUploadFile(server.url("/returnxml_new.php"), "", names, values, xml, version, nullptr, response,
                                   report))
            << report;
        EXPECT_EQ(response, "stored");
        EXPECT_EQ(seen["pass"], "pa&ss word");
        EXPECT_EQ(seen["depo"], "42");
        EXPECT_EQ(seen["file"], "<Deposition/>");
        // A submit field is sent along with the named fields.
        EXPECT_EQ(seen["submit"], "Submit Query");
        EXPECT_EQ(fileName, "1_2_3_p.xml");
        EXPECT_EQ(contentType, "application/octet-stream");
    }

    // formText is the loggable form of the values. On failure the report starts with it yet holds
    // no part of the password, and then gives the status and the server's output.
    std::string formText = "user=\"jane\"&pass=\"pa&ss word\"&depo=\"42\"&file_size=13";
    EXPECT_FALSE(CurlUploadFile(server.url("/refused.php"), formText, names, values, xml, "2.0", nullptr, response, report));
    EXPECT_TRUE(report.starts_with("Form data: user=\"jane\""));
    EXPECT_NE(report.find("HTTP status 503"), std::string::npos) << report;
    EXPECT_NE(report.find("Output: busy"), std::string::npos);
    EXPECT_EQ(report.find("pa&ss word"), std::string::npos);
    EXPECT_EQ(report.find("pa&ss"), std::string::npos);

    // A missing file fails with a report of its own.
    EXPECT_FALSE(CurlUploadFile(server.url("/refused.php"), formText, names, values, dir / "missing.xml", "2.0", nullptr,
                                response, report));
    EXPECT_TRUE(report.starts_with("Unable to open file for upload: ")) << report;
}

TEST_F(HttpClientTest, WebFormPostSendsBrowserHeadersAndReturnsTheFirstBlock)
{
    std::string agent, file;
    server.server().Post("/daravuv/log_exception.php", [&](const httplib::Request& req, httplib::Response& res) {
        agent = req.get_header_value("User-Agent");
        file = req.get_param_value("file");
        res.set_content(std::string(5000, 'x'), "text/plain");
    });
    server.start();
    // WebFormPost takes a script name under the service host and returns only the first 1024 of
    // the 5000 bytes the server sent.
    std::string answer = WebFormPost("log_exception.php", "file=PlayerDlg&line=1234&checkpoint=0");
    EXPECT_EQ(answer, std::string(1024, 'x'));
    // The User-Agent header is checked as it arrived at the server.
    EXPECT_EQ(agent, "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)");
    EXPECT_EQ(file, "PlayerDlg");

    // With nothing listening, the answer is an empty string.
    setServiceHost("127.0.0.1:1");
    EXPECT_EQ(WebFormPost("log_exception.php", "file=x"), "");
}
