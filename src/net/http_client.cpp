/*
 * Sends HTTPS requests to the proofing service through libcurl: form posts answered in memory,
 * downloads written to a file, and multipart file uploads. Each call makes its own easy handle and
 * a Transfer that the debug, progress and write callbacks share; setCommonOptions ties them to the
 * handle and performTransfer runs it, polling a cancel flag when one is given. Failures become
 * user text through describeTransferFailure or failureText, and password values are masked before
 * a form is put into an error report. The post time-out lives in an atomic and is read when each
 * post is set up.
 */
#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "net/form_encoding.h"
#include "net/service_settings.h"
#include "support/checkpoint.h"
#include "support/file_io.h"
#include "support/logs.h"

namespace qm::net {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Cap on the debug text kept for one transfer; once it is reached, further debug calls add
// nothing.
constexpr std::size_t kMaxDebugText = 64 * 1024;
constexpr std::size_t kMaxPostAnswer = 16 * 1024 * 1024;  // no service answer to a form post is larger
// WebFormPost keeps only this many bytes of an answer; its write callback stops the transfer when
// more arrive.
constexpr std::size_t kWebFormBlock = 1024;
constexpr long kDownloadBufferBytes = 256 * 1024;
// Largest file CurlUploadFile reads into memory to send (1 GiB).
constexpr std::size_t kMaxUploadBytes = std::size_t(1) << 30;

// Milliseconds, shared by every thread and read only when a post is set up, so a change affects
// only posts set up afterwards.
std::atomic<long long> gPostTimeoutMs{10000};

void initCurlOnce()
{
    static std::once_flag once;
    // call_once makes the global init happen a single time even when the first requests start on
    // several threads at once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

CurlHandle newHandle()
{
    initCurlOnce();
    // The handle may be null; every caller checks it and reports failure.
    return CurlHandle(curl_easy_init());
}

// State shared by the callbacks of one transfer; lives on the calling thread.
struct Transfer {
    std::string debug;
    // libcurl writes its last error text here; zero-filled so an unused buffer reads as an empty
    // string.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const ProgressCallback* progress = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    Clock::time_point start = Clock::now();
    bool uploading = false;
    std::int64_t alreadyThere = 0;  // bytes of a continued file before this transfer

    bool cancelled() const { return cancel && cancel->load(); }
};

std::string systemText(int err) { return std::strerror(err); }

// Records what happened but never the bytes themselves: bodies hold passwords.
int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* userp)
{
    auto& debug = static_cast<Transfer*>(userp)->debug;
    // Always returns 0: the cap only stops the recording, never the transfer.
    if (debug.size() >= kMaxDebugText)
        return 0;
    switch (type) {
    // Only libcurl's own text lines are copied, cut so debug never grows past kMaxDebugText;
    // header and data events leave just a line naming their kind.
    case CURLINFO_TEXT: debug.append(data, std::min(size, kMaxDebugText - debug.size())); break;
    case CURLINFO_HEADER_OUT: debug += "Sent header\r\n"; break;
    case CURLINFO_DATA_OUT: debug += "Sent data\r\n"; break;
    case CURLINFO_SSL_DATA_OUT: debug += "Sent SSL data\r\n"; break;
    case CURLINFO_HEADER_IN: debug += "Received header\r\n"; break;
    case CURLINFO_DATA_IN: debug += "Received data\r\n"; break;
    case CURLINFO_SSL_DATA_IN: debug += "Received SSL data\r\n"; break;
    default: break;
    }
    return 0;
}

TransferProgress makeProgress(const Transfer& t, std::int64_t done, std::int64_t total)
{
    TransferProgress p;
    if (t.progress)
        p.displayName = t.progress->displayName;
    p.bytesSoFar = done;
    p.totalBytes = total;
    // An unknown total (0) counts as no progress at all.
    double fraction = total > 0 ? double(done) / double(total) : 0.0;
    p.percent = std::int32_t(std::clamp(fraction * 100.0, 0.0, 100.0));
    // Below 1 % no estimate is made (-1). Example: 25 of 100 bytes after 10,000 ms gives percent
    // 25 and (10,000 / 0.25 - 10,000) / 1000 = 30 seconds, the + 0.5 rounding to the nearest
    // second.
    if (fraction * 100.0 < 1.0) {
        p.secondsRemaining = -1;
    } else {
        double elapsedMs = double(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.start).count());
        p.secondsRemaining = std::int32_t((elapsedMs / fraction - elapsedMs) / 1000.0 + 0.5);
    }
    return p;
}

