#pragma once
// Lets an object that is not a widget see and answer the events of any
// widget without deriving from the widget's class. Several hooks can be
// stacked on one widget; they are its event filters, so the hook made last
// sees each event first, and a hook passes an event on by answering false
// (the next hook, and at last the widget itself, then gets it). A hook is
// unhooked when it is hooked to nothing, when it is deleted, or, together
// with every other hook of the widget, when the widget is destroyed.

#include <QMetaObject>
#include <QObject>

class QEvent;

class utSubclassWnd : public QObject {
public:
    utSubclassWnd() = default;
    ~utSubclassWnd() override;
    utSubclassWnd(const utSubclassWnd&) = delete;
    utSubclassWnd& operator=(const utSubclassWnd&) = delete;

    // Hooks the widget (any object), leaving a widget hooked before first;
    // null unhooks. True.
    virtual bool HookWindow(QObject* window);

    bool IsHooked() const { return m_hooked != nullptr; }
    QObject* HookedWindow() const { return m_hooked; }
    // The hook of the same widget made before this one, or null.
    utSubclassWnd* NextHook() const { return m_next; }
    // The hook that sees the widget's events first, or null.
    static utSubclassWnd* HeadHook(const QObject* window);

protected:
    // An event of the hooked widget: true when this hook has handled it and
    // nobody else shall see it. The default passes it on.
    virtual bool WindowProc(QEvent* event);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void unhook(bool windowAlive);
    static void windowDestroyed(QObject* window);

    QObject* m_hooked = nullptr;
    utSubclassWnd* m_next = nullptr;
    QMetaObject::Connection m_destroyedConnection;
};
