/*
 * Turns a transcript, its clips and suppressed regions, and the view settings into the package's
 * records text, and reads that text back. Each record is one CRLF-ended line whose fields are
 * split at kFieldSeparator; the first field names the kind ("meta", "media", "clip", "redact",
 * "setting", "tran"). buildSyncRecords and parseSyncRecords mirror each other field by field, and
 * syncAtoi and syncAtof read every number leniently, so a malformed field turns into 0 instead of
 * an error. Only the size limits (record length, line, word, media, clip and region counts) make
 * reading fail.
 */
#include "package/sync_records.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "support/text_encoding.h"

namespace qm {

namespace {

// The 24-byte buffer holds any long long (at most 20 characters with the sign), so to_chars cannot
// run out of room; no terminator is written or needed.
void appendInt(std::string& out, long long value)
{
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, std::size_t(end - buffer));
}

// Both values are the exact words the parser compares "sync", "normal_view" and the other switches
// against.
const char* boolText(bool value) { return value ? "true" : "false"; }

// Page and whole line number of a line, "0:0" when there is none.
void appendLocation(std::string& out, const Transcript& t, int line)
{
    if (line < 0 || line >= t.lineCount()) {
        out += "0:0";
        return;
    }
    appendInt(out, t.lines.linePage[std::size_t(line)]);
    out += ':';
    double number = t.lines.lineNumber[std::size_t(line)];
    // The cast drops the fraction, so line number 12.75 is written as "12", and a non-finite
    // number is written as 0; tran records keep the full number through DoubleToString.
    appendInt(out, std::isfinite(number) ? (long long)std::clamp(number, -1e9, 1e9) : 0);
}

// The last line whose time is not later than `time` (line 0 when none is).
int lastLineAtOrBefore(const Transcript& t, Ms time)
{
    int found = 0;
    for (int i = 0; i < t.lineCount(); ++i)
        if (t.lines.lineTime[std::size_t(i)] <= time)
            found = i;
    return found;
}

// Writes the kind, the name as it stands and eight numbers, ten fields in all: exactly what the
// parser requires before it calls rangeRecord, which reads them back in the same order.
void appendRange(std::string& out, std::string_view kind, const SyncRangeRecord& r)
{
    out += kind;
    out += kFieldSeparator;
    out += r.name;
    for (long long v : {(long long)r.startTime, (long long)r.endTime, (long long)r.startPage,
                        (long long)r.startLine, (long long)r.startWord, (long long)r.endPage, (long long)r.endLine,
                        (long long)r.endWord}) {
        out += kFieldSeparator;
        appendInt(out, v);
    }
    out += "\r\n";
}

// The parser takes fields[1] as the name and fields[2] as the value, and it skips a setting record
// with fewer than three fields.
void appendSetting(std::string& out, std::string_view name, std::string_view value)
{
    out += "setting";
    out += kFieldSeparator;
    out += name;
    out += kFieldSeparator;
    out += value;
    out += "\r\n";
}

// Splits at "|_|" without copying.
void splitFields(std::string_view record, std::vector<std::string_view>& fields)
{
    // The caller's vector is reused from record to record to avoid reallocation; the views point
    // into `record`, so they stay valid only while it does. The result always has at least one
    // field, and a trailing separator yields an empty last field.
    fields.clear();
    std::size_t start = 0;
    while (true) {
        std::size_t at = record.find(kFieldSeparator, start);
        if (at == std::string_view::npos) {
            fields.push_back(record.substr(start));
            return;
        }
        fields.push_back(record.substr(start, at - start));
        start = at + kFieldSeparator.size();
    }
}

// Header fields that ride in further "meta" records, which readers that only
// know "job_id" skip.
struct MetaField {
    std::string_view key;
    std::string HeaderFields::*field;
};
// The writer and readMeta share this one table, so a key added here is both written and read. Each
// field is written only when it is not empty.
constexpr MetaField kMetaFields[] = {
    {"continuing", &HeaderFields::continuing},
    {"deponent_last", &HeaderFields::deponentLast},
    {"deponent_first", &HeaderFields::deponentFirst},
    {"depo_date", &HeaderFields::depoDate},
    {"caption", &HeaderFields::caption},
    {"start_page", &HeaderFields::startPage},
    {"page_count", &HeaderFields::pageCount},
    {"direct_attorney", &HeaderFields::directAttorney},
    {"short_caption", &HeaderFields::shortCaption},
    {"lines_per_page", &HeaderFields::linesPerPage},
    {"translation", &HeaderFields::translation},
};

struct StampingField {
    std::string_view key;
    std::int32_t StampingCounts::*field;
};
// These counts are written only when non-zero; a missing one keeps whatever the transcript already
// held when it is read.
constexpr StampingField kStampingFields[] = {
    {"stamping_ff", &StampingCounts::fastForward},
    {"stamping_rw", &StampingCounts::rewind},
    {"stamping_bksp", &StampingCounts::backspace},
    {"stamping_play", &StampingCounts::play},
};

// A meta value may hold anything a header field holds (a caption over several
// lines, "|_|"): '%', CR, LF and '|' are written as %XX.
std::string escapeMetaValue(std::string_view value)
{
    // '%' is escaped as well, so percentDecode on the reader's side gives back exactly what was
    // written: "A|B" followed by CR LF becomes "A%7CB%0D%0A", and no "|_|" can appear in the value
    // to split the record.
    std::string out;
    for (char c : value) {
        switch (c) {
        case '%': out += "%25"; break;
        case '\r': out += "%0D"; break;
        case '\n': out += "%0A"; break;
        case '|': out += "%7C"; break;
        default: out += c;
        }
    }
    return out;
}

void appendMeta(std::string& out, std::string_view key, std::string_view value)
{
    out += "meta";
    out += kFieldSeparator;
    out += key;
    out += kFieldSeparator;
    out += escapeMetaValue(value);
    out += "\r\n";
}

// job_id is read as a plain number and is not percent-decoded. Unknown keys are ignored, and when
// a key appears twice the later record wins.
void readMeta(std::string_view key, std::string_view value, Transcript& t)
{
    if (key == "job_id") {
        t.header.jobId = syncAtoi(value);
        return;
    }
    for (const MetaField& m : kMetaFields)
        if (key == m.key)
            t.header.*m.field = percentDecode(value);
    for (const StampingField& m : kStampingFields)
        if (key == m.key)
            t.stamping.*m.field = syncAtoi(value);
}

// Word scores of a line, "" when every one is 0 (what a reader assumes).
void appendScores(std::string& out, const Transcript& t, int first, int end)
{
    // The sc list has one entry per word, in word order. to_chars gives the shortest text that
    // reads back to the same double, and a non-finite score is written as 0.
    bool any = false;
    for (int w = first; w < end && !any; ++w)
        any = t.words.wordScore[std::size_t(w)] != 0;
    if (!any)
        return;
    out += "|_|sc=";
    for (int w = first; w < end; ++w) {
        if (w > first)
            out += '|';
        char buffer[32];
        const double score = t.words.wordScore[std::size_t(w)];
        auto last = std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(score) ? score : 0.0).ptr;
        out.append(buffer, std::size_t(last - buffer));
    }
}