// Called by libcurl at least once a second, also while no data flows: the
// place where a cancel request ends the transfer.
int transferInfoCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* t = static_cast<Transfer*>(userp);
    // A nonzero return makes libcurl stop the transfer with CURLE_ABORTED_BY_CALLBACK.
    if (t->cancelled())
        return 1;
    (void)dltotal;
    (void)dlnow;
    // Only uploads report from here; downloads report from writeToFile, which adds the bytes
    // already in a continued file.
    if (t->uploading && t->progress && t->progress->report && ultotal > 0)
        t->progress->report(makeProgress(*t, ulnow, ultotal));
    return 0;
}

// Settings every request shares: verification on, TLS only, no redirects.
void setCommonOptions(CURL* c, const std::string& url, Transfer& t)
{
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Verbose output goes only to debugCallback, which keeps event names and libcurl's text but no
    // transferred bytes.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    std::string caFile = serviceCAFile();
    // An empty setting leaves libcurl's default CA store in use.
    if (!caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
    // Progress calls are off by default in libcurl; turning them on is what makes
    // transferInfoCallback, and with it the cancel check, run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, transferInfoCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
}

// Runs the transfer; with a cancel flag, through a multi handle that wakes
// every 100 ms to look at it, so a stop is noticed at once even while the
// service is silent (libcurl's own progress calls may be a second apart).
CURLcode performTransfer(CURL* c, const std::atomic<bool>* cancel)
{
    if (!cancel)
        return curl_easy_perform(c);
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    curl_multi_add_handle(multi, c);
    CURLcode result = CURLE_OK;
    bool finished = false;
    for (int running = 1; running > 0;) {
        // Any multi-level failure is reported as a receive error.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running == 0) {
            finished = true;
            break;
        }
        // Looked at only while the transfer still runs; a transfer that has finished keeps its own
        // result even if cancel was set meanwhile.
        if (cancel->load()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    if (finished) {
        int left = 0;
        // The transfer's outcome comes from its DONE message; with none, result stays CURLE_OK.
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE)
                result = message->data.result;
    }
    // The easy handle leaves the multi handle before the multi handle is freed; the caller still
    // owns the easy handle.
    curl_multi_remove_handle(multi, c);
    curl_multi_cleanup(multi);
    return result;
}

long responseCode(CURL* c)
{
    long code = 0;
    // Stays 0 when no response arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

bool isSuccess(long status) { return status >= 200 && status < 300; }

struct StringSink {
    std::string* text;
    std::size_t limit;
};

size_t appendToString(char* data, size_t size, size_t count, void* userp)
{
    auto* sink = static_cast<StringSink*>(userp);
    size_t n = size * count;
    // Example with a limit of 1024: holding 1000 bytes and receiving 100, 24 are kept and 0 is
    // returned, which libcurl treats as a write error ending the transfer; WebFormPost counts that
    // as its normal end.
    if (sink->text->size() + n > sink->limit) {
        sink->text->append(data, sink->limit - sink->text->size());
        return 0;  // ends the transfer: nothing legitimate is this long
    }
    sink->text->append(data, n);
    return n;
}

std::string failureText(CURLcode rc, const Transfer& t, long status, const std::string& answer)
{
    // A transfer failure wins over the status; only a completed transfer with a bad status reports
    // the status and up to 200 bytes of the answer.
    if (rc != CURLE_OK)
        return describeTransferFailure(int(rc), t.errorBuffer);
    std::string text = "The proofing service answered with HTTP status " + std::to_string(status);
    if (!answer.empty())
        text += ": " + answer.substr(0, 200);
    return text;
}

// ---- downloads ----------------------------------------------------------------

struct DownloadSink {
    CURL* curl = nullptr;
    Transfer* transfer = nullptr;
    int fd = -1;                       // -1: the answer is dropped ("no_download")
    bool testDownload = false;         // the first line is the expected length
    std::string head;                  // bytes held back until the answer's start is known
    bool headDecided = false;
    bool dne = false;                  // the answer said the file does not exist
    std::int64_t written = 0;
    std::int64_t expected = 0;         // length of this answer when known
    std::string errorAnswer;           // the start of a non-success answer
    int writeErrno = 0;

    bool writeBytes(const char* data, std::size_t size)
    {
        // With no file the bytes are neither written nor counted.
        if (fd < 0)
            return true;
        // Loops because write may take only part of the buffer; EINTR is retried, any other error
        // is kept in writeErrno for the message.
        while (size > 0) {
            ssize_t n = ::write(fd, data, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                writeErrno = errno;
                return false;
            }
            data += n;
            size -= std::size_t(n);
            written += n;
        }
        return true;
    }

    void reportProgress()
    {
        const Transfer& t = *transfer;
        if (!t.progress || !t.progress->report)
            return;
        // The total is known only with an expected length; a continued file adds its earlier bytes
        // to both counts, so the percent covers the whole file.
        std::int64_t total = expected > 0 ? t.alreadyThere + expected : 0;
        t.progress->report(makeProgress(t, t.alreadyThere + written, total));
    }

    // Decides, once enough of the answer is known, whether it is a refusal
    // ("DNE:") or data, and takes off the length line of test downloads.
    // False while more bytes are needed.
    bool decideHead(bool atEnd)
    {
        if (testDownload) {
            // Test downloads wait for the first newline for up to 64 bytes, unless the answer has
            // already ended.
            std::size_t nl = head.find('\n');
            if (nl == std::string::npos && !atEnd && head.size() < 64)
                return false;
            if (nl != std::string::npos) {
                try {
                    // A line with no leading number gives 0, an unknown length; the line is taken
                    // off either way.
                    expected = std::stoll(head.substr(0, nl));
                } catch (...) {
                    expected = 0;
                }
                head.erase(0, nl + 1);
            }
            // The length line is looked for only once.
            testDownload = false;
        }
        // Four bytes are needed to tell "DNE:" from data; a shorter answer that has ended is
        // decided as it is.
        if (head.size() < 4 && !atEnd)
            return false;
        // On a head shorter than four bytes the compare fails, so a short answer counts as data.
        dne = head.compare(0, 4, "DNE:") == 0;
        headDecided = true;
        return true;
    }

    bool flushHead()
    {
        // A refusal writes nothing and keeps head for the error text.
        if (dne || head.empty())
            return true;
        bool ok = writeBytes(head.data(), head.size());
        head.clear();
        return ok;
    }
};

size_t writeToFile(char* data, size_t size, size_t count, void* userp)
{
    auto* sink = static_cast<DownloadSink*>(userp);
    size_t n = size * count;
    // Returning 0 makes libcurl end the transfer with a write error.
    if (sink->transfer->cancelled())
        return 0;
    long status = responseCode(sink->curl);
    // The status is known before the first body byte, so an error page never reaches the file.
    if (!isSuccess(status)) {
        // An error page is not the file: keep its start for the message only.
        if (sink->errorAnswer.size() < 1024)
            sink->errorAnswer.append(data, std::min(n, 1024 - sink->errorAnswer.size()));
        return n;
    }
    // Plain downloads take the expected length from Content-Length; test downloads take it from
    // their first line instead.
    if (sink->expected == 0 && !sink->testDownload) {
        curl_off_t length = -1;
        curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0)
            sink->expected = length;
    }
    // Until the start is decided, bytes collect in head; once decided, head is written and later
    // bytes go straight to the file, or nowhere after "DNE:".
    if (!sink->headDecided) {
        sink->head.append(data, n);
        if (!sink->decideHead(false))
            return n;
        if (!sink->flushHead())
            return 0;
    } else if (!sink->dne && !sink->writeBytes(data, n)) {
        return 0;
    }
    sink->reportProgress();
    return n;
}

// Accepts and discards every byte, for "no_download" or an empty path.
size_t dropData(char*, size_t size, size_t count, void*) { return size * count; }

// A form post with a total time-out whose answer is gathered in memory.
void setTimedFormPost(CURL* c, const std::string& postFields, StringSink& sink)
{
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, postFields.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postFields.size()));
    // A limit on the whole post, taken from the shared setting at this moment.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(gPostTimeoutMs.load()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
}

