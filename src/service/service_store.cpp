/*
 * Keeps the proofing service's accounts, jobs, returns, re-exports, exception reports and
 * published update files in one SQLite database, with the job, returned, re-export and update
 * files stored in the data folder under names built from row ids. Statement wraps prepare, bind,
 * step and finalize for one query, and each public method takes the store mutex before building
 * Statements on the single connection. Writes that also store a file insert the row first, name
 * the file from sqlite3_last_insert_rowid, and delete the row again when the file step fails. A
 * job moves through assigned_to, download_complete and returned: takeNextJob or takeJob claims it,
 * recordDownloadLength marks the download, and recordReturn marks it returned.
 */
#include "service/service_store.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <variant>

#include "support/file_io.h"

namespace qm::service {

namespace fs = std::filesystem;

namespace {

using Value = std::variant<long long, double, std::string>;

// A prepared statement with its values bound in order.
class Statement {
public:
    // Values are bound in vector order, so the vector must list them in the order of the '?' marks
    // in the SQL.
    Statement(sqlite3* db, const char* sql, const std::vector<Value>& values = {}) : db_(db)
    {
        // On failure stmt_ stays null and nothing is bound; the error surfaces later, as false
        // from row() or as a failed Status from run().
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            return;
        // SQLite parameter indexes start at 1, while the column indexes read below start at 0.
        int index = 1;
        for (const auto& v : values) {
            // The variant alternative picks the bind call. Text is bound with its explicit size
            // and SQLITE_TRANSIENT, so SQLite takes its own copy and embedded zero bytes survive;
            // this is how the salt and hash strings are stored.
            if (auto* i = std::get_if<long long>(&v))
                sqlite3_bind_int64(stmt_, index, *i);
            else if (auto* d = std::get_if<double>(&v))
                sqlite3_bind_double(stmt_, index, *d);
            else
                sqlite3_bind_text(stmt_, index, std::get<std::string>(v).data(), int(std::get<std::string>(v).size()),
                                  SQLITE_TRANSIENT);
            ++index;
        }
    }
    // Finalizing a null handle does nothing, so a failed prepare needs no special case here.
    ~Statement() { sqlite3_finalize(stmt_); }
    // Copying is deleted so each handle is finalized exactly once.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    /// True while a row is available.
    bool row() { return stmt_ && (last_ = sqlite3_step(stmt_)) == SQLITE_ROW; }
    /// Runs a statement that returns no rows.
    Status run()
    {
        // A null handle means the prepare failed; sqlite3_errmsg still holds that error.
        if (!stmt_)
            return fail(std::string("database: ") + sqlite3_errmsg(db_));
        last_ = sqlite3_step(stmt_);
        // Only SQLITE_DONE counts as success. A constraint failure, such as a second account with
        // the same kind and name, is reported here.
        if (last_ != SQLITE_DONE)
            return fail(std::string("database: ") + sqlite3_errmsg(db_));
        return {};
    }
    long long integer(int col) { return sqlite3_column_int64(stmt_, col); }
    double real(int col) { return sqlite3_column_double(stmt_, col); }
    std::string text(int col)
    {
        // Reading the column as a blob takes its length from sqlite3_column_bytes rather than a
        // terminating zero; a NULL column gives an empty string.
        auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, col));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int last_ = 0;
};

// Runs on every open; IF NOT EXISTS makes a repeat harmless. UNIQUE(kind, name) lets one name
// exist once as a proofer and once as a customer, and UNIQUE(depo_id, segment) refuses a second
// job for the same segment.
const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY, kind TEXT NOT NULL, name TEXT NOT NULL,
  salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL,
  must_change INTEGER NOT NULL DEFAULT 0, UNIQUE(kind, name));
CREATE TABLE IF NOT EXISTS jobs(
  id INTEGER PRIMARY KEY, order_id TEXT NOT NULL, depo_id INTEGER NOT NULL, segment INTEGER NOT NULL,
  length_seconds INTEGER NOT NULL, score REAL NOT NULL, file_tag INTEGER NOT NULL,
  assigned_to INTEGER NOT NULL DEFAULT 0, download_complete INTEGER NOT NULL DEFAULT 0,
  returned INTEGER NOT NULL DEFAULT 0, UNIQUE(depo_id, segment));
