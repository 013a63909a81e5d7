// DWG R2000 drawings from their own records: real drawings (LibreDWG's test
// data, kept beside the checkout) give each entity as its writer reported it
// (their EXPECTED.txt and property dumps) and as their DXF copies give them
// through the DXF path; hand-made files give paper space and hostile maps;
// damaged files end cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dwg_builder.h"
#include "platform/dwg_drawing.h"
#include "platform/dwg_records.h"
#include "platform/dxf_input.h"
#include "support/bounded_child.h"
#include "support/dxf_text.h"
#include "support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

std::filesystem::path drawingFile(const std::string& name)
{
    return std::filesystem::path(BRANTOL_SHARED_DATA) / "dwg-r2000" / name;
}

// The real drawings are not ours to ship: they are read beside the checkout,
// and a checkout without them skips what needs them, saying where it looked.
#define SKIP_WITHOUT_REAL_DRAWINGS()                                                          \
    if (!std::filesystem::is_directory(drawingFile("")))                                       \
    GTEST_SKIP() << "no real R2000 drawings at " << drawingFile("")

constexpr double kDegrees = 180 / std::numbers::pi;
// EXPECTED.txt gives six significant digits.
constexpr double kWritten = 5e-4;

// Twice the signed area of a closed point run.
double twiceArea(const std::vector<DxfPathPoint>& points)
{
    double sum = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        sum += points[i].x * points[i + 1].y - points[i + 1].x * points[i].y;
    }
    return sum;
}

// A point of a cubic Bezier span from a at t.
DxfPathPoint bezierAt(DxfPathPoint a, const DxfCurveSpan& s, double t)
{
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * a.x + b1 * s.control1.x + b2 * s.control2.x + b3 * s.end.x,
            b0 * a.y + b1 * s.control1.y + b2 * s.control2.y + b3 * s.end.y};
}

// An arc about (cx, cy) from angle a through the signed sweep (radians), as
// points 1/256 of a turn apart at most.
void appendArc(std::vector<DxfPathPoint>& out, double cx, double cy, double r, double a, double sweep)
{
    const int steps = std::max(4, static_cast<int>(std::ceil(std::fabs(sweep) / (2 * std::numbers::pi) * 256)));
    for (int i = 1; i <= steps; ++i) {
        const double t = a + sweep * i / steps;
        out.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
    }
}

// An entity's outline as points along it, and its length (exact for lines,
// bulges, circles and arcs; along the points for curves and paths).
struct Outline {
    std::vector<DxfPathPoint> points;
    double length = 0;
};

Outline outlineOf(const DxfEntity& e)
{
    Outline o;
    switch (e.kind) {
    case DxfEntityKind::Polyline: {
        const size_t n = e.vertices.size();
        if (n == 0) {
            break;
        }
        o.points.push_back({e.vertices[0].x, e.vertices[0].y});
        for (size_t i = 0; i + 1 < n || (e.closed && i < n); ++i) {
            const DxfVertex& v = e.vertices[i];
            const DxfVertex& w = e.vertices[(i + 1) % n];
            const double chord = std::hypot(w.x - v.x, w.y - v.y);
            if (v.bulge == 0 || chord == 0) {
                o.points.push_back({w.x, w.y});
                o.length += chord;
                continue;
            }
            const double sweep = 4 * std::atan(v.bulge);
            const double r = chord / (2 * std::sin(std::fabs(sweep) / 2));
            const double h = r * std::cos(sweep / 2) * (v.bulge > 0 ? 1 : -1);
            const double cx = (v.x + w.x) / 2 - h * (w.y - v.y) / chord;
            const double cy = (v.y + w.y) / 2 + h * (w.x - v.x) / chord;
            appendArc(o.points, cx, cy, r, std::atan2(v.y - cy, v.x - cx), sweep);
            o.length += r * std::fabs(sweep);
        }
        break;
    }
    case DxfEntityKind::Circle:
    case DxfEntityKind::Arc: {
        const double sweep = e.kind == DxfEntityKind::Circle ? 360 : DxfSweep(e.endAngle - e.startAngle, 360);
        const double start = e.kind == DxfEntityKind::Circle ? 0 : e.startAngle;
        const double a = start * std::numbers::pi / 180, s = sweep * std::numbers::pi / 180;
        o.points.push_back({e.centreX + e.radius * std::cos(a), e.centreY + e.radius * std::sin(a)});
        appendArc(o.points, e.centreX, e.centreY, e.radius, a, s);
        o.length = e.radius * s;
        break;
    }
    case DxfEntityKind::Path:
        for (const auto& path : e.paths) {
            for (size_t i = 0; i < path.size(); ++i) {
                o.points.push_back(path[i]);
                if (i > 0) {
                    o.length += std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y);
                }
            }
        }
        break;
    case DxfEntityKind::Curve: {
        DxfPathPoint at = e.curve.start;
        o.points.push_back(at);
        for (const DxfCurveSpan& span : e.curve.spans) {
            const int steps = span.bezier ? 64 : 1;
            for (int i = 1; i <= steps; ++i) {
                const DxfPathPoint p = span.bezier ? bezierAt(at, span, double(i) / steps) : span.end;
                o.length += std::hypot(p.x - o.points.back().x, p.y - o.points.back().y);
                o.points.push_back(p);
            }
            at = span.end;
        }
        break;
    }
    }
    return o;
}

