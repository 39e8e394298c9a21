/*
 * Fetches the update list and single files from the configured update service, both by a POST to
 * kUpdateScript with a "file" field. Each call fails first, without using the network, when no
 * service host is set.
 */
#include "updater/service_update_source.h"

#include "net/form_encoding.h"
#include "net/http_client.h"
#include "net/service_settings.h"

namespace qm {

namespace {

Status serviceConfigured()
{
    if (net::serviceHost().empty())
        return fail("No address of the update service is set");
    return {};
}

}  // namespace

Result<std::string> ServiceUpdateSource::fileListText()
{
    if (Status configured = serviceConfigured(); !configured)
        return std::unexpected(configured.error());
    // It starts as true, so the answer counts only once CurlPost sets it to false.
    bool failed = true;
    std::string reason;
    net::PostOptions options;
    options.errorText = &reason;
    std::string answer = net::CurlPost(net::ServiceBaseUrl() + kUpdateScript, "&file=list", &failed, options);
    if (failed)
        return fail(reason.empty() ? "The update service could not be reached" : reason);
    return answer;
}

Status ServiceUpdateSource::download(const SERVER_FILE& file, const std::filesystem::path& target,
                                     const DownloadProgress& progress, const std::atomic<bool>* cancel)
{
    if (Status configured = serviceConfigured(); !configured)
        return configured;
    net::ProgressCallback callback;
    callback.displayName = file.name;
    callback.cancel = cancel;
    if (progress)
        callback.report = [&progress](const net::TransferProgress& p) { progress(std::uint64_t(p.bytesSoFar)); };
    std::string errorText;
    // Names with blanks or '&' reach the service intact.
    if (!net::CurlDownloadToFile(net::ServiceBaseUrl() + kUpdateScript, "&file=" + net::encodeFormValue(file.name),
                                 target, &callback, 1, &errorText, false))
        return fail(cancel && *cancel ? "stopped by the user" : errorText.empty() ? "the transfer failed" : errorText);
    return {};
}

}  // namespace qm