CREATE TABLE IF NOT EXISTS returns(
  id INTEGER PRIMARY KEY, job_id INTEGER NOT NULL, proofer_id INTEGER NOT NULL, result TEXT, comments TEXT,
  xml TEXT, playtime TEXT, jumpf TEXT, jumpb TEXT, undo TEXT, file_size INTEGER, received_at TEXT);
CREATE TABLE IF NOT EXISTS reexports(
  id INTEGER PRIMARY KEY, customer_id INTEGER NOT NULL, job_id INTEGER NOT NULL, file_size INTEGER, received_at TEXT);
CREATE TABLE IF NOT EXISTS exceptions(
  id INTEGER PRIMARY KEY, file TEXT, line INTEGER, checkpoint INTEGER, app TEXT, build TEXT, received_at TEXT);
CREATE TABLE IF NOT EXISTS update_files(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, md5 TEXT NOT NULL);
)sql";

// jobWhere reads these columns by position and takeNextJob reads the id as column 0, so a change
// in this order must be matched there. The trailing WHERE expects the caller to append a
// condition.
const char* kJobColumns =
    "SELECT id, order_id, depo_id, segment, length_seconds, score, file_tag, assigned_to, download_complete, returned "
    "FROM jobs WHERE ";

// Copies a file to its place in the data folder through a temporary beside it.
Status copyInto(const fs::path& source, const fs::path& target)
{
    // The copy is written under a '.incoming' name beside the target, so a partial copy never
    // carries the target's name and the rename stays within one folder.
    fs::path temp = target;
    temp += ".incoming";
    std::error_code ec;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    // One error_code serves both steps, so a failed copy skips the rename and falls into the
    // cleanup below.
    if (!ec)
        fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("cannot copy the file: " + ec.message(), source.string());
    }
    return {};
}

}  // namespace

// An unknown algorithm name and an unreadable file give the same failure.
Result<std::string> hexDigestOfFile(const fs::path& path, const char* algorithm)
{
    std::ifstream in(path, std::ios::binary);
    const EVP_MD* md = EVP_get_digestbyname(algorithm);
    if (!in || !md)
        return fail("cannot read the file", path.string());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, md, nullptr);
    std::vector<char> block(1000000);
    // The last read is usually short and sets the stream's fail state, but gcount still gives its
    // byte count, so the tail is hashed before the loop ends. An empty file adds zero bytes and
    // yields the digest of empty input.
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        EVP_DigestUpdate(ctx, block.data(), std::size_t(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx, digest, &size);
    EVP_MD_CTX_free(ctx);
    std::string hex;
    // Two hex digits plus the terminating zero; an MD5 digest of 16 bytes becomes 32 lower-case
    // characters.
    char buf[3];
    for (unsigned i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", digest[i]);
        hex += buf;
    }
    return hex;
}

// Every kind other than Proofer maps to "customer"; this text is what the kind column holds.
const char* kindName(AccountKind kind) { return kind == AccountKind::Proofer ? "proofer" : "customer"; }

Result<std::unique_ptr<ServiceStore>> ServiceStore::open(const fs::path& dataDir, bool create)
{
    std::error_code ec;
    // create_directories also makes dataDir itself when it is missing.
    if (create) {
        for (const char* sub : {"jobs", "returned", "reexport", "updates"})
            fs::create_directories(dataDir / sub, ec);
        if (ec)
            return fail("cannot create the data folder: " + ec.message(), dataDir.string());
    }
    fs::path dbPath = dataDir / "service.db";
    // Without create, a missing database means the folder was never initialised, and the error
    // names the init step.
    if (!create && !fs::exists(dbPath))
        return fail("not a service data folder (run init first)", dataDir.string());
    sqlite3* db = nullptr;
    // FULLMUTEX puts the connection in serialized mode; CREATE is requested only with create.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(dbPath.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed; only an allocation failure leaves it null.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return fail("cannot open the database: " + message, dbPath.string());
    }
    // A locked database is retried for up to 5000 ms instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    // The folder is made absolute so the file paths built from it stay valid if the working
    // directory changes.
    std::unique_ptr<ServiceStore> store(new ServiceStore(fs::absolute(dataDir), db));
    // On failure the unique_ptr destroys the store, and its destructor closes the connection.
    if (auto made = store->exec(kSchema); !made)
        return std::unexpected(made.error());
    return store;
}

