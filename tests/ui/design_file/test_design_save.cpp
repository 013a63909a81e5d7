// Saving in the running application: a design opened by a relative path
// saves into its own file, and a saved design carries its new name in the
// tab, heads the recent files and is no longer modified.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <string>
#include <vector>

#include "../app/app_under_test.h"
#include "../app/opened_files.h"
#include "app/recent_files.h"
#include "core/ss_file.h"
#include "generated/command_ids.h"
#include "machining/toolpath_manager.h"
#include "ui/sheet_form_widget.h"

using namespace openedfiles;

namespace {

// Opens, saves and reads back with the process's folder changed (the
// application under test puts it back).
class DesignSave : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    DesignSave()
    {
        Start();
        frame->Frame().resize(900, 600);
        frame->Frame().show();
    }

    std::string tabTitle()
    {
        QMdiSubWindow* active = frame->Frame().GetMdiClient()->activeSubWindow();
        return active != nullptr ? active->windowTitle().toStdString() : std::string("(no window)");
    }

    // Adds a square to the design, as an edit the user makes.
    void addSquare(BrantolCadDoc& design)
    {
        auto* group = new vdContourGroup(true);
        group->AddContour(testshape::drawnSquare(50.0, 50.0, 20.0));
        ASSERT_NE(design.AddContoursToActiveLayer(group, false, true, IDS_LAYER_1), nullptr);
        design.SetModified(true);
    }

    bool failedToCreate() const
    {
        for (const MessageRequest& shown : messages.shown) {
            if (shown.text.find("Failed to create file") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir folder;
};

TEST_F(DesignSave, ADesignOpenedByARelativePathSavesIntoItsOwnFile)
{
    ASSERT_TRUE(started);
    const std::filesystem::path whole = folder / "jobs" / "sub" / "door.dqz";
    std::filesystem::create_directories(whole.parent_path());
    writeDesign(whole.string());
    // The relative forms a user types or a shell passes, each from the folder it is relative to.
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {folder / "jobs", "sub/door.dqz"},
        {folder / "jobs", "./sub/../sub/door.dqz"},
        {folder / "jobs" / "sub", "door.dqz"},
        {folder / "jobs" / "sub", "../sub/door.dqz"},
    };
    int squares = 1;
    for (const auto& [current, relative] : cases) {
        SCOPED_TRACE(relative);
        std::filesystem::current_path(current);
        ASSERT_NE(app.OpenDocumentFile(relative), nullptr) << messages.lastText();
        BrantolCadDoc* design = app.GetActiveDesign();
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(std::filesystem::path(design->GetPathName()), whole);
        addSquare(*design);
        ++squares;
        messages.shown.clear();
        ASSERT_TRUE(app.Router().Route(ID_FILE_SAVE));
        EXPECT_FALSE(failedToCreate()) << messages.lastText();
        EXPECT_FALSE(design->IsModified());
        EXPECT_FALSE(std::filesystem::exists(whole.parent_path() / "sub")) << "nothing made inside the folder";
        EXPECT_EQ(app.RecentFiles().Entries().front(), whole.string());
        ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
        app.Router().RunPosted();
        ASSERT_EQ(app.GetActiveDesign(), nullptr);

        // What was saved is what reopens, from anywhere.
        std::filesystem::current_path(folder.path());
        ASSERT_NE(app.OpenDocumentFile(whole.string()), nullptr) << messages.lastText();
        EXPECT_EQ(app.GetActiveDesign()->GetLayerManager().CountObjects(), squares);
        ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
        app.Router().RunPosted();
    }
}

struct SaveAsCase {
    const char* name;
    // True: a drawing opened from a DXF; false: a new design with one square.
    bool fromDrawing;
    CommandId command;
};

class DesignSaveAs : public DesignSave, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(DesignSaveAs, TheTabTheRecentFilesAndTheModifiedFlagFollowTheNewName)
{
    ASSERT_TRUE(started);
    const SaveAsCase& c = GetParam();
    BrantolCadDoc* design = nullptr;
    if (c.fromDrawing) {
        const std::string drawing = (folder / "panel-drawing.dxf").string();
        writeDrawing(drawing);
        ASSERT_NE(app.OpenDocumentFile(drawing), nullptr) << messages.lastText();
        design = app.GetActiveDesign();
        auto* sheet = dynamic_cast<SheetFormWidget*>(frame->Frame().DrawingHost().GetCurrentForm());
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(sheet->OnAccept());
        app.Router().RunPosted();
        EXPECT_EQ(tabTitle(), "panel-drawing");
    } else {
        design = NewDesignWithMaterialAccepted();
        ASSERT_NE(design, nullptr);
        addSquare(*design);
        EXPECT_EQ(tabTitle(), "Untitled");
    }
    ASSERT_NE(design, nullptr);
    EXPECT_TRUE(design->IsModified());

    const std::string target = (folder / "Front Panel.dqz").string();
    dialogs.answers = {(folder / "Front Panel").string()};
    ASSERT_TRUE(app.Router().Route(c.command));
    app.Router().RunPosted();
    EXPECT_FALSE(failedToCreate()) << messages.lastText();
    ASSERT_TRUE(utIsStorageFile(target));
    EXPECT_EQ(design->GetPathName(), target);
    EXPECT_FALSE(design->IsModified());
    EXPECT_EQ(design->GetTitle(), "Front Panel");
    EXPECT_EQ(tabTitle(), "Front Panel");
    ASSERT_FALSE(app.RecentFiles().Entries().empty());
    EXPECT_EQ(app.RecentFiles().Entries().front(), target);
    // Kept in the profile, for the next start.
    RecentFileList stored;
    stored.Load();
    ASSERT_FALSE(stored.Entries().empty());
    EXPECT_EQ(stored.Entries().front(), target);
    // A close asks nothing now.
    messages.shown.clear();
    ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
}

const SaveAsCase kSaveAsCases[] = {
    {"NewDesignSave", false, ID_FILE_SAVE},
    {"NewDesignSaveAs", false, ID_FILE_SAVE_AS},
    {"OpenedDrawingSave", true, ID_FILE_SAVE},
    {"OpenedDrawingSaveAs", true, ID_FILE_SAVE_AS},
};

INSTANTIATE_TEST_SUITE_P(Names, DesignSaveAs, ::testing::ValuesIn(kSaveAsCases),
                         [](const ::testing::TestParamInfo<SaveAsCase>& info) { return std::string(info.param.name); });

}  // namespace
