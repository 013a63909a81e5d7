#pragma once
// The one application object: start-up and exit, the job-wide state that
// outlives a design (the job's material block with the units flag, the
// default machine, the unit texts, the install folder), the application
// flags, and the operations every other part uses to reach the open design,
// the frame and the views.
//
// It reaches the frame through FrameSeam and the design through
// DocumentTemplate / AppDocument, which start-up makes with the makers it is
// given. The composition root (app/gui_root.h) installs its services before
// start-up runs. At most one design is open.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_forms.h"
#include "app/command_router.h"
#include "app/document_seam.h"
#include "app/frame_seam.h"
#include "app/recent_files.h"
#include "machining/job_material.h"

class BrantolCadDoc;
class QPrinter;
class mcMachineProperties;
class kxCadEngine;
class utMainWndPlacement;

// The start-up failures the port cannot meet itself (there is no OLE and no
// engine module to load, and a splash window is always made); tests inject them.
enum class StartupFault { Ole, Splash, CadEngine, DocumentTemplate };

// The application services: the job's material block is the units flag;
// splash and bar requests go to the frame.
class BrantolApplicationServices : public mcJobApplicationServices {
public:
    explicit BrantolApplicationServices(class BrantolApp& app) : m_app(app) {}
    void closeSplashScreen() override;
    void enableBars(bool enable) override;

private:
    BrantolApp& m_app;
};

class BrantolAppCadDocHost;

class BrantolApp : public CommandTarget {
public:
    // Settings of the start-up that tests and main() choose.
    struct StartupOptions {
        // The command line after the program's name.
        std::vector<std::string> arguments;
        // The show command of the start (1 normal, 3 maximised, ...).
        int showCommand = 1;
        // The program file's path, for the install folder; empty: this process's.
        std::string programPath;
        // Makes the main frame; null answer: start-up fails.
        std::function<std::unique_ptr<FrameSeam>()> makeFrame;
        // The design template, or none until the design document exists.
        std::function<std::unique_ptr<DocumentTemplate>()> makeTemplate;
        // Answers true for a start-up failure to simulate.
        std::function<bool(StartupFault)> injectFault;
    };

    BrantolApp();
    ~BrantolApp() override;
    BrantolApp(const BrantolApp&) = delete;
    BrantolApp& operator=(const BrantolApp&) = delete;

    // The process's application object while one exists, else null.
    static BrantolApp* Instance();

    // Start-up in its 28 steps; false ends the program.
    bool InitInstance(const StartupOptions& options);
    // Exit: the engine goes, the default machine is deleted. Answers the exit code.
    int ExitInstance();

    // Documents and views.
    int CountOpenDocs() const { return m_document ? 1 : 0; }
    AppDocument* GetActiveCadDoc() const { return m_document.get(); }
    void SetActiveDocModified();
    void ActivateDrawingView();
    bool Is3dViewActive();
    bool Create3dView();
    bool ShowOrCreate3dView();
    void SimulateActiveDoc();
    bool RouteMouseWheel(unsigned flags, int delta, int x, int y);

    // The About box (command 57664).
    void OnAppAbout();
    // Asked when the main window is closed: offers to save, then keeps the
    // placement. While a computation runs it is cancelled and the close
    // waits for it (false now, the window closed again after).
    bool QueryClose();
    // Whether a close waits for a computation to return.
    bool IsCloseWaitingForComputation() const { return m_closeAfterComputation; }

    // Opening, closing and saving.
    bool AskSaveAndClose(bool close);
    // Opens a design or a drawing (a relative path is taken from the current
    // folder) in the 2D view; the document, or null when it cannot be opened.
    AppDocument* OpenDocumentFile(const std::string& path);
    // Puts the path first in the recent-file list, keeps the list in the
    // profile and shows it on the start page.
    void AddToRecentFileList(const std::string& path);
    // File New: offers to save the open design, then makes a new one; the
    // new design or null.
    AppDocument* OnFileNew();
    // File Close: a drawing form closes first (the command is posted again),
    // then the design; with none left the job material box is emptied.
    void OnFileClose();
    // File Open: a drawing form closes first (the command is posted again),
    // then the file dialog; the chosen design replaces the open one.
    void OnFileOpen();
    bool SaveAllModified();
    // Closes the open design (the framework's close-document operation).
    void CloseDocument();
    void OnDocumentDestroyed();

    // Units, machine and splash.
    bool IsMetric() const { return m_services.isMetric(); }
    const std::string& GetUnitsText() const { return IsMetric() ? m_mmText : m_inchText; }
    mcMaterialBlock& JobMaterialBlock() { return m_services.JobMaterialBlock(); }
    mcMachineProperties* GetMachineProperties() const { return m_machine.get(); }
    void CreateDefaultMachine();
    // Whether the start-up's splash is shown (the splash window's flag).
    bool IsSplashShown() const;
    // Hides the splash when it is shown, giving the main window the focus.
    void CloseSplashScreen();
    // How long the start-up keeps the splash over the shown main window
    // (500 ms; tests that start the program often shorten it).
    static void SetSplashPause(std::chrono::milliseconds pause);

    // Panels.
    void UpdateSelectionPane();
    void CloseDrawingForm();
    void CloseDrawingFormAndSetLayout(bool noDocument);
    bool CanEditDrawing() const;
    void SwitchToToolpathPane();
    void ShowSimulationPanel();
    void RefreshToolpathPanel();
    bool CloseDrawingFormAndRepost(int commandId);

