/*
 * Gathers the services the rest of the program asks for and writes their addresses into one
 * CompositionServices. DesktopServices hands over the Qt-backed ones it holds as members,
 * ApplicationServiceSet those that reach back into BrantolApp through small adapters. The adapters
 * keep a reference to the application and look up its frame, document or view at each call, so a
 * closed design or absent main window gives null or false. The two AddTo methods fill different
 * fields, so either may run first, but both holders must outlive whoever uses the pointers.
 * Creating an ApplicationServiceSet also installs hooks outside the structure, which its
 * destruction takes back.
 */
#include "app/gui_root.h"

#include <QMainWindow>
#include <QWheelEvent>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/design_toolpath_host.h"
#include "app/document_seam.h"
#include "app/main_frame_seam.h"
#include "cad/cad_bitmap.h"
#include "cad/cad_engine.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/snap_manager.h"
#include "cad/toolpath_form.h"
#include "cad/view_seams.h"
#include "core/contour.h"
#include "generated/command_ids.h"
#include "machining/tool_chooser.h"
#include "platform/services.h"
#include "ui/drill_form_widget.h"
#include "ui/drovia_form_widget.h"
#include "ui/imported_toolpath_form_widget.h"
#include "ui/pocket_form_widget.h"
#include "ui/profile_form_widget.h"
#include "ui/progress_bar.h"
#include "ui/tab_form_widget.h"
#include "ui/task_panel.h"
#include "ui/tool_database_dialog_widget.h"
#include "ui/toolpath_form_registry.h"
#include "ui/toolpath_list_dialog.h"
#include "view3d/preview_settings.h"

// Stores addresses of members, not copies, so this object has to stay alive and in place for as
// long as the services are in use.
void DesktopServices::AddTo(CompositionServices& services)
{
    services.messages = &m_messages;
    services.beep = &m_beep;
    services.inputState = &m_input;
    services.fileDialogs = &m_dialogs;
    services.clipboard = &m_clipboard;
    services.waitCursor = &m_waitCursor;
    services.popupMenus = &m_popupMenus;
    services.nodeProperties = &m_nodeProperties;
}

