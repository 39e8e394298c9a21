#pragma once
/// Returning proofed work to the service, and returning a transcript for
/// re-export.
#include <filesystem>
#include <string>
#include <vector>

#include "proofing/proofer_login.h"
#include "proofing/proofing_client.h"
#include "proofing/work_directory.h"
#include "support/progress.h"
#include "support/user_prompt.h"
#include "transcript/transcript.h"

namespace qm::proofing {

/// Proofed files of this size or more carry "0" for every counter.
inline constexpr long long kMaxCounterFileBytes = 12000000;

struct ReturnOutcome {
    int returned = 0;   ///< jobs uploaded and moved into "ReturnedFiles"
    int skipped = 0;    ///< rows without a result code 1 to 4
    std::vector<std::string> errors;
};

/// ReturnWork after the log-in: uploads each entry whose result code is "1"
/// to "4" (the proofed "_p.xml" with its counters) and, once the service has
/// taken it, moves the job's files into "ReturnedFiles". A failed upload keeps
/// the job where it is and tells why.
ReturnOutcome returnWork(ProofingClient& client, const WorkDirectory& work, const std::vector<std::string>& entries,
                         UserPrompt& prompt, ProgressSink& progress = noProgress());

/// The upload fields of one entry (the "comments" value as the service gets it).
Result<WorkUpload> workUploadFor(const WorkDirectory& work, const ReturnEntry& entry);

inline constexpr const char* kUnproofedLinesQuestion =
    "Warning:  There are unproofed lines remaining in the transcript.  Are you sure you want to return it for "
    "re-export?";
inline constexpr const char* kNoJobIdMessage =
    "Error: This transcript has no associated job ID and so cannot be automatically re-exported.";

/// Lines still marked "T" (not proofed by hand).
int countUnproofedLines(const Transcript& transcript);

/// ReturnForReexport: asks about unproofed lines, saves the transcript as XML
/// next to `sourcePath`, logs the customer in and uploads it. True when the
/// service confirmed the upload.
bool ReturnForReexport(const Transcript& transcript, const std::filesystem::path& sourcePath, ProoferLogin& login,
                       ProofingClient& client, UserPrompt& prompt);

}  // namespace qm::proofing
