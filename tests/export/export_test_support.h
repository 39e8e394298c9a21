#pragma once
// Hand-made transcripts and the sample deposition for the export tests.
#include <string>
#include <vector>

#include "transcript/transcript.h"

namespace qm::test {

/// Appends a line with the given words, word k from start + k * step to the
/// next word's start; the line's time is its first word's.
int addLine(Transcript& t, std::int32_t page, double number, const std::string& text, Ms start, Ms step = 500);

/// The sample deposition's spoken words (sample_truth.tsv) as a transcript of
/// the timed lines, joined to `media` (sample.mp4 or sample.mp3 in the sample
/// folder).
Transcript sampleTranscript(const std::string& media);

/// Start and end (ms) of a spoken word of the sample, by page, line and
/// word number from 1.
struct TruthWord {
    std::int32_t page, line, word;
    Ms start, end;
    std::string text;
};
std::vector<TruthWord> sampleTruth();

}  // namespace qm::test
