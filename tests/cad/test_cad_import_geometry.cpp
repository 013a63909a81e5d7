// The geometry of imported drawings: entities drawn in their own object
// coordinate system (extrusion), curves within the drawing tolerance, exact
// extents, and every entity kind against the writer's own geometry.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cad/cad_contour.h"
#include "cad/cad_engine.h"
#include "cad/cad_engine_entities.h"
#include "cad/cad_layer.h"
#include "core/box2.h"
#include "core/contour.h"
#include "design_test_support.h"
#include "machining/job_material.h"
#include "platform/services.h"
#include "support/dxf_text.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"

namespace {

// What an imported outline measures, flattened far finer than any tolerance
// in question so the measure is the outline's own.
struct Measure {
    int closed = 0;
    double area = 0;
    double length = 0;
    geBox2 box;
    std::vector<gePoint2> points;  // the flattening of every object in turn
};

constexpr double kFine = 1e-6;

void measure(vdContour& contour, Measure& m)
{
    std::vector<gePoint2> points;
    contour.Flatten(points, kFine);
    if (contour.IsClosed() && !points.empty() && !(points.front() == points.back())) {
        points.push_back(points.front());
    }
    double twiceArea = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        m.length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        twiceArea += points[i - 1].x * points[i].y - points[i].x * points[i - 1].y;
    }
    if (contour.IsClosed()) {
        ++m.closed;
        m.area += std::fabs(twiceArea) / 2;
    }
    m.box.Extend(contour.GetBounds());
    m.points.insert(m.points.end(), points.begin(), points.end());
}

class CadImportGeometryTest : public ::testing::Test {
protected:
    CadImportGeometryTest() : installed(&engine) {}

    // Imports the file with every piece kept apart.
    bool importFile(const std::filesystem::path& path)
    {
        kxCadDrawingImporter importer(doc, engine);
        return importer.ImportCadEngineFile(path.string(), &box, false, false);
    }
    bool importText(const std::string& text)
    {
        const std::filesystem::path path = folder / "drawing.dxf";
        writeText(path, text);
        return importFile(path);
    }
    std::vector<kxCadContour*> objects(const std::string& layer)
    {
        std::vector<kxCadContour*> found;
        kxCadLayer* l = doc.layers.FindLayerByName(layer);
        if (l == nullptr) {
            return found;
        }
        for (auto it = l->GetObjects().Begin(); it != l->GetObjects().End(); ++it) {
            found.push_back(dynamic_cast<kxCadContour*>(*it));
        }
        return found;
    }
    Measure measureLayer(const std::string& layer)
    {
        Measure m;
        for (kxCadContour* object : objects(layer)) {
            measure(*object->GetContour(), m);
        }
        return m;
    }

    mcScopedJobServices job;
    RecordingMessageService messages;
    TempDir folder;
    kxCadEngine engine;
    ScopedService<veCadEngineAccess> installed;
    DesignDocument doc;
    geBox2 box;
};

// Entities with an extrusion, taken through DXF's arbitrary axis algorithm.
// (0, 0, -1) turns the object's x axis round: x runs the other way, and what
// runs anticlockwise in the object runs clockwise seen from above.
struct ExtrusionCase {
    const char* name;
    std::string entities;
    std::string blocks;
    int objects;
    int closed;
    double area;     // of the closed ones
    double length;   // of all
    geBox2 extents;  // of all
    gePoint2 start;  // of the first object
};

class ExtrusionTest : public CadImportGeometryTest, public ::testing::WithParamInterface<ExtrusionCase> {};

