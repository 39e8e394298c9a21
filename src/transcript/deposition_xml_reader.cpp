#include "transcript/deposition_xml_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "support/file_io.h"
#include "support/text_encoding.h"
#include "transcript/xml_entities.h"

namespace fs = std::filesystem;

namespace qm {

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 20;
// A physical line longer than this is not a transcript line.
constexpr std::size_t kMaxPhysicalLine = std::size_t(64) << 20;
constexpr std::int32_t kMaxPage = 999999;

constexpr std::string_view kHeaderTags[] = {
    "CONTINUING", "DEPONENT_LAST", "DEPONENT_FIRST", "DEPO_DATE", "CAPTION", "START_PAGE",
    "PAGE_COUNT", "DIRECT_ATTORNEY", "SHORT_CAPTION", "LINES_PER_PAGE", "TRANSLATION", "JOB_ID"};

constexpr std::string_view kStampingTags[] = {"<FF>", "<RW>", "<BKSP>", "<PLAY>"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether text holds tag at pos; a byte loop, as tags are a few bytes long.
inline bool hasAt(std::string_view text, std::size_t pos, std::string_view tag)
{
    if (pos > text.size() || text.size() - pos < tag.size())
        return false;
    for (std::size_t k = 0; k < tag.size(); ++k)
        if (text[pos + k] != tag[k])
            return false;
    return true;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

// Value of an attribute: after the first `name="`, up to the next '"'.
std::string_view attribute(std::string_view line, std::string_view name)
{
    std::size_t pos = 0;
    while ((pos = line.find(name, pos)) != std::string_view::npos) {
        std::size_t after = pos + name.size();
        if (line.substr(after, 2) == "=\"") {
            std::size_t start = after + 2;
            std::size_t end = line.find('"', start);
            return end == std::string_view::npos ? std::string_view() : line.substr(start, end - start);
        }
        pos = after;
    }
    return {};
}

// Content of an element: from the '>' after "<name" to the next "</name>",
// blanks trimmed; empty when either is missing.
std::string_view element(std::string_view line, std::string_view name)
{
    auto opensAt = [&](std::size_t p) {
        // p is just after a '<'
        if (line.substr(p, name.size()) != name || p + name.size() >= line.size())
            return false;
        char after = line[p + name.size()];
        return after == '>' || isBlank(after);
    };
    for (std::size_t lt = line.find('<'); lt != std::string_view::npos; lt = line.find('<', lt + 1)) {
        if (!opensAt(lt + 1))
            continue;
        std::size_t open = line.find('>', lt + 1 + name.size());
        if (open == std::string_view::npos)
            return {};
        for (std::size_t q = line.find("</", open); q != std::string_view::npos; q = line.find("</", q + 1))
            if (line.substr(q + 2, name.size()) == name && q + 2 + name.size() < line.size() &&
                line[q + 2 + name.size()] == '>')
                return trimBlanks(line.substr(open + 1, q - open - 1));
        return {};
    }
    return {};
}

// The '<' positions of a short line, so that several elements are found
// without searching the line again for each.
class TagIndex {
public:
    explicit TagIndex(std::string_view line) : line_(line)
    {
        // Word lines are short: a plain loop beats a library search per tag.
        const std::size_t n = line.size();
        for (std::size_t i = 0; i < n; ++i) {
            if (line[i] != '<')
                continue;
            if (count_ == kMax) {
                overflow_ = true;
                return;
            }
            at_[count_++] = std::uint32_t(i);
        }
    }

    /// Same result as element(line, name).
    std::string_view element(std::string_view name) const
    {
        if (overflow_)
            return qm::element(line_, name);
        for (int i = 0; i < count_; ++i) {
            std::size_t p = at_[i] + 1;
            if (!opens(p, name))
                continue;
            std::size_t open = p + name.size();
            while (open < line_.size() && line_[open] != '>')
                ++open;
            if (open == line_.size())
                return {};
            for (int j = i + 1; j < count_; ++j) {
                std::size_t q = at_[j];
                if (q > open && q + 2 + name.size() < line_.size() && line_[q + 1] == '/' &&
                    line_.substr(q + 2, name.size()) == name && line_[q + 2 + name.size()] == '>')
                    return trimBlanks(line_.substr(open + 1, q - open - 1));
            }
            return {};
        }
        return {};
    }

private:
    bool opens(std::size_t p, std::string_view name) const
    {
        if (line_.substr(p, name.size()) != name || p + name.size() >= line_.size())
            return false;
        char after = line_[p + name.size()];
        return after == '>' || isBlank(after);
    }

    static constexpr int kMax = 32;
    std::string_view line_;
    std::uint32_t at_[kMax];
    int count_ = 0;
    bool overflow_ = false;
};

// What a stretch of bytes holds, eight bytes at a time: a carriage return,
// a byte above 127, an '&'.
struct ByteFlags {
    bool cr = false;
    bool high = false;
    bool amp = false;
};

ByteFlags scanBytes(const char* p, std::size_t n)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    constexpr std::uint64_t ampPattern = ones * std::uint64_t('&'), crPattern = ones * std::uint64_t('\r');
    std::uint64_t highAcc = 0, ampAcc = 0, crAcc = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        std::memcpy(&v, p + i, 8);
        highAcc |= v;
        std::uint64_t a = v ^ ampPattern, c = v ^ crPattern;
        ampAcc |= (a - ones) & ~a;
        crAcc |= (c - ones) & ~c;
    }
    ByteFlags f;
    for (; i < n; ++i) {
        auto c = static_cast<unsigned char>(p[i]);
        f.high |= c >= 0x80;
        f.amp |= c == '&';
        f.cr |= c == '\r';
    }
    // Each test is exact for "some byte matches" though not for which one.
    f.high |= (highAcc & highs) != 0;
    f.amp |= (ampAcc & highs) != 0;
    f.cr |= (crAcc & highs) != 0;
    return f;
}

// The word line as this program and the service write it,
// <W pbk="X"> <w> TEXT </w> <t>N</t> <end_t>N</end_t> </W>, read in one pass.
// Every '<' on the way must be the expected tag, so the elements found are the
// first ones, as the general search would find them. False: use that search.
bool canonicalWord(std::string_view line, std::string_view& pbk, std::string_view& score, std::string_view& text,
                   std::string_view& start, std::string_view& stop)
{
    const std::size_t n = line.size();
    std::size_t i = 3;  // after "<W "
    // The value of the attribute whose name and '="' start at i.
    auto attributeAt = [&](std::string_view nameAndQuote, std::string_view& out) {
        if (!hasAt(line, i, nameAndQuote))
            return false;
        i += nameAndQuote.size();
        std::size_t q = i;
        while (q < n && line[q] != '"' && line[q] != '<')
            ++q;
        if (q >= n || line[q] != '"')
            return false;
        out = line.substr(i, q - i);
        i = q + 1;
        return true;
    };
    if (!attributeAt("pbk=\"", pbk))
        return false;
    // Our own writer's recognition score, after pbk.
    if (hasAt(line, i, " score=\"") && !attributeAt(" score=\"", score))
        return false;
    auto skipBlanks = [&] {
        while (i < n && isBlank(line[i]))
            ++i;
    };
    auto expect = [&](std::string_view tag) {
        if (!hasAt(line, i, tag))
            return false;
        i += tag.size();
        return true;
    };
    // Content up to the next '<', which must open the given end tag.
    auto contentTo = [&](std::string_view endTag, std::string_view& out) {
        std::size_t b = i;
        while (i < n && line[i] != '<')
            ++i;
        out = trimBlanks(line.substr(b, i - b));
        return expect(endTag);
    };
    if (i >= n || line[i] != '>')
        return false;
    ++i;
    skipBlanks();
    if (!expect("<w>") || !contentTo("</w>", text))
        return false;
    skipBlanks();
    if (!expect("<t>") || !contentTo("</t>", start))
        return false;
    skipBlanks();
    return expect("<end_t>") && contentTo("</end_t>", stop);
}

// The plain digits of a word time without the general path; the same value.
inline Ms quickInt(std::string_view text)
{
    if (text.empty() || text.size() > 9)
        return parseIntLikeAtoi(text);
    Ms value = 0;
    for (char c : text) {
        unsigned d = unsigned(c - '0');
        if (d > 9)
            return parseIntLikeAtoi(text);
        value = value * 10 + Ms(d);
    }
    return value;
}

// A word score such as "0.76": digits over a power of ten is the correctly
// rounded value, the same as the general parse; a playback letter reads as 0.
inline double quickScore(std::string_view text)
{
    if (text.size() == 1 && !(text[0] >= '0' && text[0] <= '9'))
        return 0.0;
    static constexpr double powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (text.empty() || text.size() > 9)
        return parseDoubleLikeAtof(text);
    std::uint32_t digits = 0;
    int decimals = -1;
    for (char c : text) {
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        unsigned d = unsigned(c - '0');
        if (d > 9)
            return parseDoubleLikeAtof(text);
        digits = digits * 10 + d;
        if (decimals >= 0)
            ++decimals;
    }
    return double(digits) / powers[decimals < 0 ? 0 : decimals];
}

// Valid UTF-8 is kept; every other byte is read as Windows-1252.
void decodeMixed(std::string_view in, std::string& out)
{
    out.clear();
    std::size_t i = 0, n = in.size();
    while (i < n) {
        std::size_t j = i;
        while (j < n && static_cast<unsigned char>(in[j]) < 0x80)
            ++j;
        out.append(in.substr(i, j - i));
        if (j >= n)
            break;
        std::size_t len = 1;
        auto c = static_cast<unsigned char>(in[j]);
        std::size_t want = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (want && j + want <= n && isValidUtf8(in.substr(j, want))) {
            out.append(in.substr(j, want));
            len = want;
        } else {
            out += windows1252ToUtf8(in.substr(j, 1));
        }
        i = j + len;
    }
}

// Physical lines of a file or a buffer: LF, CR LF and a lone CR end a line.
class LineSource {
public:
    explicit LineSource(std::string_view memory) : data_(memory.data()), end_(memory.data() + memory.size()), eof_(true) {}
    explicit LineSource(int fd) : fd_(fd), buffer_(kChunk) {}

