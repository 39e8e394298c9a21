#pragma once
/// VID files: the binary companion of a PTF transcript. Per media segment it
/// names the media file and gives, for a run of transcript lines, the time at
/// which each line ends (milliseconds from the start of the segment).
///
/// Layout (little-endian, 32-bit fields): bytes 0..18 not read; byte 19 the
/// lines per page (signed 8-bit); one byte per page after the first (not
/// read); the segment count N; then N segments of an 80-byte title, a
/// 200-byte media name (both NUL-terminated within the field), the index of
/// the segment's first line, the count M of line times, M times, and the
/// segment's media length in ms.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "transcript/transcript.h"

namespace qm {

inline constexpr std::size_t kVidTitleSize = 80;
inline constexpr std::size_t kVidMediaSize = 200;
/// A line time this writer stores for a line that has none.
inline constexpr std::uint32_t kVidNoTime = 0x80000000u;

struct VidSegment {
    std::string title;
    std::string media;  ///< as stored: a file name, or a path from another machine
    std::int64_t firstLine = 0;
    std::vector<std::uint32_t> times;  ///< raw line end times, relative to the segment start
    std::uint32_t length = 0;          ///< media length in ms
    bool complete = false;             ///< all fields of the segment were present
};

struct VidFile {
    int linesPerPage = -1;
    std::vector<VidSegment> segments;
    bool complete = false;   ///< every announced field was present
    std::string stopReason;  ///< where reading stopped when it did not complete
    bool mismatched = false; ///< not the VID its PTF was saved with; not applied
};

/// Reads the fields of a VID file. `pageCount` is the number of pages of the
/// transcript already loaded (last page - first page + 1), which sets the size
/// of the per-page area. Never fails: a short or damaged file stops at the
/// first field that does not fit and keeps what was read before it. Nothing is
/// allocated from a count in the file.
VidFile parseVidBytes(std::string_view bytes, std::int64_t pageCount);

/// The page count parseVidBytes needs, from the loaded transcript.
std::int64_t vidPageCount(const Transcript& t);

/// Puts the times of a VID file on a transcript loaded from its PTF: the last
/// word of each listed line is stamped with the line's end, the next line
/// starts there (the first line of a segment with no timed line before it
/// starts where its media starts), and media segments that name a file join
/// the MediaList (a bare file name is looked for beside the VID file). Word
/// times are not spread here; the loader runs the word interpolation next.
void applyVid(Transcript& t, const VidFile& vid, const std::filesystem::path& vidFolder);

/// The VID bytes for a transcript: one segment per media file (one untitled
/// segment without media when the transcript has none), each listing the end
/// times of its lines. `lines` are the transcript lines in PTF order
/// (ptfLines). Fails when the transcript spans too many pages for the format.
Result<std::string> vidBytes(const Transcript& t, const std::vector<int>& lines);

/// parseVIDFile: reads a VID file and applies it to the loaded transcript.
/// A file of 19 bytes or fewer is ignored. Returns what was read, so that the
/// caller can report a damaged file. When `expectedCheck` is given (the PTF's
/// record of the VID saved with it) and the file's check differs, nothing is
/// applied and the result says `mismatched`.
Result<VidFile> parseVIDFile(Transcript& t, const std::filesystem::path& path, std::string_view expectedCheck = {});

}  // namespace qm
