/*
 * Ties the router to Qt's event loop: the wake-up arms a zero-delay timer whose callback drains
 * the posted ids. An application-wide event filter notices menus as they show and copies the
 * router's answer for each named entry onto its action.
 */
#include "app/command_dispatcher.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include "app/command_router.h"

CommandDispatcher::CommandDispatcher(CommandRouter& router, QObject* parent) : QObject(parent), m_router(router)
{
    m_router.SetWakeUp([this] { QTimer::singleShot(0, this, [this] { m_router.RunPosted(); }); });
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
    // The base class answers false, so the show event still reaches the menu.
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
        // A name such as command_12x fails the conversion, and its entry keeps its present state.
        if (ok) {
            update(action, id);
        }
    }
}

void CommandDispatcher::update(QAction* action, int id)
{
    const CommandState state = m_router.Update(id);
    action->setEnabled(state.enabled);
    // Once checked, an entry stays checkable, so a later unchecked state can clear its mark.
    if (action->isCheckable() || state.checked) {
        action->setCheckable(true);
        action->setChecked(state.checked);
    }
    if (state.text) {
        action->setText(QString::fromStdString(*state.text));
    }
}
