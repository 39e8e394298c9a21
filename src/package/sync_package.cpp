/*
 * Reads and writes .sync packages, which are password-encrypted zip archives holding one records
 * entry. Reading goes from readSyncPackage or readSyncPackageBytes through readArchive, which
 * unzips with a size cap, to loadSyncRecords. That function empties the working set, decodes and
 * parses the records, locates media, adds clips and regions, backfills zero times, assigns line
 * kinds and calls the display and media callbacks. Any failure empties the working set and names
 * the package in the error. Writing collects clips and regions into records text, checks that the
 * text can be read back, encrypts it, and writes it atomically under a file lock, optionally
 * refusing if the file changed since it was read.
 */
#include "package/sync_package.h"

#include <algorithm>
#include <limits>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "clips/word_positions.h"
#include "package/sync_media.h"
#include "package/sync_records.h"
#include "package/zip_container.h"
#include "support/file_io.h"
#include "support/file_lock.h"
#include "support/logs.h"
#include "support/paths.h"
#include "support/text_encoding.h"
#include "timestamps/ordering.h"
#include "transcript/format_common.h"
#include "transcript/media_locator.h"
#include "transcript/transcript_loading.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

// Every package is encrypted with this password. It never goes into a log or
// an error message.
constexpr std::string_view kPackagePassword = "lanternkeystones207";

// The archive itself is not much larger than the largest records text: a
// stored entry, headers and a comment of up to 64 KB.
constexpr std::size_t kMaxPackageFileSize = kMaxSyncRecordsSize + (16u << 20);

// The archive of a records text, refused when a reader could not open it again.
Result<std::string> packageArchive(std::string_view records, const fs::path& path)
{
    // A placeholder that both branches below overwrite.
    Result<std::string> archive = fail("");
    // Checked before encrypting, so a package that could not be read back is never produced.
    if (auto readable = checkSyncRecordsReadable(records); !readable)
        archive = std::unexpected(readable.error());
    else
        archive = makeEncryptedZip(kSyncEntryName, records, kPackagePassword);
    if (!archive) {
        Error error = archive.error();
        error.file = path.string();
        return std::unexpected(error);
    }
    return archive;
}

class SyncLog {
public:
    // The log path comes from the options or the default; an empty path turns logging off, because
    // rotating and appending both skip it.
    explicit SyncLog(const SyncReadOptions& options)
        : path_(options.logPath ? *options.logPath : syncLogPath())
    {
        // Every package read adds to the log: past 1 MB the older lines move to ".1".
        if (!path_.empty())
            rotateLogFile(path_);
    }
    void operator()(std::string_view text) const
    {
        if (!path_.empty())
            AppendToFile(std::string(text) + "\r\n", path_);
    }

private:
    fs::path path_;
};

void emptyWorkingSet(WorkingSet& set)
{
    // Clips and regions are cleared too, so a failed read leaves nothing half loaded.
    initTranscript(set.transcript);
    set.clips.clear();
    set.regions.clear();
}

SyncRangeRecord rangeOf(const Clip& clip)
{
    // The initializer order must match the record's fields: name, start and end time, then the
    // start and end page, line and word.
    return {clip.clipName,  clip.clipStartTime, clip.clipEndTime, clip.clipStartPage, clip.clipStartLine,
            clip.clipStartWord, clip.clipEndPage, clip.clipEndLine,  clip.clipEndWord};
}

SyncRangeRecord rangeOf(const REDACTION& r)
{
    return {r.redactionName, r.startTime, r.endTime, r.startPage, r.startLine,
            r.startWord,     r.endPage,   r.endLine, r.endWord};
}

REDACTION redactionOf(const SyncRangeRecord& r)
{
    // The inverse of rangeOf for a region, field by field.
    REDACTION region;
    region.redactionName = r.name;
    region.startTime = r.startTime;
    region.endTime = r.endTime;
    region.startPage = r.startPage;
    region.startLine = r.startLine;
    region.startWord = r.startWord;
    region.endPage = r.endPage;
    region.endLine = r.endLine;
    region.endWord = r.endWord;
    return region;
}

