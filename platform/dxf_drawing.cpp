#include "platform/dxf_drawing.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <dl_writer_ascii.h>

#include <algorithm>
#include <string_view>
#include <cstring>
#include <cctype>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <system_error>

#include "platform/dxf_curves.h"
#include "platform/dxf_input.h"
#include "platform/text_encoding.h"

namespace {

// Nested inserts deeper than this are left out.
constexpr int kMaxInsertDepth = 16;
// The most Bezier spans a bulge of a polyline (or an arc) becomes when a
// distorting transform makes it elliptic: a full turn takes a few dozen even
// for a curve 10^12 times the tolerance.
constexpr uint64_t kMaxPointsPerBulge = 224;
constexpr int kMaxCurvePoints = 4096;

bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

bool isValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 4;
        if (extra == 4) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) >> 6) != 2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// Older DXF files keep texts in the Windows code page, newer ones in UTF-8.
std::string textFromDxf(const std::string& text)
{
    return isValidUtf8(text) ? text : cp1252ToUtf8(text);
}

enum class RawKind { Polyline, Circle, Arc, Ellipse, Spline, Insert, Skipped };

struct RawEntity {
    RawKind kind = RawKind::Polyline;
    std::string layer;
    // The object coordinate system's normal and the height of the entity's
    // plane in it (circles, arcs, 2D polylines, inserts).
    DxfVec3 extrusion{0, 0, 1};
    double elevation = 0;
    // LINEs and 3D polylines: vertices in the block's own coordinates.
    bool worldVertices = false;
    DxfEntity shape;  // polyline, circle, arc
    // Ellipse: centre and major axis in the block's coordinates.
    double cx = 0, cy = 0, cz = 0, mx = 0, my = 0, mz = 0, ratio = 1, angle1 = 0, angle2 = 0;
    // Spline.
    int degree = 3;
    bool splineClosed = false;
    std::vector<std::array<double, 4>> control;  // x, y, z, weight
    std::vector<double> knots;
    std::vector<DxfVec3> fit;
    bool hasTangents = false;
    DxfVec3 startTangent, endTangent;
    // Insert: the block's name; skipped: the DXF kind.
    std::string block;
    double ix = 0, iy = 0, iz = 0, sx = 1, sy = 1, sz = 1, angle = 0, colSp = 0, rowSp = 0;
    int cols = 1, rows = 1;
};

struct RawBlock {
    double baseX = 0, baseY = 0, baseZ = 0;
    std::vector<RawEntity> entities;
    // Drawn objects of kinds dxflib passes over without a word.
    ImportReport unread;
};

// Kinds of drawn objects dxflib does not read at all.
bool isUnreadKind(std::string_view kind)
{
    static const char* const kKinds[] = {
        "WIPEOUT",         "MLINE",        "3DSOLID",      "REGION",        "BODY",
        "MESH",            "SURFACE",      "PLANESURFACE", "EXTRUDEDSURFACE", "LOFTEDSURFACE",
        "REVOLVEDSURFACE", "SWEPTSURFACE", "NURBSURFACE",  "OLE2FRAME",     "OLEFRAME",
        "TOLERANCE",       "SHAPE",        "ACAD_TABLE",   "MULTILEADER",   "MLEADER",
        "HELIX",           "ARC_DIMENSION", "LARGE_RADIAL_DIMENSION", "PDFUNDERLAY", "DWFUNDERLAY",
        "DGNUNDERLAY",     "RTEXT",        "ACAD_PROXY_ENTITY"};
    return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return kind == k; });
}

// Counts the objects of unread kinds, by the block they are drawn in (the
// entities section under the empty name): one quick pass over the groups,
// a code line and a value line each, before dxflib reads the file.
std::map<std::string, ImportReport> countUnreadKinds(std::string_view bytes)
{
    std::map<std::string, ImportReport> found;
    std::string section, block;
    bool codeLine = true, afterSection = false, afterBlock = false;
    int code = -1;
    const auto trim = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
            text.remove_prefix(1);
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
            text.remove_suffix(1);
        }
        return text;
    };
    const auto line = [&](std::string_view text) {
        text = trim(text);
        if (codeLine) {
            code = text.empty() || text.size() > 6 ? -1 : 0;
            for (const char c : text) {
                code = c >= '0' && c <= '9' && code >= 0 ? code * 10 + (c - '0') : -1;
            }
        } else if (code == 0) {
            afterSection = text == "SECTION";
            afterBlock = text == "BLOCK";
            if (text == "ENDSEC") {
                section.clear();
            } else if (text == "ENDBLK") {
                block.clear();
            } else if ((section == "ENTITIES" || section == "BLOCKS") && isUnreadKind(text)) {
                found[section == "ENTITIES" ? std::string() : block].skip(std::string(text));
            }
        } else if (code == 2 && afterSection) {
            section = std::string(text);
            afterSection = false;
        } else if (code == 2 && afterBlock) {
            block = std::string(text);
            afterBlock = false;
        }
        codeLine = !codeLine;
    };
    size_t from = 0;
    while (from < bytes.size()) {
        const void* end = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        const size_t at = end == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const char*>(end) - bytes.data());
        line(bytes.substr(from, at - from));
        from = at + 1;
    }
    return found;
}

DxfEntity curveEntity(DxfCurve curve, bool closed)
{
    DxfEntity entity;
    entity.kind = DxfEntityKind::Curve;
    entity.curve = std::move(curve);
    entity.closed = closed;
    return entity;
}