std::int64_t fileSize(const fs::path& path)
{
    struct stat st {};
    // -1 when the file does not exist or cannot be examined.
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    return st.st_size;
}

}  // namespace

std::chrono::milliseconds postTimeout() { return std::chrono::milliseconds(gPostTimeoutMs.load()); }

void setPostTimeout(std::chrono::milliseconds timeout) { gPostTimeoutMs.store(timeout.count()); }

std::string describeTransferFailure(int curlCode, const std::string& errorBuffer)
{
    // libcurl's detailed error text is preferred; the generic text for the code is used when none
    // was written.
    std::string detail = errorBuffer.empty() ? curl_easy_strerror(CURLcode(curlCode)) : errorBuffer;
    switch (curlCode) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return "The proofing service's certificate is not trusted, so nothing was sent (" + detail +
               "). If the service uses a private certificate authority, name its CA file in the ServiceCAFile "
               "setting.";
    case CURLE_SSL_CONNECT_ERROR:
        return "A secure connection to the proofing service could not be made (" + detail + ").";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return "The proofing service cannot be reached (" + detail + ").";
    case CURLE_OPERATION_TIMEDOUT:
        return "The proofing service did not answer in time (" + detail + ").";
    case CURLE_ABORTED_BY_CALLBACK:
        return "The transfer was cancelled.";
    case CURLE_URL_MALFORMAT:
        return "The proofing service's address is not valid (" + detail + "). Check the ServiceHost setting.";
    default:
        return "The transfer failed (" + detail + ").";
    }
}

