// End to end: the main window opens the sample deposition with its media,
// plays it through libvlc (dummy audio and video outputs) for a few seconds,
// and the highlight reaches the line being spoken.
#include <QApplication>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "settings/preferences.h"
#include "gui/player_dlg.h"
#include "gui/transcript_display.h"
#include "gui/transcript_view.h"
#include "playback/media_engine.h"
#include "support/user_prompt.h"
#include "testsupport/temp_dir.h"

namespace qm::gui {
namespace {

const std::filesystem::path kSample = QUILLMARK_SAMPLE_DIR;

/// The spoken words of the sample, as its maker recorded them.
struct TruthWord {
    int page, line;
    Ms start, end;
};

std::vector<TruthWord> readTruth()
{
    std::vector<TruthWord> words;
    std::ifstream in(kSample / "sample_truth.tsv");
    std::string row;
    std::getline(in, row);  // header
    while (std::getline(in, row)) {
        std::istringstream fields(row);
        TruthWord w{};
        int index;
        fields >> w.page >> w.line >> index >> w.start >> w.end;
        words.push_back(w);
    }
    return words;
}

/// The page and line spoken at a time, by the truth table.
std::pair<int, int> spokenAt(const std::vector<TruthWord>& truth, Ms ms)
{
    std::pair<int, int> at{-1, -1};
    for (const auto& w : truth)
        if (w.start <= ms) at = {w.page, w.line};
    return at;
}

TEST(PlaybackEndToEnd, HighlightReachesTheSpokenLine)
{
    if (!std::filesystem::exists(kSample / "sample.xml") || !std::filesystem::exists(kSample / "sample.mp4"))
        GTEST_SKIP() << "build the sample_data target first";
    test::IsolatedSettings settings;
    MediaEngine engine({"--aout=dummy", "--vout=dummy"});
    ASSERT_TRUE(engine.valid());
    ScriptedPrompt prompt(false);
    {
        CPlayerDlg dlg(&engine);
        dlg.setPrompt(&prompt);
        dlg.OnInitDialog({QString::fromStdString((kSample / "sample.xml").string())});
        dlg.resize(1100, 700);
        dlg.show();
        // The transcript is read in the background and shows when it is done.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.jobsRunning(); }, 10000));
        ASSERT_GT(dlg.transcript().lineCount(), 0) << prompt.lastMessage;
        ASSERT_FALSE(engine.playerMediaPath().empty());

        // Start a few seconds in, where the videographer speaks, and play.
        auto truth = readTruth();
        ASSERT_FALSE(truth.empty());
        // The first frame shows and the media pauses, seekable.
        EXPECT_TRUE(QTest::qWaitFor([&] { return engine.playerStateCode() == StatePaused; }, 5000));
        dlg.follower().jumpToPosition(truth[10].start / 1000.0);
        engine.playerPlay();
        QTest::qWait(4000);

        Ms now = Ms(dlg.follower().transcriptTimeSeconds() * 1000);
        ASSERT_GT(now, truth[10].start) << "the media did not play";
        auto [page, line] = spokenAt(truth, now - 400);  // the follower may lag a tick or two
        auto [pageNow, lineNow] = spokenAt(truth, now);
        int highlighted = dlg.display().lineAtOffset(dlg.view().selection().start);
        ASSERT_GE(highlighted, 0);
        int hPage = dlg.transcript().lines.linePage[std::size_t(highlighted)];
        int hLine = int(dlg.transcript().lines.lineNumber[std::size_t(highlighted)]);
        EXPECT_TRUE((hPage == page && hLine == line) || (hPage == pageNow && hLine == lineNow))
            << "at " << now << " ms the highlight is on " << hPage << ":" << hLine << ", spoken " << pageNow << ":"
            << lineNow;
        engine.playerPause();
        dlg.close();
    }
}

}  // namespace
}  // namespace qm::gui