// Lines and words left at 0 after the first timed line take the time of what
// follows them (a word after the last word counts as 0).
void backfillZeroTimes(Transcript& t, int firstTimedLine)
{
    if (firstTimedLine < 0)
        return;
    // Walks backward from the second-last line so each zero takes the already filled time of the
    // next line. For example, 100, 0, 0, 400 becomes 100, 400, 400, 400.
    for (int i = t.lineCount() - 2; i >= firstTimedLine; --i)
        if (t.lines.lineTime[std::size_t(i)] == 0)
            t.lines.lineTime[std::size_t(i)] = t.lines.lineTime[std::size_t(i) + 1];
    // Words are filled only above the first word of the first timed line; that word itself (w ==
    // stop) is left as it is.
    const int stop = t.lines.lineFirstWord[std::size_t(firstTimedLine)];
    for (int w = t.wordCount() - 1; w > stop; --w) {
        // A word's zero end and start both take the next word's start, which was filled first. For
        // example, start times 5, 0, 9 become 5, 9, 9.
        const Ms next = w + 1 < t.wordCount() ? t.words.wordTime[std::size_t(w) + 1] : 0;
        if (t.words.wordEndTime[std::size_t(w)] == 0)
            t.words.wordEndTime[std::size_t(w)] = next;
        if (t.words.wordTime[std::size_t(w)] == 0)
            t.words.wordTime[std::size_t(w)] = next;
    }
}

}  // namespace

Result<SyncReadResult> loadSyncRecords(std::string_view entryText, const fs::path& packagePath, WorkingSet& set,
                                       const SyncReadOptions& options)
{
    // Each read rotates the log once when this log is built.
    SyncLog log(options);
    Transcript& t = set.transcript;

    log("Initializing transcript");
    emptyWorkingSet(set);
    // These are reset before parsing because the parser may set them from the records.
    t.allCapitals = false;
    t.firstSpokenLine = 0;
    t.linesPerPage = 0;

    // The records are 8-bit text; bytes that are not UTF-8 are Windows-1252.
    std::string decoded;
    // Valid UTF-8 is kept as it is; otherwise the whole text is recoded. `decoded` is declared
    // outside the `if` because `entryText` then views it.
    if (!isValidUtf8(entryText)) {
        decoded = windows1252ToUtf8(entryText);
        entryText = decoded;
    }

    log("Parsing transcript lines");
    SyncContents contents;
    // The parse fills the transcript, the contents and the view settings together.
    auto parsed = parseSyncRecords(entryText, t, contents, set.view, options.syncSettingAsWritten);
    if (!parsed) {
        log("Error: " + parsed.error().message);
        // Emptied again because the parse may have partly filled the transcript.
        emptyWorkingSet(set);
        Error error = parsed.error();
        error.file = packagePath.string();
        return std::unexpected(error);
    }

    SyncReadResult result;
    result.firstTimedLine = parsed->firstTimedLine;
    // A package without lines has no first spoken line (the index 0 set
    // above would point past the empty table).
    if (t.lineCount() == 0)
        t.firstSpokenLine = -1;
    // The log lambda captures `log` by reference, which holds because the locator does not outlive
    // this function.
    SyncMediaLocator locator(packagePath,
                             options.recentFolders ? *options.recentFolders : recentFileFolders(),
                             options.prompt, [&](std::string_view line) { log(line); });
    // Media follow one another on one timeline of 32-bit milliseconds: a
    // negative length counts as 0 and the lengths together stay on it.
    Ms timeline = 0;
    // Each record adds one entry to all four vectors, found or not, so their indexes stay aligned.
    for (const SyncMediaRecord& media : contents.media) {
        auto located = locator.locate(media.path);
        result.mediaReferences.push_back(media.path);
        result.mediaFound.push_back(located.found);
        t.media.mediaName.push_back(located.path);
        // The upper bound keeps the running sum at or below the maximum. With the timeline at
        // max-10, a 50 ms medium gets 10 and every later one gets 0.
        const Ms duration = std::clamp(media.duration, Ms(0), std::numeric_limits<Ms>::max() - timeline);
        t.media.mediaDuration.push_back(duration);
        timeline += duration;
    }
    for (const SyncRangeRecord& clip : contents.clips) {
        WordPosition start = clipPosition(clip.startPage, clip.startLine, clip.startWord);
        WordPosition end = clipPosition(clip.endPage, clip.endLine, clip.endWord);
        // A clip the table refuses is reported by name and loading goes on.
        auto added = set.clips.addClip(clip.name, wordPositionText(start), wordPositionText(end), -1, clip.startTime,
                                       clip.endTime);
        if (!added)
            result.refusedClips.push_back(clip.name);
    }
    // Clips added while loading do not count as changes.
    set.clips.setClipsModified(false);
    for (const SyncRangeRecord& region : contents.redactions)
        set.regions.append(redactionOf(region));
    log("Finished parsing transcript");

    log("Applying redactions");
    // The regions are applied to the words only after all of them are appended.
    set.regions.applyToWords(t);
    set.regions.setRedactionsModified(false);

    log("Finding first spoken line");
    // Backfilling runs before the first spoken word is set and the Q/A kinds are assigned.
    backfillZeroTimes(t, result.firstTimedLine);
    t.firstSpokenWord = t.wordCount() > 0 && t.lineCount() > 0 ? t.lines.lineFirstWord[0] : -1;

    log("Identifying Q/A lines");
    assignLineKinds(t);

    log("Adding transcript");
    // The all-capitals exception of the XML writer is off for a package.
    t.allCapitals = true;
    // The package itself becomes the transcript's path.
    t.path = packagePath.string();
    if (t.media.mediaCount() > 0)
        result.currentMediaPath = t.media.mediaName[0];

    log("Displaying transcript");
    // Both callbacks are optional; the transcript is displayed before the media open.
    if (options.displayTranscript)
        options.displayTranscript();
    if (t.media.mediaCount() > 0) {
        log("Starting vantrelized playback");
        if (options.openMedia)
            options.openMedia(t.media);
    }
    return result;
}

