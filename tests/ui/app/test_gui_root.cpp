/*
 * Checks that a composition root built from the desktop's and the application's services publishes
 * the right objects, and that wheel turns find their way through them. Each provider adds its
 * services to one CompositionServices, the root is built from that, and code then reaches them
 * through Services<T>::get() or accessors such as kxApplication(). The first test looks at the
 * slots while the root lives and once more after it is gone. The second starts the application
 * with a recording frame and sends wheel events through the published router.
 */
#include <gtest/gtest.h>

#include <QWheelEvent>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/gui_root.h"
#include "app_test_support.h"
#include "cad/cad_engine.h"
#include "cad/snap_manager.h"
#include "cad/toolpath_form.h"
#include "cad/view_seams.h"
#include "core/cad_engine_access.h"
#include "machining/job_material.h"
#include "platform/app_services.h"
#include "platform/beep.h"
#include "platform/clipboard_service.h"
#include "platform/command_poster.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/wait_cursor.h"
#include "support/recording_log_sink.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "ui/progress_bar.h"
#include "ui/task_panel.h"
#include "ui/tool_database_dialog_widget.h"
#include "ui/toolpath_form_registry.h"

// main() puts the desktop's services and the application object's into the
// one root; every slot they give is filled, and with what they gave.
TEST(GuiCompositionRoot, MainsRootFillsTheDesktopAndApplicationSlots)
{
    // The slots point into these objects, for instance to app.Router(), so they are declared
    // before the root and outlive it.
    DesktopServices desktop;
    BrantolApp app;
    ApplicationServiceSet appServices(app);
    RecordingLogSink log;
    CompositionServices services;
    services.log = &log;
    desktop.AddTo(services);
    appServices.AddTo(services);
    {
        // The root has its own scope so that the check after the closing brace sees what its
        // destruction leaves behind.
        CompositionRoot root(services);
        // Left empty until its owner exists: the 3D view.
        const std::vector<std::string> later = {"z3kDrawableView"};
        // The comparison is exact, so one more empty slot fails the test, and so does the 3D
        // view's slot being filled this early.
        EXPECT_EQ(emptyCompositionSlots({CompositionProvider::Engine, CompositionProvider::Application}), later);
        // The cast gives null both for an empty slot and for a service of another class, so one
        // check covers both.
        EXPECT_NE(dynamic_cast<QtMessageService*>(Services<MessageService>::get()), nullptr);
        EXPECT_NE(dynamic_cast<QtBeepService*>(Services<BeepService>::get()), nullptr);
        EXPECT_NE(dynamic_cast<QtFileDialogService*>(Services<FileDialogService>::get()), nullptr);
        EXPECT_NE(dynamic_cast<QtClipboardService*>(Services<ClipboardService>::get()), nullptr);
        EXPECT_NE(dynamic_cast<QtWaitCursorService*>(Services<WaitCursorService>::get()), nullptr);
        EXPECT_NE(Services<kxInputState>::get(), nullptr);
        EXPECT_NE(dynamic_cast<QtPopupMenuService*>(Services<kxPopupMenuService>::get()), nullptr);
        EXPECT_NE(dynamic_cast<uiNodePropertiesService*>(Services<kxNodePropertiesService>::get()), nullptr);
        EXPECT_NE(Services<uiMouseWheelRouter>::get(), nullptr);
        auto* toolpathForms = dynamic_cast<uiToolpathFormRegistry*>(Services<mcToolpathFormRegistry>::get());
        // Asserted rather than expected, since the next line goes through the pointer.
        ASSERT_NE(toolpathForms, nullptr);
        EXPECT_NE(toolpathForms->Panel(), nullptr);
        EXPECT_NE(dynamic_cast<uiToolChooser*>(Services<mcToolChooser>::get()), nullptr);
        // These two hooks are not read through Services, so they are checked on their own.
        EXPECT_TRUE(app.Forms().runToolDatabase);
        EXPECT_TRUE(uiToolpathForms().chooseTool);
        // The job's services are the application's, so its material block is the units flag.
        EXPECT_EQ(Services<ApplicationServices>::get(), &app.ApplicationServicesOf());
        // Addresses are compared: an equal copy of the block would not pass, because a change of
        // units must be seen by both sides.
        EXPECT_EQ(&mcJobMaterialBlock(), &app.JobMaterialBlock());
        // Units are switched both ways, so an appIsMetric that always gave the same answer would
        // fail one of the two checks.
        app.JobMaterialBlock().SetUnits(false, false);
        EXPECT_FALSE(appIsMetric());
        app.JobMaterialBlock().SetUnits(true, false);
        EXPECT_TRUE(appIsMetric());
        EXPECT_EQ(Services<CommandPoster>::get(), &app.Router());
        EXPECT_EQ(Services<veCadEngineAccess>::get(), app.CadEngine());
        // The one snap manager fills both the service slot and the settings slot.
        EXPECT_EQ(Services<kxSnapService>::get(), &kxSnapManager::Instance());
        EXPECT_EQ(Services<kxSnapSettings>::get(), &kxSnapManager::Instance());
        EXPECT_NE(dynamic_cast<StatusBarProgressService*>(Services<ProgressService>::get()), nullptr);
        // Before the frame is made the 2D view's frame shows nothing.
        ASSERT_NE(kxFrame(), nullptr);
        EXPECT_EQ(kxFrame()->GetDrawingPanelForm(), nullptr);
        // Nothing is compared here; the call just has to come back while no main frame exists.
        kxFrame()->SetCursorPosText(true, 1, 2);
        // The 2D view's application is the application object.
        ASSERT_NE(kxApplication(), nullptr);
        EXPECT_FALSE(kxApplication()->CanEditDrawing());
        app.CreateDefaultMachine();
        EXPECT_EQ(kxApplication()->GetMachineProperties(), app.GetMachineProperties());
    }
    // The application object is still alive at this point, so the null comes from the root
    // clearing its slot as it goes.
    EXPECT_EQ(kxApplication(), nullptr);
}