bool samePoint(DxfPathPoint a, DxfPathPoint b) { return a.x == b.x && a.y == b.y; }

class Reader : public DL_CreationAdapter {
public:
    std::vector<std::pair<std::string, DxfLayer>> layerTable;  // in table order
    RawBlock modelSpace;
    std::map<std::string, RawBlock> blocks;

    void addLayer(const DL_LayerData& data) override
    {
        DxfLayer layer;
        layer.name = textFromDxf(data.name);
        const int colour = getAttributes().getColor();
        const int colour24 = getAttributes().getColor24();
        layer.colour = colour24 >= 0 ? rgbToColourRef(static_cast<uint32_t>(colour24))
                                     : DxfIndexColour(std::abs(colour));
        layer.visible = !data.off && colour >= 0 && (data.flags & 1) == 0;
        layer.locked = (data.flags & 4) != 0;
        layerTable.emplace_back(layer.name, std::move(layer));
    }

    void addBlock(const DL_BlockData& data) override
    {
        m_current = &blocks[data.name];
        m_current->baseX = data.bpx;
        m_current->baseY = data.bpy;
        m_current->baseZ = data.bpz;
        m_open = nullptr;
    }
    void endBlock() override
    {
        m_current = &modelSpace;
        m_open = nullptr;
    }

    void addLine(const DL_LineData& data) override
    {
        RawEntity& e = begin(RawKind::Polyline);
        e.worldVertices = true;
        e.shape.kind = DxfEntityKind::Polyline;
        e.shape.vertices = {{data.x1, data.y1, data.z1, 0}, {data.x2, data.y2, data.z2, 0}};
        m_open = nullptr;
    }

    void addPolyline(const DL_PolylineData& data) override
    {
        // Meshes and polyface meshes are no outlines.
        if ((data.flags & (16 | 64)) != 0) {
            skipEntity("POLYLINE (mesh)");
            m_skipVertices = true;
            return;
        }
        m_skipVertices = false;
        RawEntity& e = begin(RawKind::Polyline);
        // A 3D polyline's vertices are points in space; a 2D one's lie in its
        // object coordinate system at its elevation.
        e.worldVertices = (data.flags & 8) != 0;
        e.shape.kind = DxfEntityKind::Polyline;
        e.shape.closed = (data.flags & 1) != 0;
        m_open = &e;
    }
    void addVertex(const DL_VertexData& data) override
    {
        if (m_open != nullptr && !m_skipVertices && m_open->kind == RawKind::Polyline) {
            m_open->shape.vertices.push_back({data.x, data.y, data.z, data.bulge});
        }
    }

    void addCircle(const DL_CircleData& data) override
    {
        RawEntity& e = begin(RawKind::Circle);
        e.shape.kind = DxfEntityKind::Circle;
        e.shape.centreX = data.cx;
        e.shape.centreY = data.cy;
        e.shape.centreZ = data.cz;
        e.shape.radius = data.radius;
        m_open = nullptr;
    }
    void addArc(const DL_ArcData& data) override
    {
        RawEntity& e = begin(RawKind::Arc);
        e.shape.kind = DxfEntityKind::Arc;
        e.shape.centreX = data.cx;
        e.shape.centreY = data.cy;
        e.shape.centreZ = data.cz;
        e.shape.radius = data.radius;
        // Within one turn: an angle of any size still names its place.
        e.shape.startAngle = std::fmod(data.angle1, 360.0);
        e.shape.endAngle = std::fmod(data.angle2, 360.0);
        m_open = nullptr;
    }
    void addEllipse(const DL_EllipseData& data) override
    {
        RawEntity& e = begin(RawKind::Ellipse);
        e.cx = data.cx;
        e.cy = data.cy;
        e.cz = data.cz;
        e.mx = data.mx;
        e.my = data.my;
        e.mz = data.mz;
        e.ratio = data.ratio;
        e.angle1 = data.angle1;
        e.angle2 = data.angle2;
        m_open = nullptr;
    }
    void addSpline(const DL_SplineData& data) override
    {
        RawEntity& e = begin(RawKind::Spline);
        e.degree = static_cast<int>(data.degree);
        e.splineClosed = (data.flags & 1) != 0;
        e.startTangent = {data.tangentStartX, data.tangentStartY, data.tangentStartZ};
        e.endTangent = {data.tangentEndX, data.tangentEndY, data.tangentEndZ};
        const auto given = [](const DxfVec3& t) { return t.x != 0 || t.y != 0 || t.z != 0; };
        e.hasTangents = given(e.startTangent) && given(e.endTangent);
        m_open = &e;
    }
    void addControlPoint(const DL_ControlPointData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->control.push_back({data.x, data.y, data.z, data.w});
        }
    }
    void addKnot(const DL_KnotData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->knots.push_back(data.k);
        }
    }
    void addFitPoint(const DL_FitPointData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->fit.push_back({data.x, data.y, data.z});
        }
    }
    void addInsert(const DL_InsertData& data) override
    {
        RawEntity& e = begin(RawKind::Insert);
        e.block = data.name;
        e.ix = data.ipx;
        e.iy = data.ipy;
        e.iz = data.ipz;
        e.sx = data.sx == 0 ? 1 : data.sx;
        e.sy = data.sy == 0 ? 1 : data.sy;
        e.sz = data.sz == 0 ? 1 : data.sz;
        e.angle = data.angle;
        e.cols = std::max(1, data.cols);
        e.rows = std::max(1, data.rows);
        e.colSp = data.colSp;
        e.rowSp = data.rowSp;
        m_open = nullptr;
    }

    // Objects with no outline to import: counted, so the import can say so.
    void addPoint(const DL_PointData&) override { skipEntity("POINT"); }
    void addXLine(const DL_XLineData&) override { skipEntity("XLINE"); }
    void addRay(const DL_RayData&) override { skipEntity("RAY"); }
    void addTrace(const DL_TraceData&) override { skipEntity("TRACE"); }
    void add3dFace(const DL_3dFaceData&) override { skipEntity("3DFACE"); }
    void addSolid(const DL_SolidData&) override { skipEntity("SOLID"); }
    void addMText(const DL_MTextData&) override { skipEntity("MTEXT"); }
    void addText(const DL_TextData&) override { skipEntity("TEXT"); }
    void addArcAlignedText(const DL_ArcAlignedTextData&) override { skipEntity("ARCALIGNEDTEXT"); }
    void addAttribute(const DL_AttributeData&) override { skipEntity("ATTRIB"); }
    void addDimAlign(const DL_DimensionData&, const DL_DimAlignedData&) override { skipEntity("DIMENSION"); }
    void addDimLinear(const DL_DimensionData&, const DL_DimLinearData&) override { skipEntity("DIMENSION"); }
    void addDimRadial(const DL_DimensionData&, const DL_DimRadialData&) override { skipEntity("DIMENSION"); }
    void addDimDiametric(const DL_DimensionData&, const DL_DimDiametricData&) override { skipEntity("DIMENSION"); }
    void addDimAngular(const DL_DimensionData&, const DL_DimAngular2LData&) override { skipEntity("DIMENSION"); }
    void addDimAngular3P(const DL_DimensionData&, const DL_DimAngular3PData&) override { skipEntity("DIMENSION"); }
    void addDimOrdinate(const DL_DimensionData&, const DL_DimOrdinateData&) override { skipEntity("DIMENSION"); }
    void addLeader(const DL_LeaderData&) override { skipEntity("LEADER"); }
    void addHatch(const DL_HatchData&) override { skipEntity("HATCH"); }
    void addImage(const DL_ImageData&) override { skipEntity("IMAGE"); }

    static uint32_t rgbToColourRef(uint32_t rgb)
    {
        return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    }

