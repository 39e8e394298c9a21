/*
 * Reads, applies and writes VID files, which hold per-segment line end times beside a PTF
 * transcript. Reading goes through Cursor, which checks each field against the bytes left, into a
 * VidFile that keeps whatever was read before a stop. applyVid then turns the segment-relative
 * ends into absolute line start times and last-word times. vidBytes goes the other way: it lays
 * the media end to end as segments, puts each line in the segment its start falls in, and stores
 * the next line's start as each line's end, relative to that segment. parseVIDFile checks the pair
 * record, then reads and applies.
 */
#include "transcript/vid_format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "support/file_io.h"
#include "transcript/format_common.h"
#include "transcript/ptf_format.h"

namespace qm {

namespace {

// Per-page bytes the writer will produce; beyond this the format makes no sense.
constexpr std::int64_t kMaxVidPages = 1000000;

/// Bounds-checked reads over the file's bytes.
class Cursor {
public:
    // The cursor does not own the viewed bytes, which must outlive it. pos_ only ever moves
    // forward.
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
    std::size_t remaining() const { return bytes_.size() - pos_; }
    // Fails without moving when fewer than n bytes remain. Because n is 64-bit, a page count
    // larger than the file is rejected here rather than truncated.
    bool skip(std::uint64_t n)
    {
        if (n > remaining())
            return false;
        pos_ += std::size_t(n);
        return true;
    }
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513.
    bool u32(std::uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + pos_);
        out = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
        pos_ += 4;
        return true;
    }
    /// A fixed-size text field, NUL-terminated within the field (or filling it).
    bool text(std::size_t size, std::string& out)
    {
        if (remaining() < size)
            return false;
        std::string_view field = bytes_.substr(pos_, size);
        // The text stops at the first NUL, and a field without a NUL keeps all its bytes. The
        // cursor moves past the whole field either way.
        out = std::string(field.substr(0, field.find('\0')));
        pos_ += size;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Writes the low byte first, the order Cursor::u32 reads.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

void putText(std::string& out, std::string_view text, std::size_t size)
{
    // Keep the terminating NUL inside the field; never cut a UTF-8 character.
    std::size_t n = std::min(text.size(), size - 1);
    // Steps back over continuation bytes (10xxxxxx) when the cut falls inside a character. An
    // 80-byte field holds at most 79 text bytes; if byte 79 continues a character that starts at
    // byte 78, n becomes 78.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    out.append(text.substr(0, n));
    // Pads with NULs to exactly `size` bytes, at least one of them.
    out.append(size - n, '\0');
}

/// A time relative to a segment, as the writer stores it.
std::uint32_t relativeTime(Ms time, std::int64_t offset)
{
    if (time < 0)
        return kVidNoTime;
    // The difference is wrapped to 32 bits. A time before the segment start therefore becomes a
    // large unsigned value, which absoluteTime reads back as negative.
    return std::uint32_t(std::int32_t(std::int64_t(time) - offset));
}

/// An absolute model time from a stored one, or kNoTime.
Ms absoluteTime(std::uint32_t raw, std::int64_t offset)
{
    if (raw == kVidNoTime)
        return kNoTime;
    // Reads the raw value as signed, the reverse of relativeTime; raw 1500 with offset 60000 gives
    // 61500. A result below 0 or beyond the Ms range is treated as untimed.
    std::int64_t v = std::int64_t(std::int32_t(raw)) + offset;
    if (v < 0 || v > std::numeric_limits<Ms>::max())
        return kNoTime;
    return Ms(v);
}

// applyVid uses a name containing either separator as stored. A name without one is joined to the
// VID's folder.
bool hasSeparator(std::string_view name) { return name.find_first_of("/\\") != std::string_view::npos; }

}  // namespace

std::int64_t vidPageCount(const Transcript& t)
{
    if (t.lineCount() == 0)
        return 0;
    // Uses the pages of the first and last lines, so it relies on the table being in page order.
    // Pages 5 to 7 give 3.
    return std::int64_t(t.lines.linePage.back()) - t.lines.linePage.front() + 1;
}

VidFile parseVidBytes(std::string_view bytes, std::int64_t pageCount)
{
    VidFile vid;
    Cursor in(bytes);
    auto stop = [&vid](const char* where) {
        vid.stopReason = where;
        return vid;
    };
    // Bytes 0 to 18 are passed over; byte 19 holds the lines per page.
    if (!in.skip(19))
        return stop("the file ends before the lines per page");
    if (in.remaining() < 1)
        return stop("the file ends before the lines per page");
    // Read straight from the view because the cursor has no byte reader. As a signed byte, stored
    // values above 127 come out negative.
    vid.linesPerPage = std::int8_t(bytes[19]);
    in.skip(1);
    // The page area is sized from the loaded transcript, not from the file: one byte per page
    // after the first.
    if (pageCount > 1 && !in.skip(std::uint64_t(pageCount - 1)))
        return stop("the file ends inside the page table");
    std::uint32_t segments = 0;
    if (!in.u32(segments))
        return stop("the file ends before the segment count");
    // The segment count comes from the file but nothing is reserved from it. Each iteration must
    // read its own bytes, so an inflated count just stops at the end of the data.
    for (std::uint32_t s = 0; s < segments; ++s) {
        VidSegment seg;
        std::uint32_t first = 0, count = 0, length = 0;
        // A segment cut off inside its name fields is not kept.
        if (!in.text(kVidTitleSize, seg.title) || !in.text(kVidMediaSize, seg.media)) {
            vid.stopReason = "the file ends inside the name fields of segment " + std::to_string(s + 1);
            return vid;
        }
        if (!in.u32(first) || !in.u32(count)) {
            // A segment cut off after its names is kept with complete false, so applyVid still
            // sees its media name and any times read so far.
            vid.segments.push_back(std::move(seg));
            vid.stopReason = "the file ends inside the header of segment " + std::to_string(s + 1);
            return vid;
        }
        seg.firstLine = first;
        // The count is trusted only as far as the bytes go.
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t time = 0;
            if (!in.u32(time)) {
                vid.segments.push_back(std::move(seg));
                vid.stopReason = "the file ends inside the line times of segment " + std::to_string(s + 1);
                return vid;
            }
            seg.times.push_back(time);
        }
        if (!in.u32(length)) {
            vid.segments.push_back(std::move(seg));
            vid.stopReason = "the file ends before the media length of segment " + std::to_string(s + 1);
            return vid;
        }
        seg.length = length;
        seg.complete = true;
        vid.segments.push_back(std::move(seg));
    }
    // complete is set only when every announced segment was read in full.
    vid.complete = true;
    return vid;
}

void applyVid(Transcript& t, const VidFile& vid, const std::filesystem::path& vidFolder)
{
    // The transcript's own lines per page wins; the file's value is used only when the transcript
    // has none.
    if (t.linesPerPage <= 0 && vid.linesPerPage > 0)
        t.linesPerPage = vid.linesPerPage;
    const std::int64_t lines = t.lineCount();
    // lineEnd holds each line's absolute end from the file. segmentStart holds the start of each
    // segment's first line, used when the line before it has no end.
    std::vector<Ms> lineEnd(std::size_t(lines), kNoTime);
    std::vector<Ms> segmentStart(std::size_t(lines), kNoTime);

    // offset is the running sum of segment lengths. With lengths 60000 and 45000, the second
    // segment starts at 60000.
    std::int64_t offset = 0;
    for (const VidSegment& seg : vid.segments) {
        // Media are added only while below kMaxMedia. A segment without a name adds nothing but
        // still advances the offset.
        if (!seg.media.empty() && t.media.mediaCount() < kMaxMedia) {
            std::filesystem::path media = hasSeparator(seg.media) ? std::filesystem::path(seg.media)
                                                                  : vidFolder / seg.media;
            t.media.mediaName.push_back(media.string());
            t.media.mediaDuration.push_back(Ms(std::min<std::uint32_t>(seg.length, std::numeric_limits<Ms>::max())));
        }
        // The first segment that starts at a line keeps it; a later segment naming the same first
        // line does not move it.
        if (seg.firstLine < lines && offset <= std::numeric_limits<Ms>::max() &&
            segmentStart[std::size_t(seg.firstLine)] == kNoTime)
            segmentStart[std::size_t(seg.firstLine)] = Ms(offset);
        for (std::size_t k = 0; k < seg.times.size(); ++k) {
            std::int64_t line = seg.firstLine + std::int64_t(k);
            // Times past the loaded lines are dropped.
            if (line >= lines)
                break;
            Ms time = absoluteTime(seg.times[k], offset);
            lineEnd[std::size_t(line)] = time;
            // The line's last word is spoken by the time the line ends.
            int first = t.lines.lineFirstWord[std::size_t(line)];
            // A line's words run from its lineFirstWord up to the next line's; the last line runs
            // to the word count. A line without words has next equal to first and stamps nothing.
            int next = line + 1 < lines ? t.lines.lineFirstWord[std::size_t(line + 1)] : t.wordCount();
            if (time != kNoTime && next > first)
                t.words.wordTime[std::size_t(next - 1)] = time;
        }
        offset += seg.length;
    }
    // A line starts where the line before it ends.
    for (std::int64_t i = 0; i < lines; ++i) {
        Ms start = i > 0 && lineEnd[std::size_t(i - 1)] != kNoTime ? lineEnd[std::size_t(i - 1)]
                                                                   : segmentStart[std::size_t(i)];
        if (start != kNoTime)
            t.lines.lineTime[std::size_t(i)] = start;
    }
}

Result<std::string> vidBytes(const Transcript& t, const std::vector<int>& lines)
{
    std::int64_t pages = 0;
    if (!lines.empty())
        pages = std::int64_t(t.lines.linePage[lines.back()]) - t.lines.linePage[lines.front()] + 1;
    if (pages > kMaxVidPages)
        return fail("The transcript spans " + std::to_string(pages) + " pages: too many for a VID file");

    std::string out;
    // The first 19 bytes are a 'V' and 18 NULs, which parseVidBytes passes over.
    out += 'V';
    out.append(18, '\0');
    int pageLength = 0;
    // Lines per page is the largest listed line number, capped at 127 to fit the signed byte.
    for (int i : lines)
        pageLength = std::max(pageLength, int(t.lines.lineNumber[i]));
    out += char(std::int8_t(std::min(pageLength, 127)));
    // One byte per page after the first: its line count, which no reader needs.
    if (pages > 1) {
        std::vector<int> perPage(std::size_t(pages), 0);
        for (int i : lines) {
            // Pages are counted relative to the first listed line's page; a line outside the span
            // is not counted.
            std::int64_t p = std::int64_t(t.lines.linePage[i]) - t.lines.linePage[lines.front()];
            if (p >= 0 && p < pages)
                ++perPage[std::size_t(p)];
        }
        for (std::int64_t p = 1; p < pages; ++p)
            out += char(std::min(perPage[std::size_t(p)], 255));
    }

    struct Segment {
        std::string media;
        std::int64_t offset = 0;
        std::int64_t length = 0;
    };
    std::vector<Segment> segments;
    std::int64_t offset = 0;
    for (int m = 0; m < t.media.mediaCount(); ++m) {
        std::string name = t.media.mediaName[m];
        // Only the file name is stored; applyVid looks for it beside the VID file.
        std::size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        // A negative duration counts as length 0, so offsets never go back.
        std::int64_t length = std::max<Ms>(0, t.media.mediaDuration[m]);
        segments.push_back({name, offset, length});
        offset += length;
    }
    const std::size_t n = lines.size();
    // Each line's end is where the next line starts; the last line ends with its words.
    std::vector<Ms> ends(n, kNoTime);
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n) {
            // A line ends where the next listed line starts.
            ends[k] = t.lines.lineTime[lines[k + 1]];
        } else {
            Ms start = t.lines.lineTime[lines[k]];
            // The last line ends at the later of its start and lineEndTime. It is untimed when it
            // has no start.
            ends[k] = start < 0 ? kNoTime : std::max(start, t.lineEndTime(lines[k]));
        }
    }
    if (segments.empty()) {
        // Without media the times still need a segment to travel in.
        Ms last = 0;
        for (Ms e : ends)
            last = std::max(last, e);
        segments.push_back({"", 0, last});
    }

    // Lines go to the segment their start time falls in, in order.
    std::vector<std::size_t> firstOf(segments.size(), n);
    std::size_t s = 0;
    firstOf[0] = 0;
    for (std::size_t k = 0; k < n; ++k) {
        Ms start = t.lines.lineTime[lines[k]];
        // An untimed line stays in the current segment. With offsets 0 and 60000, a start of 60000
        // moves the line to the second segment; a jump over several segments gives those in
        // between no lines.
        while (start >= 0 && s + 1 < segments.size() && start >= segments[s + 1].offset) {
            ++s;
            firstOf[s] = k;
        }
    }

    putU32(out, std::uint32_t(segments.size()));
    for (std::size_t j = 0; j < segments.size(); ++j) {
        const Segment& seg = segments[j];
        std::size_t begin = firstOf[j];
        std::size_t end = j + 1 < segments.size() ? firstOf[j + 1] : n;
        std::string title = "Untitled (" + std::to_string(j + 1) + " of " + std::to_string(segments.size()) + ")";
        putText(out, title, kVidTitleSize);
        putText(out, seg.media, kVidMediaSize);
        // begin is an index into `lines`, which parseVidBytes reads back as firstLine.
        putU32(out, std::uint32_t(begin));
        putU32(out, std::uint32_t(end - begin));
        for (std::size_t k = begin; k < end; ++k)
            putU32(out, relativeTime(ends[k], seg.offset));
        // Lengths beyond 32 bits are clamped to the largest 32-bit value.
        putU32(out, std::uint32_t(std::min<std::int64_t>(seg.length, std::numeric_limits<std::uint32_t>::max())));
    }
    return out;
}

Result<VidFile> parseVIDFile(Transcript& t, const std::filesystem::path& path, std::string_view expectedCheck)
{
    Result<std::string> bytes = readFileBytes(path);
    if (!bytes)
        return std::unexpected(bytes.error());
    // The pair check runs on the raw bytes before any parsing. On a mismatch the transcript is
    // left untouched, and the result is a VidFile rather than an error.
    if (!expectedCheck.empty() && vidPairCheck(*bytes) != expectedCheck) {
        VidFile other;
        other.mismatched = true;
        other.stopReason = "it is not the VID file saved with its PTF";
        return other;
    }
    // A file of 19 bytes or fewer cannot hold the lines-per-page byte. It is returned as ignored
    // without touching the transcript.
    if (bytes->size() <= 19) {
        VidFile ignored;
        ignored.stopReason = "the file is too short to hold line times";
        return ignored;
    }
    VidFile vid = parseVidBytes(*bytes, vidPageCount(t));
    // applyVid runs even when parsing stopped early, so any segments and times that were read
    // still reach the transcript.
    applyVid(t, vid, path.parent_path());
    return vid;
}

}  // namespace qm