std::vector<DxfPathPoint> sampled(const DxfEntity& e) { return outlineOf(e).points; }

double distanceToSegment(DxfPathPoint p, DxfPathPoint a, DxfPathPoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double along = dx * dx + dy * dy;
    const double t = along > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / along, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The farthest any point of one outline lies from the other, both ways.
double farthestApart(const std::vector<DxfPathPoint>& a, const std::vector<DxfPathPoint>& b)
{
    const auto oneWay = [](const std::vector<DxfPathPoint>& from, const std::vector<DxfPathPoint>& to) {
        double farthest = 0;
        for (const DxfPathPoint& p : from) {
            double nearest = to.size() == 1 ? std::hypot(p.x - to[0].x, p.y - to[0].y) : 1e300;
            for (size_t i = 0; i + 1 < to.size(); ++i) {
                nearest = std::min(nearest, distanceToSegment(p, to[i], to[i + 1]));
            }
            farthest = std::max(farthest, nearest);
        }
        return farthest;
    };
    return std::max(oneWay(a, b), oneWay(b, a));
}

struct Extents {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
};

Extents extentsOf(const std::vector<DxfPathPoint>& points)
{
    Extents x;
    for (const DxfPathPoint& p : points) {
        x.minX = std::min(x.minX, p.x);
        x.minY = std::min(x.minY, p.y);
        x.maxX = std::max(x.maxX, p.x);
        x.maxY = std::max(x.maxY, p.y);
    }
    return x;
}

// The same object: kind, closedness, extents within 1e-4 and length within
// 1e-4 of itself; curves (ellipses, splines) within the contour tolerance.
bool sameObject(const DxfEntity& a, const DxfEntity& b)
{
    if (a.kind != b.kind || a.closed != b.closed) {
        return false;
    }
    const Outline oa = outlineOf(a), ob = outlineOf(b);
    const bool curve = a.kind == DxfEntityKind::Curve || a.kind == DxfEntityKind::Path;
    const double near = curve ? kDxfDefaultTolerance : 1e-4;
    const Extents ea = extentsOf(oa.points), eb = extentsOf(ob.points);
    if (std::fabs(ea.minX - eb.minX) > near || std::fabs(ea.minY - eb.minY) > near ||
        std::fabs(ea.maxX - eb.maxX) > near || std::fabs(ea.maxY - eb.maxY) > near) {
        return false;
    }
    if (curve) {
        return farthestApart(oa.points, ob.points) <= kDxfDefaultTolerance;
    }
    return std::fabs(oa.length - ob.length) <= 1e-4 * std::max(1.0, oa.length);
}

std::string describe(const DxfEntity& e)
{
    const Outline o = outlineOf(e);
    const Extents x = extentsOf(o.points);
    std::ostringstream text;
    text << "kind " << static_cast<int>(e.kind) << (e.closed ? " closed" : " open") << " from (" << x.minX << ", "
         << x.minY << ") to (" << x.maxX << ", " << x.maxY << ") length " << o.length;
    return text.str();
}

// Every object of each layer of one drawing has its own match in the other.
void expectSameObjectsPerLayer(const DxfDrawing& dwg, const DxfDrawing& dxf)
{
    std::map<std::string, std::pair<const DxfLayer*, const DxfLayer*>> layers;
    for (const DxfLayer& layer : dwg.layers) {
        layers[layer.name].first = &layer;
    }
    for (const DxfLayer& layer : dxf.layers) {
        layers[layer.name].second = &layer;
    }
    for (const auto& [name, pair] : layers) {
        SCOPED_TRACE("layer " + name);
        const std::deque<DxfEntity> none;
        const std::deque<DxfEntity>& fromDwg = pair.first != nullptr ? pair.first->entities : none;
        const std::deque<DxfEntity>& fromDxf = pair.second != nullptr ? pair.second->entities : none;
        EXPECT_EQ(fromDwg.size(), fromDxf.size());
        if (pair.first != nullptr && pair.second != nullptr) {
            EXPECT_EQ(pair.first->colour, pair.second->colour);
            EXPECT_EQ(pair.first->visible, pair.second->visible);
            EXPECT_EQ(pair.first->locked, pair.second->locked);
        }
        std::vector<bool> matched(fromDxf.size(), false);
        for (const DxfEntity& e : fromDwg) {
            bool found = false;
            for (size_t i = 0; i < fromDxf.size() && !found; ++i) {
                if (!matched[i] && sameObject(e, fromDxf[i])) {
                    matched[i] = found = true;
                }
            }
            EXPECT_TRUE(found) << "no match in the DXF copy for " << describe(e);
        }
        for (size_t i = 0; i < fromDxf.size(); ++i) {
            EXPECT_TRUE(matched[i]) << "not from the DWG: " << describe(fromDxf[i]);
        }
    }
}

struct DrawingCase {
    const char* file;
    std::function<void(const DxfEntity&)> check;
};

class RealDrawing : public testing::TestWithParam<DrawingCase> {};

// Each single-entity drawing reads as one entity on layer "0", nothing skipped.
TEST_P(RealDrawing, GivesItsEntityAsWritten)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    const std::filesystem::path file = drawingFile(GetParam().file);
    ASSERT_TRUE(std::filesystem::exists(file)) << file << " (BRANTOL_SHARED_DATA)";
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(file, drawing, &error)) << error;
    EXPECT_TRUE(drawing.skipped.isEmpty());
    ASSERT_EQ(drawing.layers.size(), 1u);
    EXPECT_EQ(drawing.layers[0].name, "0");
    EXPECT_TRUE(drawing.layers[0].visible);
    EXPECT_FALSE(drawing.layers[0].locked);
    ASSERT_EQ(drawing.layers[0].entities.size(), 1u);
    GetParam().check(drawing.layers[0].entities[0]);
}