private:
    RawEntity& begin(RawKind kind)
    {
        RawEntity e;
        e.kind = kind;
        e.layer = getAttributes().getLayer();
        if (getExtrusion() != nullptr) {
            const double* direction = getExtrusion()->getDirection();
            if (direction != nullptr) {
                e.extrusion = {direction[0], direction[1], direction[2]};
            }
            e.elevation = getExtrusion()->getElevation();
        }
        m_current->entities.push_back(std::move(e));
        return m_current->entities.back();
    }

    void skipEntity(const std::string& kind)
    {
        RawEntity& e = begin(RawKind::Skipped);
        e.block = kind;
        m_open = nullptr;
    }

    RawBlock* m_current = &modelSpace;
    RawEntity* m_open = nullptr;
    bool m_skipVertices = false;
};

// The arc of a polyline span from v to w with the bulge, as centre, radius,
// start angle and signed sweep (radians). False for coincident ends.
bool bulgeArc(const DxfVertex& v, const DxfVertex& w, double& cx, double& cy, double& radius, double& start,
              double& sweep)
{
    sweep = 4 * std::atan(v.bulge);
    const double chord = std::hypot(w.x - v.x, w.y - v.y);
    if (chord == 0 || v.bulge == 0) {
        return false;
    }
    radius = chord / (2 * std::sin(std::fabs(sweep) / 2));
    const double mx = (v.x + w.x) / 2, my = (v.y + w.y) / 2;
    const double h = radius * std::cos(sweep / 2) * (v.bulge > 0 ? 1 : -1);
    cx = mx - h * (w.y - v.y) / chord;
    cy = my + h * (w.x - v.x) / chord;
    start = std::atan2(v.y - cy, v.x - cx);
    return std::isfinite(radius) && std::isfinite(cx) && std::isfinite(cy);
}

// The arc about (cx, cy) of the radius from angle start through the signed
// sweep (radians), mapped by the plane map, onto the curve.
void appendMappedArc(DxfCurve& curve, const DxfAffine2& t, double cx, double cy, double radius, double start,
                     double sweep, double tolerance)
{
    const DxfPathPoint centre = t.apply(cx, cy);
    const DxfPathPoint u = t.applyLinear(radius, 0);
    if (sweep >= 0) {
        DxfAppendEllipticArc(curve, centre, u, t.applyLinear(0, radius), start, sweep, tolerance);
    } else {
        // Clockwise: the same circle with its parameter running backwards.
        DxfAppendEllipticArc(curve, centre, u, t.applyLinear(0, -radius), -start, -sweep, tolerance);
    }
}

