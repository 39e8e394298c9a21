/*
 * A vector of commands, split by index_ into done and redoable ones, plus a saved position for
 * each scope. record drops the redo tail, appends and enforces the limit, moving each saved
 * position so that modified() can scan the commands between it and index_.
 */
#include "workspace/undo_stack.h"

#include <algorithm>

namespace qm {

// A limit of 0 becomes 1.
UndoStack::UndoStack(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

int UndoStack::scopeSlot(EditScope scope)
{
    switch (scope) {
    case ScopeTimestamps: return 0;
    case ScopeClips: return 1;
    case ScopeRegions: return 2;
    // Maps each single scope bit to its slot in clean_; any other value uses slot 0.
    default: return 0;
    }
}

void UndoStack::push(std::unique_ptr<EditCommand> command)
{
    if (!command) return;
    command->redo();
    record(std::move(command));
}

void UndoStack::pushDone(std::unique_ptr<EditCommand> command)
{
    if (!command) return;
    record(std::move(command));
}

void UndoStack::record(std::unique_ptr<EditCommand> command)
{
    // A saved position among the dropped redo commands can never come back,
    // unless none of the dropped commands before it touched that part.
    for (EditScope s : {ScopeTimestamps, ScopeClips, ScopeRegions}) {
        auto& clean = clean_[scopeSlot(s)];
        // A saved position past index_ lies in the dropped tail. If none of the commands from
        // index_ up to it touched the scope, the state at index_ equals the saved one.
        if (clean > std::ptrdiff_t(index_)) clean = touches(index_, std::size_t(clean), s) ? kUnreachable : std::ptrdiff_t(index_);
    }
    commands_.erase(commands_.begin() + std::ptrdiff_t(index_), commands_.end());
    commands_.push_back(std::move(command));
    ++index_;
    if (commands_.size() > limit_) {
        for (EditScope s : {ScopeTimestamps, ScopeClips, ScopeRegions}) {
            auto& clean = clean_[scopeSlot(s)];
            // Dropping the oldest command shifts positions down by one. A saved position of 0
            // becomes unreachable only when that command touched the scope.
            if (clean > 0) --clean;
            else if (clean == 0 && touches(0, 1, s)) clean = kUnreachable;
        }
        commands_.erase(commands_.begin());
        --index_;
    }
    notify();
}

bool UndoStack::undo()
{
    if (!canUndo()) return false;
    commands_[index_ - 1]->undo();
    --index_;
    notify();
    return true;
}

bool UndoStack::redo()
{
    if (!canRedo()) return false;
    commands_[index_]->redo();
    ++index_;
    notify();
    return true;
}

std::string UndoStack::undoText() const { return canUndo() ? commands_[index_ - 1]->text() : std::string(); }

std::string UndoStack::redoText() const { return canRedo() ? commands_[index_]->text() : std::string(); }

unsigned UndoStack::undoScopes() const { return canUndo() ? commands_[index_ - 1]->scopes() : 0u; }

unsigned UndoStack::redoScopes() const { return canRedo() ? commands_[index_]->scopes() : 0u; }

void UndoStack::setClean(unsigned scopes)
{
    for (EditScope s : {ScopeTimestamps, ScopeClips, ScopeRegions})
        if (scopes & s) clean_[scopeSlot(s)] = std::ptrdiff_t(index_);
    notify();
}

bool UndoStack::modified(EditScope scope) const
{
    const std::ptrdiff_t clean = clean_[scopeSlot(scope)];
    if (clean == kUnreachable) return true;
    // The saved position may lie ahead of or behind index_, so the range is ordered before the
    // scan.
    const auto [from, to] = std::minmax(std::size_t(clean), index_);
    return touches(from, to, scope);
}

bool UndoStack::touches(std::size_t from, std::size_t to, EditScope scope) const
{
    for (std::size_t i = from; i < to && i < commands_.size(); ++i)
        if (commands_[i]->scopes() & scope) return true;
    return false;
}

void UndoStack::clear()
{
    commands_.clear();
    index_ = 0;
    for (auto& clean : clean_) clean = 0;
    notify();
}

void UndoStack::notify()
{
    if (changed_) changed_();
}

}  // namespace qm