std::string CurlPost(const std::string& url, const std::string& postFields, bool* failed, const PostOptions& options)
{
    // Stays true unless the post completes with a 2xx status.
    if (failed)
        *failed = true;
    QM_CHECKPOINT();
    CurlHandle handle = newHandle();
    if (!handle) {
        if (options.errorText)
            *options.errorText = "Unable to initialize curl connection";
        return {};
    }
    CURL* c = handle.get();
    Transfer t;
    // Whether a flag is given decides whether performTransfer polls it.
    t.cancel = options.cancel;
    std::string answer;
    StringSink sink{&answer, kMaxPostAnswer};
    setCommonOptions(c, url, t);
    setTimedFormPost(c, postFields, sink);
    QM_CHECKPOINT();
    CURLcode rc = performTransfer(c, options.cancel);
    long status = responseCode(c);
    if (rc == CURLE_OK && isSuccess(status)) {
        if (failed)
            *failed = false;
    } else if (options.errorText) {
        *options.errorText = failureText(rc, t, status, answer);
    }
    // The answer is returned even on failure; with a non-success status it is the service's error
    // page, at most kMaxPostAnswer bytes.
    return answer;
}

bool CurlDownloadToFile(const std::string& url, const std::string& postFields, const fs::path& outputPath,
                        const ProgressCallback* progress, int retriesLeft, std::string* errorText, bool append)
{
    // "no_download" and an empty path fetch the answer but keep nothing.
    const bool toFile = !outputPath.empty() && outputPath != "no_download";
    // Each continue takes one off retriesLeft; the loop ends only through a return.
    for (;; --retriesLeft) {
        QM_CHECKPOINT();
        CurlHandle handle = newHandle();
        if (!handle)
            return false;
        CURL* c = handle.get();

        QM_CHECKPOINT();
        // Taken before open creates the file, so a "DNE:" answer can tell a file made by this call
        // from one that was already there.
        bool existed = toFile && fileSize(outputPath) >= 0;
        int fd = -1;
        if (toFile) {
            // With append an existing file is continued; otherwise it is emptied on every attempt.
            int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
            fd = ::open(outputPath.c_str(), flags, 0644);
            if (fd < 0) {
                if (errorText)
                    *errorText += "Error: Unable to open\r\n\r\n\t" + outputPath.string() + " (" + systemText(errno) +
                                  ")" + "\r\n\r\n";
                return false;
            }
        }
        Transfer t;
        t.progress = progress;
        t.cancel = progress ? progress->cancel : nullptr;
        // Size of the continued file, added to the progress counts.
        if (fd >= 0 && append) {
            struct stat st {};
            if (::fstat(fd, &st) == 0)
                t.alreadyThere = st.st_size;
        }
        DownloadSink sink;
        sink.curl = c;
        sink.transfer = &t;
        sink.fd = fd;
        // The URL alone marks a test download, whose answer starts with a length line.
        sink.testDownload = url.find("test_downloadjob.php") != std::string::npos;

        setCommonOptions(c, url, t);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postFields.data());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postFields.size()));
        if (toFile) {
            // Larger pieces mean fewer writes for long audio files.
            curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeToFile);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
        } else {
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, dropData);
        }
        QM_CHECKPOINT();
        CURLcode rc = performTransfer(c, t.cancel);
        long status = responseCode(c);
        bool flushed = true;
        // An answer that ended before its start was decided (under four bytes, or a test answer
        // with no newline in its first 64 bytes) is decided and written here.
        if (toFile && rc == CURLE_OK && isSuccess(status) && !sink.headDecided && sink.decideHead(true))
            flushed = sink.flushHead();
        // A failing close counts as a write error, unless an earlier one is already kept.
        if (fd >= 0 && ::close(fd) != 0 && sink.writeErrno == 0)
            sink.writeErrno = errno;
        handle.reset();

        // Without a file only the transfer's own result counts.
        if (!toFile)
            return rc == CURLE_OK && isSuccess(status);

        if (sink.dne) {
            // The service has no such file. Remove only what this call made.
            if (!existed || !append)
                ::unlink(outputPath.c_str());
            if (errorText)
                *errorText += sink.head.substr(0, 200) + "\r\n";
            return false;
        }
        bool completed = rc == CURLE_OK && isSuccess(status) && flushed && sink.writeErrno == 0;
        if (!completed && errorText) {
            if (sink.writeErrno != 0)
                *errorText += "Error: Unable to write\r\n\r\n\t" + outputPath.string() + " (" +
                              systemText(sink.writeErrno) + ")\r\n\r\n";
            else
                *errorText += failureText(rc, t, status, sink.errorAnswer) + "\r\n\r\n";
        }
        // Looks at the file on disk, so with append an earlier non-empty part counts as data.
        bool empty = fileSize(outputPath) <= 0;
        // Only an empty result is retried, and not after a cancel; a failed transfer that left
        // data returns false at once.
        if (empty && retriesLeft > 0 && !t.cancelled()) {
            if (errorText)
                *errorText += "Error: No data was written to\r\n\r\n\t" + outputPath.string() + "\r\n\r\n" +
                              (completed ? std::string("The answer was empty.") : failureText(rc, t, status, {})) +
                              "\r\n\r\n" + "cURL Debug: " + t.debug + "\r\n\r\n" + "cURL Error: " + t.errorBuffer +
                              "\r\n\r\n";
            continue;
        }
        // An empty file is not a download, even after every retry.
        return completed && !empty;
    }
}

