/*
 * Checks LoadSettings and SaveSettings against real files in a temp folder, with isolated settings
 * and a LocatingPrompt that answers locate requests from a queue. Saving writes the settings file,
 * and for a transcript without a path it also writes a marker list beside it, which becomes the
 * transcript's path. Loading reads the settings back and opens the transcript and media. When a
 * saved path is gone, it falls back to a same-named file beside the settings file or to the
 * prompt.
 */
#include <gtest/gtest.h>

#include "package/settings_file.h"
#include "package_fixtures.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class SettingsLoadSaveTest : public ::testing::Test {
protected:
    test::IsolatedSettings settings;
    test::TempDir dir;
    test::LocatingPrompt prompt;
};

TEST_F(SettingsLoadSaveTest, TranscriptWithoutPathReopensFromItsMarkerList)
{
    test::OwnedWorkingSet w;
    test::fillSmallDeposition(w.transcript);
    test::writeText(dir / "a.mp3", "x");
    w.transcript.media.mediaName = {(dir / "a.mp3").string()};
    w.transcript.media.mediaDuration = {1000};
    w.transcript.words.wordSuppressed[2] = 1;
    ASSERT_TRUE(w.clips.addClip("Smith answer", "1:2:1", "1:3:2", -1, 1500, 4200));
    w.view.highlightingType = 2;
    w.view.showTimestamps = true;
    w.view.separateWindows = true;

    auto saved = SaveSettings(dir / "work.set", w.set);
    ASSERT_TRUE(saved) << saved.error().describe();
    EXPECT_EQ(saved->markerListPath, dir / "work.ml");
    EXPECT_EQ(w.transcript.path, (dir / "work.ml").string());
    const std::string text = test::readText(dir / "work.set");
    // The head is the media path, the marker list path and the first eight switches; the 2 is the
    // highlighting type, and the two 1s after it come from showTimestamps and separateWindows.
    const std::string head = (dir / "a.mp3").string() + "\n" + (dir / "work.ml").string() + "\n00021100";
    EXPECT_EQ(text.substr(0, head.size()), head);

    test::OwnedWorkingSet r;
    auto loaded = LoadSettings(dir / "work.set", r.set, {&prompt, {}});
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_EQ(loaded->transcriptPath, (dir / "work.ml").string());
    EXPECT_EQ(loaded->mediaPaths, (std::vector<std::string>{(dir / "a.mp3").string()}));
    EXPECT_TRUE(loaded->enterSeparateWindows);
    EXPECT_FALSE(loaded->cutShort);
    EXPECT_EQ(r.view.highlightingType, 2);
    EXPECT_TRUE(r.view.showTimestamps);
    EXPECT_EQ(r.transcript.lines.linePage, w.transcript.lines.linePage);
    EXPECT_EQ(r.transcript.lines.lineText, w.transcript.lines.lineText);
    EXPECT_EQ(r.transcript.lines.lineSpeaker, w.transcript.lines.lineSpeaker);
    EXPECT_EQ(r.transcript.lines.lineDm, w.transcript.lines.lineDm);
    EXPECT_EQ(r.transcript.words.wordSuppressed, w.transcript.words.wordSuppressed);
    ASSERT_EQ(r.clips.clipCount(), 1);
    EXPECT_EQ(r.clips.clip(0).clipName, "Smith answer");
    EXPECT_EQ(r.clips.clip(0).clipStartTime, 1500);
    EXPECT_EQ(r.clips.clip(0).clipEndTime, 4200);
    // Every saved path exists, so the prompt is never asked for a file.
    EXPECT_TRUE(prompt.titles.empty());
}

