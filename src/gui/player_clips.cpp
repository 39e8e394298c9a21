// The main window's clip, suppression and clip export commands; the work is
// done by the ClipController and the core it drives.
#include "gui/clips/clip_controller.h"
#include "gui/player_dlg.h"

namespace qm::gui {

void CPlayerDlg::bindClipCommands()
{
    clipController_ = std::make_unique<ClipController>(*this);
    ClipController& c = *clipController_;
    commands_.bind("other.addClip", [&c] { c.addClipFromSelection(); });
    commands_.bind("other.suppress", [&c] { c.toggleSuppressSelection(); });
    commands_.bind("other.playSelectedPresentation", [&c] { c.autoClip(); });
    commands_.bind("clipList.modify", [&c] { c.modifyClip(); });
    auto togglePane = [this, &c] {
        c.showPane(!c.paneShown());
        commands_.setChecked("options.clipList", c.paneShown());
    };
    commands_.bind("options.clipList", togglePane);
    commands_.bind("toolbar.clipListManager", togglePane);
    commands_.bind("file.exportClips", [&c] { c.exportClips(); });
    commands_.bind("file.exportSami1", [&c] { c.exportClipsAsSami(false); });
    commands_.bind("file.exportSami3", [&c] { c.exportClipsAsSami(true); });
    commands_.bind("file.exportClipSummary", [&c] { c.exportClipListSummary(); });
    commands_.bind("file.exportClipsAscii", [&c] { c.exportClipsAsAscii(); });
    commands_.bind("file.exportSanctionClips", [&c] { c.exportSanctionClipList(); });
}

}  // namespace qm::gui
