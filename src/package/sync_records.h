#pragma once
/// The records text inside a .sync package: one record per line, fields joined
/// by "|_|", the first field naming the record kind:
///   meta|_|job_id|_|N
///   meta|_|KEY|_|VALUE      (header fields and stamping counts that are set)
///   media|_|PATH|_|dur=MS|_|start=PAGE:LINE|_|end=PAGE:LINE
///   clip|_|NAME|_|START_MS|_|END_MS|_|SP|_|SL|_|SW|_|EP|_|EL|_|EW
///   redact|_|NAME|_|START_MS|_|END_MS|_|SP|_|SL|_|SW|_|EP|_|EL|_|EW
///   setting|_|space|sync|normal_view|highlighting|show_timestamps|separate_windows|_|VALUE
///   tran|_|loc=PAGE:LINE|_|t=T1|T2|...[|_|lt=MS][|_|sc=S1|S2|...][|_|si=K1|K2|...]|_|pbk=C|_|sp=SPEAKER|_|dm=Q:|_|text=TEXT
/// Texts are written as they are: a '|' or '=' inside a text survives, "|_|"
/// does not. The records carry no word texts, end times, scores or silence
/// flags; the reader rebuilds words from the times and the line text (the
/// scores excepted, see below).
///
/// A line's time is its first word's time, never below the line before. Where
/// the transcript's line time differs from that (a line without words, a line
/// whose label word was cut, an untimed heading) the writer adds "lt=" with the
/// line's own time, which the reader takes as it is. Readers that do not know
/// the key skip it, as they skip every unknown key.
///
/// So that saving a transcript as a package loses nothing that was read, the
/// header fields other than the job id (deponent, date, caption, attorney,
/// lines per page, ...) and the manual-stamping counts are written as further
/// "meta" records (values with '%', CR, LF and '|' as %XX), the word scores
/// of a line that has any as "sc=", and the places in the line (from 0) of
/// its silence markers as "si=" (such a word takes no word of the text). Readers that know only "job_id" skip the
/// other meta keys, and unknown "tran" keys, as the format lets them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clips/word_positions.h"
#include "package/view_settings.h"
#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

inline constexpr std::string_view kFieldSeparator = "|_|";

/// The longest record a reader takes: a transcript line with its text and
/// the times of its words fits many times over.
inline constexpr std::size_t kMaxSyncRecordLength = std::size_t(1) << 20;
/// The largest records text a reader inflates and parses. Derived from the
/// model's capacities: 100,000 line records of up to 1 KB and 1,000,000 word
/// times with their texts at up to 64 bytes each come to about 164 MB; clips
/// and regions are small beside them. A package never needs more, so the
/// reader stops there, whatever the archive claims.
inline constexpr std::size_t kMaxSyncRecordsSize = std::size_t(256) << 20;
/// The most "clip" and "redact" records a reader keeps: the clip table holds
/// 1,000 clips (the rest are reported as refused); a region covers at least
/// one word.
inline constexpr std::size_t kMaxSyncClipRecords = 10000;
inline constexpr std::size_t kMaxSyncRegionRecords = std::size_t(kMaxWords);

/// A "media" record: the path as stored and the length of the file.
struct SyncMediaRecord {
    std::string path;
    Ms duration = 0;
    friend bool operator==(const SyncMediaRecord&, const SyncMediaRecord&) = default;
};

/// The fields shared by "clip" and "redact" records: a name, the times and
/// the first and last word as page, line and word within the line.
struct SyncRangeRecord {
    std::string name;
    Ms startTime = 0;
    Ms endTime = 0;
    std::int32_t startPage = 0, startLine = 0, startWord = 0;
    std::int32_t endPage = 0, endLine = 0, endWord = 0;
    friend bool operator==(const SyncRangeRecord&, const SyncRangeRecord&) = default;
};

/// What a package holds besides the transcript lines.
struct SyncContents {
    std::vector<SyncMediaRecord> media;
    std::vector<SyncRangeRecord> clips;
    std::vector<SyncRangeRecord> redactions;
};

/// Builds the records text: meta, media, clips, redactions, the six settings,
/// then one "tran" record per line. Every record ends with CR LF.
/// The media records come from the transcript's media list; contents.media is
/// not used.
std::string buildSyncRecords(const Transcript& transcript, const SyncContents& contents,
                             const ViewSettings& view);

/// The result of parsing the records.
struct SyncParseResult {
    int firstTimedLine = -1;  ///< the first line whose time is above 0
};

/// Parses a records text into an emptied transcript (lines and words, each
/// line's time never below the one before it, word end times from the next
/// word, the job id) and `contents`; "setting" records change `view` as they are read.
/// Lines are split at LF with CR removed; records of an unknown kind or with
/// too few fields are skipped. Fails when the text passes the model's
/// capacities (lines, words, media) or the limits above (a record longer than
/// kMaxSyncRecordLength, too many clips or regions), leaving what was read so
/// far; nothing is allocated past those limits first.
/// A "sync" setting switches follow-playback on whatever it says, unless
/// `syncSettingAsWritten` (for tools that edit a package and must keep it).
Result<SyncParseResult> parseSyncRecords(std::string_view text, Transcript& transcript, SyncContents& contents,
                                         ViewSettings& view, bool syncSettingAsWritten = false);

/// A clip's word position as stored, with the word number held within the
/// model's word capacity (a number past every word means the same there, and
/// the clip table computes with the number after it).
WordPosition clipPosition(std::int32_t page, std::int32_t line, std::int32_t word);

/// Whether a records text stays within what a reader takes (its size and the
/// length of each record), so that a package is never written that cannot be
/// opened again.
Status checkSyncRecordsReadable(std::string_view text);

/// atoi: leading blanks, an optional sign, digits; anything else reads as 0.
/// Values past the 32-bit range are held at its ends.
std::int32_t syncAtoi(std::string_view text);
/// atof for line numbers; text that is no number, or not finite, reads as 0.
double syncAtof(std::string_view text);

}  // namespace qm