// The caller has already checked that there are at least ten fields; a number that is no number
// reads as 0.
SyncRangeRecord rangeRecord(const std::vector<std::string_view>& f)
{
    SyncRangeRecord r;
    r.name = std::string(f[1]);
    r.startTime = syncAtoi(f[2]);
    r.endTime = syncAtoi(f[3]);
    r.startPage = syncAtoi(f[4]);
    r.startLine = syncAtoi(f[5]);
    r.startWord = syncAtoi(f[6]);
    r.endPage = syncAtoi(f[7]);
    r.endLine = syncAtoi(f[8]);
    r.endWord = syncAtoi(f[9]);
    return r;
}

// Which of a line's words are silence markers ("SIL_PAUSE", timed but not part
// of the text), by their place in the line from 0; nothing when none is.
void appendSilences(std::string& out, const Transcript& t, int first, int end)
{
    // The indexes come out in ascending order because w only grows, and the parser depends on that
    // order: it only ever looks for the next listed index. Words 3 and 5 of a line starting at
    // word 2 give "|_|si=1|3".
    bool any = false;
    for (int w = first; w < end; ++w) {
        if (!t.words.wordSilence[std::size_t(w)])
            continue;
        out += any ? "|" : "|_|si=";
        appendInt(out, w - first);
        any = true;
    }
}

