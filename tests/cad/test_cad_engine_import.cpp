#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>

#include "cad/cad_contour.h"
#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/cad_layer.h"
#include "cad/import_report_message.h"
#include "core/box2.h"
#include "core/contour.h"
#include "design_test_support.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/dxf_text.h"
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

TEST_F(CadImportTest, AnImporterReadsThroughItsOwnEngineWhateverIsInstalled)
{
    // The engine in the slot knows nothing of the file the importer reads.
    kxCadEngine own;
    const std::string file = drawing(folder, "joins", "joins.dxf");
    kxCadDrawingImporter importer(doc, own);
    geBox2 box;
    ASSERT_TRUE(importer.ImportCadEngineFile(file, &box, false, true));
    EXPECT_TRUE(messages.shown.empty()) << messages.lastText();
    EXPECT_EQ(objectsOn("Cuts"), 1);
    EXPECT_EQ(objectsOn("White"), 2);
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
    // Redone, every object is back.
    ASSERT_TRUE(doc.undo.Redo(&doc));
    EXPECT_EQ(doc.layers.CountObjects(), 5);
}

TEST_F(CadImportTest, AnUnreadableFileSaysSoWithTheEnginesReason)
{
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    EXPECT_FALSE(importer.ImportCadEngineFile((folder / "none.dxf").string(), &box, true, true));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), "Failed to open drawing\n\nThe file cannot be opened.");
    EXPECT_EQ(doc.layers.CountObjects(), 0);
}

// What an import left out, by kind, in one message; an import that added
// nothing never passes for a success.
struct SkipCase {
    const char* name;
    const char* drawing;  // a drawing of make_import_drawings.py
    bool imports;
    std::map<std::string, uint64_t> skipped;
};

class CadImportReportTest : public CadImportTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CadImportReportTest, SaysWhatWasNotImported)
{
    const SkipCase& c = GetParam();
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    EXPECT_EQ(importer.ImportCadEngineFile(drawing(folder, c.drawing, "drawing.dxf"), &box, true, true), c.imports);
    EXPECT_EQ(importer.Report().skipped(), c.skipped);
    EXPECT_EQ(box.IsEmpty(), !c.imports);
    EXPECT_EQ(doc.layers.CountObjects() > 0, c.imports);
    const std::string expected = ImportReportMessage(importer.Report(), c.imports);
    if (expected.empty()) {
        EXPECT_TRUE(messages.shown.empty());
        return;
    }
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.lastText(), expected);
    EXPECT_EQ(messages.shown[0].style, MB_USERICON);
    EXPECT_EQ(messages.lastText().find("Nothing imported") != std::string::npos, !c.imports);
    for (const auto& [kind, count] : c.skipped) {
        EXPECT_NE(messages.lastText().find("\n" + std::to_string(count) + " " + kind), std::string::npos) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, CadImportReportTest,
    ::testing::Values(SkipCase{"OnlyPoints", "points", false, {{"POINT", 5}}},
                      SkipCase{"NoEntities", "empty", false, {}},
                      SkipCase{"LinesAndArcs", "joins", true, {}},
                      SkipCase{"EveryKindWithoutAnOutline",
                               "unimportable",
                               true,
                               {{"3DFACE", 1},
                                {"ATTRIB", 1},
                                {"DIMENSION", 1},
                                {"HATCH", 1},
                                {"IMAGE", 1},
                                {"LEADER", 1},
                                {"MTEXT", 1},
                                {"POINT", 1},
                                {"POLYLINE (mesh)", 1},
                                {"SOLID", 1},
                                {"TEXT", 1}}},
                      SkipCase{"KindsTheReaderPassesOver", "unread", true, {{"MESH", 1}, {"MLINE", 1}, {"WIPEOUT", 3}}},
                      SkipCase{"TextOfABlockPlacedThreeTimes", "block-text", true, {{"TEXT", 3}}},
                      SkipCase{"FrameTitleAndSecondLayout", "framed", true, {{"LINE (in paper space)", 1}, {"LWPOLYLINE (in paper space)", 1}, {"TEXT (in paper space)", 1}}}),
    [](const ::testing::TestParamInfo<SkipCase>& info) { return std::string(info.param.name); });

