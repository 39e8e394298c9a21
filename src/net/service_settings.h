#pragma once
/// Where the proofing service lives. Both are settings under ProductKey:
/// "ServiceHost" (host name, optionally ":port") and "ServiceCAFile" (a PEM
/// file of a private certificate authority; empty: the system's store).
#include <string>

namespace qm::net {

std::string serviceHostSetting();    ///< ProductKey + "\ServiceHost"
std::string serviceCAFileSetting();  ///< ProductKey + "\ServiceCAFile"

std::string serviceHost();  ///< "" while none is configured
void setServiceHost(const std::string& host);
std::string serviceCAFile();

/// "https://" + host + "/daravuv": the base of every service request.
std::string ServiceBaseUrl();

/// The host with its port: the setting's ":port", else 443.
struct HostAndPort {
    std::string host;
    int port = 443;
};
HostAndPort serviceHostAndPort();

}  // namespace qm::net