ServiceStore::~ServiceStore() { sqlite3_close(db_); }

Status ServiceStore::exec(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return fail("database: " + text);
    }
    return {};
}

Status ServiceStore::addAccount(AccountKind kind, const std::string& name, const std::string& password)
{
    if (name.empty() || name.size() > 100)
        return fail("a user name has 1 to 100 characters");
    // The hash is computed before the lock is taken, so hashing does not hold up other threads'
    // database work.
    PasswordHash h = hashPassword(password);
    std::lock_guard lock(mutex_);
    return Statement(db_, "INSERT INTO accounts(kind, name, salt, hash, iterations) VALUES(?, ?, ?, ?, ?)",
                     {std::string(kindName(kind)), name, h.salt, h.hash, (long long)h.iterations})
        .run();
}

std::optional<Account> ServiceStore::account(AccountKind kind, const std::string& name)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id, salt, hash, iterations, must_change FROM accounts WHERE kind = ? AND name = ?",
                {std::string(kindName(kind)), name});
    if (!s.row())
        return std::nullopt;
    Account a;
    a.id = s.integer(0);
    a.name = name;
    // Salt and hash come back through text(), which keeps them byte for byte.
    a.password = PasswordHash{s.text(1), s.text(2), int(s.integer(3))};
    a.mustChange = s.integer(4) != 0;
    return a;
}

Status ServiceStore::setPassword(AccountKind kind, const std::string& name, const std::string& password)
{
    PasswordHash h = hashPassword(password);
    std::lock_guard lock(mutex_);
    auto done = Statement(db_,
                          "UPDATE accounts SET salt = ?, hash = ?, iterations = ?, must_change = 0 "
                          "WHERE kind = ? AND name = ?",
                          {h.salt, h.hash, (long long)h.iterations, std::string(kindName(kind)), name})
                    .run();
    // sqlite3_changes counts the rows changed by this connection's latest statement; the lock
    // ensures that is this UPDATE, so 0 means no such account.
    if (done && sqlite3_changes(db_) == 0)
        return fail("no such " + std::string(kindName(kind)) + ": " + name);
    return done;
}

Status ServiceStore::setMustChange(AccountKind kind, const std::string& name, bool mustChange)
{
    std::lock_guard lock(mutex_);
    auto done = Statement(db_, "UPDATE accounts SET must_change = ? WHERE kind = ? AND name = ?",
                          {(long long)mustChange, std::string(kindName(kind)), name})
                    .run();
    if (done && sqlite3_changes(db_) == 0)
        return fail("no such " + std::string(kindName(kind)) + ": " + name);
    return done;
}

Result<long long> ServiceStore::addJob(const JobSpec& spec, const fs::path& transcript, const fs::path& audio)
{
    // For example "A12:3" and "A 12" are refused, and so is an empty id, which jobWhere could not
    // bind.
    if (spec.orderId.empty() || spec.orderId.find_first_of(": \t\r\n") != std::string::npos)
        return fail("an order id is one word without ':'");
    for (const auto& f : {transcript, audio})
        if (!fs::is_regular_file(f))
            return fail("no such file", f.string());
    std::lock_guard lock(mutex_);
    auto added = Statement(db_,
                           "INSERT INTO jobs(order_id, depo_id, segment, length_seconds, score, file_tag) "
                           "VALUES(?, ?, ?, ?, ?, ?)",
                           {spec.orderId, spec.depoId, spec.segment, (long long)spec.lengthSeconds, spec.score,
                            spec.fileTag})
                     .run();
    if (!added)
        return std::unexpected(added.error());
    // Still under the lock, so this is the id of the row just inserted.
    long long id = sqlite3_last_insert_rowid(db_);
    std::string base = std::to_string(id);
    // The names <id>.xml and <id>.audio are the ones jobWhere rebuilds for every job.
    auto copied = copyInto(transcript, dataDir_ / "jobs" / (base + ".xml"));
    if (copied)
        copied = copyInto(audio, dataDir_ / "jobs" / (base + ".audio"));
    // When either copy fails the row is deleted, so no job names files that were never stored.
    if (!copied) {
        (void)Statement(db_, "DELETE FROM jobs WHERE id = ?", {id}).run();
        return std::unexpected(copied.error());
    }
    return id;
}