const DrawingCase kDrawingCases[] = {
    {"Arc.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Arc);
         EXPECT_NEAR(e.centreX, -18.1933, kWritten);
         EXPECT_NEAR(e.centreY, 6.68652, kWritten);
         EXPECT_NEAR(e.radius, 8.2931, kWritten);
         EXPECT_NEAR(e.startAngle, 2.00242 * kDegrees, 0.01);
         EXPECT_NEAR(e.endAngle, 1.51876 * kDegrees, 0.01);
         // Anticlockwise from start to end: 332 degrees, not the 28 between them.
         double sweep = e.endAngle - e.startAngle;
         while (sweep <= 0) {
             sweep += 360;
         }
         EXPECT_NEAR(sweep, 360 - (2.00242 - 1.51876) * kDegrees, 0.01);
     }},
    {"circle.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Circle);
         EXPECT_NEAR(e.centreX, 23.4493, kWritten);
         EXPECT_NEAR(e.centreY, -1.09239, kWritten);
         EXPECT_NEAR(e.radius, 13.5304, kWritten);
         EXPECT_NEAR(std::numbers::pi * e.radius * e.radius, 575.138, 0.01);
         EXPECT_NEAR(2 * std::numbers::pi * e.radius, 85.0141, 0.001);
     }},
    {"Ellipse.dwg",
     [](const DxfEntity& e) {
         // Bezier spans, closed, every point of them on the true ellipse.
         ASSERT_EQ(e.kind, DxfEntityKind::Curve);
         EXPECT_TRUE(e.closed);
         const std::vector<DxfPathPoint> points = sampled(e);
         ASSERT_GE(points.size(), 9u);
         EXPECT_EQ(points.front().x, points.back().x);
         EXPECT_EQ(points.front().y, points.back().y);
         double nearest = 1e300, farthest = 0;
         for (const DxfPathPoint& p : points) {
             const double d = std::hypot(p.x - 11.1433, p.y - 9.5374);
             nearest = std::min(nearest, d);
             farthest = std::max(farthest, d);
         }
         EXPECT_NEAR(farthest, 11.8799, kWritten);
         EXPECT_NEAR(nearest, 3.99294, kWritten);
         EXPECT_NEAR(std::fabs(twiceArea(points)) / 2, std::numbers::pi * 11.8799 * 3.99294, 0.05);
     }},
    {"Line.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_FALSE(e.closed);
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_NEAR(e.vertices[0].x, 21.6078, kWritten);
         EXPECT_NEAR(e.vertices[0].y, 2.81192, kWritten);
         EXPECT_NEAR(e.vertices[1].x, 11.0307, kWritten);
         EXPECT_NEAR(e.vertices[1].y, 16.6375, kWritten);
     }},
    {"Polygon.dwg",
     [](const DxfEntity& e) {
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_TRUE(e.closed);
         ASSERT_EQ(e.vertices.size(), 10u);
         const double written[3][2] = {{28.9217, 8.88171}, {30.6459, 5.29844}, {34.1471, 3.41302}};
         for (int i = 0; i < 3; ++i) {
             EXPECT_NEAR(e.vertices[i].x, written[i][0], kWritten) << i;
             EXPECT_NEAR(e.vertices[i].y, written[i][1], kWritten) << i;
         }
         for (const DxfVertex& v : e.vertices) {
             EXPECT_EQ(v.bulge, 0);
         }
     }},
    {"Donut.dwg",
     [](const DxfEntity& e) {
         // A closed two-vertex polyline with bulges 1: a full ring.
         ASSERT_EQ(e.kind, DxfEntityKind::Polyline);
         EXPECT_TRUE(e.closed);
         ASSERT_EQ(e.vertices.size(), 2u);
         EXPECT_NEAR(e.vertices[0].x, 23.3461, kWritten);
         EXPECT_NEAR(e.vertices[0].y, 3.11167, kWritten);
         EXPECT_NEAR(e.vertices[1].x, 28.3461, kWritten);
         EXPECT_NEAR(e.vertices[1].y, 3.11167, kWritten);
         EXPECT_EQ(e.vertices[0].bulge, 1);
         EXPECT_EQ(e.vertices[1].bulge, 1);
     }},
};

