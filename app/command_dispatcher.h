#pragma once
// The router on the event loop: posted commands run once the current
// handler has returned to the loop, and bound actions (menu entries,
// toolbar buttons) run their command ids and show the update handlers'
// enabled, checked and text states, polled when a menu opens and at idle.
// Menus the main frame builds post their ids themselves and name each entry
// "command_<id>"; every such entry takes its state whenever its menu is
// about to show.

#include <QObject>
#include <QTimer>

#include <map>

class QAction;
class QMenu;
class CommandRouter;

class CommandDispatcher : public QObject {
public:
    explicit CommandDispatcher(CommandRouter& router, QObject* parent = nullptr);

    // The action's trigger routes the id; its state follows the id's update handler.
    void Bind(QAction* action, int id);
    // Updates the menu's bound actions whenever it is about to show.
    void WatchMenu(QMenu* menu);
    // Updates every bound action now (also done at idle).
    void UpdateAll();
    // Updates the entries named "command_<id>" of the menu now.
    void UpdateNamedEntries(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(QAction* action, int id);

    CommandRouter& m_router;
    std::map<QAction*, int> m_actions;
    QTimer m_idle;
};
