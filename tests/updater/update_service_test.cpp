// The updater and the exception reporter against the reference service over
// TLS: the programs installed with `cmake --install` into a scratch prefix,
// a running Quillmark stopped, differing files replaced and Quillmark started
// again; a download cut in the middle; reports stored by the service.
#include <httplib.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "app/exception_report.h"
#include "net/service_settings.h"
#include "service/proofing_service.h"
#include "service/service_store.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"
#include "testsupport/tls_files.h"
#include "updater/file_digest.h"
#include "updater/file_replacer.h"
#include "updater/process_finder.h"
#include "updater/service_update_source.h"
#include "updater/updater_session.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using service::ProofingService;
using service::ServiceOptions;
using service::ServiceStore;

// The settings of this test and of the programs it starts live in its scratch folder.
class UpdateServiceTest : public ::testing::Test {
protected:
    // XDG_CONFIG_DIRS is pointed into the scratch folder before anything reads settings. The
    // proofing service then runs over TLS with the shared test certificate, and start() yields the
    // port that every client setting is pointed at. An ASSERT failure returns from SetUp early, so
    // later steps may not have run.
    void SetUp() override
    {
        ::setenv("XDG_CONFIG_DIRS", (settings.dir() / "xdg-system").c_str(), 1);
        // Comes after the setenv, so any environment lookup made while resolving the default
        // location sees the scratch folder.
        setRegistryLocation(defaultRegistryLocation());
        auto opened = ServiceStore::open(settings.dir() / "service", true);
        ASSERT_TRUE(opened) << opened.error().describe();
        store = std::move(*opened);
        ServiceOptions options;
        options.certFile = test::sharedTlsFiles().certFile();
        options.keyFile = test::sharedTlsFiles().keyFile();
        service = std::make_unique<ProofingService>(*store, options);
        auto port = service->start();
        ASSERT_TRUE(port) << port.error().describe();
        pointAtService(*port);
    }
    void TearDown() override
    {
        // service stays null when SetUp stopped before creating it, hence the check.
        if (service) service->stop();
    }
    static void pointAtService(int port)
    {
        WriteRegistryValue(net::serviceCAFileSetting(), test::sharedTlsFiles().caFile().string());
        net::setServiceHost("127.0.0.1:" + std::to_string(port));
    }

    // Declared first, so the scratch settings are built before the store and service and destroyed
    // after them, since members are destroyed in reverse order.
    test::IsolatedSettings settings;
    std::unique_ptr<ServiceStore> store;
    std::unique_ptr<ProofingService> service;
};

// Keeps the messages for checking and drops the progress updates.
struct SilentHost : UpdaterHost {
    std::vector<std::string> messages;
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void setProgress(const std::string&, const std::string&) override {}
};