// The caller must already hold the mutex. The text value, when not empty, is bound before the
// integers, so a condition using it must put its text placeholder first, as order_id does in
// assignedJob.
std::optional<ServiceJob> ServiceStore::jobWhere(const char* condition, const std::vector<long long>& ints,
                                                 const std::string& text)
{
    std::vector<Value> values;
    if (!text.empty())
        values.emplace_back(text);
    for (long long i : ints)
        values.emplace_back(i);
    Statement s(db_, (std::string(kJobColumns) + condition).c_str(), values);
    if (!s.row())
        return std::nullopt;
    ServiceJob job;
    job.id = s.integer(0);
    // Fields follow the column order of kJobColumns.
    job.spec = JobSpec{s.text(1), s.integer(2), s.integer(3), int(s.integer(4)), s.real(5), s.integer(6)};
    job.assignedTo = s.integer(7);
    job.downloadComplete = s.integer(8) != 0;
    job.returned = s.integer(9) != 0;
    job.transcriptFile = dataDir_ / "jobs" / (std::to_string(job.id) + ".xml");
    job.audioFile = dataDir_ / "jobs" / (std::to_string(job.id) + ".audio");
    return job;
}

// The caller must hold the mutex. The IN (0, ?) test leaves a job held by another proofer
// untouched.
Status ServiceStore::assign(long long jobId, long long prooferId)
{
    return Statement(db_, "UPDATE jobs SET assigned_to = ? WHERE id = ? AND assigned_to IN (0, ?)",
                     {prooferId, jobId, prooferId})
        .run();
}

std::optional<ServiceJob> ServiceStore::takeNextJob(long long prooferId, long long maxTime, double minScore,
                                                    double maxScore)
{
    std::lock_guard lock(mutex_);
    // Scores are compared through bound reals; the other limits are integers.
    auto pick = [&](const char* who, long long owner) -> std::optional<ServiceJob> {
        // The bound values follow the placeholders: owner for the 'who' condition, then maxTime,
        // minScore, maxScore. With maxTime 600 and scores 0.5 to 1.0, a 420-second job scored 0.8
        // qualifies; a 900-second job does not.
        std::string sql = std::string(kJobColumns) + who +
                          " AND returned = 0 AND download_complete = 0 AND length_seconds <= ? "
                          "AND score >= ? AND score <= ? ORDER BY id LIMIT 1";
        Statement s(db_, sql.c_str(), {owner, maxTime, minScore, maxScore});
        if (!s.row())
            return std::nullopt;
        // Re-reads the full row by id to build the ServiceJob with its file paths.
        return jobWhere("id = ?", {s.integer(0)});
    };
    // The proofer's own unfinished job is offered before any free one, so an interrupted download
    // gets the same job back.
    auto job = pick("assigned_to = ?", prooferId);
    if (!job)
        job = pick("assigned_to = ?", 0);
    // The lock is held from pick to assign, so two threads cannot both claim the same free job.
    if (!job || !assign(job->id, prooferId))
        return std::nullopt;
    job->assignedTo = prooferId;
    return job;
}

std::optional<ServiceJob> ServiceStore::takeJob(long long prooferId, long long depoId, long long segment)
{
    std::lock_guard lock(mutex_);
    // Unlike takeNextJob, this does not skip jobs whose download already completed.
    auto job = jobWhere("depo_id = ? AND segment = ? AND returned = 0 AND assigned_to IN (0, ?)",
                        {depoId, segment, prooferId});
    if (!job || !assign(job->id, prooferId))
        return std::nullopt;
    job->assignedTo = prooferId;
    return job;
}

