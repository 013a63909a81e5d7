/*
 * Drives the application object through start-up, its commands, and the opening and closing of
 * designs, then checks what reached its surroundings. Most tests use the StartedApp fixture: a
 * test writes profile values or adjusts the options, calls start(), and afterwards reads the
 * recorded frame requests, messages and document log. Settings must be written before the start,
 * because that is when they are read. Tests that need several starts build further BrantolApp
 * objects beside the fixture's own. State that outlives a test, such as worker threads, toolpaths
 * and the snap manager, is put back by the test that changed it.
 */
#include <gtest/gtest.h>

#include "view3d/graphics_view_core.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "app/brantol_app.h"
#include "app/gui_root.h"
#include "generated/command_ids.h"
#include "app_test_support.h"
#include "core/app_profile.h"
#include "machining/machines.h"
#include "platform/command_poster.h"
#include "platform/string_table.h"
#include "platform/worker_threads.h"
#include "cad/snap_manager.h"
#include "cad/view_test_support.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/fake_gui_services.h"
#include "core/entity_group.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"

namespace {

// A started application with a recording frame, a template of fake designs
// and a fresh profile; the program file lies in <temp>/bin.
class StartedApp : public ::testing::Test {
protected:
    // Gives a fresh set on each call, so a test can alter its copy. The factories capture the
    // fixture and must not be used after it is gone.
    BrantolApp::StartupOptions options()
    {
        BrantolApp::StartupOptions o;
        o.programPath = (install / "bin" / "brantol").string();
        o.makeFrame = [this] {
            auto made = std::make_unique<RecordingFrame>();
            // The raw pointer is taken before ownership goes to the application. Each start with
            // these options overwrites it, so it refers to the newest frame and is valid only
            // while that frame's owner lives.
            frame = made.get();
            return made;
        };
        o.makeTemplate = [this] { return std::make_unique<FakeTemplate>(log); };
        return o;
    }
    bool start(BrantolApp::StartupOptions o) { return app.InitInstance(o); }
    bool start() { return start(options()); }

    mcJobApplicationServices& appServices() { return app.ApplicationServicesOf(); }

    // The order of these members matters: they are destroyed in reverse, so the root goes first
    // and then the application, while the log, the doubles, the folder and the profile they use
    // still exist.
    ScopedConfigHome config;
    TempDir install;
    RecordingMessageService messages;
    TestInputState input;
    RecordingSnap snap;
    DocumentLog log;
    RecordingFrame* frame = nullptr;
    BrantolApp app;
    ApplicationServiceSet appSet{app};
    CompositionRoot root{servicesOf(appSet, messages, input, snap)};
};

FakeDocument& designOf(BrantolApp& app)
{
    // Needs an open design, since the pointer is dereferenced unchecked; a design of another type
    // throws std::bad_cast.
    return dynamic_cast<FakeDocument&>(*app.GetActiveCadDoc());
}

}  // namespace

