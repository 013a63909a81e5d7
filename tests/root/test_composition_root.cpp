/*
 * Checks that constructing a CompositionRoot puts services into the global slots and that
 * destroying it restores what was there. The slot table from compositionSlots() is the shared
 * state: helpers turn it into names or filled flags, and the tests build roots in an inner block
 * so they can look at the slots before, during and after. One group uses the default root and its
 * headless services, another hands in mocks and test doubles and compares addresses. The last
 * tests scan the library sources for Services<X> and compare the names found with the slot table,
 * so a newly used service needs a slot as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cad/node_handle.h"
#include "cad/tab_form.h"
#include "cad/toolpath_form.h"
#include "cad/snap_settings.h"
#include "cad/view_test_support.h"
#include "core/cad_engine_access.h"
#include "core/drawable_list.h"
#include "core/session_state.h"
#include "machining/job_material.h"
#include "machining/machine_control_link.h"
#include "machining/simulation_output.h"
#include "machining/tool_chooser.h"
#include "machining/toolpath_list.h"
#include "machining/toolpath_fixtures.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/beep.h"
#include "platform/clipboard_service.h"
#include "platform/file_dialogs.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/persistent.h"
#include "platform/printer_spooler.h"
#include "platform/progress.h"
#include "platform/services.h"
#include "platform/wait_cursor.h"
#include "postp/toolpath_saver.h"
#include "root/composition_root.h"
#include "support/fake_progress_service.h"
#include "support/recording_log_sink.h"
#include "support/recording_message_service.h"

namespace {

// Stand-ins for what only the application provides; the root must pass each
// through untouched, so none of them is ever called here.
class NullCadEngine : public veCadEngineAccess {
public:
    // No expectations are set on these mocks, so gMock would answer a stray call with a default
    // value and a printed warning, not a test failure.
    MOCK_METHOD(int, PlineGetFit, (veCadHandle), (override));
    MOCK_METHOD(int, PlineGetNumVers, (veCadHandle), (override));
    MOCK_METHOD(int, PlineGetClosed, (veCadHandle), (override));
    MOCK_METHOD(void, PlineGetVer, (veCadHandle, int, double&, double&, double&), (override));
    MOCK_METHOD(double, PlineGetPrm, (veCadHandle, int), (override));
    MOCK_METHOD(int, ArcGetType, (veCadHandle), (override));
    MOCK_METHOD(void, ArcGetCenter, (veCadHandle, double&, double&, double&), (override));
    MOCK_METHOD(double, ArcGetRadius, (veCadHandle), (override));
    MOCK_METHOD(void, ArcGetStartPt, (veCadHandle, double&, double&, double&), (override));
    MOCK_METHOD(void, ArcGetMidPt, (veCadHandle, double&, double&, double&), (override));
    MOCK_METHOD(void, ArcGetEndPt, (veCadHandle, double&, double&, double&), (override));
    MOCK_METHOD(int, EntityGetNumPaths, (veCadHandle), (override));
    MOCK_METHOD(int, EntityGetPathSize, (veCadHandle, int), (override));
    MOCK_METHOD(void, EntityGetVer, (veCadHandle, int, double&, double&), (override));
    MOCK_METHOD(void, RotatePoint, (double&, double&, double, double, double, double, double, int), (override));
    MOCK_METHOD(void, ScalePoint, (double&, double&, double, double, double, double, double, double, double),
                (override));
    MOCK_METHOD(void, MirrorPoint, (double&, double&, double, double, double, int), (override));
};

class NullToolpathHost : public mcToolpathManagerHost {
public:
    MOCK_METHOD(void, SetActiveDocModified, (), (override));
    MOCK_METHOD(bool, SelectPreviewVectors, (const veEntityGroup&), (override));
    MOCK_METHOD(void, RepaintMainWindow, (), (override));
    MOCK_METHOD(bool, HasToolpathPreview, (const GUID&), (override));
    MOCK_METHOD(void, RedrawFirstView, (), (override));
    MOCK_METHOD(bool, IsShiftAndCtrlHeld, (), (override));
    MOCK_METHOD(GUID, CopyToolpathOutline, (const veEntityGroup&), (override));
    MOCK_METHOD(void, AddToolpathIdToOutline, (const GUID&, const GUID&), (override));
};

class NullToolpathForms : public mcToolpathFormRegistry {
public:
    MOCK_METHOD(bool, OpenForm, (const std::string&, DialogId, StringId, mcToolpath&), (override));
    MOCK_METHOD(bool, RecalculateToolpath,
                (const std::string&, mcToolpath&, const mcToolpathPosData&, utProgressBar*), (override));
    MOCK_METHOD(mcToolpathPosData, DefaultPositionData, (), (override));
    MOCK_METHOD(void, CloseToolpathPanelForm, (), (override));
};

class NullAutomationHost : public mcAutomationHost {
public:
    MOCK_METHOD(bool, IsRegistered, (const std::string&), (override));
    // A move-only return type works here because gMock's default for a std::unique_ptr is an empty
    // pointer.
    MOCK_METHOD(std::unique_ptr<mcAutomationObject>, GetActiveObject, (const std::string&), (override));
};

class NullSceneView : public z3kDrawableView {
public:
    MOCK_METHOD(void, SetOverlayPenColor, (uint32_t), (override));
    MOCK_METHOD(bool, DrawPolyline, (const std::vector<gePoint2>&, double, int), (override));
    MOCK_METHOD(void, DrawLineStrip, (const gePoint3*, int), (override));
    MOCK_METHOD(void, Invalidate, (), (override));
    MOCK_METHOD(bool, IsColourShaded, (), (const, override));
    MOCK_METHOD(bool, IsShiftAndCtrlHeld, (), (const, override));
    MOCK_METHOD(void, ShowStatusPoint, (const gePoint3&), (override));
    MOCK_METHOD(void, ClearStatusPoint, (), (override));
};

class NullPrinters : public utPrinterSpooler {
public:
    MOCK_METHOD(std::vector<utPrinterInfo>, EnumeratePrinters, (), (override));
    MOCK_METHOD(std::unique_ptr<utPrinterDevice>, OpenPrinter, (const std::string&), (override));
};

class NullSnapSettings : public kxSnapSettings {
public:
    MOCK_METHOD(void, LoadSettings, (), (override));
    MOCK_METHOD(bool, HasGeometrySnap, (), (const, override));
    MOCK_METHOD(void, SetGeometrySnap, (bool), (override));
    MOCK_METHOD(void, SetGeometrySnapKinds, (bool, bool, bool, bool), (override));
    MOCK_METHOD(void, SetConstraintSnap, (bool), (override));
    MOCK_METHOD(void, SetCursorText, (bool), (override));
};

class NullPopupMenus : public kxPopupMenuService {
public:
    MOCK_METHOD(int, TrackPopupMenu,
                (kxCadImageView*, int, int, const std::string&, const std::vector<kxMenuItem>&), (override));
};

class NullNodeProperties : public kxNodePropertiesService {
public:
    MOCK_METHOD(bool, EditNodePosition, (kxCadImageView*, double&, double&), (override));
};

class NullBeep : public BeepService {
public:
    MOCK_METHOD(void, Beep, (int, int), (override));
};

class NullFileDialogs : public FileDialogService {
public:
    MOCK_METHOD(std::optional<std::string>, GetOpenFileName, (const FileDialogRequest&), (override));
    MOCK_METHOD(std::optional<std::string>, GetSaveFileName, (const FileDialogRequest&), (override));
};

class NullWaitCursor : public WaitCursorService {
public:
    MOCK_METHOD(void, BeginWait, (), (override));
    MOCK_METHOD(void, EndWait, (), (override));
};

class NullToolChooser : public mcToolChooser {
public:
    MOCK_METHOD(std::unique_ptr<mcTool>, ChooseTool, (const mcToolChoice&), (override));
};

// Names go into a set because the source scan only asks whether a name is present; table order and
// repeats do not matter to it.
std::set<std::string> slotNames()
{
    std::set<std::string> names;
    for (const CompositionSlot& slot : compositionSlots())
        names.insert(slot.name);
    return names;
}

// Each slot's contents now, by name, to compare before and after a root.
std::vector<bool> slotStates()
{
    // Only filled or empty is recorded, not which object fills a slot, so a test that cares about
    // identity has to compare addresses itself. Entries follow the table's order, which is what
    // lets two snapshots be compared position by position.
    std::vector<bool> states;
    for (const CompositionSlot& slot : compositionSlots())
        states.push_back(slot.isFilled());
    return states;
}

}  // namespace

TEST(CompositionRoot, HeadlessRootFillsEverySlotTheEngineProvides)
{
    // The slots are compared with this snapshot rather than with all empty, so the test holds even
    // if something was installed before it ran.
    const std::vector<bool> before = slotStates();
    {
        CompositionRoot root;
        // Only engine slots are asked for, because a root built without services has nothing from
        // the application to put in the others.
        EXPECT_THAT(emptyCompositionSlots({CompositionProvider::Engine}), testing::IsEmpty());
        // The service slot and the global accessor have to lead to the same manager; otherwise
        // code using one would not see toolpaths added through the other.
        EXPECT_EQ(Services<mcToolpathList>::get(), &mcToolpathManager::Global());
        // The root's application object also serves as the job material service, so the free
        // function on the next line must reach the block held by that same object.
        EXPECT_EQ(Services<mcJobMaterialService>::get(), &root.application());
        EXPECT_EQ(&mcJobMaterialBlock(), &root.application().JobMaterialBlock());
        // The headless services behave as the engine's fallbacks did.
        EXPECT_EQ(showPlainMessage("Sure?", MB_YESNO | MB_DEFBUTTON2), IDNO);
        // Declared after root, so the bar is destroyed first, while the root still stands.
        std::unique_ptr<StatusProgressBar> bar = createStatusProgressBar(StatusProgressOptions{});
        // Fatal on purpose, since the next line dereferences the bar. The early return still runs
        // the root's destructor.
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->IsCancelled());
        EXPECT_TRUE(appIsMetric());
        // Without the tool database form no tool is ever chosen.
        EXPECT_EQ(mcChooseTool(mcToolChoice{}), nullptr);
    }
    // Checked outside the block, because the slots are put back by the root's destructor.
    EXPECT_EQ(slotStates(), before);
}

// Each root starts a session of its own: what one remembers, the next does
// not see, and the session in force before comes back when a root goes.
TEST(CompositionRoot, EachRootStartsAFreshSession)
{
    // Kept as a reference so that its address can later show that the very same session is back in
    // force, not an equal copy.
    SessionState& outside = sessionState();
    // Copied by value: outside is a live reference, so a write that leaked into it could not be
    // noticed without the earlier number.
    const int outsideProfile = outside.names.profile;
    {
        CompositionRoot first;
        EXPECT_NE(&sessionState(), &outside);
        // The values written here differ from those the second root is expected to start with: 7
        // against 1, true against false and 2.5 against 0.0. A session carried over from the first
        // root would therefore show up in each of the three checks.
        sessionState().names.profile = 7;
        sessionState().display.showStartPoints = true;
        sessionState().snapGrid.spacing = 2.5;
    }
    // Address and content are checked separately: the first shows that the old session is in force
    // again, the second that the root's writes never reached it.
    EXPECT_EQ(&sessionState(), &outside);
    EXPECT_EQ(outside.names.profile, outsideProfile);
    {
        CompositionRoot second;
        EXPECT_EQ(sessionState().names.profile, 1);
        EXPECT_FALSE(sessionState().display.showStartPoints);
        EXPECT_EQ(sessionState().snapGrid.spacing, 0.0);
    }
}

// The job's toolpaths and the savers' shared choices are each root's own:
// what one root's job holds, the next does not see, and the manager and
// saver state in force before come back when a root goes.
TEST(CompositionRoot, EachRootOwnsAFreshJob)
{
    // These scoped objects put a manager and a saver state in force for the test. They must be
    // declared before the roots, so that each root nests inside them and has something known to
    // give back.
    ScopedToolpathManager outsideJob;
    ScopedSaverState outsideSaver;
    // A marker that tells the outer state from a fresh one, whose device name is expected to be
    // empty.
    outsideSaver.state().deviceName = "outside";
    {
        CompositionRoot first;
        mcToolpathManager& toolpaths = mcToolpathManager::Global();
        EXPECT_NE(&toolpaths, &outsideJob.manager());
        EXPECT_EQ(Services<mcToolpathList>::get(), &toolpaths) << "the saver reads the root's job";
        EXPECT_EQ(toolpaths.GetCount(), 0);
        // Leaves the first job non-empty, so that the zero counts checked after this block mean
        // something. It is fatal because those checks would prove nothing without the added
        // toolpath.
        ASSERT_TRUE(toolpaths.AddToolpath(tpfix::makeToolpath()));
        EXPECT_NE(&mcSaverShared(), &outsideSaver.state());
        EXPECT_EQ(mcSaverShared().deviceName, "");
        // Both fields are changed from their starting values so that the second root can show it
        // did not inherit them.
        mcSaverShared().deviceName = "router-1";
        mcSaverShared().outputToDevice = true;
    }
    EXPECT_EQ(&mcToolpathManager::Global(), &outsideJob.manager());
    // The service slot has to be restored along with the global accessor, or the two would point
    // at different jobs after the root is gone.
    EXPECT_EQ(Services<mcToolpathList>::get(), &outsideJob.manager());
    // The toolpath was added to the first root's manager, so the outer one must still be empty.
    EXPECT_EQ(outsideJob.manager().GetCount(), 0);
    EXPECT_EQ(&mcSaverShared(), &outsideSaver.state());
    EXPECT_EQ(mcSaverShared().deviceName, "outside");
    {
        // Built after the first root is destroyed, so anything remembered here would have to come
        // from state that outlived that root.
        CompositionRoot second;
        EXPECT_EQ(mcToolpathManager::Global().GetCount(), 0);
        EXPECT_EQ(mcSaverShared().deviceName, "");
        EXPECT_FALSE(mcSaverShared().outputToDevice);
    }
}

// Hands a root one object for each service field set here and checks that the same address comes
// out of the matching slot or accessor. A new service needs a local object, an assignment and an
// address check here.
TEST(CompositionRoot, ApplicationRootPassesEveryServiceThrough)
{
    RecordingMessageService messages;
    FakeProgressService progress;
    // This one object answers for two slots, ApplicationServices and mcJobMaterialService, and is
    // also what root.application() must return.
    mcJobApplicationServices application;
    RecordingLogSink log;
    NullPrinters printers;
    NullCadEngine cadEngine;
    NullToolpathHost toolpathHost;
    NullToolpathForms toolpathForms;
    NullAutomationHost automation;
    NullSceneView sceneView;
    // Holds plain addresses of the locals in this test, so they have to outlive the root. They do,
    // because the root lives in the inner block further down.
    CompositionServices services;
    services.messages = &messages;
    services.progress = &progress;
    services.application = &application;
    services.log = &log;
    services.printers = &printers;
    services.cadEngine = &cadEngine;
    services.toolpathHost = &toolpathHost;
    services.toolpathForms = &toolpathForms;
    services.automation = &automation;
    services.sceneView = &sceneView;
    RecordingPoster commands;
    TestApplication cadApplication;
    TestFrame cadFrame;
    TestInputState inputState;
    ScriptedSnap snap;
    services.commands = &commands;
    services.cadApplication = &cadApplication;
    services.cadFrame = &cadFrame;
    services.inputState = &inputState;
    services.snap = &snap;
    NullSnapSettings snapSettings;
    NullPopupMenus popupMenus;
    NullNodeProperties nodeProperties;
    NullBeep beep;
    NullFileDialogs fileDialogs;
    MemoryClipboard clipboard;
    NullWaitCursor waitCursor;
    services.snapSettings = &snapSettings;
    services.popupMenus = &popupMenus;
    services.nodeProperties = &nodeProperties;
    services.beep = &beep;
    services.fileDialogs = &fileDialogs;
    services.clipboard = &clipboard;
    services.waitCursor = &waitCursor;
    NullToolChooser toolChooser;
    services.toolChooser = &toolChooser;
    // A session supplied by the caller takes the place of the fresh one a default root starts, so
    // sessionState() must return this object itself.
    SessionState session;
    services.session = &session;
    uiToolpathFormEnvironment toolpathFormEnvironment;
    services.toolpathFormEnvironment = &toolpathFormEnvironment;
    uiTabFormPanel tabFormPanel;
    services.tabFormPanel = &tabFormPanel;

    // Taken after the services are gathered but before the root exists, so any difference at the
    // end comes from the root's lifetime.
    const std::vector<bool> before = slotStates();
    {
        CompositionRoot root(services);
        // With the services supplied, slots of all three providers must be filled, unlike the
        // headless case, which asks only about the engine's. A slot added to the table without a
        // matching service above is reported here by the matcher.
        EXPECT_THAT(emptyCompositionSlots({CompositionProvider::Engine, CompositionProvider::Application,
                                           CompositionProvider::NotOnLinux}),
                    testing::IsEmpty());
        EXPECT_EQ(Services<MessageService>::get(), &messages);
        EXPECT_EQ(Services<ProgressService>::get(), &progress);
        EXPECT_EQ(Services<ApplicationServices>::get(), &application);
        // The same object as on the line before, reached through its second interface; the pointer
        // is converted to that base for the comparison.
        EXPECT_EQ(Services<mcJobMaterialService>::get(), &application);
        EXPECT_EQ(&root.application(), &application);
        EXPECT_EQ(Services<LogSink>::get(), &log);
        EXPECT_EQ(Services<utPrinterSpooler>::get(), &printers);
        EXPECT_EQ(Services<veCadEngineAccess>::get(), &cadEngine);
        EXPECT_EQ(Services<mcToolpathManagerHost>::get(), &toolpathHost);
        EXPECT_EQ(Services<mcToolpathFormRegistry>::get(), &toolpathForms);
        EXPECT_EQ(Services<mcAutomationHost>::get(), &automation);
        // The scene view is checked through the global drawable list, which holds it, instead of
        // through a Services slot.
        EXPECT_EQ(z3kDrawableList::Global().GetView(), &sceneView);
        EXPECT_EQ(Services<CommandPoster>::get(), &commands);
        EXPECT_EQ(Services<kxCadApplication>::get(), &cadApplication);
        EXPECT_EQ(Services<kxCadFrame>::get(), &cadFrame);
        EXPECT_EQ(Services<kxInputState>::get(), &inputState);
        EXPECT_EQ(Services<kxSnapService>::get(), &snap);
        EXPECT_EQ(Services<kxSnapSettings>::get(), &snapSettings);
        EXPECT_EQ(Services<kxPopupMenuService>::get(), &popupMenus);
        EXPECT_EQ(Services<kxNodePropertiesService>::get(), &nodeProperties);
        EXPECT_EQ(Services<BeepService>::get(), &beep);
        EXPECT_EQ(Services<FileDialogService>::get(), &fileDialogs);
        EXPECT_EQ(Services<ClipboardService>::get(), &clipboard);
        // The free accessor must agree with the slot, since callers may use either to reach the
        // clipboard.
        EXPECT_EQ(&utClipboard(), &clipboard);
        EXPECT_EQ(Services<WaitCursorService>::get(), &waitCursor);
        EXPECT_EQ(Services<mcToolChooser>::get(), &toolChooser);
        EXPECT_EQ(&sessionState(), &session);
        EXPECT_EQ(Services<uiToolpathFormEnvironment>::get(), &toolpathFormEnvironment);
        EXPECT_EQ(Services<uiTabFormPanel>::get(), &tabFormPanel);
    }
    // Restoring must work for supplied services too, so that no slot is left pointing at a local
    // of this test.
    EXPECT_EQ(slotStates(), before);
}

TEST(CompositionRoot, RegistersTheClassesOfEveryLibrary)
{
    // A default root is enough here, as no services are needed to look the classes up.
    CompositionRoot root;
    // Non-fatal checks with the name streamed in, so one run lists all the missing classes instead
    // of stopping at the first.
    for (const char* name : {"vdContour", "vrRasterSpan", "mcProfileToolpath", "kxCadContour", "txtBlock", "rlfDrawableRelief"})
        EXPECT_NE(ClassRegistry::find(name), nullptr) << name;
}

namespace {

// The X of every Services<X> in a source text, spaces allowed inside the
// brackets: a scan, since <regex> alone made this the slowest file of the
// test build.
std::vector<std::string> servicesUses(const std::string& source)
{
    const std::string opening = "Services<";
    // The cast matters in all three helpers: passing a negative char to the <cctype> functions is
    // undefined, and source files may hold non-ASCII bytes.
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // A digit may not start a name, though inName accepts it later on: B_2 is a name, 2A is not.
    const auto startsName = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::vector<std::string> names;
    // The search resumes one character after the last opening, not after the text examined, so a
    // rejected match cannot hide one inside it. In "Services<Services<A>" the try at 0 reads the
    // name Services, meets '<' and fails; the try at 9 then finds A.
    for (size_t at = source.find(opening); at != std::string::npos; at = source.find(opening, at + 1)) {
        size_t k = at + opening.size();
        while (k < source.size() && isSpace(source[k]))
            ++k;
        // Marks the start of the name. If no valid first character follows, k stays here, first
        // equals last and the match is dropped below.
        const size_t first = k;
        if (k < source.size() && startsName(source[k]))
            while (k < source.size() && inName(source[k]))
                ++k;
        // Taken before trailing spaces are skipped, so they do not end up in the name. For
        // "Services< B_2 >" first is 10 and last is 13, which gives the three characters B_2.
        const size_t last = k;
        while (k < source.size() && isSpace(source[k]))
            ++k;
        // Demands a non-empty name followed directly by '>', apart from spaces. "Services<A B>"
        // stops at B and a qualified name stops at its colon, so neither is reported; the size
        // check covers text that ends early.
        if (last > first && k < source.size() && source[k] == '>')
            names.push_back(source.substr(first, last - first));
    }
    // Names come back in source order with repeats kept. Being a plain text scan, it also picks up
    // uses written in comments and string literals.
    return names;
}

}  // namespace

TEST(CompositionRoot, FindsServicesUsesAsWritten)
{
    // Covers no spaces, spaces on both sides, and a newline and tab inside the brackets, with the
    // order of the results checked as well.
    EXPECT_EQ(servicesUses("Services<A> x; Services< B_2 >::Get(); Services<\n C\t>"),
              (std::vector<std::string>{"A", "B_2", "C"}));
    // One case for each way to be rejected: no name, a leading digit, a second word before the
    // bracket, and the text ending before '>'.
    EXPECT_TRUE(servicesUses("Services<> Services<2A> Services<A B> Services<A").empty());
}

// A slot the engine reads must be one the root knows of: every Services<X>
// written in the sources of the libraries the root wires is in the list.
TEST(CompositionRoot, ListsEverySlotTheSourcesUse)
{
    namespace fs = std::filesystem;
    const std::set<std::string> listed = slotNames();
    // Counts the names checked over all folders, for the sanity check at the end.
    int uses = 0;
    // A library newly wired by the root has to be added to this list, or its sources are not
    // scanned.
    for (const char* folder : {"platform", "core", "offset", "machining", "postp", "cad", "text", "view3d", "root"}) {
        const fs::path root = fs::path(BRANTOL_SOURCE_DIR) / folder;
        // Stops the test with the path in the message; the recursive iterator below would
        // otherwise throw on a missing folder.
        ASSERT_TRUE(fs::is_directory(root)) << root;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
            // The extension includes its dot. Entries without one of the two wanted extensions,
            // ordinary subfolders among them, are skipped here, while the iterator still descends
            // into those folders.
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp")
                continue;
            std::ifstream file(entry.path());
            // Created anew for each file: streaming an empty file's buffer sets the fail state,
            // which a shared stream would carry over to the files after it.
            std::stringstream text;
            text << file.rdbuf();
            const std::string source = text.str();
            for (const std::string& name : servicesUses(source)) {
                if (name == "Service")  // the template's own parameter
                    continue;
                // Comes after the skip above, so the template's own parameter does not count as a
                // use.
                ++uses;
                // Adds a failure without leaving the loop, so one run names every unlisted service
                // together with the file that uses it.
                if (listed.count(name) == 0)
                    ADD_FAILURE() << name << " is used in " << entry.path() << " but no composition slot fills it";
            }
        }
    }
    // Without this, a scan that matched nothing, for instance because the folders held no sources,
    // would pass without having checked a single name.
    EXPECT_GT(uses, 0);
}
