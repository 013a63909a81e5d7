#pragma once
// The composition root: the one place that puts the program together. It
// registers every persistent class (registerView3dClasses registers the
// libraries below it in order) and fills every slot through which a lower
// library calls upward (the service slots of platform/services.h), plus the 3D
// scene's view. The application's own root makes one with its window
// services; tests and benchmarks make one with none given, which puts in the
// engine's headless stand-ins:
//
//     CompositionRoot root;                  // headless, reports dropped
//     CompositionServices gui;               // the application's root
//     gui.messages = &messageBoxes; gui.progress = &statusBar; ...
//     CompositionRoot root(gui);
//
// compositionSlots() lists every slot with who fills it; a test checks each
// is filled after a root is made. A slot added to the engine is added there
// and in CompositionServices. The previous contents of every slot come back
// when the root goes, so a test may make one for a while.
//
// The session's remembered values (form values, name counters, display
// switches, the snap grid) are one SessionState the root makes, or the one
// given; the job's toolpath manager and the savers' shared choices are the
// root's own too. Process-wide singletons (the machine and post-processor
// lists, ...) are reached through their own accessors; docs/architecture.md
// lists them with the slots.

#include <memory>
#include <string>
#include <vector>

class LogSink;
class MessageService;
class ProgressService;
class mcAutomationHost;
class mcJobApplicationServices;
class mcToolpathFormRegistry;
class mcToolpathManagerHost;
class utPrinterSpooler;
class veCadEngineAccess;
class z3kDrawableView;
class CommandPoster;
class kxCadApplication;
class kxCadFrame;
class kxInputState;
class kxSnapService;
class kxSnapSettings;
class kxPopupMenuService;
class kxNodePropertiesService;
class BeepService;
class FileDialogService;
class ClipboardService;
class WaitCursorService;
class mcToolChooser;
struct SessionState;
struct uiTabFormPanel;
struct uiToolpathFormEnvironment;

// What the application gives; every pointer is borrowed and must outlive
// the root. Null: the headless stand-in where the engine has one, else the
// slot stays empty and the engine's documented fallback answers.
struct CompositionServices {
    MessageService* messages = nullptr;             // null: to the log, default button
    ProgressService* progress = nullptr;            // null: bars nobody sees
    mcJobApplicationServices* application = nullptr;  // null: the root's own (millimetres)
    LogSink* log = nullptr;                         // null: reports dropped
    utPrinterSpooler* printers = nullptr;           // null: CUPS
    veCadEngineAccess* cadEngine = nullptr;         // the drawing's entity queries
    mcToolpathManagerHost* toolpathHost = nullptr;  // the open design
    mcToolpathFormRegistry* toolpathForms = nullptr;  // the toolpath forms
    mcAutomationHost* automation = nullptr;         // none on Linux
    z3kDrawableView* sceneView = nullptr;           // the 3D view
    CommandPoster* commands = nullptr;              // the command router
    kxCadApplication* cadApplication = nullptr;     // what the 2D view asks of the application
    kxCadFrame* cadFrame = nullptr;                 // the main frame's panes and panel forms
    kxInputState* inputState = nullptr;             // keys and buttons held now
    kxSnapService* snap = nullptr;                  // the select tool's snap manager
    kxSnapSettings* snapSettings = nullptr;         // the snapping switches start-up turns off
    kxPopupMenuService* popupMenus = nullptr;       // context menus over the 2D view
    kxNodePropertiesService* nodeProperties = nullptr;  // the node properties dialog
    BeepService* beep = nullptr;                    // the desktop's beep
    FileDialogService* fileDialogs = nullptr;       // open and save dialogs
    ClipboardService* clipboard = nullptr;          // null: a process-wide memory clipboard
    WaitCursorService* waitCursor = nullptr;        // the busy cursor
    uiToolpathFormEnvironment* toolpathFormEnvironment = nullptr;  // what the toolpath forms ask of the windows
    uiTabFormPanel* tabFormPanel = nullptr;         // the holding-tab form's way to the toolpath panel
    mcToolChooser* toolChooser = nullptr;           // null: nothing is ever chosen
    SessionState* session = nullptr;                // null: the root's own, fresh
};

// Who fills a slot.
enum class CompositionProvider {
    Engine,       // the root itself when the application gives nothing
    Application,  // only the application's root (windows, the open design)
    NotOnLinux,   // nothing here provides it; the engine's fallback answers
};

struct CompositionSlot {
    const char* name;  // the slot's interface, as the engine spells it
    CompositionProvider provider;
    bool (*isFilled)();
};

// Every slot a root fills, in the order it fills them.
const std::vector<CompositionSlot>& compositionSlots();

// Names of the slots now empty among those the given providers fill.
std::vector<std::string> emptyCompositionSlots(const std::vector<CompositionProvider>& providers);

class CompositionRoot {
public:
    explicit CompositionRoot(const CompositionServices& services = {});
    ~CompositionRoot();
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    // The job's services in force (the application's or the root's own).
    mcJobApplicationServices& application();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