TEST_F(StartedApp, PlainStartOpensNothingAndShowsTheNoDocumentLayout)
{
    // New designs in inches: the units come from the defaults, the box stays empty.
    WriteAppProfileInt("NewFileMaterialBlock", "InMM", 0);
    ASSERT_TRUE(start());
    EXPECT_EQ(app.GetActiveCadDoc(), nullptr);
    EXPECT_TRUE(frame->called("NoDocumentLayout(true)"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(frame->window.windowTitle(), "Brantol Halix");
    // The program path is <temp>/bin/brantol, so the install folder is <temp> with a closing
    // separator.
    EXPECT_EQ(app.GetInstallFolder(), install.path().string() + "/");
    // The start's settings: units texts, the default machine, no material set up.
    EXPECT_EQ(app.GetUnitsText(), "inches");
    EXPECT_FALSE(appIsMetric());
    ASSERT_NE(app.GetMachineProperties(), nullptr);
    EXPECT_EQ(app.GetMachineProperties()->name, "ShopBot 4x8");
    EXPECT_FALSE(app.GetMachineProperties()->showBed);
    EXPECT_TRUE(app.JobMaterialBlock().GetBox().IsEmpty());
    EXPECT_FALSE(app.DisplaySimulationTime);
    EXPECT_TRUE(app.UpdateSimulationEveryRetract);
    // The services are the application's while it runs.
    EXPECT_EQ(Services<CommandPoster>::get(), &app.Router());
    EXPECT_EQ(&mcJobMaterialBlock(), &app.JobMaterialBlock());

    // Quit from the loop after start-up: the loop and the exit both end with 0.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(StartedApp, SnappingSavedOnIsOffAfterAStart)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(snap.loaded);
    EXPECT_FALSE(snap.geometry);
    // The four kinds are recorded as one list, so this compares them all at once.
    EXPECT_EQ(snap.kinds, std::vector<bool>(4, false));
    EXPECT_FALSE(snap.constraints);
    EXPECT_FALSE(snap.cursorText);
}

TEST_F(StartedApp, TheThreeDViewStartsInPerspectiveWithoutItsOriginMarker)
{
    // Both switches are first set to the opposite of what is expected, so the test cannot pass on
    // values that were already right.
    z3kViewSettingsOf().savedProjection = true;
    z3kViewSettingsOf().drawOrigin = true;
    ASSERT_TRUE(start());
    EXPECT_FALSE(z3kViewSettingsOf().savedProjection);
    EXPECT_FALSE(z3kViewSettingsOf().drawOrigin);
}

TEST_F(StartedApp, AppDefaultsAreReadOnceAndOnlyTheSwapSwitchIsWritten)
{
    WriteAppProfileBool("AppDefaults", "SwapTo3dWhenCalcToolpath", false);
    WriteAppProfileBool("AppDefaults", "Create2dToolpathPreviews", false);
    WriteAppProfileBool("AppDefaults", "RecalcFeedratesWhenChangeUnits", false);
    WriteAppProfileInt("AppDefaults", "2dToolpathPreviewSolidColour", 0x123456);
    ASSERT_TRUE(start());
    EXPECT_FALSE(app.GetSwapTo3dWhenCalcToolpath());
    EXPECT_FALSE(app.GetCreate2dToolpathPreviews());
    EXPECT_FALSE(app.GetRecalcFeedratesWhenChangeUnits());
    // This key was not written above, so the value is the default; the three switches before it
    // were stored as false.
    EXPECT_TRUE(app.GetShowRulersAtStartup());
    EXPECT_EQ(app.Get2dToolpathPreviewSolidColour(), 0x123456u);
    // Command 33163 toggles the switch and writes it at once; the others are never written.
    EXPECT_TRUE(app.Router().Route(ID_AUTO_OPEN_3D_VIEW));
    EXPECT_TRUE(app.GetSwapTo3dWhenCalcToolpath());
    // The fallback passed is false, so true can come only from the stored value.
    EXPECT_TRUE(GetAppProfileBool("AppDefaults", "SwapTo3dWhenCalcToolpath", false));
    EXPECT_TRUE(app.Router().Update(ID_AUTO_OPEN_3D_VIEW).checked);
    // Reading a default must not create its key in the profile.
    EXPECT_FALSE(AppProfileIntExists("AppDefaults", "ShowRulersAtStartup"));
}

// The threads the engines' parallel work ran on.
std::set<std::thread::id> threadsOfParallelWork()
{
    // Pieces may run at the same time, so the set of thread ids needs the lock.
    std::mutex lock;
    std::set<std::thread::id> threads;
    utParallelFor(256, 1, [&](int, int) {
        // Long enough that idle workers take pieces too.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Taken after the sleep: holding it while sleeping would make the pieces wait for one
        // another and hide the parallel threads.
        const std::lock_guard<std::mutex> guard(lock);
        threads.insert(std::this_thread::get_id());
    });
    return threads;
}

TEST_F(StartedApp, TheWorkerThreadSettingSizesTheEnginesThreads)
{
    // The thread count belongs to the whole process. The destructor resets it even when an ASSERT
    // leaves the test early.
    struct Restore {
        ~Restore() { utSetWorkerThreadCount(0); }
    } restore;
    utSetWorkerThreadCount(0);
    const int cores = utWorkerThreadCount();
    // An unusual count to begin with: a start that ignored a missing setting would leave 5 in
    // place and fail the first case on machines with another number of cores.
    utSetWorkerThreadCount(5);

    // 1: every piece on the calling thread; a count: at most that many
    // threads; 0, a negative count or no setting: every core.
    const std::pair<std::optional<int>, int> cases[] = {
        {std::nullopt, cores}, {1, 1}, {2, 2}, {0, cores}, {-3, cores}};
    for (const auto& [setting, expected] : cases) {
        // The case without a setting has to run first, because later ones write the key and
        // nothing removes it in between.
        if (setting)
            WriteAppProfileInt("Settings", "WorkerThreads", *setting);
        BrantolApp other;
        // In failure messages 99 marks the case without a setting.
        ASSERT_TRUE(other.InitInstance(options())) << setting.value_or(99);
        EXPECT_EQ(utWorkerThreadCount(), expected) << setting.value_or(99);
        const std::set<std::thread::id> threads = threadsOfParallelWork();
        // An upper bound, not an equality: fewer threads may finish all the pieces before the
        // others wake up.
        EXPECT_LE(threads.size(), size_t(expected)) << setting.value_or(99);
        if (expected == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }
    }
}

TEST_F(StartedApp, ADesignOnTheCommandLineIsOpened)
{
    BrantolApp::StartupOptions o = options();
    o.arguments = {"/designs/part.dqz"};
    ASSERT_TRUE(start(o));
    EXPECT_EQ(log.opened, std::vector<std::string>{"/designs/part.dqz"});
    ASSERT_NE(app.GetActiveCadDoc(), nullptr);
    EXPECT_EQ(app.RecentFiles().Entries().front(), "/designs/part.dqz");
    // Update MRU is posted, and runs after the current handler.
    EXPECT_TRUE(app.Router().HasPosted());
}

TEST_F(StartedApp, ADesignThatCannotBeOpenedEndsTheStart)
{
    BrantolApp::StartupOptions o = options();
    // The template double refuses paths containing "broken", so the start gets no document and
    // must report failure.
    o.arguments = {"/designs/broken.dqz"};
    EXPECT_FALSE(start(o));
}

TEST_F(StartedApp, InjectedStartupFaultsShowTheirMessagesAndEndTheStart)
{
    struct Case {
        StartupFault fault;
        const char* message;  // none: the start ends silently
    };
    const Case cases[] = {
        {StartupFault::Ole, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {StartupFault::Splash, "Failed to create splash screen"},
        {StartupFault::CadEngine, "Failed To Load CAD dll"},
        {StartupFault::DocumentTemplate, nullptr},
    };
    for (const Case& c : cases) {
        // Nothing passes this object on, yet it receives the messages: constructing it is enough
        // to take over from the fixture's recorder. A new one per case keeps the counts separate.
        RecordingMessageService local;
        BrantolApp other;
        BrantolApp::StartupOptions o = options();
        // Answers true for the case's own stage alone, so the stages before it run normally.
        o.injectFault = [&c](StartupFault f) { return f == c.fault; };
        EXPECT_FALSE(other.InitInstance(o));
        if (c.message != nullptr) {
            // Must be an ASSERT, since the next line reads element 0.
            ASSERT_EQ(local.shown.size(), 1u) << c.message;
            EXPECT_EQ(local.shown[0].text, c.message);
        } else {
            EXPECT_TRUE(local.shown.empty());
        }
    }
    // No frame: the start ends too.
    BrantolApp frameless;
    BrantolApp::StartupOptions o = options();
    o.makeFrame = [] { return std::unique_ptr<FrameSeam>(); };
    EXPECT_FALSE(frameless.InitInstance(o));
}

TEST_F(StartedApp, TheSplashIsNotWantedWhenSwitchedOffMarkedOffOrShiftAndCtrlAreHeld)
{
    // The injected splash fault serves as a probe. A start that wants the splash meets the fault
    // and returns false; a start that skips the splash never meets it and returns true.
    const auto splashFails = [this] {
        BrantolApp::StartupOptions o = options();
        o.injectFault = [](StartupFault f) { return f == StartupFault::Splash; };
        return o;
    };
    {
        BrantolApp other;
        EXPECT_FALSE(other.InitInstance(splashFails()));
    }
    // Both keys together suppress the splash; with Shift alone, further down, it is wanted again.
    input.shift = input.control = true;
    {
        BrantolApp other;
        EXPECT_TRUE(other.InitInstance(splashFails()));
    }
    input.control = false;
    {
        BrantolApp other;
        EXPECT_FALSE(other.InitInstance(splashFails()));
    }
    WriteAppProfileInt("Settings", "ShowSplashScreen", 0);
    {
        BrantolApp other;
        EXPECT_TRUE(other.InitInstance(splashFails()));
    }
    // Switched back on, so that the marker file below is the one remaining reason to skip the
    // splash.
    WriteAppProfileInt("Settings", "ShowSplashScreen", 1);
    std::filesystem::create_directories(install / "Exec");
    // The file is empty: its presence in the install folder's Exec is what counts. The temporary
    // stream closes it at the end of the statement.
    std::ofstream(install / "Exec" / "NoSplash.txt") << "";
    {
        BrantolApp other;
        EXPECT_TRUE(other.InitInstance(splashFails()));
    }
}

TEST(BrantolAppInstallFolder, IsTheParentOfTheProgramsFolderWithItsSeparator)
{
    // The result runs up to and including the second separator from the end, for either kind of
    // slash. "/bin/brantol" therefore gives "/", while paths with fewer than two separators, such
    // as "C:\prog.exe", give an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/brantol/bin/brantol", "/opt/brantol/"},
        {"/bin/brantol", "/"},
        {"/brantol", ""},
        {"brantol", ""},
        {"C:\\A\\B\\prog.exe", "C:\\A\\"},
        {"C:\\prog.exe", ""},
    };
    for (const auto& [program, folder] : cases) {
        EXPECT_EQ(BrantolApp::InstallFolderOf(program), folder) << program;
    }
}

TEST_F(StartedApp, AskSaveAndCloseAsksOnlyForAModifiedDesign)
{
    // goesOn is the expected return value, saves the number of save attempts, and closed whether
    // the design is gone afterwards. In the failed save the user answers yes, one save is tried,
    // and the design stays open with its changes.
    struct Case {
        const char* name;
        bool modified;
        int answer;
        bool saveSucceeds;
        bool goesOn;
        int saves;
        bool closed;
    };
    const Case cases[] = {
        {"unmodified", false, 0, true, true, 0, true},
        {"yes", true, IDYES, true, true, 1, true},
        {"no", true, IDNO, true, true, 0, true},
        {"cancel", true, IDCANCEL, true, false, 0, false},
        {"failed save", true, IDYES, false, false, 1, false},
    };
    ASSERT_TRUE(start());
    for (const Case& c : cases) {
        // Assigned in place, because the template and its documents hold a reference to this very
        // object.
        log = DocumentLog{};
        messages.shown.clear();
        // Cleared before the design is opened, so the checks below see the requests of both the
        // opening and the closing.
        frame->calls.clear();
        ASSERT_NE(app.OpenDocumentFile("/designs/" + std::string(c.name) + ".dqz"), nullptr);
        designOf(app).modified = c.modified;
        designOf(app).saveSucceeds = c.saveSucceeds;
        if (c.modified) {
            // An answer is queued only where a question is expected; the message count below
            // confirms that an unmodified design raises none.
            messages.answers = {c.answer};
        }
        EXPECT_EQ(app.AskSaveAndClose(true), c.goesOn) << c.name;
        EXPECT_EQ(log.saves, c.saves) << c.name;
        EXPECT_EQ(app.GetActiveCadDoc() == nullptr, c.closed) << c.name;
        ASSERT_EQ(messages.shown.size(), c.modified ? 1u : 0u) << c.name;
        if (c.modified) {
            const MessageRequest& asked = messages.shown[0];
            EXPECT_EQ(asked.kind, MessageKind::App);
            EXPECT_EQ(asked.caption, "Brantol Halix");
            // The mask keeps the button bits, so the icon chosen for the question does not matter
            // here.
            EXPECT_EQ(asked.style & MB_TYPEMASK, MB_YESNOCANCEL);
            EXPECT_NE(asked.text.find("You have made changes to '/designs/" + std::string(c.name) + ".dqz'"),
                      std::string::npos);
        }
        // Requested exactly in the cases where the design is kept, so opening one does not trigger
        // it by itself.
        EXPECT_EQ(frame->called("CreateDrawingToolbars"), !c.goesOn) << c.name;
        if (c.closed) {
            // The design's end returns the frame to the no-document layout.
            EXPECT_TRUE(frame->called("CloseForm(Drawing)")) << c.name;
            EXPECT_TRUE(frame->called("NoDocumentLayout(true)")) << c.name;
        }
        // Cancel and the failed save leave their design open; closing it here lets the next case
        // start without one.
        app.CloseDocument();
    }
}

TEST_F(StartedApp, AskSaveAndCloseRestoresAMinimisedWindowFirst)
{
    ASSERT_TRUE(start());
    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    designOf(app).modified = true;
    frame->window.setWindowState(Qt::WindowMinimized);
    messages.answers = {IDCANCEL};
    EXPECT_FALSE(app.AskSaveAndClose(true));
    EXPECT_FALSE(frame->window.windowState() & Qt::WindowMinimized);
    // The framework's exit asks the same, and a kept design keeps the program running.
    messages.answers = {IDCANCEL, IDCANCEL};
    // SaveAllModified and the close query each use up one of the two queued cancels.
    EXPECT_FALSE(app.SaveAllModified());
    EXPECT_FALSE(frame->closeQuery());
    // Answering no discards the changes and closes the design, which is why the count of open
    // designs then drops to 0.
    messages.answers = {IDNO};
    EXPECT_TRUE(frame->closeQuery());
    EXPECT_EQ(app.CountOpenDocs(), 0);
}

TEST_F(StartedApp, OpeningAnotherDesignClosesTheFirstAndEmptiesTheJobMaterial)
{
    ASSERT_TRUE(start());
    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    // Sets up a block that is not empty, so the check after the second opening proves that it was
    // cleared.
    ASSERT_TRUE(app.JobMaterialBlock().Set(true, 100, 100, 10, 0, gePoint2(0, 0), 0));
    ASSERT_NE(app.OpenDocumentFile("/designs/b.dqz"), nullptr);
    // One destruction: the first design is gone and the second is still open.
    EXPECT_EQ(log.destroyed, 1);
    EXPECT_TRUE(app.JobMaterialBlock().GetBox().IsEmpty());
    EXPECT_EQ(app.RecentFiles().Entries(), (std::vector<std::string>{"/designs/b.dqz", "/designs/a.dqz"}));
    // The recent files survive into the next start.
    BrantolApp next;
    // A separate list loaded from the profile, which shows that the entries were stored before the
    // application exits.
    RecentFileList stored;
    stored.Load();
    EXPECT_EQ(stored.Entries(), app.RecentFiles().Entries());
}

TEST_F(StartedApp, PanelOperationsForwardToTheFrame)
{
    ASSERT_TRUE(start());
    // records and form are what the frame reports, calls the exact requests expected in return.
    // With one record and an open form the form must go before the panel is shown; with two
    // records and no form nothing is asked.
    struct Case {
        int records;
        bool form;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, false, {"ShowToolpathPanel(true, true)"}},
        {1, true, {"DestroyCurrentForm(Toolpath)", "ShowToolpathPanel(false, true)"}},
        {2, false, {}},
    };
    for (const Case& c : cases) {
        frame->calls.clear();
        frame->toolpathRecords = c.records;
        frame->toolpathForm = c.form;
        app.RefreshToolpathPanel();
        EXPECT_EQ(frame->calls, c.calls) << c.records;
    }
    frame->calls.clear();
    frame->toolpathRecords = 2;
    app.ShowSimulationPanel();
    EXPECT_EQ(frame->calls, std::vector<std::string>{"ShowSimulationForm"});

    frame->calls.clear();
    app.SwitchToToolpathPane();
    // The drawing form is asked to go even though none is open at this point.
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"DestroyCurrentForm(Drawing)", "ShowToolpathPane(true)"}));

    // With a drawing form the command is posted again once the form is gone.
    int opens = 0;
    // The handler captures a local variable by reference, so the command must not run again once
    // this test has ended.
    app.OnCommand(ID_FILE_OPEN, [&] {
        // True means that no form was in the way. Otherwise the call closes the form, posts the
        // command again and returns false, so the handler must do nothing this time.
        if (app.CloseDrawingFormAndRepost(ID_FILE_OPEN.value)) {
            ++opens;
        }
    });
    frame->drawingForm = true;
    EXPECT_TRUE(app.Router().Route(ID_FILE_OPEN));
    EXPECT_EQ(opens, 0);
    EXPECT_FALSE(frame->drawingForm);
    // The posted command takes the second pass: the form is gone, so the handler now does its work
    // once.
    app.Router().RunPosted();
    EXPECT_EQ(opens, 1);

    // Editing needs an open design and no job material form; the next lines change one condition
    // at a time.
    EXPECT_FALSE(app.CanEditDrawing());
    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    EXPECT_TRUE(app.CanEditDrawing());
    frame->jobMaterialFormOpen = true;
    EXPECT_FALSE(app.CanEditDrawing());

    // Bars asked of the application services reach the frame.
    frame->calls.clear();
    appServices().enableBars(false);
    EXPECT_EQ(frame->calls, std::vector<std::string>{"EnableBars(false)"});
}

