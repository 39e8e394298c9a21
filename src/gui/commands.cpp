/*
 * Declares every command of the main window in one table and turns each into a QAction held by
 * CommandRegistry. Each entry gives an id, a menu title (nullptr for no menu item), the text,
 * whether it is checkable, and optional keys. The constructor makes every action, disabled. bind
 * attaches a handler and its enable and check rules and enables the action. refresh re-evaluates
 * the rules of bound commands, and it runs after each handler, before each trigger and whenever a
 * menu opens. buildMenus and buildToolBar place the actions, and commandForKey serves the main
 * window's own key routing.
 */
#include "gui/commands.h"

#include <QMenu>
#include <QToolBar>
#include <exception>
#include <stdexcept>

#include "gui/report_exception.h"

namespace qm::gui {

// Built once as a static, so the CommandDef pointers the registry keeps in defs_ and keys_ stay
// valid. Table order is menu order, and a menu title is created where it first appears. Keys are
// separated by ';', as in "+;=". "&&" shows a literal ampersand in Qt action text.
const std::vector<CommandDef>& commandTable()
{
    static const std::vector<CommandDef> table = {
        {"file.open", "File", "Open", false, "Ctrl+O"},
        {"file.openUrl", "File", "Open URL"},
        {"file.openMedia", "File", "&Open Media File"},
        {"file.openXml", "File", "Open &XML Transcript"},
        {"file.findMedia", "File", "Find Media Files..."},
        {"file.save", "File", "Save", false, "Ctrl+S"},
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

        {"edit.undo", "&Edit", "&Undo", false, "Ctrl+Z"},
        {"edit.redo", "&Edit", "&Redo", false, "Ctrl+Shift+Z"},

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
        {"play.pageUp", "&Options", "&Page Up", false, "PgUp"},
        {"play.pageDown", "&Options", "P&age Down", false, "PgDown"},
        {"play.play", "&Options", "Play", false, "P"},
        {"play.jumpForwards", "&Options", "Jump Forwards", false, "F"},
        {"play.jumpBackwards", "&Options", "Jump Backwards", false, "B"},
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
        {"key.fontLarger", nullptr, "Larger Font", false, "+;="},
        {"key.fontSmaller", nullptr, "Smaller Font", false, "-"},
        {"key.switchFont", nullptr, "Switch Font", false, "X"},
        {"key.firstSpokenLine", nullptr, "Change First Spoken Line", false, "S"},
        {"key.stampLine", nullptr, "Stamp Line", false, "Ctrl+Alt+Shift+Space"},
        {"key.toggleColorQA", nullptr, "Question and Answer Colours", false, "Q", true},
    };
    return table;
}

// Pairs a command id with a reason text. The registry constructor throws if any id here is missing
// from commandTable.
const std::vector<DeferredCommand>& deferredCommands()
{
    static const std::vector<DeferredCommand> list = {
        {"file.openUrl", "media by address: a secondary feature, not specified"},
        {"file.findMedia", "the find-media dialog comes with the window's media handling"},
        {"options.switchViewMode", "view mode comes with the separate windows"},
        {"options.separateWindows", "separate windows come with the media window work"},
        {"options.presentationMode", "presentation mode comes with the media window work"},
        {"options.editMode", "marker editing: a secondary format, not specified"},
        {"options.manualTimestamping", "manual proofing comes with the timestamp editing work"},
        {"options.qualityControl", "quality control comes with the timestamp editing work"},
        {"options.caseMode", "the case viewer: a secondary format, not specified"},
        {"options.transcribeMode", "transcribe mode: a secondary feature, not specified"},
        {"options.addToDb", "the transcript database: not specified"},
        {"options.databaseManager", "the transcript database: not specified"},
        {"options.deceptionTagging", "transcript analysis: not specified"},
        {"options.preferences", "the preferences dialog comes with the timestamp editing work"},
        {"other.modifyTimestamp", "timestamp dialogs come with the timestamp editing work"},
        {"other.offsetTimestamps", "timestamp dialogs come with the timestamp editing work"},
        {"other.insertLine", "line editing comes with the timestamp editing work"},
        {"other.deleteLine", "line editing comes with the timestamp editing work"},
        {"other.modifyLineText", "line editing comes with the timestamp editing work"},
        {"other.insertMarker", "marker editing: a secondary format, not specified"},
        {"other.setPlaybackT", "playback characters come with the timestamp editing work"},
        {"other.setAnswersPlaybackT", "playback characters come with the timestamp editing work"},
        {"other.setAllPlaybackT", "playback characters come with the timestamp editing work"},
        {"case.addDeposition", "the case viewer: a secondary format, not specified"},
        {"case.rename", "the case viewer: a secondary format, not specified"},
        {"case.remove", "the case viewer: a secondary format, not specified"},
        {"case.setExhibitNumber", "the case viewer: a secondary format, not specified"},
        {"proofing.getWork", "the proofing client comes with its own work"},
        {"proofing.returnWork", "the proofing client comes with its own work"},
        {"proofing.nextJob", "the proofing client comes with its own work"},
        {"proofing.viewWork", "the proofing client comes with its own work"},
        {"proofing.changePassword", "the proofing client comes with its own work"},
        {"proofing.stopPolling", "the proofing client comes with its own work"},
        {"help.about", "the about box comes with the window's finishing work"},
        {"toolbar.advancedSearch", "searching the transcript database: not specified"},
        {"toolbar.saveManualTimestamps", "manual proofing comes with the timestamp editing work"},
        {"toolbar.returnForReexport", "the proofing client comes with its own work"},
        {"toolbar.exitProofingMode", "manual proofing comes with the timestamp editing work"},
        {"toolbar.proofingHelp", "manual proofing comes with the timestamp editing work"},
    };
    return list;
}

CommandRegistry::CommandRegistry(QObject* parent) : QObject(parent)
{
    // Every action is parented to the registry. An id listed twice throws, because actions_ and
    // defs_ are keyed by id.
    for (const CommandDef& def : commandTable()) {
        const QString id = QString::fromLatin1(def.id);
        if (actions_.contains(id)) throw std::logic_error("command listed twice: " + id.toStdString());
        auto* act = new QAction(QString::fromUtf8(def.text), this);
        act->setObjectName(id);
        act->setCheckable(def.checkable);
        // Every action starts disabled, so a command without a handler can never be triggered.
        act->setEnabled(false);
        if (def.keys) {
            // The first key becomes the shown shortcut, and every key is mapped to the def. For
            // "+;=", the menu shows "+", and both "+" and "=" find key.fontLarger through
            // commandForKey.
            const QStringList keys = QString::fromLatin1(def.keys).split(';');
            // Shown in the menu; the key routing of the main window runs it, so
            // the shortcut acts only inside an open menu.
            act->setShortcut(QKeySequence(keys.front()));
            act->setShortcutContext(Qt::WidgetShortcut);
            for (const QString& key : keys) keys_.insert(QKeySequence(key), &def);
        }
        actions_.insert(id, act);
        defs_.insert(id, &def);
        // The handler is looked up when the action fires, so binding after construction works, and
        // an unbound action does nothing. The refresh afterwards brings every enable and check
        // state up to date with what the handler changed.
        connect(act, &QAction::triggered, this, [this, id] {
            auto binding = handlers_.constFind(id);
            if (binding == handlers_.constEnd()) return;
            guarded(binding->name.c_str(), binding->handler, binding->where);
            refresh();
        });
    }
    // Runs after the loop, once every action exists, so deferred ids are checked against the
    // complete table.
    for (const DeferredCommand& d : deferredCommands())
        if (!actions_.contains(QString::fromLatin1(d.id)))
            throw std::logic_error(std::string("unknown deferred command: ") + d.id);
}

// Entries without a menu are skipped. Menus appear in the order of their titles' first appearance,
// and items follow table order.
void CommandRegistry::buildMenus(QMenuBar* bar)
{
    for (const CommandDef& def : commandTable()) {
        if (!def.menu) continue;
        QString title = QString::fromUtf8(def.menu);
        QMenu* m = menus_.value(title);
        if (!m) {
            m = bar->addMenu(title);
            menus_.insert(title, m);
            // Rules are evaluated whenever a menu is about to show.
            connect(m, &QMenu::aboutToShow, this, &CommandRegistry::refresh);
        }
        // The Recent Transcripts submenu goes between separators just before Exit, and recentMenu_
        // keeps it for filling later.
        if (QLatin1String(def.id) == QLatin1String("file.exit")) {
            m->addSeparator();
            recentMenu_ = m->addMenu(QStringLiteral("Recent Transcripts"));
            m->addSeparator();
        }
        m->addAction(actions_.value(QString::fromLatin1(def.id)));
    }
}

// Toolbar buttons are separate QActions, not the menu actions, so they can have their own labels
// and visibility.
void CommandRegistry::buildToolBar(QToolBar* bar)
{
    // Text buttons; the proofing ones show only in proofing mode.
    static const char* const ids[] = {"view.doubleSpace", "toolbar.clipListManager", "other.addClip", "toolbar.advancedSearch",
                                      "options.presentationMode", "options.separateWindows",
                                      "options.switchViewMode", "toolbar.saveManualTimestamps",
                                      "toolbar.returnForReexport", "toolbar.exitProofingMode", "toolbar.proofingHelp"};
    for (const char* id : ids) {
        // action throws for an id missing from commandTable, so a wrong id in this list fails at
        // build time.
        QAction* act = action(QString::fromLatin1(id));
        QString label = act->text();
        // Removes the mnemonic marks, e.g. "S&witch view mode" becomes "Switch view mode".
        label.remove('&');
        QAction* button = bar->addAction(label);
        button->setCheckable(act->isCheckable());
        // The enable state is copied now, and afterwards it is kept in step through the changed
        // connection below.
        button->setEnabled(act->isEnabled());
        button->setObjectName(QString("button.") + id);
        // The button runs its command and follows its state.
        connect(button, &QAction::triggered, act, [act] { act->trigger(); });
        // Each change of the command's action is copied to the button. The button's signals are
        // blocked while its check state is set, so the copy does not set off anything connected to
        // the button.
        connect(act, &QAction::changed, button, [act, button] {
            button->setEnabled(act->isEnabled());
            QSignalBlocker block(button);
            button->setChecked(act->isChecked());
        });
        // Of the toolbar.* buttons, only the clip list manager and advanced search start visible.
        // Every button without that prefix is visible.
        if (QString(id).startsWith("toolbar.") && QString(id) != "toolbar.clipListManager" &&
            QString(id) != "toolbar.advancedSearch")
            button->setVisible(false);
    }
}

// Throws std::logic_error for an id that is not in commandTable, rather than returning null.
QAction* CommandRegistry::action(const QString& id) const
{
    QAction* act = actions_.value(id);
    if (!act) throw std::logic_error("unknown command: " + id.toStdString());
    return act;
}

// Allows one handler per id, and a checkable command must have a checked rule, otherwise it
// throws. The command's name and source location are stored for guarded, which runs the handler.
// The action is enabled at once, and its rules take effect at the next refresh.
void CommandRegistry::bind(const QString& id, std::function<void()> handler, CommandRules rules,
                           std::source_location where)
{
    QAction* act = action(id);
    if (handlers_.contains(id)) throw std::logic_error("command bound twice: " + id.toStdString());
    if (act->isCheckable() && !rules.checked)
        throw std::logic_error("checkable command without a checked rule: " + id.toStdString());
    handlers_.insert(id, Binding{std::move(handler), std::move(rules), id.toStdString(), where});
    act->setEnabled(true);
}

// Refreshes first, so the enable check uses the current rules, not the state from the last
// refresh. It returns false when the command is disabled or unbound.
bool CommandRegistry::trigger(const QString& id)
{
    QAction* act = action(id);
    refresh();
    if (!act->isEnabled()) return false;
    act->trigger();
    return true;
}

bool CommandRegistry::isChecked(const QString& id) const { return action(id)->isChecked(); }

void CommandRegistry::setText(const QString& id, const QString& text) { action(id)->setText(text); }

// Only bound commands are visited, so unbound ones stay disabled. A missing enabled rule means
// enabled, and a missing checked rule means unchecked.
void CommandRegistry::refresh()
{
    for (auto it = handlers_.constBegin(); it != handlers_.constEnd(); ++it) {
        QAction* act = actions_.value(it.key());
        const CommandRules& rules = it->rules;
        bool enabled = true, checked = false;
        try {
            enabled = !rules.enabled || rules.enabled();
            checked = rules.checked && rules.checked();
        } catch (const std::exception& e) {
            ReportException(__FILE__, __LINE__, it->name.c_str(), e.what());
        }
        // States are set only when they differ, so unchanged actions emit no changed signal, and
        // the toolbar mirrors are not touched.
        if (act->isEnabled() != enabled) act->setEnabled(enabled);
        if (act->isCheckable() && act->isChecked() != checked) act->setChecked(checked);
    }
}

// Looks up the def registered for any of its keys, including the extra keys after the first.
const CommandDef* CommandRegistry::commandForKey(const QKeySequence& key) const { return keys_.value(key); }

}  // namespace qm::gui
