#pragma once
// The reference service's store: one SQLite database and the job, returned
// and published files in a data folder. Every statement is prepared with bound
// values, and every stored file's name is made here from a row id, never from
// request text. One connection, used under one mutex: any server thread may call.
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/password_hash.h"
#include "support/error.h"

struct sqlite3;

namespace qm::service {

enum class AccountKind { Proofer, Customer };

struct Account {
    long long id = 0;
    std::string name;
    PasswordHash password;
    bool mustChange = false;
};

/// What an administrator names when adding a job.
struct JobSpec {
    std::string orderId;
    long long depoId = 0;
    long long segment = 0;
    int lengthSeconds = 0;
    double score = 0;
    long long fileTag = 0;
};

struct ServiceJob {
    long long id = 0;
    JobSpec spec;
    std::filesystem::path transcriptFile;  ///< absolute, inside the data folder
    std::filesystem::path audioFile;
    long long assignedTo = 0;  ///< account id, 0 when free
    bool downloadComplete = false;
    bool returned = false;
};

/// One row of a proofer's job list.
struct ListedJob {
    long long depoId = 0;
    long long segment = 0;
    int lengthSeconds = 0;
    bool mine = false;
    double score = 0;
};

/// The text parts of a returned job.
struct ReturnedWork {
    std::string result, comments, xml, playtime, jumpf, jumpb, undo;
    long long fileSize = 0;
};

struct ExceptionReport {
    std::string file;
    long long line = 0;
    long long checkpoint = 0;
    std::string app, build;
};

struct UpdateFile {
    std::string name;
    std::string md5;
};

class ServiceStore {
public:
    /// Opens the data folder's database; with `create` makes the folder and
    /// its tables first.
    static Result<std::unique_ptr<ServiceStore>> open(const std::filesystem::path& dataDir, bool create);
    ~ServiceStore();
    ServiceStore(const ServiceStore&) = delete;
    ServiceStore& operator=(const ServiceStore&) = delete;

    const std::filesystem::path& dataDir() const { return dataDir_; }

    Status addAccount(AccountKind kind, const std::string& name, const std::string& password);
    std::optional<Account> account(AccountKind kind, const std::string& name);
    /// Stores a new password and clears the forced change.
    Status setPassword(AccountKind kind, const std::string& name, const std::string& password);
    Status setMustChange(AccountKind kind, const std::string& name, bool mustChange);

    /// Copies the two files into the data folder and adds the job.
    Result<long long> addJob(const JobSpec& spec, const std::filesystem::path& transcript,
                             const std::filesystem::path& audio);

    /// The proofer's own job whose download has not completed, else the first
    /// free one, within the time and score limits; a free job becomes the proofer's.
    std::optional<ServiceJob> takeNextJob(long long prooferId, long long maxTime, double minScore, double maxScore);
    /// One named job, when it is free or already the proofer's; it becomes the proofer's.
    std::optional<ServiceJob> takeJob(long long prooferId, long long depoId, long long segment);
    /// The job when it is the proofer's and not yet returned.
    std::optional<ServiceJob> assignedJob(long long prooferId, const std::string& orderId, long long depoId,
                                          long long segment);
    std::optional<ServiceJob> assignedJob(long long prooferId, long long depoId, long long segment);
    std::vector<ListedJob> proofList(long long prooferId, std::size_t limit);
    void recordDownloadLength(long long jobId, long long length);

    Result<long long> recordReturn(const ServiceJob& job, long long prooferId, const ReturnedWork& work,
                                   const std::string& fileBytes);
    Result<long long> recordReexport(long long customerId, long long jobId, const std::string& fileBytes);
    void recordException(const std::string& file, long long line, long long checkpoint, const std::string& app,
                         const std::string& build);

    /// Publishes a copy of `source` under `name`. The list gives `listedMd5`
    /// when set (as an old publisher wrote it, e.g. in upper case), else the
    /// file's own lower-case digest.
    Status publishUpdateFile(const std::string& name, const std::filesystem::path& source,
                             const std::string& listedMd5 = {});
    std::vector<UpdateFile> updateFiles();
    std::optional<std::filesystem::path> updateFilePath(const std::string& name);

    /// The exception reports received, oldest first.
    std::vector<ExceptionReport> exceptionReports();

    /// Rows of a table, for the administrator and tests ("returns", "reexports", "exceptions").
    long long countRows(const std::string& table);

private:
    ServiceStore(std::filesystem::path dataDir, sqlite3* db) : dataDir_(std::move(dataDir)), db_(db) {}
    Status exec(const char* sql);
    std::optional<ServiceJob> jobWhere(const char* condition, const std::vector<long long>& ints,
                                       const std::string& text = {});
    Status assign(long long jobId, long long prooferId);

    std::filesystem::path dataDir_;
    sqlite3* db_;
    std::mutex mutex_;  // guards db_ and the stored files it names
};

const char* kindName(AccountKind kind);

/// A file's digest ("MD5", "SHA256") in lower-case hexadecimal, read in blocks of 1,000,000 bytes.
Result<std::string> hexDigestOfFile(const std::filesystem::path& path, const char* algorithm);

}  // namespace qm::service