namespace {

// Records which toolpath a form was asked to open for.
class RecordingForms : public mcToolpathFormRegistry {
public:
    // Registers the object as the form registry, so commands reach it without being handed it.
    RecordingForms() : m_slot(this) {}
    bool OpenForm(const std::string& formClass, DialogId, StringId, mcToolpath& toolpath) override
    {
        // Joins form class and toolpath name, as in "uiProfileMachineForm:Second", so one
        // comparison checks both.
        opened.push_back(formClass + ":" + toolpath.GetName());
        return true;
    }
    bool RecalculateToolpath(const std::string&, mcToolpath&, const mcToolpathPosData&, utProgressBar*) override
    {
        return false;
    }
    mcToolpathPosData DefaultPositionData() override { return {}; }
    void CloseToolpathPanelForm() override {}
    std::vector<std::string> opened;

private:
    ScopedService<mcToolpathFormRegistry> m_slot;
};

}  // namespace

TEST_F(StartedApp, ToolpathCommandsNeedADesignAndActOnTheCurrentToolpath)
{
    ASSERT_TRUE(start());
    CountingBeep beep;
    RecordingForms forms;
    // The manager is shared by the whole process, so the toolpaths added here have to be deleted
    // at the end of the test.
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    for (const char* name : {"First", "Second"}) {
        auto toolpath = tpfix::makeToolpath();
        toolpath->SetName(name);
        // Names the form class that the edit command asks the registry to open.
        toolpath->SetString("EditingDialog", "uiProfileMachineForm");
        ASSERT_TRUE(toolpaths.AddToolpath(std::move(toolpath)));
    }
    // The index counts from 0, so 1 selects "Second"; acting on the first toolpath would show up
    // in the recorded name.
    toolpaths.SetCurrentToolpath(1, false);

    frame->calls.clear();
    // Without a design the commands still count as handled, so Route returns true; the refusal
    // shows as one beep per command.
    EXPECT_TRUE(app.Router().Route(ID_SAVE_TOOLPATH));
    EXPECT_TRUE(app.Router().Route(ID_EDIT_TOOLPATH));
    EXPECT_TRUE(app.Router().Route(ID_TOOLPATH_TIMING));
    EXPECT_EQ(beep.beeps, (std::vector<std::pair<int, int>>(3, {3000, 250})));
    EXPECT_TRUE(frame->calls.empty());
    EXPECT_TRUE(forms.opened.empty());

    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    frame->calls.clear();
    EXPECT_TRUE(app.Router().Route(ID_SAVE_TOOLPATH));
    EXPECT_EQ(frame->calls, std::vector<std::string>{"ShowToolpathSaveForm"});
    EXPECT_TRUE(app.Router().Route(ID_EDIT_TOOLPATH));
    EXPECT_EQ(forms.opened, std::vector<std::string>{"uiProfileMachineForm:Second"});
    frame->calls.clear();
    EXPECT_TRUE(app.Router().Route(ID_TOOLPATH_TIMING));
    EXPECT_EQ(frame->calls, std::vector<std::string>{"ShowToolpathSummaryForm"});
    // Still the three beeps from before the design was opened: none of the later commands was
    // refused.
    EXPECT_EQ(beep.beeps.size(), 3u);
    toolpaths.DeleteAllToolpaths();
}

