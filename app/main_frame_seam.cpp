/*
 * Translates the application object's requests into calls on the main window and its Qt widgets,
 * and carries window events back. Panel requests name a host, which hostOf turns into the toolbox
 * that does the work. An event filter on the frame catches drops, the first show and closing, and
 * passes them to the installed handler, the waiting drawing pane or the close query. The drawing
 * pane and its document window are held in QPointers, which turn null when Qt deletes the widgets,
 * so a view can be made before the window shows and closed at any stage.
 */
#include "app/main_frame_seam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QUrl>
#include <QWheelEvent>

#include "app/view3d_frame.h"
#include "cad/drawing_document.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/simulation_form_widget.h"
#include "ui/task_panel_dlg.h"
#include "ui/toolbox.h"
#include "ui/view2d_widget.h"
#include "ui/view3d_window.h"
#include "view3d/graphics_view.h"

// The frame is built first because the simulation host takes a reference to it; the header
// declares the members in that order.
MainFrameSeam::MainFrameSeam(MainFrameOptions options)
    : m_frame(std::make_unique<MainFrame>(std::move(options))),
      m_view3dChild(std::make_unique<Graphics3dChildView>()),
      m_simulationHost(std::make_unique<AppSimulationFormHost>(*m_frame))
{
    m_frame->installEventFilter(this);
}

MainFrameSeam::~MainFrameSeam()
{
    // Detached before any member is destroyed, so events sent while the frame is torn down cannot
    // reach handlers that are already gone.
    m_frame->removeEventFilter(this);
    // A pane still waiting for the window to show belongs to no window yet.
    if (!m_drawingChild) {
        delete m_drawingPane.data();
    }
}


void MainFrameSeam::ShowDrawingPane(bool collapseToolpaths, bool keepGroups)
{
    m_frame->ShowDrawingPane(collapseToolpaths, keepGroups);
}

bool MainFrameSeam::ShowToolpathPanel(bool withList, bool withOperations)
{
    return m_frame->ShowToolpathPanel(withList, withOperations);
}

void MainFrameSeam::UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox)
{
    m_frame->UpdateSelectionPane(designOpen, selectedCount, selectionBox);
}

// Wraps the active widget unless it is an AppChildView itself. The two wrappers are members reused
// at each call, so a later call may point the same object at another widget; ask again instead of
// keeping the result.
AppChildView* MainFrameSeam::GetActiveChildView()
{
    QWidget* view = m_frame->GetActiveChildView();
    if (view == nullptr) {
        return nullptr;
    }
    if (auto* own = dynamic_cast<AppChildView*>(view)) {
        return own;
    }
    if (dynamic_cast<z3kGraphicsView*>(view) != nullptr) {
        m_view3dChild->SetWidget(view);
        return m_view3dChild.get();
    }
    m_childView.SetWidget(view);
    return &m_childView;
}

namespace {
// Single bits, so they combine by OR: Control with the middle button is 0x8 | 0x10 = 0x18.
constexpr unsigned kLeftButton = 0x1;
constexpr unsigned kRightButton = 0x2;
constexpr unsigned kShift = 0x4;
constexpr unsigned kControl = 0x8;
constexpr unsigned kMiddleButton = 0x10;
}  // namespace

// Buttons and keys outside these five, such as Alt, are dropped and cannot be recovered by the
// reverse functions.
unsigned WheelFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    flags |= (buttons & Qt::LeftButton) ? kLeftButton : 0;
    flags |= (buttons & Qt::RightButton) ? kRightButton : 0;
    flags |= (buttons & Qt::MiddleButton) ? kMiddleButton : 0;
    flags |= (modifiers & Qt::ShiftModifier) ? kShift : 0;
    flags |= (modifiers & Qt::ControlModifier) ? kControl : 0;
    return flags;
}

// Reads only the button bits: flags 5 gives the left button, and the Shift bit is left to
// WheelModifiers.
Qt::MouseButtons WheelButtons(unsigned flags)
{
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, (flags & kLeftButton) != 0);
    buttons.setFlag(Qt::RightButton, (flags & kRightButton) != 0);
    buttons.setFlag(Qt::MiddleButton, (flags & kMiddleButton) != 0);
    return buttons;
}

Qt::KeyboardModifiers WheelModifiers(unsigned flags)
{
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, (flags & kShift) != 0);
    modifiers.setFlag(Qt::ControlModifier, (flags & kControl) != 0);
    return modifiers;
}

