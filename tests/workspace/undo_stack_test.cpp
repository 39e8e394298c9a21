// The undo stack: commands done and undone in order, and the saved positions
// per part of the working set that the modified flags follow.
#include <gtest/gtest.h>

#include "workspace/undo_stack.h"

namespace qm {
namespace {

/// A command that adds `amount` to a counter.
std::unique_ptr<EditCommand> add(int& counter, int amount, unsigned scopes, std::string text = "Add")
{
    return std::make_unique<FunctionCommand>(
        std::move(text), scopes, [&counter, amount] { counter += amount; }, [&counter, amount] { counter -= amount; });
}

TEST(UndoStack, UndoAndRedoRunTheCommandsInOrder)
{
    UndoStack stack;
    int value = 0;
    stack.push(add(value, 1, ScopeClips, "One"));
    stack.push(add(value, 10, ScopeClips, "Ten"));
    EXPECT_EQ(value, 11);
    EXPECT_EQ(stack.undoText(), "Ten");
    EXPECT_TRUE(stack.undo());
    EXPECT_EQ(value, 1);
    EXPECT_EQ(stack.redoText(), "Ten");
    EXPECT_TRUE(stack.undo());
    EXPECT_FALSE(stack.undo());
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(stack.redo());
    EXPECT_EQ(value, 1);

    // A new command drops what could be redone.
    stack.push(add(value, 100, ScopeClips));
    EXPECT_FALSE(stack.canRedo());
    EXPECT_EQ(value, 101);
    EXPECT_EQ(stack.count(), 2u);
}

TEST(UndoStack, ModifiedFollowsUndoBackToTheSavedPositionOfEachPart)
{
    UndoStack stack;
    int clips = 0, regions = 0;
    stack.push(add(clips, 1, ScopeClips));
    stack.setClean(ScopeAll);  // saved here
    EXPECT_FALSE(stack.modified(ScopeClips));

    stack.push(add(regions, 1, ScopeRegions));
    EXPECT_TRUE(stack.modified(ScopeRegions));
    EXPECT_FALSE(stack.modified(ScopeClips));  // a region change leaves the clips saved
    stack.undo();
    EXPECT_FALSE(stack.modified(ScopeRegions));

    // Undoing past the save modifies again; redoing back to it does not.
    stack.undo();
    EXPECT_TRUE(stack.modified(ScopeClips));
    stack.redo();
    EXPECT_FALSE(stack.modified(ScopeClips));

    // A saved position whose commands were dropped can never come back.
    stack.undo();
    stack.push(add(clips, 5, ScopeClips));
    stack.undo();
    EXPECT_TRUE(stack.modified(ScopeClips));
    EXPECT_FALSE(stack.modified(ScopeTimestamps));
}

TEST(UndoStack, TheOldestCommandsGoPastTheLimit)
{
    UndoStack stack(2);
    int value = 0;
    stack.setClean(ScopeClips);
    for (int i = 0; i < 3; ++i) stack.push(add(value, 1, ScopeClips));
    EXPECT_EQ(stack.count(), 2u);
    while (stack.undo()) {
    }
    EXPECT_EQ(value, 1);  // the first edit can no longer be taken back
    EXPECT_TRUE(stack.modified(ScopeClips));
}

}  // namespace
}  // namespace qm
