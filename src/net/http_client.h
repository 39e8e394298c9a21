#pragma once
/// The HTTP client: every conversation with the proofing service goes through
/// these four transfers, all on libcurl over TLS with the peer's certificate
/// and host name always verified (against the system's store, or the CA file
/// named by the ServiceCAFile setting).
///
/// Each call makes and frees its own libcurl handle and blocks the calling
/// thread until its transfer ends; any thread may call them. Nothing is shared
/// but currentCheckpoint, which each step sets before it runs.
///
/// Bodies are built by the callers (see FormBody, which encodes the values).
/// Debug and error texts never hold the transferred bytes, and a "pass=" value
/// never reaches them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::net {

/// Progress of a download or upload, as handed to a ProgressCallback.
struct TransferProgress {
    std::string displayName;         ///< what is being transferred (the file's name)
    std::int64_t bytesSoFar = 0;     ///< bytes transferred so far
    std::int32_t percent = 0;        ///< 0..100; 0 while the total is unknown
    std::int32_t secondsRemaining = -1;  ///< estimate; -1 while under 1 %
    std::int64_t totalBytes = 0;     ///< expected total; 0 when unknown
};

/// What a transfer reports to, and how it can be stopped. Both parts are
/// optional. The transfer looks at `cancel` every 100 ms (also while no data
/// flows) and ends as soon as it becomes true.
struct ProgressCallback {
    std::string displayName;
    std::function<void(const TransferProgress&)> report;  ///< called on the transferring thread
    const std::atomic<bool>* cancel = nullptr;
};

/// Extras of CurlPost beyond the specified three arguments.
struct PostOptions {
    const std::atomic<bool>* cancel = nullptr;  ///< ends the request soon after it turns true
    std::string* errorText = nullptr;           ///< receives a readable reason when the post fails
};

/// Posts `postFields` as the whole body and returns the answer. `failed` (when
/// given) is true unless the transfer completed with an HTTP success status.
/// The answer gathered so far is returned even on failure. Total time-out:
/// postTimeout() (10 seconds).
std::string CurlPost(const std::string& url, const std::string& postFields, bool* failed,
                     const PostOptions& options = {});

/// Posts `postFields` and streams the answer into `outputPath` ("no_download":
/// the answer is dropped). With `append` an existing file is continued, never
/// truncated. An answer starting with "DNE:" (the file does not exist on the
/// service) is not written: a file this call created is removed, a continued
/// one is left as it was, and the result is false. When nothing at all was
/// written and the file is empty, the download is tried again up to
/// `retriesLeft` more times, each retry adding "Error: No data was written
/// to..." to `errorText` (when given). A transfer that fails midway keeps what
/// arrived (the next call can resume with append) and gives false. No
/// time-out: a stalled transfer waits, unless cancelled through `progress`.
bool CurlDownloadToFile(const std::string& url, const std::string& postFields,
                        const std::filesystem::path& outputPath, const ProgressCallback* progress,
                        int retriesLeft, std::string* errorText, bool append);

/// Uploads one file as a multipart form: a text part per (name, value) pair in
/// order, the file as part "file" (application/octet-stream, its own name
/// without folder), then "submit" = "Submit Query". `httpVersion` "1.1" uses
/// HTTP/1.1; anything else asks for HTTP/2 over TLS (falling back to 1.1 when
/// the service does not offer it). On failure `errorReport` says what went
/// wrong, with the "&pass=" segment of `formDataText` and every occurrence of
/// the "pass" field's value removed.
bool CurlUploadFile(const std::string& url, const std::string& formDataText,
                    const std::vector<std::string>& fieldNames, const std::vector<std::string>& fieldValues,
                    const std::filesystem::path& filePath, const std::string& httpVersion,
                    const ProgressCallback* progress, std::string& response, std::string& errorReport);

/// Posts `postFields` to "/daravuv/" + `scriptName` on the service host (port
/// 443 unless ServiceHost names another) with a browser's form headers and
/// returns the first block (up to 1024 bytes) of the answer; empty on failure,
/// which is written to the crash log. Used by exception reports and database
/// queries.
std::string WebFormPost(const std::string& scriptName, const std::string& postFields);

/// CurlPost's total time-out: 10 seconds unless changed (tests shorten it).
std::chrono::milliseconds postTimeout();
void setPostTimeout(std::chrono::milliseconds timeout);

/// Readable reason for a libcurl failure, naming an untrusted certificate or
/// an unreachable service plainly.
std::string describeTransferFailure(int curlCode, const std::string& errorBuffer);

}  // namespace qm::net
