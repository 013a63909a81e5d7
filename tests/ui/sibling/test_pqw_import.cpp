/*
 * Writes photo-carving files into a temporary folder, reads them into an open design and checks
 * what arrives: the toolpath in the manager, its outline with the picture, the messages shown and
 * the commands posted. The cases start from one complete file description, alter a part where
 * needed, write it and pass the path to ReadLumetraFile or to the import and load commands. Pixel
 * checks mix two row orders: QImage counts rows from the top, the mask and PixelFromBottom from
 * the bottom. The design, the message list and the millimetre job come from the shared fixture.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <QImageWriter>

#include "app/doc_file_commands.h"
#include "cad/raster_image.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "sibling_test_support.h"
#include "support/fake_gui_services.h"

namespace sibling {
namespace {


// 3 x 2 pixels, top row first in the image: white, black, red over grey,
// blue and yellow.
QImage photograph()
{
    QImage image(3, 2, QImage::Format_RGB888);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(1, 0, qRgb(0, 0, 0));
    // Row 0 is the top here, so this red pixel is the one read back as PixelFromBottom(2, 1), and
    // the one under the mask's empty cell.
    image.setPixel(2, 0, qRgb(255, 0, 0));
    image.setPixel(0, 1, qRgb(128, 128, 128));
    image.setPixel(1, 1, qRgb(0, 0, 255));
    image.setPixel(2, 1, qRgb(255, 255, 0));
    return image;
}

// The mask of the photograph: every cell but the top-right one.
std::unique_ptr<rlfDrawableRelief> mask(int columns = 3, int rows = 2)
{
    // Relief row 1 is the top row of a two-row mask. With two columns x never reaches 2, so that
    // mask has no empty cell at all.
    return relief(columns, rows, 3.0f, 2.0f,
                  [](int x, int y) { return x == 2 && y == 1 ? rlfEmptyHeight : 0.0f; });
}

// The photograph as a file of the format; GIF through our own writer (Qt
// reads GIF but does not write it).
std::vector<uint8_t> photographBytes(const char* format, const std::string& folder)
{
    // The folder is used by the GIF branch alone, so callers asking for another format may leave
    // it empty.
    if (std::string(format) != "GIF") {
        return pictureBytes(photograph(), format);
    }
    const std::string file = folder + "/photo.gif";
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(kxRasterImage::FromImage(photograph())->Save(file, kxRasterImage::SaveType::Gif));
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each call builds new objects, since the description owns its mask and toolpath through unique
// pointers and cannot be copied. A case may therefore change its own file freely.
PqwFile fullPqwFile(const char* format = "BMP", const std::string& folder = {})
{
    PqwFile file;
    file.mask = mask();
    file.picture = photographBytes(format, folder);
    file.pictureFormat = 0;  // not the picture's own format number
    // The square runs from 12 to 22 in x and from 22 to 32 in y; the bounds expected below follow
    // from these numbers.
    file.toolpath = squareToolpath("Photo", 12, 22, 10, 1);
    return file;
}

using PqwImport = SiblingDesign;

TEST_F(PqwImport, ThePictureIsShadedInsideTheMaskAndShownOverTheCarving)
{
    const std::string file = path("portrait.pqw");
    ASSERT_TRUE(fullPqwFile().write(file));
    ASSERT_TRUE(doc->ReadLumetraFile(file)) << messages.lastText();
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();

    // The name is built from the file's own name; the "Photo" stored in the toolpath does not
    // survive.
    EXPECT_EQ(toolpathNames(), std::vector<std::string>{"portrait - P"});
    mcToolpath* toolpath = manager().GetToolpath(0);
    EXPECT_EQ(toolpath->GetString("ImportedToolpath", ""), "PQW_Toolpath");
    EXPECT_TRUE(toolpath->GetGroupId().isNil());

    ASSERT_EQ(outlines().size(), 1u);
    kxCadToolpathOutline* outline = outlines()[0];
    // The link is checked both ways: the outline holds the toolpath's id, and the toolpath's
    // preview group holds the outline's id.
    EXPECT_EQ(outline->GetToolpathIds(), std::vector<GUID>{toolpath->GetId()});
    ASSERT_NE(toolpath->GetPreviewGroup(), nullptr);
    EXPECT_EQ(toolpath->GetPreviewGroup()->GetGuid(0), outline->GetId());
    // The outline is the cutting area of the toolpath.
    const geBox2 member = outline->GetMembers().front()->GetBounds();
    EXPECT_NEAR(member.minX, 12.0, 1e-6);
    EXPECT_NEAR(member.maxY, 32.0, 1e-6);

    const kxRasterImage* image = outline->GetImage();
    ASSERT_NE(image, nullptr);
    struct Pixel {
        int x, y;
        uint32_t rgb;
    };
    // Inside the mask colours turn to greys that stop short of both ends: white gives 250, black 5
    // and pure blue 31. The red pixel lies under the empty cell and takes the marking colour,
    // which is also what makes a pixel transparent.
    for (const Pixel& p : {Pixel{0, 1, 0xFAFAFA}, Pixel{1, 1, 0x050505}, Pixel{2, 1, kGreen}, Pixel{1, 0, 0x1F1F1F}}) {
        EXPECT_EQ(image->PixelFromBottom(p.x, p.y), p.rgb) << p.x << ", " << p.y;
        EXPECT_EQ(image->IsTransparentFromBottom(p.x, p.y), p.rgb == kGreen);
    }
    // The picture's frame follows the material block of the file, 200 by 100 by default, and not
    // the 10 wide square of the toolpath.
    const geBox2 frame = const_cast<kxCadContour*>(outline->GetFrame())->GetBounds();
    EXPECT_NEAR(frame.minX, 0.0, 1e-6);
    EXPECT_NEAR(frame.maxX, 200.0, 1e-6);
    EXPECT_NEAR(frame.maxY, 100.0, 1e-6);
    // The order counts as well: the 2D view is asked for before the zoom to the workpiece.
    EXPECT_EQ(posted, (std::vector<int>{ID_DISPLAY_2D_VIEW.value, ID_ZOOM_WORKPIECE.value}));
    EXPECT_GE(views3d, 1);
}

TEST_F(PqwImport, AMaskOfAnotherSizeLeavesThePictureInItsOwnColours)
{
    PqwFile pqw = fullPqwFile();
    // Two columns against the picture's three. The read still succeeds, with a single message, and
    // the picture stays unshaded.
    pqw.mask = mask(2, 2);
    const std::string file = path("mismatch.pqw");
    ASSERT_TRUE(pqw.write(file));
    ASSERT_TRUE(doc->ReadLumetraFile(file));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "Image and mask relief are different sizes!");
    const kxRasterImage* image = outlines().at(0)->GetImage();
    ASSERT_NE(image, nullptr);
    // Red survives at the very pixel that the full mask would have turned into the marking colour.
    EXPECT_EQ(image->PixelFromBottom(2, 1), 0xFF0000u);
    EXPECT_EQ(image->PixelFromBottom(0, 1), 0xFFFFFFu);
}

TEST_F(PqwImport, AnInchFileComesInScaledIntoAMillimetreJob)
{
    PqwFile pqw = fullPqwFile();
    // An inch block of 8 by 4, which becomes 203.2 by 101.6 in the millimetre job.
    pqw.material = material(false, 0, 0.75, 8.0, 4.0);
    // Taken from the description before it is written, in the file's inches: a maxX of 22 has to
    // come back as 558.8.
    const geBox2 before = pqw.toolpath->GetXYBounds();
    const std::string file = path("inches.pqw");
    ASSERT_TRUE(pqw.write(file));
    ASSERT_TRUE(doc->ReadLumetraFile(file));
    const geBox2 after = manager().GetToolpath(0)->GetXYBounds();
    EXPECT_NEAR(after.maxX, before.maxX * 25.4, 1e-3);
    EXPECT_NEAR(after.maxY, before.maxY * 25.4, 1e-3);
    kxCadToolpathOutline* outline = outlines().at(0);
    EXPECT_NEAR(outline->GetMembers().front()->GetBounds().maxX, 22.0 * 25.4, 1e-3);
    const geBox2 frame = const_cast<kxCadContour*>(outline->GetFrame())->GetBounds();
    EXPECT_NEAR(frame.maxX, 8.0 * 25.4, 1e-6);
    EXPECT_NEAR(frame.maxY, 4.0 * 25.4, 1e-6);
}

TEST_F(PqwImport, ThePictureIsDecodedByItsContent)
{
    std::vector<const char*> formats = {"BMP", "PNG", "JPG", "GIF"};
    // TIFF depends on an optional Qt image plugin, so it is tried only where Qt can write it.
    if (QImageWriter::supportedImageFormats().contains("tiff")) {
        formats.push_back("TIFF");
    }
    for (const char* format : formats) {
        SCOPED_TRACE(format);
        manager().DeleteAllToolpaths();
        const std::string file = path(std::string("photo_") + format + ".pqw");
        // The stored format number stays 0 for each of the formats, so only the bytes can tell the
        // reader how to decode the picture.
        ASSERT_TRUE(fullPqwFile(format, folder.path().string()).write(file));
        ASSERT_TRUE(doc->ReadLumetraFile(file));
        const kxRasterImage* image = outlines().back()->GetImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), 3);
        EXPECT_EQ(image->Height(), 2);
        // The masked pixel is replaced by the marking colour whatever was decoded there, so the
        // check stays exact even for lossy JPG.
        EXPECT_EQ(image->PixelFromBottom(2, 1), kGreen);
    }
}

TEST_F(PqwImport, EveryFailureAnswersFalseQuietlyAndAddsNothing)
{
    struct Case {
        const char* name;
        std::function<void(PqwFile&)> change;
    };
    // Each change breaks one thing in an otherwise complete file, so a failed read can be put down
    // to that thing.
    const std::vector<Case> cases = {
        {"no Data", [](PqwFile& f) { f.missing = "Data"; }},
        {"no Tools", [](PqwFile& f) { f.missing = "Tools"; }},
        {"no MaterialSize", [](PqwFile& f) { f.missing = "MaterialSize"; }},
        {"a picture that does not decode", [](PqwFile& f) { f.picture = {'n', 'o', 't', ' ', 'a', ' ', 'p'}; }},
        {"no picture bytes", [](PqwFile& f) { f.picture.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PqwFile pqw = fullPqwFile();
        c.change(pqw);
        const std::string file = path("broken.pqw");
        ASSERT_TRUE(pqw.write(file));
        EXPECT_FALSE(doc->ReadLumetraFile(file));
        EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
        // Checked after each case, as all of them share one design and anything left behind would
        // show up in the next.
        expectNothingAdded();
    }
    // Without toolpath data the file says so and adds nothing.
    PqwFile empty = fullPqwFile();
    empty.toolpathData = false;
    const std::string file = path("empty.pqw");
    ASSERT_TRUE(empty.write(file));
    EXPECT_TRUE(doc->ReadLumetraFile(file));
    EXPECT_EQ(messages.lastText(), "File did not contain any toolpaths");
    expectNothingAdded();
}

TEST_F(PqwImport, ADiamondDragCarvingComesIn)
{
    PqwFile pqw = fullPqwFile();
    mcToolData data;
    // Replaces the default 6.0 end mill, so that a tool of another class goes through the archive
    // and back.
    pqw.toolpath = squareToolpath("Drag", 12, 22, 10, 0.2, std::make_unique<mcDiamondDragTool>(0.2, 90.0, data));
    const std::string file = path("drag.pqw");
    ASSERT_TRUE(pqw.write(file));
    ASSERT_TRUE(doc->ReadLumetraFile(file));
    EXPECT_EQ(outlines().size(), 1u);
}

// Import tells of a failed read of every kind; loading a sibling toolpath
// tells of none.
TEST_F(PqwImport, ImportReportsAFailedReadAndTheLoadCommandDoesNot)
{
    ScriptedFileDialogs dialogs;
    DocFileHost fileHost;
    for (const char* name : {"broken.pqw", "broken.z3n", "broken.Z3K"}) {
        SCOPED_TRACE(name);
        messages.shown.clear();
        const std::string file = path(name);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the import opens the file.
        std::ofstream(file) << "not a file of the kind";
        ImportFileIntoDesign(*doc, file, fileHost);
        ASSERT_FALSE(messages.shown.empty());
        // Only the last message is compared, because for the model file the reader's own box may
        // come before it.
        EXPECT_EQ(messages.lastText(),
                  "<h2><font color='maroon'>Failed to import toolpaths</font></h2>\n\nFailed to load toolpath data "
                  "from file\n\n" + file + "\n\nCheck that the file contains toolpaths");

        messages.shown.clear();
        // The load command takes its path from the file dialog, so the answer is scripted again
        // for each file.
        dialogs.answers = {file};
        EXPECT_FALSE(LoadSiblingToolpath(*doc));
        // The model reader's own error box is all that shows.
        EXPECT_EQ(messages.shown.size(), std::string(name).find("Z3K") != std::string::npos ? 1u : 0u);
    }

    const std::string good = path("good.pqw");
    ASSERT_TRUE(fullPqwFile().write(good));
    dialogs.answers = {good};
    EXPECT_TRUE(LoadSiblingToolpath(*doc));
    // One toolpath in all: the good file added it, and the failed reads before it left none.
    EXPECT_EQ(manager().GetCount(), 1);
}

}  // namespace
}  // namespace sibling
