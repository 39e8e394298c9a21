/*
 * Answers the proofing client's POST requests over TLS with short plain-text replies, each backed
 * by ServiceStore. start builds the httplib SSL server and registers every script path under kBase
 * through route and routeLogin. It then binds and runs the listener on its own thread; stop and
 * the destructor stop the server and join that thread. Handlers authenticate through
 * Impl::authenticate, whose mutex-guarded cache of verified passwords is shared by the pool's
 * threads. They read bounded form fields, call the store and write a reply whose prefix (OK,
 * Error, DNE, Change, CP) tells the client the result.
 */
#include "service/proofing_service.h"

#include <httplib.h>
#include <openssl/hmac.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace qm::service {

namespace fs = std::filesystem;
using httplib::Request;
using httplib::Response;

namespace {

// field() reads any value longer than 4096 bytes as empty, so an oversized value fails the same
// checks as a missing one.
constexpr std::size_t kMaxFieldBytes = 4096;  // no text field of the protocol is longer
// sendFile's provider reads at most 256 KiB per call, whatever length httplib asks for.
constexpr std::size_t kChunkBytes = 256 * 1024;
const std::string kBase = "/daravuv";

enum class Auth { Ok, MustChange, Refused };

// Only the whole text counts: "12" gives 12, while "12x", "" or a value beyond long long give the
// fallback.
long long toInteger(const std::string& text, long long fallback)
{
    long long value = fallback;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() ? value : fallback;
}

// As toInteger, but through stod: trailing characters or a failed conversion give the fallback,
// e.g. "87.5" gives 87.5 and "87.5%" gives the fallback.
double toReal(const std::string& text, double fallback)
{
    try {
        std::size_t used = 0;
        double v = std::stod(text, &used);
        return used == text.size() ? v : fallback;
    } catch (...) {
        return fallback;
    }
}

// %.8g keeps up to eight significant digits and drops trailing zeros, so 87.5 goes out as "87.5"
// and 100.0 as "100".
std::string formatScore(double score)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8g", score);
    return buf;
}

// A form field, from a URL-encoded body or a multipart part; too long is empty.
std::string field(const Request& req, const char* name)
{
    // A multipart part is looked at first, so a field sent both ways takes the part's value.
    std::string value = req.has_file(name) ? req.get_file_value(name).content : req.get_param_value(name);
    return value.size() <= kMaxFieldBytes ? value : std::string();
}

void answer(Response& res, const std::string& text) { res.set_content(text, "text/plain"); }

// The colon-separated job line: order, depo, segment, length in seconds, score and file tag, e.g.
// "A1:42:3:600:87.5:7".
std::string sixWords(const ServiceJob& job)
{
    return job.spec.orderId + ":" + std::to_string(job.spec.depoId) + ":" + std::to_string(job.spec.segment) + ":" +
           std::to_string(job.spec.lengthSeconds) + ":" + formatScore(job.spec.score) + ":" +
           std::to_string(job.spec.fileTag);
}

// Streams a stored file from an offset, in chunks, without holding it in memory.
void sendFile(Response& res, const fs::path& path, long long offset)
{
    std::error_code ec;
    auto size = (long long)fs::file_size(path, ec);
    if (ec) {
        answer(res, "DNE: the file is missing on the service");
        return;
    }
    // An offset before the start or past the end is clamped, so a client resuming at the file's
    // full size gets an empty body rather than an error.
    offset = std::clamp(offset, 0LL, size);
    // The stream is shared with the provider lambda, which httplib calls after this function has
    // returned, so it must outlive the call.
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in) {
        answer(res, "DNE: the file cannot be read on the service");
        return;
    }
    in->seekg(offset);
    // The declared length is what remains after the offset; each provider call reads the next
    // chunk from wherever the stream stands, and returning false ends the response when nothing
    // more can be read.
    res.set_content_provider(std::size_t(size - offset), "application/octet-stream",
                             [in](size_t, size_t length, httplib::DataSink& sink) {
                                 std::vector<char> buffer(std::min(length, kChunkBytes));
                                 in->read(buffer.data(), std::streamsize(buffer.size()));
                                 auto got = in->gcount();
                                 if (got <= 0)
                                     return false;
                                 return sink.write(buffer.data(), std::size_t(got));
                             });
}

}  // namespace

struct ProofingService::Impl {
    Impl(ServiceStore& s, ServiceOptions o) : store(s), options(std::move(o)) {}

    ServiceStore& store;
    ServiceOptions options;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;

