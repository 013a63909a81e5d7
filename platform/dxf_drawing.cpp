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
#include <cstdlib>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <system_error>
#include <utility>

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

enum class RawKind : uint8_t { Line, Polyline, Circle, Arc, Ellipse, Spline, Insert };

// What an ellipse, a spline or an insert holds beyond what every entity has.
struct RawDetail {
    // Ellipse: centre and major axis in the block's coordinates.
    double cx = 0, cy = 0, cz = 0, mx = 0, my = 0, mz = 0, ratio = 1, angle1 = 0, angle2 = 0;
    // Spline.
    int degree = 3;
    std::vector<std::array<double, 4>> control;  // x, y, z, weight
    std::vector<double> knots;
    std::vector<DxfVec3> fit;
    bool hasTangents = false;
    DxfVec3 startTangent, endTangent;
    // Insert: the block's name, placement and array.
    std::string block;
    double ix = 0, iy = 0, iz = 0, sx = 1, sy = 1, sz = 1, angle = 0, colSp = 0, rowSp = 0;
    int cols = 1, rows = 1;
};

// An entity as read, in its block's coordinates. Small, since a drawing may
// hold millions of them: what only some kinds have lives in the detail.
struct RawEntity {
    RawKind kind = RawKind::Line;
    bool closed = false;         // polylines and splines
    bool worldVertices = false;  // 3D polylines: vertices are points in space
    uint32_t layer = 0;          // an index into the reader's layer names
    // The object coordinate system's normal and the height of the entity's
    // plane in it (circles, arcs, 2D polylines, inserts).
    DxfVec3 extrusion{0, 0, 1};
    double elevation = 0;
    // Line: both ends (x, y, z each); circle and arc: centre (x, y, z),
    // radius, start and end angle in degrees.
    std::array<double, 6> values{};
    std::vector<DxfVertex> vertices;     // polylines
    std::unique_ptr<RawDetail> detail;  // ellipses, splines, inserts
};

struct RawBlock {
    double baseX = 0, baseY = 0, baseZ = 0;
    // Its base point holds a number that is none: nothing of it can be placed.
    bool baseNotANumber = false;
    // A deque: appending never moves what was read, and the model space is
    // given back from its front while it is expanded.
    std::deque<RawEntity> entities;
    // What the block holds that is not imported (kinds without an outline,
    // kinds dxflib passes over, objects left out and why), counted once for
    // each placement.
    ImportReport report;
    uint64_t reportedObjects = 0;  // report's total, kept for the budget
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

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalNoCase(std::string(text.substr(0, prefix.size())), std::string(prefix));
}

// The blocks that hold a drawing's layouts (paper space) rather than parts
// of its model: "*Paper_Space", "*Paper_Space0", ... (R12 writers use "$").
bool isPaperSpaceBlock(std::string_view name)
{
    return startsWithNoCase(name, "*Paper_Space") || startsWithNoCase(name, "$Paper_Space");
}

// Group codes whose values are real numbers in an entity: points, sizes,
// angles, extrusions.
bool isRealCode(int code)
{
    return (code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239);
}

// dxflib reads a real number with a stream that gives 0 for text that does
// not start as a number ("nan", "inf", "", "x"); such a value names no place.
bool isNotANumber(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    return text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.' || text.front() == ',');
}

// An entity with a number that is none, known by where dxflib's reading
// stands when it hands the entity over: just past the "0" group that ends it.
struct NotANumberAt {
    uint64_t position = 0;
    std::string kind;
};

// What one quick pass over the prepared groups (a code line and a value line
// each) finds before dxflib reads them.
struct GroupFindings {
    // Objects of kinds dxflib passes over without a word, by the block they
    // are drawn in (the model space under the empty name).
    std::map<std::string, ImportReport> unread;
    // Objects of the drawing's layouts: entities marked as in paper space
    // (group 67) and everything in the layouts' own blocks, by kind.
    ImportReport paperSpace;
    // In the file's order.
    std::vector<NotANumberAt> notANumber;
};