// The next of a line's '|'-separated scores, 0 when there is none or it is no number.
double nextScore(std::string_view& scores)
{
    // Consumes one item even when it is no number: "0.5|x|0.25" gives 0.5, 0, 0.25 and then 0 for
    // every later call.
    if (scores.empty())
        return 0.0;
    const std::size_t bar = scores.find('|');
    std::string_view item = scores.substr(0, bar);
    scores = bar == std::string_view::npos ? std::string_view() : scores.substr(bar + 1);
    double value = 0.0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    return ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

}  // namespace

// Holds text to the parser's limits before it is stored. The whole text may be at most
// kMaxSyncRecordsSize; each LF-ended record may be at most kMaxSyncRecordLength.
Status checkSyncRecordsReadable(std::string_view text)
{
    if (text.size() > kMaxSyncRecordsSize)
        return fail("The package would hold " + std::to_string(text.size() >> 20) + " MB of records; a package holds at most " +
                    std::to_string(kMaxSyncRecordsSize >> 20) + " MB.");
    int lineNo = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t eol = text.find('\n', pos);
        std::size_t end = eol == std::string_view::npos ? text.size() : eol;
        ++lineNo;
        // The length counts any CR but not the LF, the same as the parser's own check, so a text
        // that passes here is never refused on length when it is read.
        if (end - pos > kMaxSyncRecordLength)
            return fail("Record " + std::to_string(lineNo) + " of the package would be longer than " +
                        std::to_string(kMaxSyncRecordLength >> 20) + " MB (a line text that long cannot be stored).");
        pos = end + 1;
    }
    return {};
}

WordPosition clipPosition(std::int32_t page, std::int32_t line, std::int32_t word)
{
    // Only the word is capped, at kMaxWords; the page and line pass through unchanged.
    return {page, line, std::min(word, std::int32_t(kMaxWords))};
}

// Skips leading blanks (space, tab through CR), takes one optional sign, then reads digits up to
// the first non-digit. "12abc" gives 12, "3|5" gives 3, and "" or "abc" gives 0.
std::int32_t syncAtoi(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Saturating at INT32_MAX + 1 keeps the long long from overflowing on long digit runs
        // while still letting "-2147483648" reach INT32_MIN exactly.
        if (value > (long long)std::numeric_limits<std::int32_t>::max() + 1)
            value = (long long)std::numeric_limits<std::int32_t>::max() + 1;
    }
    if (negative)
        value = -value;
    // Anything beyond the int32 range is clamped: "99999999999" gives 2147483647.
    return std::int32_t(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                              std::numeric_limits<std::int32_t>::max()));
}

double syncAtof(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // from_chars does not accept a leading '+', so it is skipped here; a '-' is left for
    // from_chars to read.
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    // A number out of double's range fails rather than clamps: "1e400" gives 0, and so do "inf",
    // "nan" and text that is no number.
    if (ec != std::errc() || !std::isfinite(value))
        return 0.0;
    (void)end;
    // No transcript has a line number near this; it keeps conversions in range.
    return std::clamp(value, -1e9, 1e9);
}