// Wheel turns the task panels pass on reach the active view under the point
// with the keys and buttons as flags; views a task panel turns elsewhere.
TEST(GuiCompositionRoot, WheelTurnsFromTheTaskPanelsReachTheActiveView)
{
    // Declared first, so it is in place before the application object is built and is undone after
    // that object is destroyed.
    ScopedConfigHome config;
    RecordingMessageService messages;
    BrantolApp app;
    ApplicationServiceSet appServices(app);
    CompositionServices services;
    appServices.AddTo(services);
    // Set after AddTo, so the recording service stands whatever AddTo put in this slot.
    services.messages = &messages;
    CompositionRoot root(services);
    RecordingFrame* frame = nullptr;
    BrantolApp::StartupOptions o;
    // The frame's ownership passes to the caller of the hook. The raw pointer kept here stays null
    // until InitInstance has called it, so it is used only after that.
    o.makeFrame = [&frame] {
        auto made = std::make_unique<RecordingFrame>();
        frame = made.get();
        return made;
    };
    ASSERT_TRUE(app.InitInstance(o));
    struct WheelView : AppChildView {
        Kind ViewKind() const override { return Kind::Drawing2d; }
        bool ContainsScreenPoint(int x, int y) const override { return x < 100 && y < 100; }
        bool OnMouseWheel(unsigned f, int d, int x, int y) override
        {
            turns.push_back({static_cast<int>(f), d, x, y});
            return true;
        }
        void ActivateView() override {}
        std::vector<std::array<int, 4>> turns;
    } view;
    frame->activeView = &view;
    uiMouseWheelRouter* router = Services<uiMouseWheelRouter>::get();
    ASSERT_NE(router, nullptr);
    // The position in the widget (5, 5) differs from the screen position (50, 60), so the logged
    // point shows which of them was passed on.
    QWheelEvent inside(QPointF(5, 5), QPointF(50, 60), QPoint(), QPoint(0, -120), Qt::LeftButton,
                       Qt::ShiftModifier | Qt::ControlModifier, Qt::NoScrollPhase, false);
    router->RouteMouseWheel(inside, QPoint(50, 60));
    // At x = 500 the point lies outside the view, so this turn must not be logged.
    QWheelEvent outside(QPointF(5, 5), QPointF(500, 60), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    router->RouteMouseWheel(outside, QPoint(500, 60));
    // Left button 1, Shift 4, Control 8.
    EXPECT_EQ(view.turns, (std::vector<std::array<int, 4>>{{13, -120, 50, 60}}));
}