    // Recently verified passwords, as keyed digests under a key of this
    // process only, so that polling proofers do not each cost a full PBKDF2.
    std::string cacheKey = randomBytes(32);
    // A real hash of random bytes, so checking an unknown user's password against it costs a full
    // PBKDF2.
    PasswordHash dummyHash = hashPassword(randomBytes(16));
    std::mutex cacheMutex;  // guards verified
    // Maps "kind:user" to the keyed digest of stored hash, salt and offered password, together
    // with the time the entry stops counting.
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> verified;

    // The key is drawn fresh in each process and kept only in memory, so cached digests mean
    // nothing elsewhere and are gone after a restart.
    std::string keyedDigest(const std::string& text)
    {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha256(), cacheKey.data(), int(cacheKey.size()), reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), out, &size);
        return std::string(reinterpret_cast<char*>(out), size);
    }

    Auth authenticate(AccountKind kind, const std::string& user, const std::string& pass, long long* id = nullptr)
    {
        auto account = store.account(kind, user);
        if (!account) {
            // As slow as a wrong password, so that timing does not tell which names exist.
            verifyPassword(pass, dummyHash);
            return Auth::Refused;
        }
        std::string cacheName = std::string(kindName(kind)) + ":" + user;
        // The stored hash is part of the key: a password changed by the
        // administrator (in another process) makes the cached entry useless.
        std::string digest = keyedDigest(account->password.hash + account->password.salt + pass);
        bool known = false;
        {
            std::lock_guard lock(cacheMutex);
            auto it = verified.find(cacheName);
            // A hit needs the same digest and an unexpired entry; the lock is released before any
            // PBKDF2 runs, so other threads are not held up by a slow check.
            known = it != verified.end() && it->second.first == digest &&
                    std::chrono::steady_clock::now() < it->second.second;
        }
        // On a miss the full check runs; a success stores the digest for 10 minutes, while a wrong
        // password leaves any existing entry untouched.
        if (!known) {
            if (!verifyPassword(pass, account->password))
                return Auth::Refused;
            std::lock_guard lock(cacheMutex);
            verified[cacheName] = {digest, std::chrono::steady_clock::now() + std::chrono::minutes(10)};
        }
        if (id)
            *id = account->id;
        // The password is checked before mustChange, so "Change" is only reported to someone who
        // knows the current password.
        return account->mustChange ? Auth::MustChange : Auth::Ok;
    }

    // The proofer named by the request, when the password is right and no change is pending.
    std::optional<long long> proofer(const Request& req)
    {
        long long id = 0;
        // Anything but Ok, including a pending password change, makes the request anonymous to the
        // job handlers.
        if (authenticate(AccountKind::Proofer, field(req, "user"), field(req, "pass"), &id) != Auth::Ok)
            return std::nullopt;
        return id;
    }

    void login(AccountKind kind, const Request& req, Response& res)
    {
        std::string user = field(req, "user");
        switch (authenticate(kind, user, field(req, "pass"))) {
        case Auth::Ok: answer(res, "OK: " + user); break;
        case Auth::MustChange: answer(res, "Change"); break;
        case Auth::Refused: answer(res, "Invalid user name or password"); break;
        }
    }

    void changePassword(AccountKind kind, const Request& req, Response& res)
    {
        std::string user = field(req, "user");
        std::string fresh = field(req, "npass");
        // Only Refused stops here, so an account in the MustChange state can still set its new
        // password.
        if (authenticate(kind, user, field(req, "pass")) == Auth::Refused)
            return answer(res, "Invalid user name or password");
        if (fresh.size() < 6)
            return answer(res, "Passwords must contain at least 6 characters");
        if (auto saved = store.setPassword(kind, user, fresh); !saved)
            return answer(res, "Error: " + saved.error().message);
        // The entry is erased after the store has saved the new password, so the next log-in of
        // this account goes through a full check.
        std::lock_guard lock(cacheMutex);
        verified.erase(std::string(kindName(kind)) + ":" + user);
        answer(res, "CP");
    }

    void nextJob(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "Error: invalid user name or password");
        // A missing or unreadable filter gets its fallback: maxtime 0, minScore -1, maxScore 101.
        auto job = store.takeNextJob(*me, toInteger(field(req, "maxtime"), 0), toReal(field(req, "minScore"), -1),
                                     toReal(field(req, "maxScore"), 101));
        answer(res, job ? sixWords(*job) : "Nothing available");
    }

    void fileOut(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "DNE: invalid user name or password");
        // Only a job the store finds assigned to this proofer under order, depo and segment is
        // served; an unreadable depo or segment is passed as -1.
        auto job = store.assignedJob(*me, field(req, "order"), toInteger(field(req, "depo"), -1),
                                     toInteger(field(req, "segment"), -1));
        if (!job)
            return answer(res, "DNE: no such job is assigned to you");
        std::string what = field(req, "what");
        if (what != "XML" && what != "AUDIO")
            return answer(res, "DNE: unknown file kind");
        // starting_point is the offset sendFile starts from, so a download can continue where it
        // stopped.
        sendFile(res, what == "XML" ? job->transcriptFile : job->audioFile,
                 toInteger(field(req, "starting_point"), 0));
    }

    void downloadComplete(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "Error: invalid user name or password");
        auto job = store.assignedJob(*me, field(req, "order"), toInteger(field(req, "depo"), -1),
                                     toInteger(field(req, "segment"), -1));
        if (!job)
            return answer(res, "Error: no such job is assigned to you");
        // The reported length goes to the store as sent, or -1 when unreadable, and the answer is
        // OK either way.
        store.recordDownloadLength(job->id, toInteger(field(req, "length"), -1));
        answer(res, "OK");
    }

    void proofList(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "Error: invalid user name or password");
        std::string text;
        // At most 500 rows, one per line: depo, segment, length, 1 or 0 for whether it is this
        // proofer's, and score; an empty list gives an empty body.
        for (const auto& row : store.proofList(*me, 500))
            text += std::to_string(row.depoId) + " " + std::to_string(row.segment) + " " +
                    std::to_string(row.lengthSeconds) + " " + (row.mine ? "1" : "0") + " " + formatScore(row.score) +
                    "\n";
        answer(res, text);
    }

    // The one database query of the client: a named segment, for a forced download.
    void query(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "Error: invalid user name or password");
        // Only this exact where clause is accepted, and its two numbers are captured and passed on
        // as integers; 18 digits at most keeps them within long long.
        static const std::regex pattern(R"(DepoID = (\d{1,18}) AND SegmentNum = (\d{1,18}))");
        std::smatch m;
        std::string where = field(req, "where");
        if (field(req, "table") != "Segments" || !std::regex_match(where, m, pattern))
            return answer(res, "Error: unsupported query");
        auto job = store.takeJob(*me, toInteger(m[1], -1), toInteger(m[2], -1));
        answer(res, job ? sixWords(*job) : "Nothing available");
    }

    void returnWork(const Request& req, Response& res)
    {
        auto me = proofer(req);
        if (!me)
            return answer(res, "Error: invalid user name or password");
        // Unlike fileOut, this lookup uses depo and segment only, without the order.
        auto job = store.assignedJob(*me, toInteger(field(req, "depo"), -1), toInteger(field(req, "segment"), -1));
        if (!job)
            return answer(res, "Error: no such job is assigned to you");
        if (!req.has_file("file"))
            return answer(res, "Error: no file was sent");
        const std::string& bytes = req.get_file_value("file").content;
        ReturnedWork work{field(req, "result"), field(req, "comments"), field(req, "xml"), field(req, "playtime"),
                          field(req, "jumpf"),  field(req, "jumpb"),    field(req, "undo"), (long long)bytes.size()};
        // file_size must equal the bytes received; a missing or unreadable file_size reads as -1
        // and never matches.
        if (toInteger(field(req, "file_size"), -1) != (long long)bytes.size())
            return answer(res, "Error: the file arrived incomplete");
        auto stored = store.recordReturn(*job, *me, work, bytes);
        answer(res, stored ? "OK: returned" : "Error: " + stored.error().message);
    }

    void returnForExport(const Request& req, Response& res)
    {
        long long customer = 0;
        if (authenticate(AccountKind::Customer, field(req, "user"), field(req, "pass"), &customer) != Auth::Ok)
            return answer(res, "Error: invalid user name or password");
        long long jobId = toInteger(field(req, "depo"), -1);
        // The job id arrives in the depo field; an unreadable or negative id is refused before the
        // file is looked at.
        if (jobId < 0)
            return answer(res, "Error: unknown job");
        if (!req.has_file("file"))
            return answer(res, "Error: no file was sent");
        const std::string& bytes = req.get_file_value("file").content;
        if (toInteger(field(req, "file_size"), -1) != (long long)bytes.size())
            return answer(res, "Error: the file arrived incomplete");
        auto stored = store.recordReexport(customer, jobId, bytes);
        answer(res, stored ? "UPLOAD COMPLETE" : "Error: " + stored.error().message);
    }

    void logException(const Request& req, Response& res)
    {
        // Exception reports are stored without any log-in, unreadable numbers become 0, and the
        // reply is OK.
        store.recordException(field(req, "file"), toInteger(field(req, "line"), 0),
                              toInteger(field(req, "checkpoint"), 0), field(req, "app"), field(req, "build"));
        answer(res, "OK");
    }

    void updates(const Request& req, Response& res)
    {
        std::string name = field(req, "file");
        // The name "list" returns one "name md5" line per published file with CRLF line ends; any
        // other name is looked up and streamed whole.
        if (name == "list") {
            std::string text;
            for (const auto& f : store.updateFiles())
                text += f.name + " " + f.md5 + "\r\n";
            return answer(res, text);
        }
        auto path = store.updateFilePath(name);
        if (!path) {
            // Only this miss sets an HTTP status; other handlers' errors travel as status 200 with
            // their text.
            res.status = 404;
            return answer(res, "DNE: no such file");
        }
        sendFile(res, *path, 0);
    }

    void route(const char* script, void (Impl::*handler)(const Request&, Response&))
    {
        // The lambda captures this, so the routes must not outlive the Impl; the server holding
        // them is one of its own members.
        server->Post(kBase + script, [this, handler](const Request& req, Response& res) { (this->*handler)(req, res); });
    }

    void routeLogin(const char* script, AccountKind kind, bool change)
    {
        server->Post(kBase + script, [this, kind, change](const Request& req, Response& res) {
            change ? changePassword(kind, req, res) : login(kind, req, res);
        });
    }

    void addRoutes()
    {
        // The four log-in paths share two handlers, told apart by account kind and by whether a
        // password change is asked for.
        routeLogin("/proofer_auth.php", AccountKind::Proofer, false);
        routeLogin("/cauthorize2.php", AccountKind::Customer, false);
        routeLogin("/proofer_update.php", AccountKind::Proofer, true);
        routeLogin("/CUpdate.php", AccountKind::Customer, true);
        route("/nextjob.php", &Impl::nextJob);
        route("/fileout.php", &Impl::fileOut);
        route("/is_dl_complete.php", &Impl::downloadComplete);
        route("/get_proof_list2.php", &Impl::proofList);
        route("/query.php", &Impl::query);
        route("/returnxml_new.php", &Impl::returnWork);
        route("/return_for_export.php", &Impl::returnForExport);
        route("/log_exception.php", &Impl::logException);
        route("/download_quillmark_new.php", &Impl::updates);
    }
};