// Writes the records in a fixed order: job_id, the other meta fields, media, clips, suppressed
// regions, the six settings, then one tran record per transcript line. Clips and regions come from
// `contents`, not from the tables themselves.
std::string buildSyncRecords(const Transcript& t, const SyncContents& contents, const ViewSettings& view)
{
    std::string out;
    std::size_t estimate = 4096;
    for (const std::string& text : t.lines.lineText)
        estimate += text.size() + 64;
    // Reserves space from a rough size (each line's text plus 64 bytes, 8 bytes per word, 4096
    // bytes more) so the appends rarely reallocate; the estimate does not limit the output.
    out.reserve(estimate + std::size_t(t.wordCount()) * 8);

    // The job_id record is always written first, even when the id is 0.
    out += "meta|_|job_id|_|";
    appendInt(out, t.header.jobId);
    out += "\r\n";
    for (const MetaField& m : kMetaFields)
        if (!(t.header.*m.field).empty())
            appendMeta(out, m.key, t.header.*m.field);
    for (const StampingField& m : kStampingFields)
        if (t.stamping.*m.field != 0)
            appendMeta(out, m.key, std::to_string(t.stamping.*m.field));

    // Each medium's span starts where the previous one ended. With durations 60000 and 30000, the
    // second medium starts at the last line timed at or before 60000 and ends at the last line at
    // or before 90000. The sum is clamped to the range of Ms.
    Ms mediaStart = 0;
    for (int i = 0; i < t.media.mediaCount(); ++i) {
        Ms duration = t.media.mediaDuration[std::size_t(i)];
        Ms mediaEnd = Ms(std::clamp<long long>((long long)mediaStart + duration, 0, std::numeric_limits<Ms>::max()));
        out += "media|_|";
        out += t.media.mediaName[std::size_t(i)];
        out += "|_|dur=";
        appendInt(out, duration);
        out += "|_|start=";
        appendLocation(out, t, i == 0 ? std::max(t.firstSpokenLine, 0) : lastLineAtOrBefore(t, mediaStart));
        out += "|_|end=";
        appendLocation(out, t, lastLineAtOrBefore(t, mediaEnd));
        out += "\r\n";
        mediaStart = mediaEnd;
    }
    for (const SyncRangeRecord& clip : contents.clips)
        appendRange(out, "clip", clip);
    for (const SyncRangeRecord& region : contents.redactions)
        appendRange(out, "redact", region);

    appendSetting(out, "space", view.doubleSpaced ? "2" : "1");
    appendSetting(out, "sync", boolText(view.followPlayback));
    appendSetting(out, "normal_view", boolText(view.normalView));
    appendSetting(out, "highlighting", std::to_string(view.highlightingType));
    appendSetting(out, "show_timestamps", boolText(view.showTimestamps));
    appendSetting(out, "separate_windows", boolText(view.separateWindows));

    const int lines = t.lineCount();
    const int words = t.wordCount();
    // One record per line in the order loc, t, lt, sc, si, pbk, sp, dm, text. Word texts are not
    // stored: the reader takes them back from the line text.
    for (int i = 0; i < lines; ++i) {
        const auto li = std::size_t(i);
        out += "tran|_|loc=";
        appendInt(out, t.lines.linePage[li]);
        out += ':';
        out += DoubleToString(t.lines.lineNumber[li]);
        out += "|_|t=";
        // A line owns the words up to the next line's first word.
        int first = std::clamp(t.lines.lineFirstWord[li], 0, words);
        // A line owns the words from its first word to the next line's first word, with both ends
        // clamped. First words 0, 3, 3 with 5 words give lines of 3, 0 and 2 words.
        int end = i + 1 < lines ? std::clamp(t.lines.lineFirstWord[li + 1], first, words) : words;
        for (int w = first; w < end; ++w) {
            if (w > first)
                out += '|';
            appendInt(out, t.words.wordTime[std::size_t(w)]);
        }
        // A reader takes a line's time from its first word, never below the
        // line before. Where that would give another time (a line without
        // words, a cut label word, an untimed heading) the time is stored.
        const Ms firstTime = first < end ? t.words.wordTime[std::size_t(first)] : 0;
        const Ms derived = i > 0 ? std::max(firstTime, t.lines.lineTime[li - 1]) : firstTime;
        if (derived != t.lines.lineTime[li]) {
            out += "|_|lt=";
            appendInt(out, t.lines.lineTime[li]);
        }
        appendScores(out, t, first, end);
        appendSilences(out, t, first, end);
        out += "|_|pbk=";
        // A zero character is written as 'T'. A record that lacks the field reads back as 'F'.
        out += t.lines.linePbk[li] ? t.lines.linePbk[li] : 'T';
        out += "|_|sp=";
        out += t.lines.lineSpeaker[li];
        out += "|_|dm=";
        out += t.lines.lineDm[li];
        out += "|_|text=";
        // The text is written as it stands. On reading, its blank-separated tokens become the
        // texts of the line's non-silent words in order, so those tokens must match the words.
        out += t.lines.lineText[li];
        out += "\r\n";
    }
    return out;
}

