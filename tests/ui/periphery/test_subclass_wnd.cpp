/*
 * Checks the chain of event hooks on a widget by sending it a private probe event and reading back
 * who saw it. Hooks and widget write their names into one shared log in the order in which the
 * probe reaches them, so a single list shows both the order and where the event stopped. The chain
 * is also walked from its head and compared with that order. The tests then change it by
 * unhooking, hooking again and destroying either side, and probe once more after most of these
 * changes.
 */
#include "ui/subclass_wnd.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/main_wnd_placement.h"
#include "support/temp_dir.h"

namespace {

// Lies above QEvent::User (1000 + 43 = 1043), the range Qt leaves to applications, so Qt's own
// events do not end up in the log.
const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::User + 43);

using Log = std::vector<std::string>;

// Logs each probe it sees; eats it when told to.
class ProbeHook : public utSubclassWnd {
public:
    // The log is held by reference and must outlive the hook.
    ProbeHook(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    bool eats = false;

protected:
    bool WindowProc(QEvent* event) override
    {
        if (event->type() == kProbe) {
            // Logged before the decision to eat it, so a hook that stops the probe still appears
            // as the last name.
            m_log.push_back(m_name);
            if (eats) {
                return true;
            }
        }
        // The base class passes the event on; returning true without this call ends its way here.
        return utSubclassWnd::WindowProc(event);
    }

private:
    std::string m_name;
    Log& m_log;
};

class ProbeWidget : public QWidget {
public:
    explicit ProbeWidget(Log& log) : m_log(log) {}

protected:
    bool event(QEvent* event) override
    {
        // The probe is answered here and not handed to QWidget, so "widget" in the log means it
        // came through the whole chain.
        if (event->type() == kProbe) {
            m_log.push_back("widget");
            return true;
        }
        return QWidget::event(event);
    }

private:
    Log& m_log;
};

// Clears the log first, so the result covers this one event. sendEvent delivers directly and
// returns when the handling is over, so the list is complete by then. The log passed in must be
// the one the hooks write to.
Log probe(QObject* target, Log& log)
{
    log.clear();
    QEvent event(kProbe);
    QCoreApplication::sendEvent(target, &event);
    return log;
}

// The chain of a widget from the head down.
std::vector<const utSubclassWnd*> chainOf(const QObject* window)
{
    std::vector<const utSubclassWnd*> chain;
    for (const utSubclassWnd* hook = utSubclassWnd::HeadHook(window); hook != nullptr; hook = hook->NextHook()) {
        chain.push_back(hook);
    }
    return chain;
}

}  // namespace

TEST(SubclassWnd, TheLaterHookSeesEachEventFirstAndPassingOnReachesTheWidget)
{
    Log log;
    ProbeWidget widget(log);
    ProbeHook earlier("earlier", log);
    ProbeHook later("later", log);
    ASSERT_TRUE(earlier.HookWindow(&widget));
    ASSERT_TRUE(later.HookWindow(&widget));
    EXPECT_EQ(chainOf(&widget), (std::vector<const utSubclassWnd*>{&later, &earlier}));
    EXPECT_EQ(probe(&widget, log), (Log{"later", "earlier", "widget"}));

    // A hook that answers keeps the event from those below it.
    later.eats = true;
    EXPECT_EQ(probe(&widget, log), (Log{"later"}));
    later.eats = false;
    earlier.eats = true;
    EXPECT_EQ(probe(&widget, log), (Log{"later", "earlier"}));
}

