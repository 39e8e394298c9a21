#pragma once
/// The working set of one deposition and the editing state around it, shared
/// by the main window and quillmark-cli: the Transcript, the clips, the
/// suppressed regions, the view switches, the timestamp editor, the playback
/// follower, the undo stack and the modified flags with the close questions.
///
/// A front end gives the workspace its implementations of the core
/// interfaces (questions, progress, the view as the timestamp commands see
/// it, the media, the follower's window) and listens for what it must redraw.
/// None given: questions get "No", nothing is shown and nothing plays.
///
/// Main thread only.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "clips/clip_table.h"
#include "clips/suppressed_regions.h"
#include "package/sync_package.h"
#include "package/view_settings.h"
#include "playback/follower.h"
#include "playback/follower_media_adapter.h"
#include "support/error.h"
#include "support/progress.h"
#include "support/user_prompt.h"
#include "timestamps/timestamp_editor.h"
#include "transcript/transcript.h"
#include "workspace/clip_table_regions.h"
#include "workspace/follower_playback.h"
#include "workspace/undo_stack.h"

namespace qm {

class MediaPlayer;

inline constexpr const char* kUnsavedTimestampsQuestion =
    "You have unsaved timestamp changes. Do you want to save the changes before you quit?";
inline constexpr const char* kUnsavedClipsQuestion =
    "You have added or modified clips since you last saved.\r\nDo you want to save before you quit?";
inline constexpr const char* kUnsavedRegionsQuestion =
    "You have added new suppressed regions since you last saved.\r\nDo you want to save before you quit?";

/// What changed, for the listener (bits).
enum WorkspaceChange : unsigned {
    ChangeTranscript = 1u << 0,  ///< a new transcript replaced the old one: rebuild everything
    ChangeTimes = 1u << 1,       ///< line or word times, texts or playback characters changed
    ChangeClips = 1u << 2,       ///< the clip table changed: rebuild the list, recolour the view
    ChangeRegions = 1u << 3,     ///< suppressed regions changed: rebuild the view
    ChangeState = 1u << 4,       ///< modified flags or undo/redo changed: re-evaluate the commands
};

class WorkspaceListener {
public:
    virtual ~WorkspaceListener() = default;
    /// `changes` holds WorkspaceChange bits; called after the change is made.
    virtual void workspaceChanged(unsigned changes) = 0;
};

/// Line and word times, playback characters and the first spoken line and
/// word: what timestamp commands change, kept so an edit can be taken back.
struct TranscriptTimes {
    std::vector<Ms> lineTime;
    std::vector<char> linePbk;
    std::vector<Ms> wordTime;
    std::vector<Ms> wordEndTime;
    std::int32_t firstSpokenLine = -1;
    std::int32_t firstSpokenWord = -1;

    static TranscriptTimes of(const Transcript& t);
    /// Puts the times back; a transcript whose line or word count changed meanwhile is left alone.
    void restore(Transcript& t) const;
    friend bool operator==(const TranscriptTimes&, const TranscriptTimes&) = default;
};

/// What the close path saves with: the transcript in its own format (Save As)
/// and the package. Each returns false when the save failed or was cancelled.
struct CloseSaves {
    std::function<bool()> saveTranscript;
    std::function<bool()> savePackage;
};

class Workspace {
public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    Transcript& transcript() { return transcript_; }
    const Transcript& transcript() const { return transcript_; }
    ClipTable& clips() { return clips_; }
    const ClipTable& clips() const { return clips_; }
    SuppressedRegions& regions() { return regions_; }
    const SuppressedRegions& regions() const { return regions_; }
    ViewSettings& view() { return view_; }
    const ViewSettings& view() const { return view_; }
    WorkingSet& workingSet() { return set_; }
    TimestampEditor& timestamps() { return *timestamps_; }
    Follower& follower() { return *follower_; }
    UndoStack& undoStack() { return undo_; }