    /// Next line; false at the end or on a read error (see error()).
    bool next(std::string_view& line)
    {
        for (;;) {
            const char* cur = data_ + pos_;
            std::size_t avail = std::size_t(end_ - cur);
            const char* nl = avail ? static_cast<const char*>(std::memchr(cur, '\n', avail)) : nullptr;
            if (!nl && !eof_) {
                if (!refill())
                    return false;
                continue;
            }
            const char* stop = nl ? nl : end_;
            flags_ = scanBytes(cur, std::size_t(stop - cur));
            const char* lineEnd = stop;
            std::size_t terminator = nl ? 1 : 0;
            if (flags_.cr) {
                const char* cr = static_cast<const char*>(std::memchr(cur, '\r', std::size_t(stop - cur)));
                if (cr + 1 == stop && nl) {
                    terminator = 2;  // CR LF
                } else if (cr + 1 == end_ && !eof_) {
                    if (!refill())
                        return false;
                    continue;
                } else {
                    terminator = 1;  // a CR alone ends a line too
                }
                lineEnd = cr;
            }
            if (!nl && lineEnd == end_ && avail == 0)
                return false;
            std::string_view raw(cur, std::size_t(lineEnd - cur));
            line = raw;
            pos_ += raw.size() + terminator;
            current_ = ++lineNumber_;
            return true;
        }
    }

