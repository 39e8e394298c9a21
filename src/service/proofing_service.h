#pragma once
// The reference proofing service: every request of the proofing client, the
// exception reports and the update list, over TLS only, on cpp-httplib.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "service/service_store.h"
#include "support/error.h"

namespace qm::service {

struct ServiceOptions {
    std::string address = "127.0.0.1";
    int port = 0;  ///< 0: any free port
    std::filesystem::path certFile;  ///< PEM certificate (chain) of the service
    std::filesystem::path keyFile;   ///< its private key
    std::size_t maxRequestBytes = 24 * 1024 * 1024;  ///< larger requests are refused unread
    int threads = 64;  ///< connections served at once
    /// Receives one line per request (address, script, status); never a body.
    std::function<void(const std::string&)> log;
};

class ProofingService {
public:
    ProofingService(ServiceStore& store, ServiceOptions options);
    ~ProofingService();
    ProofingService(const ProofingService&) = delete;
    ProofingService& operator=(const ProofingService&) = delete;

    /// Loads the certificate, binds and serves on a thread of its own; gives the port.
    Result<int> start();
    /// Blocks until stop() is called (from another thread or a signal handler's helper).
    void wait();
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qm::service
