#include "gui/commands.h"

#include <QMenu>
#include <QToolBar>
#include <exception>

#include "gui/report_exception.h"

namespace qm::gui {

const std::vector<CommandDef>& commandTable()
{
    static const std::vector<CommandDef> table = {
        {"file.open", "File", "Open"},
        {"file.openUrl", "File", "Open URL"},
        {"file.openMedia", "File", "&Open Media File"},
        {"file.openXml", "File", "Open &XML Transcript"},
        {"file.findMedia", "File", "Find Media Files..."},
        {"file.save", "File", "Save"},
        {"file.saveSync", "File", "Save .Sync"},
        {"file.saveSyncAs", "File", "Save .Sync As"},
        {"file.saveAs", "File", "Save As"},
        {"file.saveAscii", "File", "Save as ASCII Format"},
        {"file.savePtf", "File", "Save as PTF && Vid"},
        {"file.exportClips", "File", "Export Clips"},
        {"file.exportSami1", "File", "Export Clips as SAMI (1-line captions)"},
        {"file.exportSami3", "File", "Export Clips as SAMI (3-line captions)"},
        {"file.exportClipSummary", "File", "Export Clip List Summary"},
        {"file.exportClipsAscii", "File", "Export Clips as ASCII"},
        {"file.exportSanctionClips", "File", "Export Clips as Sanction Clip List"},
        {"file.saveSettings", "File", "&Save Settings"},
        {"file.loadSettings", "File", "&Load Settings"},
        {"file.saveMarkers", "File", "Save Marker List"},
        {"file.loadMarkers", "File", "Load Marker List"},
        {"file.exit", "File", "E&xit"},

        {"view.doubleSpace", "&Options", "&Double Space", true},
        {"view.showTimestamps", "&Options", "Show T&ime Stamps", true},
        {"view.showPlayback", "&Options", "Show Playback", true},
        {"options.switchViewMode", "&Options", "S&witch view mode", true},
        {"view.vantrelization", "&Options", "Vantrelization", true},
        {"options.separateWindows", "&Options", "S&eparate Windows", true},
        {"options.presentationMode", "&Options", "Presentation Mode"},
        {"options.clipList", "&Options", "Clip List"},
        {"options.editMode", "&Options", "Edit Mode"},
        {"options.manualTimestamping", "&Options", "Manual Timestamping"},
        {"options.qualityControl", "&Options", "Quality Control Mode"},
        {"options.caseMode", "&Options", "Case Mode"},
        {"play.pageUp", "&Options", "&Page Up"},
        {"play.pageDown", "&Options", "P&age Down"},
        {"play.play", "&Options", "Play"},
        {"play.jumpForwards", "&Options", "Jump Forwards"},
        {"play.jumpBackwards", "&Options", "Jump Backwards"},
        {"play.nextSuppressed", "&Options", "Next Suppressed Region"},
        {"play.lastSuppressed", "&Options", "Last Suppressed Region"},
        {"options.transcribeMode", "&Options", "Transcribe Mode"},
        {"options.addToDb", "&Options", "Add to DB"},
        {"options.databaseManager", "&Options", "Database Manager"},
        {"options.deceptionTagging", "&Options", "Do Deception Tagging"},
        {"options.checkForUpdate", "&Options", "Check for Update"},
        {"timestamps.shiftUp", "&Options", "Shift Timestamps Up"},
        {"timestamps.shiftDown", "&Options", "Shift Timestamps Down"},
        {"options.preferences", "&Options", "Preferences"},

        {"pane.videoPlayer", "View", "Video Player", true},
        {"pane.searchControls", "View", "Search Controls", true},
        {"pane.transcript", "View", "Transcript", true},

        {"highlight.word", "Highlighting", "Word highlighting", true},
        {"highlight.line", "Highlighting", "Line Highlighting", true},
        {"highlight.threeLines", "Highlighting", "Highlight &3 Lines", true},
        {"highlight.none", "Highlighting", "No Highlighting", true},

        {"silence.zip", "Silence", "Toggle Zip Through Silence", true},
        {"silence.show", "Silence", "Show Silence", true},

        {"other.suppress", "Other", "S&uppress/Unsuppress Selection"},
        {"other.addClip", "Other", "Add selection to Clip List"},
        {"other.modifyTimestamp", "Other", "Modify Timestamp"},
        {"other.offsetTimestamps", "Other", "Offset Timestamps"},
        {"other.insertLine", "Other", "Insert Line (before current)"},
        {"other.deleteLine", "Other", "Delete Line"},
        {"other.modifyLineText", "Other", "Modify line text"},
        {"other.insertMarker", "Other", "Insert Marker"},
        {"other.setPlaybackT", "Other", "Set Playback to 'T'"},
        {"other.setAnswersPlaybackT", "Other", "Set A: Playback to 'T'"},
        {"other.setAllPlaybackT", "Other", "Set All Playback to T"},
        {"other.playSelectedPresentation", "Other", "Play Selected Text in Presentation Mode"},

        {"clipList.modify", "Clip List", "Modify"},
        {"case.addDeposition", "Case Viewer", "Add Deposition"},
        {"case.rename", "Case Viewer", "Rename"},
        {"case.remove", "Case Viewer", "Remove"},
        {"case.setExhibitNumber", "Case Viewer", "Set Exhibit Number"},
        {"proofing.getWork", "Proofing", "Get Work"},
        {"proofing.returnWork", "Proofing", "Return Work"},
        {"proofing.nextJob", "Proofing", "Next Job"},
        {"proofing.viewWork", "Proofing", "View Work"},
        {"proofing.changePassword", "Proofing", "Change Password"},
        {"proofing.stopPolling", "Proofing", "Stop Polling"},
        {"help.about", "Help", "&About"},

        // Toolbar buttons without a menu item of their own.
        {"toolbar.clipListManager", nullptr, "Clip List Manager"},
        {"toolbar.advancedSearch", nullptr, "Advanced Search"},
        {"toolbar.saveManualTimestamps", nullptr, "Save Manual Timestamps"},
        {"toolbar.returnForReexport", nullptr, "Return for Re-Export"},
        {"toolbar.exitProofingMode", nullptr, "Exit Proofing Mode"},
        {"toolbar.proofingHelp", nullptr, "Proofing Help"},

        // Keys without a menu item of their own.
        {"key.fontLarger", nullptr, "Larger Font"},
        {"key.fontSmaller", nullptr, "Smaller Font"},
        {"key.switchFont", nullptr, "Switch Font"},
        {"key.firstSpokenLine", nullptr, "Change First Spoken Line"},
        {"key.stampLine", nullptr, "Stamp Line"},
        {"key.toggleColorQA", nullptr, "Question and Answer Colours"},
    };
    return table;
}

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent)
{
    for (const CommandDef& def : commandTable()) {
        auto* act = new QAction(QString::fromUtf8(def.text), this);
        act->setObjectName(QString::fromLatin1(def.id));
        act->setCheckable(def.checkable);
        act->setEnabled(false);
        actions_.insert(QString::fromLatin1(def.id), act);
    }
}

