/*
 * Tests operations of the design document beyond plain editing: transforming and selecting
 * objects, toolpath previews and outlines, exporting vectors and importing pictures. Many tests
 * check a result together with the undo history, since some operations must record exactly one
 * step and others none. Toolpaths live in one manager shared by the whole process, so each test
 * that adds one also deletes it, and the design's previews follow such deletions. Export and
 * import replace the file dialogs, the writer and the bitmap maker with scripted or recording
 * ones.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "cad/cad_object_group.h"
#include "cad/raster_image.h"
#include "cad/toolpath_outline.h"
#include "cad/toolpath_preview.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "edit_test_support.h"
#include "generated/command_ids.h"
#include "support/fake_gui_services.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"

namespace {

class DesignOperations : public ::testing::Test, public EditDesign {};

// Squares of side 5 start at x = 0, 10, 20 and so on, so neighbours stand 5 apart and do not
// touch. A count of 0 gives an empty group.
std::unique_ptr<vdContourGroup> squareRow(int count)
{
    auto group = std::make_unique<vdContourGroup>(true);
    for (int i = 0; i < count; ++i) {
        group->AddContour(testshape::drawnSquare(10.0 * i, 0, 5));
    }
    return group;
}

}  // namespace

TEST_F(DesignOperations, TransformingAllObjectsMovesEveryLayerAndRecordsNothing)
{
    kxCadObject* shown = add(testshape::drawnSquare(0, 0, 10));
    kxCadLayer* hidden = addLayer("Hidden");
    kxCadObject* unseen = add(testshape::drawnSquare(20, 0, 10), hidden);
    hidden->SetVisible(false);
    select({shown});
    // Scales from millimetres to inches: the right edge at 10 becomes about 0.394, and the hidden
    // square's left edge at 20 about 0.787. Hidden layers must be included, or they would no
    // longer fit the rest.
    doc->TransformAllObjects(geMatrix3::Scaling(1.0 / 25.4, 1.0 / 25.4));
    EXPECT_NEAR(shown->GetBounds().maxX, 10.0 / 25.4, 1e-12);
    EXPECT_NEAR(unseen->GetBounds().minX, 20.0 / 25.4, 1e-12);
    // The selection reports bounds of its own, and these have to follow the objects it holds.
    EXPECT_NEAR(doc->GetSelection().GetBounds().maxX, 10.0 / 25.4, 1e-12);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
}

TEST_F(DesignOperations, AnEntityGroupReplacesTheSelectionWithTheObjectsItNames)
{
    kxCadObject* a = add(testshape::drawnSquare(0, 0, 10));
    kxCadObject* b = add(testshape::drawnSquare(20, 0, 10));
    kxCadObject* c = add(testshape::drawnSquare(40, 0, 10));
    EXPECT_FALSE(doc->SelectEntityGroup(nullptr));
    select({a});
    // The middle id is freshly made and names no object. It is passed over, and the call still
    // succeeds with the two that exist.
    const veEntityGroup group(std::vector<GUID>{c->GetId(), GUID::create(), b->GetId()});
    EXPECT_TRUE(doc->SelectEntityGroup(&group));
    std::vector<kxCadObject*> got = selected();
    // Both lists are sorted because the test asks which objects are selected and not in what
    // order.
    std::sort(got.begin(), got.end());
    std::vector<kxCadObject*> expected = {b, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(objectCount(), 3);
}

TEST_F(DesignOperations, DeselectingAKindCountsWhatWentAndRefreshesThePaneOnlyThen)
{
    kxCadObject* contour = add(testshape::drawnSquare(0, 0, 10));
    auto* group = new kxCadObjectGroup();
    group->AddObject(new kxCadContour(testshape::drawnSquare(20, 0, 5)));
    active()->AddObject(group);
    kxCadToolpathOutline* outline = addOutline(40, 0, 5);

    select({contour});
    // The pane count is compared before and after, as the selecting itself may already have
    // refreshed it.
    int panes = paneUpdates;
    EXPECT_EQ(doc->DeselectKindOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 0);
    EXPECT_EQ(paneUpdates, panes);

    select({group, contour, outline});
    // Two go, the group and the outline, because an outline counts as a kind of kxCadObjectGroup.
    // The plain contour stays selected.
    EXPECT_EQ(doc->DeselectKindOf(BRANTOL_RUNTIME_CLASS(kxCadObjectGroup)), 2);
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{contour});
    EXPECT_GT(paneUpdates, panes);
    EXPECT_FALSE(group->IsSelected());
}

TEST_F(DesignOperations, ARemovedToolpathTakesItsPreviewOffTheDrawingAndTheSelection)
{
    mcToolpathManager& manager = mcToolpathManager::Global();
    auto made = std::make_unique<mcToolpath>();
    // The id is read before the toolpath is moved into the manager, as made is empty afterwards.
    const GUID id = made->GetId();
    ASSERT_TRUE(manager.AddToolpath(std::move(made)));
    doc->AddToolpathPreview(squareRow(1), id, 0, 1.0, utUnits::Millimetres, false);
    kxCadToolpathPreview* preview = doc->FindToolpathPreview(id);
    ASSERT_NE(preview, nullptr);
    // Selecting the preview matters: if it went from the drawing but not from the selection, the
    // selection would keep pointing at a deleted object.
    doc->GetSelection().AddObject(preview);

    // The last index is the toolpath added above. Deleting it through the manager, with no call to
    // the design, shows that the design hears of it.
    manager.DeleteToolpathAt(manager.GetCount() - 1);
    EXPECT_EQ(doc->FindToolpathPreview(id), nullptr);
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
}

TEST_F(DesignOperations, APreviewIsOneCreateToolpathStepWhoseUndoTakesThePreviewAndLeavesTheToolpath)
{
    mcToolpathManager& manager = mcToolpathManager::Global();
    auto made = std::make_unique<mcToolpath>();
    const GUID id = made->GetId();
    ASSERT_TRUE(manager.AddToolpath(std::move(made)));
    // Counted after the add, so an undo that also removed the toolpath would show as one fewer.
    const int toolpaths = manager.GetCount();
    add(testshape::drawnSquare(0, 0, 10));
    // The square drawn above may have marked the design, so the flag is cleared to show that the
    // preview sets it.
    doc->SetModified(false);
    const int stepsBefore = doc->GetUndoManager().GetUndoCount();

    doc->AddToolpathPreview(squareRow(2), id, 0, 1.0, utUnits::Millimetres, false);
    ASSERT_NE(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), stepsBefore + 1);
    EXPECT_TRUE(doc->IsModified());
    CommandState undo;
    doc->UpdateUndo(undo);
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.text, "Undo Create Toolpath");

    // Ctrl+Z after a Calculate takes the preview, not the drawing edit before it.
    const int objects = objectCount();
    // The objects were counted with the preview among them, so one fewer means that the preview
    // went and the square stayed.
    doc->Undo();
    EXPECT_EQ(doc->FindToolpathPreview(id), nullptr);
    EXPECT_EQ(manager.GetCount(), toolpaths);
    EXPECT_EQ(objectCount(), objects - 1) << "the square stays";
    doc->Redo();
    // Looked up again by toolpath id, since a redo need not bring back the same object in memory.
    kxCadToolpathPreview* back = doc->FindToolpathPreview(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetToolpathId(), id);

    // A preview of nothing records nothing.
    const int steps = doc->GetUndoManager().GetUndoCount();
    // An empty group gives nothing to preview, and a step for it would make one Ctrl+Z appear to
    // do nothing.
    doc->AddToolpathPreview(std::make_unique<vdContourGroup>(true), id, 0, 1.0, utUnits::Millimetres, false);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), steps);
    // The manager outlives this test, so its toolpath is removed here to keep it from later tests.
    manager.DeleteToolpathAt(manager.GetCount() - 1);
}

// A preview replaced by a new calculation, or gone with its toolpath, takes
// its step along: undoing it could only fail and empty the whole history.
TEST_F(DesignOperations, APreviewGoneForGoodTakesItsStepAndTheDrawingStepsStayUndoable)
{
    struct Case {
        const char* name;
        // Calculate again (a new preview of the same toolpath) or delete the toolpath.
        bool recalculate;
    };
    for (const Case c : {Case{"calculated again", true}, Case{"toolpath deleted", false}}) {
        SCOPED_TRACE(c.name);
        mcToolpathManager& manager = mcToolpathManager::Global();
        auto made = std::make_unique<mcToolpath>();
        const GUID id = made->GetId();
        ASSERT_TRUE(manager.AddToolpath(std::move(made)));
        // Both rounds use the same design, so the history is emptied to let each count its steps
        // from zero. The objects of the first round stay, which is why the later checks compare
        // with drawn and not with a fixed number.
        doc->GetUndoManager().ClearAll();
        auto* square = new vdContourGroup(true);
        square->AddContour(testshape::drawnSquare(0, 0, 10));
        ASSERT_NE(doc->AddContoursToActiveLayer(square, false, true, StringId{0}), nullptr);
        const int drawn = objectCount();

        doc->AddToolpathPreview(squareRow(1), id, 0, 1.0, utUnits::Millimetres, false);
        if (c.recalculate) {
            // The second preview replaces the first and its step: one step for the drawing and one
            // for the newest preview make 2, where keeping the old step would give 3.
            doc->AddToolpathPreview(squareRow(2), id, 0, 1.0, utUnits::Millimetres, false);
            EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 2) << "the drawing and the newest preview";
            // In this round the newest preview still has a step, which has to be undone before the
            // drawing edit is next in line.
            doc->Undo();
            EXPECT_EQ(doc->FindToolpathPreview(id), nullptr);
        } else {
            manager.DeleteToolpathAt(manager.GetCount() - 1);
            EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1) << "the drawing alone";
        }
        // The next Ctrl+Z takes the drawing edit, and Ctrl+Y brings it back.
        doc->Undo();
        EXPECT_EQ(objectCount(), drawn - 1);
        doc->Redo();
        EXPECT_EQ(objectCount(), drawn);
        if (c.recalculate) {
            // After a recalculation the toolpath is still in the manager; the other round has
            // already deleted its own.
            manager.DeleteToolpathAt(manager.GetCount() - 1);
        }
    }
}

TEST_F(DesignOperations, AnOutlineIsCopiedOntoTheActiveLayerAsTheOnlySelectionWithOneUndoStep)
{
    auto* outline = new kxCadToolpathOutline();
    outline->AddObject(new kxCadContour(testshape::drawnSquare(40, 0, 5)));
    kxCadLayer* other = addLayer("Other");
    // Placed on a layer other than the active one, so the copy's layer shows that the destination
    // is the active layer and not the source's.
    other->AddObject(outline);
    kxCadObject* contour = add(testshape::drawnSquare(0, 0, 10));
    // Hidden so that the copy has to make its layer visible.
    active()->SetVisible(false);
    select({contour});

    // An empty id means that nothing was copied. A group naming a plain contour is refused, and so
    // is one naming an outline together with a contour, rather than copying just the part that
    // fits. Neither attempt records a step.
    EXPECT_EQ(doc->CopyToolpathOutline(veEntityGroup(std::vector<GUID>{contour->GetId()})), GUID());
    EXPECT_EQ(doc->CopyToolpathOutline(veEntityGroup(std::vector<GUID>{outline->GetId(), contour->GetId()})), GUID());
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);

    const GUID copy = doc->CopyToolpathOutline(veEntityGroup(std::vector<GUID>{outline->GetId()}));
    ASSERT_NE(copy, GUID());
    EXPECT_NE(copy, outline->GetId());
    kxCadObject* copied = doc->GetLayerManager().FindObject(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetLayerId(), active()->GetId());
    EXPECT_TRUE(active()->IsVisible());
    EXPECT_EQ(selected(), std::vector<kxCadObject*>{copied});
    CommandState undo;
    doc->UpdateUndo(undo);
    EXPECT_EQ(undo.text, "Undo Copy Toolpath Preview");
    doc->Undo();
    EXPECT_EQ(doc->GetLayerManager().FindObject(copy), nullptr);
}

TEST_F(DesignOperations, AnOutlineOfContoursIsMadeOnlyWhenTheProgramHasTheOutlineClass)
{
    kxCadObject* made = doc->AddContoursToActiveLayer(squareRow(2).release(), false, true, StringId{0}, nullptr, true);
    // The outcome depends on whether the outline class is registered in the running program.
    // Without it the call must return null and leave neither an object nor a step behind, instead
    // of falling back to another kind of object.
    if (ClassRegistry::find("kxCadToolpathOutline") == nullptr) {
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(objectCount(), 0);
        EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
        return;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(BrantolCadDoc::IsToolpathOutline(made));
    EXPECT_EQ(objectCount(), 1);
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
}

TEST(DesignExport, TheDialogProposesTheDesignsNameAndAFailedWriteNamesThePath)
{
    ScriptedFileDialogs dialogs;
    // Without a writer the commands are not offered.
    {
        // The inner block ends this design before the next one is made with a writer.
        EditDesign plain;
        plain.select({plain.add(testshape::drawnSquare(0, 0, 10))});
        EXPECT_FALSE(plain.update(ID_EXPORT_EPS).enabled);
    }
    FakeCadDocHost writer;
    // A reference, not a copy, so exports made later in the test show up in it.
    const std::vector<FakeCadDocHost::Export>& written = writer.exports;
    EditDesign design(&writer);
    BrantolCadDoc* exporting = design.doc.get();

    // With nothing selected the command is disabled, yet running it still returns true. That no
    // dialog was requested shows that it stopped early.
    EXPECT_FALSE(design.update(ID_EXPORT_DXF).enabled);
    EXPECT_TRUE(design.run(ID_EXPORT_DXF));
    EXPECT_TRUE(dialogs.requests.empty());

    design.select({design.add(testshape::drawnSquare(0, 0, 10))});
    for (CommandId id : {ID_EXPORT_EPS, ID_EXPORT_AI, ID_EXPORT_DXF}) {
        EXPECT_TRUE(design.update(id).enabled) << id.value;
    }
    // An empty answer stands for a cancelled dialog: the request is made, but the writer must not
    // be called.
    dialogs.answers = {std::nullopt};
    EXPECT_TRUE(design.run(ID_EXPORT_EPS));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].defaultName, "Untitled");
    EXPECT_EQ(dialogs.requests[0].filter, "Encapsulated Postscript Files (*.eps)");
    EXPECT_TRUE(written.empty());

    // Once the design has a path, that path is proposed with its extension swapped, so sign.dqz
    // becomes sign.dxf. Before that, the title Untitled was proposed.
    exporting->SetPathName("/designs/sign.dqz");
    // The answer has no extension, so the export adds one and writes to /out/sign.dxf.
    dialogs.answers = {std::string("/out/sign")};
    EXPECT_TRUE(design.run(ID_EXPORT_DXF));
    EXPECT_EQ(dialogs.requests.back().defaultName, "/designs/sign.dxf");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].kind, VectorExportKind::Dxf);
    EXPECT_EQ(written[0].path, "/out/sign.dxf");
    EXPECT_TRUE(design.messages.shown.empty());

    writer.exportSucceeds = false;
    dialogs.answers = {std::string("/nowhere/sign.ai")};
    // Handled even though the write fails; the user learns of it from the one message, which has
    // to name the path that was tried.
    EXPECT_TRUE(design.run(ID_EXPORT_AI));
    EXPECT_EQ(dialogs.requests.back().defaultName, "/designs/sign.ai");
    ASSERT_EQ(design.messages.shown.size(), 1u);
    EXPECT_NE(design.messages.lastText().find("Export Failed"), std::string::npos);
    EXPECT_NE(design.messages.lastText().find("/nowhere/sign.ai"), std::string::npos);
    // Exporting leaves the design as it was.
    EXPECT_FALSE(exporting->IsModified());
    EXPECT_EQ(exporting->GetUndoManager().GetUndoCount(), 0);
}

TEST(BitmapPlacement, APictureTakesItsResolutionShrinksToTheMaterialAndSitsOnItsCentre)
{
    struct Case {
        const char* name;
        int pixelsX, pixelsY, dpiX, dpiY;
        bool metric;
        geBox2 material;
        double cornerX, cornerY, width, height;
    };
    const geBox2 big({0, 0}, {1000, 500});
    // A block 20 wide and 20 high with its centre at (20, 20), too narrow for the picture's 50.8.
    const geBox2 square({10, 10}, {30, 30});
    // At 300 dots per inch, 600 by 300 pixels are 2 by 1 inches, or 50.8 by 25.4 mm. Centred on
    // (500, 250), the corner is half the size back, at (474.6, 237.3). Resolutions of 200 and 400
    // average to the same 300. On the small block the width shrinks to 20 and the height in
    // proportion to 10, so the corner is (20 - 10, 20 - 5) = (10, 15).
    const Case cases[] = {
        {"fits, millimetres", 600, 300, 300, 300, true, big, 500 - 25.4, 250 - 12.7, 50.8, 25.4},
        {"averaged resolution", 600, 300, 200, 400, true, big, 500 - 25.4, 250 - 12.7, 50.8, 25.4},
        {"no resolution counts as 300", 600, 300, 0, 0, true, big, 500 - 25.4, 250 - 12.7, 50.8, 25.4},
        {"inches", 600, 300, 300, 300, false, big, 499, 249.5, 2.0, 1.0},
        {"shrunk to the narrower side", 600, 300, 300, 300, true, square, 10, 15, 20, 10},
        {"no material keeps the size on the origin", 600, 300, 300, 300, true, geBox2(), 0, 0, 50.8, 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BrantolCadDoc::BitmapPlacement placed =
            BrantolCadDoc::PlaceImportedBitmap(c.pixelsX, c.pixelsY, c.dpiX, c.dpiY, c.metric, c.material);
        EXPECT_NEAR(placed.width, c.width, 1e-9);
        EXPECT_NEAR(placed.height, c.height, 1e-9);
        EXPECT_NEAR(placed.corner.x, c.cornerX, 1e-9);
        EXPECT_NEAR(placed.corner.y, c.cornerY, 1e-9);
    }
}

TEST(BitmapImport, APictureGoesOntoTheBitmapLayerUnselectedAsOneStep)
{
    TempDir folder;
    QImage picture(600, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setDotsPerMeterX(11811);  // 300 dots per inch
    picture.setDotsPerMeterY(11811);
    const std::string path = (folder / "backdrop.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // import tries to read it as a picture.
    std::ofstream(folder / "not a picture.png") << "text";

    EditDesign design;
    // Import is not offered until the job has material; it becomes enabled once the block is set
    // below.
    EXPECT_FALSE(design.update(ID_IMPORT_BITMAP).enabled);
    struct Made {
        int width;
        gePoint2 corner;
        double w, h;
    };
    std::vector<Made> made;
    // Stands in for the program's bitmap maker and notes the size and corner it is given. It holds
    // references to this test's locals, so it has to be cleared before they go.
    BrantolCadDoc::makeBitmapHook = [&](std::unique_ptr<kxRasterImage> image, const gePoint2& corner, double w,
                                        double h) -> kxCadObject* {
        made.push_back({image->Width(), corner, w, h});
        return new TestBitmap(testshape::drawnSquare(corner.x, corner.y, w));
    };
    // A block of 1000 by 500 from the origin has its centre at (500, 250), as in the large block
    // of the placement test.
    ASSERT_TRUE(design.material.Set(true, 1000, 500, 10, mcXYOriginBottomLeft, {0, 0}, mcZOriginTop));
    ScriptedFileDialogs dialogs;
    EXPECT_TRUE(design.update(ID_IMPORT_BITMAP).enabled);

    // Each run of the command takes the next answer: first a cancel, then a file that is no
    // picture, then the real one.
    dialogs.answers = {std::nullopt, (folder / "not a picture.png").string(), path};
    EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
    // Cancelling is not an error, so it stays silent; the unreadable file in the next run brings
    // exactly one message.
    EXPECT_TRUE(design.messages.shown.empty());
    EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
    ASSERT_EQ(design.messages.shown.size(), 1u);
    EXPECT_EQ(design.messages.lastText(), "Failed to load image - check image is of supported type");
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(design.doc->GetUndoManager().GetUndoCount(), 0);

    // Cleared so that the successful import alone can mark the design modified.
    design.doc->SetModified(false);
    EXPECT_TRUE(design.run(ID_IMPORT_BITMAP));
    BrantolCadDoc::makeBitmapHook = nullptr;
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].width, 600);
    // The tolerance is wider than in the placement test because a picture stores whole dots per
    // metre: 11811 is slightly under 300 per inch, which makes the width about 50.8001.
    EXPECT_NEAR(made[0].w, 50.8, 1e-3);
    EXPECT_NEAR(made[0].corner.x, 500 - 25.4, 1e-3);
    kxCadLayer* bitmaps = design.doc->GetLayerManager().GetBitmapLayer();
    ASSERT_EQ(bitmaps->GetObjects().GetCount(), 1);
    EXPECT_TRUE(bitmaps->GetObjects().GetHead()->IsImage());
    EXPECT_TRUE(design.doc->GetSelection().IsEmpty());
    EXPECT_TRUE(design.doc->IsModified());
    CommandState undo;
    design.doc->UpdateUndo(undo);
    EXPECT_EQ(undo.text, "Undo Import Image");
}