    // "AppDefaults".
    void ReadAppDefaults();
    bool GetSwapTo3dWhenCalcToolpath() const { return m_swapTo3d; }
    void SetSwapTo3dWhenCalcToolpath(bool on);
    bool GetCreate2dToolpathPreviews() const { return m_create2dPreviews; }
    bool GetRecalcFeedratesWhenChangeUnits() const { return m_recalcFeedrates; }
    bool GetShowRulersAtStartup() const { return m_showRulers; }
    bool Get2dToolpathPreviewLayerVisible() const { return m_previewLayerVisible; }
    uint32_t Get2dToolpathPreviewSolidColour() const { return m_previewColour; }
    bool DisplaySimulationTime = false;
    bool UpdateSimulationEveryRetract = true;

    // The install folder with its trailing "/", empty when there is none.
    const std::string& GetInstallFolder() const { return m_installFolder; }
    // Where what the program writes lives (the tool database, default-tool
    // files, machines), with its trailing "/": the user's data folder, seeded
    // from the install folder at start-up; the install folder without a home.
    const std::string& GetDataFolder() const { return m_dataFolder; }
    static std::string InstallFolderOf(const std::string& programPath);

    std::string GetAppProfileStringOut(std::string& out, const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const;

    // What the application's commands share: the open design, the
    // task-panel forms and the settings (app/app_commands.cpp,
    // app/commands_toolpaths.cpp).
    // The design, when the open document is one.
    BrantolCadDoc* GetActiveDesign() const;
    // The four toolpath commands: a beep without a design; without material
    // the material setup form holding the command; else the command's form.
    void OnToolpathCommand(int commandId);
    // Shows the registered form in the host's panel: the panel's groups and
    // form go first when closeFirst, and the toolpath list is put back above
    // a form that is not exclusive. False when the form is not registered
    // or the panel cannot show it.
    bool ShowPanelForm(PanelHost host, const std::string& formClass, const TaskPanelFormArguments& arguments,
                       DialogId dialog, StringId caption, int iconId, bool closeFirst);
    // The form procedure of the design's drawing and transform forms: an
    // exclusive form closes the drawing panel's groups first, then shows in
    // the drawing panel. False when the form is not registered.
    bool ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments, DialogId dialog,
                         StringId caption, int iconId);
    // The preview quality (0 standard, 1 high, 2 best), written at once; an
    // existing simulation block is made again at that quality.
    void SetSimulationQuality(int quality);
    static int GetSimulationQuality();
    // Opens the sample design of the install folder's "Sample Files".
    void OnLoadDemoFile(const std::string& file);
    // Recalculates every toolpath and says how it went.
    void OnRecalculateAllToolpaths();
    void OnToolDatabase();
    // Opens a page of the install folder in the desktop's browser; false
    // when it is missing.
    bool OpenInstalledPage(const std::string& relativePath);

    // The forms and dialogs other parts of the window register.
    BrantolAppForms& Forms() { return m_forms; }

    FrameSeam* Frame() const { return m_frame.get(); }
    BrantolApplicationServices& ApplicationServicesOf() { return m_services; }
    // What every design asks of the application (BrantolCadDocHostFor).
    BrantolAppCadDocHost& CadDocHost() { return *m_cadDocHost; }
    CommandRouter& Router() { return m_router; }
    RecentFileList& RecentFiles() { return m_recentFiles; }
    kxCadEngine* CadEngine() const { return m_cadEngine.get(); }
    // The startup's snapshot of "ShowSplashScreen", "NoSplash.txt" and Shift+Ctrl.
    bool SplashWanted() const { return m_splashWanted; }
    // Whether this start prepares the PostScript fonts (decided before the
    // splash, which then shows the font-preparation picture).
    bool PreparesPostScriptFonts() const { return m_preparesPostScriptFonts; }

private:
    // The application's command handlers by menu (app/commands_<menu>.cpp).
    void installFileCommands();
    void installEditCommands();
    void installViewCommands();
    void installToolpathCommands();
    void installHelpCommands();
    // The open design, or null after the beep of a command that needs one.
    BrantolCadDoc* designOrBeep() const;
    bool InitCadEngine(const StartupOptions& options);
    bool fail();
    void installRoutingChain();
    void openDroppedFiles(const std::vector<std::string>& paths);
    // Closes the main window once no computation runs, looking again every
    // kCloseRetryMs while one does.
    void closeWhenIdle();
    static constexpr int kCloseRetryMs = 50;

    BrantolApplicationServices m_services;
    std::unique_ptr<BrantolAppCadDocHost> m_cadDocHost;
    std::string m_installFolder;
    std::string m_dataFolder;
    std::string m_mmText = "mm";
    std::string m_inchText = "inches";
    std::unique_ptr<mcMachineProperties> m_machine;
    std::unique_ptr<FrameSeam> m_frame;
    std::unique_ptr<DocumentTemplate> m_template;
    std::unique_ptr<AppDocument> m_document;
    std::unique_ptr<kxCadEngine> m_cadEngine;
    std::unique_ptr<utMainWndPlacement> m_placement;
    CommandRouter m_router;
    RecentFileList m_recentFiles;
    BrantolAppForms m_forms;
    std::unique_ptr<QPrinter> m_printer;

    bool m_swapTo3d = true;
    bool m_showRulers = true;
    bool m_create2dPreviews = true;
    bool m_previewLayerVisible = true;
    bool m_recalcFeedrates = true;
    uint32_t m_previewColour = 0x00FFC8C8;
    bool m_splashWanted = false;
    bool m_preparesPostScriptFonts = false;
    bool m_started = false;
    bool m_closeAfterComputation = false;
};

// A file filter of the form "name|patterns|...||" as the Qt file dialogs
// take it: "name (patterns)" entries separated by ";;".
std::string QtFileFilter(const std::string& filter);
