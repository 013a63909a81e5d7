#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cad/cad_contour.h"
#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/cad_layer.h"
#include "core/box2.h"
#include "core/contour.h"
#include "design_test_support.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// Writes one of the drawings of make_import_drawings.py with ezdxf.
std::string drawing(const TempDir& folder, const std::string& kind, const std::string& name)
{
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                "/cad/make_import_drawings.py' " + kind + " '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path.string();
}

class CadImportTest : public ::testing::Test {
protected:
    CadImportTest() : installed(&engine) {}

    int objectsOn(const std::string& layer)
    {
        kxCadLayer* found = doc.layers.FindLayerByName(layer);
        return found == nullptr ? -1 : found->GetObjects().GetCount();
    }
    kxCadContour* objectOn(const std::string& layer, int index)
    {
        auto it = doc.layers.FindLayerByName(layer)->GetObjects().Begin();
        std::advance(it, index);
        return dynamic_cast<kxCadContour*>(*it);
    }

    mcScopedJobServices job;
    RecordingMessageService messages;
    TempDir folder;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed;
    DesignDocument doc;
};

TEST_F(CadImportTest, LayersMatchOrAreMadeAndMeetingPiecesJoin)
{
    auto* existing = new kxCadLayer("Layer 1");
    doc.layers.AddLayer(existing, -1);
    const std::string file = drawing(folder, "joins", "joins.dxf");
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    box.Extend(-100.0, -100.0);  // emptied first
    ASSERT_TRUE(importer.ImportCadEngineFile(file, &box, false, true));
    EXPECT_TRUE(messages.shown.empty());

    // "Layer 1" is the design's own; White comes black, Cuts keeps its blue.
    const int made = doc.layers.GetLayerCount() - 1;
    EXPECT_GE(made, 3);  // "0", White, Cuts
    int named1 = 0;
    for (kxCadLayer* layer : doc.layers.GetLayers()) {
        named1 += layer->GetName() == "Layer 1" ? 1 : 0;
    }
    EXPECT_EQ(named1, 1);
    EXPECT_EQ(doc.layers.FindLayerByName("Layer 1"), existing);
    EXPECT_EQ(doc.layers.FindLayerByName("White")->GetColour(), 0);
    EXPECT_EQ(doc.layers.FindLayerByName("Cuts")->GetColour(), 0xFF0000);

    // Two lines and the arc that carries on: one object; the line that turns
    // straight back stays apart.
    ASSERT_EQ(objectsOn("Cuts"), 1);
    EXPECT_EQ(objectOn("Cuts", 0)->GetContour()->GetSpanCount(), 3);
    EXPECT_EQ(objectsOn("White"), 2);
    EXPECT_EQ(objectsOn("Layer 1"), 2);
    // The box is exactly what was added.
    geBox2 objects;
    for (kxCadLayer* layer : doc.layers.GetLayers()) {
        for (auto it = layer->GetObjects().Begin(); it != layer->GetObjects().End(); ++it) {
            objects.Extend((*it)->GetBounds());
        }
    }
    EXPECT_EQ(box, objects);
    EXPECT_NEAR(box.minX, 0.0, 1e-9);
    EXPECT_NEAR(box.maxY, 55.0, 1e-9);
    // Imported vectors are plain engine entities.
    EXPECT_FALSE(objectOn("Cuts", 0)->TestFlag(0x20));
    // Without undo no state but the layers' own, and nothing selected.
    EXPECT_EQ(doc.undo.GetUndoCount(), made);
    EXPECT_EQ(doc.selection.GetCount(), 0);
}

TEST_F(CadImportTest, CtrlHeldKeepsEveryPieceApart)
{
    kxCadDrawingImporter importer(doc, engine);
    ASSERT_TRUE(importer.ImportCadEngineFile(drawing(folder, "joins", "joins.dxf"), nullptr, false, false));
    EXPECT_EQ(objectsOn("Cuts"), 3);
}

TEST_F(CadImportTest, AnObjectThatWasThereBeforeIsNeverExtended)
{
    doc.layers.AddLayer(new kxCadLayer("Cuts"), -1);
    auto* before = new kxCadContour(makeOpenContour({{-10, 0}, {0, 0}}));
    doc.layers.FindLayerByName("Cuts")->AddObject(before);
    kxCadDrawingImporter importer(doc, engine);
    ASSERT_TRUE(importer.ImportCadEngineFile(drawing(folder, "joins", "joins.dxf"), nullptr, true, true));
    EXPECT_EQ(before->GetContour()->GetSpanCount(), 1);
    EXPECT_EQ(objectsOn("Cuts"), 2);
}

TEST_F(CadImportTest, OneUndoRemovesTheWholeImportAndItWasSelected)
{
    doc.layers.AddLayer(new kxCadLayer("Layer 1"), -1);
    kxCadDrawingImporter importer(doc, engine);
    ASSERT_TRUE(importer.ImportCadEngineFile(drawing(folder, "joins", "joins.dxf"), nullptr, true, true));
    EXPECT_EQ(doc.selection.GetCount(), 5);
    EXPECT_EQ(doc.layers.CountObjects(), 5);
    ASSERT_TRUE(doc.undo.Undo(&doc));
    EXPECT_EQ(doc.layers.CountObjects(), 0);
    EXPECT_EQ(doc.layers.GetLayerCount(), 1);
    EXPECT_EQ(doc.undo.GetUndoCount(), 0);
}

TEST_F(CadImportTest, PointsOnlySucceedEmptyAndAnUnreadableFileSaysSo)
{
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    EXPECT_TRUE(importer.ImportCadEngineFile(drawing(folder, "points", "dots.dxf"), &box, true, true));
    EXPECT_EQ(doc.layers.CountObjects(), 0);
    EXPECT_TRUE(box.IsEmpty());
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_FALSE(importer.ImportCadEngineFile((folder / "none.dxf").string(), &box, true, true));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "Failed to open drawing");
}

TEST_F(CadImportTest, TheFirstVisibleLayerWithObjectsBecomesActive)
{
    auto* hidden = new kxCadLayer("Hidden");
    doc.layers.AddLayer(hidden, -1);
    hidden->AddObject(new kxCadContour(makeOpenContour({{0, 0}, {1, 1}})));
    hidden->SetVisible(false);
    auto* empty = new kxCadLayer("Empty");
    doc.layers.AddLayer(empty, -1);
    kxCadDrawingImporter importer(doc, engine);
    ASSERT_TRUE(importer.ImportCadEngineFile(drawing(folder, "sheet", "sheet.dxf"), nullptr, false, true));
    EXPECT_EQ(doc.layers.PeekActiveLayer(), doc.layers.FindLayerByName("0"));

    // Inches: coordinates as stored.
    job.block().SetUnits(false, false);
    TestDocument other;
    kxCadDrawingImporter inches(other, engine);
    geBox2 box;
    ASSERT_TRUE(inches.ImportCadEngineFile(drawing(folder, "sheet", "sheet.dxf"), &box, false, true));
    EXPECT_NEAR(box.Width(), 300.0, 1e-9);
    EXPECT_NEAR(box.Height(), 200.0, 1e-9);
}

}  // namespace