WidgetChildView::WidgetChildView()
{
    // The widget is looked up at each command: one child record serves
    // whichever window is active. Zooming only looks (the machine bed's
    // zoom has no command record to say so).
    for (const int id : {int(kxCmdZoomExtents), int(kxCmdZoomWorkpiece), int(kxCmdZoomMachineBed)}) {
        // The id is captured by value because the loop variable is gone when the command runs.
        // Capturing this ties the commands to this very object.
        m_drawingCommands.OnCommand(
            id,
            [this, id] {
                if (CadViewWidget* view = drawingWidget())
                    view->runCommand(id);
            });
    }
}

// Null for any other view, so the zoom commands are offered only where drawingWidget finds a 2D
// view.
const CommandTarget* WidgetChildView::Commands() const
{
    return ViewKind() == Kind::Drawing2d ? &m_drawingCommands : nullptr;
}

// Accepts either the pane or the bare view widget. Casting a null pointer gives null, so a deleted
// widget counts as no drawing.
CadViewWidget* WidgetChildView::drawingWidget() const
{
    // The 2D view's window holds the view with its rulers and scroll bars.
    if (auto* pane = qobject_cast<CadViewPane*>(m_view.data()))
        return pane->viewWidget();
    return qobject_cast<CadViewWidget*>(m_view.data());
}

AppChildView::Kind WidgetChildView::ViewKind() const
{
    return drawingWidget() != nullptr ? Kind::Drawing2d : Kind::Other;
}

bool WidgetChildView::ContainsScreenPoint(int x, int y) const
{
    // The screen point is mapped to the widget, whose rect starts at 0,0. For a 200 by 100 view at
    // screen 100,50, the point 150,80 becomes 50,30 and is inside; 300,80 becomes 200,30 and is
    // just outside.
    return m_view != nullptr && m_view->rect().contains(m_view->mapFromGlobal(QPoint(x, y)));
}

bool WidgetChildView::OnMouseWheel(unsigned flags, int delta, int x, int y)
{
    if (m_view == nullptr) {
        // With no widget left the turn is reported as taken.
        return true;
    }
    // For a 2D pane the event goes to the view inside it, not to the pane with the rulers, and the
    // position is mapped to that same widget.
    QWidget* target = drawingWidget() != nullptr ? drawingWidget() : m_view.data();
    const QPointF global(x, y);
    QWheelEvent wheel(target->mapFromGlobal(global), global, QPoint(), QPoint(0, delta), WheelButtons(flags),
                      WheelModifiers(flags), Qt::NoScrollPhase, false);
    // sendEvent delivers before it returns, so the event can live on the stack and its accepted
    // state can be read right after.
    QApplication::sendEvent(target, &wheel);
    return wheel.isAccepted();
}

void WidgetChildView::ActivateView()
{
    if (m_view == nullptr) {
        return;
    }
    // Climbs to the nearest enclosing document window and stops there. showNormal brings back a
    // minimized window, but also ends a maximized state. A view outside any document window just
    // receives the focus.
    for (QWidget* parent = m_view->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* child = qobject_cast<QMdiSubWindow*>(parent)) {
            child->showNormal();
            if (QMdiArea* area = child->mdiArea()) {
                area->setActiveSubWindow(child);
            }
            child->raise();
            break;
        }
    }
    m_view->setFocus();
}

BrantolAppToolbox& MainFrameSeam::hostOf(PanelHost host)
{
    switch (host) {
    case PanelHost::Startup:
        return m_frame->StartupHost();
    case PanelHost::Drawing:
        return m_frame->DrawingHost();
    // Leaves the switch for the return below, which also serves any value not listed, so the
    // function always has a host to give.
    case PanelHost::Toolpath:
        break;
    }
    return m_frame->ToolpathHost();
}

bool MainFrameSeam::HostHasForm(PanelHost host)
{
    return hostOf(host).IsFormShown();
}

void MainFrameSeam::DestroyCurrentForm(PanelHost host)
{
    hostOf(host).DestroyCurrentForm();
}

void MainFrameSeam::CloseForm(PanelHost host)
{
    hostOf(host).CloseForm();
}

int MainFrameSeam::HostRecordCount(PanelHost host)
{
    return static_cast<int>(hostOf(host).GroupRecords().size());
}

bool MainFrameSeam::ShowForm(PanelHost host, std::unique_ptr<utTaskPanelDlg> form, DialogId dialog, StringId caption,
                             int iconId)
{
    // The host deletes the form itself when its panel has no window.
    return hostOf(host).ShowForm(form.release(), dialog.value, caption, iconId) != nullptr;
}

