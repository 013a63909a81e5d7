#include "app/brantol_app.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPrinter>
#include <QThread>
#include <QTimer>

#include <filesystem>

#include "app/about_dialog.h"
#include "app/brantol_cad_doc.h"
#include "app/doc_file_commands.h"
#include "app/view3d_frame.h"
#include "generated/command_ids.h"
#include "app/main_wnd_placement.h"
#include "ui/splash_screen.h"
#include "ui/drill_form_widget.h"
#include "ui/drovia_form_widget.h"
#include "ui/pocket_form_widget.h"
#include "ui/tab_form_widget.h"
#include "app/sheet_form_host.h"
#include "ui/profile_form_widget.h"
#include "app/toolpath_pos_form_host.h"
#include "cad/cad_engine.h"
#include "cad/cad_event_manager.h"
#include "cad/snap_settings.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/script_list.h"
#include "machining/machines.h"
#include "machining/toolpath_manager.h"
#include "generated/string_ids.h"
#include "cad/view_seams.h"
#include "platform/postscript_fonts.h"
#include "platform/beep.h"
#include "platform/busy_guard.h"
#include "platform/progress.h"
#include "platform/file_type_registration.h"
#include "platform/leftover_files.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/user_data_folder.h"
#include "platform/worker_threads.h"
#include "postp/post_processor_list.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view_core.h"
#include "view3d/preview_settings.h"
#include "ui/drawing_form_registry.h"
#include "ui/text_form.h"
#include "ui/text_form_widget.h"