std::optional<ServiceJob> ServiceStore::assignedJob(long long prooferId, const std::string& orderId, long long depoId,
                                                    long long segment)
{
    std::lock_guard lock(mutex_);
    return jobWhere("order_id = ? AND depo_id = ? AND segment = ? AND assigned_to = ? AND returned = 0",
                    {depoId, segment, prooferId}, orderId);
}

std::optional<ServiceJob> ServiceStore::assignedJob(long long prooferId, long long depoId, long long segment)
{
    std::lock_guard lock(mutex_);
    return jobWhere("depo_id = ? AND segment = ? AND assigned_to = ? AND returned = 0", {depoId, segment, prooferId});
}

// 'assigned_to = ?' yields 1 or 0, which becomes the mine flag; jobs are listed in id order, at
// most limit rows.
std::vector<ListedJob> ServiceStore::proofList(long long prooferId, std::size_t limit)
{
    std::lock_guard lock(mutex_);
    Statement s(db_,
                "SELECT depo_id, segment, length_seconds, assigned_to = ?, score FROM jobs "
                "WHERE returned = 0 AND assigned_to IN (0, ?) ORDER BY id LIMIT ?",
                {prooferId, prooferId, (long long)limit});
    std::vector<ListedJob> rows;
    while (s.row())
        rows.push_back(ListedJob{s.integer(0), s.integer(1), int(s.integer(2)), s.integer(3) != 0, s.real(4)});
    return rows;
}

void ServiceStore::recordDownloadLength(long long jobId, long long length)
{
    std::lock_guard lock(mutex_);
    std::error_code ec;
    auto size = fs::file_size(dataDir_ / "jobs" / (std::to_string(jobId) + ".audio"), ec);
    // The download counts as complete only when the reported length equals the stored audio size:
    // 5,000,000 stored against 4,999,000 reported leaves it 0, and takeNextJob can offer the job
    // again. A missing file also gives 0.
    bool complete = !ec && (long long)size == length;
    (void)Statement(db_, "UPDATE jobs SET download_complete = ? WHERE id = ?", {(long long)complete, jobId}).run();
}

// received_at is SQLite's datetime('now'), in UTC. The file is written as returned/<id>.xml from
// the new row's id, and only then is the job marked returned, which drops it from takeNextJob,
// takeJob, assignedJob and proofList.
Result<long long> ServiceStore::recordReturn(const ServiceJob& job, long long prooferId, const ReturnedWork& work,
                                             const std::string& fileBytes)
{
    std::lock_guard lock(mutex_);
    auto added = Statement(db_,
                           "INSERT INTO returns(job_id, proofer_id, result, comments, xml, playtime, jumpf, jumpb, "
                           "undo, file_size, received_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, datetime('now'))",
                           {job.id, prooferId, work.result, work.comments, work.xml, work.playtime, work.jumpf,
                            work.jumpb, work.undo, work.fileSize})
                     .run();
    if (!added)
        return std::unexpected(added.error());
    long long id = sqlite3_last_insert_rowid(db_);
    auto written = writeFileAtomically(dataDir_ / "returned" / (std::to_string(id) + ".xml"), fileBytes);
    // When the file cannot be written the row is deleted and the job stays unreturned, so the
    // proofer can return it again.
    if (!written) {
        (void)Statement(db_, "DELETE FROM returns WHERE id = ?", {id}).run();
        return std::unexpected(written.error());
    }
    (void)Statement(db_, "UPDATE jobs SET returned = 1 WHERE id = ?", {job.id}).run();
    return id;
}

Result<long long> ServiceStore::recordReexport(long long customerId, long long jobId, const std::string& fileBytes)
{
    std::lock_guard lock(mutex_);
    // The stored size is the byte count of the received file.
    auto added = Statement(db_,
                           "INSERT INTO reexports(customer_id, job_id, file_size, received_at) "
                           "VALUES(?, ?, ?, datetime('now'))",
                           {customerId, jobId, (long long)fileBytes.size()})
                     .run();
    if (!added)
        return std::unexpected(added.error());
    long long id = sqlite3_last_insert_rowid(db_);
    auto written = writeFileAtomically(dataDir_ / "reexport" / (std::to_string(id) + ".xml"), fileBytes);
    if (!written) {
        (void)Statement(db_, "DELETE FROM reexports WHERE id = ?", {id}).run();
        return std::unexpected(written.error());
    }
    return id;
}