namespace {

// The error of a read that failed: logged, the working set emptied, the package named.
Result<SyncReadResult> failedRead(const Error& error, const fs::path& path, WorkingSet& set, const SyncLog& log)
{
    log("Error: " + error.message);
    emptyWorkingSet(set);
    Error withFile = error;
    withFile.file = path.string();
    return std::unexpected(withFile);
}

Result<SyncReadResult> readArchive(std::string&& archive, const fs::path& path, WorkingSet& set,
                                   const SyncReadOptions& options, const SyncLog& log)
{
    log("Acquiring zip item");
    log("Unzipping zip file");
    // Inflating stops at what a package can hold, whatever the archive claims.
    auto entry = readFirstZipEntry(archive, kPackagePassword, kMaxSyncRecordsSize);
    if (!entry)
        return failedRead(entry.error(), path, set, log);
    log("Unzipped zip file");
    // The archive's memory is freed before parsing; the entry holds its own copy of the data.
    archive.clear();
    archive.shrink_to_fit();
    return loadSyncRecords(entry->data, path, set, options);
}

}  // namespace

Result<SyncReadResult> readSyncPackage(const fs::path& path, WorkingSet& set, const SyncReadOptions& options)
{
    SyncLog log(options);
    log("Opening sync file: " + path.string());
    // Taken before reading: a file replaced meanwhile then counts as changed.
    const std::optional<FileStamp> stamp = fileStamp(path);
    // The read is capped, so an oversized file fails here.
    auto bytes = readFileBytes(path, kMaxPackageFileSize);
    if (!bytes)
        return failedRead(bytes.error(), path, set, log);
    log("Opened sync file");
    auto loaded = readArchive(std::move(*bytes), path, set, options, log);
    // The stamp is recorded only for a successful load.
    if (loaded)
        loaded->stamp = stamp;
    return loaded;
}