    /// What the line returned last may hold (a superset).
    const ByteFlags& flags() const { return flags_; }
    long long lineNumber() const { return current_; }  ///< of the line returned last (1-based)
    long long bytesRead() const { return consumed_ + (long long)pos_; }
    const Error& error() const { return error_; }
    bool failed() const { return failed_; }

private:
    bool refill()
    {
        std::size_t keep = std::size_t(end_ - (data_ + pos_));
        if (keep >= kMaxPhysicalLine) {
            failed_ = true;
            error_ = Error{"A line is longer than 64 MB; this is not a transcript", {}, int(lineNumber_ + 1)};
            return false;
        }
        consumed_ += (long long)pos_;
        std::memmove(buffer_.data(), data_ + pos_, keep);
        if (buffer_.size() - keep < kChunk / 2)
            buffer_.resize(buffer_.size() * 2);
        ssize_t got;
        do {
            got = ::read(fd_, buffer_.data() + keep, buffer_.size() - keep);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            failed_ = true;
            error_ = Error{std::string("Cannot read the file: ") + std::strerror(errno), {}, 0};
            return false;
        }
        if (got == 0)
            eof_ = true;
        data_ = buffer_.data();
        pos_ = 0;
        end_ = data_ + keep + std::size_t(got);
        return true;
    }

    const char* data_ = nullptr;
    const char* end_ = nullptr;
    std::size_t pos_ = 0;
    bool eof_ = false;
    int fd_ = -1;
    std::vector<char> buffer_;
    long long lineNumber_ = 0;
    long long current_ = 0;
    ByteFlags flags_;
    long long consumed_ = 0;
    bool failed_ = false;
    Error error_;
};

// The elements the reader takes at the start of a line. All but the last two
// start a physical line of their own in the layout this program writes, so
// finding one further on in a line shows that a file was written in another
// layout (on a single line, or re-indented by an editor that joined lines).
constexpr std::string_view kLineStartTags[] = {
    "<PAGE ", "</PAGE>", "<LINE ", "<W ", "<MEDIA ", "<DEPOSITION>", "</DEPOSITION>", "<sp>", "<dm>", "<dm ",
    "<CONTINUING>", "<DEPONENT_LAST>", "<DEPONENT_FIRST>", "<DEPO_DATE>", "<CAPTION>", "<START_PAGE>",
    "<PAGE_COUNT>", "<DIRECT_ATTORNEY>", "<SHORT_CAPTION>", "<LINES_PER_PAGE>", "<TRANSLATION>", "<JOB_ID>",
    "<FF>", "<RW>", "<BKSP>", "<PLAY>",
    "<lnum>", "</LINE>"};
constexpr std::size_t kLayoutTags = std::size(kLineStartTags) - 2;
constexpr std::size_t kLongestTag = 20;

// Position of the first tag of the list at or after `from`; with `layoutOnly`
// only the tags that show another layout count.
std::size_t lineStartTag(std::string_view text, std::size_t from, bool layoutOnly)
{
    const std::size_t count = layoutOnly ? kLayoutTags : std::size(kLineStartTags);
    for (std::size_t lt = text.find('<', from); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        if (lt + 1 >= text.size())
            return std::string_view::npos;
        // Most '<' of a word line open or close its inner elements (w, t,
        // end_t): only a character that starts a name of the list goes on.
        // Tables by that character, for start tags and for end tags.
        static const auto starts = [] {
            std::array<std::array<bool, 256>, 2> table{};
            for (std::string_view tag : kLineStartTags) {
                const bool end = tag[1] == '/';
                table[end][static_cast<unsigned char>(tag[end ? 2 : 1])] = true;
            }
            return table;
        }();
        const bool end = text[lt + 1] == '/';
        if (end && lt + 2 >= text.size())
            return std::string_view::npos;
        if (!starts[end][static_cast<unsigned char>(text[lt + (end ? 2 : 1)])])
            continue;
        for (std::size_t k = 0; k < count; ++k)
            if (hasAt(text, lt, kLineStartTags[k]))
                return lt;
    }
    return std::string_view::npos;
}

// Whether a physical line (blanks at its start removed) is laid out as this
// program writes them: at most one element that starts a line, and a word
// element whole on its line.
bool inWrittenLayout(std::string_view line)
{
    if (line.size() < 2)
        return true;
    if (lineStartTag(line, 1, true) != std::string_view::npos)
        return false;
    return !line.starts_with("<W ") || line.find("</W>") != std::string_view::npos;
}

// The lines the parser reads. A file in the layout this program writes passes
// as its physical lines. From the first physical line in another layout on,
// the text is joined (a line end becomes a blank) and cut again before every
// element that starts a line, so a well-formed file written on one line, or
// re-indented, reads as the same transcript.
class ReaderLines {
public:
    explicit ReaderLines(LineSource& source) : source_(source) {}