namespace {

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    // An empty pattern would match everywhere without moving forward.
    if (what.empty())
        return;
    // The search resumes after the replacement, so a replacement containing the pattern is not
    // replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// "&pass=" up to the next "&" is cut out of the form text.
std::string withoutPassSegment(std::string text)
{
    // Only a "pass" field that follows another is cut; the cut runs up to the next "&", which
    // stays, or to the end.
    std::size_t at = text.find("&pass=");
    if (at != std::string::npos) {
        std::size_t end = text.find('&', at + 1);
        text.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return text;
}

struct MimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

}  // namespace

bool CurlUploadFile(const std::string& url, const std::string& formDataText, const std::vector<std::string>& fieldNames,
                    const std::vector<std::string>& fieldValues, const fs::path& filePath, const std::string& httpVersion,
                    const ProgressCallback* progress, std::string& response, std::string& errorReport)
{
    response.clear();
    errorReport.clear();
    QM_CHECKPOINT();
    CurlHandle handle = newHandle();
    if (!handle) {
        errorReport = "Unable to initialize curl connection";
        return false;
    }
    CURL* c = handle.get();

    QM_CHECKPOINT();
    // libcurl sends the whole file as one buffer part.
    auto bytes = readFileBytes(filePath, kMaxUploadBytes);
    if (!bytes) {
        errorReport = "Unable to open file for upload: " + filePath.string() + " (" + bytes.error().message + ")";
        return false;
    }

    Transfer t;
    t.progress = progress;
    t.cancel = progress ? progress->cancel : nullptr;
    t.uploading = true;
    // Any other value asks for HTTP/2 over TLS.
    bool http11 = httpVersion == "1.1";
    t.debug += http11 ? "Using HTTP1.1.\r\n" : "Using HTTP2.0.\r\n";
    StringSink sink{&response, kMaxPostAnswer};
    setCommonOptions(c, url, t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, appendToString);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, http11 ? long(CURL_HTTP_VERSION_1_1) : long(CURL_HTTP_VERSION_2TLS));

