#pragma once
// Every command of the main window under a stable string id ("file.open",
// "view.doubleSpace", ...). Menus, key handling and tests find commands by
// id; a command without a handler stays in its menu, disabled.
#include <QAction>
#include <QHash>
#include <QMenuBar>
#include <QObject>

class QToolBar;
#include <functional>
#include <source_location>

namespace qm::gui {

struct CommandDef {
    const char* id;
    const char* menu;  ///< menu title as shown, "&" marking the mnemonic
    const char* text;  ///< item text as shown
    bool checkable = false;
};

/// The whole menu bar in order.
const std::vector<CommandDef>& commandTable();

class CommandRegistry : public QObject {
    Q_OBJECT
public:
    explicit CommandRegistry(QObject* parent = nullptr);

    /// Fills the menu bar from the table. The recent-transcripts submenu is
    /// created in the File menu before "E&xit".
    void buildMenus(QMenuBar* bar);

    /// The toolbar: text buttons bound to their commands.
    void buildToolBar(QToolBar* bar);

    QAction* action(const QString& id) const;
    /// Binds a handler; the command becomes enabled. The handler runs guarded:
    /// an exception is reported with the place of this call, never passed on to Qt.
    void bind(const QString& id, std::function<void()> handler,
              std::source_location where = std::source_location::current());
    /// Runs a command by id as if chosen from its menu; false when it is
    /// unknown or disabled.
    bool trigger(const QString& id);
    void setChecked(const QString& id, bool checked);
    bool isChecked(const QString& id) const;

    QMenu* recentMenu() const { return recentMenu_; }
    QMenu* menu(const QString& title) const { return menus_.value(title); }

private:
    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QMenu* recentMenu_ = nullptr;
};

}  // namespace qm::gui