    bool next(std::string_view& line)
    {
        if (!reflow_) {
            if (!afterSpeaker_.empty())
                return splitAfterSpeaker(std::exchange(afterSpeaker_, {}), line);
            std::string_view raw;
            if (!source_.next(raw))
                return false;
            std::string_view trimmed = trimLeft(raw);
            if (inWrittenLayout(trimmed)) {
                lineNumber_ = source_.lineNumber();
                flags_ = source_.flags();
                return splitAfterSpeaker(raw, line);
            }
            reflow_ = true;
            append(trimmed, source_.lineNumber());
        }
        for (;;) {
            while (pos_ < joined_.size() && isBlank(joined_[pos_]))
                ++pos_;
            // Text searched before is not searched again (the longest tag's
            // length back, for a tag cut by the end of what was there).
            const std::size_t searchFrom = std::max(pos_ + 1, searched_ > kLongestTag ? searched_ - kLongestTag : 0);
            std::size_t cut = pos_ < joined_.size() ? lineStartTag(joined_, searchFrom, false) : std::string_view::npos;
            searched_ = cut == std::string_view::npos ? joined_.size() : 0;
            if (cut == std::string_view::npos && !ended_) {
                std::string_view raw;
                if (!source_.next(raw)) {
                    ended_ = true;
                    if (source_.failed())
                        return false;
                    continue;
                }
                compact();
                if (joined_.size() - pos_ >= kMaxPhysicalLine) {
                    failed_ = true;
                    error_ = Error{"An element is longer than 64 MB; this is not a transcript", {},
                                   int(std::min<long long>(source_.lineNumber(), INT_MAX))};
                    return false;
                }
                append(trimLeft(raw), source_.lineNumber());
                continue;
            }
            if (pos_ >= joined_.size())
                return false;
            std::size_t end = cut == std::string_view::npos ? joined_.size() : cut;
            // Text after a speaker element is a line of its own, as in a physical line.
            if (hasAt(joined_, pos_, "<sp>")) {
                std::size_t sp = std::string_view(joined_).substr(0, end).find("</sp>", pos_);
                if (sp != std::string::npos)
                    end = sp + 5;
            }
            std::size_t from = pos_;
            pos_ = end;
            while (end > from && isBlank(joined_[end - 1]))
                --end;  // the blank a joined line end left before the next element
            piece_.assign(joined_, from, end - from);
            lineNumber_ = lineAt(from);
            flags_ = scanBytes(piece_.data(), piece_.size());
            line = piece_;
            return true;
        }
    }

    long long lineNumber() const { return lineNumber_; }  ///< where the line returned last began
    const ByteFlags& flags() const { return flags_; }
    bool failed() const { return failed_ || source_.failed(); }
    const Error& error() const { return failed_ ? error_ : source_.error(); }

private:
    // Text after a speaker element is a line of its own, with the same number.
    bool splitAfterSpeaker(std::string_view raw, std::string_view& line)
    {
        // Word lines never carry a speaker; they are most of the file.
        std::size_t sp = raw.starts_with("<W ") ? std::string_view::npos : raw.find("</sp>");
        if (sp != std::string_view::npos && sp + 5 < raw.size()) {
            afterSpeaker_ = raw.substr(sp + 5);
            raw = raw.substr(0, sp + 5);
        }
        line = raw;
        return true;
    }

    void append(std::string_view text, long long number)
    {
        if (!joined_.empty())
            joined_ += ' ';
        starts_.push_back({joined_.size(), number});
        joined_.append(text);
    }

    long long lineAt(std::size_t offset) const
    {
        auto it = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                   [](std::size_t o, const std::pair<std::size_t, long long>& s) { return o < s.first; });
        return it == starts_.begin() ? 0 : std::prev(it)->second;
    }

    // Drops the text already handed out once it is most of the buffer.
    void compact()
    {
        if (pos_ < (std::size_t(1) << 20) || pos_ < joined_.size() / 2)
            return;
        long long current = lineAt(pos_);
        joined_.erase(0, pos_);
        searched_ = searched_ > pos_ ? searched_ - pos_ : 0;
        std::vector<std::pair<std::size_t, long long>> kept{{0, current}};
        for (const auto& [offset, number] : starts_)
            if (offset > pos_)
                kept.push_back({offset - pos_, number});
        starts_ = std::move(kept);
        pos_ = 0;
    }

    LineSource& source_;
    std::string_view afterSpeaker_;  // the rest of the physical line returned last
    bool reflow_ = false;
    bool ended_ = false;
    std::string joined_;
    std::size_t pos_ = 0;
    std::size_t searched_ = 0;  // joined_ holds no tag start before this, from pos_ on
    std::vector<std::pair<std::size_t, long long>> starts_;  // offset in joined_ of each physical line, its number
    std::string piece_;
    long long lineNumber_ = 0;
    ByteFlags flags_;
    bool failed_ = false;
    Error error_;
};

void appendTextWords(Transcript& t, std::string_view text)
{
    for (std::string_view w : splitWords(text))
        t.appendWord(decodedXmlText(w));
}

void removeAll(std::string& text, std::string_view what)
{
    std::size_t at = text.find(what);
    if (at == std::string::npos)
        return;
    std::size_t out = at;
    while (at != std::string::npos) {
        std::size_t from = at + what.size();
        at = text.find(what, from);
        std::size_t to = at == std::string::npos ? text.size() : at;
        std::memmove(text.data() + out, text.data() + from, to - from);
        out += to - from;
    }
    text.resize(out);
}

class DepositionParser {
public:
    DepositionParser(Transcript& t, const XmlReadOptions& options, fs::path source, XmlReadReport& report)
        : t_(t), options_(options), source_(std::move(source)), report_(report)
    {
    }