// The entity moved by a plane map. A map that keeps circles keeps arcs as
// arcs (turned clockwise when it mirrors); any other makes them elliptic
// Bezier spans.
void addTransformed(DxfEntity shape, const DxfAffine2& t, double tolerance, std::vector<DxfEntity>& out)
{
    const bool flips = t.det() < 0;
    const bool similar = t.isSimilarity();
    switch (shape.kind) {
    case DxfEntityKind::Polyline: {
        if (t.isIdentity()) {
            break;
        }
        const bool anyBulge = std::any_of(shape.vertices.begin(), shape.vertices.end(),
                                          [](const DxfVertex& v) { return v.bulge != 0; });
        if (anyBulge && !similar) {
            DxfCurve curve;
            const size_t n = shape.vertices.size();
            curve.start = t.apply(shape.vertices[0].x, shape.vertices[0].y);
            for (size_t i = 0; i < n; ++i) {
                const bool last = i + 1 == n;
                if (last && !shape.closed) {
                    break;
                }
                const DxfVertex& v = shape.vertices[i];
                const DxfVertex& w = shape.vertices[last ? 0 : i + 1];
                const DxfPathPoint to = t.apply(w.x, w.y);
                double cx = 0, cy = 0, radius = 0, start = 0, sweep = 0;
                if (bulgeArc(v, w, cx, cy, radius, start, sweep)) {
                    appendMappedArc(curve, t, cx, cy, radius, start, sweep, tolerance);
                    curve.spans.back().end = to;
                } else if (!(last && w.x == v.x && w.y == v.y)) {
                    curve.lineTo(to);
                }
            }
            if (!curve.spans.empty()) {
                out.push_back(curveEntity(std::move(curve), shape.closed));
            }
            return;
        }
        for (DxfVertex& v : shape.vertices) {
            const DxfPathPoint p = t.apply(v.x, v.y);
            v.x = p.x;
            v.y = p.y;
            if (flips) {
                v.bulge = -v.bulge;
            }
        }
        break;
    }
    case DxfEntityKind::Circle:
    case DxfEntityKind::Arc: {
        if (t.isIdentity()) {
            break;
        }
        const bool circle = shape.kind == DxfEntityKind::Circle;
        if (!similar) {
            const double sweep = circle ? 360 : DxfSweep(shape.endAngle - shape.startAngle, 360);
            if (!std::isfinite(sweep)) {
                return;
            }
            const double start = circle ? 0 : shape.startAngle;
            DxfCurve curve;
            appendMappedArc(curve, t, shape.centreX, shape.centreY, shape.radius, start * std::numbers::pi / 180,
                            sweep * std::numbers::pi / 180, tolerance);
            if (!curve.spans.empty()) {
                out.push_back(curveEntity(std::move(curve), circle));
            }
            return;
        }
        const DxfPathPoint c = t.apply(shape.centreX, shape.centreY);
        const auto angleOf = [&](double degrees) {
            const double r = degrees * std::numbers::pi / 180;
            const DxfPathPoint p = t.applyLinear(std::cos(r), std::sin(r));
            return std::atan2(p.y, p.x) * 180 / std::numbers::pi;
        };
        if (!circle) {
            // Mirrored, the arc runs clockwise from the image of its start:
            // it covers anticlockwise from the image of its end.
            const double start = angleOf(shape.startAngle), end = angleOf(shape.endAngle);
            shape.startAngle = flips ? end : start;
            shape.endAngle = flips ? start : end;
            shape.clockwise = flips != shape.clockwise;
        }
        shape.centreX = c.x;
        shape.centreY = c.y;
        shape.radius *= t.scale();
        break;
    }
    case DxfEntityKind::Path:
        for (auto& path : shape.paths) {
            for (DxfPathPoint& p : path) {
                p = t.apply(p.x, p.y);
            }
        }
        break;
    case DxfEntityKind::Curve: {
        DxfCurve& curve = shape.curve;
        curve.start = t.apply(curve.start.x, curve.start.y);
        for (DxfCurveSpan& span : curve.spans) {
            span.control1 = t.apply(span.control1.x, span.control1.y);
            span.control2 = t.apply(span.control2.x, span.control2.y);
            span.end = t.apply(span.end.x, span.end.y);
        }
        break;
    }
    }
    out.push_back(std::move(shape));
}

// An ellipse seen from above: its minor axis is the extrusion crossed with
// the major axis, and its parameter runs anticlockwise about the extrusion.
bool ellipseCurve(const RawEntity& e, const DxfTransform3& t, double tolerance, DxfEntity& out)
{
    const DxfVec3 n = e.extrusion;
    const double size = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const DxfVec3 unit = size > 0 && std::isfinite(size) ? DxfVec3{n.x / size, n.y / size, n.z / size}
                                                         : DxfVec3{0, 0, 1};
    const DxfVec3 major{e.mx, e.my, e.mz};
    const DxfVec3 minor{e.ratio * (unit.y * major.z - unit.z * major.y),
                        e.ratio * (unit.z * major.x - unit.x * major.z),
                        e.ratio * (unit.x * major.y - unit.y * major.x)};
    const DxfVec3 c = t.apply({e.cx, e.cy, e.cz});
    const DxfVec3 u = t.applyLinear(major), v = t.applyLinear(minor);
    if (!(std::hypot(major.x, major.y, major.z) > 0) || !std::isfinite(e.ratio) ||
        !std::isfinite(std::hypot(c.x, c.y)) || !std::isfinite(std::hypot(u.x, u.y, std::hypot(v.x, v.y)))) {
        return false;
    }
    double sweep = e.angle2 - e.angle1;
    if (!std::isfinite(sweep)) {
        return false;
    }
    const double full = 2 * std::numbers::pi;
    sweep = DxfSweep(sweep, full);
    DxfCurve curve;
    DxfAppendEllipticArc(curve, {c.x, c.y}, {u.x, u.y}, {v.x, v.y}, e.angle1, sweep, tolerance);
    const bool closed = std::fabs(sweep - full) < 1e-9;
    if (curve.spans.empty()) {
        return false;
    }
    if (closed) {
        curve.spans.back().end = curve.start;
    }
    out = curveEntity(std::move(curve), closed);
    return true;
}

