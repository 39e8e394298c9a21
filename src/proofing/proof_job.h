#pragma once
/// One proofing job as the service hands it out, and the texts that carry
/// jobs between the service, the work folder and the return list.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::proofing {

struct ProofJob {
    std::string orderId;  ///< word 1 of the "/nextjob.php" answer
    std::string depoId;   ///< word 2
    std::string segment;  ///< word 3
    std::int32_t lengthSeconds = 0;  ///< word 4
    double score = 0;     ///< word 5
    std::string fileTag;  ///< word 6, as decimal text

    bool operator==(const ProofJob&) const = default;
};

/// An answer whose first seven characters are "Nothing": no job for now.
bool isNothingAnswer(const std::string& answer);

/// Six words separated by ":" make a job. Words that would name a file
/// outside the work folder (anything but letters, digits, '-', '_' and inner
/// '.') are refused, as are answers with fewer words.
std::optional<ProofJob> parseJobAnswer(const std::string& answer);

/// orderId + "_" + depoId + "_" + fileTag: the name of the job's files.
std::string jobBaseName(const ProofJob& job);

/// The ".dat" line: segment, length and score (at most 8 decimals, trailing
/// zeros and point removed), separated by blanks, without a line end.
std::string datLine(const ProofJob& job);

/// A number with at most 8 decimals, without trailing zeros or point.
std::string formatScore(double score);

/// One row of the service's job list ("/get_proof_list2.php").
struct ProofListRow {
    std::string depoId;
    std::string segNum;
    int duration = 0;
    bool highlighted = false;  ///< a positive fourth word
    std::string score;
};

/// Lines separated by "\n"; lines of fewer than five words are skipped.
std::vector<ProofListRow> parseProofList(const std::string& answer);

/// The verdict words of result codes 1 to 4; empty for any other code.
std::string resultWord(const std::string& code);

/// One selected row of the return list, as a line of words: order, depo,
/// file tag, segment, length, score, result code, date, time of the proofed
/// file, then the proofer's comment (the rest of the line).
struct ReturnEntry {
    std::string orderId, depoId, fileTag, segment, length, score, resultCode, date, time;
    std::string comment;

    std::string baseName() const { return orderId + "_" + depoId + "_" + fileTag; }
};

std::string formatReturnEntry(const ReturnEntry& entry);
/// An entry naming the job of a base name (order, depo and file tag; the
/// order itself may hold "_"); nothing when the name has fewer parts.
std::optional<ReturnEntry> entryForBaseName(const std::string& baseName);
/// Nothing for a line of fewer than five words.
std::optional<ReturnEntry> parseReturnEntry(const std::string& line);

/// True for one word that may become part of a local file name.
bool isSafeNameWord(const std::string& word);

}  // namespace qm::proofing
