#include "ui/subclass_wnd.h"

#include <QEvent>

#include <unordered_map>

namespace {

// Widget -> the hook made last on it (the head of its chain). GUI thread only.
std::unordered_map<const QObject*, utSubclassWnd*>& hookMap()
{
    static std::unordered_map<const QObject*, utSubclassWnd*> map;
    return map;
}

}  // namespace

utSubclassWnd::~utSubclassWnd()
{
    if (m_hooked != nullptr) {
        unhook(true);
    }
}

utSubclassWnd* utSubclassWnd::HeadHook(const QObject* window)
{
    const auto found = hookMap().find(window);
    return found == hookMap().end() ? nullptr : found->second;
}

bool utSubclassWnd::HookWindow(QObject* window)
{
    if (m_hooked != nullptr) {
        // Hooked twice, the chain would loop through this hook.
        unhook(true);
    }
    if (window == nullptr) {
        return true;
    }
    utSubclassWnd*& head = hookMap()[window];
    m_next = head;
    head = this;
    m_hooked = window;
    window->installEventFilter(this);
    // The widget's end unhooks all of its hooks; the first hook to hear of it
    // does it for the others.
    m_destroyedConnection = connect(window, &QObject::destroyed, this, &utSubclassWnd::windowDestroyed);
    return true;
}

void utSubclassWnd::unhook(bool windowAlive)
{
    QObject* window = m_hooked;
    auto found = hookMap().find(window);
    if (found != hookMap().end()) {
        if (found->second == this) {
            if (m_next != nullptr) {
                found->second = m_next;
            } else {
                hookMap().erase(found);
            }
        } else {
            utSubclassWnd* before = found->second;
            while (before != nullptr && before->m_next != this) {
                before = before->m_next;
            }
            if (before != nullptr) {
                before->m_next = m_next;
            }
        }
    }
    disconnect(m_destroyedConnection);
    if (windowAlive) {
        window->removeEventFilter(this);
    }
    m_hooked = nullptr;
    m_next = nullptr;
}

void utSubclassWnd::windowDestroyed(QObject* window)
{
    // The widget is going: Qt drops its filters itself.
    while (utSubclassWnd* head = HeadHook(window)) {
        head->unhook(false);
    }
}

bool utSubclassWnd::WindowProc(QEvent*)
{
    return false;
}

bool utSubclassWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hooked && m_hooked != nullptr) {
        return WindowProc(event);
    }
    return QObject::eventFilter(watched, event);
}
