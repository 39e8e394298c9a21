#pragma once
/// The undo stack of the working set: every edit the user can take back is an
/// EditCommand that does and undoes itself against the objects it was made
/// for. The stack keeps, per part of the working set, the position at which
/// that part was last saved, so "modified" follows undo and redo: undoing
/// every change made since a save makes the part unmodified again.
///
/// Main thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm {

/// The parts of the working set an edit can change; a command names a set of them.
enum EditScope : unsigned {
    ScopeTimestamps = 1u << 0,  ///< line and word times, playback characters, line texts
    ScopeClips = 1u << 1,
    ScopeRegions = 1u << 2,
    ScopeAll = ScopeTimestamps | ScopeClips | ScopeRegions,
};

class EditCommand {
public:
    virtual ~EditCommand() = default;
    /// What the menu shows after "Undo " / "Redo ", e.g. "Add Clip".
    virtual std::string text() const = 0;
    /// EditScope bits this command changes.
    virtual unsigned scopes() const = 0;
    /// Applies the edit; called once when the command is pushed and again on each redo.
    virtual void redo() = 0;
    /// Takes the edit back exactly.
    virtual void undo() = 0;
};

/// A command made of two functions, for edits whose undo is easiest said inline.
class FunctionCommand final : public EditCommand {
public:
    FunctionCommand(std::string text, unsigned scopes, std::function<void()> redo, std::function<void()> undo)
        : text_(std::move(text)), scopes_(scopes), redo_(std::move(redo)), undo_(std::move(undo))
    {
    }
    std::string text() const override { return text_; }
    unsigned scopes() const override { return scopes_; }
    void redo() override { redo_(); }
    void undo() override { undo_(); }

private:
    std::string text_;
    unsigned scopes_;
    std::function<void()> redo_;
    std::function<void()> undo_;
};

class UndoStack {
public:
    /// At most this many commands are kept; the oldest go first.
    explicit UndoStack(std::size_t limit = 200);

    /// Runs the command (redo) and records it; drops what could be redone.
    void push(std::unique_ptr<EditCommand> command);
    /// Records a command whose edit has already been made.
    void pushDone(std::unique_ptr<EditCommand> command);

    bool canUndo() const { return index_ > 0; }
    bool canRedo() const { return index_ < commands_.size(); }
    /// False when there was nothing to undo or redo.
    bool undo();
    bool redo();
    std::string undoText() const;  ///< text of the command undo would take back; empty when none
    std::string redoText() const;
    unsigned undoScopes() const;  ///< EditScope bits of the command undo would take back; 0 when none
    unsigned redoScopes() const;
    std::size_t count() const { return commands_.size(); }
    std::size_t index() const { return index_; }

    /// The parts in `scopes` are saved as they are now.
    void setClean(unsigned scopes);
    /// Whether a part changed through the stack since it was last saved: some
    /// command between the saved position and now touches it, or the saved
    /// position can no longer be reached.
    bool modified(EditScope scope) const;

    /// Forgets every command (a new transcript was loaded); everything is clean.
    void clear();

    /// Called after every change of the stack (push, undo, redo, clean, clear).
    void setChangedCallback(std::function<void()> callback) { changed_ = std::move(callback); }

private:
    static constexpr std::ptrdiff_t kUnreachable = -1;
    static int scopeSlot(EditScope scope);
    void record(std::unique_ptr<EditCommand> command);
    /// Whether a command in [from, to) changes `scope`.
    bool touches(std::size_t from, std::size_t to, EditScope scope) const;
    void notify();

    std::vector<std::unique_ptr<EditCommand>> commands_;
    std::size_t index_ = 0;  ///< commands_[0, index_) are done
    std::size_t limit_;
    std::ptrdiff_t clean_[3] = {0, 0, 0};  ///< per scope: the saved position, or kUnreachable
    std::function<void()> changed_;
};

}  // namespace qm