namespace {

// The application object as the 2D view and its tools see it.
class AppCadApplication : public kxCadApplication {
public:
    explicit AppCadApplication(BrantolApp& app) : m_app(app) {}
    bool CanEditDrawing() const override { return m_app.CanEditDrawing(); }
    void UpdateSelectionPane() override { m_app.UpdateSelectionPane(); }
    void ShowToolpathPanel() override { m_app.SwitchToToolpathPane(); }
    const mcMachineProperties* GetMachineProperties() const override { return m_app.GetMachineProperties(); }

private:
    // A plain reference: the adapter neither owns the application nor may be called after it is
    // gone.
    BrantolApp& m_app;
};

// Wheel turns the task panels do not use, to the application as its key and
// button flags (the platform's MK_ bits), the turn and the screen point.
class AppMouseWheelRouter : public uiMouseWheelRouter {
public:
    explicit AppMouseWheelRouter(BrantolApp& app) : m_app(app) {}
    void RouteMouseWheel(QWheelEvent& event, QPoint globalPosition) override
    {
        // Only the vertical part of the turn is passed on. Qt counts it in eighths of a degree, so
        // one notch of a common wheel gives 120 or -120. Left button with Shift held arrives as
        // flags 0x1 | 0x4 = 5.
        m_app.RouteMouseWheel(WheelFlags(event.buttons(), event.modifiers()), event.angleDelta().y(),
                              globalPosition.x(), globalPosition.y());
    }

private:
    BrantolApp& m_app;
};

// The open design and the Edit Toolpath command as the toolpath lists ask for them.
class AppToolpathListHost : public uiToolpathListHost {
public:
    explicit AppToolpathListHost(BrantolApp& app) : m_app(app) {}
    bool HasOpenDesign() const override { return drawing() != nullptr; }
    // Null when no design is open, so callers have to test the result before drawing into the
    // layer.
    kxCadLayer* GetToolpathPreviewLayer() override
    {
        kxDrawingDocument* design = drawing();
        return design != nullptr ? design->GetLayerManager().GetToolpathPreviewLayer(false) : nullptr;
    }
    void InvalidateFirstView() override
    {
        if (kxDrawingDocument* design = drawing())
            design->InvalidateFirstView();
    }
    // Goes through the command router, the same object AddTo publishes as the command poster,
    // instead of calling an edit function directly.
    void OnEditToolpath() override { m_app.Router().Route(ID_EDIT_TOOLPATH); }
    bool RefreshToolpathPanel() override
    {
        // The refresh reports no result, so the answer is true whether or not a design is open.
        m_app.RefreshToolpathPanel();
        return true;
    }

private:
    // Asked anew at every call because the active document can change or close between calls. Both
    // steps may give null: no document, or a document without a drawing.
    kxDrawingDocument* drawing() const
    {
        AppDocument* document = m_app.GetActiveCadDoc();
        return document != nullptr ? document->Drawing() : nullptr;
    }
    BrantolApp& m_app;
};

// Installs the application's host for the toolpath lists for its lifetime.
class ScopedToolpathListHost {
public:
    // The current host is read in the initializer list, before the body replaces it; the other way
    // round the destructor would put back the host that is going away.
    explicit ScopedToolpathListHost(uiToolpathListHost* host) : m_previous(CToolpathListDialog::Host())
    {
        CToolpathListDialog::SetHost(host);
    }
    // Puts back whatever was there before, null included. Nested holders must therefore end in the
    // reverse order of their making.
    ~ScopedToolpathListHost() { CToolpathListDialog::SetHost(m_previous); }
    // A copy would restore the previous host a second time, perhaps while the first holder is
    // still meant to be in force.
    ScopedToolpathListHost(const ScopedToolpathListHost&) = delete;
    ScopedToolpathListHost& operator=(const ScopedToolpathListHost&) = delete;

private:
    uiToolpathListHost* m_previous;
};

// The vectors of the active design's selection, for a new form tool.
std::vector<std::unique_ptr<vdContour>> SelectedContoursOf(BrantolApp& app)
{
    // The result has one entry for each selected object, in selection order. An object without a
    // contour keeps its place as a null pointer: three objects of which the second has none give
    // copy, null, copy. Callers must test each entry.
    std::vector<std::unique_ptr<vdContour>> contours;
    AppDocument* document = app.GetActiveCadDoc();
    kxDrawingDocument* drawing = document != nullptr ? document->Drawing() : nullptr;
    if (drawing == nullptr)
        return contours;
    for (kxCadObject* object : drawing->GetSelection().GetObjects()) {
        vdContour* contour = object != nullptr ? object->GetContour() : nullptr;
        // Cloned so the tool owns its vectors and does not depend on the design's objects staying
        // alive or unchanged.
        contours.emplace_back(contour != nullptr ? contour->Clone() : nullptr);
    }
    return contours;
}

// The toolpath panel of the main window, where re-edited toolpaths' forms
// show; nothing shows without the real main window.
class AppToolpathFormPanel : public uiToolpathFormPanel {
public:
    explicit AppToolpathFormPanel(BrantolApp& app) : m_app(app) {}
    bool ShowProfileForm(std::unique_ptr<uiProfileMachineForm> form, DialogId, StringId) override
    {
        // Without a host the right side of the && is not evaluated, the form is not moved on, and
        // it is destroyed with the parameter when the method returns false. The other Show methods
        // here work the same way.
        BrantolAppToolbox* host = toolpathHost();
        return host != nullptr && uiShowProfileForm(*host, std::move(form));
    }
    bool ShowPocketForm(std::unique_ptr<uiPocketMachineForm> form, DialogId, StringId) override
    {
        BrantolAppToolbox* host = toolpathHost();
        return host != nullptr && uiShowPocketForm(*host, std::move(form));
    }
    bool ShowDrillForm(std::unique_ptr<uiDrillForm> form, DialogId, StringId) override
    {
        BrantolAppToolbox* host = toolpathHost();
        return host != nullptr && uiShowDrillForm(*host, std::move(form));
    }
    bool ShowImportedForm(std::unique_ptr<uiImportedToolpathForm> form, DialogId, StringId) override
    {
        BrantolAppToolbox* host = toolpathHost();
        return host != nullptr && uiShowImportedToolpathForm(*host, std::move(form));
    }
    bool ShowDroviaForm(std::unique_ptr<uiDroviaForm> form, DialogId, StringId) override
    {
        BrantolAppToolbox* host = toolpathHost();
        return host != nullptr && uiShowDroviaForm(*host, std::move(form));
    }

private:
    BrantolAppToolbox* toolpathHost() const
    {
        // The cast gives null both for no frame at all and for a frame that is not a
        // MainFrameSeam, such as a test's double, so one check covers both.
        auto* seam = dynamic_cast<MainFrameSeam*>(m_app.Frame());
        return seam != nullptr ? &seam->Frame().ToolpathHost() : nullptr;
    }
    BrantolApp& m_app;
};

uiProgressEnvironment progressEnvironmentOf(BrantolApp& app)
{
    uiProgressEnvironment environment;
    // Looked up when progress is shown, not when the service is built, since the frame may not
    // exist yet at that time. QMainWindow::statusBar() makes a status bar if the window has none.
    environment.statusBar = [&app]() -> QStatusBar* {
        QMainWindow* window = app.Frame() != nullptr ? app.Frame()->Window() : nullptr;
        return window != nullptr ? window->statusBar() : nullptr;
    };
    return environment;
}

}  // namespace

