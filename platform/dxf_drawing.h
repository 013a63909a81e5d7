#pragma once
// A drawing exchanged through DXF files: layers (name, colour, visible,
// locked) holding typed entities. Reading goes through dxflib and brings
// every entity to one of three shapes the program takes in:
// - polylines (LINE, LWPOLYLINE, POLYLINE), vertices with their bulges;
// - circles and arcs;
// - curves: ellipses and splines (and arcs a transform makes elliptic) as
//   line and cubic Bezier spans, within the reading's tolerance.
// Entities with an extrusion are taken through their object coordinate
// system and block inserts through their placements in space, then seen
// from above; coordinates are taken as stored (no scaling by the drawing's
// unit). Writing puts polylines with bulges on their layers.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/import_report.h"

struct DxfVertex {
    double x = 0;
    double y = 0;
    double z = 0;
    double bulge = 0;  // towards the next vertex
};

struct DxfPathPoint {
    double x = 0;
    double y = 0;
};

// A run of line and cubic Bezier spans from its start point.
struct DxfCurveSpan {
    bool bezier = false;
    DxfPathPoint control1;
    DxfPathPoint control2;
    DxfPathPoint end;
};

struct DxfCurve {
    DxfPathPoint start;
    std::vector<DxfCurveSpan> spans;

    // The end of the last span, else the start.
    DxfPathPoint end() const { return spans.empty() ? start : spans.back().end; }
    void lineTo(DxfPathPoint to) { spans.push_back({false, {}, {}, to}); }
    void bezierTo(DxfPathPoint control1, DxfPathPoint control2, DxfPathPoint to)
    {
        spans.push_back({true, control1, control2, to});
    }
};

enum class DxfEntityKind { Polyline, Circle, Arc, Path, Curve };

struct DxfEntity {
    DxfEntityKind kind = DxfEntityKind::Polyline;
    // Polyline.
    std::vector<DxfVertex> vertices;
    bool closed = false;
    // Circle and arc: angles in degrees, the arc covering anticlockwise from
    // start to end. A clockwise arc (one an extrusion or a mirrored insert
    // turned over) is traversed from its end angle back to its start angle.
    double centreX = 0;
    double centreY = 0;
    double centreZ = 0;
    double radius = 0;
    double startAngle = 0;
    double endAngle = 360;
    bool clockwise = false;
    // Path: one or more flattened point runs.
    std::vector<std::vector<DxfPathPoint>> paths;
    // Curve (ellipses, splines, arcs a transform made elliptic): line and
    // Bezier spans; closed says the shape closes on itself.
    DxfCurve curve;
};

// Colours are Windows COLORREF values: red in the low byte, then green, blue.
struct DxfLayer {
    std::string name;  // UTF-8
    uint32_t colour = 0x00FFFFFF;
    bool visible = true;
    bool locked = false;
    // A deque: a drawing of millions grows without copying itself, and a
    // reader may give entities back from the front once it has taken them.
    std::deque<DxfEntity> entities;
};

struct DxfDrawing {
    std::vector<DxfLayer> layers;
    // The objects the drawing shows that were not read, by DXF kind ("TEXT",
    // "HATCH", ...), with why where the kind is read otherwise ("LINE (not a
    // number)", "CIRCLE (radius 0 or less)"): a block's contents count once
    // for each placement. Objects of the layouts (paper space) count once,
    // under their kind with " (in paper space)".
    ImportReport skipped;

    // The layer of that name (names compare without regard to ASCII case),
    // made at the end when there is none.
    DxfLayer& layerNamed(const std::string& name);
};

// The largest distance of a curve read from the true one, in the drawing's
// units, unless the reader is told otherwise.
inline constexpr double kDxfDefaultTolerance = 0.001;

struct DxfReadWatch;

// Reads a DXF file. False when it cannot be opened, holds no DXF, is refused
// (a binary DXF, a drawing that expands past the budget) or the watch asked
// to stop; the drawing is then empty and error says why. The watch (when
// given) sees the bytes read, and may be set to stop from another thread.
// Curves come within the tolerance of the true ones.
bool ReadDxfFile(const std::filesystem::path& path, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr, double tolerance = kDxfDefaultTolerance);
// One budget for all the work block expansion does: each insert placement,
// each object made or skipped and each of their points or curve spans costs
// one. A few hundred bytes of nested arrayed inserts can ask for billions; a
// drawing that expands past it is refused, not built: its cost is counted
// from the block tree before anything is built. A real drawing of a million
// lines costs three million.
constexpr uint64_t kDxfExpansionBudget = 8'000'000;

// The same from bytes that PrepareDxfBytes (platform/dxf_input.h) passed,
// within an expansion budget of its own (a fuzzer's, smaller).
bool ReadDxfText(const std::string& preparedBytes, DxfDrawing& drawing, std::string* error = nullptr,
                 DxfReadWatch* watch = nullptr, uint64_t expansionBudget = kDxfExpansionBudget,
                 double tolerance = kDxfDefaultTolerance);

// The DXF versions written: R12 (POLYLINE and VERTEX entities) and R2000
// ("AC1015", LWPOLYLINE entities with handles, block records and objects).
enum class DxfFileVersion { R12, R2000 };

// Writes the drawing's polylines (every other kind is left out) with their
// layers to a DXF file, through a temporary file renamed over the target.
bool WriteDxfFile(const std::filesystem::path& path, const DxfDrawing& drawing, std::string* error = nullptr,
                  DxfFileVersion version = DxfFileVersion::R12);

// The COLORREF of an AutoCAD colour index (1-255); 7 (white) for others.
uint32_t DxfIndexColour(int index);

// The sweep from a start angle to an end angle that differ by difference,
// in (0, full]: equal or a whole number of turns apart is a full turn. Not
// a number for an infinite or undefined difference.
double DxfSweep(double difference, double full);

// Flattening: a circle or arc as points no further than tolerance from the
// true curve (at least 8 per full turn, at most 4096).
std::vector<DxfPathPoint> DxfFlattenArc(double cx, double cy, double radius, double startDegrees,
                                        double endDegrees, double tolerance);