TEST_P(ExtrusionTest, EntitiesLandWhereTheirObjectSystemPutsThem)
{
    const ExtrusionCase& c = GetParam();
    kxCadDrawingImporter importer(doc, engine);
    writeText(folder / "drawing.dxf", dxfFile(c.entities, {}, c.blocks));
    // Joined as the user imports, so a wedge must close up.
    ASSERT_TRUE(importer.ImportCadEngineFile((folder / "drawing.dxf").string(), &box, false, true));
    const std::vector<kxCadContour*> found = objects("0");
    ASSERT_EQ(static_cast<int>(found.size()), c.objects);
    const Measure m = measureLayer("0");
    EXPECT_EQ(m.closed, c.closed);
    EXPECT_NEAR(m.area, c.area, 1e-3 * std::max(1.0, c.length));
    EXPECT_NEAR(m.length, c.length, 1e-3);
    EXPECT_NEAR(m.box.minX, c.extents.minX, 1e-9);
    EXPECT_NEAR(m.box.minY, c.extents.minY, 1e-9);
    EXPECT_NEAR(m.box.maxX, c.extents.maxX, 1e-9);
    EXPECT_NEAR(m.box.maxY, c.extents.maxY, 1e-9);
    const gePoint3 start = found[0]->GetContour()->GetStartPoint();
    EXPECT_NEAR(start.x, c.start.x, 1e-9);
    EXPECT_NEAR(start.y, c.start.y, 1e-9);
}

const std::string kDown = dxfExtrusion(0, 0, -1);
const double kQuarter = M_PI * 10 / 2;
// The tilted normal (1, 0, 1): the object's x axis is the world's y, its y
// axis leans over so that a radius of 10 along it spans 10 / sqrt 2 in x.
const double kLean = 10 / std::sqrt(2.0);

std::string dxfEllipse(double cx, double cy, double mx, double my, double ratio, double start, double end,
                       const std::string& extra = {})
{
    return dxfGroup(0, "ELLIPSE") + dxfGroup(8, "0") + dxfGroup(10, cx) + dxfGroup(20, cy) + dxfGroup(30, 0.0) +
           dxfGroup(11, mx) + dxfGroup(21, my) + dxfGroup(31, 0.0) + extra + dxfGroup(40, ratio) +
           dxfGroup(41, start) + dxfGroup(42, end);
}

std::string dxfInsert(const std::string& block, double x, double y, const std::string& extra = {})
{
    return dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, block) + dxfGroup(10, x) + dxfGroup(20, y) +
           dxfGroup(30, 0.0) + extra;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ExtrusionTest,
    ::testing::Values(
        // Object arc 0..90 about the origin: seen from above it runs
        // clockwise from (-10, 0) up to (0, 10), and closes the wedge.
        ExtrusionCase{"MirroredArcClosesItsWedge",
                      dxfLine(0, 0, -10, 0) + dxfArc(0, 0, 10, 0, 90, "0", kDown) + dxfLine(0, 10, 0, 0),
                      {},
                      1,
                      1,
                      M_PI * 100 / 4,
                      20 + kQuarter,
                      geBox2(gePoint2(-10, 0), gePoint2(0, 10)),
                      gePoint2(0, 0)},
        ExtrusionCase{"MirroredArcRunsFromItsOwnStart",
                      dxfArc(5, 0, 10, 0, 90, "0", kDown),
                      {},
                      1,
                      0,
                      0,
                      kQuarter,
                      geBox2(gePoint2(-15, 0), gePoint2(-5, 10)),
                      gePoint2(-15, 0)},
        // Minor axis: the extrusion crossed with the major axis, here down.
        ExtrusionCase{"MirroredEllipseTakesTheLowerHalf",
                      dxfEllipse(0, 0, 10, 0, 0.5, 0, M_PI, kDown),
                      {},
                      1,
                      0,
                      0,
                      24.2211199576749,  // half the perimeter of the 10 x 5 ellipse
                      geBox2(gePoint2(-10, -5), gePoint2(10, 0)),
                      gePoint2(10, 0)},
        // The insertion point is in the insert's object system too.
        ExtrusionCase{"MirroredInsertLandsOnTheOtherSide",
                      dxfInsert("B", 20, 0, kDown),
                      dxfBlock("B", dxfLine(0, 0, 5, 0) + dxfCircle(10, 0, 1)),
                      2,
                      1,
                      M_PI,
                      5 + 2 * M_PI,
                      geBox2(gePoint2(-31, -1), gePoint2(-20, 1)),
                      gePoint2(-20, 0)},
        ExtrusionCase{"TiltedCircleIsAnEllipseFromAbove",
                      dxfCircle(0, 0, 10, "0", dxfExtrusion(1, 0, 1)),
                      {},
                      1,
                      1,
                      M_PI * 10 * kLean,
                      54.02575523968484,  // perimeter of the 10 x 7.07 ellipse
                      geBox2(gePoint2(-kLean, -10), gePoint2(kLean, 10)),
                      gePoint2(0, 10)},
        // A D shape: its bulge half circle mirrored stays a half circle.
        ExtrusionCase{"MirroredBulgedPolyline",
                      dxfLwPolyline({{0, 0, 0}, {10, 0, 1}, {10, 10, 0}, {0, 10, 0}}, true, "0", kDown),
                      {},
                      1,
                      1,
                      100 + M_PI * 25 / 2,
                      30 + M_PI * 5,
                      geBox2(gePoint2(-15, 0), gePoint2(0, 10)),
                      gePoint2(0, 0)}),
    [](const ::testing::TestParamInfo<ExtrusionCase>& info) { return std::string(info.param.name); });

