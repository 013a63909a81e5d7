#include "app/command_dispatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>

#include "app/command_router.h"

namespace {
// How often idle updates poll the bound actions.
constexpr int kIdleUpdateMs = 200;
}  // namespace

CommandDispatcher::CommandDispatcher(CommandRouter& router, QObject* parent) : QObject(parent), m_router(router)
{
    m_router.SetWakeUp([this] { QTimer::singleShot(0, this, [this] { m_router.RunPosted(); }); });
    m_idle.setInterval(kIdleUpdateMs);
    connect(&m_idle, &QTimer::timeout, this, &CommandDispatcher::UpdateAll);
    m_idle.start();
    // Menus are rebuilt when the frame changes layout: watch them all.
    QCoreApplication::instance()->installEventFilter(this);
}

bool CommandDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            UpdateNamedEntries(menu);
        }
    }
    return QObject::eventFilter(watched, event);
}

void CommandDispatcher::UpdateNamedEntries(QMenu* menu)
{
    static const QString prefix = QStringLiteral("command_");
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (!name.startsWith(prefix)) {
            continue;
        }
        bool ok = false;
        const int id = name.mid(prefix.size()).toInt(&ok);
        if (ok) {
            update(action, id);
        }
    }
}

void CommandDispatcher::Bind(QAction* action, int id)
{
    m_actions[action] = id;
    connect(action, &QAction::triggered, this, [this, id] { m_router.Route(id); });
    connect(action, &QObject::destroyed, this, [this, action] { m_actions.erase(action); });
    update(action, id);
}

void CommandDispatcher::WatchMenu(QMenu* menu)
{
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions()) {
            const auto found = m_actions.find(action);
            if (found != m_actions.end()) {
                update(action, found->second);
            }
        }
    });
}

void CommandDispatcher::UpdateAll()
{
    for (const auto& [action, id] : m_actions) {
        update(action, id);
    }
}

void CommandDispatcher::update(QAction* action, int id)
{
    const CommandState state = m_router.Update(id);
    action->setEnabled(state.enabled);
    if (action->isCheckable() || state.checked) {
        action->setCheckable(true);
        action->setChecked(state.checked);
    }
    if (state.text) {
        action->setText(QString::fromStdString(*state.text));
    }
}
