#pragma once
// The window's part of the composition root (root/composition_root.h): the
// desktop's services and what the application object provides, gathered
// into the one CompositionServices from which main() makes the one
// CompositionRoot. Start-up tests gather the application's part the same
// way around their doubles.

#include <memory>

#include "app/qt_services.h"
#include "root/composition_root.h"
#include "ui/node_dialog.h"
#include "ui/view2d_input_state.h"

class BrantolApp;
class LogSink;

// The desktop's services: message boxes, beep, held keys and buttons, file
// dialogs, clipboard, wait cursor, the 2D view's context menus and the node
// properties dialog.
class DesktopServices {
public:
    void AddTo(CompositionServices& services);

private:
    QtMessageService m_messages;
    QtBeepService m_beep;
    QtInputState m_input;
    QtFileDialogService m_dialogs;
    QtClipboardService m_clipboard;
    QtWaitCursorService m_waitCursor;
    QtPopupMenuService m_popupMenus;
    uiNodePropertiesService m_nodeProperties;
};

// What the application object provides: its job services (the units flag
// and the job's material block), its command router as the poster, its CAD
// engine, itself as the application the 2D view asks, its main frame as the
// frame the 2D view asks, the status-bar progress bar of that frame, the
// process's snap manager (snapping and the switches start-up turns off), and the
// open design as the toolpath manager's host. The
// adapters it needs live as long as the holder, and so does the task panels'
// wheel router (a window-only slot the engine's root does not know), which
// it installs itself: wheel turns outside a panel go to RouteMouseWheel.
class ApplicationServiceSet {
public:
    explicit ApplicationServiceSet(BrantolApp& app);
    ~ApplicationServiceSet();
    ApplicationServiceSet(const ApplicationServiceSet&) = delete;
    ApplicationServiceSet& operator=(const ApplicationServiceSet&) = delete;

    void AddTo(CompositionServices& services);

private:
    BrantolApp& m_app;
    struct Adapters;
    std::unique_ptr<Adapters> m_adapters;
};