// Splines come within the drawing tolerance of the true curve, and a spline
// of fit points alone is the smooth curve through them, not a broken line.
std::string dxfSpline(int degree, const std::vector<std::array<double, 3>>& control, const std::vector<double>& knots,
                      const std::vector<gePoint2>& fit = {}, const std::string& tangents = {})
{
    std::string text = dxfGroup(0, "SPLINE") + dxfGroup(8, "0") + dxfGroup(70, 8) + dxfGroup(71, degree) +
                       dxfGroup(72, static_cast<int>(knots.size())) + dxfGroup(73, static_cast<int>(control.size())) +
                       dxfGroup(74, static_cast<int>(fit.size())) + tangents;
    for (double k : knots) {
        text += dxfGroup(40, k);
    }
    const bool weighted = std::any_of(control.begin(), control.end(), [](const auto& c) { return c[2] != 1; });
    for (const auto& c : control) {
        text += dxfGroup(10, c[0]) + dxfGroup(20, c[1]) + dxfGroup(30, 0.0);
        if (weighted) {
            text += dxfGroup(41, c[2]);
        }
    }
    for (const gePoint2& p : fit) {
        text += dxfGroup(11, p.x) + dxfGroup(21, p.y) + dxfGroup(31, 0.0);
    }
    return text;
}

TEST_F(CadImportGeometryTest, ARationalSplineCircleStaysOnItsCircle)
{
    // A quarter of a circle of radius 10 as a rational quadratic.
    const double w = std::sqrt(0.5);
    ASSERT_TRUE(importText(dxfFile(dxfSpline(2, {{10, 0, 1}, {10, 10, w}, {0, 10, 1}}, {0, 0, 0, 1, 1, 1}))));
    const Measure m = measureLayer("0");
    ASSERT_FALSE(m.points.empty());
    double worst = 0;
    for (const gePoint2& p : m.points) {
        worst = std::max(worst, std::fabs(std::hypot(p.x, p.y) - 10));
    }
    EXPECT_LE(worst, kxCadDrawingImporter::ContourTolerance());
    EXPECT_NEAR(m.length, M_PI * 5, 1e-3);
    EXPECT_NEAR(m.box.maxX, 10, 1e-9);
    EXPECT_NEAR(m.box.maxY, 10, 1e-9);
}

TEST_F(CadImportGeometryTest, ACubicSplineIsItsBezierExactly)
{
    // One span of a clamped cubic is the Bezier of its control points, whose
    // top lies at three quarters of the controls' height.
    ASSERT_TRUE(
        importText(dxfFile(dxfSpline(3, {{0, 0, 1}, {0, 40, 1}, {30, 40, 1}, {30, 0, 1}}, {0, 0, 0, 0, 1, 1, 1, 1}))));
    const Measure m = measureLayer("0");
    EXPECT_NEAR(m.box.maxY, 30, 1e-9);
    const std::vector<kxCadContour*> found = objects("0");
    ASSERT_EQ(found.size(), 1u);
    // Every point of the curve, x(t) = 90 t^2 - 60 t^3 and y(t) = 120 t (1 - t),
    // lies on the imported outline.
    double worst = 0;
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        const gePoint2 p(90 * t * t - 60 * t * t * t, 120 * t * (1 - t));
        const gePoint2 nearest = found[0]->GetContour()->GetNearestPoint(p);
        worst = std::max(worst, std::hypot(nearest.x - p.x, nearest.y - p.y));
    }
    EXPECT_LE(worst, 1e-6);
}