    /// A transcript with lines is open.
    bool hasTranscript() const { return transcript_.lineCount() > 0; }
    /// The package the working set was read from or last saved to; empty when none.
    const std::filesystem::path& packagePath() const { return packagePath_; }
    /// Names the package the working set came from; `stamp` (SyncReadResult::stamp)
    /// lets a later save back into it notice another program's change meanwhile.
    void setPackagePath(std::filesystem::path path, std::optional<FileStamp> stamp = std::nullopt)
    {
        packagePath_ = std::move(path);
        packageStamp_ = stamp;
    }

    // The front end's side. Not owned; each must outlive the workspace or be
    // replaced by null before it goes.
    void setPrompt(UserPrompt* prompt) { prompt_ = prompt; }
    UserPrompt& prompt();
    void setProgress(ProgressSink* progress) { progress_ = progress; }
    void setTimestampHost(TimestampHost* host) { host_ = host; }
    /// The media the follower and the timestamp commands drive; null: nothing plays.
    void setPlayer(MediaPlayer* player);
    /// The view the follower moves; null: nothing is shown.
    void setFollowerWindow(FollowerWindow* window);
    void setListener(WorkspaceListener* listener) { listener_ = listener; }

    // Modified flags: changes made through the undo stack follow undo and
    // redo; changes made outside it stay until saved.
    bool timestampsModified() const;
    bool clipsModified() const;
    bool regionsModified() const;
    bool modified() const { return timestampsModified() || clipsModified() || regionsModified(); }
    /// A change outside the undo stack (EditScope bits).
    void markModified(unsigned scopes);
    /// The parts in `scopes` were saved as they are now.
    void markSaved(unsigned scopes);

    // Edits that can be undone.
    /// Runs the command and records it on the undo stack.
    void apply(std::unique_ptr<EditCommand> command);
    /// Runs `edit` (which returns whether it changed anything) and records
    /// the change of times it made as one command named `text`.
    bool editTimes(const std::string& text, const std::function<bool()>& edit);
    bool undo();
    bool redo();

    /// The loaders put a new transcript in place: the undo stack and the
    /// modified flags start over, the follower and the editor take it on, and
    /// no package is named until the package reader names its own.
    void transcriptReplaced();
    /// Tells the listener (bits of WorkspaceChange).
    void changed(unsigned changes);

    // Packages.
    /// Reads a package into the working set.
    Result<SyncReadResult> openPackage(const std::filesystem::path& path, const SyncReadOptions& options = {});
    /// Writes the working set as a package; a successful save clears every modified flag.
    Result<SyncWriteReport> savePackage(const std::filesystem::path& path, SyncWriteOptions options = {});

    // Commands of the core, as the front ends call them.
    /// Makes the line of the selected word the first spoken line (asks first); undoable.
    bool changeFirstSpokenLine(int selectedWord);

    /// The close path's three questions, in order. Unsaved timestamps of a
    /// transcript that came from a package are saved into that package.
    /// False when the user cancelled or a save failed.
    bool confirmClose(const CloseSaves& saves);

private:
    class Relays;
    void runPreservingFlags(const std::function<void()>& action);
    static unsigned changesOf(unsigned scopes);

    Transcript transcript_;
    ClipTable clips_{transcript_};
    SuppressedRegions regions_;
    ViewSettings view_;
    WorkingSet set_{transcript_, clips_, regions_, view_};
    std::filesystem::path packagePath_;
    std::optional<FileStamp> packageStamp_;  // the package as read or last saved here

    UserPrompt* prompt_ = nullptr;
    ProgressSink* progress_ = nullptr;
    TimestampHost* host_ = nullptr;
    WorkspaceListener* listener_ = nullptr;
    std::unique_ptr<Relays> relays_;

    FollowerMediaAdapter followerMedia_;
    ClipTableRegions followerClips_{clips_};
    std::unique_ptr<Follower> follower_;
    std::unique_ptr<TimestampEditor> timestamps_;
    std::unique_ptr<FollowerPlayback> playback_;  ///< the timestamp commands' playback, with a player only
    UndoStack undo_;
};

}  // namespace qm
