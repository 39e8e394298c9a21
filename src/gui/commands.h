#pragma once
// Every command of the main window under a stable string id ("file.open",
// "view.doubleSpace", ...), with its menu text, its keys, and the rules that
// say when it is enabled and when it shows a check mark. Menus, the toolbar,
// the key routing of the main window and tests reach commands by id only.
// A command without a handler must be on the list of deferred commands; it
// stays in its menu, disabled.
#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMenuBar>
#include <QObject>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

class QToolBar;

namespace qm::gui {

struct CommandDef {
    const char* id;
    const char* menu;  ///< menu title as shown, "&" marking the mnemonic; null: no menu item
    const char* text;  ///< item text as shown
    bool checkable = false;
    /// Keys that run the command, ";"-separated ("+;="); the first is shown in the menu.
    const char* keys = nullptr;
    /// The key still reaches the focused widget after the command ran.
    bool keyPassesOn = false;
};

/// The whole menu bar in order, then the toolbar buttons and keys without a menu item.
const std::vector<CommandDef>& commandTable();

/// A command left for later and why; it stays disabled.
struct DeferredCommand {
    const char* id;
    const char* reason;
};
const std::vector<DeferredCommand>& deferredCommands();

/// When a command may run and when it shows a check mark; evaluated from the
/// workspace's and the window's state each time the menus or the toolbar may
/// show it. No `enabled` rule: always enabled.
struct CommandRules {
    std::function<bool()> enabled;
    std::function<bool()> checked;
};

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    explicit CommandRegistry(QObject* parent = nullptr);

    /// Fills the menu bar from the table. The recent-transcripts submenu is
    /// created in the File menu before "E&xit".
    void buildMenus(QMenuBar* bar);

    /// The toolbar: text buttons bound to their commands.
    void buildToolBar(QToolBar* bar);

    /// The action of a command; throws std::logic_error for an unknown id.
    QAction* action(const QString& id) const;
    /// Binds a handler and its rules. The handler runs guarded: an exception
    /// is reported with the place of this call, never passed on to Qt. An unknown id, a second binding,
    /// or a checkable command without a `checked` rule throw std::logic_error:
    /// the window does not start with a broken command table.
    void bind(const QString& id, std::function<void()> handler, CommandRules rules = {},
              std::source_location where = std::source_location::current());
    bool isBound(const QString& id) const { return handlers_.contains(id); }
    /// Runs a command by id as if chosen from its menu; false when it is disabled.
    bool trigger(const QString& id);
    bool isChecked(const QString& id) const;
    /// The menu text of a command changes (e.g. "Undo Add Clip").
    void setText(const QString& id, const QString& text);

    /// Evaluates every rule and updates the actions (enabled, checked).
    void refresh();

    /// The command a key runs, or null; `passesOn` tells whether the key
    /// should still reach the focused widget.
    const CommandDef* commandForKey(const QKeySequence& key) const;

    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* menu(const QString& title) const { return menus_.value(title); }

private:
    struct Binding {
        std::function<void()> handler;
        CommandRules rules;
        std::string name;             ///< the id, for reports
        std::source_location where;   ///< where the handler was bound, for reports
    };
    QHash<QString, QAction*> actions_;
    QHash<QString, Binding> handlers_;
    QHash<QString, const CommandDef*> defs_;
    QHash<QKeySequence, const CommandDef*> keys_;
    QHash<QString, QMenu*> menus_;
    QMenu* recentMenu_ = nullptr;
};

}  // namespace qm::gui