    Status feed(std::string_view raw, int lineNumber, const ByteFlags& flags)
    {
        lineNumber_ = lineNumber;
        // Indentation never matters: an editor may have re-indented the file.
        std::string_view line = trimLeft(raw);
        if (!line.empty())
            lastContentLine_ = lineNumber;
        if (flags.high) {
            // Legacy punctuation is mended in memory, then text is UTF-8 from
            // here on. Character references are decoded later, once, in the
            // values they belong to, so that an escaped '<' never looks like a tag.
            if (fixNonStandardASCIIBytes(line, repaired_)) {
                line = repaired_;
                report_.legacyBytesRepaired = true;
            }
            if (!isValidUtf8(line)) {
                decodeMixed(line, decoded_);
                line = decoded_;
            }
        }
        if (line.size() > 1 && line[0] == '<' && (line[1] == 'F' || line[1] == 'R' || line[1] == 'B' || line[1] == 'P'))
            noteStampingCounter(line);
        if (line.size() > 1 && line[0] == '<' && (line[1] == 'D' || (line[1] == '/' && line.size() > 2 && line[2] == 'D'))) {
            if (line.starts_with("</DEPOSITION>"))
                rootClosed_ = true;
            else if (line.starts_with("<DEPOSITION>"))
                recognised_ = sawRoot_ = true;
        }

        if (state_ == State::Line) {
            if (line.size() > 2 && line[0] == '<' && line[1] == 'W' && line[2] == ' ')
                return readWord(line, true);  // most lines: no stop tag starts with "<W"
            const bool endTag = line.starts_with("</LINE>") || line.starts_with("&#60;/LINE&#62;");
            if (endTag)
                lineClosed_ = true;
            if (!(line.starts_with("<PAGE ") || line.starts_with("<LINE ") || endTag || line.starts_with("</PAGE>")))
                return lineContent(line);
            if (auto s = endLine(); !s)
                return s;
            state_ = State::Page;
        }
        if (state_ == State::Page) {
            if (line.starts_with("</PAGE>"))
                pageClosed_ = true;
            if (line.starts_with("<PAGE ") || line.starts_with("<MEDIA ") || line.starts_with("<TRANSLATION")) {
                state_ = State::Top;
            } else if (line.starts_with("<LINE ")) {
                return beginLine(line);
            } else if (line.starts_with("<W ")) {
                if (t_.lineCount() > 0)
                    return readWord(line, false);
                return {};
            } else {
                // Header fields written after the last page of a transcript without media.
                readHeaderField(line);
                return {};
            }
        }
        if (line.starts_with("<PAGE "))
            return beginPage(line);
        if (line.starts_with("<MEDIA "))
            return addMedia(line);
        readHeaderField(line);
        return {};
    }

    /// Ends the last line; says what was wrong when the file held no
    /// Deposition XML at all, and warns when it ends inside an element.
    Status finish(long long lastLine)
    {
        const State endState = state_;
        if (state_ == State::Line)
            if (auto s = endLine(); !s)
                return s;
        lineNumber_ = int(std::min<long long>(lastLine, INT_MAX));
        placePagesInOrder(t_);
        if (!recognised_ && t_.lineCount() == 0)
            return error(lastLine == 0 ? "The file is empty; it holds no transcript"
                                       : "This is not a Deposition XML transcript: no <DEPOSITION>, <PAGE> or "
                                         "<LINE> element was found");
        auto warn = [&](std::string message) {
            report_.warnings.push_back(Error{std::move(message), source_.string(), lastContentLine_}.describe());
        };
        if (endState == State::Line && !lineClosed_)
            warn("The file ends inside a <LINE> element; it may have been cut short, and the transcript may be "
                 "incomplete");
        else if (endState == State::Page && !pageClosed_)
            warn("The file ends inside a <PAGE> element; it may have been cut short, and the transcript may be "
                 "incomplete");
        else if (!rootClosed_ && sawRoot_)
            warn("The file ends before </DEPOSITION>; it may have been cut short");
        if (t_.lineCount() == 0)
            warn("The transcript holds no lines");
        return {};
    }

private:
    enum class State { Top, Page, Line };

    Status error(std::string message) const { return fail(std::move(message), source_.string(), lineNumber_); }

    void noteStampingCounter(std::string_view line)
    {
        for (std::size_t k = 0; k < 4; ++k) {
            if (line.starts_with(kStampingTags[k])) {
                std::string_view rest = line.substr(kStampingTags[k].size());
                report_.stampingTexts[k] = std::string(rest.substr(0, rest.find('<')));
            }
        }
    }

    void readHeaderField(std::string_view line)
    {
        if (line.find('<') == std::string_view::npos)
            return;
        HeaderFields& h = t_.header;
        std::string* fields[] = {&h.continuing, &h.deponentLast, &h.deponentFirst, &h.depoDate,
                                 &h.caption, &h.startPage, &h.pageCount, &h.directAttorney,
                                 &h.shortCaption, &h.linesPerPage, &h.translation};
        for (std::size_t k = 0; k < std::size(kHeaderTags); ++k) {
            std::string_view tag = kHeaderTags[k];
            std::size_t pos = line.find(tag);
            bool found = false;
            while (pos != std::string_view::npos) {
                if (pos > 0 && line[pos - 1] == '<' && pos + tag.size() < line.size() && line[pos + tag.size()] == '>') {
                    found = true;
                    break;
                }
                pos = line.find(tag, pos + tag.size());
            }
            if (!found)
                continue;
            std::string_view content = element(line.substr(pos - 1), tag);
            recognised_ = true;
            if (k < std::size(fields))
                *fields[k] = decodedXmlText(content);
            else
                h.jobId = parseIntLikeAtoi(content);
            return;  // one header element per line
        }
    }

