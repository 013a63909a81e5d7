#pragma once
// The router on the event loop: posted commands run once the current
// handler has returned to the loop. Menus the main frame builds post their
// ids themselves and name each entry "command_<id>"; every such entry takes
// its update handler's enabled, checked and text state whenever its menu is
// about to show.

#include <QObject>

class QAction;
class QMenu;
class CommandRouter;

class CommandDispatcher : public QObject {
public:
    explicit CommandDispatcher(CommandRouter& router, QObject* parent = nullptr);

    // Updates the entries named "command_<id>" of the menu now.
    void UpdateNamedEntries(QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(QAction* action, int id);

    CommandRouter& m_router;
};
