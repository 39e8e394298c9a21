/*
 * Reads and writes the text exchanged with the proofing service and kept in return lists.
 * parseJobAnswer splits a colon-separated answer into six fields and accepts it only when the
 * three name fields pass isSafeNameWord. jobBaseName, formatScore and datLine build file names and
 * ".dat" lines from a job. parseProofList and parseReturnEntry read whitespace-separated lines;
 * formatReturnEntry writes an entry back with "-" for each empty word, and entryForBaseName
 * recovers the three name fields from a base name.
 */
#include "proofing/proof_job.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "transcript/deposition_xml_reader.h"

namespace qm::proofing {

namespace {

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string trim(std::string s)
{
    const char* blanks = " \t\r\n";
    // An all-blank string is emptied here, and the second erase then starts at 0 and removes
    // nothing.
    s.erase(0, s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

}  // namespace

// Only the first seven characters are compared, so "Nothing left" matches while "Noth" does not.
bool isNothingAnswer(const std::string& answer) { return answer.compare(0, 7, "Nothing") == 0; }

bool isSafeNameWord(const std::string& word)
{
    // Besides the set of allowed characters, leading or trailing dots and ".." anywhere are
    // refused, so a word cannot step out of a folder.
    if (word.empty() || word.size() > 64 || word.front() == '.' || word.back() == '.')
        return false;
    for (unsigned char c : word)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.')
            return false;
    return word.find("..") == std::string::npos;
}

std::optional<ProofJob> parseJobAnswer(const std::string& answer)
{
    std::vector<std::string> parts;
    std::string text = trim(answer);
    std::size_t start = 0;
    // At most six fields are taken; for "a:b:c:60:0.5:7:x" the sixth is "7" and ":x" is dropped,
    // while fewer than five colons gives nothing.
    while (parts.size() < 6) {
        std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() < 6)
        return std::nullopt;
    for (auto& p : parts)
        p = trim(p);
    ProofJob job;
    job.orderId = parts[0];
    job.depoId = parts[1];
    job.segment = parts[2];
    job.lengthSeconds = parseIntLikeAtoi(parts[3]);
    job.score = std::atof(parts[4].c_str());
    // The file tag is the decimal text of the parsed number, so it is never empty.
    job.fileTag = std::to_string(parseIntLikeAtoi(parts[5]));
    // Only the three name fields are checked; length, score and tag are already numbers.
    if (!isSafeNameWord(job.orderId) || !isSafeNameWord(job.depoId) || !isSafeNameWord(job.segment))
        return std::nullopt;
    return job;
}

// For example, order "A1", deposition "D2" and tag "7" give "A1_D2_7".
std::string jobBaseName(const ProofJob& job) { return job.orderId + "_" + job.depoId + "_" + job.fileTag; }

// Trailing zeros and a bare dot are dropped: 0.5 gives "0.5", 3.0 gives "3", and -0.0 or a tiny
// negative such as -1e-9 ends up as "0".
std::string formatScore(double score)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.8f", score);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

std::string datLine(const ProofJob& job)
{
    return job.segment + " " + std::to_string(job.lengthSeconds) + " " + formatScore(job.score);
}

std::vector<ProofListRow> parseProofList(const std::string& answer)
{
    std::vector<ProofListRow> rows;
    std::istringstream in(answer);
    for (std::string line; std::getline(in, line);) {
        auto w = words(line);
        // Lines with fewer than five words are skipped; the fourth word is true only when it
        // parses as a positive number.
        if (w.size() < 5)
            continue;
        rows.push_back(ProofListRow{w[0], w[1], parseIntLikeAtoi(w[2]), parseIntLikeAtoi(w[3]) > 0, w[4]});
    }
    return rows;
}

std::string resultWord(const std::string& code)
{
    if (code == "1")
        return "Complete";
    if (code == "2")
        return "Partial";
    if (code == "3")
        return "Problems";
    if (code == "4")
        return "NoAction";
    return {};
}

std::string formatReturnEntry(const ReturnEntry& e)
{
    auto word = [](const std::string& w) { return w.empty() ? std::string("-") : w; };
    std::string line = word(e.orderId) + " " + word(e.depoId) + " " + word(e.fileTag) + " " + word(e.segment) + " " +
                       word(e.length) + " " + word(e.score) + " " + word(e.resultCode) + " " + word(e.date) + " " +
                       word(e.time);
    if (!e.comment.empty())
        line += " " + e.comment;
    return line;
}

std::optional<ReturnEntry> entryForBaseName(const std::string& base)
{
    // The split starts from the right, so the order id may itself contain underscores: "A_1_D2_7"
    // gives order "A_1", deposition "D2" and tag "7".
    std::size_t tagAt = base.rfind('_');
    if (tagAt == std::string::npos || tagAt == 0)
        return std::nullopt;
    std::size_t depoAt = base.rfind('_', tagAt - 1);
    if (depoAt == std::string::npos || depoAt == 0)
        return std::nullopt;
    ReturnEntry e;
    e.orderId = base.substr(0, depoAt);
    e.depoId = base.substr(depoAt + 1, tagAt - depoAt - 1);
    e.fileTag = base.substr(tagAt + 1);
    return e;
}

std::optional<ReturnEntry> parseReturnEntry(const std::string& line)
{
    auto w = words(line);
    if (w.size() < 5)
        return std::nullopt;
    // Lines with five to eight words get empty strings for the missing fields.
    w.resize(std::max<std::size_t>(w.size(), 9));
    ReturnEntry e{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], {}};
    // The comment is the rest of the line after the ninth word, as typed.
    std::size_t pos = 0;
    // Skips nine words; with fewer than nine, pos becomes npos and the comment stays empty.
    for (int i = 0; i < 9 && pos != std::string::npos; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = pos == std::string::npos ? pos : line.find_first_of(" \t", pos);
    }
    if (pos != std::string::npos) {
        std::size_t start = line.find_first_not_of(" \t", pos);
        if (start != std::string::npos)
            e.comment = line.substr(start);
    }
    return e;
}

}  // namespace qm::proofing