INSTANTIATE_TEST_SUITE_P(LibreDwgTestData, RealDrawing, testing::ValuesIn(kDrawingCases),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Entities on two layers come on two layers; the text is counted, not lost.
TEST(DwgDrawing, TwoLayersAndASkippedText)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(drawingFile("sample_2000.dwg"), drawing, &error)) << error;
    ASSERT_EQ(drawing.layers.size(), 2u);
    EXPECT_EQ(drawing.layers[0].name, "0");
    EXPECT_EQ(drawing.layers[1].name, "Tavolo 1");
    // Their colours from their records: white, and yellow (index 2), the
    // colour GDAL gives the layer's entities drawn by layer.
    EXPECT_EQ(drawing.layers[0].colour, DxfIndexColour(7));
    EXPECT_EQ(drawing.layers[1].colour, DxfIndexColour(2));
    EXPECT_EQ(drawing.layers[1].colour, 0x0000FFFFu);
    for (const DxfLayer& layer : drawing.layers) {
        EXPECT_TRUE(layer.visible) << layer.name;
        EXPECT_FALSE(layer.locked) << layer.name;
    }
    EXPECT_EQ(drawing.layers[0].entities.size(), 2u);
    int circles = 0, closed = 0, open = 0;
    for (const DxfLayer& layer : drawing.layers) {
        for (const DxfEntity& e : layer.entities) {
            circles += e.kind == DxfEntityKind::Circle ? 1 : 0;
            if (e.kind == DxfEntityKind::Polyline) {
                (e.closed ? closed : open) += 1;
            }
        }
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(open, 3);
    EXPECT_EQ(drawing.skipped.skipped(), (std::map<std::string, uint64_t>{{"TEXT", 1}}));
}

// The records themselves, as the file holds them (the writer's values).
TEST(DwgRecords, AreReadFromTheObjectMap)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    DwgRecords arc;
    std::string error;
    ASSERT_TRUE(ReadDwgRecords(testfile::readBytes(drawingFile("Arc.dwg")), arc, &error)) << error;
    std::vector<const DwgEntityRecord*> arcs;
    for (const DwgEntityRecord& e : arc.entities) {
        if (e.kind == DwgEntityKind::Arc) {
            arcs.push_back(&e);
        }
    }
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_EQ(arcs[0]->name, "ARC");
    EXPECT_EQ(arcs[0]->space, DwgSpace::Model);
    EXPECT_NEAR(arcs[0]->startAngle, 2.00242, 1e-5);
    EXPECT_NEAR(arcs[0]->endAngle, 1.51876, 1e-5);
    EXPECT_EQ(arcs[0]->extrusion.z, 1);
    EXPECT_EQ(arc.damaged, 0u);

    ASSERT_EQ(arc.layers.size(), 1u);
    EXPECT_EQ(arc.layers[0].name, "0");
    EXPECT_EQ(arcs[0]->layer, arc.layers[0].handle);
    EXPECT_EQ(arc.layers[0].colourIndex, 7);
    EXPECT_FALSE(arc.layers[0].frozen || arc.layers[0].off || arc.layers[0].locked);

    DwgRecords ellipse;
    ASSERT_TRUE(ReadDwgRecords(testfile::readBytes(drawingFile("Ellipse.dwg")), ellipse));
    const auto e = std::find_if(ellipse.entities.begin(), ellipse.entities.end(),
                                [](const DwgEntityRecord& r) { return r.kind == DwgEntityKind::Ellipse; });
    ASSERT_NE(e, ellipse.entities.end());
    EXPECT_NEAR(std::hypot(e->majorAxis.x, e->majorAxis.y), 11.8799, kWritten);
    EXPECT_NEAR(std::hypot(e->majorAxis.x, e->majorAxis.y) * e->ratio, 3.99294, kWritten);
    EXPECT_EQ(e->startAngle, 0);
    EXPECT_NEAR(e->endAngle, 6.28319, 1e-5);
}

// An ellipse comes as Bezier spans, every point of them within the asked
// tolerance of the true ellipse, however fine the tolerance.
TEST(DwgDrawing, EllipsesAreBezierSpansWithinTheTolerance)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    DwgRecords records;
    ASSERT_TRUE(ReadDwgRecords(testfile::readBytes(drawingFile("Ellipse.dwg")), records));
    const auto e = std::find_if(records.entities.begin(), records.entities.end(),
                                [](const DwgEntityRecord& r) { return r.kind == DwgEntityKind::Ellipse; });
    ASSERT_NE(e, records.entities.end());
    const double major = std::hypot(e->majorAxis.x, e->majorAxis.y);
    for (const double tolerance : {1e-2, 1e-3, 1e-6}) {
        SCOPED_TRACE(tolerance);
        DxfDrawing drawing;
        std::string error;
        ASSERT_TRUE(ReadDwgFile(drawingFile("Ellipse.dwg"), drawing, &error, nullptr, tolerance)) << error;
        ASSERT_EQ(drawing.layers.size(), 1u);
        ASSERT_EQ(drawing.layers[0].entities.size(), 1u);
        const DxfEntity& curve = drawing.layers[0].entities[0];
        ASSERT_EQ(curve.kind, DxfEntityKind::Curve);
        EXPECT_TRUE(curve.closed);
        EXPECT_TRUE(std::all_of(curve.curve.spans.begin(), curve.curve.spans.end(),
                                [](const DxfCurveSpan& span) { return span.bezier; }));
        // A point at radius r of the ellipse's own (unit circle) measure lies
        // no farther than |r - 1| times the major radius from it.
        double farthest = 0;
        for (const DxfPathPoint& p : sampled(curve)) {
            const double dx = p.x - e->point.x, dy = p.y - e->point.y;
            const double u = (dx * e->majorAxis.x + dy * e->majorAxis.y) / (major * major);
            const double v = (dy * e->majorAxis.x - dx * e->majorAxis.y) / (major * major * e->ratio);
            farthest = std::max(farthest, std::fabs(std::hypot(u, v) - 1) * major);
        }
        EXPECT_LE(farthest, tolerance);
    }
}

