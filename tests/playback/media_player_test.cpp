/*
 * Tests the playback helpers that need no libvlc: media-file detection by extension, the time
 * text, and the volume kept in the registry. They also cover the kept-seek rules on
 * FakeMediaPlayer. Its event queue is drained by hand and each event is passed to
 * handlePlayerMessage, as the main thread would do. The shared state's pending item seek and the
 * follower adapter's jump into another list item are checked the same way.
 */
#include <gtest/gtest.h>

#include "settings/preferences.h"
#include "playback/fake_media_player.h"
#include "playback/follower_media_adapter.h"
#include "playback/media_player.h"
#include "support/registry.h"
#include "testsupport/temp_dir.h"

namespace qm {
namespace {

TEST(IsMediaFile, ByExtensionOfTheFileNameOnly)
{
    struct Case {
        const char* path;
        bool media;
    };
    const Case cases[] = {
        {"/depo/day1.mp3", true},
        {"/depo/DAY1.MP4", true},
        {"C:\\Depo\\tape.M2T", true},
        {"clip.mpeg1", true},
        {"/depo/voice.aac", true},
        {"/depo/notes.txt", false},
        {"/depo.mp3/transcript", false},
        {"C:\\media.wav\\readme", false},
        {"/depo/noextension", false},
        {"/depo/trailingdot.", false},
        {"/depo/archive.mp3.zip", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isMediaFile(c.path), c.media) << c.path;
}

TEST(MediaTimeText, TwoDigitFieldsAndNoNegatives)
{
    EXPECT_EQ(mediaTimeText(0), "00:00:00");
    // 3723999 ms is 1 h 2 min 3.999 s, which shows as 01:02:03, so milliseconds are cut off, not
    // rounded.
    EXPECT_EQ(mediaTimeText(3723999), "01:02:03");
    // Negative times show as zero.
    EXPECT_EQ(mediaTimeText(-500), "00:00:00");
}

class VolumeTest : public ::testing::Test {
protected:
    // Each volume test gets its own settings, so the first-run case finds no stored volume.
    test::IsolatedSettings settings;
    FakeMediaPlayer player;
};

TEST_F(VolumeTest, FirstRunWritesFiftyAndLeavesVolumeAloneNextRunSetsIt)
{
    // The first run finds no WMPVolume value: it writes "50" and makes no call on the player. The
    // second run reads 50 back and sets it.
    restorePlayerVolume(player);
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\WMPVolume"), "50");
    EXPECT_TRUE(player.calls.empty());

    restorePlayerVolume(player);
    EXPECT_EQ(player.playerVolume(), 50);
}

TEST_F(VolumeTest, ClosingWritesTheVolumeBack)
{
    player.playerSetVolume(73);
    savePlayerVolume(player);
    EXPECT_EQ(ReadRegistryValue(PreferencesKey + "\\WMPVolume"), "73");
}

TEST_F(VolumeTest, ValueThatIsNoNumberLeavesVolumeAlone)
{
    // A non-numeric stored value is ignored: the player gets no call at all.
    WriteRegistryValue(PreferencesKey + "\\WMPVolume", "loud", 0);
    restorePlayerVolume(player);
    EXPECT_TRUE(player.calls.empty());
}

// The kept-seek rules as the follower will see them, on the deterministic player.
TEST(FakeMediaPlayer, SeekBeforeSeekableIsKeptThenDoneAsTimeSeek)
{
    PlayerEventQueue queue;
    FakeMediaPlayer player(&queue);
    // While the media is not seekable, a 12.5 s seek is kept as 12500 ms and the time stays at 0.
    player.setSeekableOnOpen(false);
    player.setMediaLength("a.mp3", 600000);
    player.playerOpen("a.mp3");
    player.playerSeekSeconds(12.5);
    EXPECT_EQ(player.state().pendingStartMs, 12500);
    EXPECT_DOUBLE_EQ(player.playerTimeSeconds(), 0.0);

    // The queue is emptied first, so the only event left after becomeSeekable is SeekPending.
    // Handling it returns true and seeks to 12500 ms.
    queue.drain();
    player.becomeSeekable();
    auto events = queue.drain();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, PlayerMessage::SeekPending);
    EXPECT_TRUE(handlePlayerMessage(player, events[0]));
    EXPECT_EQ(player.state().pendingStartMs, -1);
    EXPECT_DOUBLE_EQ(player.playerTimeSeconds(), 12.5);
    EXPECT_EQ(player.calls.back(), "seekTime 12500");
}

TEST(FakeMediaPlayer, StopThenSeekKeepsTheTarget)
{
    FakeMediaPlayer player;
    // The target is kept even after the media has played and then stopped.
    player.playerOpen("a.mp3");
    player.playerPlay();
    player.playerStop();
    player.playerSeekSeconds(3.0);
    EXPECT_EQ(player.state().pendingStartMs, 3000);
}

TEST(FakeMediaPlayer, ItemSeekWaitsForThatItemToPlay)
{
    PlayerEventQueue queue;
    FakeMediaPlayer player(&queue);
    player.setMediaLength("a.mp3", 600000);
    player.setMediaLength("b.mp3", 600000);
    player.playerOpenList({"a.mp3", "b.mp3"});
    player.playerPlay();
    // The item and time are set before the jump, as a caller would. The drained events may include
    // others, so only the SeekPending one is picked out; its 100000 ms is 100 s.
    player.state().setPendingItemSeek({1, 100000});
    queue.drain();
    player.playerPlayItem(1);
    PlayerEvent seek;
    for (const auto& e : queue.drain())
        if (e.message == PlayerMessage::SeekPending)
            seek = e;
    ASSERT_EQ(seek.message, PlayerMessage::SeekPending);
    EXPECT_EQ(seek.timeMs, 100000);
    handlePlayerMessage(player, seek);
    EXPECT_EQ(player.playerMediaPath(), "b.mp3");
    EXPECT_DOUBLE_EQ(player.playerTimeSeconds(), 100.0);
    EXPECT_EQ(player.state().pendingItemSeek().index, -1);
}

TEST(PlayerSharedState, PendingItemSeekKeepsItemAndTimeTogether)
{
    PlayerSharedState state;
    EXPECT_EQ(state.pendingItemSeek().index, -1);
    // These round-trip the edge values: index 0, the largest int as both index and time, and a
    // time of -1. A clear then sets the index back to -1.
    for (auto seek : {PlayerSharedState::PendingItemSeek{0, 0}, PlayerSharedState::PendingItemSeek{7, 2147483647},
                      PlayerSharedState::PendingItemSeek{2147483647, -1}}) {
        state.setPendingItemSeek(seek);
        EXPECT_EQ(state.pendingItemSeek().index, seek.index);
        EXPECT_EQ(state.pendingItemSeek().timeMs, seek.timeMs);
    }
    state.clearPendingItemSeek();
    EXPECT_EQ(state.pendingItemSeek().index, -1);
}

TEST(FollowerMediaAdapter, JumpIntoAnotherFileSeeksOnceThatFilePlays)
{
    PlayerEventQueue queue;
    FakeMediaPlayer player(&queue);
    player.setMediaLength("a.mp3", 600000);
    player.setMediaLength("b.mp3", 600000);
    player.playerOpenList({"a.mp3", "b.mp3"});
    player.playerPlay();
    FollowerMediaAdapter media(player);
    // playerPlayItemAt sets the pending item seek itself. Handling the queued events lands in
    // b.mp3 at 100 s and uses the pair up.
    media.playerPlayItemAt(1, 100000);
    for (const auto& e : queue.drain())
        handlePlayerMessage(player, e);
    EXPECT_EQ(media.playerMediaPath(), "b.mp3");
    EXPECT_DOUBLE_EQ(media.playerTimeSeconds(), 100.0);
    EXPECT_EQ(player.state().pendingItemSeek().index, -1);
}

TEST(HandlePlayerMessage, PauseMessagesPauseAndViewMessagesAreLeft)
{
    FakeMediaPlayer player;
    player.playerOpen("a.mp3");
    // Both PauseMedia and WmpStop leave the player Paused, not stopped, and report that they were
    // handled.
    for (auto message : {PlayerMessage::PauseMedia, PlayerMessage::WmpStop}) {
        player.playerPlay();
        EXPECT_TRUE(handlePlayerMessage(player, {message}));
        EXPECT_EQ(player.playerStateCode(), StatePaused) << playerMessageName(message);
    }
    // MediaTime and WmpReset return false, which leaves them to the caller.
    EXPECT_FALSE(handlePlayerMessage(player, {PlayerMessage::MediaTime}));
    EXPECT_FALSE(handlePlayerMessage(player, {PlayerMessage::WmpReset}));
}

}  // namespace
}  // namespace qm
