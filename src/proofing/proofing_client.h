#pragma once
/// The proofer's requests to the proofing service, field by field, over the
/// HTTP client. Holds the credentials of the run; any thread may call (the
/// credentials are guarded, each request takes a copy).
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "proofing/proof_job.h"
#include "proofing/remembered_credentials.h"
#include "support/error.h"

namespace qm::proofing {

enum class AccountType { Proofer, Customer };

enum class LoginAnswer { LoggedIn, MustChange, Refused };

struct LoginReply {
    LoginAnswer answer = LoginAnswer::Refused;
    std::string text;  ///< the service's answer, or why no answer came
};

/// What the fetch of one job file sends and where it goes.
enum class JobFile { Transcript, Audio };

/// The fields of one "/returnxml_new.php" upload.
struct WorkUpload {
    std::string depo, segment, result, comments, xml, playtime, jumpf, jumpb, undo;
    std::filesystem::path file;  ///< the proofed transcript
    long long fileSize = 0;
};

class ProofingClient {
public:
    void setCredentials(Credentials credentials);
    Credentials credentials() const;

    /// "/proofer_auth.php" or "/cauthorize2.php".
    LoginReply logIn(AccountType type);
    /// "/proofer_update.php" or "/CUpdate.php". On "CP" the held password
    /// becomes the new one; otherwise the error reads "Invalid password\r\n
    /// Server response: " + the answer.
    Status changePassword(AccountType type, const std::string& newPassword);

    /// "/nextjob.php": a job, nothing for "Nothing", or an error for an answer
    /// that is neither (a failed transfer, a refusal).
    Result<std::optional<ProofJob>> fetchNextJob(long long maxTime, int minScore, int maxScore,
                                                 const std::atomic<bool>* cancel = nullptr);
    /// The one database query: the segment of a deposition, for a forced or chosen job.
    Result<std::optional<ProofJob>> fetchNamedJob(const std::string& depoId, const std::string& segment);
    /// "/get_proof_list2.php".
    Result<std::vector<ProofListRow>> proofList();

    /// "/fileout.php" into `file`, continuing it from its current size.
    bool downloadJobFile(const ProofJob& job, JobFile what, const std::filesystem::path& file,
                         const net::ProgressCallback* progress, int retries, std::string* errorText);
    /// "/is_dl_complete.php" with the audio's size; the answer is not examined.
    void reportDownloadLength(const ProofJob& job, long long length);

    /// "/returnxml_new.php" (HTTP/2). The service's answer, or the error
    /// report (without the password) when the transfer failed.
    Result<std::string> returnWork(const WorkUpload& upload, const net::ProgressCallback* progress);
    /// "/return_for_export.php" (HTTP/2) as the logged-in customer.
    Result<std::string> returnForExport(const std::string& jobId, const std::filesystem::path& file);

private:
    std::string post(const std::string& script, const std::string& body, bool* failed, std::string* error,
                     const std::atomic<bool>* cancel = nullptr);

    mutable std::mutex mutex_;  // guards credentials_
    Credentials credentials_;
};

/// The "comments" value: double quotes become single quotes and "&" becomes "%26".
std::string commentForUpload(const std::string& comment);

}  // namespace qm::proofing