Result<SyncReadResult> readSyncPackageBytes(std::string_view archive, const fs::path& packagePath, WorkingSet& set,
                                            const SyncReadOptions& options)
{
    SyncLog log(options);
    // The same cap as a file read, checked before copying.
    if (archive.size() > kMaxPackageFileSize)
        return failedRead(Error{"The package is too large (" + std::to_string(archive.size()) + " bytes)"},
                          packagePath, set, log);
    // Copied because readArchive takes ownership of the archive string.
    return readArchive(std::string(archive), packagePath, set, options, log);
}

std::string syncRecordsText(const WorkingSet& set)
{
    SyncContents contents;
    for (const Clip& clip : set.clips.clips())
        contents.clips.push_back(rangeOf(clip));
    for (const REDACTION& region : set.regions.regions())
        contents.redactions.push_back(rangeOf(region));
    return buildSyncRecords(set.transcript, contents, set.view);
}

Status writeTranscriptPackage(const Transcript& transcript, const fs::path& path)
{
    if (auto writable = checkFolderWritable(path); !writable)
        return writable;
    // Holds only the transcript: no clips, no regions and the default view.
    auto archive = packageArchive(buildSyncRecords(transcript, {}, ViewSettings{}), path);
    if (!archive)
        return std::unexpected(archive.error());
    // The lock is held in `lock` until the function returns, which covers the write.
    auto lock = FileLock::lockForUpdate(path);
    if (!lock)
        return std::unexpected(lock.error());
    return writeFileAtomically(path, *archive);
}

Result<SyncReadResult> readTranscriptPackage(Transcript& transcript, const fs::path& path,
                                             const SyncReadOptions& options)
{
    // The clip table, regions and view are temporary and discarded; only `transcript` keeps what
    // was read.
    ClipTable clips(transcript);
    SuppressedRegions regions;
    ViewSettings view;
    WorkingSet set{transcript, clips, regions, view};
    return readSyncPackage(path, set, options);
}

Result<SyncWriteReport> writeSyncPackage(const fs::path& path, WorkingSet& set, const SyncWriteOptions& options)
{
    SyncWriteReport report;
    report.path = path;
    // For an unwritable folder the message is shown and another path is asked for; a cancel
    // returns the report without setting `written`.
    if (auto writable = checkFolderWritable(path); !writable) {
        if (options.prompt)
            options.prompt->showMessage("Quillmark", writable.error().message);
        std::optional<fs::path> other;
        if (options.chooseSavePath)
            other = options.chooseSavePath("Sync Files|*.sync||", "sync");
        if (!other)
            return report;  // cancelled: nothing written
        report.path = *other;
        // The second path is checked once and not offered again.
        if (auto again = checkFolderWritable(report.path); !again)
            return std::unexpected(again.error());
    }

    // Another writer of this package (a tool adding clips) finishes first.
    auto lock = FileLock::lockForUpdate(report.path);
    if (!lock)
        return std::unexpected(lock.error());
    // Runs only when saving to the opened path; a missing file (no stamp) is not refused.
    if (options.unchangedSince && report.path == path) {
        const std::optional<FileStamp> now = fileStamp(report.path);
        if (now && *now != *options.unchangedSince)
            return fail("Another program has changed this package since it was opened; nothing was written. "
                        "Save under another name to keep both versions",
                        report.path.string());
    }

    Transcript& t = set.transcript;
    if (options.timestampsModified) {
        // Unstamped lines are filled within the total media duration before ordering, and only
        // when timestamps changed.
        fillUnstampedLines(t, t.totalMediaDuration());
        orderTimestamps(t);
        report.passesRun = true;
    }

    auto archive = packageArchive(syncRecordsText(set), report.path);
    if (!archive)
        return std::unexpected(archive.error());
    if (auto written = writeFileAtomically(report.path, *archive); !written)
        return std::unexpected(written.error());
    report.written = true;
    // A new stamp, so the next save compares against this write.
    report.stamp = fileStamp(report.path);
    // The modified flags are cleared only after a successful write.
    set.clips.setClipsModified(false);
    set.regions.setRedactionsModified(false);
    return report;
}

}  // namespace qm
