#include "testsupport/tls_files.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qm::test {
namespace fs = std::filesystem;

namespace {

void run(const std::string& command)
{
    // Output is discarded; a nonzero exit status throws with the failing command.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// Single quotes keep a path with spaces as one shell argument.
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

void makeAuthority(const fs::path& key, const fs::path& cert, const std::string& name)
{
    // -nodes leaves the key unencrypted so the tests can load it without a passphrase.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj '/CN=" + name +
        "' -keyout " + q(key) + " -out " + q(cert));
}

}  // namespace

TlsFiles::TlsFiles()
{
    fs::path caKey = dir_ / "ca.key";
    ca_ = dir_ / "ca.pem";
    cert_ = dir_ / "server.pem";
    key_ = dir_ / "server.key";
    otherCa_ = dir_ / "other-ca.pem";
    makeAuthority(caKey, ca_, "Quillmark Test CA");
    makeAuthority(dir_ / "other-ca.key", otherCa_, "Unrelated Test CA");
    // Clients match host names and IP addresses against subjectAltName, so the server certificate
    // must carry both.
    writeText(dir_ / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost -keyout " + q(key_) +
        " -out " + q(dir_ / "server.csr"));
    // Signing requires the CA key made above; -CAcreateserial writes a serial file next to the
    // other files.
    run("openssl x509 -req -days 2 -in " + q(dir_ / "server.csr") + " -CA " + q(ca_) + " -CAkey " + q(caKey) +
        " -CAcreateserial -extfile " + q(dir_ / "ext.cnf") + " -out " + q(cert_));
}

const TlsFiles& sharedTlsFiles()
{
    // A function-local static is built once on first call (thread-safe since C++11) and destroyed
    // at program exit.
    static TlsFiles files;
    return files;
}

}  // namespace qm::test