struct FitCase {
    const char* name;
    std::string tangents;
};

class FitPointSplineTest : public CadImportGeometryTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitPointSplineTest, IsSmoothThroughEveryFitPoint)
{
    const std::vector<gePoint2> fit = {{0, 0}, {10, 10}, {20, 0}, {35, 5}, {40, 20}};
    ASSERT_TRUE(importText(dxfFile(dxfSpline(3, {}, {}, fit, GetParam().tangents))));
    const std::vector<kxCadContour*> found = objects("0");
    ASSERT_EQ(found.size(), 1u);
    vdContour& contour = *found[0]->GetContour();
    for (const gePoint2& p : fit) {
        const gePoint2 nearest = contour.GetNearestPoint(p);
        EXPECT_LE(std::hypot(nearest.x - p.x, nearest.y - p.y), 1e-6) << p.x << ", " << p.y;
    }
    // No corner anywhere: each span leaves in the direction the last arrived.
    const vdSpan* previous = nullptr;
    for (const vdSpan* span : contour.GetSpans()) {
        if (previous != nullptr) {
            const gePoint2 in = previous->GetEndTangent(true), out = span->GetStartTangent(true);
            EXPECT_GT(in.x * out.x + in.y * out.y, 1 - 1e-9);
        }
        previous = span;
    }
    // A smooth curve through (0, 0), (10, 10), (20, 0) rises above 10 there;
    // straight lines between them would not.
    double top = 0;
    for (const gePoint2& p : measureLayer("0").points) {
        if (p.x >= 0 && p.x <= 20) {
            top = std::max(top, p.y);
        }
    }
    EXPECT_GT(top, 10.01);
}