    Status beginPage(std::string_view line)
    {
        std::int32_t page = parseIntLikeAtoi(attribute(line, "n"));
        if (page <= 0)
            page = 1;
        if (page > kMaxPage)
            return error("Page number " + std::to_string(page) + " is out of range");
        if (page < highestPage_ && page != t_.currentPage)
            report_.warnings.push_back(Error{"Page " + std::to_string(page) + " follows page " +
                                                 std::to_string(highestPage_) +
                                                 "; its lines are kept and placed in page order",
                                             source_.string(), lineNumber_}
                                           .describe());
        highestPage_ = std::max(highestPage_, page);
        t_.currentPage = page;
        state_ = State::Page;
        recognised_ = true;
        pageClosed_ = false;
        return {};
    }

    Status addMedia(std::string_view line)
    {
        if (t_.media.mediaCount() >= kMaxMedia)
            return error("The transcript names more than " + std::to_string(kMaxMedia) + " media files");
        recognised_ = true;
        std::string name = decodedXmlText(attribute(line, "Name"));
        // A negative length is no length.
        Ms duration = std::max(0, parseIntLikeAtoi(attribute(line, "Duration")));
        std::optional<fs::path> found;
        if (options_.locator) {
            found = options_.locator->locate(name, source_);
        } else {
            MediaLocator besideTranscript;
            besideTranscript.setRecentFolders({});
            found = besideTranscript.locate(name, source_);
        }
        if (found && duration == 0 && options_.measureDuration)
            duration = options_.measureDuration(*found);
        if (!found)
            report_.missingMedia.push_back({t_.media.mediaCount(), name});
        // A file found nowhere is expected beside the transcript: the stored
        // name (a URL, a relative path) is never opened as it is.
        std::error_code ec;
        t_.media.mediaName.push_back(
            found ? found->string()
                  : missingMediaPath(std::string(name),
                                     source_.empty() ? fs::path() : fs::absolute(source_, ec).parent_path()));
        t_.media.mediaDuration.push_back(duration);
        return {};
    }

