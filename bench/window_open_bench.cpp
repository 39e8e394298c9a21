// How responsive the main window stays while it opens the 4,000-page
// synthetic transcript: a 10 ms timer runs throughout, and the longest gap
// between two of its ticks is reported with the time the whole open took
// (from the open command to the transcript in the view).
//
//   bench_window_open [FILE] [RUNS]
//
// Runs under the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gui/player_dlg.h"
#include "gui/transcript_view.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const std::filesystem::path file =
        argc > 1 ? argv[1] : std::string(QUILLMARK_BINARY_DIR) + "/bench-data/synthetic_4000.xml";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "%s is missing: build the synthetic_4000 target first\n", file.c_str());
        return 1;
    }
    qm::test::IsolatedSettings settings;
    qm::ScriptedPrompt prompt(false);  // the media it names is not there: no dialogs
    std::printf("run  open_ms  longest_gap_ms  ticks\n");
    for (int run = 1; run <= runs; ++run) {
        qm::gui::CPlayerDlg dlg;
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({});
        dlg.resize(1200, 800);
        dlg.show();
        QCoreApplication::processEvents();

        QElapsedTimer sinceTick, sinceOpen;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            ++ticks;
        });
        bool opened = false;
        QTimer::singleShot(0, [&] {
            sinceOpen.start();
            dlg.openFileByPath(file.string());
            opened = true;
        });
        sinceTick.start();
        timer.start();
        // Done when the transcript is in the view.
        while (!opened || dlg.transcript().lineCount() == 0 || dlg.view().rows().rowCount() <= 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const qint64 openMs = sinceOpen.elapsed();
        // One more tick shows whether the end of the open held the window up.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer.stop();
        std::printf("%3d  %7lld  %14lld  %5d\n", run, static_cast<long long>(openMs), static_cast<long long>(longestGap),
                    ticks);
        dlg.close();
    }
    return 0;
}
