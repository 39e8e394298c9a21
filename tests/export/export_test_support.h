#pragma once
// Hand-made transcripts and the sample deposition for the export tests.
#include <cstdint>
#include <filesystem>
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

/// Runs a tool (no shell) and returns what it wrote to standard output.
std::string toolOutput(const std::vector<std::string>& args);
/// The duration of a media file in seconds (ffprobe), -1 when unknown.
double probeDuration(const std::filesystem::path& media);
/// Mono 8 kHz samples of a stretch of a media file (whole file when length < 0).
std::vector<std::int16_t> pcm(const std::filesystem::path& media, double start = 0, double length = -1);
/// Loudness per 100 ms: coarse enough that an encoder's few milliseconds of
/// delay do not matter, fine enough to tell words from the gaps between them.
std::vector<double> envelope(const std::vector<std::int16_t>& samples);
/// Pearson correlation of two envelopes over their common length.
double correlation(std::vector<double> a, std::vector<double> b);

}  // namespace qm::test
