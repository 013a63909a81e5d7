/*
 * Drives the simulation form without a window, through a host that counts the requests the form
 * makes and supplies a view and a toolpath manager. The preview settings and the simulation block
 * are global, so the fixture clears both around each test, while the profile lives in a config
 * home of its own. Tests put profile values or toolpaths in place, call the form's handlers
 * directly, then check the settings, the control states, the host's counters and the heights of
 * the block's cells. Cells are 1 mm square throughout, so a cell index reads as a position in
 * millimetres.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/app_profile.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "generated/control_ids.h"
#include "machining/job_material.h"
#include "machining/simulation_output.h"
#include "machining/toolpath_manager.h"
#include "platform/services.h"
#include "tests/machining/toolpath_fixtures.h"
#include "tests/support/fake_gui_services.h"
#include "tests/support/recording_message_service.h"
#include "tests/support/temp_dir.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view_core.h"
#include "view3d/preview_settings.h"
#include "view3d/simulation_form.h"

namespace {

// A view core with repaint requests swallowed, so the form can draw and invalidate with no window
// behind it.
class QuietView : public z3kGraphicsViewCore {
protected:
    void RequestRepaint() override {}
};

// The application as the form sees it, recording what the form asked.
class RecordingHost : public CSimulationFormHost {
public:
    z3kGraphicsViewCore* Find3dView() override { return view; }
    z3kGraphicsViewCore* ShowOrCreate3dView() override
    {
        // Counted before the view is made, so a failed attempt shows up in the counter too.
        ++shows;
        if (canMakeView && view == nullptr)
            view = &ownView;
        return view;
    }
    // Showing the view does not set viewActive; a test that wants an active view has to set the
    // flag itself.
    bool Is3dViewActive() override { return view != nullptr && viewActive; }
    void SimulateActiveDoc() override
    {
        ++simulations;
        // 60 x 30 cells over 60 x 30 mm, the same footprint as the job block the fixture sets up.
        CSimulationForm::CreateSimulation(60, 30, 60.0, 30.0, 0.0, 0.0, 0.0);
    }
    void SetActiveDocModified() override { ++modified; }
    mcToolpathManager& ToolpathManager() override { return manager; }
    // Only counted: the forms here are local variables, so the host must not delete them.
    void DestroyCurrentForm() override { ++closes; }

    QuietView ownView;
    z3kGraphicsViewCore* view = nullptr;
    bool canMakeView = true;
    bool viewActive = false;
    int shows = 0;
    int simulations = 0;
    int modified = 0;
    int closes = 0;
    mcToolpathManager manager;
};

// The constructor clears the globals in case something ran before, the destructor so that nothing
// leaks into the next test. The members are built before the constructor's body and destroyed
// after the destructor's, so the config home, job services and message recorder are in place
// during both clean-ups.
struct SimulationFormTest : testing::Test {
    SimulationFormTest()
    {
        z3kPreview() = {};
        CSimulationForm::DeleteSimulationRelief();
        // 60 x 30 x 5 mm with Z zero on its surface.
        job.block().Set(true, 60.0, 30.0, 5.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop);
    }
    ~SimulationFormTest() override
    {
        CSimulationForm::DeleteSimulationRelief();
        z3kPreview() = {};
    }

    ScopedConfigHome config;
    mcScopedJobServices job;
    RecordingMessageService messages;
};

// Creates a one-byte file. The folders come first because ofstream does not make them. The content
// is no picture, so the texture list can only go by file names.
void Touch(const std::filesystem::path& path)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST_F(SimulationFormTest, TextureListHasHeadersForSubfoldersAndIndentsTheirPictures)
{
    TempDir install;
    Touch(install / "Textures/Oak.jpg");
    Touch(install / "Textures/readme.txt");
    Touch(install / "Textures/01_Stone/Slate.bmp");
    Touch(install / "Textures/01_Stone/granite.jpg");
    Touch(install / "Textures/02_Woods/notes.txt");
    Touch(install / "Textures/_3Metal/Steel.tif");
    WriteAppProfileInt("Shading", "DefaultMaterialIndex", 4);
    WriteAppProfileInt("Shading", "SimulationQuality", 7);

    ASSERT_TRUE(CSimulationForm::LoadTextureList(install.path().string() + "/"));
    const z3kPreviewSettings& settings = z3kPreview();
    // Loose pictures come before the subfolders. Headers lose their leading digits and
    // underscores: 01_Stone gives Stone, _3Metal gives Metal. 02_Woods holds no picture and gets
    // no header, and granite sorts before Slate because case is ignored.
    const std::vector<std::string> names = {"Use inlay color", "Oak", "Stone", "   granite", "   Slate", "Metal",
                                            "   Steel"};
    EXPECT_EQ(settings.textureNames, names);
    const std::string root = install.path().string() + "/Textures/";
    const std::vector<std::string> paths = {"", root + "Oak.jpg", "", root + "01_Stone/granite.jpg",
                                            root + "01_Stone/Slate.bmp", "", root + "_3Metal/Steel.tif"};
    EXPECT_EQ(settings.texturePaths, paths);
    // Index 4 is within the seven entries and is kept; it names Slate. The stored quality of 7 is
    // out of range and becomes 2.
    EXPECT_EQ(settings.materialIndex, 4);
    EXPECT_EQ(settings.simulationQuality, 2);

    // Built once a run: a second call keeps the list and rereads the index.
    WriteAppProfileInt("Shading", "DefaultMaterialIndex", 7);
    CSimulationForm::LoadTextureList("/nonexistent/");
    EXPECT_EQ(settings.textureNames, names);
    // Valid indices run from 0 to 6, so 7 is one too many and falls back to 2.
    EXPECT_EQ(settings.materialIndex, 2);
}

TEST_F(SimulationFormTest, WithoutTexturesOnlyTheInlayColourIsListed)
{
    WriteAppProfileInt("Shading", "DefaultMaterialIndex", 5);
    CSimulationForm::LoadTextureList("/nonexistent/");
    EXPECT_EQ(z3kPreview().textureNames, std::vector<std::string>{"Use inlay color"});
    // The fallback is a fixed 2, even with a single entry in the list, so the index can lie past
    // the end until the selected path is asked for.
    EXPECT_EQ(z3kPreview().materialIndex, 2);
    // This getter also writes: finding no entry at index 2 it returns null and sets the index back
    // to 0, which the next line checks.
    EXPECT_EQ(z3kPreview().GetSelectedTexturePath(), nullptr);
    EXPECT_EQ(z3kPreview().materialIndex, 0);
}

TEST_F(SimulationFormTest, MaterialChoiceSkipsHeadersWrapsAndSwitchesFillOn)
{
    z3kPreview().textureNames = {"Use inlay color", "Oak", "Stone", "   granite", "Metal"};
    z3kPreview().texturePaths = {"", "/t/Oak.jpg", "", "/t/granite.jpg", ""};
    RecordingHost host;
    CSimulationForm form(host);
    form.OnInitDialog();
    EXPECT_FALSE(form.Controls().Control(IDC_PREVIEW_INLAY_COLOUR.value).enabled);

    // Entry 2 is the Stone header, recognised by its empty path, so the choice moves on to granite
    // at 3.
    form.OnMaterialChoice(2);
    EXPECT_EQ(form.SelectedMaterial(), 3);
    EXPECT_TRUE(form.Controls().Control(IDC_PREVIEW_TEXTURE_PICTURE.value).visible);
    EXPECT_EQ(host.modified, 1);

    // The last entry is a header: the choice wraps to the inlay colour,
    // which switches the fill on.
    form.OnMaterialChoice(4);
    EXPECT_EQ(form.SelectedMaterial(), 0);
    EXPECT_TRUE(z3kPreview().useFill);
    EXPECT_TRUE(form.Controls().Control(IDC_PREVIEW_USE_FILL.value).checked);
    EXPECT_TRUE(form.Controls().Control(IDC_PREVIEW_INLAY_COLOUR.value).enabled);
    EXPECT_TRUE(form.Controls().Control(IDC_PREVIEW_NO_TEXTURE_PICTURE.value).visible);
    EXPECT_FALSE(form.Controls().Control(IDC_PREVIEW_TEXTURE_PICTURE.value).visible);

    form.OnAnimateOption(false, true);
    EXPECT_FALSE(form.Controls().Control(IDC_PREVIEW_DRAW_TOOL.value).enabled);
    EXPECT_FALSE(GetAppProfileBool("Shading", "AnimateSimulation", true));
    EXPECT_EQ(host.modified, 2);  // animation is not part of the design

    form.OnInlayColour(0x123456);
    EXPECT_EQ(host.modified, 3);
    form.OnClose();
    EXPECT_EQ(host.closes, 1);
}

TEST_F(SimulationFormTest, SettingsLastFromOneFormToTheNext)
{
    RecordingHost host;
    {
        CSimulationForm form(host);
        form.OnUseFill(true);
        form.OnInlayColour(0x00FF00);
        // Set behind the form's back, with no handler called, so only the form's destructor at the
        // end of this scope can save it.
        z3kPreview().materialIndex = 3;
    }
    // Wipes the values in memory, so what is checked below must have come from the profile.
    z3kPreview() = {};
    CSimulationForm::LoadSettings();
    EXPECT_TRUE(z3kPreview().useFill);
    EXPECT_EQ(z3kPreview().inlayColour, 0x00FF00u);
    EXPECT_EQ(z3kPreview().materialIndex, 3);
}

TEST_F(SimulationFormTest, OpeningWithoutABlockBuildsOneAndShowsTheView)
{
    RecordingHost host;
    CSimulationForm form(host);
    form.OnInitDialog();
    EXPECT_EQ(host.simulations, 1);
    EXPECT_EQ(host.shows, 1);
    rlfDrawableRelief* block = z3kSimulationBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(z3kDrawableList::Global().Contains(block));
    EXPECT_FLOAT_EQ(block->GetHeightAt(10, 10), 0.0f);

    // With the block and the view active, opening again changes neither.
    host.viewActive = true;
    CSimulationForm again(host);
    again.OnInitDialog();
    EXPECT_EQ(host.simulations, 1);
    EXPECT_EQ(host.shows, 1);
    EXPECT_EQ(z3kSimulationBlock(), block);
}

TEST_F(SimulationFormTest, ResetFillsTheBlockToTheMaterialTop)
{
    struct Case {
        int32_t zOrigin;
        float low, high;
    };
    for (const Case& c : {Case{mcZOriginBottom, 0.0f, 20.0f}, Case{mcZOriginTop, -20.0f, 0.0f},
                          Case{mcZOriginMiddle, -10.0f, 10.0f}}) {
        ASSERT_TRUE(job.block().Set(true, 60.0, 30.0, 20.0, mcXYOriginBottomLeft, {0.0, 0.0}, c.zOrigin));
        ASSERT_TRUE(CSimulationForm::CreateSimulation(60, 30, 60.0, 30.0, 0.0, 0.0, 0.0));
        rlfDrawableRelief* block = z3kSimulationBlock();
        // Below the bottom of all three cases, so the reset has to overwrite this cell for the
        // range to come out right.
        block->SetHeightAt(5, 5, -50.0f);
        RecordingHost host;
        CSimulationForm form(host);
        form.ResetPreview();
        float low = 0.0f;
        float high = 0.0f;
        ASSERT_TRUE(block->GetZRange(low, high));
        EXPECT_FLOAT_EQ(low, c.low) << c.zOrigin;
        EXPECT_FLOAT_EQ(high, c.high) << c.zOrigin;
        EXPECT_FLOAT_EQ(block->GetHeightAt(5, 5), c.high) << c.zOrigin;
    }
}

TEST_F(SimulationFormTest, BlockThatCannotBeMadeIsReportedAndNoneRemains)
{
    // A good block exists first, so the null check below shows that the failed call, with 0 cells
    // across, also removes the old one.
    ASSERT_TRUE(CSimulationForm::CreateSimulation(60, 30, 60.0, 30.0, 0.0, 0.0, 0.0));
    EXPECT_FALSE(CSimulationForm::CreateSimulation(0, 30, 60.0, 30.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(z3kSimulationBlock(), nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "CSimulationForm::CreateSimulation error");
}

TEST_F(SimulationFormTest, DeleteWasteKeepsOnlyThePartCutFree)
{
    // The ring spans cells 10 to 19 both ways and is two cells wide, leaving cells 12 to 17 as the
    // part. Its depth of -5 is the block's full thickness. Cell (40, 5) lies outside the ring and
    // must become empty, although that outer stock is far larger than the part.
    ASSERT_TRUE(CSimulationForm::CreateSimulation(60, 30, 60.0, 30.0, 0.0, 0.0, 0.0));
    rlfDrawableRelief* block = z3kSimulationBlock();
    // A ring cut through round a 6 x 6 cell part.
    for (int x = 10; x < 20; ++x)
        for (int y = 10; y < 20; ++y)
            if (x < 12 || x >= 18 || y < 12 || y >= 18)
                block->SetHeightAt(x, y, -5.0f);
    RecordingHost host;
    CSimulationForm form(host);
    form.OnDeleteWasteMaterial();
    EXPECT_FLOAT_EQ(block->GetHeightAt(14, 14), 0.0f);
    EXPECT_TRUE(rlfRelief::IsEmptyHeight(block->GetHeightAt(40, 5)));
}

TEST_F(SimulationFormTest, PreviewCutsTheBlockAndPreviewAllStopsAtAFailingToolpath)
{
    WriteAppProfileBool("Shading", "AnimateSimulation", false);
    mcSimulationOutputMaker maker;
    // Declared after the maker and so destroyed before it; the registered factory never outlives
    // its object.
    ScopedService<mcSimulationOutputFactory> simulation(&maker);
    RecordingHost host;
    CSimulationForm form(host);
    form.OnInitDialog();
    rlfDrawableRelief* block = z3kSimulationBlock();
    ASSERT_NE(block, nullptr);

    // A line at X 10 cut 1 deep, a toolpath without moves, then a line along Y 10.
    host.manager.AddToolpath(tpfix::makeToolpath());
    auto empty = tpfix::makeToolpath();
    // Having no moves is what makes this toolpath fail.
    empty->SetMoves({});
    host.manager.AddToolpath(std::move(empty));
    host.manager.AddToolpath(tpfix::makeToolpath({{{40.0, 10.0}, 0.0}}));
    host.manager.SetCurrentToolpath(0, false);

    form.OnPreviewAllToolpaths();
    EXPECT_NEAR(block->GetHeightAt(10, 5), -1.0f, 1e-4);
    // On the third toolpath's line: still at the top, because the run stopped at the second one.
    EXPECT_FLOAT_EQ(block->GetHeightAt(30, 10), 0.0f);
    EXPECT_FLOAT_EQ(block->GetHeightAt(50, 25), 0.0f);
    for (int i = 0; i < host.manager.GetCount(); ++i)
        EXPECT_FALSE(host.manager.GetToolpath(i)->GetVisibleFlag()) << i;

    form.ResetPreview();
    // Index 2 is the toolpath the failed run never reached; previewed alone it cuts.
    host.manager.SetCurrentToolpath(2, false);
    form.OnPreviewToolpath();
    EXPECT_NEAR(block->GetHeightAt(30, 10), -1.0f, 1e-4);
    EXPECT_FLOAT_EQ(block->GetHeightAt(50, 25), 0.0f);
}

TEST_F(SimulationFormTest, PreviewWithoutAViewBeeps)
{
    CountingBeep beep;
    RecordingHost host;
    host.canMakeView = false;
    CSimulationForm form(host);
    // OnInitDialog is not called, so the single show request counted below comes from the preview
    // itself, which gives up with a beep when the host returns null.
    form.OnPreviewToolpath();
    EXPECT_EQ(host.shows, 1);
    ASSERT_EQ(beep.beeps.size(), 1u);
    EXPECT_EQ(beep.beeps[0], std::make_pair(3000, 500));
}

}  // namespace