namespace {

BrantolApp* g_instance = nullptr;

// How long the splash stays over the shown main window.
std::chrono::milliseconds g_splashPause{500};

constexpr const char* kAppDefaults = "AppDefaults";

std::string replaceFirst(std::string text, const std::string& placeholder, const std::string& value)
{
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

}  // namespace

void BrantolApplicationServices::closeSplashScreen()
{
    m_app.CloseSplashScreen();
}

void BrantolApplicationServices::enableBars(bool enable)
{
    BasicApplicationServices::enableBars(enable);
    if (FrameSeam* frame = m_app.Frame()) {
        frame->EnableBars(enable);
    }
}

BrantolApp::BrantolApp()
    : m_services(*this), m_cadDocHost(std::make_unique<BrantolAppCadDocHost>(*this)),
      m_cadEngine(std::make_unique<kxCadEngine>())
{
    g_instance = this;
    m_router.SetChain([this] {
        const AppChildView* view = m_frame ? m_frame->GetActiveChildView() : nullptr;
        return CommandRouter::Chain{view != nullptr ? view->Commands() : nullptr,
                                    m_document ? m_document->Commands() : nullptr,
                                    m_frame ? m_frame->Commands() : nullptr, this};
    });

    // The application's command handlers, one file per menu.
    installFileCommands();
    installEditCommands();
    installViewCommands();
    installToolpathCommands();
    installHelpCommands();
    // Both text commands show this form; the role comes with the arguments.
    m_forms.Register("uiTextAutoLayoutForm", [this](const TaskPanelFormArguments& arguments) {
        auto* document = dynamic_cast<BrantolCadDoc*>(GetActiveCadDoc());
        return std::unique_ptr<utTaskPanelDlg>(new uiTextAutoLayoutFormWidget(
            std::make_unique<uiTextAutoLayoutForm>(document, arguments.autoLayout)));
    });
    // The drawing panel's forms, made over the open design.
    uiRegisterDrawingForms(m_forms, [this]() -> kxDrawingDocument* { return GetActiveDesign(); });
    RegisterSheetForm(*this);
    // Profile Toolpath's procedure (beep, material first) is the application
    // command's; the form is made here.
    m_forms.Register("uiProfileMachineForm", [](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiProfileMachineFormWidget>(std::make_unique<uiProfileMachineForm>());
    });
    m_forms.Register("uiPocketMachineForm", [](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiPocketMachineFormWidget>(std::make_unique<uiPocketMachineForm>());
    });
    m_forms.Register("uiDrillForm", [](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiDrillFormWidget>(std::make_unique<uiDrillForm>());
    });
    m_forms.Register("uiDroviaForm", [](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiDroviaFormWidget>();
    });
    // Opened alone (Add Tabs), the holding-tab form hands back no profile form.
    m_forms.Register("uiTabForm", [](const TaskPanelFormArguments&) -> std::unique_ptr<utTaskPanelDlg> {
        return std::make_unique<uiTabFormWidget>(std::make_unique<uiTabForm>());
    });
    RegisterToolpathPosForm(*this);
}

BrantolApp::~BrantolApp()
{
    m_placement.reset();
    m_document.reset();
    m_frame.reset();
    if (g_instance == this) {
        g_instance = nullptr;
        // The engine's registry and listeners go with the application.
        veCadEventManager::Instance().Clear();
    }
}

BrantolApp* BrantolApp::Instance()
{
    return g_instance;
}

std::string BrantolApp::InstallFolderOf(const std::string& programPath)
{
    const size_t last = programPath.find_last_of("/\\");
    if (last == std::string::npos) {
        return {};
    }
    const std::string folder = programPath.substr(0, last);
    const size_t parent = folder.find_last_of("/\\");
    if (parent == std::string::npos) {
        return {};
    }
    return folder.substr(0, parent + 1);
}

bool BrantolApp::fail()
{
    CloseSplashScreen();
    return false;
}

bool BrantolApp::InitInstance(const StartupOptions& options)
{
    const auto fault = [&](StartupFault which) { return options.injectFault && options.injectFault(which); };

    // 1. The platform's own initialisation; OLE has no part here but its failure keeps its message.
    if (fault(StartupFault::Ole)) {
        showPlainMessage(appString(IDS_OLE_INIT_FAILED));
        return fail();
    }
    // 2. The profile lives under "Brantol" / "Brantol Halix" (core/app_profile.h);
    // the composition root installed the application's services before the start.
    // 3. The install folder.
    std::string program = options.programPath;
    if (program.empty()) {
        program = QCoreApplication::applicationFilePath().toStdString();
    }
    m_installFolder = InstallFolderOf(program);
    // 4. The 3D view's process settings: perspective and no origin marker (its
    // view strip has only the set of three buttons).
    z3kViewSettingsOf().savedProjection = false;
    z3kViewSettingsOf().drawOrigin = false;
    // 5.
    ReadAppDefaults();
    // The engines' worker threads: "Settings"/"WorkerThreads", 0 (or absent)
    // for every core, 1 to keep all work on this thread.
    utSetWorkerThreadCount(GetAppProfileInt("Settings", "WorkerThreads", 0));
    // 6. Machines and the tool database, from the user's data folder: the
    // install folder is read-only, so its tool database, default-tool files
    // and machines are copied there once and edited there. Without a home
    // folder the installed copies are read where they lie.
    std::error_code ec;
    const std::filesystem::path userData = utUserDataFolder();
    utSeedUserDataFolder(m_installFolder, userData);
    m_dataFolder = userData.empty() ? m_installFolder : userData.string() + "/";
    const bool hasMachines = !m_dataFolder.empty() && std::filesystem::is_directory(m_dataFolder + "Machines", ec);
    mcGetMachineList().Init("tools.tool_db", hasMachines ? mcToolDatabasePerMachine : mcSingleToolDatabase,
                            m_dataFolder);
    // 7. The installed scripts (only listed: no script is run).
    ScriptList::Global().Load(m_installFolder);
    // 8. PostScript fonts, when more than half are missing (the splash shows
    // its font-preparation picture then).
    m_preparesPostScriptFonts = ShouldPreparePostScriptFonts(GetAppProfileInt("Settings", "SkipFontInit", 0),
                                                             PostScriptFontsMissingPercent());
    CMySplashWnd::SetStartupBitmap(m_preparesPostScriptFonts ? CMySplashWnd::kFontPreparationBitmap
                                                             : CMySplashWnd::kStartBitmap);
    // 9. The splash, unless switched off, marked off in the install folder, or Shift and Ctrl are held.
    m_splashWanted = GetAppProfileInt("Settings", "ShowSplashScreen", 1) != 0 &&
                     !(!m_installFolder.empty() && std::filesystem::exists(m_installFolder + "Exec/NoSplash.txt", ec)) &&
                     !(kxIsShiftDown() && kxIsControlDown());
    if (m_splashWanted) {
        if (fault(StartupFault::Splash) ||
            !utSplashScreen::Show([] { return std::unique_ptr<utCSplashWnd>(new CMySplashWnd); })) {
            showPlainMessage(appString(IDS_SPLASH_START_FAILED), MB_OK | MB_ICONERROR);
            return fail();
        }
    }
    // 10. Copied from Debian's URW fonts into the user's data folder, or
    // converted from TrueType fonts where those are missing, waiting at most
    // "PostScriptFontDelay" seconds per font; a failure only means the next
    // start tries again.
    if (m_preparesPostScriptFonts) {
        PreparePostScriptFonts(GetAppProfileInt("Settings", "PostScriptFontDelay", 15));
    }
    // 11.
    if (!InitCadEngine(options)) {
        return fail();
    }
    utSplashScreen::Repaint();
    // 12. (The relief shades from its bounding box always: there is no other mode to switch.)
    // 13.
    m_recentFiles.Load();
    // What a killed run left: its conversions' work folders, and its save
    // temporaries beside the designs it knows of.
    RemoveLeftoversOfKilledRuns(m_recentFiles.Entries());
    // 14, 15. The design template (the 3D view's template is the same maker).
    if (fault(StartupFault::DocumentTemplate)) {
        return fail();
    }
    if (options.makeTemplate) {
        m_template = options.makeTemplate();
    }
    // 16. The main frame.
    if (options.makeFrame) {
        m_frame = options.makeFrame();
    }
    if (!m_frame || m_frame->Window() == nullptr) {
        m_frame.reset();
        return fail();
    }
    m_frame->Window()->setWindowTitle(QString::fromUtf8(kProductName));
    utSplashScreen::Repaint();
    m_frame->SetCloseQuery([this] { return QueryClose(); });
    m_frame->SetRecentFiles(m_recentFiles.Entries());
    // 17.
    m_mmText = appString(IDS_UNITS_MM);
    m_inchText = appString(IDS_UNITS_INCHES);
    // 18. Every post-processor of "PostP".
    LoadPostProcessorList("PostP", {});
    // 19.
    CSimulationForm::LoadTextureList(m_installFolder);
    // 20. Snapping as saved, then geometry snap, constraints and the cursor text off.
    if (kxSnapSettings* snap = Services<kxSnapSettings>::get()) {
        snap->LoadSettings();
        if (snap->HasGeometrySnap()) {
            snap->SetGeometrySnap(false);
            snap->SetGeometrySnapKinds(false, false, false, false);
        }
        snap->SetConstraintSnap(false);
        snap->SetCursorText(false);
    }
    // 21. New-file defaults, with no material set up yet.
    JobMaterialBlock().LoadDefaults("NewFileMaterialBlock");
    JobMaterialBlock().ResetBox();
    // 22.
    CreateDefaultMachine();
    // 23. Files dropped on the window open like a file named on the command line.
    m_frame->SetDropHandler([this](const std::vector<std::string>& paths) { openDroppedFiles(paths); });
    // 24. Design files open with this program, at every start.
    utRegisterFileType(".dqz", "DroviaPro.Document", "Drovia Pro file", m_installFolder + "Icons/dqz_icon.png", true);
    m_frame->SetNoDocumentLayout(true);
    // 25. A plain start opens nothing; a named design is opened.
    for (const std::string& argument : options.arguments) {
        if (argument.empty() || argument.front() == '-') {
            continue;
        }
        if (OpenDocumentFile(argument) == nullptr) {
            return fail();
        }
        break;
    }
    // 26. The saved placement, then shown.
    m_placement = CreateMainWndPlacement(m_frame->Window(), options.showCommand);
    // 27. The splash stays a moment over the shown window.
    if (IsSplashShown()) {
        utSplashScreen::Repaint();
        QThread::msleep(static_cast<unsigned long>(g_splashPause.count()));
    }
    // 28. The splash goes; the focus goes to the main window.
    utSplashScreen::Hide(m_frame->Window());
    m_started = true;
    return true;
}

bool BrantolApp::InitCadEngine(const StartupOptions& options)
{
    // The engine is our own library: only an injected fault can make it missing.
    if (options.injectFault && options.injectFault(StartupFault::CadEngine)) {
        showPlainMessage(appString(IDS_CAD_ENGINE_LOAD_FAILED), MB_OK);
        return false;
    }
    kxCadEngine& engine = *m_cadEngine;
    engine.CadSetString(1, "Drovia Pro");
    engine.CadSetParam(3, 0);
    engine.CadSetParam(32, 1);
    engine.CadSetParam(48, 1);
    engine.CadSetParam(46, 1);
    engine.CadAccelSetDefault();
    engine.CadSetMsgTitle("Drovia Pro");
    engine.CadSetCharQuality(7);
    engine.CadSetSelShiftAdd(1);
    engine.CadSetUseGrips(0);
    engine.CadSetUnselAfterEdit(0);
    engine.CadShowEmptyRect(0);
    engine.CadAccelSetDefault();
    engine.CadOnEventSelCodepage([&engine] { engine.CadSetReturnInt(1); });
    engine.CadSetDxfVersion(5);
    engine.CadSetFileFilter(1);
    // The event manager with the program's five custom entity types and an
    // entity-change listener of the application that does nothing.
    veCadEventManager& events = veCadEventManager::Instance();
    events.Initialise(engine);
    for (std::unique_ptr<veCustomEntity>& entity : veMakeProgramCustomEntities()) {
        events.RegisterEntity(std::move(entity));
    }
    events.AddEntChangeListener([](void*, veCadHandle, veCadHandle, int) {}, this, true);
    engine.CadMenuClear(3);
    return true;
}

int BrantolApp::ExitInstance()
{
    // A font converter still running from the start-up is ended with us.
    utCloseRemainingConsolePipes();
    m_placement.reset();
    m_machine.reset();
    return 0;
}

bool BrantolApp::QueryClose()
{
    // A computation pumps the events, so a close may arrive in the middle
    // of one; the design cannot go from under it. The computation is asked
    // to stop and the close is made again once it has returned, with the
    // usual save question.
    if (BusyGuard::instance().isBusy()) {
        if (!m_closeAfterComputation) {
            m_closeAfterComputation = true;
            CancelRunningComputations();
            closeWhenIdle();
        }
        return false;
    }
    if (!SaveAllModified()) {
        return false;
    }
    if (m_placement) {
        m_placement->SavePlacement();
    }
    return true;
}

void BrantolApp::closeWhenIdle()
{
    QMainWindow* window = m_frame ? m_frame->Window() : nullptr;
    if (window == nullptr) {
        m_closeAfterComputation = false;
        return;
    }
    QTimer::singleShot(kCloseRetryMs, window, [this, window] {
        if (BusyGuard::instance().isBusy()) {
            closeWhenIdle();
            return;
        }
        m_closeAfterComputation = false;
        window->close();
    });
}

void BrantolApp::SetActiveDocModified()
{
    if (m_document) {
        m_document->SetModified(true);
    }
}

void BrantolApp::ActivateDrawingView()
{
    if (m_document) {
        m_document->ActivateFirstView();
    }
}

bool BrantolApp::Is3dViewActive()
{
    const AppChildView* view = m_frame ? m_frame->GetActiveChildView() : nullptr;
    return view != nullptr && view->ViewKind() == AppChildView::Kind::Graphics3d;
}

bool BrantolApp::Create3dView()
{
    if (!m_frame || !m_frame->Create3dViewFrame()) {
        showPlainMessage(appString(IDS_3D_VIEW_CREATE_FAILED));
        return false;
    }
    return true;
}

bool BrantolApp::ShowOrCreate3dView()
{
    if (m_frame && m_frame->Has3dView()) {
        m_frame->Activate3dView();
        return true;
    }
    return Create3dView();
}

void BrantolApp::SimulateActiveDoc()
{
    if (m_document) {
        m_document->SimulateToolpath();
    }
}

bool BrantolApp::RouteMouseWheel(unsigned flags, int delta, int x, int y)
{
    AppChildView* view = m_frame ? m_frame->GetActiveChildView() : nullptr;
    if (view == nullptr || !view->ContainsScreenPoint(x, y)) {
        return true;
    }
    if (view->ViewKind() == AppChildView::Kind::Other) {
        return true;
    }
    return view->OnMouseWheel(flags, delta, x, y);
}

bool BrantolApp::AskSaveAndClose(bool close)
{
    if (m_frame) {
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
    }
    if (!m_document) {
        return true;
    }
    if (!m_document->IsModified()) {
        if (close) {
            CloseDocument();
        }
        return true;
    }
    if (m_frame && m_frame->Window() && m_frame->Window()->isMinimized()) {
        m_frame->Window()->showNormal();
    }
    const std::string question = replaceFirst(appString(IDS_ASK_SAVE_CHANGES), "%s", m_document->Title());
    const int answer = AppMessageBox(question, MB_YESNOCANCEL | MB_USERICON);
    const auto cancel = [this] {
        if (m_frame) {
            m_frame->CreateDrawingToolbars();
        }
        return false;
    };
    if (answer == IDCANCEL) {
        return cancel();
    }
    if (answer == IDYES && !m_document->SaveDesign()) {
        return cancel();
    }
    if (close) {
        CloseDocument();
    }
    return true;
}

AppDocument* BrantolApp::OpenDocumentFile(const std::string& path)
{
    if (!AskSaveAndClose(true)) {
        return nullptr;
    }
    if (!m_template) {
        return nullptr;
    }
    // The design keeps the whole path: saving makes the file's folder the
    // current one, after which a relative path would name another file.
    std::error_code failed;
    std::filesystem::path whole = std::filesystem::absolute(path, failed);
    const std::string fullPath = failed || path.empty() ? path : whole.lexically_normal().string();
    std::unique_ptr<AppDocument> document = m_template->OpenDocumentFile(fullPath);
    if (!document) {
        return nullptr;
    }
    m_document = std::move(document);
    // An opened design is shown and edited in the same 2D view as a new one.
    if (m_frame) {
        if (kxDrawingDocument* drawing = m_document->Drawing()) {
            m_frame->OpenDrawingView(drawing);
        }
    }
    AddToRecentFileList(fullPath);
    m_router.PostCommand(ID_UPDATE_MRU.value);
    return m_document.get();
}

void BrantolApp::AddToRecentFileList(const std::string& path)
{
    m_recentFiles.Add(path);
    m_recentFiles.Save();
    if (m_frame) {
        m_frame->SetRecentFiles(m_recentFiles.Entries());
    }
}

AppDocument* BrantolApp::OnFileNew()
{
    if (!AskSaveAndClose(true) || !m_template) {
        return nullptr;
    }
    m_document = m_template->NewDocument();
    if (m_document && m_frame) {
        if (kxDrawingDocument* drawing = m_document->Drawing()) {
            // A new design's job material form stands in the start-up panel:
            // the working layout comes when the form is accepted.
            if (!SheetForm::IsOpen) {
                m_frame->SetNoDocumentLayout(false);
            }
            m_frame->OpenDrawingView(drawing);
        }
    }
    return m_document.get();
}

void BrantolApp::OnFileClose()
{
    if (!CloseDrawingFormAndRepost(ID_FILE_CLOSE.value)) {
        return;
    }
    AskSaveAndClose(true);
    if (CountOpenDocs() == 0) {
        JobMaterialBlock().ResetBox();
    }
}

bool BrantolApp::SaveAllModified()
{
    if (!m_document) {
        return true;
    }
    if (!AskSaveAndClose(true)) {
        return false;
    }
    return CountOpenDocs() == 0;
}

void BrantolApp::CloseDocument()
{
    if (!m_document) {
        return;
    }
    if (m_frame) {
        m_frame->CloseDrawingView();
    }
    m_document.reset();
    // The closed design's selection size leaves the status bar with it.
    UpdateSelectionPane();
    OnDocumentDestroyed();
}

void BrantolApp::OnDocumentDestroyed()
{
    CSimulationForm::DeleteSimulationRelief();
    mcToolpathManager::Global().DeleteAllToolpaths();
    if (m_frame && m_frame->Has3dView()) {
        m_frame->Destroy3dViewFrame();
    }
    JobMaterialBlock().ResetBox();
    if (m_frame) {
        m_frame->CloseForm(PanelHost::Drawing);
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
        m_frame->SetNoDocumentLayout(true);
    }
}

void BrantolApp::CreateDefaultMachine()
{
    m_machine.reset();
    m_machine = mcCreateDefaultMachine();
}

bool BrantolApp::IsSplashShown() const
{
    return CMySplashWnd::IsShown();
}

void BrantolApp::CloseSplashScreen()
{
    if (IsSplashShown()) {
        utSplashScreen::Hide(m_frame ? m_frame->Window() : nullptr);
    }
}

void BrantolApp::SetSplashPause(std::chrono::milliseconds pause)
{
    g_splashPause = pause;
}

void BrantolApp::UpdateSelectionPane()
{
    if (m_frame) {
        m_frame->UpdateSelectionPane(m_document != nullptr, m_document ? m_document->SelectedCount() : 0,
                                     m_document ? m_document->SelectionBox() : geBox2{});
    }
}

void BrantolApp::CloseDrawingForm()
{
    if (m_frame) {
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
        m_frame->ShowDrawingPane(true, false);
    }
}

void BrantolApp::CloseDrawingFormAndSetLayout(bool noDocument)
{
    if (m_frame) {
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
        m_frame->SetNoDocumentLayout(noDocument);
    }
}

bool BrantolApp::CanEditDrawing() const
{
    return m_document != nullptr && !SheetForm::IsOpen && !(m_frame && m_frame->IsJobMaterialFormOpen());
}

void BrantolApp::SwitchToToolpathPane()
{
    if (m_frame) {
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
        m_frame->ShowToolpathPane(true);
    }
}

void BrantolApp::RefreshToolpathPanel()
{
    if (!m_frame || m_frame->Window() == nullptr) {
        return;
    }
    if (m_frame->HostHasForm(PanelHost::Toolpath)) {
        m_frame->DestroyCurrentForm(PanelHost::Toolpath);
    }
    const int records = m_frame->HostRecordCount(PanelHost::Toolpath);
    if (records < 2) {
        m_frame->ShowToolpathPanel(records == 0, true);
    }
}

void BrantolApp::ShowSimulationPanel()
{
    if (!m_frame || m_frame->Window() == nullptr) {
        return;
    }
    RefreshToolpathPanel();
    m_frame->ShowSimulationForm();
}

bool BrantolApp::CloseDrawingFormAndRepost(int commandId)
{
    if (m_frame && m_frame->HostHasForm(PanelHost::Drawing)) {
        m_frame->DestroyCurrentForm(PanelHost::Drawing);
        m_router.PostCommand(commandId);
        return false;
    }
    return true;
}

void BrantolApp::ReadAppDefaults()
{
    m_swapTo3d = GetAppProfileBool(kAppDefaults, "SwapTo3dWhenCalcToolpath", m_swapTo3d);
    m_showRulers = GetAppProfileBool(kAppDefaults, "ShowRulersAtStartup", m_showRulers);
    m_create2dPreviews = GetAppProfileBool(kAppDefaults, "Create2dToolpathPreviews", m_create2dPreviews);
    m_previewLayerVisible = GetAppProfileBool(kAppDefaults, "2dToolpathPreviewLayerVisible", m_previewLayerVisible);
    m_recalcFeedrates = GetAppProfileBool(kAppDefaults, "RecalcFeedratesWhenChangeUnits", m_recalcFeedrates);
    m_previewColour = static_cast<uint32_t>(
        GetAppProfileInt(kAppDefaults, "2dToolpathPreviewSolidColour", static_cast<int>(m_previewColour)));
}

void BrantolApp::SetSwapTo3dWhenCalcToolpath(bool on)
{
    m_swapTo3d = on;
    WriteAppProfileBool(kAppDefaults, "SwapTo3dWhenCalcToolpath", on);
}

std::string BrantolApp::GetAppProfileStringOut(std::string& out, const std::string& section, const std::string& key,
                                               const std::string& defaultValue) const
{
    out = GetAppProfileString(section, key, defaultValue);
    return out;
}

void BrantolApp::openDroppedFiles(const std::vector<std::string>& paths)
{
    // One design at a time: the first dropped file is opened.
    if (!paths.empty()) {
        OpenDocumentFile(paths.front());
    }
}

void BrantolApp::OnAppAbout()
{
    std::optional<bool> softwareGl;
    if (m_frame && m_frame->Has3dView()) {
        softwareGl = m_frame->Is3dViewSoftwareRendered();
    }
    CAboutDlg dialog(softwareGl, m_frame ? m_frame->Window() : nullptr);
    dialog.exec();
}