namespace {

class FakeView : public AppChildView {
public:
    explicit FakeView(Kind kind) : m_kind(kind) {}
    Kind ViewKind() const override { return m_kind; }
    // The view covers 0 to 99 in both directions, so (10, 10) lies inside and (500, 10) outside.
    bool ContainsScreenPoint(int x, int y) const override { return x >= 0 && y >= 0 && x < 100 && y < 100; }
    bool OnMouseWheel(unsigned, int delta, int, int) override
    {
        wheels.push_back(delta);
        // False differs from what the router returns when it passes nothing on, so a test can tell
        // that the view's own answer came back.
        return false;
    }
    void ActivateView() override {}
    std::vector<int> wheels;

private:
    Kind m_kind;
};

}  // namespace

TEST_F(StartedApp, TheMouseWheelGoesToTheActiveViewUnderThePoint)
{
    ASSERT_TRUE(start());
    // With no active view the wheel goes nowhere and the result is true.
    EXPECT_TRUE(app.RouteMouseWheel(0, 120, 10, 10));
    FakeView drawing(AppChildView::Kind::Drawing2d);
    frame->activeView = &drawing;
    EXPECT_TRUE(app.RouteMouseWheel(0, 120, 500, 10));
    EXPECT_TRUE(drawing.wheels.empty());
    // The point is inside a drawing view, so the view gets the delta and its false is returned.
    EXPECT_FALSE(app.RouteMouseWheel(0, -120, 10, 10));
    EXPECT_EQ(drawing.wheels, std::vector<int>{-120});
    FakeView other(AppChildView::Kind::Other);
    frame->activeView = &other;
    // The point is inside this view as well, yet its kind keeps the wheel from it.
    EXPECT_TRUE(app.RouteMouseWheel(0, 120, 10, 10));
    EXPECT_TRUE(other.wheels.empty());
    EXPECT_FALSE(app.Is3dViewActive());
}

