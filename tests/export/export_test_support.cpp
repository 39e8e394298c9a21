#include "export_test_support.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace qm::test {

int addLine(Transcript& t, std::int32_t page, double number, const std::string& text, Ms start, Ms step)
{
    int line = t.appendLine(page, number, text);
    int first = t.wordCount();
    Ms time = start;
    for (std::string_view word : splitWords(text)) {
        t.appendWord(std::string(word), time, time + step);
        time += step;
    }
    t.lines.lineFirstWord[std::size_t(line)] = first;
    t.lines.lineLastWord[std::size_t(line)] = std::max(first, t.wordCount() - 1);
    t.lines.lineTime[std::size_t(line)] = t.wordCount() > first ? start : kNoTime;
    return line;
}

std::vector<TruthWord> sampleTruth()
{
    std::ifstream in(std::string(QUILLMARK_SAMPLE_DIR) + "/sample_truth.tsv");
    if (!in)
        throw std::runtime_error("the sample deposition has not been built");
    std::vector<TruthWord> words;
    std::string row;
    std::getline(in, row);  // heading
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        TruthWord w;
        std::string text;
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
        while (j < truth.size() && truth[j].page == truth[i].page && truth[j].line == truth[i].line) {
            text += (text.empty() ? "" : " ") + truth[j].text;
            ++j;
        }
        int line = t.appendLine(truth[i].page, truth[i].line, text);
        t.lines.lineFirstWord[std::size_t(line)] = t.wordCount();
        t.lines.lineTime[std::size_t(line)] = truth[i].start;
        for (std::size_t k = i; k < j; ++k)
            t.appendWord(truth[k].text, truth[k].start, truth[k].end);
        t.lines.lineLastWord[std::size_t(line)] = t.wordCount() - 1;
        i = j;
    }
    t.media.mediaName.push_back(std::string(QUILLMARK_SAMPLE_DIR) + "/" + media);
    t.media.mediaDuration.push_back(truth.back().end + 1500);
    t.firstSpokenLine = 0;
    t.firstSpokenWord = 0;
    return t;
}

}  // namespace qm::test
