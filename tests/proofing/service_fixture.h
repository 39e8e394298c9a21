#pragma once
// The reference service on 127.0.0.1 with the test's own certificate
// authority, a proofer and a customer, and the client's settings pointed at it.
// A FaultyProxy can sit in between to delay answers or cut a connection.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "proofing/proofing_client.h"
#include "service/proofing_service.h"
#include "service/service_store.h"
#include "testsupport/temp_dir.h"

namespace qm::test {

/// Forwards TCP connections to a port, optionally holding back the first
/// answer byte for a while or closing a connection after so many answer bytes.
class FaultyProxy {
public:
    explicit FaultyProxy(int targetPort);
    ~FaultyProxy();
    int port() const { return port_; }
    /// Connections opened from now on close after this many bytes towards the client (0: never).
    void cutAfter(long long bytes) { cutAfter_ = bytes; }
    /// Connections opened from now on wait this long before the first byte towards the client.
    void delayAnswers(int milliseconds) { delayMs_ = milliseconds; }
    /// Bytes sent towards the client in all connections so far.
    long long bytesToClient() const { return toClient_; }

private:
    void acceptLoop();
    void relay(int client, long long cutAfter, int delayMs);

    int target_;
    int listenFd_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::atomic<long long> cutAfter_ = 0;
    std::atomic<int> delayMs_ = 0;
    std::atomic<long long> toClient_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread acceptThread_;
    std::vector<std::thread> relays_;
};

class ServiceFixture {
public:
    /// `threads`: connections the service serves at once.
    explicit ServiceFixture(int threads = 8);
    ~ServiceFixture();

    service::ServiceStore& store() { return *store_; }
    int port() const { return port_; }
    const std::filesystem::path& workDir() const { return workDir_; }
    const TempDir& dir() const { return dir_; }

    /// Adds a job whose files are made here: a small transcript and `audioBytes` of audio.
    long long addJob(const std::string& order, int depo, int segment, int length, double score, int tag,
                     std::size_t audioBytes = 4096);
    std::filesystem::path jobAudio(long long id) const;

    /// Points the client's ServiceHost at another port (a proxy) or back.
    void useProxy(const FaultyProxy& proxy);
    void useService();

    static constexpr const char* kProofer = "jane";
    static constexpr const char* kProoferPassword = "pa&ss w0rd=1";
    static constexpr const char* kCustomer = "firm";
    static constexpr const char* kCustomerPassword = "c0stumer%pw";

private:
    IsolatedSettings settings_;
    TempDir dir_;
    std::filesystem::path workDir_;
    std::unique_ptr<service::ServiceStore> store_;
    std::unique_ptr<service::ProofingService> service_;
    int port_ = 0;
};

/// The SHA-256 of a file as hexadecimal.
std::string sha256OfFile(const std::filesystem::path& path);

}  // namespace qm::test
