#pragma once
// A private certificate authority and a server certificate for 127.0.0.1 and
// localhost, made with the openssl program for the life of the object.
#include <filesystem>

#include "testsupport/temp_dir.h"

namespace qm::test {

class TlsFiles {
public:
    /// Makes the files; throws when the openssl program fails.
    TlsFiles();
    const std::filesystem::path& caFile() const { return ca_; }        ///< the authority's certificate (PEM)
    const std::filesystem::path& certFile() const { return cert_; }    ///< the server's certificate
    const std::filesystem::path& keyFile() const { return key_; }      ///< the server's private key
    /// A second authority that signed nothing here: trusting it alone must fail.
    const std::filesystem::path& otherCaFile() const { return otherCa_; }

private:
    TempDir dir_;
    std::filesystem::path ca_, cert_, key_, otherCa_;
};

/// One set per test program: making keys takes a moment.
const TlsFiles& sharedTlsFiles();

}  // namespace qm::test