TEST_F(SettingsLoadSaveTest, MovedMediaAreFoundBesideTheSettingsFileOrAskedFor)
{
    test::writeText(dir / "depo.ml", "Page 1    1  Q.  Hello there.\r\n");
    test::writeText(dir / "beside.mp4", "x");
    fs::create_directories(dir / "elsewhere");
    test::writeText(dir / "elsewhere" / "asked.wav", "x");
    // All four saved paths point into a folder that is gone. beside.mp4 and depo.ml exist beside
    // the settings file, asked.wav exists only in elsewhere, and cancelled.mp3 exists nowhere.
    test::writeText(dir / "work.set", "/gone/folder/beside.mp4\n"
                                      "/gone/folder/asked.wav\n"
                                      "/gone/folder/cancelled.mp3\n"
                                      "/gone/folder/depo.ml\n"
                                      "00120000101\n"
                                      "0\n");
    // Only files not found beside the settings file reach the prompt. The first answer locates
    // asked.wav, and the second is a cancel, so cancelled.mp3 keeps its old path.
    prompt.answers = {dir / "elsewhere" / "asked.wav", std::nullopt};
    std::vector<std::string> opened;
    SettingsLoadOptions options;
    options.prompt = &prompt;
    // Records each path instead of opening it; the expected order is the transcript first, then
    // the media in the order the file lists them.
    options.openByPath = [&](const fs::path& p) -> Status {
        opened.push_back(p.string());
        return {};
    };
    test::OwnedWorkingSet r;
    auto loaded = LoadSettings(dir / "work.set", r.set, options);
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_EQ(loaded->mediaPaths,
              (std::vector<std::string>{(dir / "beside.mp4").string(), (dir / "elsewhere" / "asked.wav").string(),
                                        "/gone/folder/cancelled.mp3"}));
    // The cancelled file stays in the list under its old path and becomes the current media.
    EXPECT_EQ(loaded->currentMediaPath, "/gone/folder/cancelled.mp3");
    EXPECT_EQ(loaded->transcriptPath, (dir / "depo.ml").string());
    EXPECT_TRUE(loaded->playbackAtZero);
    EXPECT_EQ(opened, (std::vector<std::string>{(dir / "depo.ml").string(), (dir / "beside.mp4").string(),
                                                (dir / "elsewhere" / "asked.wav").string(),
                                                "/gone/folder/cancelled.mp3"}));
    ASSERT_EQ(prompt.titles.size(), 2u);
    EXPECT_EQ(prompt.titles[1], "PLEASE LOCATE:   cancelled.mp3   to view video in playback");
    EXPECT_EQ(prompt.filters[1].substr(0, 18), "Media Files|*.mpg;");
    EXPECT_EQ(r.view.highlightingType, 2);
    EXPECT_TRUE(r.view.followPlayback);
}

TEST_F(SettingsLoadSaveTest, AMissingTranscriptIsAskedForWithTheTranscriptFilter)
{
    test::writeText(dir / "work.set", "/gone/depo.xml\n00000000\n");
    SettingsLoadOptions options;
    options.prompt = &prompt;
    // Every open fails, and the queue is empty, so the prompt returns nothing and the load fails
    // after one locate request.
    options.openByPath = [](const fs::path&) -> Status { return fail("The file does not exist."); };
    test::OwnedWorkingSet r;
    auto loaded = LoadSettings(dir / "work.set", r.set, options);
    ASSERT_FALSE(loaded);
    ASSERT_EQ(prompt.filters.size(), 1u);
    EXPECT_EQ(prompt.titles[0], "PLEASE LOCATE:   depo.xml   to view video in playback");
    EXPECT_EQ(prompt.filters[0], "Transcripts|*.xml;*.txt;*.ml;*.ptf;*.vid;*.sync;*.tag;*.mdb;*.ctx|All files|*.*||");
}

TEST_F(SettingsLoadSaveTest, ASettingsFileCanNameAPackage)
{
    test::OwnedWorkingSet w;
    test::fillSmallDeposition(w.transcript);
    // The package is written before wordSuppressed[0] is set, so the 1 read back below can only
    // come from the settings file's word marks.
    ASSERT_TRUE(writeSyncPackage(dir / "depo.sync", w.set));
    w.transcript.path = (dir / "depo.sync").string();
    w.transcript.words.wordSuppressed[0] = 1;
    ASSERT_TRUE(SaveSettings(dir / "work.set", w.set));

    test::OwnedWorkingSet r;
    auto loaded = LoadSettings(dir / "work.set", r.set);
    ASSERT_TRUE(loaded) << loaded.error().describe();
    EXPECT_EQ(r.transcript.lines.lineText, w.transcript.lines.lineText);
    EXPECT_EQ(r.transcript.words.wordSuppressed[0], 1);
    EXPECT_TRUE(r.transcript.lines.lineSuppressed.size() > 0);
}

TEST_F(SettingsLoadSaveTest, ShortFileKeepsWhatItRead)
{
    test::writeText(dir / "depo.ml", "Page 1    1  one two three\r\n");
    // No clip count follows the switch line, so the load is cut short but keeps what it read. That
    // is highlighting type 3, the followPlayback switch, and the marks 01, which mark the second
    // of three words and leave the third at 0.
    test::writeText(dir / "work.set", (dir / "depo.ml").string() + "\n0013000001");
    test::OwnedWorkingSet r;
    auto loaded = LoadSettings(dir / "work.set", r.set);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->cutShort);
    EXPECT_EQ(r.view.highlightingType, 3);
    EXPECT_TRUE(r.view.followPlayback);
    EXPECT_EQ(r.transcript.words.wordSuppressed, (std::vector<std::uint8_t>{0, 1, 0}));
}

}  // namespace
}  // namespace qm