// A sheet frame on the drawing's layout never sizes the material: the
// extents are the model's part alone.
TEST_F(CadImportTest, TheExtentsAreThoseOfTheModelWithoutItsLayouts)
{
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    ASSERT_TRUE(importer.ImportCadEngineFile(drawing(folder, "framed", "framed.dxf"), &box, false, true));
    EXPECT_NEAR(box.minX, 155.6, 1e-9);
    EXPECT_NEAR(box.minY, 143.1, 1e-9);
    EXPECT_NEAR(box.maxX - box.minX, 100, 1e-9);
    EXPECT_NEAR(box.maxY - box.minY, 50, 1e-9);
    EXPECT_EQ(doc.layers.CountObjects(), 1);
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

namespace {

// Imports a hand-written drawing into the fixture's design.
class CadImportTextTest : public CadImportTest {
protected:
    bool import(const std::string& text, bool join = true)
    {
        const std::filesystem::path path = folder / "drawing.dxf";
        writeText(path, text);
        kxCadDrawingImporter importer(doc, engine);
        return importer.ImportCadEngineFile(path.string(), &box, true, join);
    }
    std::vector<kxCadContour*> objects(const std::string& layer)
    {
        std::vector<kxCadContour*> found;
        for (auto it = doc.layers.FindLayerByName(layer)->GetObjects().Begin();
             it != doc.layers.FindLayerByName(layer)->GetObjects().End(); ++it) {
            found.push_back(dynamic_cast<kxCadContour*>(*it));
        }
        return found;
    }
    geBox2 box;
};

// A closed piece is a shape of its own, whatever meets its start.
struct ClosedCase {
    const char* name;
    std::string entities;
    std::vector<std::pair<bool, double>> shapes;  // closed, |area| of each object in order
};

class ClosedPiecesTest : public CadImportTextTest, public ::testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedPiecesTest, NeverJoinAnother)
{
    ASSERT_TRUE(import(dxfFile(GetParam().entities)));
    const std::vector<kxCadContour*> found = objects("0");
    ASSERT_EQ(found.size(), GetParam().shapes.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i]->GetContour()->IsClosed(), GetParam().shapes[i].first) << i;
        // Areas of the flattened outline: a figure eight of two joined shapes would give 0.
        EXPECT_NEAR(found[i]->GetContour()->GetAbsoluteArea(), GetParam().shapes[i].second, 0.05) << i;
    }
}

const std::string kSquare = dxfLwPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
const std::string kSquareBelow = dxfLwPolyline({{0, 0, 0}, {-10, 0, 0}, {-10, -10, 0}, {0, -10, 0}}, true);