// A spline seen from above: by its control points, else as DXF interpolates
// its fit points, else (knots that make no spline) the fit points or the
// control polygon as lines.
bool splineCurve(const RawEntity& s, const DxfTransform3& t, double tolerance, DxfEntity& out)
{
    DxfPlaneSpline plane;
    plane.degree = s.degree;
    plane.knots = s.knots;
    for (const auto& c : s.control) {
        const DxfVec3 p = t.apply({c[0], c[1], c[2]});
        plane.control.push_back({p.x, p.y, c[3]});
    }
    DxfCurve curve;
    bool made = DxfSplineToCurve(plane, tolerance, curve);
    if (!made && s.fit.size() >= 2) {
        std::vector<DxfVec3> control;
        std::vector<double> knots;
        if (DxfInterpolateFitPoints(s.fit, s.hasTangents ? &s.startTangent : nullptr,
                                    s.hasTangents ? &s.endTangent : nullptr, control, knots)) {
            DxfPlaneSpline fitted;
            fitted.degree = 3;
            fitted.knots = std::move(knots);
            for (const DxfVec3& c : control) {
                const DxfVec3 p = t.apply(c);
                fitted.control.push_back({p.x, p.y, 1.0});
            }
            curve = DxfCurve{};
            made = DxfSplineToCurve(fitted, tolerance, curve);
        }
    }
    if (!made) {
        // Without a sound knot vector: the fit points, else the control polygon.
        std::vector<DxfVec3> points = s.fit;
        if (points.empty()) {
            for (const auto& c : s.control) {
                points.push_back({c[0], c[1], c[2]});
            }
        }
        curve = DxfCurve{};
        for (size_t i = 0; i < points.size(); ++i) {
            const DxfVec3 p = t.apply(points[i]);
            if (i == 0) {
                curve.start = {p.x, p.y};
            } else {
                curve.lineTo({p.x, p.y});
            }
        }
    }
    if (curve.spans.empty()) {
        return false;
    }
    bool closed = samePoint(curve.start, curve.end());
    if (s.splineClosed && !closed) {
        curve.lineTo(curve.start);
        closed = true;
    }
    out = curveEntity(std::move(curve), closed);
    return true;
}

// Beyond this a coordinate's last bit is coarser than the contour tolerance
// (0.001); past it, and for numbers that are not finite, lengths, areas and
// the material sized to the drawing would come out wrong or infinite.
constexpr double kMaxCoordinate = 1e12;

bool inRange(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaxCoordinate;
}

// An entity as placed: every coordinate within range.
bool withinRange(const DxfEntity& e)
{
    switch (e.kind) {
    case DxfEntityKind::Polyline:
        return std::all_of(e.vertices.begin(), e.vertices.end(), [](const DxfVertex& v) {
            return inRange(v.x) && inRange(v.y) && std::isfinite(v.bulge);
        });
    case DxfEntityKind::Circle:
    case DxfEntityKind::Arc:
        return inRange(e.centreX) && inRange(e.centreY) && e.radius > 0 && inRange(e.radius) &&
               std::isfinite(e.startAngle) && std::isfinite(e.endAngle);
    case DxfEntityKind::Path:
        return std::all_of(e.paths.begin(), e.paths.end(), [](const std::vector<DxfPathPoint>& path) {
            return std::all_of(path.begin(), path.end(),
                               [](const DxfPathPoint& p) { return inRange(p.x) && inRange(p.y); });
        });
    case DxfEntityKind::Curve: {
        const auto in = [](const DxfPathPoint& p) { return inRange(p.x) && inRange(p.y); };
        return in(e.curve.start) && std::all_of(e.curve.spans.begin(), e.curve.spans.end(), [&](const DxfCurveSpan& s) {
                   return in(s.end) && (!s.bezier || (in(s.control1) && in(s.control2)));
               });
    }
    }
    return false;
}

// The DXF kinds behind each raw kind, for the report of what was left out.
const char* kindName(RawKind kind)
{
    switch (kind) {
    case RawKind::Polyline:
        return "LINE or POLYLINE";
    case RawKind::Circle:
        return "CIRCLE";
    case RawKind::Arc:
        return "ARC";
    case RawKind::Ellipse:
        return "ELLIPSE";
    case RawKind::Spline:
        return "SPLINE";
    case RawKind::Insert:
        return "INSERT";
    case RawKind::Skipped:
        break;
    }
    return "object";
}

class Expander {
public:
    Expander(Reader& reader, DxfDrawing& drawing, const DxfReadWatch* watch, uint64_t budget, double tolerance)
        : m_reader(reader), m_drawing(drawing), m_watch(watch), m_budget(budget), m_tolerance(tolerance)
    {
    }

    // t takes the block's coordinates into the drawing's space. False when
    // the expansion ran past its budget.
    bool expand(const RawBlock& block, const DxfTransform3& t, const std::string& insertLayer, int depth)
    {
        m_open.push_back(&block);
        const bool done = expandOpen(block, t, insertLayer, depth);
        m_open.pop_back();
        return done;
    }

private:
    // False past the budget, or once the watch asks to stop.
    bool charge(uint64_t units)
    {
        m_spent += units;
        return m_spent <= m_budget && (m_watch == nullptr || !m_watch->stop);
    }

