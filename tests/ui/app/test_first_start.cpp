// A new user's first start on a read-only installation: the program keeps
// what it writes (the tool database, default-tool files, machines) in the
// user's data folder, seeded from the install folder, and a first Calculate
// works with the shipped default tools, in millimetre and in inch jobs.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app_under_test.h"
#include "cad/cad_test_support.h"
#include "cad/toolpath_form.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "generated/control_ids.h"
#include "machining/machines.h"
#include "machining/tool_database.h"
#include "machining/tool_database_dialog.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/user_data_folder.h"
#include "support/temp_dir.h"
#include "ui/drill_form_widget.h"
#include "ui/form_binding.h"
#include "ui/pocket_form_widget.h"
#include "ui/profile_form_widget.h"

namespace {

namespace fs = std::filesystem;

// Every entry below a folder: its kind, size, time and content digest.
struct Entry {
    bool folder = false;
    uintmax_t size = 0;
    fs::file_time_type written;
    QByteArray digest;
    bool operator==(const Entry&) const = default;
};
using Tree = std::map<std::string, Entry>;

Tree treeOf(const fs::path& root)
{
    Tree tree;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        Entry entry;
        entry.folder = item.is_directory();
        entry.written = item.last_write_time();
        if (!entry.folder) {
            entry.size = item.file_size();
            QFile file(QString::fromStdString(item.path().string()));
            if (file.open(QIODevice::ReadOnly)) {
                entry.digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
            }
        }
        tree[item.path().lexically_relative(root).string()] = entry;
    }
    return tree;
}

void setWritable(const fs::path& root, bool writable)
{
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const auto mode = writable ? fs::perm_options::add : fs::perm_options::remove;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_symlink()) {
            fs::permissions(item.path(), write, mode);
        }
    }
    fs::permissions(root, write, mode);
}

// The program started on a copy of the shipped install folder, made
// read-only, by a user with an empty profile and data folder.
class FirstStart : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    FirstStart()
    {
        fs::copy(fs::path(BRANTOL_SOURCE_DIR) / "data", install.path(), fs::copy_options::recursive);
        fs::create_directories(install / "bin");
        setWritable(install.path(), false);
        before = treeOf(install.path());
    }
    ~FirstStart() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mcGetMachineList().Init("tools.tool_db", mcSingleToolDatabase, "");
        setWritable(install.path(), true);
    }

    // File New with the material accepted, a 100 x 50 rectangle at (20, 20)
    // in the job's units, selected.
    BrantolCadDoc* DesignWithARectangle()
    {
        BrantolCadDoc* design = NewDesignWithMaterialAccepted();
        if (design == nullptr) {
            return nullptr;
        }
        auto* group = new vdContourGroup(true);
        group->AddContour(makeRectangle(20, 20, 100, 50));
        kxCadObject* rectangle = design->AddContoursToActiveLayer(group, false, true, StringId{0});
        design->ClearSelectionAndUpdate();
        EXPECT_TRUE(rectangle != nullptr && design->GetSelection().AddObject(rectangle));
        return design;
    }

    // The toolpath command, then Calculate clicked on the form it shows.
    template <typename Widget>
    mcToolpath* CalculateFromTheForm(CommandId command, const char* toolName)
    {
        EXPECT_TRUE(app.Router().Route(command));
        app.Router().RunPosted();
        auto* widget = dynamic_cast<Widget*>(frame->Frame().ToolpathHost().GetCurrentForm());
        EXPECT_NE(widget, nullptr) << "the toolpath form";
        if (widget == nullptr) {
            return nullptr;
        }
        const mcTool* tool = widget->Logic().GetTool();
        EXPECT_NE(tool, nullptr) << "a first start has a default tool";
        if (tool == nullptr) {
            return nullptr;
        }
        EXPECT_STREQ(tool->GetName(), toolName);
        auto* calculate = uiFindControl<QPushButton>(widget, IDC_OK.value);
        EXPECT_TRUE(calculate != nullptr && calculate->isEnabled());
        if (calculate == nullptr) {
            return nullptr;
        }
        const int count = mcToolpathManager::Global().GetCount();
        QTest::mouseClick(calculate, Qt::LeftButton);
        EXPECT_EQ(mcToolpathManager::Global().GetCount(), count + 1);
        return mcToolpathManager::Global().GetCurrentToolpath();
    }

    ScopedDataHome home;
    Tree before;
};

}  // namespace

