// The window during a clip export: five clips of the sample deposition are
// exported through the window's background job while a 10 ms timer runs on
// the window's thread. Prints the longest gap between two ticks, the export's
// total time, and the time of the same ffmpeg commands run one after another
// by a shell script. Runs under the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Build in Release for figures.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "export/ffmpeg_location.h"
#include "export_test_support.h"
#include "gui/clips/clip_controller.h"
#include "gui/player_dlg.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

using namespace qm;
using namespace qm::gui;
namespace fs = std::filesystem;

namespace {

/// The folders a command writes into: the parents of its quoted absolute paths.
std::set<fs::path> foldersOf(const std::string& command)
{
    std::set<fs::path> folders;
    std::size_t at = 0;
    while ((at = command.find('"', at)) != std::string::npos) {
        std::size_t end = command.find('"', at + 1);
        if (end == std::string::npos) break;
        fs::path p = command.substr(at + 1, end - at - 1);
        if (p.is_absolute()) folders.insert(p.parent_path());
        at = end + 1;
    }
    return folders;
}

double runAsShellScript(const std::vector<std::string>& commands, const fs::path& script)
{
    std::ofstream out(script);
    out << "set -e\n";
    for (const std::string& command : commands) {
        for (const fs::path& folder : foldersOf(command)) out << "mkdir -p \"" << folder.string() << "\"\n";
        out << command << " </dev/null >/dev/null 2>&1\n";
    }
    out.close();
    auto start = std::chrono::steady_clock::now();
    int status = std::system(("bash " + script.string()).c_str());
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) std::fprintf(stderr, "the shell script failed (%d)\n", status);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::IsolatedSettings settings;
    ScriptedPrompt prompt{true};
    CPlayerDlg dlg{nullptr};
    dlg.setPrompt(&prompt);
    dlg.OnInitDialog({});
    dlg.resize(1100, 700);
    dlg.show();
    dlg.transcript() = test::sampleTranscript(argc > 1 ? argv[1] : "sample.mp4");
    dlg.transcriptLoaded();

    // Five clips: the sample's lines in five stretches.
    const Transcript& t = dlg.transcript();
    int lines = t.lineCount();
    ExportOptions options;
    for (int i = 0; i < 5; ++i) {
        int first = lines * i / 5, last = std::max(first, lines * (i + 1) / 5 - 1);
        auto pos = [&](int l) {
            return std::to_string(t.lines.linePage[std::size_t(l)]) + ":" +
                   std::to_string(int(t.lines.lineNumber[std::size_t(l)]));
        };
        if (!dlg.clips().addClip("clip " + std::to_string(i + 1), pos(first), pos(last))) return 1;
        options.clips.push_back(i);
    }
    fs::path out = settings.dir() / "clips";
    fs::create_directories(out);
    options.outputFolder = out;
    options.subtitleMode = SubtitleMode::Closed;
    options.subtitleFormats = {SubtitleFormat::SRT};
    options.mediaFormat = MediaFormat::Source;
    auto ffmpeg = locateFfmpeg(nullptr);
    if (!ffmpeg) return 1;
    options.ffmpegPath = *ffmpeg;

    // The window's 10 ms timer and the longest gap between its ticks.
    QElapsedTimer clock;
    qint64 lastTick = -1, longestGap = 0, longestGapAt = 0;
    int gapsOver50 = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        qint64 now = clock.elapsed();
        if (lastTick >= 0 && now - lastTick > longestGap) {
            longestGap = now - lastTick;
            longestGapAt = lastTick;
        }
        if (lastTick >= 0 && now - lastTick > 50) ++gapsOver50;
        lastTick = now;
    });
    // The same timer with the window idle for five seconds: what the machine itself allows.
    clock.start();
    ticker.start();
    {
        QEventLoop idle;
        QTimer::singleShot(5000, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const qint64 idleGap = longestGap;
    const int idleGapsOver50 = gapsOver50;
    longestGap = longestGapAt = 0;
    gapsOver50 = 0;
    lastTick = -1;
    QEventLoop loop;
    QObject::connect(&dlg.clipController(), &ClipController::exportFinished, &loop, &QEventLoop::quit);
    clock.restart();
    dlg.clipController().startClipExport(options);
    loop.exec();
    double exportSeconds = double(clock.elapsed()) / 1000.0;
    ticker.stop();

    const auto& report = dlg.clipController().lastReport();
    if (!report || !report->failures.empty()) {
        std::fprintf(stderr, "the export failed\n");
        return 1;
    }
    fs::remove_all(out);
    fs::create_directories(out);
    double shellSeconds = runAsShellScript(report->commandsRun, settings.dir() / "export.sh");
    std::printf("clips exported:            %d\n", report->exportedCount());
    std::printf("ffmpeg commands:           %zu\n", report->commandsRun.size());
    std::printf("longest timer gap:         %lld ms (10 ms timer), from %.2f s on\n",
                static_cast<long long>(longestGap), double(longestGapAt) / 1000.0);
    std::printf("gaps over 50 ms:           %d\n", gapsOver50);
    std::printf("idle window, 5 s:          longest gap %lld ms, %d gaps over 50 ms\n",
                static_cast<long long>(idleGap), idleGapsOver50);
    std::printf("export in the window:      %.2f s\n", exportSeconds);
    std::printf("same commands by a script: %.2f s\n", shellSeconds);
    std::printf("ratio:                     %.2f\n", exportSeconds / shellSeconds);
    dlg.close();
    return 0;
}