    bool expandOpen(const RawBlock& block, const DxfTransform3& t, const std::string& insertLayer, int depth)
    {
        m_drawing.skipped.merge(block.unread);
        for (const RawEntity& raw : block.entities) {
            // Block members on layer "0" take the layer of their insert.
            std::string layer = raw.layer.empty() ? "0" : raw.layer;
            if (!insertLayer.empty() && layer == "0") {
                layer = insertLayer;
            }
            // Entities drawn in their own object coordinate system.
            const DxfTransform3 local = t.after(DxfTransform3::objectSystem(raw.extrusion));
            if (raw.kind == RawKind::Insert) {
                const auto found = m_reader.blocks.find(raw.block);
                if (found == m_reader.blocks.end()) {
                    continue;
                }
                const RawBlock& inner = found->second;
                const uint64_t placements = static_cast<uint64_t>(raw.rows) * static_cast<uint64_t>(raw.cols);
                if (depth >= kMaxInsertDepth) {
                    if (!charge(1)) {
                        return false;
                    }
                    m_drawing.skipped.skip("INSERT (nested too deep)", placements);
                    continue;
                }
                // A block that inserts itself, directly or through others,
                // would repeat for ever: such inserts are left out.
                if (std::find(m_open.begin(), m_open.end(), &inner) != m_open.end()) {
                    if (!charge(1)) {
                        return false;
                    }
                    m_drawing.skipped.skip("INSERT (of itself)", placements);
                    continue;
                }
                if (placements > m_budget || !charge(placements)) {
                    m_spent = m_budget + 1;
                    return false;
                }
                for (int row = 0; row < raw.rows; ++row) {
                    for (int col = 0; col < raw.cols; ++col) {
                        // Columns and rows run along the insert's own turned axes.
                        const DxfTransform3 rotate = DxfTransform3::rotateZDegrees(raw.angle);
                        const DxfVec3 offset = rotate.apply({col * raw.colSp, row * raw.rowSp, 0});
                        const DxfTransform3 place =
                            DxfTransform3::translate(raw.ix + offset.x, raw.iy + offset.y, raw.iz)
                                .after(rotate)
                                .after(DxfTransform3::scaling(raw.sx, raw.sy, raw.sz))
                                .after(DxfTransform3::translate(-inner.baseX, -inner.baseY, -inner.baseZ));
                        if (!expand(inner, local.after(place), layer, depth + 1)) {
                            return false;
                        }
                    }
                }
                continue;
            }
            if (raw.kind == RawKind::Skipped) {
                if (!charge(1)) {
                    return false;
                }
                m_drawing.skipped.skip(raw.block);
                continue;
            }
            std::vector<DxfEntity>& target = m_drawing.layerNamed(textFromDxf(layer)).entities;
            if (!charge(1)) {
                return false;
            }
            const size_t before = target.size();
            switch (raw.kind) {
            case RawKind::Polyline:
                if (raw.shape.vertices.size() < 2) {
                    break;
                }
                if (raw.worldVertices) {
                    if (!charge(raw.shape.vertices.size())) {
                        return false;
                    }
                    // Points in space, seen from above; no bulges.
                    DxfEntity shape = raw.shape;
                    for (DxfVertex& v : shape.vertices) {
                        const DxfVec3 p = t.apply({v.x, v.y, v.z});
                        v = {p.x, p.y, p.z, 0};
                    }
                    target.push_back(std::move(shape));
                } else {
                    // Charged before the copy: a distorting transform turns
                    // each bulge into Bezier spans.
                    const DxfAffine2 plane = DxfAffine2::ofPlane(local, raw.elevation);
                    const bool distorts = !plane.isSimilarity() &&
                                          std::any_of(raw.shape.vertices.begin(), raw.shape.vertices.end(),
                                                      [](const DxfVertex& v) { return v.bulge != 0; });
                    if (!charge(raw.shape.vertices.size() * (distorts ? kMaxPointsPerBulge : 1))) {
                        return false;
                    }
                    addTransformed(raw.shape, plane, m_tolerance, target);
                }
                break;
            case RawKind::Circle:
            case RawKind::Arc:
                if (raw.shape.radius > 0 && std::isfinite(raw.shape.radius)) {
                    const DxfAffine2 plane = DxfAffine2::ofPlane(local, raw.shape.centreZ);
                    if (!charge(plane.isSimilarity() ? 1 : kMaxPointsPerBulge)) {
                        return false;
                    }
                    addTransformed(raw.shape, plane, m_tolerance, target);
                }
                break;
            case RawKind::Ellipse:
            case RawKind::Spline: {
                // Their points are in the block's coordinates; the extrusion
                // only orients an ellipse's minor axis.
                DxfEntity curve;
                const bool made = raw.kind == RawKind::Ellipse ? ellipseCurve(raw, t, m_tolerance, curve)
                                                               : splineCurve(raw, t, m_tolerance, curve);
                // A Bezier span holds three points, a line span one.
                uint64_t points = 1;
                for (const DxfCurveSpan& span : curve.curve.spans) {
                    points += span.bezier ? 3 : 1;
                }
                if (!charge(points)) {
                    return false;
                }
                if (made) {
                    target.push_back(std::move(curve));
                }
                break;
            }
            case RawKind::Insert:
            case RawKind::Skipped:
                break;
            }
            if (target.size() > before && !withinRange(target.back())) {
                target.pop_back();
                m_drawing.skipped.skip(std::string(kindName(raw.kind)) + " (numbers out of range)");
            }
        }
        return true;
    }