INSTANTIATE_TEST_SUITE_P(Drawings, FitPointSplineTest,
                         ::testing::Values(FitCase{"EstimatedTangents", {}},
                                           FitCase{"StoredTangents",
                                                   dxfGroup(12, 0.0) + dxfGroup(22, 1.0) + dxfGroup(32, 0.0) +
                                                       dxfGroup(13, 1.0) + dxfGroup(23, 1.0) + dxfGroup(33, 0.0)}),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// A drawing 130 wide measures 130: extents of arcs and ellipses are the
// curves' own, not those of their flattening.
struct ExtentsCase {
    const char* name;
    std::string entities;
    geBox2 extents;
};

class ExactExtentsTest : public CadImportGeometryTest, public ::testing::WithParamInterface<ExtentsCase> {};

TEST_P(ExactExtentsTest, AreTheCurvesOwn)
{
    ASSERT_TRUE(importText(dxfFile(GetParam().entities)));
    const geBox2& expected = GetParam().extents;
    EXPECT_NEAR(box.minX, expected.minX, 1e-9);
    EXPECT_NEAR(box.minY, expected.minY, 1e-9);
    EXPECT_NEAR(box.maxX, expected.maxX, 1e-9);
    EXPECT_NEAR(box.maxY, expected.maxY, 1e-9);
}

// An ellipse of semi-axes a and b turned by theta reaches sqrt(a^2 cos^2 +
// b^2 sin^2) in x and sqrt(a^2 sin^2 + b^2 cos^2) in y.
const double kTurn = M_PI / 6;
const double kHalfX = std::sqrt(40 * 40 * std::cos(kTurn) * std::cos(kTurn) + 15 * 15 * std::sin(kTurn) * std::sin(kTurn));
const double kHalfY = std::sqrt(40 * 40 * std::sin(kTurn) * std::sin(kTurn) + 15 * 15 * std::cos(kTurn) * std::cos(kTurn));

INSTANTIATE_TEST_SUITE_P(
    Drawings, ExactExtentsTest,
    // Turning points off the arcs' middles, where no even flattening lands.
    ::testing::Values(ExtentsCase{"ArcOverItsTop", dxfArc(65, 0, 65, 20, 170),
                                  geBox2(gePoint2(65 - 65 * std::cos(M_PI / 18), 65 * std::sin(M_PI / 18)),
                                         gePoint2(65 + 65 * std::cos(M_PI / 9), 65))},
                      ExtentsCase{"ArcRoundTheLeft", dxfArc(0, 0, 65, 100, 250),
                                  geBox2(gePoint2(-65, -65 * std::sin(70 * M_PI / 180)),
                                         gePoint2(-65 * std::cos(80 * M_PI / 180), 65 * std::sin(80 * M_PI / 180)))},
                      ExtentsCase{"TurnedEllipse",
                                  dxfEllipse(1, 2, 40 * std::cos(kTurn), 40 * std::sin(kTurn), 15.0 / 40, 0, 2 * M_PI),
                                  geBox2(gePoint2(1 - kHalfX, 2 - kHalfY), gePoint2(1 + kHalfX, 2 + kHalfY))},
                      ExtentsCase{"CircleAndArcTogether130Wide", dxfCircle(0, 0, 50) + dxfArc(40, 0, 40, -60, 60),
                                  geBox2(gePoint2(-50, -50), gePoint2(80, 50))}),
    [](const ::testing::TestParamInfo<ExtentsCase>& info) { return std::string(info.param.name); });

// Angles and parameters of any size name a place on the curve: the import
// takes them within one turn and ends at once.
TEST_F(CadImportGeometryTest, AnglesOfAnySizeStayWithinOneTurn)
{
    ASSERT_TRUE(importText(dxfFile(dxfArc(0, 0, 10, 1e300, -1e300) + dxfEllipse(50, 0, 10, 0, 0.5, -1e300, 1e300) +
                                   dxfEllipse(100, 0, 10, 0, 0.5, 1e300, -1e300))));
    const std::vector<kxCadContour*> found = objects("0");
    ASSERT_EQ(found.size(), 3u);
    for (kxCadContour* object : found) {
        const geBox2& bounds = object->GetContour()->GetBounds();
        EXPECT_LE(bounds.Width(), 20 + 1e-9);
        EXPECT_LE(bounds.Height(), 20 + 1e-9);
    }
}

// Every entity kind of a drawing written by ezdxf (make_geometry_drawings.py,
// one entity or insert per layer) against ezdxf's own geometry of it: the
// closed shapes, their areas, the lengths and the extents, within the
// drawing tolerance of 0.001.
struct WriterGeometry {
    int closed = 0;
    double area = 0;
    double length = 0;
    geBox2 box;
};

TEST_F(CadImportGeometryTest, EveryEntityKindMatchesTheWritersOwnGeometry)
{
    const std::filesystem::path dxf = folder / "geometry.dxf", expected = folder / "geometry.txt";
    const std::string command = std::string(BRANTOL_PYTHON) + " '" + BRANTOL_TEST_DATA +
                                "/cad/make_geometry_drawings.py' '" + dxf.string() + "' '" + expected.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(importFile(dxf));
    std::ifstream lines(expected);
    std::string line;
    int layers = 0;
    const double tolerance = kxCadDrawingImporter::ContourTolerance();
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields.imbue(std::locale::classic());
        std::string name;
        WriterGeometry g;
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        ASSERT_TRUE(fields >> name >> g.closed >> g.area >> g.length >> minX >> minY >> maxX >> maxY) << line;
        ++layers;
        const Measure m = measureLayer(name);
        ASSERT_FALSE(m.points.empty()) << name;
        EXPECT_EQ(m.closed, g.closed) << name;
        EXPECT_NEAR(m.length, g.length, tolerance) << name;
        // A band of the tolerance along the outline holds this much area.
        EXPECT_NEAR(m.area, g.area, tolerance * g.length) << name;
        EXPECT_NEAR(m.box.minX, minX, tolerance) << name;
        EXPECT_NEAR(m.box.minY, minY, tolerance) << name;
        EXPECT_NEAR(m.box.maxX, maxX, tolerance) << name;
        EXPECT_NEAR(m.box.maxY, maxY, tolerance) << name;
    }
    EXPECT_GT(layers, 20);
}

}  // namespace