// Each real drawing with a DXF copy (written by the same program) gives the
// same objects per layer as its copy through the DXF path, and names the
// same kinds as not imported.
TEST(DwgDrawing, GivesWhatItsDxfCopyGives)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    int pairs = 0;
    for (const auto& item : std::filesystem::directory_iterator(drawingFile(""))) {
        std::filesystem::path dxfCopy = item.path();
        dxfCopy.replace_extension(".dxf");
        if (item.path().extension() != ".dwg" || !std::filesystem::exists(dxfCopy)) {
            continue;
        }
        SCOPED_TRACE(item.path().filename().string());
        ++pairs;
        DxfDrawing dwg, dxf;
        std::string error;
        ASSERT_TRUE(ReadDwgFile(item.path(), dwg, &error)) << error;
        ASSERT_TRUE(ReadDxfFile(dxfCopy, dxf, &error)) << error;
        size_t objects = 0;
        for (const DxfLayer& layer : dwg.layers) {
            objects += layer.entities.size();
        }
        EXPECT_GT(objects, 0u);
        expectSameObjectsPerLayer(dwg, dxf);
        // The DXF path passes attribute definitions over without a word.
        std::map<std::string, uint64_t> fromDwg = dwg.skipped.skipped(), fromDxf = dxf.skipped.skipped();
        fromDwg.erase("ATTDEF");
        fromDxf.erase("ATTDEF");
        EXPECT_EQ(fromDwg, fromDxf);
    }
    EXPECT_GE(pairs, 4);
}

// The writing program's own dump of a drawing's entities: each one's kind
// and the values it shows.
struct DumpedEntity {
    std::string objectName;
    std::map<std::string, std::string> values;
};

std::vector<DumpedEntity> readDump(const std::filesystem::path& path)
{
    std::vector<DumpedEntity> entities;
    std::istringstream text(testfile::readText(path));
    const std::regex property(R"(^;\s+(\w+)(?: \(RO\))? = (.*?)\s*$)");
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("<DwgEntity", 0) == 0) {
            entities.emplace_back();
        }
        std::smatch match;
        if (!entities.empty() && std::regex_match(line, match, property)) {
            entities.back().values[match[1]] = match[2];
            if (match[1] == "ObjectName") {
                entities.back().objectName = match[2].str().substr(1, match[2].length() - 2);
            }
        }
    }
    return entities;
}

std::vector<double> numbersOf(const std::string& list)
{
    std::vector<double> numbers;
    std::istringstream text(list.substr(list.find('(') + 1));
    text.imbue(std::locale::classic());
    for (double v = 0; text >> v;) {
        numbers.push_back(v);
    }
    return numbers;
}

// The DXF kind of each of the dump's kinds that a design cannot take.
const std::map<std::string, std::string> kNotImportedKinds = {
    {"AcDbText", "TEXT"},         {"AcDbMText", "MTEXT"},       {"AcDbPoint", "POINT"},
    {"AcDbMline", "MLINE"},       {"AcDbRay", "RAY"},           {"AcDbXline", "XLINE"},
    {"AcDbHatch", "HATCH"},       {"AcDbTrace", "TRACE"},       {"AcDbFace", "3DFACE"},
    {"AcDbRegion", "REGION"},     {"AcDb3dSolid", "3DSOLID"},   {"AcDbLeader", "LEADER"},
    {"AcDbOle2Frame", "OLE2FRAME"}, {"AcDbTable", "ACAD_TABLE"}, {"AcDbPolygonMesh", "POLYLINE (mesh)"},
    {"AcDbAttributeDefinition", "ATTDEF"}, {"AcDbAlignedDimension", "DIMENSION"},
    {"AcDbRadialDimension", "DIMENSION"}, {"AcDbDiametricDimension", "DIMENSION"},
    {"AcDbOrdinateDimension", "DIMENSION"}, {"AcDb2LineAngularDimension", "DIMENSION"},
    {"AcDb3PointAngularDimension", "DIMENSION"}};

