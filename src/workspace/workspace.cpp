/*
 * Holds one deposition's transcript, clips, suppressed regions and view settings together with the
 * follower, the timestamp editor and the undo stack. Every edit, undo and redo goes through one
 * path: record the command, put back the core objects' own modified flags, then tell the listener
 * which parts changed. The core objects get a Relays object when they are built, and it passes
 * each call on to whatever prompt, host, progress sink or follower window the front end has set at
 * that moment. Loaders must call transcriptReplaced after putting a new transcript in place.
 */
#include "workspace/workspace.h"

#include "playback/media_player.h"
#include "timestamps/retime.h"

namespace qm {

/// The core objects are made once and keep references to these; the relays
/// pass each call on to what the front end has set at the time.
class Workspace::Relays final : public UserPrompt, public TimestampHost, public ProgressSink, public FollowerWindow {
public:
    // Workspace owns this object through relays_, which is declared before follower_ and
    // timestamps_. Those members are destroyed first, so the reference they hold to the relay
    // stays valid for as long as they exist.
    explicit Relays(Workspace& w) : w_(w) {}

    // UserPrompt
    bool askYesNo(const std::string& title, const std::string& text) override
    {
        // With no prompt set, the answer is false, which counts as "No".
        return w_.prompt_ && w_.prompt_->askYesNo(title, text);
    }
    Answer askYesNoCancel(const std::string& title, const std::string& text) override
    {
        // With no prompt set, the answer is No, so confirmClose goes on without saving anything.
        return w_.prompt_ ? w_.prompt_->askYesNoCancel(title, text) : Answer::No;
    }
    void showMessage(const std::string& title, const std::string& text) override
    {
        if (w_.prompt_) w_.prompt_->showMessage(title, text);
    }
    std::optional<std::filesystem::path> locateFile(const std::string& title, const std::string& filter) override
    {
        // With no prompt set, the result is nullopt, so callers see the user as having chosen no
        // file; askText below behaves the same way.
        return w_.prompt_ ? w_.prompt_->locateFile(title, filter) : std::nullopt;
    }
    std::optional<std::string> askText(const std::string& title, const std::string& label,
                                       const std::string& initial) override
    {
        return w_.prompt_ ? w_.prompt_->askText(title, label, initial) : std::nullopt;
    }

    // TimestampHost
    void redisplay() override
    {
        // Each TimestampHost call does nothing when no host is set.
        if (w_.host_) w_.host_->redisplay();
    }
    void redrawLine(int line) override
    {
        if (w_.host_) w_.host_->redrawLine(line);
    }
    void selectLine(int line) override
    {
        if (w_.host_) w_.host_->selectLine(line);
    }
    void showLineAtTop(int line) override
    {
        if (w_.host_) w_.host_->showLineAtTop(line);
    }
    // With no host, timestamps count as hidden.
    bool timestampsShown() const override { return w_.host_ && w_.host_->timestampsShown(); }
    void setSaveStampsEnabled(bool enabled) override
    {
        if (w_.host_) w_.host_->setSaveStampsEnabled(enabled);
    }
    void toggleManualProofing() override
    {
        if (w_.host_) w_.host_->toggleManualProofing();
    }
    // With no host, a default Status is returned and no reload takes place.
    Status reloadTranscript() override { return w_.host_ ? w_.host_->reloadTranscript() : Status{}; }
    void logStep(std::string_view step) override
    {
        if (w_.host_) w_.host_->logStep(step);
    }

    // ProgressSink
    void setCaption(const std::string& caption) override
    {
        if (w_.progress_) w_.progress_->setCaption(caption);
    }
    void setProgress(long long done, long long total) override
    {
        if (w_.progress_) w_.progress_->setProgress(done, total);
    }
    // With no progress sink, work is never cancelled.
    bool cancelled() const override { return w_.progress_ && w_.progress_->cancelled(); }