// Any database failure here is ignored.
void ServiceStore::recordException(const std::string& file, long long line, long long checkpoint,
                                   const std::string& app, const std::string& build)
{
    std::lock_guard lock(mutex_);
    (void)Statement(db_,
                    "INSERT INTO exceptions(file, line, checkpoint, app, build, received_at) "
                    "VALUES(?, ?, ?, ?, ?, datetime('now'))",
                    {file, line, checkpoint, app, build})
        .run();
}

Status ServiceStore::publishUpdateFile(const std::string& name, const fs::path& source, const std::string& listedMd5)
{
    if (name.empty() || name.size() > 255 || name.find_first_of("\r\n") != std::string::npos)
        return fail("an update file name has 1 to 255 characters on one line");
    // The digest is computed even when a listed one is given, which also checks that the source
    // can be read.
    auto md5 = hexDigestOfFile(source, "MD5");
    if (!md5)
        return std::unexpected(md5.error());
    // A listed digest is stored exactly as given, with no change of case.
    if (!listedMd5.empty())
        *md5 = listedMd5;
    std::lock_guard lock(mutex_);
    // On a repeated name the upsert keeps the existing row and its id, so republishing replaces
    // the same updates/<id>.bin file.
    auto saved = Statement(db_,
                           "INSERT INTO update_files(name, md5) VALUES(?, ?) "
                           "ON CONFLICT(name) DO UPDATE SET md5 = excluded.md5",
                           {name, *md5})
                     .run();
    if (!saved)
        return saved;
    // The id is read back by name, which works whether the row was just inserted or updated.
    Statement s(db_, "SELECT id FROM update_files WHERE name = ?", {name});
    if (!s.row())
        return fail("update file vanished: " + name);
    return copyInto(source, dataDir_ / "updates" / (std::to_string(s.integer(0)) + ".bin"));
}

std::vector<UpdateFile> ServiceStore::updateFiles()
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT name, md5 FROM update_files ORDER BY name");
    std::vector<UpdateFile> files;
    while (s.row())
        files.push_back(UpdateFile{s.text(0), s.text(1)});
    return files;
}

std::vector<ExceptionReport> ServiceStore::exceptionReports()
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT file, line, checkpoint, app, build FROM exceptions ORDER BY id");
    std::vector<ExceptionReport> reports;
    while (s.row())
        reports.push_back(ExceptionReport{s.text(0), s.integer(1), s.integer(2), s.text(3), s.text(4)});
    return reports;
}

// The path is built from the row id, never from the requested name; an unknown name gives nullopt.
std::optional<fs::path> ServiceStore::updateFilePath(const std::string& name)
{
    std::lock_guard lock(mutex_);
    Statement s(db_, "SELECT id FROM update_files WHERE name = ?", {name});
    if (!s.row())
        return std::nullopt;
    return dataDir_ / "updates" / (std::to_string(s.integer(0)) + ".bin");
}

long long ServiceStore::countRows(const std::string& table)
{
    // The table name cannot be bound; only the known ones are accepted.
    const char* sql = table == "returns"     ? "SELECT count(*) FROM returns"
                      : table == "reexports" ? "SELECT count(*) FROM reexports"
                      : table == "exceptions" ? "SELECT count(*) FROM exceptions"
                      : table == "jobs"       ? "SELECT count(*) FROM jobs"
                                              : nullptr;
    // Besides the three tables named in the header, "jobs" is also accepted; any other name, or a
    // failed query, gives -1.
    if (!sql)
        return -1;
    std::lock_guard lock(mutex_);
    Statement s(db_, sql);
    return s.row() ? s.integer(0) : -1;
}

}  // namespace qm::service