TEST(SubclassWnd, UnhookingFromTheHeadOrTheMiddleKeepsTheOthersWorking)
{
    Log log;
    ProbeWidget widget(log);
    ProbeHook first("first", log), second("second", log), third("third", log);
    first.HookWindow(&widget);
    second.HookWindow(&widget);
    third.HookWindow(&widget);

    // From the middle.
    second.HookWindow(nullptr);
    // Hooking to null is the way to unhook. The hook must also forget its neighbour, or it would
    // point into a chain it has left.
    EXPECT_FALSE(second.IsHooked());
    EXPECT_EQ(second.NextHook(), nullptr);
    EXPECT_EQ(chainOf(&widget), (std::vector<const utSubclassWnd*>{&third, &first}));
    EXPECT_EQ(probe(&widget, log), (Log{"third", "first", "widget"}));

    // The earlier one, below the head: the later keeps working alone.
    first.HookWindow(nullptr);
    EXPECT_EQ(chainOf(&widget), (std::vector<const utSubclassWnd*>{&third}));
    EXPECT_EQ(probe(&widget, log), (Log{"third", "widget"}));

    // The head, last of all: the widget is left as it was.
    third.HookWindow(nullptr);
    EXPECT_EQ(utSubclassWnd::HeadHook(&widget), nullptr);
    EXPECT_EQ(probe(&widget, log), (Log{"widget"}));

    // Hooked again, a hook goes back on top.
    first.HookWindow(&widget);
    third.HookWindow(&widget);
    // Already hooked at this point, so it must move and not appear twice: the chain goes from
    // first, to third over first, to first over third.
    first.HookWindow(&widget);
    EXPECT_EQ(chainOf(&widget), (std::vector<const utSubclassWnd*>{&first, &third}));
    EXPECT_EQ(probe(&widget, log), (Log{"first", "third", "widget"}));
}

TEST(SubclassWnd, DestroyingTheWidgetUnhooksEveryHookAndDeletingThemAfterIsHarmless)
{
    Log log;
    auto earlier = std::make_unique<ProbeHook>("earlier", log);
    auto later = std::make_unique<ProbeHook>("later", log);
    auto widget = std::make_unique<ProbeWidget>(log);
    // Noted while the widget lives, because the pointer gives null after the reset; it serves only
    // to ask for a chain under the old address.
    const QObject* address = widget.get();
    earlier->HookWindow(widget.get());
    later->HookWindow(widget.get());
    // The widget goes before its hooks, so they have to learn of it now; their own deletion
    // further down must not reach for it.
    widget.reset();
    EXPECT_FALSE(earlier->IsHooked());
    EXPECT_FALSE(later->IsHooked());
    EXPECT_EQ(utSubclassWnd::HeadHook(address), nullptr);
    earlier.reset();
    later.reset();

    // A hook deleted while hooked leaves the widget working.
    ProbeWidget other(log);
    {
        // The inner block ends the hook's life while the widget goes on.
        ProbeHook gone("gone", log);
        gone.HookWindow(&other);
    }
    EXPECT_EQ(utSubclassWnd::HeadHook(&other), nullptr);
    EXPECT_EQ(probe(&other, log), (Log{"widget"}));
}

TEST(SubclassWnd, UnhookingAHookNeverHookedDoesNothing)
{
    Log log;
    ProbeWidget widget(log);
    ProbeHook hooked("hooked", log);
    hooked.HookWindow(&widget);
    ProbeHook never("never", log);
    // With nothing to undo the call still reports success, and the chain of another hook stays as
    // it is.
    EXPECT_TRUE(never.HookWindow(nullptr));
    EXPECT_FALSE(never.IsHooked());
    EXPECT_EQ(chainOf(&widget), (std::vector<const utSubclassWnd*>{&hooked}));
    EXPECT_EQ(probe(&widget, log), (Log{"hooked", "widget"}));
}

TEST(SubclassWnd, ThePlacementKeeperIsAHookOnTheMainWindow)
{
    ScopedConfigHome config;
    Log log;
    QMainWindow window;
    ProbeHook before("before", log);
    before.HookWindow(&window);
    // Made after the plain hook, so it has to be the head of the chain.
    auto placement = CreateMainWndPlacement(&window, 1);
    EXPECT_EQ(chainOf(&window), (std::vector<const utSubclassWnd*>{placement.get(), &before}));
    // It passes what it does not use on.
    EXPECT_EQ(probe(&window, log), (Log{"before"}));
    // Deleting the keeper takes it out of the chain and leaves the hook below it at the head.
    placement.reset();
    EXPECT_EQ(chainOf(&window), (std::vector<const utSubclassWnd*>{&before}));
}
