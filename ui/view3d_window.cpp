/*
 * Keeps a single document window for the 3D view and hands it out on request. The window is
 * remembered through a guarded pointer that turns null when Qt destroys it, so finding,
 * activating, testing and deleting all start from that pointer, and a closed view is simply made
 * anew at the next request. Creation ties the view's hover point to the status bar and its
 * window's activation to a surface renewal.
 */
#include "ui/view3d_window.h"

#include <QPointer>

#include <memory>

#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "ui/main_frame.h"
#include "view3d/graphics_view.h"

namespace {
QPointer<ChildFrame>& ViewFrame()
{
    static QPointer<ChildFrame> frame;
    return frame;
}
}  // namespace

z3kGraphicsView* Find3dView()
{
    ChildFrame* child = ViewFrame().data();
    return child != nullptr ? dynamic_cast<z3kGraphicsView*>(child->GetView()) : nullptr;
}

z3kGraphicsView* ShowOrCreate3dView(MainFrame& frame)
{
    QMdiArea* area = frame.GetMdiClient();
    if (ChildFrame* child = ViewFrame().data()) {
        if (child->isMinimized())
            child->showNormal();
        area->setActiveSubWindow(child);
        return Find3dView();
    }
    auto* view = new z3kGraphicsView;
    auto* child = new ChildFrame(view);
    child->setAttribute(Qt::WA_DeleteOnClose);
    area->addSubWindow(child);
    view->SetFrameTitle(QString::fromStdString(appString(IDS_3D_VIEW_TITLE)));
    MainFrame* owner = &frame;
    view->statusPoint = [owner](std::optional<gePoint3> point) {
        if (point)
            owner->SetCursorPos3dText(true, point->x, point->y, point->z);
        else
            owner->SetCursorPos3dText(false, 0.0, 0.0, 0.0);
    };
    // Drawn over by another document window, the view's buffer no longer
    // reaches the screen when its tab comes back: it gets a new one then.
    auto covered = std::make_shared<bool>(false);
    // Only the first return after being covered renews the surface; then the flag is false again.
    // A null window, when none is active, changes nothing. The view is the connection's context,
    // so Qt drops the lambda and its captured pointers with it.
    QObject::connect(area, &QMdiArea::subWindowActivated, view, [view, child, covered](QMdiSubWindow* active) {
        if (active == nullptr)
            return;
        if (active != child) {
            *covered = true;
            return;
        }
        if (*covered) {
            *covered = false;
            view->RenewSurface();
        }
    });
    ViewFrame() = child;
    child->showMaximized();
    area->setActiveSubWindow(child);
    return view;
}

bool Is3dViewActive(MainFrame& frame)
{
    ChildFrame* child = ViewFrame().data();
    return child != nullptr && frame.GetMdiClient()->currentSubWindow() == child;
}

void Destroy3dView()
{
    // Deleted now, not later: the drawables it shows may go next.
    delete ViewFrame().data();
}