GroupFindings scanGroups(std::string_view bytes)
{
    GroupFindings found;
    std::string section, block;
    bool codeLine = true, afterSection = false, afterBlock = false;
    int code = -1;
    // The entity whose groups are being read.
    std::string kind;
    bool inPaperSpace = false, notANumber = false;
    const auto trim = [](std::string_view text) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
            text.remove_prefix(1);
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
            text.remove_suffix(1);
        }
        return text;
    };
    // Called at the "0" group that ends the entity; position is just past it.
    const auto endEntity = [&](uint64_t position) {
        const bool inEntities = section == "ENTITIES";
        if (kind.empty() || (!inEntities && section != "BLOCKS") || kind == "SECTION" || kind == "ENDSEC" ||
            kind == "EOF") {
            return;
        }
        const bool part = kind == "VERTEX" || kind == "SEQEND";
        const bool frame = kind == "BLOCK" || kind == "ENDBLK";
        if ((inEntities && inPaperSpace) || (!inEntities && isPaperSpaceBlock(block))) {
            if (!part && !frame) {
                found.paperSpace.skipInPaperSpace(kind);
            }
            return;
        }
        if (isUnreadKind(kind)) {
            found.unread[inEntities ? std::string() : block].skip(kind);
        } else if (notANumber) {
            found.notANumber.push_back({position, kind});
        }
    };
    const auto line = [&](std::string_view text, uint64_t after) {
        text = trim(text);
        if (codeLine) {
            code = text.empty() || text.size() > 6 ? -1 : 0;
            for (const char c : text) {
                code = c >= '0' && c <= '9' && code >= 0 ? code * 10 + (c - '0') : -1;
            }
        } else if (code == 0) {
            endEntity(after);
            kind = std::string(text);
            inPaperSpace = false;
            notANumber = false;
            afterSection = text == "SECTION";
            afterBlock = text == "BLOCK";
            if (text == "ENDSEC") {
                section.clear();
            } else if (text == "ENDBLK") {
                block.clear();
            }
        } else if (code == 2 && afterSection) {
            section = std::string(text);
            afterSection = false;
        } else if (code == 2 && afterBlock) {
            block = std::string(text);
            afterBlock = false;
        } else if (code == 67) {
            // As dxflib reads the flag: any number but 0.
            inPaperSpace = std::strtol(std::string(text).c_str(), nullptr, 10) != 0;
        } else if (isRealCode(code) && isNotANumber(text)) {
            notANumber = true;
        }
        codeLine = !codeLine;
    };
    size_t from = 0;
    while (from < bytes.size()) {
        const void* end = std::memchr(bytes.data() + from, '\n', bytes.size() - from);
        const size_t at = end == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const char*>(end) - bytes.data());
        line(bytes.substr(from, at - from), std::min<uint64_t>(at + 1, bytes.size()));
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
    // findings: what the pass over the groups found; stream: the stream
    // dxflib reads, whose position tells which entity it hands over.
    Reader(const GroupFindings& findings, const DxfByteStream& stream) : m_findings(findings), m_stream(stream) {}

    std::vector<std::pair<std::string, DxfLayer>> layerTable;  // in table order
    std::vector<std::string> layerNames;                     // as entities name them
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
        m_open = nullptr;
        // The layouts' blocks are read past: their objects were counted.
        if (isPaperSpaceBlock(data.name)) {
            m_current = nullptr;
            return;
        }
        m_current = &blocks[data.name];
        m_current->baseX = data.bpx;
        m_current->baseY = data.bpy;
        m_current->baseZ = data.bpz;
        m_current->baseNotANumber = notANumberHere() != nullptr;
    }
    void endBlock() override
    {
        m_current = &modelSpace;
        m_open = nullptr;
    }

    void addLine(const DL_LineData& data) override
    {
        RawEntity* e = begin(RawKind::Line);
        if (e != nullptr) {
            e->values = {data.x1, data.y1, data.z1, data.x2, data.y2, data.z2};
        }
    }

    void addPolyline(const DL_PolylineData& data) override
    {
        m_skipVertices = true;
        // Meshes and polyface meshes are no outlines.
        if ((data.flags & (16 | 64)) != 0) {
            skipEntity("POLYLINE (mesh)");
            return;
        }
        RawEntity* e = begin(RawKind::Polyline);
        if (e == nullptr) {
            return;
        }
        m_skipVertices = false;
        // A 3D polyline's vertices are points in space; a 2D one's lie in its
        // object coordinate system at its elevation.
        e->worldVertices = (data.flags & 8) != 0;
        e->closed = (data.flags & 1) != 0;
        m_open = e;
    }
    void addVertex(const DL_VertexData& data) override
    {
        if (m_open == nullptr || m_skipVertices || m_open->kind != RawKind::Polyline) {
            return;
        }
        // A vertex of its own (an old-style POLYLINE's) with a number that
        // is none takes its polyline out.
        if (notANumberHere() != nullptr) {
            m_current->entities.pop_back();
            m_current->report.skip("POLYLINE (not a number)");
            m_open = nullptr;
            return;
        }
        m_open->vertices.push_back({data.x, data.y, data.z, data.bulge});
    }

    void addCircle(const DL_CircleData& data) override { addRound(RawKind::Circle, "CIRCLE", data.cx, data.cy, data.cz, data.radius, 0, 360); }
    void addArc(const DL_ArcData& data) override
    {
        // Within one turn: an angle of any size still names its place.
        addRound(RawKind::Arc, "ARC", data.cx, data.cy, data.cz, data.radius, std::fmod(data.angle1, 360.0),
                 std::fmod(data.angle2, 360.0));
    }
    void addEllipse(const DL_EllipseData& data) override
    {
        RawEntity* e = begin(RawKind::Ellipse);
        if (e == nullptr) {
            return;
        }
        RawDetail& d = detailOf(*e);
        d.cx = data.cx;
        d.cy = data.cy;
        d.cz = data.cz;
        d.mx = data.mx;
        d.my = data.my;
        d.mz = data.mz;
        d.ratio = data.ratio;
        d.angle1 = data.angle1;
        d.angle2 = data.angle2;
    }
    void addSpline(const DL_SplineData& data) override
    {
        RawEntity* e = begin(RawKind::Spline);
        if (e == nullptr) {
            return;
        }
        RawDetail& d = detailOf(*e);
        d.degree = static_cast<int>(data.degree);
        e->closed = (data.flags & 1) != 0;
        d.startTangent = {data.tangentStartX, data.tangentStartY, data.tangentStartZ};
        d.endTangent = {data.tangentEndX, data.tangentEndY, data.tangentEndZ};
        const auto given = [](const DxfVec3& t) { return t.x != 0 || t.y != 0 || t.z != 0; };
        d.hasTangents = given(d.startTangent) && given(d.endTangent);
        m_open = e;
    }
    void addControlPoint(const DL_ControlPointData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->detail->control.push_back({data.x, data.y, data.z, data.w});
        }
    }
    void addKnot(const DL_KnotData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->detail->knots.push_back(data.k);
        }
    }
    void addFitPoint(const DL_FitPointData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->detail->fit.push_back({data.x, data.y, data.z});
        }
    }
    void addInsert(const DL_InsertData& data) override
    {
        RawEntity* e = begin(RawKind::Insert);
        if (e == nullptr) {
            return;
        }
        RawDetail& d = detailOf(*e);
        d.block = data.name;
        d.ix = data.ipx;
        d.iy = data.ipy;
        d.iz = data.ipz;
        d.sx = data.sx == 0 ? 1 : data.sx;
        d.sy = data.sy == 0 ? 1 : data.sy;
        d.sz = data.sz == 0 ? 1 : data.sz;
        d.angle = data.angle;
        d.cols = std::max(1, data.cols);
        d.rows = std::max(1, data.rows);
        d.colSp = data.colSp;
        d.rowSp = data.rowSp;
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
    // The DXF kind of the entity dxflib hands over now when it holds a number
    // that is none, else nothing.
    const std::string* notANumberHere()
    {
        const std::vector<NotANumberAt>& found = m_findings.notANumber;
        const uint64_t position = m_stream.position();
        while (m_nextNotANumber < found.size() && found[m_nextNotANumber].position < position) {
            ++m_nextNotANumber;
        }
        const bool here = m_nextNotANumber < found.size() && found[m_nextNotANumber].position == position;
        return here ? &found[m_nextNotANumber].kind : nullptr;
    }

    // The entity dxflib hands over, appended to its block; none for one that
    // is not imported: in paper space (counted before), or with a number
    // that is none (counted here, by kind).
    RawEntity* begin(RawKind kind)
    {
        m_open = nullptr;
        if (m_current == nullptr || (m_current == &modelSpace && getAttributes().isInPaperSpace())) {
            return nullptr;
        }
        if (const std::string* named = notANumberHere()) {
            m_current->report.skip(*named + " (not a number)");
            return nullptr;
        }
        RawEntity& e = m_current->entities.emplace_back();
        e.kind = kind;
        e.layer = layerIndex(getAttributes().getLayer());
        if (getExtrusion() != nullptr) {
            const double* direction = getExtrusion()->getDirection();
            if (direction != nullptr) {
                e.extrusion = {direction[0], direction[1], direction[2]};
            }
            e.elevation = getExtrusion()->getElevation();
        }
        return &e;
    }

    void addRound(RawKind kind, const char* dxfKind, double cx, double cy, double cz, double radius, double start,
                  double end)
    {
        if (m_current != nullptr && !(radius > 0) && notANumberHere() == nullptr &&
            !(m_current == &modelSpace && getAttributes().isInPaperSpace())) {
            // No size to cut: left out, and said so.
            m_open = nullptr;
            m_current->report.skip(std::string(dxfKind) + " (radius 0 or less)");
            return;
        }
        RawEntity* e = begin(kind);
        if (e != nullptr) {
            e->values = {cx, cy, cz, radius, start, end};
        }
    }

    static RawDetail& detailOf(RawEntity& e)
    {
        e.detail = std::make_unique<RawDetail>();
        return *e.detail;
    }

    // Most entities name the layer the one before named.
    uint32_t layerIndex(const std::string& name)
    {
        if (!layerNames.empty() && layerNames[m_lastLayer] == name) {
            return m_lastLayer;
        }
        const auto [found, added] = m_layerIndex.try_emplace(name, static_cast<uint32_t>(layerNames.size()));
        if (added) {
            layerNames.push_back(name);
        }
        m_lastLayer = found->second;
        return m_lastLayer;
    }

    void skipEntity(const std::string& kind)
    {
        m_open = nullptr;
        if (m_current == nullptr || (m_current == &modelSpace && getAttributes().isInPaperSpace())) {
            return;
        }
        m_current->report.skip(kind);
    }

    const GroupFindings& m_findings;
    const DxfByteStream& m_stream;
    size_t m_nextNotANumber = 0;
    std::map<std::string, uint32_t> m_layerIndex;
    uint32_t m_lastLayer = 0;
    RawBlock* m_current = &modelSpace;  // none inside a layout's block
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
void addTransformed(DxfEntity shape, const DxfAffine2& t, double tolerance, std::deque<DxfEntity>& out)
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
// Nothing when it is made, else why it is left out.
const char* ellipseCurve(const RawEntity& raw, const DxfTransform3& t, double tolerance, DxfEntity& out)
{
    const RawDetail& e = *raw.detail;
    const DxfVec3 n = raw.extrusion;
    const double size = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    const DxfVec3 unit = size > 0 && std::isfinite(size) ? DxfVec3{n.x / size, n.y / size, n.z / size}
                                                         : DxfVec3{0, 0, 1};
    const DxfVec3 major{e.mx, e.my, e.mz};
    const DxfVec3 minor{e.ratio * (unit.y * major.z - unit.z * major.y),
                        e.ratio * (unit.z * major.x - unit.x * major.z),
                        e.ratio * (unit.x * major.y - unit.y * major.x)};
    const DxfVec3 c = t.apply({e.cx, e.cy, e.cz});
    const DxfVec3 u = t.applyLinear(major), v = t.applyLinear(minor);
    if (!(std::hypot(major.x, major.y, major.z) > 0)) {
        return " (no size)";
    }
    if (!std::isfinite(e.ratio) || !std::isfinite(std::hypot(c.x, c.y)) ||
        !std::isfinite(std::hypot(u.x, u.y, std::hypot(v.x, v.y)))) {
        return " (numbers out of range)";
    }
    double sweep = e.angle2 - e.angle1;
    if (!std::isfinite(sweep)) {
        return " (numbers out of range)";
    }
    const double full = 2 * std::numbers::pi;
    sweep = DxfSweep(sweep, full);
    DxfCurve curve;
    DxfAppendEllipticArc(curve, {c.x, c.y}, {u.x, u.y}, {v.x, v.y}, e.angle1, sweep, tolerance);
    const bool closed = std::fabs(sweep - full) < 1e-9;
    if (curve.spans.empty()) {
        return " (no size)";
    }
    if (closed) {
        curve.spans.back().end = curve.start;
    }
    out = curveEntity(std::move(curve), closed);
    return nullptr;
}

// A spline seen from above: by its control points, else as DXF interpolates
// its fit points, else (knots that make no spline) the fit points or the
// control polygon as lines. Nothing when it is made, else why it is left
// out: too few points for a curve (counts that declared points the entity
// does not hold).
const char* splineCurve(const RawEntity& raw, const DxfTransform3& t, double tolerance, DxfEntity& out)
{
    const RawDetail& s = *raw.detail;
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
        return " (too few points)";
    }
    bool closed = samePoint(curve.start, curve.end());
    if (raw.closed && !closed) {
        curve.lineTo(curve.start);
        closed = true;
    }
    out = curveEntity(std::move(curve), closed);
    return nullptr;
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
    case RawKind::Line:
        return "LINE";
    case RawKind::Polyline:
        return "POLYLINE";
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
    }
    return "object";
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint64_t saturatingMultiply(uint64_t a, uint64_t b)
{
    return b != 0 && a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// Block inserts expanded into the drawing's layers, within one budget: each
// placement, each object made or left out and each of their points or curve
// spans costs one. The cost is first counted from the block tree alone, so a
// drawing whose inserts multiply past the budget is refused before anything
// is built; building then charges as it goes, for what only the placed
// geometry tells (Bezier spans of a curve, arcs a transform makes elliptic).
class Expander {
public:
    Expander(Reader& reader, DxfDrawing& drawing, DxfReadWatch* watch, uint64_t budget, double tolerance)
        : m_reader(reader), m_drawing(drawing), m_watch(watch), m_budget(budget), m_tolerance(tolerance)
    {
        for (const std::string& name : reader.layerNames) {
            m_isLayerZero.push_back(name.empty() || name == "0");
        }
        m_layerSlot.assign(reader.layerNames.size(), -1);
    }

    // What expanding the model space costs at least: every charge building
    // makes that does not depend on where the geometry lands. Counting stops
    // once it is past the budget.
    uint64_t count()
    {
        size_t lowestCut = 0;
        return countOpen(m_reader.modelSpace, 0, lowestCut);
    }

    // Builds the model space with its inserts expanded, giving the model
    // space's own entities back as they are built. False when the expansion
    // ran past its budget or the watch asked to stop.
    bool expandModel()
    {
        RawBlock& model = m_reader.modelSpace;
        m_open.push_back(&model);
        bool done = charge(model.reportedObjects);
        m_drawing.skipped.merge(model.report);
        while (done && !model.entities.empty()) {
            done = expandEntity(model.entities.front(), DxfTransform3{}, kNoLayer, 0, &model.entities.front());
            model.entities.pop_front();
        }
        m_open.pop_back();
        return done;
    }

private:
    static constexpr uint32_t kNoLayer = std::numeric_limits<uint32_t>::max();

    // A block's inserts whose blocks exist, and the least its other contents
    // cost per placement.
    struct BlockSummary {
        uint64_t ownCost = 0;
        std::vector<std::pair<const RawEntity*, const RawBlock*>> inserts;
    };

    const RawBlock* blockOf(const RawEntity& insert) const
    {
        const auto found = m_reader.blocks.find(insert.detail->block);
        return found == m_reader.blocks.end() ? nullptr : &found->second;
    }

    const BlockSummary& summaryOf(const RawBlock& block)
    {
        const auto [found, added] = m_summaries.try_emplace(&block);
        BlockSummary& summary = found->second;
        if (!added) {
            return summary;
        }
        summary.ownCost = block.reportedObjects;
        for (const RawEntity& raw : block.entities) {
            uint64_t cost = 1;
            switch (raw.kind) {
            case RawKind::Insert:
                if (const RawBlock* inner = blockOf(raw)) {
                    summary.inserts.emplace_back(&raw, inner);
                    cost = 0;
                }
                break;
            case RawKind::Line:
                cost += 2;
                break;
            case RawKind::Polyline:
                cost += raw.vertices.size() < 2 ? 0 : raw.vertices.size();
                break;
            case RawKind::Circle:
            case RawKind::Arc:
            case RawKind::Ellipse:
            case RawKind::Spline:
                cost += 1;
                break;
            }
            summary.ownCost = saturatingAdd(summary.ownCost, cost);
        }
        return summary;
    }

    // The count of one block open at the end of m_open. lowestCut comes back
    // as the lowest place in m_open that an insert of an open block inside
    // it referred to: a count that refers to no block opened before its own
    // is the same wherever the block is placed, and is kept.
    uint64_t countOpen(const RawBlock& block, int depth, size_t& lowestCut)
    {
        const size_t at = m_open.size();
        m_open.push_back(&block);
        lowestCut = at;
        const BlockSummary& summary = summaryOf(block);
        uint64_t total = summary.ownCost;
        for (const auto& [raw, inner] : summary.inserts) {
            if (total > m_budget) {
                break;
            }
            const RawDetail& insert = *raw->detail;
            const uint64_t placements = static_cast<uint64_t>(insert.rows) * static_cast<uint64_t>(insert.cols);
            const auto open = std::find(m_open.begin(), m_open.end(), inner);
            if (depth >= kMaxInsertDepth || open != m_open.end() || inner->baseNotANumber) {
                if (open != m_open.end()) {
                    lowestCut = std::min(lowestCut, static_cast<size_t>(open - m_open.begin()));
                }
                total = saturatingAdd(total, 1);
                continue;
            }
            if (placements > m_budget) {
                total = saturatingAdd(m_budget, 1);
                break;
            }
            uint64_t each = 0;
            const auto known = m_counts.find({inner, depth + 1});
            if (known != m_counts.end()) {
                each = known->second;
            } else {
                size_t innerCut = 0;
                each = countOpen(*inner, depth + 1, innerCut);
                if (innerCut > at) {
                    m_counts.emplace(std::make_pair(inner, depth + 1), each);
                }
                lowestCut = std::min(lowestCut, innerCut);
            }
            total = saturatingAdd(total, saturatingMultiply(placements, saturatingAdd(each, 1)));
        }
        m_open.pop_back();
        return total;
    }

    // False past the budget, or once the watch asks to stop.
    bool charge(uint64_t units)
    {
        m_spent = saturatingAdd(m_spent, units);
        if (m_watch != nullptr) {
            m_watch->expansionBuilt.store(m_spent, std::memory_order_relaxed);
        }
        return m_spent <= m_budget && (m_watch == nullptr || !m_watch->stop);
    }

    // t takes the block's coordinates into the drawing's space. False when
    // the expansion ran past its budget.
    bool expand(const RawBlock& block, const DxfTransform3& t, uint32_t insertLayer, int depth)
    {
        m_open.push_back(&block);
        bool done = charge(block.reportedObjects);
        m_drawing.skipped.merge(block.report);
        for (auto raw = block.entities.begin(); done && raw != block.entities.end(); ++raw) {
            done = expandEntity(*raw, t, insertLayer, depth, nullptr);
        }
        m_open.pop_back();
        return done;
    }

    // The drawing's layer an entity lands on: block members on layer "0"
    // take the layer of their insert.
    std::deque<DxfEntity>& targetOf(uint32_t layer, uint32_t insertLayer)
    {
        if (insertLayer != kNoLayer && m_isLayerZero[layer]) {
            layer = insertLayer;
        }
        int& slot = m_layerSlot[layer];
        if (slot < 0) {
            const std::string& name = m_reader.layerNames[layer];
            const DxfLayer& placed = m_drawing.layerNamed(textFromDxf(name.empty() ? "0" : name));
            slot = static_cast<int>(&placed - m_drawing.layers.data());
        }
        return m_drawing.layers[static_cast<size_t>(slot)].entities;
    }

    bool expandInsert(const RawEntity& raw, const DxfTransform3& local, uint32_t layer, int depth)
    {
        const RawDetail& insert = *raw.detail;
        const RawBlock* found = blockOf(raw);
        const uint64_t placements = static_cast<uint64_t>(insert.rows) * static_cast<uint64_t>(insert.cols);
        if (found == nullptr) {
            m_drawing.skipped.skip("INSERT (of a block the drawing lacks)", placements);
            return charge(1);
        }
        const RawBlock& inner = *found;
        if (depth >= kMaxInsertDepth) {
            m_drawing.skipped.skip("INSERT (nested too deep)", placements);
            return charge(1);
        }
        // A block that inserts itself, directly or through others, would
        // repeat for ever: such inserts are left out.
        if (std::find(m_open.begin(), m_open.end(), &inner) != m_open.end()) {
            m_drawing.skipped.skip("INSERT (of itself)", placements);
            return charge(1);
        }
        if (inner.baseNotANumber) {
            m_drawing.skipped.skip("INSERT (not a number)", placements);
            return charge(1);
        }
        if (placements > m_budget || !charge(placements)) {
            m_spent = saturatingAdd(m_budget, 1);
            return false;
        }
        for (int row = 0; row < insert.rows; ++row) {
            for (int col = 0; col < insert.cols; ++col) {
                // Columns and rows run along the insert's own turned axes.
                const DxfTransform3 rotate = DxfTransform3::rotateZDegrees(insert.angle);
                const DxfVec3 offset = rotate.apply({col * insert.colSp, row * insert.rowSp, 0});
                const DxfTransform3 place =
                    DxfTransform3::translate(insert.ix + offset.x, insert.iy + offset.y, insert.iz)
                        .after(rotate)
                        .after(DxfTransform3::scaling(insert.sx, insert.sy, insert.sz))
                        .after(DxfTransform3::translate(-inner.baseX, -inner.baseY, -inner.baseZ));
                if (!expand(inner, local.after(place), layer, depth + 1)) {
                    return false;
                }
            }
        }
        return true;
    }

    // One entity placed by t into its layer. taken: the same entity when it
    // is not needed again, so its vertices may be moved rather than copied.
    bool expandEntity(const RawEntity& raw, const DxfTransform3& t, uint32_t insertLayer, int depth, RawEntity* taken)
    {
        // Entities drawn in their own object coordinate system.
        const bool plainSystem = raw.extrusion.x == 0 && raw.extrusion.y == 0 && raw.extrusion.z == 1;
        const DxfTransform3 local = plainSystem ? t : t.after(DxfTransform3::objectSystem(raw.extrusion));
        if (raw.kind == RawKind::Insert) {
            const uint32_t layer = insertLayer != kNoLayer && m_isLayerZero[raw.layer] ? insertLayer : raw.layer;
            return expandInsert(raw, local, layer, depth);
        }
        std::deque<DxfEntity>& target = targetOf(raw.layer, insertLayer);
        if (!charge(1)) {
            return false;
        }
        const size_t before = target.size();
        const char* leftOut = nullptr;
        switch (raw.kind) {
        case RawKind::Line: {
            if (!charge(2)) {
                return false;
            }
            // Points in space, seen from above.
            const DxfVec3 a = t.apply({raw.values[0], raw.values[1], raw.values[2]});
            const DxfVec3 b = t.apply({raw.values[3], raw.values[4], raw.values[5]});
            DxfEntity& shape = target.emplace_back();
            shape.vertices = {{a.x, a.y, a.z, 0}, {b.x, b.y, b.z, 0}};
            break;
        }
        case RawKind::Polyline: {
            if (raw.vertices.size() < 2) {
                leftOut = " (too few points)";
                break;
            }
            DxfEntity shape;
            shape.closed = raw.closed;
            shape.vertices = taken != nullptr ? std::move(taken->vertices) : raw.vertices;
            if (raw.worldVertices) {
                if (!charge(shape.vertices.size())) {
                    return false;
                }
                // Points in space, seen from above; no bulges.
                for (DxfVertex& v : shape.vertices) {
                    const DxfVec3 p = t.apply({v.x, v.y, v.z});
                    v = {p.x, p.y, p.z, 0};
                }
                target.push_back(std::move(shape));
            } else {
                // Charged before anything is made: a distorting transform
                // turns each bulge into Bezier spans.
                const DxfAffine2 plane = DxfAffine2::ofPlane(local, raw.elevation);
                const bool distorts = !plane.isSimilarity() &&
                                      std::any_of(shape.vertices.begin(), shape.vertices.end(),
                                                  [](const DxfVertex& v) { return v.bulge != 0; });
                if (!charge(shape.vertices.size() * (distorts ? kMaxPointsPerBulge : 1))) {
                    return false;
                }
                addTransformed(std::move(shape), plane, m_tolerance, target);
            }
            break;
        }
        case RawKind::Circle:
        case RawKind::Arc: {
            const DxfAffine2 plane = DxfAffine2::ofPlane(local, raw.values[2]);
            if (!charge(plane.isSimilarity() ? 1 : kMaxPointsPerBulge)) {
                return false;
            }
            DxfEntity shape;
            shape.kind = raw.kind == RawKind::Circle ? DxfEntityKind::Circle : DxfEntityKind::Arc;
            shape.centreX = raw.values[0];
            shape.centreY = raw.values[1];
            shape.centreZ = raw.values[2];
            shape.radius = raw.values[3];
            shape.startAngle = raw.values[4];
            shape.endAngle = raw.values[5];
            addTransformed(std::move(shape), plane, m_tolerance, target);
            break;
        }
        case RawKind::Ellipse:
        case RawKind::Spline: {
            // Their points are in the block's coordinates; the extrusion
            // only orients an ellipse's minor axis.
            DxfEntity curve;
            leftOut = raw.kind == RawKind::Ellipse ? ellipseCurve(raw, t, m_tolerance, curve)
                                                   : splineCurve(raw, t, m_tolerance, curve);
            // A Bezier span holds three points, a line span one.
            uint64_t points = 1;
            for (const DxfCurveSpan& span : curve.curve.spans) {
                points += span.bezier ? 3 : 1;
            }
            if (!charge(points)) {
                return false;
            }
            if (leftOut == nullptr) {
                target.push_back(std::move(curve));
            }
            break;
        }
        case RawKind::Insert:
            break;
        }
        if (target.size() > before && !withinRange(target.back())) {
            target.pop_back();
            leftOut = " (numbers out of range)";
        }
        if (leftOut != nullptr) {
            m_drawing.skipped.skip(std::string(kindName(raw.kind)) + leftOut);
        }
        return true;
    }

    Reader& m_reader;
    DxfDrawing& m_drawing;
    DxfReadWatch* m_watch;
    uint64_t m_budget;
    double m_tolerance;
    std::vector<bool> m_isLayerZero;  // by the reader's layer index
    std::vector<int> m_layerSlot;     // the drawing's layer of each, once known
    std::vector<const RawBlock*> m_open;  // the blocks being expanded or counted, outermost first
    std::map<const RawBlock*, BlockSummary> m_summaries;
    std::map<std::pair<const RawBlock*, int>, uint64_t> m_counts;  // by block and depth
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

namespace {

// Reads prepared bytes; owned (when given) holds them and is emptied once
// dxflib has read them, so their memory is back before the drawing is built.
bool readPreparedDxf(const std::string& preparedBytes, std::string* owned, DxfDrawing& drawing, std::string* error,
                     DxfReadWatch* watch, uint64_t expansionBudget, double tolerance)
{
    drawing = DxfDrawing{};
    const auto fail = [&](const char* why) {
        drawing = DxfDrawing{};
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
    GroupFindings findings = scanGroups(preparedBytes);
    DxfByteStream stream(preparedBytes, watch);
    Reader reader(findings, stream);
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
    if (owned != nullptr) {
        std::string().swap(*owned);
    }
    if (reader.layerTable.empty() && reader.modelSpace.entities.empty() && reader.modelSpace.report.isEmpty() &&
        reader.blocks.empty() && findings.unread.empty() && findings.paperSpace.isEmpty()) {
        return fail("The file holds no DXF drawing.");
    }
    for (auto& [name, report] : findings.unread) {
        if (name.empty()) {
            reader.modelSpace.report.merge(report);
        } else if (const auto block = reader.blocks.find(name); block != reader.blocks.end()) {
            block->second.report.merge(report);
        }
    }
    reader.modelSpace.reportedObjects = reader.modelSpace.report.skippedCount();
    for (auto& [name, block] : reader.blocks) {
        block.reportedObjects = block.report.skippedCount();
    }
    for (auto& [name, layer] : reader.layerTable) {
        DxfLayer& placed = drawing.layerNamed(name);
        placed.colour = layer.colour;
        placed.visible = layer.visible;
        placed.locked = layer.locked;
    }
    const std::string tooBig = "The drawing expands to more than " + withThousands(expansionBudget) +
                               " objects and points (its block inserts repeat their blocks), more than can be "
                               "imported.";
    Expander expander(reader, drawing, watch, expansionBudget,
                      tolerance > 0 && std::isfinite(tolerance) ? tolerance : kDxfDefaultTolerance);
    // Counted from the block tree first: a drawing that would run past the
    // budget is refused before anything of it is built.
    const uint64_t counted = expander.count();
    if (watch != nullptr) {
        watch->expansionCounted = counted;
    }
    if (counted > expansionBudget) {
        return fail(tooBig.c_str());
    }
    if (!expander.expandModel()) {
        if (watch != nullptr && watch->stop) {
            return fail("The import was cancelled.");
        }
        return fail(tooBig.c_str());
    }
    drawing.skipped.merge(findings.paperSpace);
    return true;
}

}  // namespace

bool ReadDxfFile(const std::filesystem::path& path, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch,
                 double tolerance)
{
    drawing = DxfDrawing{};
    std::string bytes;
    if (!ReadDxfBytes(path, bytes, nullptr, error)) {
        return false;
    }
    return readPreparedDxf(bytes, &bytes, drawing, error, watch, kDxfExpansionBudget, tolerance);
}

bool ReadDxfText(const std::string& preparedBytes, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch,
                 uint64_t expansionBudget, double tolerance)
{
    return readPreparedDxf(preparedBytes, nullptr, drawing, error, watch, expansionBudget, tolerance);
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
