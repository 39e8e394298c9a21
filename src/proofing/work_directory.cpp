/*
 * Manages the work folder, where all the files of a job share one base name. It writes a job's
 * ".dat" line, finds a transcript still to be proofed, lists work for the return list, moves a
 * returned job's files aside, and converts a job's MP3 to WAV with ffmpeg. A transcript counts as
 * proofed when its stem ends in "_p" or when a base_p.xml sits beside it. The listings are built
 * from the ".xml" files only, sorted by name.
 */
#include "proofing/work_directory.h"

#include <algorithm>
#include <sstream>

#include "export/ffmpeg_location.h"
#include "support/file_io.h"
#include "support/process_runner.h"

namespace qm::proofing {

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> xmlFilesByName(const fs::path& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Reading stops at the first error and keeps the names read so far; a missing folder gives an
    // empty list.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == ".xml")
            names.push_back(it->path().filename().string());
    // The sort is a plain byte-wise comparison, so nextUnworkedJob returns the lowest such name.
    std::sort(names.begin(), names.end());
    return names;
}

std::string stemOf(const std::string& name) { return fs::path(name).stem().string(); }

// True for the files of the job `base`: base.ext, base_p.ext, base.mp3.wav,
// but not those of a job whose base merely starts the same way.
bool belongsToJob(const std::string& name, const std::string& base)
{
    if (!name.starts_with(base))
        return false;
    std::string rest = name.substr(base.size());
    // For base "100_7_3", the names "100_7_3.xml", "100_7_3_p.xml" and "100_7_3.mp3.wav" match,
    // but "100_7_31.xml" does not, because the rest "1.xml" starts with neither "." nor "_p.".
    return rest.starts_with(".") || rest.starts_with("_p.");
}

}  // namespace

Status WorkDirectory::ensureExists() const
{
    std::error_code ec;
    // create_directories reports no error when the folder already exists.
    fs::create_directories(dir_, ec);
    if (ec)
        return fail("Cannot create the download directory: " + ec.message(), dir_.string());
    return {};
}

Status WorkDirectory::prepareJobFiles(const ProofJob& job) const
{
    fs::path dat = file(jobBaseName(job), ".dat");
    if (!writeFileAtomically(dat, datLine(job)))
        return fail("Error writing DAT file (" + dat.string() +
                    ").  Make sure that directory exists, the specified file is not write-locked, and try again.");
    return {};
}

JobToOpen WorkDirectory::jobFiles(const std::string& baseName, bool downloadVideo) const
{
    return JobToOpen{file(baseName, ".xml"), file(baseName, downloadVideo ? ".mpg" : ".mp3")};
}

Result<JobToOpen> WorkDirectory::nextUnworkedJob(bool downloadVideo) const
{
    auto names = xmlFilesByName(dir_);
    // An empty folder and a folder with no unworked jobs give different messages.
    if (names.empty())
        return fail(kNoJobsMessage);
    for (const auto& name : names) {
        std::string base = stemOf(name);
        std::error_code ec;
        // A "_p" stem is itself a proofed copy, and a base with a "_p.xml" beside it is already
        // done. With only 1_2_3.xml and 1_2_3_p.xml present, the result is kNoUnworkedJobsMessage.
        if (!endsWith(base, "_p") && !fs::exists(file(base, "_p.xml"), ec))
            return jobFiles(base, downloadVideo);
    }
    return fail(kNoUnworkedJobsMessage);
}

std::vector<WorkRow> WorkDirectory::listWork(bool onlyProofed, std::size_t limit) const
{
    std::vector<WorkRow> rows;
    for (const auto& name : xmlFilesByName(dir_)) {
        // The limit counts the rows kept, not the files seen, so skipped files do not use it up.
        if (rows.size() >= limit)
            break;
        std::string stem = stemOf(name);
        bool isProofed = endsWith(stem, "_p");
        if (onlyProofed && !isProofed)
            continue;
        WorkRow row;
        row.fileName = name;
        // The last two characters, "_p", are cut off: "1_2_3_p" gives "1_2_3".
        row.baseName = isProofed ? stem.substr(0, stem.size() - 2) : stem;
        std::error_code ec;
        // When onlyProofed is false, a job's original and its proofed copy each get a row, and
        // both rows are marked proofed.
        row.proofed = isProofed || fs::exists(file(row.baseName, "_p.xml"), ec);
        row.exists = fs::exists(dir_ / name, ec);
        // At most 4096 bytes are read. A missing ".dat", or one with fewer than three words,
        // leaves segment, length and score empty.
        if (auto dat = readFileBytes(file(row.baseName, ".dat"), 4096)) {
            std::istringstream in(*dat);
            std::string seg, len, score;
            if (in >> seg >> len >> score) {
                row.segment = seg;
                row.length = len;
                row.score = score;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

Status WorkDirectory::moveToReturned(const std::string& baseName) const
{
    fs::path returned = dir_ / "ReturnedFiles";
    std::error_code ec;
    fs::create_directories(returned, ec);
    if (ec)
        return fail("Cannot create " + returned.string() + ": " + ec.message());
    // All matching files are collected before any is moved, so no rename happens while the folder
    // is being iterated.
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && belongsToJob(it->path().filename().string(), baseName))
            files.push_back(it->path());
    for (const auto& f : files) {
        fs::path target = returned / f.filename();
        // rename replaces an older copy in one step.
        fs::rename(f, target, ec);
        // Moving stops at the first failure, and files already moved stay in ReturnedFiles.
        if (ec)
            return fail("Cannot move " + f.string() + " into " + returned.string() + ": " + ec.message());
    }
    return {};
}

std::string wavConversionCommand(const fs::path& ffmpeg, const fs::path& mp3Path)
{
    // Both paths are quoted. The output is the MP3 path with ".wav" added, so "a.mp3" gives
    // "a.mp3.wav", which belongsToJob still counts as a file of the job.
    return "\"" + ffmpeg.string() + "\" -i \"" + mp3Path.string() + "\" \"" + mp3Path.string() + ".wav\"";
}

Status ConvertJobAudioToWav(const fs::path& mp3Path, UserPrompt* prompt)
{
    auto ffmpeg = locateFfmpeg(prompt);
    if (!ffmpeg)
        return fail("Unable to find ffmpeg. Aborting MP3 to WAV conversion.");
    fs::path wav = mp3Path;
    wav += ".wav";
    std::error_code ec;
    fs::remove(wav, ec);  // a left-over of an earlier run would make ffmpeg stop and ask
    ProcessMonitor monitor;
    ProcessJob job;
    job.commandLine = wavConversionCommand(*ffmpeg, mp3Path);
    job.jobKey = kAudioConversionJobKey;
    JobOutcome outcome = runJobAndWait(monitor, job);
    // A missing output (file_size sets ec) or an empty one counts as a failure even when ffmpeg
    // exits with 0.
    if (!outcome.started || outcome.exitCode != 0 || fs::file_size(wav, ec) == 0 || ec) {
        fs::remove(wav, ec);
        return fail("ffmpeg could not convert the audio to WAV (" + exitStatusName(outcome.exitCode) +
                        "); the MP3 is kept.",
                    mp3Path.string());
    }
    // The WAV takes over the MP3's name, so the job still opens base.mp3 even though that file now
    // holds WAV data.
    fs::rename(wav, mp3Path, ec);
    if (ec)
        return fail("Cannot replace the MP3 with its WAV: " + ec.message(), mp3Path.string());
    return {};
}

}  // namespace qm::proofing
