#pragma once
// The router on the event loop: posted commands run once the current
// handler has returned to the loop, and bound actions (menu entries,
// toolbar buttons) run their command ids and show the update handlers'
// enabled, checked and text states, polled when a menu opens and at idle.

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

private:
    void update(QAction* action, int id);

    CommandRouter& m_router;
    std::map<QAction*, int> m_actions;
    QTimer m_idle;
};
