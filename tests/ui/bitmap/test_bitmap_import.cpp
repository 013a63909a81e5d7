// Import bitmap for tracing with the real bitmap object and picture files
// written by another program (the Python imaging library).

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/brantol_cad_doc.h"
#include "cad/cad_bitmap.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_group.h"
#include "generated/command_ids.h"
#include "support/fake_gui_services.h"
#include "support/run_program.h"
#include "ui/doc/edit_test_support.h"

namespace {

// Installs the real bitmap maker for the test's lifetime.
struct RealBitmaps {
    // The hook is a static member of the document class, so it serves each design in the test. The
    // object has to exist before the import command runs, and it must outlive the last import.
    RealBitmaps()
    {
        // The maker takes over the picture through the unique_ptr, moves it into the new bitmap
        // and hands the bitmap back as a raw pointer.
        BrantolCadDoc::makeBitmapHook = [](std::unique_ptr<kxRasterImage> image, const gePoint2& corner, double w,
                                           double h) -> kxCadObject* {
            return new kxCadBitmap(std::move(image), corner, w, h);
        };
    }
    // This sets the hook to null instead of restoring an earlier one. Two of these alive together
    // would disturb each other: the first to go also takes the maker from the second.
    ~RealBitmaps() { BrantolCadDoc::makeBitmapHook = nullptr; }
};

}  // namespace

TEST(BitmapImportFiles, PicturesTakeTheirStoredResolutionFitAndCentre)
{
    TempDir folder;
    // One-bit pictures keep the files small and the import fast.
    const std::string made = runProgram({"/usr/bin/python3", "-c",
                                         "import sys, os\n"
                                         "from PIL import Image\n"
                                         "d = sys.argv[1]\n"
                                         "Image.new('1', (3000, 1500), 1).save(os.path.join(d, 'a300.png'), dpi=(300, 300))\n"
                                         "Image.new('1', (720, 365), 1).save(os.path.join(d, 'a72.png'), dpi=(72, 73))\n"
                                         "Image.new('1', (600, 300), 1).save(os.path.join(d, 'none.png'))\n"
                                         "print('ok')\n",
                                         folder.path().string()},
                                        true)
                                 .output;
    // A missing interpreter or imaging library shows up here, before it could look like a failed
    // import.
    ASSERT_EQ(made, "ok\n");
    struct Case {
        const char* name;
        const char* file;
        bool metric;
        double materialSide;
        double cornerX, cornerY, width, height;
    };
    // Size is pixels divided by resolution: 3000 x 1500 at 300 dpi is 10 x 5 inches. On 8 x 8
    // inches that shrinks to 8 x 4, and centring leaves (8 - 4) / 2 = 2 below. In millimetres the
    // same picture is 254 x 127 and fits, so its corner is half its size from the centre at 500.
    // With 72 by 73 dpi the first number serves both directions: 365 / 72 is the height. Without a
    // resolution, 600 x 300 pixels make 2 x 1.
    const Case cases[] = {
        {"300 dpi shrunk onto 8 x 8 inches", "a300.png", false, 8, 0, 2, 8, 4},
        {"300 dpi in millimetres", "a300.png", true, 1000, 500 - 127, 500 - 63.5, 254, 127},
        {"72 and 73 dpi count as 72", "a72.png", false, 100, 45, 50 - 365 / 144.0, 10, 365 / 72.0},
        {"no resolution counts as 300", "none.png", false, 100, 49, 49.5, 2, 1},
    };
    RealBitmaps bitmaps;
    ScriptedFileDialogs dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new design for each case starts with an empty bitmap layer, which the count of one
        // below relies on.
        EditDesign design;
        ASSERT_TRUE(design.material.Set(c.metric, c.materialSide, c.materialSide, 1, mcXYOriginBottomLeft, {0, 0},
                                        mcZOriginTop));
        // The flag is cleared after the material is set, so the IsModified check further down can
        // only be answered by the import.
        design.doc->SetModified(false);
        dialogs.answers = {(folder / c.file).string()};
        EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
        kxCadLayer* layer = design.doc->GetLayerManager().GetBitmapLayer();
        ASSERT_EQ(layer->GetObjects().GetCount(), 1);
        auto* bitmap = dynamic_cast<kxCadBitmap*>(layer->GetObjects().GetHead());
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bitmap->GetPicture(), nullptr);
        const geBox2& box = bitmap->GetBounds();
        // PNG stores whole pixels per metre, 11811 for 300 dpi, which taken literally makes 3000
        // pixels 254.0005 mm. The tolerance of 1e-6 therefore holds only when the resolution is
        // brought back to a whole number of dpi.
        EXPECT_NEAR(box.minX, c.cornerX, 1e-6);
        EXPECT_NEAR(box.minY, c.cornerY, 1e-6);
        EXPECT_NEAR(box.Width(), c.width, 1e-6);
        EXPECT_NEAR(box.Height(), c.height, 1e-6);
        EXPECT_FALSE(bitmap->IsSelected());
        // The change is recorded: the design asks to be saved, and Undo takes the picture away.
        EXPECT_TRUE(design.doc->IsModified());
        EXPECT_TRUE(design.run(ID_EDIT_UNDO));
        EXPECT_EQ(layer->GetObjects().GetCount(), 0);
    }
}