    // FollowerWindow
    FollowerWindow* window = nullptr;
    void post(FollowerMessage message) override
    {
        if (window) window->post(message);
    }
    // This overload is separate from the one-argument TimestampHost selectLine above; each goes to
    // its own target.
    void selectLine(int fromLine, int toLine, bool centre) override
    {
        if (window) window->selectLine(fromLine, toLine, centre);
    }
    void selectWord(int fromWord, int toWord) override
    {
        if (window) window->selectWord(fromWord, toWord);
    }
    void setTimeText(const std::string& text) override
    {
        if (window) window->setTimeText(text);
    }
    void clipModeChanged(bool playing, bool playingAll) override
    {
        if (window) window->clipModeChanged(playing, playingAll);
    }
    bool presentationOpen() const override { return window && window->presentationOpen(); }
    void closePresentation() override
    {
        if (window) window->closePresentation();
    }
    void showPresentationText(const std::string& text) override
    {
        if (window) window->showPresentationText(text);
    }
    // Without a window, the line text is empty and the tick count below is 0.
    std::string lineDisplayText(int line) const override { return window ? window->lineDisplayText(line) : std::string(); }
    void setTimestampLine(int line) override
    {
        if (window) window->setTimestampLine(line);
    }
    void finalizeOffsetTrial() override
    {
        if (window) window->finalizeOffsetTrial();
    }
    std::uint64_t tickCount() const override { return window ? window->tickCount() : 0; }

private:
    Workspace& w_;
};

// Takes a full copy of the timing arrays and the first-spoken markers, for use as an undo
// snapshot.
TranscriptTimes TranscriptTimes::of(const Transcript& t)
{
    return {t.lines.lineTime, t.lines.linePbk, t.words.wordTime, t.words.wordEndTime, t.firstSpokenLine,
            t.firstSpokenWord};
}

void TranscriptTimes::restore(Transcript& t) const
{
    // Only the line and word time counts are compared. For example, a snapshot of 10 lines taken
    // before a 7-line transcript was loaded is skipped without any message.
    if (lineTime.size() != t.lines.lineTime.size() || wordTime.size() != t.words.wordTime.size()) return;
    t.lines.lineTime = lineTime;
    t.lines.linePbk = linePbk;
    t.words.wordTime = wordTime;
    t.words.wordEndTime = wordEndTime;
    t.firstSpokenLine = firstSpokenLine;
    t.firstSpokenWord = firstSpokenWord;
}

// relays_ is built in the initializer list, so it already exists when the follower and the editor
// take it by reference. The editor starts with no playback; setPlayer hands it one later.
Workspace::Workspace() : relays_(std::make_unique<Relays>(*this))
{
    follower_ = std::make_unique<Follower>(transcript_, followerMedia_, *relays_);
    follower_->setClips(&followerClips_);
    timestamps_ = std::make_unique<TimestampEditor>(transcript_, *relays_, *relays_, nullptr, *relays_);
    // Every change to the undo stack becomes ChangeState, so the front end re-evaluates its undo
    // and redo commands.
    undo_.setChangedCallback([this] { changed(ChangeState); });
}

Workspace::~Workspace() = default;

// Returns the relay rather than prompt_, so callers always get the fallbacks, and a later
// setPrompt takes effect without handing out the interface again.
UserPrompt& Workspace::prompt() { return *relays_; }

void Workspace::setFollowerWindow(FollowerWindow* window) { relays_->window = window; }

void Workspace::setPlayer(MediaPlayer* player)
{
    followerMedia_.setPlayer(player);
    // A null player also drops the playback object, and the editor is then given null.
    playback_ = player ? std::make_unique<FollowerPlayback>(transcript_, *follower_, *player) : nullptr;
    timestamps_->setPlayback(playback_.get());
}

bool Workspace::timestampsModified() const
{
    // Both sources count: the editor's own flag covers changes made outside the undo stack, and
    // the undo stack covers changes made through it.
    return timestamps_->timestampsModified() || undo_.modified(ScopeTimestamps);
}

bool Workspace::clipsModified() const { return clips_.clipsModified() || undo_.modified(ScopeClips); }

bool Workspace::regionsModified() const { return regions_.redactionsModified() || undo_.modified(ScopeRegions); }

// Each scope bit sets its own flag. For example, ScopeClips|ScopeRegions leaves the timestamps
// flag alone. ChangeState is sent even when scopes is 0.
void Workspace::markModified(unsigned scopes)
{
    if (scopes & ScopeTimestamps) timestamps_->markModified();
    if (scopes & ScopeClips) clips_.setClipsModified(true);
    if (scopes & ScopeRegions) regions_.setRedactionsModified(true);
    changed(ChangeState);
}

void Workspace::markSaved(unsigned scopes)
{
    if (scopes & ScopeTimestamps) timestamps_->clearModified();
    if (scopes & ScopeClips) clips_.setClipsModified(false);
    if (scopes & ScopeRegions) regions_.setRedactionsModified(false);
    // The undo stack is marked clean for the same scopes, because the modified queries combine its
    // state with the core flags.
    undo_.setClean(scopes);
}

// A command's change is kept by the undo stack; the flags the core objects set
// themselves while it runs would outlive an undo, so they go back to what
// they were.
void Workspace::runPreservingFlags(const std::function<void()>& action)
{
    // A flag that was false before the action is cleared again afterwards, while one that was
    // already true stays true. For example, a clip command that sets the clips flag leaves it
    // false, and the change then shows as modified only through undo_.modified(ScopeClips).
    const bool stamps = timestamps_->timestampsModified();
    const bool clips = clips_.clipsModified();
    const bool regions = regions_.redactionsModified();
    action();
    if (!stamps) timestamps_->clearModified();
    if (!clips) clips_.setClipsModified(false);
    if (!regions) regions_.setRedactionsModified(false);
}

// Maps scope bits to listener bits; for example, ScopeTimestamps|ScopeRegions gives
// ChangeTimes|ChangeRegions.
unsigned Workspace::changesOf(unsigned scopes)
{
    unsigned changes = 0;
    if (scopes & ScopeTimestamps) changes |= ChangeTimes;
    if (scopes & ScopeClips) changes |= ChangeClips;
    if (scopes & ScopeRegions) changes |= ChangeRegions;
    return changes;
}

void Workspace::apply(std::unique_ptr<EditCommand> command)
{
    // A null command is ignored and sends no notification.
    if (!command) return;
    // The scopes are read before the command is moved into the stack.
    const unsigned scopes = command->scopes();
    runPreservingFlags([&] { undo_.push(std::move(command)); });
    // The follower is told only when times may have changed.
    if (scopes & ScopeTimestamps) follower_->transcriptChanged();
    changed(changesOf(scopes));
}

bool Workspace::editTimes(const std::string& text, const std::function<bool()>& edit)
{
    // The edit has already run by the time it is recorded, so the command goes on with pushDone.
    // Undo restores the "before" snapshot and redo restores the "after" snapshot.
    TranscriptTimes before = TranscriptTimes::of(transcript_);
    bool edited = false;
    runPreservingFlags([&] { edited = edit(); });
    // An edit that reports no change leaves the stack alone and notifies nobody.
    if (!edited) return false;
    TranscriptTimes after = TranscriptTimes::of(transcript_);
    // An edit that reports a change but leaves every time equal is not recorded either, for
    // example when the same first spoken line is chosen again.
    if (after == before) return false;
    auto command = std::make_unique<FunctionCommand>(
        text, ScopeTimestamps, [this, after] { after.restore(transcript_); },
        [this, before = std::move(before)] { before.restore(transcript_); });
    runPreservingFlags([&] { undo_.pushDone(std::move(command)); });
    follower_->transcriptChanged();
    changed(ChangeTimes);
    return true;
}

bool Workspace::undo()
{
    if (!undo_.canUndo()) return false;
    // The scopes are read before undo moves the stack's position; afterwards they would describe a
    // different command. redo does the same.
    const unsigned scopes = undo_.undoScopes();
    runPreservingFlags([&] { undo_.undo(); });
    if (scopes & ScopeTimestamps) follower_->transcriptChanged();
    changed(changesOf(scopes));
    return true;
}

bool Workspace::redo()
{
    if (!undo_.canRedo()) return false;
    const unsigned scopes = undo_.redoScopes();
    runPreservingFlags([&] { undo_.redo(); });
    if (scopes & ScopeTimestamps) follower_->transcriptChanged();
    changed(changesOf(scopes));
    return true;
}

void Workspace::transcriptReplaced()
{
    // Clearing the path here is why openPackage sets packagePath_ only after calling this method.
    packagePath_.clear();  // a package reader names it again once the rest is read
    timestamps_->clearModified();
    timestamps_->anchors = stampedAnchors(transcript_);
    timestamps_->currentLine = std::max(0, transcript_.firstSpokenLine);
    clips_.setClipsModified(false);
    regions_.setRedactionsModified(false);
    // Older commands hold snapshots of the previous transcript, so the stack starts over.
    undo_.clear();
    follower_->transcriptChanged();
    follower_->reset();
    changed(ChangeTranscript | ChangeState);
}

void Workspace::changed(unsigned changes)
{
    // Nothing is sent without a listener or with zero bits.
    if (listener_ && changes) listener_->workspaceChanged(changes);
}

Result<SyncReadResult> Workspace::openPackage(const std::filesystem::path& path, const SyncReadOptions& options)
{
    auto read = readSyncPackage(path, set_, options);
    // On failure the error is returned before any bookkeeping, so the undo stack, the flags and
    // the package path keep their values.
    if (!read) return read;
    transcriptReplaced();
    packagePath_ = path;
    packageStamp_ = read->stamp;
    return read;
}

Result<SyncWriteReport> Workspace::savePackage(const std::filesystem::path& path, SyncWriteOptions options)
{
    options.timestampsModified = timestampsModified();
    // A prompt the caller passes is kept; otherwise prompt_ is used, which may be null.
    if (!options.prompt) options.prompt = prompt_;
    // Saving back to the package that was opened: refuse rather than overwrite
    // what another program saved into it meanwhile.
    if (!options.unchangedSince && path == packagePath_)
        options.unchangedSince = packageStamp_;
    auto written = writeSyncPackage(path, set_, options);
    // On an error, or when the report says nothing was written, the result is returned as it
    // stands and every flag stays set.
    if (!written || !written->written) return written;
    markSaved(ScopeAll);
    // The path the writer reports is kept rather than the argument.
    packagePath_ = written->path;
    packageStamp_ = written->stamp;
    return written;
}

bool Workspace::changeFirstSpokenLine(int selectedWord)
{
    // Wraps the editor's command so that it becomes one undo step under this name.
    return editTimes("Change First Spoken Line", [&] { return timestamps_->changeFirstSpokenLine(selectedWord); });
}

bool Workspace::confirmClose(const CloseSaves& saves)
{
    // Cancel gives false. No gives true without saving. Yes gives true only when a save function
    // exists and it succeeds, so Yes with an empty function gives false.
    auto ask = [&](const char* question, const std::function<bool()>& save) {
        // The question goes through the relay, so with no prompt set every answer is No and the
        // close goes ahead without saving.
        Answer a = relays_->askYesNoCancel("Quillmark", question);
        if (a == Answer::Cancel) return false;
        return a == Answer::No || (save && save());
    };
    if (timestampsModified()) {
        // A transcript that came from a package goes back into it, not into
        // a separate transcript file beside it.
        const auto& save = packagePath_.empty() ? saves.saveTranscript : saves.savePackage;
        if (!ask(kUnsavedTimestampsQuestion, save)) return false;
        // Runs whether the user saved or answered No.
        relays_->setSaveStampsEnabled(false);
    }
    // Each later question is asked only if its flag is still set when that point is reached.
    if (clipsModified() && !ask(kUnsavedClipsQuestion, saves.savePackage)) return false;
    if (regionsModified() && !ask(kUnsavedRegionsQuestion, saves.savePackage)) return false;
    return true;
}

}  // namespace qm
