/*
 * Builds the two setting names under ProductKey, reads and writes the service host through the
 * registry helpers, and splits an optional trailing port off the host text.
 */
#include "net/service_settings.h"

#include "settings/preferences.h"
#include "support/registry.h"

namespace qm::net {

// Functions, not globals: ProductKey is itself a global of another file.
std::string serviceHostSetting() { return ProductKey + "\\ServiceHost"; }
std::string serviceCAFileSetting() { return ProductKey + "\\ServiceCAFile"; }

std::string serviceHost() { return ReadRegistryValue(serviceHostSetting()); }

void setServiceHost(const std::string& host) { WriteRegistryValue(serviceHostSetting(), host); }

std::string serviceCAFile() { return ReadRegistryValue(serviceCAFileSetting()); }

std::string ServiceBaseUrl() { return "https://" + serviceHost() + "/daravuv"; }

HostAndPort serviceHostAndPort()
{
    HostAndPort result;
    std::string host = serviceHost();
    std::size_t colon = host.rfind(':');
    // A bracketed IPv6 address keeps its colons: "[::1]:8443".
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos) {
        std::string portText = host.substr(colon + 1);
        bool digits = !portText.empty() && portText.size() <= 5 &&
                      portText.find_first_not_of("0123456789") == std::string::npos;
        // A port is accepted only as one to five digits with a value from 1 to 65535. "example:0"
        // or "example:http" stays whole as the host, with port 443. "[::1]" keeps its colons
        // because a ']' follows the last one.
        if (digits && std::stoi(portText) > 0 && std::stoi(portText) < 65536) {
            result.port = std::stoi(portText);
            host.resize(colon);
        }
    }
    result.host = host;
    return result;
}

}  // namespace qm::net