// Holds the adapters behind the services and the two scoped installations. Member order matters:
// members are built from top to bottom and destroyed in reverse, so an object handed by address to
// a later member is ready before it and outlives it.
struct ApplicationServiceSet::Adapters {
    explicit Adapters(BrantolApp& app)
        : cadApplication(app),
          cadFrame([&app]() -> MainFrame* {
              auto* seam = dynamic_cast<MainFrameSeam*>(app.Frame());
              return seam != nullptr ? &seam->Frame() : nullptr;
          }),
          progress(progressEnvironmentOf(app)),
          wheel(app),
          wheelSlot(&wheel),
          toolpathListHost(app),
          toolpathListHostSlot(&toolpathListHost),
          toolpathFormPanel(app),
          toolpathForms(&toolpathFormPanel),
          designToolpathHost(app)
    {
        // Runs when the chooser asks, so it sees the selection of that moment rather than the one
        // at start-up.
        toolChooser.selectedContours = [&app] { return SelectedContoursOf(app); };
    }
    AppCadApplication cadApplication;
    MainFrameCadSeam cadFrame;
    StatusBarProgressService progress;
    AppMouseWheelRouter wheel;
    // Must follow wheel, whose address it takes; being destroyed first, it ends before the router
    // does.
    ScopedService<uiMouseWheelRouter> wheelSlot;
    AppToolpathListHost toolpathListHost;
    // Must follow toolpathListHost for the same reason: the previous host is back in place before
    // this one is destroyed.
    ScopedToolpathListHost toolpathListHostSlot;
    AppToolpathFormPanel toolpathFormPanel;
    // Keeps the address of toolpathFormPanel, so it has to stay declared after it.
    uiToolpathFormRegistry toolpathForms;
    uiToolpathFormEnvironment toolpathFormEnvironment;
    uiTabFormPanel tabFormPanel;
    uiToolChooser toolChooser;
    BrantolDesignToolpathHost designToolpathHost;
};

namespace {

// What the toolpath forms ask of the application.
void fillToolpathFormEnvironment(uiToolpathFormEnvironment& environment, BrantolApp& app)
{
    environment.activeDocument = [&app]() -> kxDrawingDocument* {
        AppDocument* document = app.GetActiveCadDoc();
        return document != nullptr ? document->Drawing() : nullptr;
    };
    environment.simulate = [&app] { app.SimulateActiveDoc(); };
    // A Calculate makes the material's block before it shows the 3D view,
    // so the view's first fit takes the whole material in.
    environment.simulationExists = [] { return z3kSimulationBlock() != nullptr; };
    // The two options are read at each call, so a change in the settings applies to the next
    // calculation without refilling the environment.
    environment.swapTo3dWhenCalcToolpath = [&app] { return app.GetSwapTo3dWhenCalcToolpath(); };
    environment.create2dToolpathPreviews = [&app] { return app.GetCreate2dToolpathPreviews(); };
    // The 3D view is brought up first and the preview panel second.
    environment.showSimulation = [&app] {
        app.ShowOrCreate3dView();
        app.ShowSimulationPanel();
    };
    environment.show3dView = [&app] { app.ShowOrCreate3dView(); };
    environment.refreshToolpathPanel = [&app] { app.RefreshToolpathPanel(); };
    environment.installFolder = [&app] { return app.GetInstallFolder(); };
    // "Select ..." preselects the form's tool in the whole database; "Edit ..." shows that tool alone.
    environment.chooseTool = [](const std::vector<mcToolType>& types, const mcTool* current, bool edit) {
        // Exactly one of toolToEdit and preselect receives the current tool; the other keeps its
        // default. For edit true, toolToEdit is set.
        mcToolChoice choice;
        choice.allowedTypes.assign(types.begin(), types.end());
        (edit ? choice.toolToEdit : choice.preselect) = current;
        return mcChooseTool(choice);
    };
}

}  // namespace