TEST_F(FirstStart, AWholeSessionWritesOnlyToTheUsersDataFolder)
{
    ASSERT_TRUE(Start());
    const fs::path user = home.UserData();
    EXPECT_EQ(app.GetDataFolder(), user.string() + "/");
    EXPECT_EQ(fs::path(mcGetMachineList().GetToolDatabasePath()), user / "ToolDatabase" / "tools.tool_db");
    for (const char* seeded : {"ToolDatabase/tools.tool_db", "Defaults/ProfileMachine.default",
                               "Defaults/PocketMachine.default", "Defaults/Drilling.default"}) {
        EXPECT_TRUE(fs::is_regular_file(user / seeded)) << seeded;
    }
    app.SetSwapTo3dWhenCalcToolpath(false);

    // Calculate with each form's default tool.
    BrantolCadDoc* design = DesignWithARectangle();
    ASSERT_NE(design, nullptr);
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    ASSERT_NE(CalculateFromTheForm<uiProfileMachineFormWidget>(ID_PROFILE_TOOLPATH, "End Mill (6 mm)"), nullptr);
    ASSERT_NE(CalculateFromTheForm<uiPocketMachineFormWidget>(ID_POCKET_TOOLPATH, "End Mill (6 mm)"), nullptr);
    ASSERT_NE(CalculateFromTheForm<uiDrillFormWidget>(ID_DRILLING_TOOLPATH, "Drill - 6mm Dia"), nullptr);
    // Calculating keeps every toolpath shown: only a 3D preview hides them.
    for (int i = 0; i < mcToolpathManager::Global().GetCount(); ++i) {
        EXPECT_TRUE(mcToolpathManager::Global().GetToolpath(i)->IsVisible()) << i;
    }

    // The tool database: a tool renamed and kept with OK.
    {
        mcToolDatabaseDialog tools({});
        ASSERT_FALSE(tools.ListEntries().empty());
        tools.OnEdited(IDC_TOOL_DB_NAME.value, "My first tool");
        EXPECT_TRUE(tools.OnOk());
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
    mcToolDatabase kept;
    kept.LoadToolDatabase(user / "ToolDatabase" / "tools.tool_db");
    ASSERT_FALSE(kept.Tools().empty());
    EXPECT_STREQ(kept.Tools().front()->GetName(), "My first tool");

    // The design saved, the forms' last tools kept for the next time.
    const fs::path designFile = config.path() / "first.dqz";
    dialogs.answers = {designFile.string()};
    EXPECT_TRUE(app.Router().Route(ID_FILE_SAVE_AS));
    EXPECT_TRUE(fs::is_regular_file(designFile));
    EXPECT_NE(uiLoadDefaultTool(user / "Defaults" / "ProfileMachine.default"), nullptr);

    EXPECT_TRUE(treeOf(install.path()) == before) << "nothing under the install folder changed";
    EXPECT_FALSE(fs::exists(install / "PSFonts"));
}

TEST_F(FirstStart, AnInchJobCutsWithTheMillimetreDefaultToolAtItsTrueSize)
{
    // New designs in inches; the rectangle is 100 x 50 inches at (20, 20).
    WriteAppProfileInt("NewFileMaterialBlock", "InMM", 0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxX", 200.0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxY", 100.0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MinZ", 0.0);
    WriteAppProfileDouble("NewFileMaterialBlock", "MaxZ", 1.0);
    ASSERT_TRUE(Start());
    app.SetSwapTo3dWhenCalcToolpath(false);
    ASSERT_NE(DesignWithARectangle(), nullptr);
    ASSERT_FALSE(appIsMetric());
    frame->Frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame->Frame()));
    mcToolpath* profile = CalculateFromTheForm<uiProfileMachineFormWidget>(ID_PROFILE_TOOLPATH, "End Mill (6 mm)");
    ASSERT_NE(profile, nullptr);
    // An outside profile runs the tool centre 3 mm outside the rectangle.
    const double radius = 3.0 / 25.4;
    const geBox2 box = profile->GetXYBounds();
    EXPECT_NEAR(box.minX, 20.0 - radius, 1e-3);
    EXPECT_NEAR(box.maxX, 120.0 + radius, 1e-3);
    EXPECT_NEAR(box.minY, 20.0 - radius, 1e-3);
    EXPECT_NEAR(box.maxY, 70.0 + radius, 1e-3);
    EXPECT_TRUE(treeOf(install.path()) == before);
}

TEST_F(FirstStart, AnInstallWithMachinesKeepsEachMachinesToolsInTheUsersFolder)
{
    // The release ships one machine with its own tool database and settings.
    setWritable(install.path(), true);
    fs::create_directories(install / "Machines" / "Router");
    fs::copy_file(install / "ToolDatabase" / "tools.tool_db", install / "Machines" / "Router" / "Router.tool_db");
    {
        std::ofstream(install / "Machines" / "Router" / "Router.cfg") << "B|CanEditToolDatabase=1\n";
    }
    setWritable(install.path(), false);
    before = treeOf(install.path());

    ASSERT_TRUE(Start());
    const fs::path user = home.UserData();
    EXPECT_EQ(mcGetMachineList().GetMode(), mcToolDatabasePerMachine);
    EXPECT_EQ(fs::path(mcGetMachineList().GetToolDatabasePath()), user / "Machines" / "Router" / "Router.tool_db");
    EXPECT_TRUE(mcGetMachineList().ToolDatabaseEditable());
    {
        mcToolDatabaseDialog tools({});
        ASSERT_FALSE(tools.ListEntries().empty());
        tools.OnEdited(IDC_TOOL_DB_NAME.value, "The router's own");
        EXPECT_TRUE(tools.OnOk());
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
    mcToolDatabase kept;
    kept.LoadToolDatabase(user / "Machines" / "Router" / "Router.tool_db");
    ASSERT_FALSE(kept.Tools().empty());
    EXPECT_STREQ(kept.Tools().front()->GetName(), "The router's own");
    EXPECT_TRUE(treeOf(install.path()) == before);
}