void CommandRegistry::buildMenus(QMenuBar* bar)
{
    for (const CommandDef& def : commandTable()) {
        if (!def.menu) continue;
        QString title = QString::fromUtf8(def.menu);
        QMenu* m = menus_.value(title);
        if (!m) {
            m = bar->addMenu(title);
            menus_.insert(title, m);
        }
        if (QLatin1String(def.id) == QLatin1String("file.exit")) {
            m->addSeparator();
            recentMenu_ = m->addMenu(QStringLiteral("Recent Transcripts"));
            m->addSeparator();
        }
        m->addAction(actions_.value(QString::fromLatin1(def.id)));
    }
}

void CommandRegistry::buildToolBar(QToolBar* bar)
{
    // Text buttons; the proofing ones show only in proofing mode.
    static const char* const ids[] = {"view.doubleSpace", "toolbar.clipListManager", "other.addClip", "toolbar.advancedSearch",
                                      "options.presentationMode", "options.separateWindows",
                                      "options.switchViewMode", "toolbar.saveManualTimestamps",
                                      "toolbar.returnForReexport", "toolbar.exitProofingMode", "toolbar.proofingHelp"};
    for (const char* id : ids) {
        QAction* act = actions_.value(QString::fromLatin1(id));
        QString label = act->text();
        label.remove('&');
        QAction* button = bar->addAction(label);
        button->setCheckable(act->isCheckable());
        button->setEnabled(act->isEnabled());
        button->setObjectName(QString("button.") + id);
        // The button runs its command and follows its state.
        connect(button, &QAction::triggered, act, [act] { act->trigger(); });
        connect(act, &QAction::changed, button, [act, button] {
            button->setEnabled(act->isEnabled());
            QSignalBlocker block(button);
            button->setChecked(act->isChecked());
        });
        if (QString(id).startsWith("toolbar.") && QString(id) != "toolbar.clipListManager" &&
            QString(id) != "toolbar.advancedSearch")
            button->setVisible(false);
    }
}

QAction* CommandRegistry::action(const QString& id) const { return actions_.value(id); }

void CommandRegistry::bind(const QString& id, std::function<void()> handler)
{
    QAction* act = actions_.value(id);
    if (!act) return;
    act->setEnabled(true);
    std::string where = id.toStdString();
    connect(act, &QAction::triggered, this, [handler = std::move(handler), where] {
        try {
            handler();
        } catch (const std::exception& e) {
            ReportException(where, e.what());
        } catch (...) {
            ReportException(where, "unknown exception");
        }
    });
}

bool CommandRegistry::trigger(const QString& id)
{
    QAction* act = actions_.value(id);
    if (!act || !act->isEnabled()) return false;
    act->trigger();
    return true;
}

void CommandRegistry::setChecked(const QString& id, bool checked)
{
    // Handlers run on triggered(), which setChecked does not emit.
    if (QAction* act = actions_.value(id)) act->setChecked(checked);
}

bool CommandRegistry::isChecked(const QString& id) const
{
    QAction* act = actions_.value(id);
    return act && act->isChecked();
}

}  // namespace qm::gui