    Status beginLine(std::string_view line)
    {
        if (t_.lineCount() >= kMaxLines)
            return error("The transcript has more than " + std::to_string(kMaxLines) + " lines");
        std::string_view pbk = attribute(line, "pbk");
        pbk_ = pbk.empty() ? 'F' : pbk[0];
        time_ = parseIntLikeAtoi(attribute(line, "T"));
        number_ = parseDoubleLikeAtof(attribute(line, "n"));
        text_.clear();
        speaker_.clear();
        dm_.clear();
        firstWord_ = t_.wordCount();
        pendingDash_ = -1;
        recognised_ = true;
        lineClosed_ = false;

        // Where the start tag ends: the first '>' outside quotes.
        std::size_t tagEnd = std::string_view::npos;
        bool quoted = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == '>' && !quoted) {
                tagEnd = i;
                break;
            }
        }
        std::string_view first;
        std::size_t close = line.find("</LINE>");
        if (close != std::string_view::npos) {
            std::size_t from = tagEnd != std::string_view::npos && tagEnd < close ? tagEnd + 1 : close;
            first = line.substr(from, close - from);
            // Inner elements on the same line: the text follows the last of them.
            if (first.find('<') != std::string_view::npos) {
                std::size_t gt = line.rfind('>', close);
                first = gt == std::string_view::npos ? std::string_view() : line.substr(gt + 1, close - gt - 1);
            }
            if (!first.empty() && first.front() == ' ')
                first.remove_prefix(1);  // the blank the writer puts after the tag
        } else if (std::size_t lnum = line.find("</lnum>"); lnum != std::string_view::npos) {
            first = line.substr(lnum + 7);
        } else if (tagEnd != std::string_view::npos) {
            first = line.substr(tagEnd + 1);
            if (!first.empty() && first.front() == ' ')
                first.remove_prefix(1);
        }
        if (first != " ")
            text_.assign(first);
        state_ = State::Line;
        return {};
    }

    Status appendCounted(std::string_view text, bool blank)
    {
        if (blank)
            text_ += ' ';
        text_.append(text);
        if (t_.wordCount() + countWords(text) > kMaxWords)
            return error("The transcript has more than " + std::to_string(kMaxWords) + " words");
        appendTextWords(t_, text);
        return {};
    }

    Status lineContent(std::string_view line)
    {
        if (line.starts_with("<W "))
            return readWord(line, true);
        if (line.starts_with("<sp>")) {
            speaker_.assign(element(line, "sp"));
            return {};
        }
        if (line.starts_with("<dm")) {
            dm_ = decodedXmlText(element(line, "dm"));
            if (!dm_.empty() && dm_.back() != ':')
                dm_ += ':';
            if (std::size_t end = line.find("</dm>"); end != std::string_view::npos) {
                std::string_view after = line.substr(end + 5);
                after = after.substr(0, after.find('<'));
                if (!trimBlanks(after).empty())
                    return appendCounted(after, true);
            }
            return {};
        }
        if (line.starts_with("<lnum>")) {
            if (std::size_t end = line.find("</lnum>"); end != std::string_view::npos)
                return appendCounted(line.substr(end + 7), false);
            return {};
        }
        if (line.starts_with("<stop>")) {
            text_ += " --";
            if (t_.wordCount() >= kMaxWords)
                return error("The transcript has more than " + std::to_string(kMaxWords) + " words");
            pendingDash_ = t_.appendWord("--");
            return {};
        }
        if (line.starts_with("<paren>")) {
            std::string_view inner = line.substr(7);
            inner = inner.substr(0, inner.find("</paren>"));
            text_ += ' ';
            text_.append(inner);
            return {};
        }
        if (line.empty())
            return {};  // an empty physical line adds nothing
        if (line.find("<stop>--</stop>") != std::string_view::npos) {
            std::string replaced(line);
            for (std::size_t p = replaced.find("<stop>--</stop>"); p != std::string::npos;
                 p = replaced.find("<stop>--</stop>", p + 2))
                replaced.replace(p, 15, "--");
            return appendCounted(replaced, true);
        }
        return appendCounted(line, true);
    }

    Status readWord(std::string_view line, bool inLine)
    {
        if (t_.wordCount() >= kMaxWords)
            return error("The transcript has more than " + std::to_string(kMaxWords) + " words");
        std::string_view pbk, scoreText, text, start, stop;
        if (!canonicalWord(line, pbk, scoreText, text, start, stop)) {
            TagIndex tags(line);
            start = tags.element("t");
            stop = tags.element("end_t");
            pbk = attribute(line, "pbk");
            scoreText = attribute(line.substr(0, line.find('>')), "score");
            text = tags.element("w");
        }
        Ms time = std::max(0, quickInt(start));
        Ms end = quickInt(stop);
        // Files of the web service carry the score in pbk; ours keep the
        // line's playback character there and the score beside it.
        double score = scoreText.empty() ? quickScore(pbk) : parseDoubleLikeAtof(scoreText);
        if (pendingDash_ >= 0 && pendingDash_ < t_.wordCount()) {
            t_.words.wordTime[pendingDash_] = time;
            pendingDash_ = -1;
        }
        int index = t_.appendWord(decodedXmlText(text), time, end, score);
        bool silent = text.find("SIL_PAUSE") != std::string_view::npos;
        t_.words.wordSilence[index] = silent;
        if (inLine && !silent) {
            text_ += ' ';
            text_.append(text);
        }
        return {};
    }

    Status endLine()
    {
        state_ = State::Page;
        if (number_ != std::floor(number_) && trimBlanks(text_).empty())
            return {};  // an inserted line without text is not kept
        int i = t_.appendLine(std::max(1, t_.currentPage), number_, std::string());
        LineTable& l = t_.lines;
        l.lineTime[i] = time_ < 0 ? 0 : time_;
        // The end tag may sit on the text's own physical line, as it is, or
        // escaped by producers that escaped it by mistake.
        removeAll(text_, "</LINE>");
        removeAll(text_, "&#60;/LINE&#62;");
        l.lineText[i] = decodedXmlText(text_);
        l.lineSpeaker[i] = decodedXmlText(speaker_);
        l.lineDm[i].assign(dm_);
        l.linePbk[i] = pbk_;
        l.lineFirstWord[i] = firstWord_;
        return {};
    }

    Transcript& t_;
    const XmlReadOptions& options_;
    fs::path source_;
    XmlReadReport& report_;
    State state_ = State::Top;
    int lineNumber_ = 0;
    int lastContentLine_ = 0;
    std::string repaired_;
    std::string decoded_;
    // What the file was seen to hold, for the diagnosis at its end.
    bool recognised_ = false;  // any Deposition XML element
    bool sawRoot_ = false;
    bool rootClosed_ = false;
    bool pageClosed_ = true;
    bool lineClosed_ = true;
    std::int32_t highestPage_ = 0;

    // The line being read.
    char pbk_ = 'F';
    Ms time_ = 0;
    double number_ = 0;
    std::string text_;
    std::string speaker_;
    std::string dm_;
    int firstWord_ = 0;
    int pendingDash_ = -1;
};

void startParse(Transcript& t, std::size_t bytes, const XmlReadOptions& options)
{
    t.lines = LineTable();
    t.words = WordTable();
    t.header.jobId = -1;
    t.currentPage = -1;
    if (options.progress)
        options.progress->setCaption("Parsing XML File");
    // Room for the tables from the size alone: a timed word takes about 70
    // bytes in the file, a line several hundred.
    std::size_t words = std::min<std::size_t>(kMaxWords, bytes / 72 + 16);
    std::size_t lines = std::min<std::size_t>(kMaxLines, bytes / 800 + 16);
    t.reserve(lines, words);
}

Result<XmlReadReport> runParser(Transcript& t, LineSource& physical, std::size_t totalBytes,
                                const XmlReadOptions& options, const fs::path& path)
{
    XmlReadReport report;
    startParse(t, totalBytes, options);
    if (options.locator)
        options.locator->reset();
    DepositionParser parser(t, options, path, report);
    ReaderLines source(physical);
    std::string_view line;
    long long nextProgress = 0;
    while (source.next(line)) {
        if (auto s = parser.feed(line, int(std::min<long long>(source.lineNumber(), INT_MAX)), source.flags()); !s)
            return std::unexpected(s.error());
        if (options.progress && physical.bytesRead() >= nextProgress) {
            options.progress->setProgress(physical.bytesRead(), (long long)totalBytes);
            nextProgress = physical.bytesRead() + (long long)(totalBytes / 100) + 1;
            if (options.progress->cancelled())
                return fail("Loading was cancelled", path.string());
        }
    }
    if (source.failed()) {
        Error e = source.error();
        e.file = path.string();
        return std::unexpected(e);
    }
    if (auto s = parser.finish(physical.lineNumber()); !s)
        return std::unexpected(s.error());
    return report;
}

