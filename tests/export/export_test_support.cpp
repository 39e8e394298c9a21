/*
 * Builds transcripts for the export tests and measures exported media. addLine and
 * sampleTranscript fill the Transcript's parallel line and word arrays; after appending a line's
 * words, they set its first and last word index and its time. sampleTranscript groups the rows of
 * sample_truth.tsv into lines by page and line number. toolOutput runs ffprobe or ffmpeg through
 * popen. pcm, envelope and correlation turn that audio into 100 ms loudness values and compare two
 * such series.
 */
#include "export_test_support.h"

#include "support/command_line_split.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <map>
#include <sstream>
#include <stdexcept>

namespace qm::test {

int addLine(Transcript& t, std::int32_t page, double number, const std::string& text, Ms start, Ms step)
{
    // The line is appended first, so the word count read next is the index its first word will
    // get.
    int line = t.appendLine(page, number, text);
    int first = t.wordCount();
    Ms time = start;
    // Word k runs from start + k*step to start + (k+1)*step. For example, with start 10000 and
    // step 500, the third word spans 11000 to 11500.
    for (std::string_view word : splitWords(text)) {
        t.appendWord(std::string(word), time, time + step);
        time += step;
    }
    t.lines.lineFirstWord[std::size_t(line)] = first;
    // With blank text no word is appended, so last is clamped to first instead of first - 1, and
    // the line's time becomes kNoTime.
    t.lines.lineLastWord[std::size_t(line)] = std::max(first, t.wordCount() - 1);
    t.lines.lineTime[std::size_t(line)] = t.wordCount() > first ? start : kNoTime;
    return line;
}

std::vector<TruthWord> sampleTruth()
{
    std::ifstream in(std::string(QUILLMARK_SAMPLE_DIR) + "/sample_truth.tsv");
    // The tsv is produced by the build; without it the tests cannot run, so this throws instead of
    // returning an empty list.
    if (!in)
        throw std::runtime_error("the sample deposition has not been built");
    std::vector<TruthWord> words;
    std::string row;
    std::getline(in, row);  // heading
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        TruthWord w;
        std::string text;
        // Columns are page, line, word, start and end; the word text takes the rest of the row
        // after leading blanks.
        fields >> w.page >> w.line >> w.word >> w.start >> w.end;
        std::getline(fields >> std::ws, w.text);
        ++w.word;  // the file counts from 0
        words.push_back(w);
    }
    return words;
}

Transcript sampleTranscript(const std::string& media)
{
    Transcript t;
    std::vector<TruthWord> truth = sampleTruth();
    std::size_t i = 0;
    while (i < truth.size()) {
        std::size_t j = i;
        std::string text;
        // Rows are grouped while page and line stay the same, so the file must list a line's words
        // together; a line met again later becomes a new line.
        while (j < truth.size() && truth[j].page == truth[i].page && truth[j].line == truth[i].line) {
            text += (text.empty() ? "" : " ") + truth[j].text;
            ++j;
        }
        int line = t.appendLine(truth[i].page, truth[i].line, text);
        t.lines.lineFirstWord[std::size_t(line)] = t.wordCount();
        // A line's time is its first word's start.
        t.lines.lineTime[std::size_t(line)] = truth[i].start;
        for (std::size_t k = i; k < j; ++k)
            t.appendWord(truth[k].text, truth[k].start, truth[k].end);
        t.lines.lineLastWord[std::size_t(line)] = t.wordCount() - 1;
        i = j;
    }
    // One media entry, lasting 1,500 ms past the last word's end.
    t.media.mediaName.push_back(std::string(QUILLMARK_SAMPLE_DIR) + "/" + media);
    t.media.mediaDuration.push_back(truth.back().end + 1500);
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

std::string toolOutput(const std::vector<std::string>& args)
{
    std::string command;
    for (const std::string& arg : args)
        command += quoteCommandArgument(arg) + " ";
    // Standard error is discarded by the command itself, so only standard output comes back
    // through the pipe.
    command += "2>/dev/null";
    std::string out;
    // If popen fails, the result is the empty string.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        // Reads in 4 KiB blocks until fread returns 0.
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
            out.append(buf, n);
        ::pclose(pipe);
    }
    return out;
}

double probeDuration(const std::filesystem::path& media)
{
    std::string text = toolOutput({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                   media.string()});
    // Empty output, whether ffprobe gave no duration or did not run, gives -1.
    return text.empty() ? -1.0 : std::stod(text);
}

std::vector<std::int16_t> pcm(const std::filesystem::path& media, double start, double length)
{
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-i", media.string(), "-ss", std::to_string(start)};
    if (length >= 0) {
        args.push_back("-t");
        args.push_back(std::to_string(length));
    }
    // Audio only: one channel at 8,000 Hz, written as raw signed 16-bit little-endian samples to
    // standard output.
    for (const char* a : {"-vn", "-ac", "1", "-ar", "8000", "-f", "s16le", "-"})
        args.push_back(a);
    std::string bytes = toolOutput(args);
    // An odd trailing byte is dropped by the division by 2.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<double> envelope(const std::vector<std::int16_t>& samples)
{
    // 800 samples at 8,000 Hz make 100 ms. A final partial window is dropped, so 2,000 samples
    // give 2 values.
    constexpr std::size_t window = 800;
    std::vector<double> out;
    for (std::size_t i = 0; i + window <= samples.size(); i += window) {
        double sum = 0;
        for (std::size_t k = i; k < i + window; ++k)
            sum += double(samples[k]) * samples[k];
        // Each value is the root mean square of its window.
        out.push_back(std::sqrt(sum / double(window)));
    }
    return out;
}

double correlation(std::vector<double> a, std::vector<double> b)
{
    // Both series are cut to the shorter length before their means are taken.
    std::size_t n = std::min(a.size(), b.size());
    a.resize(n);
    b.resize(n);
    double ma = std::accumulate(a.begin(), a.end(), 0.0) / double(n);
    double mb = std::accumulate(b.begin(), b.end(), 0.0) / double(n);
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // Pearson's r: the covariance over the product of the spreads. It is 1 for envelopes that rise
    // and fall together and -1 for opposite ones.
    return sab / std::sqrt(saa * sbb);
}

}  // namespace qm::test