// The drawings without a DXF copy against their writer's dump: every entity
// of a kind a design cannot take is named by that kind, none that it can
// take is; a single open or closed polyline has the dumped closedness and
// length; the spline from fit points starts at its first control point,
// passes its fit points and encloses the dumped area.
TEST(DwgDrawing, AgreesWithItsWritersDump)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    int dumps = 0;
    for (const auto& item : std::filesystem::directory_iterator(drawingFile(""))) {
        std::filesystem::path drawingPath = item.path();
        drawingPath.replace_extension(".dwg");
        if (item.path().extension() != ".txt" || !std::filesystem::exists(drawingPath)) {
            continue;
        }
        SCOPED_TRACE(drawingPath.filename().string());
        ++dumps;
        const std::vector<DumpedEntity> dumped = readDump(item.path());
        ASSERT_FALSE(dumped.empty());
        DxfDrawing drawing;
        std::string error;
        ASSERT_TRUE(ReadDwgFile(drawingPath, drawing, &error)) << error;
        std::map<std::string, uint64_t> notImported;
        for (const DumpedEntity& e : dumped) {
            if (const auto kind = kNotImportedKinds.find(e.objectName); kind != kNotImportedKinds.end()) {
                ++notImported[kind->second];
            }
        }
        for (const auto& [kind, count] : notImported) {
            EXPECT_GE(drawing.skipped.skipped().count(kind) != 0 ? drawing.skipped.skipped().at(kind) : 0, count)
                << kind;
        }
        for (const auto& [kind, count] : drawing.skipped.skipped()) {
            for (const char* importable : {"LINE", "LWPOLYLINE", "POLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE",
                                           "INSERT", "UNKNOWN"}) {
                EXPECT_FALSE(kind.rfind(importable, 0) == 0 && kind != "POLYLINE (mesh)") << kind;
            }
        }
        std::vector<const DxfEntity*> objects;
        for (const DxfLayer& layer : drawing.layers) {
            for (const DxfEntity& e : layer.entities) {
                objects.push_back(&e);
            }
        }
        if (dumped.size() != 1 || kNotImportedKinds.count(dumped[0].objectName) != 0) {
            continue;
        }
        ASSERT_EQ(objects.size(), 1u);
        const DumpedEntity& d = dumped[0];
        const Outline outline = outlineOf(*objects[0]);
        const std::string closed = d.values.count("Closed") != 0 ? d.values.at("Closed") : "";
        EXPECT_EQ(objects[0]->closed, closed == "-1");
        if (d.values.count("Length") != 0) {
            const double length = std::stod(d.values.at("Length"));
            // Six digits.
            EXPECT_NEAR(outline.length, length, 1e-5 * length);
        }
        if (d.objectName == "AcDbSpline") {
            ASSERT_EQ(objects[0]->kind, DxfEntityKind::Curve);
            const std::vector<double> control = numbersOf(d.values.at("ControlPoints"));
            const std::vector<double> fit = numbersOf(d.values.at("FitPoints"));
            ASSERT_GE(control.size(), 2u);
            ASSERT_GE(fit.size(), 6u);
            EXPECT_NEAR(outline.points.front().x, control[0], kWritten);
            EXPECT_NEAR(outline.points.front().y, control[1], kWritten);
            for (size_t i = 0; i + 2 < fit.size(); i += 3) {
                double nearest = 1e300;
                for (size_t k = 0; k + 1 < outline.points.size(); ++k) {
                    nearest = std::min(nearest,
                                       distanceToSegment({fit[i], fit[i + 1]}, outline.points[k], outline.points[k + 1]));
                }
                EXPECT_LE(nearest, kWritten + kDxfDefaultTolerance);
            }
            // Closed off by its chord, as the writer measures a spline's area.
            EXPECT_NEAR(std::fabs(twiceArea(outline.points) +
                                  (outline.points.back().x * outline.points.front().y -
                                   outline.points.front().x * outline.points.back().y)) /
                            2,
                        std::stod(d.values.at("Area")), 0.01);
        }
    }
    EXPECT_GE(dumps, 7);
}

// Cut-off and scrambled copies of a real drawing either read or fail with a
// reason; nothing reads outside the file (the sanitizers watch).
TEST(DwgDrawing, DamagedFilesEndCleanly)
{
    SKIP_WITHOUT_REAL_DRAWINGS();
    TempDir folder;
    for (const char* name : {"Arc.dwg", "Donut.dwg", "Polygon.dwg", "sample_2000.dwg"}) {
        const std::vector<uint8_t> bytes = testfile::readBytes(drawingFile(name));
        ASSERT_FALSE(bytes.empty()) << name;
        std::vector<std::vector<uint8_t>> damaged;
        for (const double share : {0.1, 0.5, 0.9, 0.99}) {
            damaged.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * share));
        }
        // Every 97th byte inverted, and a run of 0xFF over the object map's start.
        std::vector<uint8_t> flipped = bytes;
        for (size_t i = 0x19; i < flipped.size(); i += 97) {
            flipped[i] = static_cast<uint8_t>(~flipped[i]);
        }
        damaged.push_back(flipped);
        std::vector<uint8_t> smeared = bytes;
        const size_t map = smeared[0x19 + 2 * 9 + 1] | (smeared[0x19 + 2 * 9 + 2] << 8) |
                           (smeared[0x19 + 2 * 9 + 3] << 16);
        for (size_t i = map + 2; i < std::min(map + 64, smeared.size()); ++i) {
            smeared[i] = 0xFF;
        }
        damaged.push_back(smeared);
        // Forty copies with a few bytes set at random (a fixed sequence, so a
        // fault found here is found again).
        uint32_t state = 54321;
        const auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        for (int copy = 0; copy < 40; ++copy) {
            std::vector<uint8_t> scrambled = bytes;
            for (uint32_t n = 1 + next() % 24; n > 0; --n) {
                scrambled[0x19 + next() % (scrambled.size() - 0x19)] = static_cast<uint8_t>(next());
            }
            damaged.push_back(std::move(scrambled));
        }
        for (size_t i = 0; i < damaged.size(); ++i) {
            DwgRecords records;
            ReadDwgRecords(damaged[i], records);
            const std::filesystem::path path = folder / ("damaged" + std::to_string(i) + ".dwg");
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(damaged[i].data()), static_cast<std::streamsize>(damaged[i].size()));
            DxfDrawing drawing;
            std::string error;
            if (!ReadDwgFile(path, drawing, &error)) {
                EXPECT_FALSE(error.empty()) << name << " " << i;
                EXPECT_TRUE(drawing.layers.empty()) << name << " " << i;
            }
        }
    }
}