Result<TextFileEncoding> sniffEncoding(std::string_view head, const fs::path& path)
{
    TextFileEncoding encoding = sniffTextEncoding(head);
    if (encoding == TextFileEncoding::Utf16WithoutMark)
        return fail("The file is UTF-16 text without a byte-order mark; save it as UTF-8 and open it again",
                    path.string(), 1);
    // Other stray NUL bytes: the parse says whether anything usable is there.
    return encoding;
}

// Parses bytes in memory after looking at their encoding.
Result<XmlReadReport> parseBytes(Transcript& t, std::string_view bytes, const XmlReadOptions& options,
                                 const fs::path& path)
{
    auto encoding = sniffEncoding(bytes.substr(0, 4096), path);
    if (!encoding)
        return std::unexpected(encoding.error());
    if (*encoding != TextFileEncoding::EightBit) {
        std::string text = utf16ToUtf8(bytes, *encoding == TextFileEncoding::Utf16LE);
        LineSource source(text);
        return runParser(t, source, text.size(), options, path);
    }
    LineSource source(bytes);
    return runParser(t, source, bytes.size(), options, path);
}

}  // namespace

std::int32_t parseIntLikeAtoi(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    std::uint64_t value = 0;
    int digits = 0;
    for (; p < end && unsigned(*p - '0') < 10u; ++p) {
        // Past 11 digits the value is saturated anyway; C atoi would overflow.
        if (++digits <= 11)
            value = value * 10 + unsigned(*p - '0');
    }
    std::int64_t v = negative ? -std::int64_t(value) : std::int64_t(value);
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return std::int32_t(v);
}

double parseDoubleLikeAtof(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    double value = 0;
    auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0;
    return std::clamp(value, -1e9, 1e9);
}

Result<XmlReadReport> parseFile(Transcript& transcript, const fs::path& path, const XmlReadOptions& options)
{
    std::size_t size = 0;
    auto opened = openRegularFileForReading(path, &size);
    if (!opened)
        return std::unexpected(opened.error());
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{*opened};
    char head[4096];
    ssize_t got;
    do {
        got = ::pread(closer.fd, head, sizeof head, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return fail(std::string("Cannot read the file: ") + std::strerror(errno), path.string());
    auto encoding = sniffEncoding(std::string_view(head, std::size_t(got)), path);
    if (!encoding)
        return std::unexpected(encoding.error());
    if (*encoding != TextFileEncoding::EightBit) {
        // UTF-16 is rare and small: decoded whole, then read as usual.
        auto bytes = readFileBytes(path, kMaxPhysicalLine);
        if (!bytes)
            return std::unexpected(bytes.error());
        return parseBytes(transcript, *bytes, options, path);
    }
    LineSource source(closer.fd);
    return runParser(transcript, source, size, options, path);
}

Result<XmlReadReport> parseDepositionXml(Transcript& transcript, std::string_view bytes,
                                         const XmlReadOptions& options, const fs::path& sourcePath)
{
    return parseBytes(transcript, bytes, options, sourcePath);
}

StampingTexts parseManualStampingInfoText(std::string_view bytes)
{
    StampingTexts texts;
    LineSource source(bytes);
    std::string_view line;
    while (source.next(line))
        for (std::size_t k = 0; k < 4; ++k)
            if (line.starts_with(kStampingTags[k])) {
                std::string_view rest = line.substr(kStampingTags[k].size());
                texts[k] = std::string(rest.substr(0, rest.find('<')));
            }
    return texts;
}

Result<StampingTexts> parseManualStampingInfo(const fs::path& path)
{
    auto opened = openRegularFileForReading(path);
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = *opened;
    StampingTexts texts;
    LineSource source(fd);
    std::string_view line;
    while (source.next(line))
        if (!line.empty() && line[0] == '<')
            for (std::size_t k = 0; k < 4; ++k)
                if (line.starts_with(kStampingTags[k])) {
                    std::string_view rest = line.substr(kStampingTags[k].size());
                    texts[k] = std::string(rest.substr(0, rest.find('<')));
                }
    ::close(fd);
    if (source.failed())
        return fail(source.error().message, path.string());
    return texts;
}

StampingCounts stampingCountsFromTexts(const StampingTexts& texts)
{
    StampingCounts c;
    c.fastForward = parseIntLikeAtoi(texts[0]);
    c.rewind = parseIntLikeAtoi(texts[1]);
    c.backspace = parseIntLikeAtoi(texts[2]);
    c.play = parseIntLikeAtoi(texts[3]);
    return c;
}

Result<XmlOpenResult> openDepositionXml(Transcript& transcript, const fs::path& path, const XmlReadOptions& options,
                                        const FinishLoadOptions& finish)
{
    XmlOpenResult result;
    initTranscript(transcript, options.progress ? *options.progress : noProgress());
    // The stamping counters are gathered while parsing, from the same lines.
    auto read = parseFile(transcript, path, options);
    if (!read) {
        transcript.clear();
        return std::unexpected(read.error());
    }
    result.read = std::move(*read);
    transcript.stamping = stampingCountsFromTexts(result.read.stampingTexts);
    transcript.path = path.string();
    finishLoadTranscript(transcript, finish);
    const int look = std::min(transcript.wordCount(), 200);
    for (int i = 0; i < look; ++i)
        if (transcript.words.wordScore[i] != 0)
            result.colourWordsByScore = true;
    return result;
}

}  // namespace qm
