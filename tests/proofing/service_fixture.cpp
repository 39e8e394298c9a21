/*
 * Runs the reference proofing service on loopback over TLS, with one proofer and one customer,
 * plus a TCP proxy that can delay or cut its answers. ServiceFixture opens a store in a temporary
 * folder, starts the service, and writes the CA-file setting, the service host and the download
 * directory. useProxy and useService switch the host between the proxy and the service.
 * FaultyProxy runs an accept thread that starts one relay thread per connection. A pipe written
 * once at destruction wakes every poll, so all these threads can be joined.
 */
#include "service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "net/service_settings.h"
#include "proofing/proofing_settings.h"
#include "support/registry.h"
#include "testsupport/tls_files.h"

namespace qm::test {

namespace fs = std::filesystem;

// ---- FaultyProxy ---------------------------------------------------------------

FaultyProxy::FaultyProxy(int targetPort) : target_(targetPort)
{
    // addr is zeroed, so its port is 0 and bind lets the system choose a free port; getsockname
    // then reads that port back into addr.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(stopPipe_) != 0)
        throw std::runtime_error("proxy cannot listen");
    port_ = ntohs(addr.sin_port);
    // The accept thread starts only after the listening socket and the stop pipe exist, because
    // acceptLoop polls both.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FaultyProxy::~FaultyProxy()
{
    // The byte written to the pipe is never read, so it stays readable and wakes the accept loop
    // and every relay's poll.
    stopping_ = true;
    (void)!::write(stopPipe_[1], "x", 1);
    acceptThread_.join();
    // relays_ is only appended to by the accept thread, which has already been joined here, so no
    // new relay can appear during these joins.
    for (auto& t : relays_)
        t.join();
    ::close(listenFd_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void FaultyProxy::acceptLoop()
{
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // The poll waits without a timeout; a poll error or a wake from the stop pipe ends the
        // loop.
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            return;
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            relays_.emplace_back([this, client, cut = cutAfter_.load(), delay = delayMs_.load()] {
                relay(client, cut, delay);
            });
    }
}

void FaultyProxy::relay(int client, long long cutAfter, int delayMs)
{
    int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(std::uint16_t(target_));
    // If the target refuses the connection, the client socket is closed at once, and the client
    // sees a dropped connection.
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    long long sent = 0;
    bool delayed = false;
    char buffer[16384];
    while (!stopping_) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        // The 200 ms timeout makes the loop recheck stopping_ regularly, in addition to the pipe.
        if (::poll(fds, 3, 200) < 0 || (fds[2].revents & POLLIN))
            break;
        // Hang-up and error events also lead to a read, which then returns 0 or -1 and ends the
        // relay.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0 || ::write(server, buffer, std::size_t(n)) != n)
                break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::read(server, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // The delay happens once per connection, before the first answer bytes are forwarded.
            // It sleeps in 20 ms steps, so a stopping proxy does not wait out the full delay.
            if (!delayed && delayMs > 0) {
                auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
                while (!stopping_ && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                delayed = true;
            }
            // Example: with cutAfter 1000, 900 bytes already sent and 300 just read, n becomes
            // 100. After that write, sent is 1000 and the connection is closed.
            if (cutAfter > 0 && sent + n > cutAfter)
                n = ssize_t(cutAfter - sent);
            if (n > 0 && ::write(client, buffer, std::size_t(n)) != n)
                break;
            sent += n;
            // toClient_ is shared by all relays and counts only bytes actually forwarded, after
            // any cut.
            toClient_ += n;
            if (cutAfter > 0 && sent >= cutAfter)
                break;  // the line drops
        }
    }
    ::close(server);
    ::close(client);
}

// ---- ServiceFixture --------------------------------------------------------------

ServiceFixture::ServiceFixture(int threads)
{
    // If the store cannot be opened, the fixture throws with the store's own error description.
    auto opened = service::ServiceStore::open(dir_ / "service", true);
    if (!opened)
        throw std::runtime_error(opened.error().describe());
    store_ = std::move(*opened);
    (void)store_->addAccount(service::AccountKind::Proofer, kProofer, kProoferPassword);
    (void)store_->addAccount(service::AccountKind::Customer, kCustomer, kCustomerPassword);
    service::ServiceOptions options;
    options.certFile = sharedTlsFiles().certFile();
    options.keyFile = sharedTlsFiles().keyFile();
    options.threads = threads;
    service_ = std::make_unique<service::ProofingService>(*store_, options);
    auto port = service_->start();
    if (!port)
        throw std::runtime_error(port.error().describe());
    port_ = *port;
    // The client is told to trust the test's authority before its host is pointed at the new
    // service.
    WriteRegistryValue(net::serviceCAFileSetting(), sharedTlsFiles().caFile().string());
    useService();
    workDir_ = dir_ / "work";
    proofing::setDownloadDirectory(workDir_);
}

ServiceFixture::~ServiceFixture() { service_->stop(); }

void ServiceFixture::useProxy(const FaultyProxy& proxy) { net::setServiceHost("127.0.0.1:" + std::to_string(proxy.port())); }

void ServiceFixture::useService() { net::setServiceHost("127.0.0.1:" + std::to_string(port_)); }

long long ServiceFixture::addJob(const std::string& order, int depo, int segment, int length, double score, int tag,
                                 std::size_t audioBytes)
{
    fs::path xml = dir_ / "incoming.xml";
    fs::path audio = dir_ / "incoming.mp3";
    // The transcript carries the depo number as its JOB_ID and ends with CRLF.
    writeText(xml, "<Deposition><JOB_ID>" + std::to_string(depo) + "</JOB_ID></Deposition>\r\n");
    std::string bytes(audioBytes, '\0');
    // Each audio byte depends on its index, the depo and the segment, so the audio content varies
    // with those two numbers.
    for (std::size_t i = 0; i < audioBytes; ++i)
        bytes[i] = char((i * 2654435761u + std::size_t(depo) * 7 + std::size_t(segment)) >> 13);
    writeText(audio, bytes);
    auto id = store_->addJob(service::JobSpec{order, depo, segment, length, score, tag}, xml, audio);
    if (!id)
        throw std::runtime_error(id.error().describe());
    return *id;
}

fs::path ServiceFixture::jobAudio(long long id) const
{
    // The path follows the store's folder layout: service/jobs/<id>.audio under the fixture
    // folder.
    return dir_ / "service" / "jobs" / (std::to_string(id) + ".audio");
}

// A file that cannot be hashed gives an empty string instead of an error.
std::string sha256OfFile(const fs::path& path) { return service::hexDigestOfFile(path, "SHA256").value_or(""); }

}  // namespace qm::test
