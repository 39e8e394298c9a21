/*
 * Runs one job fetch against the proofing client. getNextJobs claims busy_, resets cancel_, and
 * then either fetches a single named job or loops asking for the next job with the remaining
 * budget. Each job it gets goes through receiveJob, which makes the work directory, prepares the
 * job files, and downloads the transcript and then the audio, optionally converting the audio to
 * WAV. The transfers share cancel_ through the progress callback. Each failure text is both
 * appended to the caller's error list and shown through the prompt.
 */
#include "proofing/job_fetcher.h"

#include <algorithm>

#include "proofing/proofing_settings.h"

namespace qm::proofing {

namespace fs = std::filesystem;

namespace {

const char* kTitle = "Quillmark";

// Gives 0 when the file is missing or its size cannot be read, so a failed audio download reports
// a length of 0.
long long sizeOf(const fs::path& path)
{
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : (long long)size;
}

}  // namespace

JobFetcher::JobFetcher(ProofingClient& client, WorkDirectory work, UserPrompt& prompt)
    : client_(client), work_(std::move(work)), prompt_(prompt)
{
    // The default converter captures this and passes the prompt along; setWavConverter replaces
    // it.
    convert_ = [this](const fs::path& mp3) { return ConvertJobAudioToWav(mp3, &prompt_); };
}

bool JobFetcher::receiveJob(const ProofJob& job, ProgressSink& progress, std::vector<std::string>& errors)
{
    auto report = [&](const std::string& text) {
        errors.push_back(text);
        prompt_.showMessage(kTitle, text);
    };
    // Without the work directory nothing can be written, so the job stops here.
    if (auto made = work_.ensureExists(); !made) {
        report(made.error().describe());
        return false;
    }
    // A failed ".dat" is told but does not stop the downloads.
    if (auto dat = work_.prepareJobFiles(job); !dat)
        report(dat.error().message);

    std::string base = jobBaseName(job);
    net::ProgressCallback callback;
    callback.cancel = &cancel_;
    callback.report = [&progress](const net::TransferProgress& p) { progress.setProgress(p.bytesSoFar, p.totalBytes); };

    // The transcript comes first, so a failed transcript download returns before the audio is
    // tried.
    for (JobFile what : {JobFile::Transcript, JobFile::Audio}) {
        bool audio = what == JobFile::Audio;
        fs::path target = work_.file(base, audio ? ".mp3" : ".xml");
        callback.displayName = target.filename().string();
        progress.setCaption("Downloading " + callback.displayName);
        std::string errorText;
        bool ok = client_.downloadJobFile(job, what, target, &callback, audio ? 3 : 0, &errorText);
        // The audio size on disk is reported after every attempt, failed ones included.
        if (audio)
            client_.reportDownloadLength(job, sizeOf(target));
        // A cancelled download returns false without any message; other failures get the error
        // text capped at 2000 characters.
        if (!ok) {
            if (!cancel_)
                report("The download of " + callback.displayName + " did not complete; it resumes at the next fetch." +
                       (errorText.empty() ? "" : "\r\n\r\n" + errorText.substr(0, 2000)));
            return false;
        }
    }
    if (wavProof()) {
        progress.setCaption("Converting " + base + ".mp3 to WAV");
        // A failed conversion is reported, but the job still counts as received.
        if (auto converted = convert_(work_.file(base, ".mp3")); !converted)
            report(converted.error().message);
    }
    return true;
}

FetchOutcome JobFetcher::getNextJobs(const FetchRequest& request, ProgressSink& progress)
{
    FetchOutcome outcome;
    bool expected = false;
    // A second caller gets an outcome with started false and nothing else.
    if (!busy_.compare_exchange_strong(expected, true))
        return outcome;
    outcome.started = true;
    cancel_ = false;
    // Clears busy_ on every return path, including the early return of the named-job branch.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release{busy_};

    // A forced deposition in the settings comes first, then the dialog's choice.
    std::string depo, segment;
    // A forced deposition is used only when the setting is positive; otherwise the dialog's row,
    // if any, is used.
    if (forceProofDepo() > 0) {
        depo = std::to_string(forceProofDepo());
        segment = std::to_string(forceProofSegment());
    } else if (!request.chosenDepo.empty()) {
        depo = request.chosenDepo;
        segment = request.chosenSegment;
    }
    if (!depo.empty()) {
        prompt_.showMessage(kTitle, "Forcing download of " + depo + "_" + segment);
        auto job = client_.fetchNamedJob(depo, segment);
        if (!job) {
            outcome.errors.push_back(job.error().message);
            prompt_.showMessage(kTitle, job.error().message);
        } else if (*job && receiveJob(**job, progress, outcome.errors)) {
            outcome.jobs.push_back(**job);
            ++outcome.jobsFetched;
        }
        return outcome;
    }

    // Each job's length comes off the budget; for example, 999 and a job of 300 s makes the next
    // request ask for 699, and maxTimesAsked records 999 and then 699.
    long long budget = request.budget;
    while (!cancel_) {
        outcome.maxTimesAsked.push_back(budget);
        progress.setCaption("Asking for work");
        auto next = client_.fetchNextJob(budget, request.minScore, request.maxScore, &cancel_);
        if (!next) {
            // Errors during polling are not shown, but they are still recorded in errors.
            if (!cancel_ && !request.fromPoller)
                prompt_.showMessage(kTitle, next.error().message);
            outcome.errors.push_back(next.error().message);
            break;
        }
        if (!*next)
            break;  // "Nothing"
        const ProofJob& job = **next;
        // A job handed out twice in one fetch did not download; the next fetch resumes it.
        if (std::find(outcome.jobs.begin(), outcome.jobs.end(), job) != outcome.jobs.end())
            break;
        // The job is recorded before downloading, so a job that fails to download stays in jobs
        // but is not counted in jobsFetched.
        outcome.jobs.push_back(job);
        if (!receiveJob(job, progress, outcome.errors))
            break;
        ++outcome.jobsFetched;
        budget -= job.lengthSeconds;
    }
    return outcome;
}

}  // namespace qm::proofing
