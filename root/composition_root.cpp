#include "root/composition_root.h"

#include <type_traits>

#include "cad/snap_settings.h"
#include "cad/tab_form.h"
#include "cad/toolpath_form.h"
#include "cad/node_handle.h"
#include "cad/view_seams.h"
#include "core/cad_engine_access.h"
#include "core/drawable_list.h"
#include "core/session_state.h"
#include "machining/job_material.h"
#include "machining/machine_control_link.h"
#include "machining/simulation_output.h"
#include "machining/tool_chooser.h"
#include "machining/toolpath_list.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/beep.h"
#include "platform/clipboard_service.h"
#include "platform/command_poster.h"
#include "platform/file_dialogs.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/printer_spooler.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/wait_cursor.h"
#include "postp/toolpath_saver.h"
#include "view3d/register_classes.h"

namespace {

template <typename Service>
bool slotFilled()
{
    return Services<Service>::get() != nullptr;
}

bool sceneViewSet()
{
    return z3kDrawableList::Global().GetView() != nullptr;
}

// Puts the scene's previous view back when the root goes.
class ScopedSceneView {
public:
    explicit ScopedSceneView(z3kDrawableView* view) : m_previous(z3kDrawableList::Global().GetView())
    {
        z3kDrawableList::Global().SetView(view);
    }
    ~ScopedSceneView() { z3kDrawableList::Global().SetView(m_previous); }
    ScopedSceneView(const ScopedSceneView&) = delete;
    ScopedSceneView& operator=(const ScopedSceneView&) = delete;

private:
    z3kDrawableView* m_previous;
};

template <typename T>
T* given(T* service, std::type_identity_t<T>& standIn)
{
    return service != nullptr ? service : &standIn;
}

}  // namespace

const std::vector<CompositionSlot>& compositionSlots()
{
    using P = CompositionProvider;
    static const std::vector<CompositionSlot> slots = {
        {"LogSink", P::Application, &slotFilled<LogSink>},
        {"MessageService", P::Engine, &slotFilled<MessageService>},
        {"ProgressService", P::Engine, &slotFilled<ProgressService>},
        {"ApplicationServices", P::Engine, &slotFilled<ApplicationServices>},
        {"mcJobMaterialService", P::Engine, &slotFilled<mcJobMaterialService>},
        {"utPrinterSpooler", P::Engine, &slotFilled<utPrinterSpooler>},
        {"mcToolpathManager", P::Engine, &slotFilled<mcToolpathManager>},
        {"mcToolpathList", P::Engine, &slotFilled<mcToolpathList>},
        {"mcSaverState", P::Engine, &slotFilled<mcSaverState>},
        {"mcSimulationOutputFactory", P::Engine, &slotFilled<mcSimulationOutputFactory>},
        {"veCadEngineAccess", P::Application, &slotFilled<veCadEngineAccess>},
        {"mcToolpathManagerHost", P::Application, &slotFilled<mcToolpathManagerHost>},
        {"mcToolpathFormRegistry", P::Application, &slotFilled<mcToolpathFormRegistry>},
        {"mcAutomationHost", P::NotOnLinux, &slotFilled<mcAutomationHost>},
        {"z3kDrawableView", P::Application, &sceneViewSet},
        {"CommandPoster", P::Application, &slotFilled<CommandPoster>},
        {"kxCadApplication", P::Application, &slotFilled<kxCadApplication>},
        {"kxCadFrame", P::Application, &slotFilled<kxCadFrame>},
        {"kxInputState", P::Application, &slotFilled<kxInputState>},
        {"kxSnapService", P::Application, &slotFilled<kxSnapService>},
        {"kxSnapSettings", P::Application, &slotFilled<kxSnapSettings>},
        {"kxPopupMenuService", P::Application, &slotFilled<kxPopupMenuService>},
        {"kxNodePropertiesService", P::Application, &slotFilled<kxNodePropertiesService>},
        {"BeepService", P::Application, &slotFilled<BeepService>},
        {"FileDialogService", P::Application, &slotFilled<FileDialogService>},
        {"ClipboardService", P::Application, &slotFilled<ClipboardService>},
        {"WaitCursorService", P::Application, &slotFilled<WaitCursorService>},
        {"uiToolpathFormEnvironment", P::Application, &slotFilled<uiToolpathFormEnvironment>},
        {"uiTabFormPanel", P::Application, &slotFilled<uiTabFormPanel>},
        {"mcToolChooser", P::Engine, &slotFilled<mcToolChooser>},
        {"SessionState", P::Engine, &slotFilled<SessionState>},
    };
    return slots;
}