    QM_CHECKPOINT();
    std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    // Names and values are paired by index; extra entries in the longer list are left out.
    std::size_t pairs = std::min(fieldNames.size(), fieldValues.size());
    for (std::size_t i = 0; i < pairs; ++i) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, fieldNames[i].c_str());
        curl_mime_data(part, fieldValues[i].data(), fieldValues[i].size());
    }
    // Parts go in this order: the form fields, then "file", then "submit".
    curl_mimepart* filePart = curl_mime_addpart(mime.get());
    curl_mime_name(filePart, "file");
    curl_mime_data(filePart, bytes->data(), bytes->size());
    curl_mime_filename(filePart, filePath.filename().c_str());
    curl_mime_type(filePart, "application/octet-stream");
    curl_mimepart* submit = curl_mime_addpart(mime.get());
    curl_mime_name(submit, "submit");
    curl_mime_data(submit, "Submit Query", CURL_ZERO_TERMINATED);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    QM_CHECKPOINT();
    CURLcode rc = performTransfer(c, t.cancel);
    long status = responseCode(c);
    // The mime tree is freed before the handle it was made for.
    mime.reset();
    handle.reset();
    if (rc == CURLE_OK && isSuccess(status))
        return true;

    // For a completed transfer the reason is the HTTP status alone; the answer itself is reported
    // under Output.
    std::string reason = rc == CURLE_OK ? failureText(rc, t, status, {}) : describeTransferFailure(int(rc), t.errorBuffer);
    // A password holding "&" would outlive the cut of its segment, so every
    // copy of it is masked first; no part of it may remain.
    std::string formText = formDataText;
    std::string rest = "Error: " + reason + "\r\n" + "Output: " + response + "\r\nDebug:" + t.debug;
    for (std::size_t i = 0; i < pairs; ++i) {
        // Only "pass" values of three or more characters are masked, in the form text and in
        // everything else reported.
        if (fieldNames[i] == "pass" && fieldValues[i].size() >= 3) {
            replaceAll(formText, fieldValues[i], "*****");
            replaceAll(rest, fieldValues[i], "*****");
        }
    }
    // The "&pass=" segment is then cut from the masked form text.
    errorReport = "Form data: " + withoutPassSegment(formText) + "\r\n" + rest;
    return false;
}

std::string WebFormPost(const std::string& scriptName, const std::string& postFields)
{
    QM_CHECKPOINT();
    HostAndPort where = serviceHostAndPort();
    // A script name with or without the leading "daravuv/" gives the same path.
    std::string object = scriptName.starts_with("daravuv/") ? "/" + scriptName : "/daravuv/" + scriptName;
    // Port 443 is left out of the URL; any other port is written after the host.
    std::string url = "https://" + where.host + (where.port == 443 ? "" : ":" + std::to_string(where.port)) + object;
    CurlHandle handle = newHandle();
    if (!handle) {
        QM_LOG_FAILURE("curl_easy_init", "Unable to initialize curl connection");
        return {};
    }
    CURL* c = handle.get();
    Transfer t;
    std::string answer;
    // Only the first kWebFormBlock bytes of the answer are kept.
    StringSink sink{&answer, kWebFormBlock};
    setCommonOptions(c, url, t);
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    headers = curl_slist_append(headers, "User-Agent: Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)");
    headers = curl_slist_append(headers, "Accept: */*");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    setTimedFormPost(c, postFields, sink);
    QM_CHECKPOINT();
    // No cancel flag here, so the plain blocking call; the post time-out bounds how long it takes.
    CURLcode rc = curl_easy_perform(c);
    long status = responseCode(c);
    // Freed only after perform, since libcurl reads the list during the transfer.
    curl_slist_free_all(headers);
    // Stopping after the first block is how this post ends, not a failure.
    bool gotBlock = rc == CURLE_WRITE_ERROR && answer.size() == kWebFormBlock;
    if ((rc != CURLE_OK && !gotBlock) || !isSuccess(status)) {
        // The number logged is the HTTP status when the transfer completed, otherwise the curl
        // code.
        std::string text = "EC_VEI CInternetException: <" + std::to_string(rc == CURLE_OK ? status : long(rc)) +
                           "> - <" + failureText(rc, t, status, {}) + ">\n";
        QM_LOG_FAILURE("WebFormPost (" + object + ")", text);
        return {};
    }
    return answer;
}

}  // namespace qm::net
