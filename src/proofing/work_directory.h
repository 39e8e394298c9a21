#pragma once
/// The proofer's work folder: one job's files are base + ".xml" (transcript),
/// ".mp3" (audio; WAV after conversion), ".dat" (segment, length, score) and
/// "_p.xml" (the proofed transcript); returned jobs move to "ReturnedFiles".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "proofing/proof_job.h"
#include "support/error.h"
#include "support/user_prompt.h"

namespace qm::proofing {

/// A job ready to open: its transcript and the media to open with it.
struct JobToOpen {
    std::filesystem::path transcript;
    std::filesystem::path media;
};

/// One row of the local work list (CReturnWork).
struct WorkRow {
    std::string fileName;  ///< the listed ".xml" file's name
    std::string baseName;  ///< the job's base (without "_p")
    std::string segment = "0", length = "0", score = "0";  ///< from the ".dat"; "0" when it is missing
    bool proofed = false;  ///< an "_p.xml" exists
    bool exists = true;    ///< false when the file vanished after listing
};

inline constexpr const char* kNoJobsMessage = "There are no jobs in the download directory!";
inline constexpr const char* kNoUnworkedJobsMessage =
    "There are no jobs in the download directory that haven't been worked on!";
inline constexpr const char* kNoWorkMessage = "You haven't downloaded any work yet";
inline constexpr std::size_t kMaxWorkRows = 5;

class WorkDirectory {
public:
    explicit WorkDirectory(std::filesystem::path dir) : dir_(std::move(dir)) {}
    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path file(const std::string& base, const std::string& suffix) const
    {
        return dir_ / (base + suffix);
    }

    /// Creates the folder when it is missing.
    Status ensureExists() const;

    /// Writes the job's ".dat"; the error is the message to show.
    Status prepareJobFiles(const ProofJob& job) const;

    /// The first job without a proofed copy, in name order; the error is one
    /// of the two "no jobs" messages.
    Result<JobToOpen> nextUnworkedJob(bool downloadVideo) const;
    /// The files of a listed job, as nextUnworkedJob gives them.
    JobToOpen jobFiles(const std::string& baseName, bool downloadVideo) const;

    /// Up to `limit` ".xml" files in name order, only proofed ("_p") ones when asked.
    std::vector<WorkRow> listWork(bool onlyProofed, std::size_t limit = kMaxWorkRows) const;

    /// Moves every file of the job (base + an extension, base + "_p" + an
    /// extension) into "ReturnedFiles", replacing older copies there.
    Status moveToReturned(const std::string& baseName) const;

private:
    std::filesystem::path dir_;
};

/// Converts the job's audio to WAV with ffmpeg, keeping the ".mp3" name. The
/// MP3 is replaced only when ffmpeg made a WAV file; otherwise it stays and
/// the error says why. A missing ffmpeg is looked for through the prompt.
Status ConvertJobAudioToWav(const std::filesystem::path& mp3Path, UserPrompt* prompt);

/// The command line ffmpeg runs for the conversion.
std::string wavConversionCommand(const std::filesystem::path& ffmpeg, const std::filesystem::path& mp3Path);

}  // namespace qm::proofing
