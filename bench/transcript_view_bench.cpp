// The transcript view on a 4,000-page transcript (100,000 lines): building the
// whole view, and moving the highlight by one line with the repaint it causes.
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sys/resource.h>

#include <filesystem>

#include "gui/player_dlg.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "sample_transcripts.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace qm;
using namespace qm::gui;

Transcript& pages4000()
{
    static Transcript t = test::makeLongTranscript(4000);
    return t;
}

void BM_DisplayParsedText4000Pages(benchmark::State& state)
{
    test::IsolatedSettings settings;
    Transcript t = pages4000();
    TranscriptView view;
    view.resize(700, 800);
    view.show();
    TranscriptDisplay display(t, view);
    for (auto _ : state) {
        display.displayParsedText();
        display.selectLine(0, 0);
        view.viewport()->repaint();
    }
    state.counters["rows"] = view.rows().rowCount();
    state.counters["textMB"] = double(view.rows().text.size()) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRssMB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DisplayParsedText4000Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HighlightMove(benchmark::State& state)
{
    test::IsolatedSettings settings;
    Transcript t = pages4000();
    TranscriptView view;
    view.resize(700, 800);
    view.show();
    TranscriptDisplay display(t, view);
    display.highlighting = state.range(0) == 1 ? HighlightingType::Word : HighlightingType::Line;
    display.displayParsedText();
    int line = 50000;
    int word = t.lines.lineFirstWord[std::size_t(line)];
    for (auto _ : state) {
        // One line (or word) further, as the follower moves it while playing.
        if (state.range(0) == 1) {
            display.selectWord(word, word + 1);
            ++word;
        } else {
            display.selectLine(line, line + 1);
            ++line;
        }
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_HighlightMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The whole open as the user sees it: the main window opens the synthetic
// Deposition XML file (parse, finish, build the view, place the highlight).
void BM_OpenSyntheticXml4000Pages(benchmark::State& state)
{
    const std::filesystem::path file = std::string(QUILLMARK_BINARY_DIR) + "/bench-data/synthetic_4000.xml";
    if (!std::filesystem::exists(file)) {
        state.SkipWithError("build the synthetic_4000 target first");
        return;
    }
    test::IsolatedSettings settings;
    ScriptedPrompt prompt(false);  // the media it names is not there: no dialogs
    CPlayerDlg dlg;
    dlg.setPrompt(&prompt);
    dlg.OnInitDialog({});
    dlg.resize(1200, 800);
    dlg.show();
    for (auto _ : state) {
        dlg.openFileByPath(file.string());
        dlg.view().viewport()->repaint();
    }
    state.counters["lines"] = dlg.transcript().lineCount();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRssMB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OpenSyntheticXml4000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
