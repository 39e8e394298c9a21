// The main window's clip, suppression and clip export commands; the work is
// done by the ClipController and the core it drives.
#include "gui/clips/clip_controller.h"
#include "gui/player_dlg.h"
#include "gui/transcript_display.h"

namespace qm::gui {

void CPlayerDlg::bindClipCommands()
{
    // The controller lives as long as the window. The handlers below capture c, a reference to it,
    // and exportIdle reads clipController_, so both need it to stay set.
    clipController_ = std::make_unique<ClipController>(*this);
    ClipController& c = *clipController_;
    // Each clip or suppression change goes on the workspace's undo stack as done.
    c.setEditRecorder([this](RecordedEdit edit) {
        // Maps the controller's scope bits onto the workspace's one by one; an edit that touches
        // both clips and regions gets both scopes.
        unsigned scopes = ((edit.scopes & RecordedEdit::Clips) ? unsigned(ScopeClips) : 0u) |
                          ((edit.scopes & RecordedEdit::Regions) ? unsigned(ScopeRegions) : 0u);
        workspace_.undoStack().pushDone(
            std::make_unique<FunctionCommand>(edit.text, scopes, std::move(edit.redo), std::move(edit.undo)));
        workspace_.changed(ChangeState);
    });
    const auto hasTranscript = [this] { return workspace_.hasTranscript(); };
    const auto hasClips = [this] { return clips_.clipCount() > 0; };
    const auto clipSelected = [this] { return clips_.selectedClip() >= 0; };
    // Exports need clips and no export already running. The exportFinished connection below
    // refreshes the commands, so they are re-enabled once an export ends.
    const auto exportIdle = [this, hasClips] { return hasClips() && !clipController_->exportRunning(); };

    commands_.bind("other.addClip", [&c] { c.addClipFromSelection(); }, {hasTranscript});
    commands_.bind("other.suppress", [&c] { c.toggleSuppressSelection(); }, {hasTranscript});
    commands_.bind("other.playSelectedPresentation", [&c] { c.autoClip(); }, {hasTranscript});
    commands_.bind("clipList.modify", [&c] { c.modifyClip(); }, {clipSelected});
    // One toggle serves both the options menu item and the toolbar button, each bound under its
    // own id.
    auto togglePane = [&c] { c.showPane(!c.paneShown()); };
    commands_.bind("options.clipList", togglePane);
    commands_.bind("toolbar.clipListManager", togglePane);
    commands_.bind("file.exportClips", [&c] { c.exportClips(); }, {exportIdle});
    commands_.bind("file.exportSami1", [&c] { c.exportClipsAsSami(false); }, {exportIdle});
    commands_.bind("file.exportSami3", [&c] { c.exportClipsAsSami(true); }, {exportIdle});
    commands_.bind("file.exportClipSummary", [&c] { c.exportClipListSummary(); }, {hasTranscript});
    commands_.bind("file.exportClipsAscii", [&c] { c.exportClipsAsAscii(); }, {exportIdle});
    // The sanction list export only needs clips, so it stays enabled while another export runs.
    commands_.bind("file.exportSanctionClips", [&c] { c.exportSanctionClipList(); }, {hasClips});
    connect(&c, &ClipController::exportFinished, this, [this] { commands_.refresh(); });
}

}  // namespace qm::gui