// In the child, Qt's offscreen platform and dummy audio and video outputs let the program run
// without a display. execv does not search PATH, so the program is given as a full path and also
// passed as argv[0]. _exit(127) ends a child whose exec failed without running the parent's test
// code or exit handlers. The parent gets the pid, or -1 if fork failed.
pid_t startProgram(const fs::path& program, const std::vector<std::string>& arguments)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QUILLMARK_VLC_ARGS", "--aout=dummy --vout=dummy", 1);
        // The arguments are copied because execv takes non-const char*, which std::string::data()
        // gives only on a non-const string. The argv array is closed with a null pointer.
        std::vector<std::string> args = arguments;
        args.insert(args.begin(), program.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits for a child; -1 when it did not end in time (it is then killed).
int waitForExit(pid_t pid, std::chrono::seconds limit, int* signal = nullptr)
{
    // Polls with WNOHANG every 50 ms. On timeout the child is killed and then reaped so it does
    // not stay a zombie. Otherwise the exit code is returned, or 128 plus the signal number when a
    // signal ended the child, as a shell reports it: SIGTERM gives 143, with *signal set to 15.
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    if (signal) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Only the pids of the programs findRunningPrograms matches for the path are kept.
std::vector<pid_t> runningCopies(const fs::path& program)
{
    std::vector<pid_t> pids;
    for (const RunningProgram& p : findRunningPrograms(program)) pids.push_back(p.pid);
    return pids;
}

// The cast to unsigned char keeps std::toupper defined for bytes above 127.
std::string upperCase(std::string text)
{
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST_F(UpdateServiceTest, UpdaterStopsQuillmarkReplacesDifferingFilesAndStartsItAgain)
{
    test::TempDir prefix;
    // QUILLMARK_BINARY_DIR is a string literal joined at compile time, and the install output is
    // discarded.
    const std::string install = "cmake --install \"" QUILLMARK_BINARY_DIR "\" --prefix \"" + prefix.path().string() + "\" > /dev/null";
    ASSERT_EQ(std::system(install.c_str()), 0);
    const fs::path bin = prefix / "bin";
    const fs::path quillmark = bin / "Quillmark", updater = bin / "QuillmarkUpdater";

    // Published: a file with blanks in its name that differs, the program
    // itself listed with an upper-case digest, and the updater unchanged.
    test::writeText(bin / "release notes.txt", "notes of the installed release");
    test::writeText(settings.dir() / "new notes", "notes of the new release");
    ASSERT_TRUE(store->publishUpdateFile("release notes.txt", settings.dir() / "new notes"));
    ASSERT_TRUE(store->publishUpdateFile("Quillmark", quillmark, upperCase(*fileMd5(quillmark))));
    // The updater is published from its own bytes, so it does not differ and must be left
    // untouched (192 and 193).
    ASSERT_TRUE(store->publishUpdateFile("QuillmarkUpdater", updater));
    // Both programs are backdated an hour, so a rewrite shows as a changed write time.
    const auto anHourAgo = fs::file_time_type::clock::now() - 1h;
    for (const fs::path& f : {quillmark, updater}) fs::last_write_time(f, anHourAgo);
    const std::string updaterBytes = test::readText(updater);

    pid_t running = startProgram(quillmark, {});
    // Waits up to 200 × 50 ms = 10 s for the started copy to show up.
    for (int i = 0; i < 200 && runningCopies(quillmark).empty(); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(runningCopies(quillmark), std::vector<pid_t>{running});

    pid_t updating = startProgram(updater, {"-update"});
    EXPECT_EQ(waitForExit(updating, 120s), 0);
    int signal = 0;
    // The old copy is a child of this test, so it can be reaped here. Ending by SIGTERM rather
    // than SIGKILL shows the updater asked it to stop.
    waitForExit(running, 10s, &signal);
    EXPECT_EQ(signal, SIGTERM) << "the running Quillmark was asked to stop";

    EXPECT_EQ(test::readText(bin / "release notes.txt"), "notes of the new release");
    EXPECT_NE(fs::last_write_time(quillmark), anHourAgo) << "the upper-case digest is always downloaded";
    EXPECT_EQ(localDigest(quillmark), lowerCaseDigest(store->updateFiles()[0].md5));
    EXPECT_EQ(fs::last_write_time(updater), anHourAgo);
    EXPECT_EQ(test::readText(updater), updaterBytes);
    // No file carrying the temporary marker may be left in the folder.
    for (const auto& entry : fs::directory_iterator(bin))
        EXPECT_EQ(entry.path().filename().string().find(kUpdateTempMarker), std::string::npos) << entry.path();

    // Quillmark runs again, started by the updater.
    std::vector<pid_t> again;
    // The copy started by the updater gets a new pid and is polled for up to 10 s.
    for (int i = 0; i < 200 && again.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        again = runningCopies(quillmark);
    }
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], running);
    // That copy is not a child of this test, so it is stopped through stopRunningPrograms rather
    // than waited for.
    EXPECT_TRUE(stopRunningPrograms(quillmark, "Quillmark", 5s).empty());
}

TEST_F(UpdateServiceTest, DownloadCutInTheMiddleLeavesTheOldFile)
{
    // A service that promises 2 MB and drops the connection after 500 kB.
    const std::string whole(2'000'000, 'w');
    test::writeText(settings.dir() / "whole", whole);
    // The digest of the full 2 MB differs from the installed text, so the session will try the
    // download.
    const std::string digest = localDigest(settings.dir() / "whole");
    httplib::SSLServer cutting(test::sharedTlsFiles().certFile().c_str(), test::sharedTlsFiles().keyFile().c_str());
    // A POST with file=list returns the one-entry list, whose name has a space in it. Any other
    // request gets the cut body.
    cutting.Post("/daravuv/download_quillmark_new.php", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("file") == "list") {
            res.set_content("big file.bin " + digest + "\r\n", "text/plain");
            return;
        }
        // The full length of 2,000,000 is announced, but the provider writes 100,000-byte chunks
        // at offsets 0 to 400,000. At offset 500,000 it returns false, which makes httplib drop
        // the connection.
        res.set_content_provider(whole.size(), "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset >= 500'000) return false;
                                     sink.write(whole.data() + offset, 100'000);
                                     return true;
                                 });
    });
    // bind_to_any_port picks a free port. Listening on another thread leaves this one free to run
    // the session.
    int port = cutting.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { cutting.listen_after_bind(); });
    pointAtService(port);

    test::TempDir install;
    test::writeText(install / "big file.bin", "the installed version");
    ServiceUpdateSource source;
    SilentHost host;
    UpdaterSession session(source, install.path(), host);
    UpdateOutcome outcome = session.getUpdates();
    // The server is stopped and its thread joined before whole and digest, which the handler
    // captures by reference, go out of scope.
    cutting.stop();
    serving.join();

    EXPECT_TRUE(outcome.listFetched);
    EXPECT_EQ(outcome.failed, std::vector<std::string>{"big file.bin"});
    EXPECT_EQ(test::readText(install / "big file.bin"), "the installed version");
    // Only the old file remains, so no partial or temporary download was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(install.path()), fs::directory_iterator()), 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("big file.bin"), std::string::npos);
}

TEST_F(UpdateServiceTest, ExceptionReportsAreStoredAndAnUnreachableServiceChangesNothing)
{
    ExceptionReporter reporter;
    // waitForReports lets the sending finish before the store is read. The stored file keeps only
    // the base name of the path.
    reporter.report("/src/gui/player_dlg.cpp", 1234, 0, true);
    reporter.waitForReports();
    auto reports = store->exceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].file, "player_dlg.cpp");
    EXPECT_EQ(reports[0].line, 1234);
    EXPECT_EQ(reports[0].checkpoint, 0);
    EXPECT_EQ(reports[0].app, "Quillmark");
    EXPECT_EQ(reports[0].build, "968");

    // With the service stopped, the report still returns Continue within 15 s and stores nothing
    // new.
    service->stop();
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(reporter.report("curl", 7, 42, true), ExceptionChoice::Continue);
    reporter.waitForReports();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 15s);
    EXPECT_EQ(store->exceptionReports().size(), 1u);
}

}  // namespace
}  // namespace qm