TEST(DwgDrawing, OtherVersionsAndNonDrawingsGiveAReason)
{
    TempDir folder;
    std::ofstream(folder / "r2004.dwg", std::ios::binary) << "AC1018" << std::string(100, '\0');
    std::ofstream(folder / "zeros.dwg", std::ios::binary) << "AC1015" << std::string(200, '\0');
    DxfDrawing drawing;
    std::string error;
    EXPECT_FALSE(ReadDwgFile(folder / "r2004.dwg", drawing, &error));
    EXPECT_EQ(error, "Only DWG files of version R2000 (AC1015) can be read.");
    EXPECT_FALSE(ReadDwgFile(folder / "zeros.dwg", drawing, &error));
    EXPECT_EQ(error, "The file is no DWG drawing that can be read: its object map is damaged.");
    EXPECT_TRUE(drawing.layers.empty());
}

std::filesystem::path written(const TempDir& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Paper space (a layout) is not imported: its objects are counted as left
// there, by kind; the layout's viewport is no object of its own.
TEST(DwgDrawing, PaperSpaceObjectsAreCountedAsLeftThere)
{
    DwgFileBuilder file;
    file.addLine(0x20, DwgTestSpace::Model, 0, 0, 10, 0);
    file.addLine(0x21, DwgTestSpace::Paper, 0, 0, 5, 5);
    file.addCircle(0x22, DwgTestSpace::Paper, 1, 1, 1);
    file.addEntity(34, 0x23, DwgTestSpace::Paper, [](DwgBitWriter&) {});  // the viewport
    TempDir folder;
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(written(folder, "paper.dwg", file.build()), drawing, &error)) << error;
    ASSERT_EQ(drawing.layers.size(), 1u);
    ASSERT_EQ(drawing.layers[0].entities.size(), 1u);
    EXPECT_EQ(drawing.layers[0].entities[0].vertices[1].x, 10);
    EXPECT_EQ(drawing.skipped.skipped(),
              (std::map<std::string, uint64_t>{{"CIRCLE (in paper space)", 1}, {"LINE (in paper space)", 1}}));
}

// A 2D polyline with bulges (its vertices records of their own) comes as
// the same polyline written as DXF comes through the DXF path.
TEST(DwgDrawing, Polyline2DWithBulgesComesAsFromDxf)
{
    const std::vector<std::array<double, 3>> vertices = {{0, 0, 0.5}, {10, 0, 0}, {10, 5, -1}, {0, 5, 0.25}};
    DwgFileBuilder file;
    file.addPolyline2D(0x30, true, vertices);
    TempDir folder;
    DxfDrawing fromDwg, fromDxf;
    std::string error;
    ASSERT_TRUE(ReadDwgFile(written(folder, "bulges.dwg", file.build()), fromDwg, &error)) << error;
    std::string dxf = dxfGroup(0, "SECTION") + dxfGroup(2, "ENTITIES") + dxfGroup(0, "POLYLINE") + dxfGroup(8, "0") +
                      dxfGroup(66, 1) + dxfGroup(70, 1);
    for (const auto& v : vertices) {
        dxf += dxfGroup(0, "VERTEX") + dxfGroup(8, "0") + dxfGroup(10, v[0]) + dxfGroup(20, v[1]) +
               dxfGroup(30, 0.0) + dxfGroup(42, v[2]);
    }
    dxf += dxfGroup(0, "SEQEND") + dxfGroup(0, "ENDSEC") + dxfGroup(0, "EOF");
    ASSERT_TRUE(PrepareDxfBytes(dxf, nullptr, &error)) << error;
    ASSERT_TRUE(ReadDxfText(dxf, fromDxf, &error)) << error;
    ASSERT_EQ(fromDwg.layers.size(), 1u);
    ASSERT_EQ(fromDwg.layers[0].entities.size(), 1u);
    EXPECT_TRUE(fromDwg.layers[0].entities[0].closed);
    EXPECT_EQ(fromDwg.layers[0].entities[0].vertices.size(), 4u);
    expectSameObjectsPerLayer(fromDwg, fromDxf);
    EXPECT_TRUE(fromDwg.skipped.isEmpty());
}

// A lightweight polyline whose points, after the first, are all "the same
// as before" (two bits each), padded to fill its record.
size_t addRepeatedPointPolyline(DwgFileBuilder& file, uint64_t handle, uint32_t points, size_t padding)
{
    return file.addEntity(
        77, handle, DwgTestSpace::Model,
        [&](DwgBitWriter& w) {
            w.bitShort(0);  // flags
            w.bitLong(points);
            w.rawDouble(1);
            w.rawDouble(2);
        },
        padding);
}