ProofingService::ProofingService(ServiceStore& store, ServiceOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options)))
{
}

ProofingService::~ProofingService() { stop(); }

Result<int> ProofingService::start()
{
    auto& o = impl_->options;
    for (const auto& f : {o.certFile, o.keyFile})
        if (!fs::is_regular_file(f))
            return fail("cannot read the TLS file", f.string());
    // The TLS files are checked twice: as regular files above, so the error can name the missing
    // one, and through is_valid once the server has tried to load them.
    impl_->server = std::make_unique<httplib::SSLServer>(o.certFile.c_str(), o.keyFile.c_str());
    auto& server = *impl_->server;
    if (!server.is_valid())
        return fail("the certificate or key is not usable", o.certFile.string());
    server.set_payload_max_length(o.maxRequestBytes);
    int threads = std::max(1, o.threads);
    // httplib calls new_task_queue to build its worker pool; it gets at least one thread, even
    // when the options ask for 0 or fewer.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    server.set_read_timeout(std::chrono::seconds(30));
    server.set_write_timeout(std::chrono::seconds(30));
    if (o.log)
        server.set_logger([log = o.log](const Request& req, const Response& res) {
            log(req.remote_addr + " " + req.method + " " + req.path + " " + std::to_string(res.status));
        });
    impl_->addRoutes();
    // Port 0 binds any free port and returns it; otherwise a failed bind_to_port becomes -1, so a
    // non-positive port means nothing is listening.
    int port = o.port == 0 ? server.bind_to_any_port(o.address) : (server.bind_to_port(o.address, o.port) ? o.port : -1);
    if (port <= 0)
        return fail("cannot listen on " + o.address + ":" + std::to_string(o.port));
    // listen_after_bind blocks, so it runs on impl_->thread; the lambda's reference to the server
    // stays valid because stop joins this thread before the Impl can go away.
    impl_->thread = std::thread([&server] { server.listen_after_bind(); });
    return port;
}

void ProofingService::wait()
{
    if (impl_->thread.joinable())
        impl_->thread.join();
}

void ProofingService::stop()
{
    // The server is absent before start, and wait only joins a joinable thread, so the
    // destructor's call also covers a service that never started.
    if (impl_->server)
        impl_->server->stop();
    wait();
}

}  // namespace qm::service