    Reader& m_reader;
    DxfDrawing& m_drawing;
    const DxfReadWatch* m_watch;
    uint64_t m_budget;
    double m_tolerance;
    std::vector<const RawBlock*> m_open;  // the blocks being expanded, outermost first
    uint64_t m_spent = 0;
};

// 8000000 as "8,000,000".
std::string withThousands(uint64_t value)
{
    std::string digits = std::to_string(value);
    for (size_t at = digits.size(); at > 3; at -= 3) {
        digits.insert(at - 3, ",");
    }
    return digits;
}

// The nearest colour index to a COLORREF, for the layer table.
int nearestIndex(uint32_t colour)
{
    int best = 7;
    long bestDistance = -1;
    for (int i = 1; i <= 255; ++i) {
        const uint32_t c = DxfIndexColour(i);
        long distance = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const long d = static_cast<long>((c >> shift) & 0xFF) - static_cast<long>((colour >> shift) & 0xFF);
            distance += d * d;
        }
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

DxfLayer& DxfDrawing::layerNamed(const std::string& name)
{
    for (DxfLayer& layer : layers) {
        if (equalNoCase(layer.name, name)) {
            return layer;
        }
    }
    DxfLayer layer;
    layer.name = name;
    layers.push_back(std::move(layer));
    return layers.back();
}

uint32_t DxfIndexColour(int index)
{
    const auto ref = [](int r, int g, int b) {
        return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
    };
    static constexpr std::array<std::array<int, 3>, 10> kFirst = {{{0, 0, 0},
                                                                   {255, 0, 0},
                                                                   {255, 255, 0},
                                                                   {0, 255, 0},
                                                                   {0, 255, 255},
                                                                   {0, 0, 255},
                                                                   {255, 0, 255},
                                                                   {255, 255, 255},
                                                                   {128, 128, 128},
                                                                   {192, 192, 192}}};
    static constexpr std::array<int, 6> kGreys = {51, 91, 132, 173, 214, 255};
    if (index >= 1 && index <= 9) {
        const auto& c = kFirst[static_cast<size_t>(index)];
        return ref(c[0], c[1], c[2]);
    }
    if (index >= 250 && index <= 255) {
        const int g = kGreys[static_cast<size_t>(index - 250)];
        return ref(g, g, g);
    }
    if (index < 10 || index > 255) {
        return ref(255, 255, 255);
    }
    // Hues in steps of 15 degrees; each hue in five shades, full and pale.
    const double hue = (index / 10 - 1) * 15.0;
    static constexpr std::array<double, 5> kValue = {1.0, 0.8, 0.6, 0.5, 0.3};
    const double value = kValue[static_cast<size_t>((index % 10) / 2)];
    const bool pale = (index % 2) != 0;
    const auto channel = [&](double offset) {
        const double h = std::fmod(hue + offset + 720.0, 360.0);
        // The pure colour's channel: 1 within 60 degrees of its own hue, fading to 0 at 120.
        const double distance = std::min(h, 360 - h);
        const double pure = distance <= 60 ? 1.0 : distance >= 120 ? 0.0 : (120 - distance) / 60;
        const double level = pale ? 127 + 128 * pure : 255 * pure;
        return static_cast<int>(std::lround(level * value));
    };
    return ref(channel(0), channel(-120), channel(-240));
}

double DxfSweep(double difference, double full)
{
    if (!std::isfinite(difference) || !(full > 0)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double sweep = std::fmod(difference, full);
    // Rounding may leave a hair's breadth of a turn where a full one was meant.
    if (sweep <= 1e-12 * full) {
        sweep += full;
    }
    return std::min(sweep, full);
}

std::vector<DxfPathPoint> DxfFlattenArc(double cx, double cy, double radius, double startDegrees, double endDegrees,
                                        double tolerance)
{
    const double sweep = DxfSweep(endDegrees - startDegrees, 360);
    if (!std::isfinite(sweep)) {
        return {};
    }
    const double ratio = radius > 0 ? std::clamp(1 - tolerance / radius, -1.0, 1.0) : -1.0;
    const double step = std::max(2 * std::acos(ratio) * 180 / std::numbers::pi, 1e-9);
    const int count = std::clamp(static_cast<int>(std::ceil(sweep / step)), std::max(1, static_cast<int>(sweep / 45)),
                                 kMaxCurvePoints);
    std::vector<DxfPathPoint> points;
    points.reserve(static_cast<size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) {
        const double a = (startDegrees + sweep * i / count) * std::numbers::pi / 180;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a)});
    }
    return points;
}

bool ReadDxfFile(const std::filesystem::path& path, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch,
                 double tolerance)
{
    drawing = DxfDrawing{};
    std::string bytes;
    if (!ReadDxfBytes(path, bytes, nullptr, error)) {
        return false;
    }
    return ReadDxfText(bytes, drawing, error, watch, kDxfExpansionBudget, tolerance);
}