TEST_F(StartedApp, TheThreeDViewIsMadeOnceThenActivated)
{
    ASSERT_TRUE(start());
    // can3d is still false, so the frame refuses to create the view and the user gets one message.
    EXPECT_FALSE(app.ShowOrCreate3dView());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Create3dView - failed to create view");
    frame->can3d = true;
    frame->calls.clear();
    EXPECT_TRUE(app.ShowOrCreate3dView());
    // The first call created the view, so this one merely activates it.
    EXPECT_TRUE(app.ShowOrCreate3dView());
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"Create3dViewFrame", "Activate3dView"}));
    // The design's end destroys the 3D view's frame.
    ASSERT_NE(app.OpenDocumentFile("/designs/a.dqz"), nullptr);
    app.CloseDocument();
    EXPECT_TRUE(frame->called("Destroy3dViewFrame"));
}

// The real snap manager, as main() installs it: switches saved as on are off
// after a start, and the saved values themselves are left alone.
TEST(BrantolAppSnapping, TheSnapManagersSwitchesSavedOnAreOffAfterAStart)
{
    ScopedConfigHome config;
    TempDir install;
    RecordingMessageService messages;
    kxSnapManager& manager = kxSnapManager::Instance();
    // The manager is a single shared instance; this copy restores it for the tests that follow.
    const kxSnapManager before = manager;
    for (const char* key : {"kxSM_SnapGeometry", "kxSM_SnapConstraints", "kxSM_DispCursorText", "kxSM_SnapLengths"})
        WriteAppProfileBool("kxSnapManager", key, true);
    for (const char* key : {"kxGSM_SnapObjCentres", "kxGSM_SnapEnds", "kxGSM_SnapMidPoints", "kxGSM_SnapArcCentres"})
        WriteAppProfileBool("kxGeomSnap", key, true);
    // The opposite of the stored value, so a true after the start proves that the profile was
    // read.
    manager.snapLengths = false;  // read from the profile at start-up
    {
        // The inner block ends the application and its root before the manager is restored below.
        BrantolApp app;
        ApplicationServiceSet set(app);
        CompositionServices services;
        set.AddTo(services);
        // No snapping double is supplied here, so the start works on the real manager.
        services.messages = &messages;
        CompositionRoot root(services);
        BrantolApp::StartupOptions o;
        o.programPath = (install.path() / "bin" / "brantol").string();
        o.makeFrame = [] { return std::make_unique<RecordingFrame>(); };
        ASSERT_TRUE(app.InitInstance(o));
        EXPECT_FALSE(manager.snapGeometry);
        EXPECT_FALSE(manager.geometry.objectCentres || manager.geometry.ends || manager.geometry.midPoints ||
                     manager.geometry.arcCentres);
        EXPECT_FALSE(manager.snapConstraints);
        EXPECT_FALSE(manager.DisplayCursorText());
        EXPECT_TRUE(manager.SnapLengths());
        // The live switch is off while the stored value is still on: start-up must not write its
        // change back.
        EXPECT_TRUE(GetAppProfileBool("kxSnapManager", "kxSM_SnapGeometry", false));
    }
    manager = before;
}