std::vector<std::string> emptyCompositionSlots(const std::vector<CompositionProvider>& providers)
{
    std::vector<std::string> empty;
    for (const CompositionSlot& slot : compositionSlots()) {
        bool wanted = false;
        for (CompositionProvider provider : providers)
            wanted = wanted || provider == slot.provider;
        if (wanted && !slot.isFilled())
            empty.emplace_back(slot.name);
    }
    return empty;
}

// Members are made in the order of compositionSlots() and go in reverse, so
// every slot gets back what it held before.
struct CompositionRoot::Parts {
    explicit Parts(const CompositionServices& s)
        : application(given(s.application, ownApplication)),
          log(s.log),
          messages(given(s.messages, headlessMessages)),
          progress(given(s.progress, headlessProgress)),
          applicationServices(application),
          jobMaterial(application),
          printers(s.printers != nullptr ? s.printers : &cupsPrinterSpooler()),
          toolpathManager(&ownToolpaths),
          toolpaths(&ownToolpaths),
          saver(&ownSaver),
          simulation(&simulationOutputs),
          cadEngine(s.cadEngine),
          toolpathHost(s.toolpathHost),
          toolpathForms(s.toolpathForms),
          automation(s.automation),
          sceneView(s.sceneView),
          commands(s.commands),
          cadApplication(s.cadApplication),
          cadFrame(s.cadFrame),
          inputState(s.inputState),
          snap(s.snap),
          snapSettings(s.snapSettings),
          popupMenus(s.popupMenus),
          nodeProperties(s.nodeProperties),
          beep(s.beep),
          fileDialogs(s.fileDialogs),
          clipboard(s.clipboard),
          waitCursor(s.waitCursor),
          toolpathFormEnvironment(s.toolpathFormEnvironment),
          tabFormPanel(s.tabFormPanel),
          toolChooser(given(s.toolChooser, noToolChooser)),
          session(given(s.session, ownSession))
    {
    }

    mcJobApplicationServices ownApplication;
    // The job's toolpaths and the savers' shared choices: made first, so they
    // go last, after every slot has its previous contents back (toolpaths
    // going then are told to nobody, as at the end of the program).
    mcToolpathManager ownToolpaths;
    mcSaverState ownSaver;
    HeadlessMessageService headlessMessages;
    HeadlessProgressService headlessProgress;
    mcSimulationOutputMaker simulationOutputs;
    mcNoToolChooser noToolChooser;
    SessionState ownSession;
    mcJobApplicationServices* application;

    ScopedService<LogSink> log;
    ScopedService<MessageService> messages;
    ScopedService<ProgressService> progress;
    ScopedService<ApplicationServices> applicationServices;
    ScopedService<mcJobMaterialService> jobMaterial;
    ScopedService<utPrinterSpooler> printers;
    ScopedService<mcToolpathManager> toolpathManager;
    ScopedService<mcToolpathList> toolpaths;
    ScopedService<mcSaverState> saver;
    ScopedService<mcSimulationOutputFactory> simulation;
    ScopedService<veCadEngineAccess> cadEngine;
    ScopedService<mcToolpathManagerHost> toolpathHost;
    ScopedService<mcToolpathFormRegistry> toolpathForms;
    ScopedService<mcAutomationHost> automation;
    ScopedSceneView sceneView;
    ScopedService<CommandPoster> commands;
    ScopedService<kxCadApplication> cadApplication;
    ScopedService<kxCadFrame> cadFrame;
    ScopedService<kxInputState> inputState;
    ScopedService<kxSnapService> snap;
    ScopedService<kxSnapSettings> snapSettings;
    ScopedService<kxPopupMenuService> popupMenus;
    ScopedService<kxNodePropertiesService> nodeProperties;
    ScopedService<BeepService> beep;
    ScopedService<FileDialogService> fileDialogs;
    ScopedService<ClipboardService> clipboard;
    ScopedService<WaitCursorService> waitCursor;
    ScopedService<uiToolpathFormEnvironment> toolpathFormEnvironment;
    ScopedService<uiTabFormPanel> tabFormPanel;
    ScopedService<mcToolChooser> toolChooser;
    ScopedService<SessionState> session;
};

CompositionRoot::CompositionRoot(const CompositionServices& services)
{
    registerView3dClasses();
    m_parts = std::make_unique<Parts>(services);
}

CompositionRoot::~CompositionRoot() = default;

mcJobApplicationServices& CompositionRoot::application()
{
    return *m_parts->application;
}