// Appends lines and words to whatever `t` holds and fills `contents` and `view`. A failure returns
// at once, together with the record's number, and everything applied by earlier records stays in
// place.
Result<SyncParseResult> parseSyncRecords(std::string_view text, Transcript& t, SyncContents& contents,
                                         ViewSettings& view, bool syncSettingAsWritten)
{
    SyncParseResult result;
    std::vector<std::string_view> fields;
    std::vector<Ms> times;
    int lineNo = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        std::string_view raw = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
        pos = eol == std::string_view::npos ? text.size() : eol + 1;
        ++lineNo;
        // Measured with any CR and without the LF, as checkSyncRecordsReadable measures.
        if (raw.size() > kMaxSyncRecordLength)
            return fail("Record " + std::to_string(lineNo) + " is longer than " +
                            std::to_string(kMaxSyncRecordLength >> 20) + " MB; this is not a transcript record.",
                        {}, lineNo);
        // Every CR goes, not only the one before the LF.
        std::string withoutCr;
        std::string_view record = raw;
        // A trailing CR is dropped without copying. Only when another CR remains is the record
        // copied without any CR; withoutCr lives until the end of this pass so that `record` can
        // point into it.
        if (!record.empty() && record.back() == '\r')
            record.remove_suffix(1);
        if (record.find('\r') != std::string_view::npos) {
            withoutCr.reserve(raw.size());
            for (char c : raw)
                if (c != '\r')
                    withoutCr += c;
            record = withoutCr;
        }
        // A blank line, or one that held only CRs, is no record and is skipped.
        if (record.empty())
            continue;
        splitFields(record, fields);
        // A kind not handled below falls through every branch and is ignored.
        const std::string_view kind = fields[0];

        if (kind == "tran") {
            if (t.lineCount() >= kMaxLines)
                return fail("The package holds more than " + std::to_string(kMaxLines) + " lines.", {}, lineNo);
            std::int32_t page = 0;
            double number = 0.0;
            char pbk = 'F';
            std::string_view speaker, designation, lineText;
            std::optional<Ms> storedTime;
            std::string_view scores, silences;
            times.clear();
            // Keys not listed are ignored. For every key but t, a repeated key replaces the
            // earlier value; a repeated t adds to `times`.
            for (std::size_t f = 1; f < fields.size(); ++f) {
                std::string_view field = fields[f];
                std::size_t eq = field.find('=');
                std::string_view key = field.substr(0, eq);
                std::string_view value = eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
                if (key == "loc") {
                    std::size_t colon = value.find(':');
                    page = syncAtoi(value.substr(0, colon));
                    number = colon == std::string_view::npos ? 0.0 : syncAtof(value.substr(colon + 1));
                } else if (key == "t") {
                    // An empty list is a line without words.
                    for (std::size_t start = 0; !value.empty();) {
                        // Checked before each push, so the words already in the transcript plus
                        // this line's may reach kMaxWords but never exceed it.
                        if (std::size_t(t.wordCount()) + times.size() >= std::size_t(kMaxWords))
                            return fail("The package holds more than " + std::to_string(kMaxWords) + " words.", {},
                                        lineNo);
                        std::size_t bar = value.find('|', start);
                        // "t=100|200|" gives 100, 200 and 0: the empty last item reads as 0
                        // through syncAtoi.
                        times.push_back(syncAtoi(value.substr(start, bar == std::string_view::npos ? bar : bar - start)));
                        if (bar == std::string_view::npos)
                            break;
                        start = bar + 1;
                    }
                } else if (key == "sc") {
                    scores = value;
                } else if (key == "si") {
                    silences = value;
                } else if (key == "lt") {
                    storedTime = syncAtoi(value);
                } else if (key == "pbk") {
                    if (!value.empty())
                        pbk = value[0];
                } else if (key == "sp") {
                    speaker = value;
                } else if (key == "dm") {
                    designation = value;
                } else if (key == "text") {
                    lineText = value;
                }
            }
            if (std::size_t(t.wordCount()) + times.size() > std::size_t(kMaxWords))
                return fail("The package holds more than " + std::to_string(kMaxWords) + " words.", {}, lineNo);

            const int firstWord = t.wordCount();
            const int index = t.appendLine(page, number, std::string(lineText));
            const auto li = std::size_t(index);
            t.lines.linePbk[li] = pbk;
            t.lines.lineSpeaker[li] = std::string(speaker);
            t.lines.lineDm[li] = std::string(designation);
            t.lines.lineFirstWord[li] = firstWord;

            // Word texts come back from the line text, k-th time to k-th word.
            std::size_t scan = 0;
            // Returns an empty view once the text runs out, so more times than tokens yields words
            // with empty texts.
            auto nextTextWord = [&]() -> std::string_view {
                auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
                while (scan < lineText.size() && isBlank(lineText[scan]))
                    ++scan;
                std::size_t begin = scan;
                while (scan < lineText.size() && !isBlank(lineText[scan]))
                    ++scan;
                return lineText.substr(begin, scan - begin);
            };
            // Silence markers take no word of the text.
            std::size_t nextSilence = silences.empty() ? times.size() : std::size_t(syncAtoi(silences));
            for (std::size_t k = 0; k < times.size(); ++k) {
                const Ms v = times[k];
                const int w = t.wordCount();
                // A word's end time is the start of the word after it, even when that word begins
                // the next line. The last word keeps kNoTime.
                if (w > 0)
                    t.words.wordEndTime[std::size_t(w - 1)] = v;
                const bool silent = k == nextSilence;
                if (silent) {
                    const std::size_t bar = silences.find('|');
                    silences = bar == std::string_view::npos ? std::string_view() : silences.substr(bar + 1);
                    nextSilence = silences.empty() ? times.size() : std::size_t(syncAtoi(silences));
                }
                // Text "Q. Yes" with times 10, 20, 30 and si=1 gives "Q." at 10, SIL_PAUSE at 20
                // and "Yes" at 30.
                t.appendWord(silent ? std::string("SIL_PAUSE") : std::string(nextTextWord()), v, kNoTime,
                             nextScore(scores));
            }
            const Ms firstTime = times.empty() ? 0 : times.front();
            // Mirrors the writer: a stored lt wins; otherwise the line takes its first word's
            // time, never below the line before, and 0 when it has no words.
            t.lines.lineTime[li] = storedTime                   ? *storedTime
                                   : index > 0 ? std::max(firstTime, t.lines.lineTime[li - 1])
                                               : firstTime;
            // The first line whose time ends up above 0, counting the lt value and the
            // carried-over time.
            if (result.firstTimedLine < 0 && t.lines.lineTime[li] > 0)
                result.firstTimedLine = index;
            // For a line without words this is firstWord itself, the index the next word will
            // take.
            t.lines.lineLastWord[li] = std::max(t.wordCount() - 1, firstWord);
        } else if (kind == "media") {
            if (fields.size() < 3)
                continue;
            if (contents.media.size() >= std::size_t(kMaxMedia))
                return fail("The package names more than " + std::to_string(kMaxMedia) + " media files.", {},
                            lineNo);
            std::string_view dur = fields[2];
            // Drops the first four characters ("dur=") without checking what they are; start= and
            // end= are not read.
            contents.media.push_back({std::string(fields[1]), syncAtoi(dur.substr(std::min<std::size_t>(4, dur.size())))});
        } else if (kind == "clip") {
            // Clip and redact records with fewer than ten fields are skipped, not refused.
            if (fields.size() < 10)
                continue;
            if (contents.clips.size() >= kMaxSyncClipRecords)
                return fail("The package holds more than " + std::to_string(kMaxSyncClipRecords) + " clips.", {},
                            lineNo);
            contents.clips.push_back(rangeRecord(fields));
        } else if (kind == "redact") {
            if (fields.size() < 10)
                continue;
            if (contents.redactions.size() >= kMaxSyncRegionRecords)
                return fail("The package holds more than " + std::to_string(kMaxSyncRegionRecords) +
                                " suppressed regions.",
                            {}, lineNo);
            contents.redactions.push_back(rangeRecord(fields));
        } else if (kind == "setting") {
            if (fields.size() < 3)
                continue;
            std::string_view name = fields[1], value = fields[2];
            if (name == "space") {
                // Any value other than "2" means single spacing; the same holds for the "true"
                // tests below, where anything else means false.
                view.doubleSpaced = value == "2";
            } else if (name == "sync") {
                // The switch goes on whenever the record is there, whatever it says.
                view.followPlayback = syncSettingAsWritten ? value == "true" : true;
            } else if (name == "normal_view") {
                view.normalView = value == "true";
            } else if (name == "highlighting") {
                int type = syncAtoi(value);
                // A type out of range leaves the current highlighting as it is.
                if (type >= 0 && type < kHighlightingTypes)
                    view.highlightingType = type;
            } else if (name == "show_timestamps") {
                view.showTimestamps = value == "true";
            } else if (name == "separate_windows") {
                view.separateWindows = value == "true";
            }
        } else if (kind == "meta") {
            // A meta record with fewer than three fields is skipped.
            if (fields.size() >= 3)
                readMeta(fields[1], fields[2], t);
        }
    }
    return result;
}

}  // namespace qm
