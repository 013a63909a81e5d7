/*
 * Writes .z3n files, imports them through ReadZ3x_file and checks the design afterwards. As with
 * the model files, fullZ3nFile() gives a complete file whose fields a test changes before writing
 * it, and the results come from the fixture's outlines, toolpath manager, messages and posted
 * commands. Two behaviours differ from the .z3k import: a file without toolpaths still counts as
 * imported, and a file that breaks off while being read is refused without a message box. A
 * successful read also posts two view commands, so their absence is part of the failure checks.
 */
#include <gtest/gtest.h>

#include "cad/raster_image.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "sibling_test_support.h"

namespace sibling {
namespace {


// The boundary is a square from (10, 20) to (50, 60). The relief isn't set here: it comes from the
// defaults of Z3nFile and measures 40 x 30.
Z3nFile fullZ3nFile()
{
    Z3nFile file;
    file.boundary = boundary(10, 20, 40);
    file.toolpaths.push_back(squareToolpath("Area clear", 12, 22, 10, 2));
    file.toolpaths.push_back(squareToolpath("Profile", 10, 20, 40, 6));
    return file;
}

// The cast takes const off the frame for GetBounds(). The pointer isn't tested for null, so the
// outline passed in must have a frame.
geBox2 frameOf(kxCadToolpathOutline* outline)
{
    return const_cast<kxCadContour*>(outline->GetFrame())->GetBounds();
}

using Z3nImport = SiblingDesign;

TEST_F(Z3nImport, ToolpathsReliefAndBoundaryComeInWithTheViewCommands)
{
    Z3nFile z3n = fullZ3nFile();
    // 4 x 3 cells: the outer ring at height 0 (code 1) becomes empty, the
    // two inner cells 3.25 and 6.5 above it.
    z3n.codes = std::vector<uint16_t>{1, 1, 1, 1, 1, 32501, 65001, 1, 1, 1, 1, 1};
    // A code is the height times 10000 plus 1: 32501 gives 3.25 and 65001 gives 6.5. The codes run
    // row by row, four to a row, so the sixth and seventh are the cells (1, 1) and (2, 1).
    const std::string file = path("Relief_job.z3n");
    ASSERT_TRUE(z3n.write(file));
    ASSERT_TRUE(doc->ReadZ3x_file(file)) << messages.lastText();
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();

    EXPECT_EQ(toolpathNames(), (std::vector<std::string>{"Relief_job - A", "Relief_job - P"}));
    for (int i = 0; i < manager().GetCount(); ++i) {
        EXPECT_EQ(manager().GetToolpath(i)->GetString("ImportedToolpath", ""), "Z3N_Toolpath");
        EXPECT_EQ(manager().GetToolpath(i)->GetGroupId(), manager().GetToolpath(0)->GetGroupId());
    }
    ASSERT_EQ(outlines().size(), 1u);
    const kxRasterImage* image = outlines()[0]->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->PixelFromBottom(0, 0), kGreen);
    // The grey range covers only the cells left after the ring is emptied. That makes 3.25 the
    // lowest height and grey 0, and 6.5 the highest and grey 245, which is 0xF5.
    EXPECT_EQ(image->PixelFromBottom(1, 1), 0x000000u);
    EXPECT_EQ(image->PixelFromBottom(2, 1), 0xF5F5F5u);
    EXPECT_EQ(outlines()[0]->GetToolpathIds().size(), 2u);
    // The order counts: first the 2D view, then the zoom to the workpiece.
    EXPECT_EQ(posted, (std::vector<int>{ID_DISPLAY_2D_VIEW.value, ID_ZOOM_WORKPIECE.value}));
    EXPECT_EQ(program.simulations.size(), 1u);
    EXPECT_EQ(views3d, 1);
}

// With layout 1 the relief's lower left corner lies at (10, 20). With 0 the relief is centred on
// the origin: 40 x 30 starts at -40 / 2 = -20 and -30 / 2 = -15. The size is the same in both.
TEST_F(Z3nImport, TheLayoutFlagPlacesTheRelief)
{
    for (const int32_t layout : {1, 0}) {
        SCOPED_TRACE(layout);
        Z3nFile z3n = fullZ3nFile();
        z3n.layout = layout;
        const std::string file = path("layout" + std::to_string(layout) + ".z3n");
        ASSERT_TRUE(z3n.write(file));
        ASSERT_TRUE(doc->ReadZ3x_file(file)) << messages.lastText();
        const geBox2 frame = frameOf(outlines().back());
        EXPECT_NEAR(frame.minX, layout == 1 ? 10.0 : -20.0, 1e-6);
        EXPECT_NEAR(frame.minY, layout == 1 ? 20.0 : -15.0, 1e-6);
        EXPECT_NEAR(frame.Width(), 40.0, 1e-6);
        EXPECT_NEAR(frame.Height(), 30.0, 1e-6);
    }
}

// Units 2 is an inch file, scaled by 25.4 into the job; -1 and 0 leave the sizes alone. For 2 the
// frame's width becomes 40 * 25.4 = 1016 and the boundary's right edge 50 * 25.4 = 1270.
TEST_F(Z3nImport, TheUnitsFieldDecidesTheFilesUnits)
{
    struct Case {
        int32_t units;
        double factor;
    };
    for (const Case& c : {Case{-1, 1.0}, Case{0, 1.0}, Case{2, 25.4}}) {
        SCOPED_TRACE(c.units);
        // Keeps index 1 below pointing at this case's second toolpath. Outlines pile up over the
        // cases, hence back().
        manager().DeleteAllToolpaths();
        Z3nFile z3n = fullZ3nFile();
        z3n.units = c.units;
        const geBox2 toolpathBefore = z3n.toolpaths[1]->GetXYBounds();
        const std::string file = path("units.z3n");
        ASSERT_TRUE(z3n.write(file));
        ASSERT_TRUE(doc->ReadZ3x_file(file)) << messages.lastText();
        kxCadToolpathOutline* outline = outlines().back();
        EXPECT_NEAR(frameOf(outline).Width(), 40.0 * c.factor, 1e-4);
        EXPECT_NEAR(frameOf(outline).minX, 10.0 * c.factor, 1e-4);
        EXPECT_NEAR(outline->GetMembers().front()->GetBounds().maxX, 50.0 * c.factor, 1e-6);
        EXPECT_NEAR(manager().GetToolpath(1)->GetXYBounds().maxX, toolpathBefore.maxX * c.factor, 1e-3);
    }
}

TEST_F(Z3nImport, NullObjectsInTheToolpathListAreSkipped)
{
    Z3nFile z3n;
    z3n.boundary = boundary(10, 20, 40);
    z3n.toolpaths.push_back(squareToolpath("One", 12, 22, 10, 2));
    // A gap between two real toolpaths: the reader has to go on after it, and the gap must not
    // leave an entry or a name behind.
    z3n.toolpaths.push_back(nullptr);
    z3n.toolpaths.push_back(squareToolpath("Three", 12, 22, 10, 2));
    const std::string file = path("gaps.z3n");
    ASSERT_TRUE(z3n.write(file));
    ASSERT_TRUE(doc->ReadZ3x_file(file));
    EXPECT_EQ(toolpathNames(), (std::vector<std::string>{"gaps - O", "gaps - T"}));
}

// Having no toolpaths is not a failure here: the call returns true, shows one plain box, and the
// outline with its picture and the view commands still come.
TEST_F(Z3nImport, AFileWithoutToolpathsSaysSoAndStillAddsItsOutline)
{
    Z3nFile z3n = fullZ3nFile();
    z3n.toolpathData = false;
    const std::string file = path("empty.z3n");
    ASSERT_TRUE(z3n.write(file));
    EXPECT_TRUE(doc->ReadZ3x_file(file));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "File did not contain any toolpaths");
    EXPECT_EQ(messages.shown[0].kind, MessageKind::Plain);
    EXPECT_EQ(outlines().size(), 1u);
    EXPECT_NE(outlines()[0]->GetImage(), nullptr);
    EXPECT_EQ(manager().GetCount(), 0);
    EXPECT_EQ(posted, (std::vector<int>{ID_DISPLAY_2D_VIEW.value, ID_ZOOM_WORKPIECE.value}));