// Hostile files: each is read (or refused with its reason) in a child
// process that cannot take more than 1.5 GB, so an allocation the file asks
// for cannot hide behind the machine's memory. The verdict is the outcome
// the child checks, never how long it took.
struct HostileCase {
    const char* name;
    std::function<std::vector<uint8_t>()> build;
    // The reason for the refusal, or empty when the file reads.
    std::string refusal;
    std::map<std::string, uint64_t> skipped;
    size_t objects = 0;
};

const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases = {
        // A polyline record of 30 KB holds 59,000 points; a map naming it
        // 2,000 times asked for 2,000 copies (3 GB). Read once, its claim
        // alone is more than a file of this size can hold.
        {"OneLargeRecordNamedThousandsOfTimes",
         [] {
             DwgFileBuilder file;
             const size_t record = addRepeatedPointPolyline(file, 0x20, 59'000, 30'000);
             file.nameRecords(std::vector<size_t>(2000, record));
             return file.build();
         },
         "The drawing's records claim more than the file can hold; the file is damaged and is not imported.",
         {},
         0},
        // A small record named 3,000 times is one object.
        {"SmallRecordNamedThousandsOfTimes",
         [] {
             DwgFileBuilder file;
             const size_t line = file.addLine(0x20, DwgTestSpace::Model, 0, 0, 1, 1);
             std::vector<size_t> names(3000, line);
             names.push_back(0);  // the layer
             file.nameRecords(names);
             return file.build();
         },
         "",
         {},
         1},
        // Counts beyond their record's bytes are damage, named by kind.
        {"CountsBeyondTheRecord",
         [] {
             DwgFileBuilder file;
             addRepeatedPointPolyline(file, 0x20, 1u << 30, 0);
             file.addEntity(36, 0x21, DwgTestSpace::Model, [](DwgBitWriter& w) {
                 w.bitLong(1);  // by control points
                 w.bitLong(3);
                 w.bits(0, 3);
                 w.bitDouble(0);
                 w.bitDouble(0);
                 w.bitLong(0x7FFFFFFF);  // knots
                 w.bitLong(4);
                 w.bit(0);
             });
             file.addLayer(0x22, "abc", 65535);
             file.addLine(0x23, DwgTestSpace::Model, 0, 0, 1, 1);
             return file.build();
         },
         "",
         {{"LWPOLYLINE (damaged)", 1}, {"SPLINE (damaged)", 1}, {"damaged DWG record", 1}},
         1},
        // A record whose size runs past the file's end.
        {"RecordBeyondTheEnd",
         [] {
             DwgFileBuilder file;
             file.addLine(0x20, DwgTestSpace::Model, 0, 0, 1, 1);
             std::vector<uint8_t> bytes = file.build();
             // The line's size, two bytes after the layer's record.
             const size_t layerSize = bytes[0x22] | (bytes[0x23] << 8);
             const size_t line = 0x22 + 2 + layerSize + 2;
             bytes[line] = 0xFF;
             bytes[line + 1] = 0x7F;
             return bytes;
         },
         "",
         {{"damaged DWG record", 1}},
         0},
        // A map entry for a place beyond the file's end.
        {"MapEntryBeyondTheEnd",
         [] {
             DwgFileBuilder file;
             file.addLine(0x20, DwgTestSpace::Model, 0, 0, 1, 1);
             file.nameBeyondTheEnd();
             return file.build();
         },
         "The file is no DWG drawing that can be read: its object map is damaged.",
         {},
         0},
        // The object map itself placed beyond the end.
        {"ObjectMapBeyondTheEnd",
         [] {
             DwgFileBuilder file;
             std::vector<uint8_t> bytes = file.build();
             bytes[0x1C] = 0x7F;
             return bytes;
         },
         "The file is no DWG drawing that can be read: its object map is damaged.",
         {},
         0},
    };
    return cases;
}

TEST(DwgHostileFile, DISABLED_ReadInChild)
{
    const char* name = std::getenv("DWG_CASE");
    ASSERT_NE(name, nullptr);
    for (const HostileCase& c : hostileCases()) {
        if (c.name != std::string(name)) {
            continue;
        }
        TempDir folder;
        DxfDrawing drawing;
        std::string error;
        const bool read = ReadDwgFile(written(folder, "hostile.dwg", c.build()), drawing, &error);
        EXPECT_EQ(read, c.refusal.empty()) << error;
        EXPECT_EQ(error, c.refusal);
        size_t objects = 0;
        for (const DxfLayer& layer : drawing.layers) {
            objects += layer.entities.size();
        }
        EXPECT_EQ(objects, c.objects);
        EXPECT_EQ(drawing.skipped.skipped(), c.skipped);
        return;
    }
    FAIL() << "no case " << name;
}

class DwgHostile : public testing::TestWithParam<HostileCase> {};

TEST_P(DwgHostile, EndsWithItsOutcomeWithinBoundedMemory)
{
    const TempDir folder;
    const std::string log = (folder / "child.log").string();
    const BoundedChildRun run = runBoundedChild("DwgHostileFile.DISABLED_ReadInChild",
                                                {std::string("DWG_CASE=") + GetParam().name}, 120, 1500, log);
    EXPECT_TRUE(run.exited) << run.describe() << "\n" << testfile::readText(log);
    EXPECT_EQ(run.exitCode, 0) << run.describe() << "\n" << testfile::readText(log);
}

INSTANTIATE_TEST_SUITE_P(Files, DwgHostile, testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