// The adapters are made first, because the functions installed in the body use them. Those
// functions capture the application by reference or this object by pointer, which is why the class
// cannot be copied.
ApplicationServiceSet::ApplicationServiceSet(BrantolApp& app)
    : m_app(app), m_adapters(std::make_unique<Adapters>(app))
{
    fillToolpathFormEnvironment(m_adapters->toolpathFormEnvironment, app);
    // The Tools menu's database: every tool may be kept; the choice is dropped.
    m_app.Forms().runToolDatabase = [this](const std::vector<mcToolType>& allowedTypes) {
        // Reaches the chooser through this object, so the command must be cleared before
        // m_adapters goes.
        mcToolChoice choice;
        choice.allowedTypes.assign(allowedTypes.begin(), allowedTypes.end());
        m_adapters->toolChooser.ChooseTool(choice);
    };
    uiTabFormPanel& tabs = m_adapters->tabFormPanel;
    // Takes over the hand-over data; with no real main window it is dropped unused and the answer
    // is false.
    tabs.showTabForm = [&app](std::unique_ptr<uiToolpathDialogData> handOver) {
        auto* seam = dynamic_cast<MainFrameSeam*>(app.Frame());
        return seam != nullptr && uiShowTabForm(seam->Frame().ToolpathHost(), std::move(handOver));
    };
    tabs.showProfileForm = [&app](std::unique_ptr<uiProfileMachineForm> form) {
        auto* seam = dynamic_cast<MainFrameSeam*>(app.Frame());
        // Uses the whole frame rather than just its toolpath host, unlike the tab form above.
        return seam != nullptr && uiShowProfileFormAfterTabs(seam->Frame(), std::move(form));
    };
    tabs.activateDrawingView = [&app] { app.ActivateDrawingView(); };
    // Import bitmap for tracing makes bitmap objects.
    BrantolCadDoc::makeBitmapHook = [](std::unique_ptr<kxRasterImage> image, const gePoint2& corner, double width,
                                       double height) -> kxCadObject* {
        // The image moves into the new object, which goes back as a plain pointer that nothing
        // here keeps or deletes.
        return new kxCadBitmap(std::move(image), corner, width, height);
    };
}

// The body runs before m_adapters is destroyed, so the database command is already gone when the
// tool chooser it uses disappears.
ApplicationServiceSet::~ApplicationServiceSet()
{
    // The forms' functions and the database command hold the application; they go with it (the
    // toolpath forms' environment and the tab form's panel with the adapters, their slots given back).
    m_app.Forms().runToolDatabase = nullptr;
    // The hook belongs to BrantolCadDoc as a whole, not to this set, so clearing it ends bitmap
    // making for every document. That suits one set living at a time.
    BrantolCadDoc::makeBitmapHook = nullptr;
}

// Lends pointers into the application and the adapters without giving up ownership; they are valid
// only while this set lives.
void ApplicationServiceSet::AddTo(CompositionServices& services)
{
    services.application = &m_app.ApplicationServicesOf();
    services.commands = &m_app.Router();
    // Read once at this call, so the engine must already be in the state callers should see.
    services.cadEngine = m_app.CadEngine();
    services.cadApplication = &m_adapters->cadApplication;
    services.cadFrame = &m_adapters->cadFrame;
    services.progress = &m_adapters->progress;
    // One snap manager fills both this slot and the settings slot, so a switch changed through one
    // is seen through the other.
    services.snap = &kxSnapManager::Instance();
    services.snapSettings = &kxSnapManager::Instance();
    services.toolpathForms = &m_adapters->toolpathForms;
    services.toolChooser = &m_adapters->toolChooser;
    services.toolpathHost = &m_adapters->designToolpathHost;
    services.toolpathFormEnvironment = &m_adapters->toolpathFormEnvironment;
    services.tabFormPanel = &m_adapters->tabFormPanel;
}