    // Without a version block there is no relief and no conversion.
    Z3nFile plain = fullZ3nFile();
    plain.versionData = false;
    // An inch job makes a wrong guess visible: were the file taken as millimetres, the width would
    // shrink from 40 to about 1.57.
    job = material(false);
    const std::string second = path("plain.z3n");
    ASSERT_TRUE(plain.write(second));
    ASSERT_TRUE(doc->ReadZ3x_file(second));
    EXPECT_EQ(outlines().back()->GetImage(), nullptr);
    EXPECT_NEAR(outlines().back()->GetBounds().Width(), 40.0, 1e-6) << "the file counts as in the job's units";
}

// A file that fails part-way adds nothing, not even what was read before.
TEST_F(Z3nImport, AFileThatFailsAddsNothingAndSaysNothing)
{
    struct Case {
        const char* name;
        std::function<void(Z3nFile&)> change;
    };
    // The count of 3 stands over only two stored toolpaths, so reading fails after two were read
    // completely. This is the case that shows earlier results being dropped.
    const std::vector<Case> cases = {
        {"a toolpath stream cut short", [](Z3nFile& f) { f.countOverride = 3; }},
        {"a negative toolpath count", [](Z3nFile& f) { f.countOverride = -1; }},
        {"position of version 2", [](Z3nFile& f) { f.positionVersion = 2; }},
        {"version block of version 2", [](Z3nFile& f) { f.blockVersion = 2; }},
        {"heights of another grid size", [](Z3nFile& f) { f.codes = std::vector<uint16_t>(5, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Z3nFile z3n = fullZ3nFile();
        c.change(z3n);
        const std::string file = path("broken.z3n");
        ASSERT_TRUE(z3n.write(file));
        EXPECT_FALSE(doc->ReadZ3x_file(file));
        EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
        expectNothingAdded();
        // No view command may go out for a refused file, since nothing was added to look at.
        EXPECT_TRUE(posted.empty());
    }
    EXPECT_FALSE(doc->ReadZ3x_file(path("missing.z3n")));
    EXPECT_FALSE(doc->ReadZ3x_file(""));
    Z3nFile z3n = fullZ3nFile();
    // Complete .z3n contents under the other kind's extension, so the name alone causes the
    // refusal.
    const std::string other = path("toolpaths.z3k");
    ASSERT_TRUE(z3n.write(other));
    EXPECT_FALSE(doc->ReadZ3x_file(other)) << "decided by the extension";
    expectNothingAdded();
}

// The file itself reads without trouble; it is refused because its 19.002 differs from the job's
// 19.0 with both Z zeros on the bed. The message has to name the file's thickness, and the design
// must stay untouched.
TEST_F(Z3nImport, TheMaterialCheckRefusesBeforeAnythingIsAdded)
{
    job = material(true, 2, 19.0);
    Z3nFile z3n = fullZ3nFile();
    z3n.material = material(true, 2, 19.002);
    const std::string file = path("thick.z3n");
    ASSERT_TRUE(z3n.write(file));
    EXPECT_FALSE(doc->ReadZ3x_file(file));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.lastText().find("19.002"), std::string::npos);
    expectNothingAdded();
}

}  // namespace
}  // namespace sibling
