/*
 * Builds each request to the proofing service as form fields, sends it through the net helpers,
 * and turns the answers into LoginReply, Status and Result values. Every request first copies the
 * held credentials under mutex_, so a setCredentials from another thread affects only requests
 * that start after it. changePassword is the one request that writes back: it replaces the held
 * password when the service accepts the change. Plain form posts go through post, which joins
 * ServiceBaseUrl and the script. File transfers and the job query call other net helpers directly.
 */
#include "proofing/proofing_client.h"

#include <algorithm>

#include "net/form_encoding.h"
#include "net/service_settings.h"

namespace qm::proofing {

namespace fs = std::filesystem;
using net::FormBody;

namespace {

std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. With "&" replaced by "%26", "a&&b" first becomes "a%26&b", the search
    // restarts at index 4, and the result is "a%26%26b".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string fileSizeText(const fs::path& path)
{
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // A file whose size cannot be read gives the text "-1".
    return ec ? "-1" : std::to_string(size);
}

}  // namespace

std::string commentForUpload(const std::string& comment)
{
    std::string out = comment;
    // For example, say "a&b" (with its double quotes) becomes say 'a%26b'.
    std::replace(out.begin(), out.end(), '"', '\'');
    return replaceAll(out, "&", "%26");
}

void ProofingClient::setCredentials(Credentials credentials)
{
    std::lock_guard lock(mutex_);
    credentials_ = std::move(credentials);
}

Credentials ProofingClient::credentials() const
{
    std::lock_guard lock(mutex_);
    return credentials_;
}

std::string ProofingClient::post(const std::string& script, const std::string& body, bool* failed, std::string* error,
                                 const std::atomic<bool>* cancel)
{
    // Every caller sets failed to true first, so a CurlPost that never clears it counts as a
    // failure.
    return net::CurlPost(net::ServiceBaseUrl() + script, body, failed, net::PostOptions{cancel, error});
}

LoginReply ProofingClient::logIn(AccountType type)
{
    Credentials c = credentials();
    bool failed = true;
    std::string error;
    std::string answer = post(type == AccountType::Proofer ? "/proofer_auth.php" : "/cauthorize2.php",
                              FormBody().add("user", c.user).add("pass", c.password).text(), &failed, &error);
    // A failed transfer is reported as Refused, with the transfer error as its text, so
    // authenticateOnce shows it and forgets the remembered values just as it does for a real
    // refusal.
    if (failed)
        return LoginReply{LoginAnswer::Refused, error};
    // Only answers that start exactly with "OK: ", blank included, log in. Any other answer that
    // does not start with "Change" is a refusal.
    if (answer.starts_with("OK: "))
        return LoginReply{LoginAnswer::LoggedIn, answer};
    if (answer.starts_with("Change"))
        return LoginReply{LoginAnswer::MustChange, answer};
    return LoginReply{LoginAnswer::Refused, answer};
}

Status ProofingClient::changePassword(AccountType type, const std::string& newPassword)
{
    Credentials c = credentials();
    bool failed = true;
    std::string error;
    std::string answer =
        post(type == AccountType::Proofer ? "/proofer_update.php" : "/CUpdate.php",
             FormBody().add("user", c.user).add("pass", c.password).add("npass", newPassword).text(), &failed, &error);
    // The held password is replaced under the lock only on a "CP" answer, so the log-in that
    // follows sends the new password; on any other answer the old password stays held.
    if (!failed && answer.starts_with("CP")) {
        std::lock_guard lock(mutex_);
        credentials_.password = newPassword;
        return {};
    }
    return fail("Invalid password\r\nServer response: " + (failed ? error : answer));
}

Result<std::optional<ProofJob>> ProofingClient::fetchNextJob(long long maxTime, int minScore, int maxScore,
                                                             const std::atomic<bool>* cancel)
{
    Credentials c = credentials();
    bool failed = true;
    std::string error;
    std::string body = FormBody()
                           .add("user", c.user)
                           .add("pass", c.password)
                           .add("maxtime", maxTime)
                           .add("iwantafile", "true")
                           .add("minScore", minScore)
                           .add("maxScore", maxScore)
                           .text();
    // This is the only request that passes a cancel flag through.
    std::string answer = post("/nextjob.php", body, &failed, &error, cancel);
    if (failed)
        return fail(error);
    // "Nothing" is checked before parsing, so a service with no job gives an empty result rather
    // than an error.
    if (isNothingAnswer(answer))
        return std::optional<ProofJob>();
    if (auto job = parseJobAnswer(answer))
        return std::optional<ProofJob>(*job);
    // Only the first 200 characters of an unusable answer go into the message.
    return fail("The proofing service gave no usable job: " + answer.substr(0, 200));
}

Result<std::optional<ProofJob>> ProofingClient::fetchNamedJob(const std::string& depoId, const std::string& segment)
{
    Credentials c = credentials();
    // WebFormPost returns only the answer text, with no failed flag or error text, so an empty
    // answer is the only sign here that the transfer failed.
    std::string answer = net::WebFormPost("query.php", FormBody()
                                                           .add("user", c.user)
                                                           .add("pass", c.password)
                                                           .add("table", "Segments")
                                                           .add("where", "DepoID = " + depoId +
                                                                             " AND SegmentNum = " + segment)
                                                           .text());
    if (answer.empty())
        return fail("The proofing service did not answer the job query.");
    if (isNothingAnswer(answer))
        return std::optional<ProofJob>();
    if (auto job = parseJobAnswer(answer))
        return std::optional<ProofJob>(*job);
    return fail("The proofing service gave no usable job: " + answer.substr(0, 200));
}

Result<std::vector<ProofListRow>> ProofingClient::proofList()
{
    Credentials c = credentials();
    bool failed = true;
    std::string error;
    std::string answer =
        post("/get_proof_list2.php", FormBody().add("user", c.user).add("pass", c.password).text(), &failed, &error);
    if (failed)
        return fail(error);
    // The list is not checked any further; rows of fewer than five words are dropped by
    // parseProofList.
    return parseProofList(answer);
}

bool ProofingClient::downloadJobFile(const ProofJob& job, JobFile what, const fs::path& file,
                                     const net::ProgressCallback* progress, int retries, std::string* errorText)
{
    Credentials c = credentials();
    std::error_code ec;
    // starting_point tells the service where to resume: the size of a partial file already on
    // disk, or -1 when no file exists yet.
    long long startingPoint = fs::exists(file, ec) ? (long long)fs::file_size(file, ec) : -1;
    std::string body = FormBody()
                           .add("user", c.user)
                           .add("pass", c.password)
                           .add("order", job.orderId)
                           .add("depo", job.depoId)
                           .add("segment", job.segment)
                           .add("what", what == JobFile::Transcript ? "XML" : "AUDIO")
                           .add("starting_point", startingPoint)
                           .text();
    return net::CurlDownloadToFile(net::ServiceBaseUrl() + "/fileout.php", body, file, progress, retries, errorText,
                                   true);
}

void ProofingClient::reportDownloadLength(const ProofJob& job, long long length)
{
    Credentials c = credentials();
    bool failed = true;
    // Neither the failed flag nor the answer is looked at afterwards, and no error text is
    // collected.
    post("/is_dl_complete.php",
         FormBody()
             .add("user", c.user)
             .add("pass", c.password)
             .add("order", job.orderId)
             .add("depo", job.depoId)
             .add("segment", job.segment)
             .add("length", length)
             .text(),
         &failed, nullptr);
}

Result<std::string> ProofingClient::returnWork(const WorkUpload& u, const net::ProgressCallback* progress)
{
    Credentials c = credentials();
    // names and values are paired by index, both in the loop below and in CurlUploadFile, so both
    // lists must keep the same length and order.
    std::vector<std::string> names{"user",     "pass",     "depo",  "segment", "result", "comments",
                                   "xml",      "playtime", "jumpf", "jumpb",   "undo",   "file_size"};
    std::vector<std::string> values{c.user,     c.password, u.depo,  u.segment, u.result,
                                    u.comments, u.xml,      u.playtime, u.jumpf, u.jumpb,
                                    u.undo,     std::to_string(u.fileSize)};
    // The same fields as one text for error reports: quoted values, file_size bare.
    std::string formText;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            formText += "&";
        // Only the last field, file_size, stays unquoted. For example, user ann and a size of 42
        // give user="ann"&...&file_size=42.
        bool last = i + 1 == names.size();
        formText += names[i] + "=" + (last ? values[i] : "\"" + values[i] + "\"");
    }
    std::string response, report;
    if (!net::CurlUploadFile(net::ServiceBaseUrl() + "/returnxml_new.php", formText, names, values, u.file, "2.0",
                             progress, response, report))
        return fail(report);
    return response;
}

Result<std::string> ProofingClient::returnForExport(const std::string& jobId, const fs::path& file)
{
    Credentials c = credentials();
    std::vector<std::string> names{"user", "pass", "depo", "file_size"};
    std::vector<std::string> values{c.user, c.password, jobId, fileSizeText(file)};
    // Unlike in returnWork, the values here are written without quotes.
    std::string formText = "user=" + c.user + "&pass=" + c.password + "&depo=" + jobId + "&file_size=" + values[3];
    std::string response, report;
    if (!net::CurlUploadFile(net::ServiceBaseUrl() + "/return_for_export.php", formText, names, values, file, "2.0",
                             nullptr, response, report))
        return fail(report);
    return response;
}

}  // namespace qm::proofing