TEST(BitmapImportFiles, ASmallPictureKeepsItsSizeAndTextIsRefused)
{
    TempDir folder;
    QImage picture(254, 127, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setDotsPerMeterX(10000);  // 254 dpi: 1 mm a pixel
    picture.setDotsPerMeterY(10000);
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "green.bmp").string()), "BMP"));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // import opens the file.
    std::ofstream(folder / "notes.png") << "just text";

    RealBitmaps bitmaps;
    ScriptedFileDialogs dialogs;
    EditDesign design;
    // One answer for each run of the command: the first import meets the text file, the second the
    // picture.
    dialogs.answers = {(folder / "notes.png").string(), (folder / "green.bmp").string()};
    // The command counts as handled even though the picture is refused; the refusal shows in the
    // message and in the empty layer.
    EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
    ASSERT_EQ(design.messages.shown.size(), 1u);
    EXPECT_EQ(design.messages.lastText(), "Failed to load image - check image is of supported type");
    EXPECT_EQ(design.doc->GetLayerManager().GetBitmapLayer()->GetObjects().GetCount(), 0);

    EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
    kxCadObject* object = design.doc->GetLayerManager().GetBitmapLayer()->GetObjects().GetHead();
    ASSERT_NE(object, nullptr);
    // Smaller than the material: its own size, centred (the placement
    // without material is in the placement table of the document tests).
    const geBox2& box = object->GetBounds();
    const gePoint2 centre = design.doc->GetMaterialBox().Centre();
    // 254 pixels at 254 dpi are one inch, 25.4 mm, and 127 pixels are 12.7 mm. Half of each, 12.7
    // and 6.35, lies between the centre and the lower left corner.
    EXPECT_NEAR(box.minX, centre.x - 12.7, 1e-3);
    EXPECT_NEAR(box.minY, centre.y - 6.35, 1e-3);
    EXPECT_NEAR(box.Width(), 25.4, 1e-3);
    EXPECT_NEAR(box.Height(), 12.7, 1e-3);
}

TEST(BitmapImportFiles, ACopiedPictureTravelsOnTheClipboardAndPastesOnTheBitmapLayer)
{
    EditDesign design;
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    auto* bitmap = new kxCadBitmap(kxRasterImage::FromImage(image), {0, 0}, 4, 4);
    // The picture goes on the active layer here, while its pasted copy is expected on the bitmap
    // layer.
    design.active()->AddObject(bitmap);
    kxCadObject* square = design.add(testshape::drawnSquare(20, 0, 5));
    const geBox2 pictureBox = bitmap->GetBounds();

    design.select({bitmap, square});
    EXPECT_TRUE(design.run(ID_EDIT_COPY));
    ASSERT_TRUE(design.clipboard.GetData(BrantolCadDoc::kClipboardFormat).has_value());
    EXPECT_TRUE(design.run(ID_EDIT_PASTE));
    // Two originals and two pasted copies. The copies replace the originals as the selection,
    // which is why two are selected and not four.
    EXPECT_EQ(design.objectCount(), 4);
    ASSERT_EQ(design.selected().size(), 2u);
    // The picture was selected before the square, and the paste is expected to keep that order.
    kxCadObject* pasted = design.selected()[0];
    ASSERT_TRUE(pasted->IsImage());
    EXPECT_NE(pasted->GetId(), bitmap->GetId());
    EXPECT_EQ(pasted->GetLayerId(), design.doc->GetLayerManager().GetBitmapLayer()->GetId());
    // The copy lands exactly on the original, without an offset.
    EXPECT_NEAR(pasted->GetBounds().minX, pictureBox.minX, 1e-9);
    EXPECT_NEAR(pasted->GetBounds().maxY, pictureBox.maxY, 1e-9);
}
