// Clip and suppression changes in the window on a 4,000-page transcript
// (100,000 lines) holding 1,000 clips: the time from the change to a view that
// shows it (clip list, clip marking, collapsed rows, one repaint). Runs under
// the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QListWidget>
#include <benchmark/benchmark.h>
#include <memory>

#include "gui/clips/clip_controller.h"
#include "gui/clips/clip_list_pane.h"
#include "gui/player_dlg.h"
#include "gui/transcript_view.h"
#include "sample_transcripts.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace qm;
using namespace qm::gui;

/// The window with the transcript and 1,000 clips (one every four pages,
/// each two lines long), its clip pane open.
struct ClipWindow {
    test::IsolatedSettings settings;
    ScriptedPrompt prompt{true};
    CPlayerDlg dlg{nullptr};
    ClipWindow()
    {
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({});
        dlg.resize(1200, 800);
        dlg.show();
        dlg.transcript() = test::makeLongTranscript(4000);
        dlg.transcriptLoaded();
        std::string batch;
        for (int i = 0; i < kMaxClips; ++i)
            batch += std::to_string(i * 4 + 1) + ":3-4, clip " + std::to_string(i) + "\r\n";
        (void)dlg.clips().addBatchText(batch);
        dlg.clipController().showPane(true);
        QApplication::processEvents();
    }
    void repaint()
    {
        dlg.view().viewport()->repaint();
        dlg.clipController().pane().list()->viewport()->repaint();
    }
};

std::unique_ptr<ClipWindow> theWindow;  // made once, gone before the QApplication

ClipWindow& window()
{
    if (!theWindow) theWindow = std::make_unique<ClipWindow>();
    return *theWindow;
}

void BM_AddAndRemoveClip(benchmark::State& state)
{
    ClipWindow& w = window();
    ClipTable& clips = w.dlg.clips();
    for (auto _ : state) {
        // The table is full: make room first, as a user would.
        clips.setSelection(clips.clipCount() - 1);
        Clip removed = clips.clip(clips.clipCount() - 1);
        clips.removeClip(true, w.prompt);
        w.repaint();
        (void)clips.addClip(removed.clipName, removed.startText(), removed.endText());
        w.repaint();
    }
    state.counters["clips"] = clips.clipCount();
}
BENCHMARK(BM_AddAndRemoveClip)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_RenameClip(benchmark::State& state)
{
    ClipWindow& w = window();
    ClipTable& clips = w.dlg.clips();
    int n = 0;
    for (auto _ : state) {
        const Clip& c = clips.clip(500);
        (void)clips.addClip("renamed " + std::to_string(n++), c.startText(), c.endText(), 500);
        w.repaint();
    }
}
BENCHMARK(BM_RenameClip)->Unit(benchmark::kMillisecond)->Iterations(20);

// Suppress the words of a line in the middle, then unsuppress them: two view updates.
void BM_SuppressAndUnsuppressSelection(benchmark::State& state)
{
    ClipWindow& w = window();
    const Transcript& t = w.dlg.transcript();
    int line = t.lineCount() / 2 + 1;
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            const ViewRows& rows = w.dlg.view().rows();
            int first = t.lines.lineFirstWord[std::size_t(line)];
            int last = t.lines.lineLastWord[std::size_t(line)];
            std::int32_t start = rows.wordStart[std::size_t(first)];
            std::int32_t end = rows.wordEnd[std::size_t(last)];
            if (start < 0) {  // collapsed: select its region row
                int row = rows.lineRow[std::size_t(line)];
                start = rows.rowStart[std::size_t(row)];
                end = rows.rowStart[std::size_t(row) + 1] - 1;
            }
            w.dlg.view().setSelection({start, end});
            w.dlg.clipController().toggleSuppressSelection();
            w.repaint();
        }
    }
    state.counters["regions"] = w.dlg.regions().size();
}
BENCHMARK(BM_SuppressAndUnsuppressSelection)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