INSTANTIATE_TEST_SUITE_P(
    Drawings, ClosedPiecesTest,
    ::testing::Values(ClosedCase{"TwoSquaresSharingACorner", kSquare + kSquareBelow, {{true, 100}, {true, 100}}},
                      ClosedCase{"TwoCirclesWithTheSameStart",
                                 dxfCircle(0, 0, 5) + dxfCircle(2, 0, 3),
                                 {{true, 25 * M_PI}, {true, 9 * M_PI}}},
                      ClosedCase{"ALineEndingWhereASquareStarts",
                                 dxfLine(-10, 5, 0, 0) + kSquare,
                                 {{false, 0}, {true, 100}}},
                      ClosedCase{"ALineStartingWhereASquareEnds",
                                 kSquare + dxfLine(0, 0, -10, 5),
                                 {{true, 100}, {false, 0}}},
                      ClosedCase{"OpenPiecesStillJoinIntoAClosedShape",
                                 dxfLine(0, 0, 10, 0) + dxfLine(10, 0, 10, 10) + dxfLine(10, 10, 0, 0),
                                 {{true, 50}}}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

// Objects of a layer that is off or frozen go onto that layer, which stays
// hidden; they never land on the layer before it.
struct HiddenCase {
    const char* name;
    int colour;
    int flags;
    bool locked;
};

class HiddenLayerTest : public CadImportTextTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenLayerTest, KeepsItsObjectsHidden)
{
    const HiddenCase& c = GetParam();
    ASSERT_TRUE(import(dxfFile(dxfLine(0, 0, 10, 0, "Shown") + dxfLine(0, 5, 10, 5, "Hidden") +
                                   dxfCircle(20, 20, 2, "Hidden"),
                               dxfLayer("Shown") + dxfLayer("Hidden", c.colour, c.flags))));
    kxCadLayer* hidden = doc.layers.FindLayerByName("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(hidden->IsLocked(), c.locked);
    EXPECT_EQ(objects("Hidden").size(), 2u);
    EXPECT_EQ(objects("Shown").size(), 1u);
    EXPECT_EQ(doc.layers.PeekActiveLayer(), doc.layers.FindLayerByName("Shown"));
    // Undone, the hidden layer goes with its objects.
    ASSERT_TRUE(doc.undo.Undo(&doc));
    EXPECT_EQ(doc.layers.FindLayerByName("Hidden"), nullptr);
    EXPECT_EQ(doc.layers.CountObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Layers, HiddenLayerTest,
                         ::testing::Values(HiddenCase{"Off", -3, 0, false}, HiddenCase{"Frozen", 3, 1, false},
                                           HiddenCase{"OffAndFrozen", -3, 1, false},
                                           HiddenCase{"OffAndLocked", -3, 4, true}),
                         [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

TEST_F(CadImportTextTest, ADesignsOwnHiddenLayerOfTheNameTakesTheObjects)
{
    auto* own = new kxCadLayer("Hidden");
    doc.layers.AddLayer(new kxCadLayer("Layer 1"), -1);
    doc.layers.AddLayer(own, -1);
    own->SetVisible(false);
    ASSERT_TRUE(import(dxfFile(dxfLine(0, 5, 10, 5, "Hidden"), dxfLayer("Hidden"))));
    EXPECT_EQ(own->GetObjects().GetCount(), 1);
    EXPECT_EQ(doc.layers.FindLayerByName("Layer 1")->GetObjects().GetCount(), 0);
}

}  // namespace

namespace {

// Real R2000 drawings (LibreDWG's test data, beside the checkout) through
// the whole import: each shape arrives whole, with the area or length its
// writer's values give (EXPECTED.txt beside the drawings).
struct DwgShapeCase {
    const char* file;
    bool closed;
    double area;    // of a closed shape
    double length;  // of an open one
};

class RealDwgShapes : public CadImportTest, public ::testing::WithParamInterface<DwgShapeCase> {};

TEST_P(RealDwgShapes, ArriveWhole)
{
    const std::filesystem::path file = std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / GetParam().file;
    // The real drawings are not ours to ship: read beside the checkout, skipped where absent.
    if (!std::filesystem::exists(file)) {
        GTEST_SKIP() << "no real R2000 drawing at " << file;
    }
    kxCadDrawingImporter importer(doc, engine);
    geBox2 box;
    ASSERT_TRUE(importer.ImportCadEngineFile(file.string(), &box, true, true));
    ASSERT_EQ(objectsOn("0"), 1);
    vdContour* contour = objectOn("0", 0)->GetContour();
    EXPECT_EQ(contour->IsClosed(), GetParam().closed);
    // Areas and lengths are measured on the outline flattened to the
    // contour's tolerance, a little short; a ring that came
    // as half a disc, or the arc's 148 degrees the other way, would be far off.
    if (GetParam().closed) {
        EXPECT_NEAR(contour->GetAbsoluteArea(), GetParam().area, GetParam().area * 1e-3);
    } else {
        EXPECT_NEAR(contour->GetLength(), GetParam().length, GetParam().length * 1e-3);
    }
    EXPECT_TRUE(messages.shown.empty());
}


INSTANTIATE_TEST_SUITE_P(
    LibreDwgTestData, RealDwgShapes,
    ::testing::Values(
        // A circle of radius 13.5304: the area its writer gives.
        DwgShapeCase{"circle.dwg", true, 575.138, 0},
        // Two half circles between points 5 apart: a full disc of radius 2.5.
        DwgShapeCase{"Donut.dwg", true, std::numbers::pi * 2.5 * 2.5, 0},
        // Radius 8.2931 from 2.00242 round to 1.51876 radians anticlockwise.
        DwgShapeCase{"Arc.dwg", false, 0, 8.2931 * (2 * std::numbers::pi - (2.00242 - 1.51876))},
        DwgShapeCase{"Line.dwg", false, 0, std::hypot(21.6078 - 11.0307, 2.81192 - 16.6375)}),
    [](const auto& info) {
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