bool ReadDxfText(const std::string& preparedBytes, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch,
                 uint64_t expansionBudget, double tolerance)
{
    drawing = DxfDrawing{};
    const auto fail = [&](const char* why) {
        drawing = DxfDrawing{};
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    std::map<std::string, ImportReport> unread = countUnreadKinds(preparedBytes);
    DxfByteStream stream(preparedBytes, watch);
    Reader reader;
    DL_Dxf dxf;
    try {
        if (!dxf.in(stream, &reader)) {
            return fail("The file holds no DXF drawing.");
        }
    } catch (const std::exception&) {
        return fail("The file holds no DXF drawing.");
    }
    if (watch != nullptr && watch->stop) {
        return fail("The import was cancelled.");
    }
    if (reader.layerTable.empty() && reader.modelSpace.entities.empty() && reader.blocks.empty() && unread.empty()) {
        return fail("The file holds no DXF drawing.");
    }
    for (auto& [name, report] : unread) {
        if (name.empty()) {
            reader.modelSpace.unread = std::move(report);
        } else if (const auto block = reader.blocks.find(name); block != reader.blocks.end()) {
            block->second.unread = std::move(report);
        }
    }
    for (auto& [name, layer] : reader.layerTable) {
        DxfLayer& placed = drawing.layerNamed(name);
        placed.colour = layer.colour;
        placed.visible = layer.visible;
        placed.locked = layer.locked;
    }
    Expander expander(reader, drawing, watch, expansionBudget,
                      tolerance > 0 && std::isfinite(tolerance) ? tolerance : kDxfDefaultTolerance);
    if (!expander.expand(reader.modelSpace, DxfTransform3{}, {}, 0)) {
        if (watch != nullptr && watch->stop) {
            return fail("The import was cancelled.");
        }
        const std::string why = "The drawing expands to more than " + withThousands(expansionBudget) +
                                " objects and points (its block inserts repeat their blocks), more than can be "
                                "imported.";
        return fail(why.c_str());
    }
    return true;
}

bool WriteDxfFile(const std::filesystem::path& path, const DxfDrawing& drawing, std::string* error,
                  DxfFileVersion version)
{
    const bool r2000 = version == DxfFileVersion::R2000;
    const auto fail = [&](const char* why) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    std::filesystem::path temporary = path;
    temporary += ".tmp~";
    {
        DL_Dxf dxf;
        // R12: POLYLINE and VERTEX entities with bulges, which every DXF reader
        // takes; R2000 adds the block records and objects its readers expect.
        std::unique_ptr<DL_WriterA> dw(
            dxf.out(temporary.string().c_str(), r2000 ? DL_Codes::AC1015 : DL_Codes::AC1009));
        if (!dw) {
            return fail("The file cannot be written.");
        }
        dxf.writeHeader(*dw);
        dw->sectionEnd();
        dw->sectionTables();
        dxf.writeVPort(*dw);
        dw->tableLinetypes(3);
        dxf.writeLinetype(*dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
        dxf.writeLinetype(*dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
        dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
        dw->tableEnd();
        std::vector<const DxfLayer*> layers;
        const bool hasZero = std::any_of(drawing.layers.begin(), drawing.layers.end(),
                                         [](const DxfLayer& l) { return l.name == "0"; });
        DxfLayer zero;
        zero.name = "0";
        if (!hasZero) {
            layers.push_back(&zero);
        }
        for (const DxfLayer& layer : drawing.layers) {
            layers.push_back(&layer);
        }
        dw->tableLayers(static_cast<int>(layers.size()));
        for (const DxfLayer* layer : layers) {
            const int flags = layer->locked ? 4 : 0;
            const int colour = nearestIndex(layer->colour);
            dxf.writeLayer(*dw, DL_LayerData(utf8ToCp1252Lossy(layer->name), flags, !layer->visible),
                           DL_Attributes("", layer->visible ? colour : -colour, -1, "CONTINUOUS", 1.0));
        }
        dw->tableEnd();
        dw->tableStyle(1);
        dxf.writeStyle(*dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
        dw->tableEnd();
        dxf.writeView(*dw);
        dxf.writeUcs(*dw);
        dw->tableAppid(1);
        dxf.writeAppid(*dw, "ACAD");
        dw->tableEnd();
        dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
        static const char* const kStandardBlocks[] = {"*Model_Space", "*Paper_Space", "*Paper_Space0"};
        if (r2000) {
            dxf.writeBlockRecord(*dw);
            dw->tableEnd();
        }
        dw->sectionEnd();
        dw->sectionBlocks();
        if (r2000) {
            for (const char* block : kStandardBlocks) {
                dxf.writeBlock(*dw, DL_BlockData(block, 0, 0.0, 0.0, 0.0));
                dxf.writeEndBlock(*dw, block);
            }
        }
        dw->sectionEnd();
        dw->sectionEntities();
        for (const DxfLayer& layer : drawing.layers) {
            const DL_Attributes attributes(utf8ToCp1252Lossy(layer.name), 256, -1, "BYLAYER", 1.0);
            for (const DxfEntity& entity : layer.entities) {
                if (entity.kind != DxfEntityKind::Polyline || entity.vertices.empty()) {
                    continue;
                }
                dxf.writePolyline(*dw,
                                  DL_PolylineData(static_cast<int>(entity.vertices.size()), 0, 0, entity.closed ? 1 : 0),
                                  attributes);
                for (const DxfVertex& v : entity.vertices) {
                    dxf.writeVertex(*dw, DL_VertexData(v.x, v.y, 0.0, v.bulge));
                }
                dxf.writePolylineEnd(*dw);
            }
        }
        dw->sectionEnd();
        if (r2000) {
            dxf.writeObjects(*dw);
            dxf.writeObjectsEnd(*dw);
        }
        dw->dxfEOF();
        dw->close();
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return fail("The file cannot be written.");
    }
    return true;
}
