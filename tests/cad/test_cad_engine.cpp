/*
 * Drives the CAD engine through drawings on disk and compares what it reads with known geometry. A
 * Python script using ezdxf writes one DXF file for the fixture class; each case then opens it in
 * a fresh engine and walks it into plain records of layers and entity handles, which the checks
 * use to ask for vertices, arcs and paths. Other cases save polylines and read them back both with
 * ezdxf and with the engine, feed it unreadable files, open an R2000 DWG where one is present, and
 * check the point functions without a drawing. Handles are tied to their engine and stop answering
 * once the drawing is deleted or the entities are given back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cad/cad_engine.h"
#include "core/contour_data.h"
#include "platform/dwg_drawing.h"
#include "platform/services.h"
#include "support/comma_locale.h"
#include "support/temp_dir.h"

namespace {

// Returns what the script prints to standard output, or a text starting with "failed" if it cannot
// be started or exits with an error. Callers can therefore compare the result directly and see the
// reason in the test's message.
std::string runPython(const std::string& script, const std::string& argument)
{
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA + "/cad/" + script + "' '" +
                                argument + "'";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "failed";
    }
    char buffer[4096];
    // The last read may be short and the buffer has no terminator, so exactly n bytes are
    // appended; a read of 0 ends the loop.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, n);
    }
    // Waits for the script to finish and gives its exit status, so it has to come after all the
    // output is read.
    if (pclose(pipe) != 0) {
        return "failed: " + output;
    }
    return output;
}

struct WalkedEntity {
    veCadHandle handle;
    int type;
};

// One layer as the walk found it. The colour holds red in its low byte, then green, then blue, and
// the entities stay in the engine's order.
struct WalkedLayer {
    veCadHandle handle;
    std::string name;
    uint32_t colour;
    bool visible;
    bool locked;
    std::vector<WalkedEntity> entities;
};

// Follows the engine's first and next calls until they give handle 0, for layers and for the
// entities within each. The result is keyed by name, so it is in alphabetical order rather than
// the drawing's, and a repeated name would replace the earlier layer.
std::map<std::string, WalkedLayer> walk(kxCadEngine& engine, veCadHandle drawing)
{
    std::map<std::string, WalkedLayer> layers;
    for (veCadHandle layer = engine.CadGetFirstLayer(drawing); layer != 0; layer = engine.CadGetNextLayer(drawing, layer)) {
        WalkedLayer walked;
        walked.handle = layer;
        EXPECT_NE(engine.CadLayerGetName(layer, walked.name), 0);
        // The layer's own colour value goes through CadGetColor to become the red, green and blue
        // bytes that the tests compare.
        walked.colour = engine.CadGetColor(engine.CadLayerGetColor(layer));
        walked.visible = engine.CadLayerGetVisible(layer) != 0;
        walked.locked = engine.CadLayerGetLock(layer) != 0;
        for (veCadHandle e = engine.CadLayerGetFirstEntity(layer); e != 0; e = engine.CadLayerGetNextEntity(layer, e)) {
            walked.entities.push_back({e, engine.CadEntityGetType(e)});
        }
        layers[walked.name] = walked;
    }
    return layers;
}

// The bulge belongs to the span from this vertex to the next: the tangent of a quarter of the
// arc's angle. 0 is a straight line, 1 an anticlockwise half circle and -1 a clockwise one.
struct Vertex {
    double x, y, bulge;
};

std::vector<Vertex> vertices(kxCadEngine& engine, veCadHandle entity)
{
    std::vector<Vertex> result;
    for (int i = 0; i < engine.PlineGetNumVers(entity); ++i) {
        double x, y, z;
        engine.PlineGetVer(entity, i, x, y, z);
        result.push_back({x, y, engine.PlineGetPrm(entity, i)});
    }
    return result;
}

void expectVertices(const std::vector<Vertex>& actual, const std::vector<Vertex>& expected)
{
    // A failed size check returns from this helper alone and the calling test goes on. It also
    // keeps the loop from reading past the end of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << i;
        EXPECT_NEAR(actual[i].bulge, expected[i].bulge, 1e-9) << i;
    }
}

std::vector<std::pair<double, double>> pathPoints(kxCadEngine& engine, veCadHandle entity)
{
    std::vector<std::pair<double, double>> points;
    // The index runs on across paths, because EntityGetVer numbers the vertices of the whole
    // entity. With paths of 3 and 4 points, the second path begins at index 3.
    int index = 0;
    for (int p = 0; p < engine.EntityGetNumPaths(entity); ++p) {
        for (int i = 0; i < engine.EntityGetPathSize(entity, p); ++i) {
            double x, y;
            engine.EntityGetVer(entity, index++, x, y);
            points.emplace_back(x, y);
        }
    }
    return points;
}

class CadEngineDxf : public ::testing::Test {
protected:
    // One fixture drawing, written by ezdxf, serves every case.
    static void SetUpTestSuite()
    {
        folder = new TempDir;
        // The script's output is kept here and checked in SetUp, so that a failed script makes
        // each case fail with its message. Success prints nothing.
        fixtureText = new std::string(runPython("make_dxf_fixture.py", (*folder / "fixture.dxf").string()));
    }
    static void TearDownTestSuite()
    {
        delete folder;
        delete fixtureText;
    }

    void SetUp() override
    {
        ASSERT_EQ(*fixtureText, "");
        // The drawing must exist before a file can be opened into it, and the walk needs the
        // opened file; a failure at either step ends the set-up.
        drawing = engine.CadCreate();
        ASSERT_NE(drawing, 0u);
        ASSERT_NE(engine.CadFileOpen(drawing, 0, *folder / "fixture.dxf"), 0) << engine.LastError();
        layers = walk(engine, drawing);
    }

    // Picks a layer's entities of one type in the order of the walk, so the tests can index them
    // by their place in the drawing. An arcKind of 0 takes any kind; otherwise ArcGetType is
    // asked, and that only of entities whose type already matches. A layer that is not there makes
    // at() throw, which fails the test.
    std::vector<WalkedEntity> ofType(const std::string& layer, int type, int arcKind = 0)
    {
        std::vector<WalkedEntity> found;
        for (const WalkedEntity& e : layers.at(layer).entities) {
            if (e.type == type && (arcKind == 0 || engine.ArcGetType(e.handle) == arcKind)) {
                found.push_back(e);
            }
        }
        return found;
    }

    static inline TempDir* folder = nullptr;
    static inline std::string* fixtureText = nullptr;
    kxCadEngine engine;
    veCadHandle drawing = 0;
    std::map<std::string, WalkedLayer> layers;
};

}  // namespace

TEST_F(CadEngineDxf, LayersKeepNameColourVisibilityAndLock)
{
    struct Expected {
        const char* name;
        uint32_t colour;
        bool visible;
        bool locked;
    };
    // Red sits in the low byte, so 0x0000FF on Cuts is red and 0xFF0000 on Locked is blue.
    const Expected table[] = {
        {"Cuts", 0x0000FF, true, false},
        {"Hidden", 0x00FF00, false, false},
        {"Locked", 0xFF0000, true, true},
    };
    for (const Expected& e : table) {
        // Checked before at(), which would throw and end the test without naming the layer.
        ASSERT_TRUE(layers.count(e.name)) << e.name;
        const WalkedLayer& layer = layers.at(e.name);
        EXPECT_EQ(layer.colour, e.colour) << e.name;
        EXPECT_EQ(layer.visible, e.visible) << e.name;
        EXPECT_EQ(layer.locked, e.locked) << e.name;
    }
    // Index 30 is an orange: red full, some green, no blue.
    const uint32_t orange = layers.at("Curves").colour;
    EXPECT_EQ(orange & 0xFF, 0xFFu);
    EXPECT_GT((orange >> 8) & 0xFF, 0x40u);
    // Shifted without a mask, so this also requires the byte above blue to be zero.
    EXPECT_EQ(orange >> 16, 0u);
}

TEST_F(CadEngineDxf, LinesAndPolylinesArriveAsPolylinesWithTheirBulges)
{
    const auto polylines = ofType("Cuts", veCadEngineAccess::kEntityPolyline);
    ASSERT_EQ(polylines.size(), 2u);
    // A plain line arrives as an open polyline of two vertices with no bulge.
    expectVertices(vertices(engine, polylines[0].handle), {{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(engine.PlineGetClosed(polylines[0].handle), 0);
    // The 0.5 curves the span from (0, 0) to (10, 0), and the -1 makes the span from (10, 5) to
    // (0, 5) a half circle. The first vertex is not repeated at the end; the closed flag stands
    // for the span back to it.
    expectVertices(vertices(engine, polylines[1].handle), {{0, 0, 0.5}, {10, 0, 0}, {10, 5, -1}, {0, 5, 0}});
    EXPECT_EQ(engine.PlineGetClosed(polylines[1].handle), 1);
    EXPECT_EQ(engine.PlineGetFit(polylines[1].handle), 0);

    // The path-data builder reads the same polyline through the engine.
    const auto block = veContourDataFromCadPolyline(engine, polylines[1].handle);
    ASSERT_TRUE(block);
    // Four vertices and the closing span make four spans. Record i carries the bulge of the span
    // that starts at vertex i, hence records 0 and 2.
    EXPECT_EQ(block->GetSpanCount(), 4);
    EXPECT_EQ(block->Record(0).GetBulge(), 0.5);
    EXPECT_EQ(block->Record(2).GetBulge(), -1.0);
}

TEST_F(CadEngineDxf, CirclesAndArcsGiveTheirGeometry)
{
    const auto circles = ofType("Locked", veCadEngineAccess::kEntityArc, veCadEngineAccess::kArcCircle);
    ASSERT_EQ(circles.size(), 1u);
    double x, y, z;
    engine.ArcGetCenter(circles[0].handle, x, y, z);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(engine.ArcGetRadius(circles[0].handle), 5);

    const auto arcs = ofType("Curves", veCadEngineAccess::kEntityArc, veCadEngineAccess::kArcArc);
    ASSERT_EQ(arcs.size(), 1u);
    const veCadHandle arc = arcs[0].handle;
    const double pi = std::acos(-1.0);
    // Pairs one of the engine's point getters with the angle at which its answer must lie, so one
    // loop can check start, middle and end.
    struct Point {
        void (kxCadEngine::*get)(veCadHandle, double&, double&, double&);
        double degrees;
    };
    for (const Point& p : {Point{&kxCadEngine::ArcGetStartPt, 30}, Point{&kxCadEngine::ArcGetMidPt, 75},
                           Point{&kxCadEngine::ArcGetEndPt, 120}}) {
        (engine.*p.get)(arc, x, y, z);
        // The arc has its centre at (30, 30) and radius 4 and runs from 30 to 120 degrees, so its
        // middle lies at 75.
        EXPECT_NEAR(x, 30 + 4 * std::cos(p.degrees * pi / 180), 1e-12) << p.degrees;
        EXPECT_NEAR(y, 30 + 4 * std::sin(p.degrees * pi / 180), 1e-12) << p.degrees;
    }
    const auto block = veContourDataFromCadArc(engine, arc);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetSpanCount(), 1);
    // A 90 degree anticlockwise arc: bulge tan(90/4).
    EXPECT_NEAR(block->Record(0).GetBulge(), std::tan(pi / 8), 1e-12);
}

TEST_F(CadEngineDxf, EllipsesAndSplinesAreCurvesThatReadAlsoAsPaths)
{
    const auto paths = ofType("Curves", veCadEngineAccess::kEntityArc, veCadEngineAccess::kArcPath);
    // The order is that of the drawing: the ellipse, the spline through fit points, then the
    // spline of control points.
    ASSERT_EQ(paths.size(), 3u);
    // Exactly: Bezier spans, closed, starting at the end of the major axis.
    const auto exact = engine.CurveGetPath(paths[0].handle);
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->IsClosed());
    EXPECT_TRUE(exact->HasBezier());
    EXPECT_EQ(exact->Record(0).Point(), gePoint2(60, 0));
    // As a path: points within the curve tolerance of the ellipse (10 by 5
    // about (50, 0)), where the implicit form strays at most 2 d / 5.
    const auto ellipse = pathPoints(engine, paths[0].handle);
    ASSERT_GE(ellipse.size(), 32u);
    // Compared exactly, since a closed path must end on the very point it began with and not just
    // near it.
    EXPECT_EQ(ellipse.front(), ellipse.back());
    for (const auto& [x, y] : ellipse) {
        // At the top of the ellipse a point d too low gives (5 - d)² / 25, about 1 - 2d / 5. The
        // short half axis is where a given distance changes the form most.
        EXPECT_NEAR((x - 50) * (x - 50) / 100 + y * y / 25, 1.0, 2 * engine.CurveTolerance() / 5);
    }
    // Through its fit points: from the first to the last.
    const auto fitted = pathPoints(engine, paths[1].handle);
    ASSERT_GE(fitted.size(), 4u);
    EXPECT_EQ(fitted.front(), std::make_pair(0.0, 40.0));
    EXPECT_EQ(fitted.back(), std::make_pair(30.0, 50.0));
    // A clamped spline of control points: ends on its end points, inside their hull.
    const auto open = pathPoints(engine, paths[2].handle);
    ASSERT_GE(open.size(), 16u);
    EXPECT_NEAR(open.front().first, 0, 1e-12);
    EXPECT_NEAR(open.front().second, 60, 1e-12);
    EXPECT_NEAR(open.back().first, 30, 1e-12);
    EXPECT_NEAR(open.back().second, 70, 1e-12);
    // A clamped spline stays within the hull of its control points, so no y may leave the range 60
    // to 70. The small margin allows for rounding.
    for (const auto& [x, y] : open) {
        EXPECT_GE(y, 60 - 1e-9);
        EXPECT_LE(y, 70 + 1e-9);
    }
    const auto block = veContourDataFromCadArc(engine, paths[0].handle);
    ASSERT_TRUE(block);
    // The contour builder takes the same flattened points as the path, and n points in a row make
    // n - 1 spans.
    EXPECT_EQ(block->GetSpanCount(), static_cast<int>(ellipse.size()) - 1);
}

TEST_F(CadEngineDxf, BlockInsertsAreExpandedWithTheirTransforms)
{
    // Members on layer "0" take the insert's layer; others keep their own.
    const auto marks = ofType("Locked", veCadEngineAccess::kEntityPolyline);
    ASSERT_EQ(marks.size(), 2u);
    // This insert stands at (100, 100) unturned, so the member's corners are (-1, -1), (1, -1) and
    // (1, 1) from there. In the second insert, at (200, 100), the corner (-1, -1) doubles to (-2,
    // -2) and turns to (2, -2), which gives (202, 98). The bulge stays 1, because turning and even
    // scaling do not change an arc's angle.
    expectVertices(vertices(engine, marks[0].handle), {{99, 99, 0}, {101, 99, 1}, {101, 101, 0}});
    // Turned 90 degrees and doubled about the base point.
    expectVertices(vertices(engine, marks[1].handle), {{202, 98, 0}, {202, 102, 1}, {198, 102, 0}});

    const auto circles = ofType("Cuts", veCadEngineAccess::kEntityArc, veCadEngineAccess::kArcCircle);
    ASSERT_EQ(circles.size(), 2u);
    double x, y, z;
    engine.ArcGetCenter(circles[1].handle, x, y, z);
    // The centre falls on the second insert's point, so the turn leaves it in place. The radius of
    // 1 is measured after the doubling.
    EXPECT_NEAR(x, 200, 1e-12);
    EXPECT_NEAR(y, 100, 1e-12);
    EXPECT_NEAR(engine.ArcGetRadius(circles[1].handle), 1, 1e-12);

    // The block that inserts itself is placed once; its insert of itself is
    // left out and reported.
    ASSERT_TRUE(layers.count("Loop"));
    EXPECT_EQ(layers.at("Loop").entities.size(), 1u);
    // Skipped objects are counted under a text, and the recursive insert has its own, apart from
    // that of ordinary inserts.
    EXPECT_EQ(engine.SkippedObjects(drawing).skipped().count("INSERT (of itself)"), 1u);
}

TEST_F(CadEngineDxf, StaleAndForeignHandlesFindNothing)
{
    // Both handles are copied while the drawing is still open, so the checks after CadDelete ask
    // with values that were once good.
    const veCadHandle layer = layers.at("Cuts").handle;
    const veCadHandle entity = layers.at("Cuts").entities.front().handle;
    // The layer is genuine but the drawing number is not, and the engine must not go on from the
    // layer alone.
    EXPECT_EQ(engine.CadGetNextLayer(drawing + 1000, layer), 0u);
    engine.CadDelete(drawing);
    // Starts non-empty to show that a failed lookup clears the name rather than leaving the
    // caller's old text in it.
    std::string name = "x";
    EXPECT_EQ(engine.CadLayerGetName(layer, name), 0);
    EXPECT_EQ(name, "");
    EXPECT_EQ(engine.CadEntityGetType(entity), 0);
    EXPECT_EQ(engine.PlineGetNumVers(entity), 0);
    EXPECT_EQ(engine.CadGetFirstLayer(drawing), 0u);
}

// A reader that takes each entity once gives them back as it goes: those
// given back find nothing, the walk and the rest are as they were.
TEST_F(CadEngineDxf, EntitiesGivenBackFindNothingAndTheWalkGoesOn)
{
    // Refers to the records taken in SetUp, before the release. The later walk makes its own map,
    // so these still hold the original handles to compare with.
    const WalkedLayer& cuts = layers.at("Cuts");
    ASSERT_GE(cuts.entities.size(), 3u);
    const veCadHandle layer = cuts.handle;
    const veCadHandle second = cuts.entities[1].handle;
    // The given entity is included, so the first two are gone and the third is the first that
    // still answers.
    engine.ReleaseEntitiesThrough(second);
    EXPECT_EQ(engine.CadEntityGetType(cuts.entities[0].handle), 0);
    EXPECT_EQ(engine.CadEntityGetType(second), 0);
    // A reader may release the entity it stands on and still step forward from it, so the next
    // handle must be found even though the entity itself is gone.
    EXPECT_EQ(engine.CadLayerGetNextEntity(layer, second), cuts.entities[2].handle);
    const std::map<std::string, WalkedLayer> after = walk(engine, drawing);
    const std::vector<WalkedEntity>& rest = after.at("Cuts").entities;
    ASSERT_EQ(rest.size(), cuts.entities.size() - 2);
    // Two entities were given back, so entry i now must be the former entry i + 2, with its handle
    // and type unchanged.
    for (size_t i = 0; i < rest.size(); ++i) {
        EXPECT_EQ(rest[i].handle, cuts.entities[i + 2].handle);
        EXPECT_EQ(rest[i].type, cuts.entities[i + 2].type);
    }
    EXPECT_EQ(after.at("Cuts").handle, layer);
}

TEST(CadEngine, WrittenPolylinesReadBackEqualInEzdxfAndHere)
{
    TempDir folder;
    const std::filesystem::path path = folder / "export.dxf";
    kxCadEngine engine;
    const veCadHandle drawing = engine.CadCreate();
    engine.CadFileNew(drawing, 0);
    engine.CadSetDxfVersion(3);
    // The long decimals and the 1e-7 below would be lost if the writer rounded to a few places: at
    // six decimals 1e-7 becomes 0, which is outside the 1e-9 tolerance. The first bulge is
    // tan(22.5 degrees), a quarter circle.
    const std::vector<Vertex> closed = {{0.1, 0.2, 0.4142135623730951}, {10.123456789012, 0, 0}, {10, 5.5, -1}, {0, 5, 0}};
    const std::vector<Vertex> open = {{-3.25, 1e-7, 0}, {1234.5678901234, -987.654321, 0.25}, {2, 2, 0}};
    for (const auto& [shape, isClosed] : {std::pair{closed, 1}, std::pair{open, 0}}) {
        // CadAddPolyline takes the vertices gathered so far. Without the clear, the second
        // polyline would begin with the first one's vertices.
        engine.CadClearVertices();
        for (const Vertex& v : shape) {
            engine.CadAddVertex2(v.x, v.y, 0, v.bulge, 0, 0);
        }
        ASSERT_NE(engine.CadAddPolyline(drawing, isClosed, 0), 0);
    }
    ASSERT_NE(engine.CadFileSaveAs(drawing, 0, path), 0) << engine.LastError();

    std::istringstream lines(runPython("read_dxf_polylines.py", path.string()));
    std::vector<std::pair<int, std::vector<Vertex>>> read;
    // The script prints one line for each polyline: the layer, the closed flag, then x, y and
    // bulge for each vertex.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string layer;
        int isClosed = 0;
        words >> layer >> isClosed;
        std::vector<Vertex> shape;
        Vertex v;
        // Reads whole triples until the line runs out, so the number of vertices need not be
        // given.
        while (words >> v.x >> v.y >> v.bulge) {
            shape.push_back(v);
        }
        read.emplace_back(isClosed, shape);
    }
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].first, 1);
    expectVertices(read[0].second, closed);
    EXPECT_EQ(read[1].first, 0);
    expectVertices(read[1].second, open);

    // Our own reader gives them back too, also under a comma-decimal locale.
    const auto readBack = [&](const std::filesystem::path& file) {
        // A fresh engine, so that nothing the writer still holds can stand in for what is in the
        // file.
        kxCadEngine again;
        const veCadHandle reread = again.CadCreate();
        ASSERT_NE(again.CadFileOpen(reread, 0, file), 0) << again.LastError();
        const auto layers = walk(again, reread);
        ASSERT_EQ(layers.at("0").entities.size(), 2u);
        expectVertices(vertices(again, layers.at("0").entities[0].handle), closed);
        expectVertices(vertices(again, layers.at("0").entities[1].handle), open);
    };
    readBack(path);
    const std::filesystem::path commaPath = folder / "comma.dxf";
    {
        CommaLocaleScope comma;
        // If the locale could not be set, the save would run under the usual one and show nothing
        // about commas, so the test stops here.
        ASSERT_TRUE(comma.active()) << comma.error();
        ASSERT_NE(engine.CadFileSaveAs(drawing, 0, commaPath), 0) << engine.LastError();
        readBack(commaPath);
    }
    // Read once more after the locale scope has ended. A file written with decimal commas might
    // read back under the same locale, but not here.
    readBack(commaPath);
}

TEST(CadEngine, UnreadableFilesFailAndLeaveTheDrawingEmpty)
{
    TempDir folder;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // An empty text means that no file is written at all. The last entry is built with explicit
    // lengths, because a plain literal would end at its first zero byte.
    const Case cases[] = {
        {"missing.dxf", ""},
        {"garbage.dxf", "this is not a drawing\n\x01\x02\x03"},
        {"truncated.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n 90\n99999\n 10\n"},
        {"r2004.dwg", "AC1018\0\0\0\0\0garbage"},
        {"fake-r2000.DWG", std::string("AC1015", 6) + std::string(200, '\0')},
    };
    for (const Case& c : cases) {
        const std::filesystem::path path = folder / c.name;
        if (!c.bytes.empty()) {
            // The unnamed stream closes at the end of the statement, so the file is complete
            // before the engine opens it. Binary mode keeps the bytes as given.
            std::ofstream(path, std::ios::binary) << c.bytes;
        }
        kxCadEngine engine;
        const veCadHandle drawing = engine.CadCreate();
        const int opened = engine.CadFileOpen(drawing, 0, path);
        // Taken straight after the open, before the calls below can have any effect on it.
        const std::string why = engine.LastError();
        // The polyline announces 99999 vertices, but the text ends at the code for the first x.
        // Either result of opening is accepted, so the checks after this branch are left out.
        if (std::string(c.name) == "truncated.dxf") {
            // A cut-off file may read as far as it goes; it must not crash or invent vertices.
            for (veCadHandle l = engine.CadGetFirstLayer(drawing); l != 0; l = engine.CadGetNextLayer(drawing, l)) {
                for (veCadHandle e = engine.CadLayerGetFirstEntity(l); e != 0; e = engine.CadLayerGetNextEntity(l, e)) {
                    EXPECT_LE(engine.PlineGetNumVers(e), 1);
                }
            }
            continue;
        }
        EXPECT_EQ(opened, 0) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        // A failed open must not leave half-read layers behind: the drawing has no first layer.
        EXPECT_EQ(engine.CadGetFirstLayer(drawing), 0u) << c.name;
    }
    // The version word is the first six characters of a DWG file, and it can be read even though
    // the engine cannot open the drawing.
    EXPECT_EQ(DwgVersionWord(folder / "r2004.dwg"), "AC1018");
}

TEST(CadEngine, OldDrawingImagesCannotBeRead)
{
    kxCadEngine engine;
    const veCadHandle drawing = engine.CadCreate();
    EXPECT_EQ(engine.CadFileOpenMem(drawing, 0, {1, 2, 3}), 0);
}

// A real R2000 drawing (LibreDWG's test data, beside the checkout) reads
// through the engine with its two layers, all visible and unlocked, and
// says what it left out.
TEST(CadEngine, R2000DwgReadsWithItsLayers)
{
    const std::filesystem::path sample = std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / "sample_2000.dwg";
    // The real drawings are not ours to ship: read beside the checkout, skipped where absent.
    if (!std::filesystem::exists(sample)) {
        // Skipping also returns from the test, so nothing below runs without the file.
        GTEST_SKIP() << "no real R2000 drawing at " << sample;
    }
    kxCadEngine engine;
    const veCadHandle drawing = engine.CadCreate();
    ASSERT_NE(engine.CadFileOpen(drawing, 0, sample), 0) << engine.LastError();
    const auto layers = walk(engine, drawing);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers.count("0"), 1u);
    EXPECT_EQ(layers.count("Tavolo 1"), 1u);
    for (const auto& [name, layer] : layers) {
        EXPECT_TRUE(layer.visible) << name;
        EXPECT_FALSE(layer.locked) << name;
        EXPECT_FALSE(layer.entities.empty()) << name;
    }
    // Exactly one object was left out, so a reader that starts dropping more, or stops reporting
    // this one, fails here.
    EXPECT_EQ(engine.SkippedObjects(drawing).skippedCount(), 1u);
}

TEST(CadEngine, PointFunctionsRotateScaleAndMirror)
{
    kxCadEngine engine;
    double x = 2, y = 1;
    // The last argument tells the unit of the angle: 0 for degrees, 1 for radians. The point (2,
    // 1) lies (1, 0) from the centre (1, 1); a quarter turn makes that (0, 1), so it lands on (1,
    // 2). The second call turns it back by the same angle in radians.
    engine.RotatePoint(x, y, 0, 1, 1, 0, 90, 0);
    EXPECT_NEAR(x, 1, 1e-15);
    EXPECT_NEAR(y, 2, 1e-15);
    engine.RotatePoint(x, y, 0, 1, 1, 0, -std::acos(-1.0) / 2, 1);
    EXPECT_NEAR(x, 2, 1e-15);
    EXPECT_NEAR(y, 1, 1e-15);
    // The offset from (1, 1) is (1, 0): times 3 it gives x = 4, while the factor -2 acts on 0 and
    // leaves y at 1.
    engine.ScalePoint(x, y, 0, 1, 1, 0, 3, -2, 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 1);
    // Mirrors (4, 1) about (5, 3). Flag 0 reflects x, 2 * 5 - 4 = 6; flag 1 reflects y, 2 * 3 - 1
    // = 5; flag 2 reflects both.
    const struct {
        int flag;
        double x, y;
    } mirrors[] = {{0, 6, 1}, {1, 4, 5}, {2, 6, 5}};
    for (const auto& m : mirrors) {
        // Set anew in each round, because MirrorPoint changes its arguments in place.
        double mx = 4, my = 1;
        engine.MirrorPoint(mx, my, 0, 5, 3, m.flag);
        EXPECT_EQ(mx, m.x) << m.flag;
        EXPECT_EQ(my, m.y) << m.flag;
    }
}