void MainFrameSeam::SetRecentFiles(const std::vector<std::string>& paths)
{
    // The paths are set before the group is filled, so that it shows the new list.
    m_frame->SetRecentFiles(paths);
    m_frame->FillRecentFilesGroup();
}

void MainFrameSeam::SetDropHandler(std::function<void(const std::vector<std::string>&)> handler)
{
    m_dropHandler = std::move(handler);
    // Qt sends drag and drop events only to widgets that accept drops; without this the filter
    // would never see them.
    m_frame->setAcceptDrops(true);
}

// Returning true ends the event here; falling through to the base class lets the frame handle it
// as usual.
bool MainFrameSeam::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_frame.get()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        // Any URL is enough at this point. Whether it names a local file is decided at the drop.
        if (m_dropHandler && enter->mimeData()->hasUrls()) {
            enter->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths;
        for (const QUrl& url : drop->mimeData()->urls()) {
            // Other addresses are skipped: two local files and one web address give two paths.
            // With no path left the handler is not called, yet the drop is still consumed.
            if (url.isLocalFile()) {
                paths.push_back(url.toLocalFile().toStdString());
            }
        }
        drop->acceptProposedAction();
        if (!paths.empty() && m_dropHandler) {
            m_dropHandler(paths);
        }
        return true;
    }
    case QEvent::Show:
        // Runs at every show, which is harmless because attachDrawingPane returns once the pane
        // has its window.
        attachDrawingPane();
        break;
    case QEvent::Close:
        // Without a query the window closes freely. A refusal needs both steps: ignore keeps the
        // window open, and true keeps the frame from handling the event.
        if (m_closeQuery && !m_closeQuery()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// At most one drawing view exists, so an open one is closed first. The returned view belongs to
// the pane and is valid until CloseDrawingView, even while the pane still waits for its window.
kxCadImageView* MainFrameSeam::OpenDrawingView(kxDrawingDocument* document)
{
    CloseDrawingView();
    auto* pane = new CadViewPane(document);
    m_drawingPane = pane;
    // A document window added to the hidden area (a design named on the
    // command line opens before the window shows) never becomes the active
    // one: it joins the area when the window first shows.
    if (m_frame->isVisible()) {
        attachDrawingPane();
    }
    return &pane->viewWidget()->view();
}

void MainFrameSeam::attachDrawingPane()
{
    // Does nothing without a pane or when it is already attached, so both callers may call it
    // freely.
    if (!m_drawingPane || m_drawingChild) {
        return;
    }
    m_drawingChild = m_frame->AddChildFrame(m_drawingPane);
    m_frame->GetMdiClient()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(m_drawingChild.data()));
    CadViewWidget* widget = m_drawingPane->viewWidget();
    const kxDrawingDocument* document = widget->view().GetDocument();
    // The title is set only now, after the pane has joined the document area; a view without a
    // document gets an empty one.
    widget->SetWindowTitle(document != nullptr ? document->GetTitle() : std::string());
}

kxCadImageView* MainFrameSeam::DrawingView()
{
    return m_drawingPane ? &m_drawingPane->viewWidget()->view() : nullptr;
}

void MainFrameSeam::CloseDrawingView()
{
    // Deleted now, not later: the view paints the design, which goes next.
    delete m_drawingChild.data();
    // If the pane went with its document window, the QPointer is already null and this does
    // nothing. A pane that was never attached is deleted here.
    delete m_drawingPane.data();
}

// --- the 3D view and the preview form ---------------------------------------------------------

void MainFrameSeam::ShowSimulationForm()
{
    // The preview dialog's id serves both as the form's id and as its icon id.
    m_frame->ToolpathHost().ShowForm(new CSimulationFormWidget(*m_simulationHost), IDD_PREVIEW_FORM.value, IDS_PREVIEW,
                                     IDD_PREVIEW_FORM.value);
}

bool MainFrameSeam::Create3dViewFrame()
{
    return ShowOrCreate3dView(*m_frame) != nullptr;
}

bool MainFrameSeam::Has3dView()
{
    return Find3dView() != nullptr;
}

void MainFrameSeam::Activate3dView()
{
    // The same call as in Create3dViewFrame, but the result is dropped; a caller who must know
    // asks Has3dView.
    ShowOrCreate3dView(*m_frame);
}

bool MainFrameSeam::Is3dViewSoftwareRendered()
{
    const z3kGraphicsView* view = Find3dView();
    // False also when there is no 3D view, so it does not by itself mean hardware rendering.
    return view != nullptr && view->IsSoftwareRenderer();
}

void MainFrameSeam::Destroy3dViewFrame()
{
    Destroy3dView();
}
