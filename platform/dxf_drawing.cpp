#include "platform/dxf_drawing.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <dl_writer_ascii.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <system_error>

#include "platform/dxf_input.h"
#include "platform/text_encoding.h"

namespace {

// Nested inserts deeper than this are left out.
constexpr int kMaxInsertDepth = 16;
// One budget for all the work block expansion does: each insert placement,
// each object made or skipped and each of their points costs one. A few
// hundred bytes of nested arrayed inserts can ask for billions; a drawing
// that expands past this is refused, not built. A real drawing of a million
// lines costs three million.
constexpr uint64_t kExpansionBudget = 8'000'000;
// The most points a bulge of a polyline becomes when a distorting transform
// flattens it (a full turn at the relative flattening below).
constexpr uint64_t kMaxPointsPerBulge = 224;
// Flattening of ellipses and splines, relative to the curve's size.
constexpr double kRelativeFlattening = 1e-4;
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

// x' = a x + b y + e, y' = c x + d y + f.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    DxfPathPoint apply(double x, double y) const { return {a * x + b * y + e, c * x + d * y + f}; }
    double det() const { return a * d - b * c; }
    // Keeps circles circles: orthogonal columns of equal length.
    bool isSimilarity() const
    {
        const double l1 = std::hypot(a, c), l2 = std::hypot(b, d);
        const double scale = std::max(l1, l2);
        return scale > 0 && std::fabs(l1 - l2) <= 1e-12 * scale && std::fabs(a * b + c * d) <= 1e-12 * scale * scale;
    }
    double scale() const { return std::hypot(a, c); }
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }

    // this after other: first other, then this.
    Affine after(const Affine& o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, a * o.e + b * o.f + e,
                c * o.e + d * o.f + f};
    }
    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine rotateDegrees(double degrees)
    {
        const double r = degrees * std::numbers::pi / 180;
        return {std::cos(r), -std::sin(r), std::sin(r), std::cos(r), 0, 0};
    }
    static Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

enum class RawKind { Polyline, Circle, Arc, Ellipse, Spline, Insert, Skipped };

struct RawEntity {
    RawKind kind = RawKind::Polyline;
    std::string layer;
    bool mirroredOcs = false;  // extrusion (0, 0, -1): the object's x runs the other way
    DxfEntity shape;           // polyline, circle, arc
    // Ellipse.
    double cx = 0, cy = 0, mx = 0, my = 0, ratio = 1, angle1 = 0, angle2 = 0;
    // Spline.
    int degree = 3;
    bool splineClosed = false;
    std::vector<std::array<double, 3>> control;  // x, y, weight
    std::vector<double> knots;
    std::vector<DxfPathPoint> fit;
    // Insert: the block's name; skipped: the DXF kind.
    std::string block;
    double ix = 0, iy = 0, sx = 1, sy = 1, angle = 0, colSp = 0, rowSp = 0;
    int cols = 1, rows = 1;
};

struct RawBlock {
    double baseX = 0, baseY = 0;
    std::vector<RawEntity> entities;
};

DxfPathPoint ellipsePoint(const RawEntity& e, double t)
{
    // Minor axis: the major axis turned a quarter anticlockwise, times the ratio.
    const double nx = -e.my * e.ratio, ny = e.mx * e.ratio;
    return {e.cx + e.mx * std::cos(t) + nx * std::sin(t), e.cy + e.my * std::cos(t) + ny * std::sin(t)};
}

std::vector<DxfPathPoint> flattenEllipse(const RawEntity& e)
{
    double sweep = e.angle2 - e.angle1;
    while (sweep <= 0) {
        sweep += 2 * std::numbers::pi;
    }
    sweep = std::min(sweep, 2 * std::numbers::pi);
    const double major = std::hypot(e.mx, e.my);
    std::vector<DxfPathPoint> points;
    if (!(major > 0) || !std::isfinite(major)) {
        return points;
    }
    // The step that keeps the chord within the tolerance on the major circle.
    const double step = 2 * std::acos(std::clamp(1 - kRelativeFlattening, -1.0, 1.0));
    const int count = std::clamp(static_cast<int>(std::ceil(sweep / step)), 8, kMaxCurvePoints);
    const bool full = std::fabs(sweep - 2 * std::numbers::pi) < 1e-12;
    for (int i = 0; i <= count; ++i) {
        points.push_back(ellipsePoint(e, e.angle1 + sweep * i / count));
    }
    if (full) {
        points.back() = points.front();
    }
    return points;
}

// de Boor's evaluation of a (rational) B-spline at u in [knots[degree], knots[n]].
DxfPathPoint splinePoint(const RawEntity& s, double u)
{
    const int p = s.degree;
    const int n = static_cast<int>(s.control.size());
    int k = p;
    while (k < n - 1 && u >= s.knots[static_cast<size_t>(k + 1)]) {
        ++k;
    }
    std::vector<std::array<double, 3>> d(static_cast<size_t>(p + 1));
    for (int j = 0; j <= p; ++j) {
        const auto& c = s.control[static_cast<size_t>(j + k - p)];
        d[static_cast<size_t>(j)] = {c[0] * c[2], c[1] * c[2], c[2]};
    }
    for (int r = 1; r <= p; ++r) {
        for (int j = p; j >= r; --j) {
            const double left = s.knots[static_cast<size_t>(j + k - p)];
            const double right = s.knots[static_cast<size_t>(j + 1 + k - r)];
            const double alpha = right == left ? 0.0 : (u - left) / (right - left);
            for (int m = 0; m < 3; ++m) {
                d[static_cast<size_t>(j)][m] =
                    (1 - alpha) * d[static_cast<size_t>(j - 1)][m] + alpha * d[static_cast<size_t>(j)][m];
            }
        }
    }
    const auto& r = d[static_cast<size_t>(p)];
    return r[2] == 0 ? DxfPathPoint{r[0], r[1]} : DxfPathPoint{r[0] / r[2], r[1] / r[2]};
}

std::vector<DxfPathPoint> flattenSpline(const RawEntity& s)
{
    const size_t n = s.control.size();
    const bool usable = s.degree >= 1 && s.degree <= 11 && n > static_cast<size_t>(s.degree) &&
                        s.knots.size() == n + static_cast<size_t>(s.degree) + 1 &&
                        std::is_sorted(s.knots.begin(), s.knots.end()) &&
                        std::all_of(s.control.begin(), s.control.end(), [](const auto& c) { return c[2] > 0; });
    std::vector<DxfPathPoint> points;
    if (!usable) {
        // Without a sound knot vector: the fit points, else the control polygon.
        if (!s.fit.empty()) {
            return s.fit;
        }
        for (const auto& c : s.control) {
            points.push_back({c[0], c[1]});
        }
        return points;
    }
    const double u0 = s.knots[static_cast<size_t>(s.degree)];
    const double u1 = s.knots[n];
    const int spans = std::max(1, static_cast<int>(n) - s.degree);
    const int count = std::clamp(spans * 16, 16, kMaxCurvePoints);
    for (int i = 0; i <= count; ++i) {
        points.push_back(splinePoint(s, u0 + (u1 - u0) * i / count));
    }
    return points;
}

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
        m_open = nullptr;
    }
    void endBlock() override
    {
        m_current = &modelSpace;
        m_open = nullptr;
    }

    void addLine(const DL_LineData& data) override
    {
        RawEntity& e = begin(RawKind::Polyline, false);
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
        RawEntity& e = begin(RawKind::Polyline, true);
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
        RawEntity& e = begin(RawKind::Circle, true);
        e.shape.kind = DxfEntityKind::Circle;
        e.shape.centreX = data.cx;
        e.shape.centreY = data.cy;
        e.shape.centreZ = data.cz;
        e.shape.radius = data.radius;
        m_open = nullptr;
    }
    void addArc(const DL_ArcData& data) override
    {
        RawEntity& e = begin(RawKind::Arc, true);
        e.shape.kind = DxfEntityKind::Arc;
        e.shape.centreX = data.cx;
        e.shape.centreY = data.cy;
        e.shape.centreZ = data.cz;
        e.shape.radius = data.radius;
        e.shape.startAngle = data.angle1;
        e.shape.endAngle = data.angle2;
        m_open = nullptr;
    }
    void addEllipse(const DL_EllipseData& data) override
    {
        RawEntity& e = begin(RawKind::Ellipse, false);
        e.cx = data.cx;
        e.cy = data.cy;
        e.mx = data.mx;
        e.my = data.my;
        e.ratio = data.ratio;
        e.angle1 = data.angle1;
        e.angle2 = data.angle2;
        m_open = nullptr;
    }
    void addSpline(const DL_SplineData& data) override
    {
        RawEntity& e = begin(RawKind::Spline, false);
        e.degree = static_cast<int>(data.degree);
        e.splineClosed = (data.flags & 1) != 0;
        m_open = &e;
    }
    void addControlPoint(const DL_ControlPointData& data) override
    {
        if (m_open != nullptr && m_open->kind == RawKind::Spline) {
            m_open->control.push_back({data.x, data.y, data.w});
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
            m_open->fit.push_back({data.x, data.y});
        }
    }
    void addInsert(const DL_InsertData& data) override
    {
        RawEntity& e = begin(RawKind::Insert, false);
        e.block = data.name;
        e.ix = data.ipx;
        e.iy = data.ipy;
        e.sx = data.sx == 0 ? 1 : data.sx;
        e.sy = data.sy == 0 ? 1 : data.sy;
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
    RawEntity& begin(RawKind kind, bool usesOcs)
    {
        RawEntity e;
        e.kind = kind;
        e.layer = getAttributes().getLayer();
        if (usesOcs && getExtrusion() != nullptr) {
            const double* direction = getExtrusion()->getDirection();
            e.mirroredOcs = direction != nullptr && direction[2] < 0;
        }
        m_current->entities.push_back(std::move(e));
        return m_current->entities.back();
    }

    void skipEntity(const char* kind)
    {
        RawEntity& e = begin(RawKind::Skipped, false);
        e.block = kind;
        m_open = nullptr;
    }

    RawBlock* m_current = &modelSpace;
    RawEntity* m_open = nullptr;
    bool m_skipVertices = false;
};

// The entity moved by a transform; a transform that is no similarity
// flattens what it would distort (bulges, circles) into points.
void addTransformed(DxfEntity shape, const Affine& t, std::vector<DxfEntity>& out)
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
            std::vector<DxfVertex> flat;
            const size_t n = shape.vertices.size();
            for (size_t i = 0; i < n; ++i) {
                const DxfVertex& v = shape.vertices[i];
                flat.push_back({v.x, v.y, v.z, 0});
                const bool last = i + 1 == n;
                if (v.bulge == 0 || (last && !shape.closed)) {
                    continue;
                }
                const DxfVertex& w = shape.vertices[last ? 0 : i + 1];
                // The arc's centre and angles from its chord and bulge.
                const double theta = 4 * std::atan(v.bulge);
                const double chord = std::hypot(w.x - v.x, w.y - v.y);
                if (chord == 0) {
                    continue;
                }
                const double radius = chord / (2 * std::sin(std::fabs(theta) / 2));
                const double mx = (v.x + w.x) / 2, my = (v.y + w.y) / 2;
                const double h = radius * std::cos(theta / 2) * (v.bulge > 0 ? 1 : -1);
                const double cx = mx - h * (w.y - v.y) / chord, cy = my + h * (w.x - v.x) / chord;
                const double a0 = std::atan2(v.y - cy, v.x - cx) * 180 / std::numbers::pi;
                const double sweep = theta * 180 / std::numbers::pi;
                std::vector<DxfPathPoint> pts = v.bulge > 0
                                                    ? DxfFlattenArc(cx, cy, radius, a0, a0 + sweep, radius * kRelativeFlattening)
                                                    : DxfFlattenArc(cx, cy, radius, a0 + sweep, a0, radius * kRelativeFlattening);
                if (v.bulge < 0) {
                    std::reverse(pts.begin(), pts.end());
                }
                for (size_t k = 1; k + 1 < pts.size(); ++k) {
                    flat.push_back({pts[k].x, pts[k].y, v.z, 0});
                }
            }
            shape.vertices = std::move(flat);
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
        if (!similar) {
            DxfEntity path;
            path.kind = DxfEntityKind::Path;
            const bool circle = shape.kind == DxfEntityKind::Circle;
            std::vector<DxfPathPoint> pts =
                DxfFlattenArc(shape.centreX, shape.centreY, shape.radius, circle ? 0 : shape.startAngle,
                              circle ? 360 : shape.endAngle, shape.radius * kRelativeFlattening);
            for (DxfPathPoint& p : pts) {
                p = t.apply(p.x, p.y);
            }
            path.paths.push_back(std::move(pts));
            out.push_back(std::move(path));
            return;
        }
        const DxfPathPoint c = t.apply(shape.centreX, shape.centreY);
        const auto angleOf = [&](double degrees) {
            const double r = degrees * std::numbers::pi / 180;
            const DxfPathPoint p = t.apply(shape.centreX + std::cos(r), shape.centreY + std::sin(r));
            return std::atan2(p.y - c.y, p.x - c.x) * 180 / std::numbers::pi;
        };
        if (shape.kind == DxfEntityKind::Arc) {
            const double start = angleOf(shape.startAngle), end = angleOf(shape.endAngle);
            shape.startAngle = flips ? end : start;
            shape.endAngle = flips ? start : end;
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
    }
    out.push_back(std::move(shape));
}

class Expander {
public:
    Expander(Reader& reader, DxfDrawing& drawing, const DxfReadWatch* watch)
        : m_reader(reader), m_drawing(drawing), m_watch(watch)
    {
    }

    // False when the expansion ran past its budget.
    bool expand(const RawBlock& block, const Affine& t, const std::string& insertLayer, int depth)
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
        return m_spent <= kExpansionBudget && (m_watch == nullptr || !m_watch->stop);
    }

    bool expandOpen(const RawBlock& block, const Affine& t, const std::string& insertLayer, int depth)
    {
        for (const RawEntity& raw : block.entities) {
            // Block members on layer "0" take the layer of their insert.
            std::string layer = raw.layer.empty() ? "0" : raw.layer;
            if (!insertLayer.empty() && layer == "0") {
                layer = insertLayer;
            }
            Affine local = t;
            if (raw.mirroredOcs) {
                local = t.after(Affine::scaling(-1, 1));
            }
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
                if (placements > kExpansionBudget || !charge(placements)) {
                    m_spent = kExpansionBudget + 1;
                    return false;
                }
                for (int row = 0; row < raw.rows; ++row) {
                    for (int col = 0; col < raw.cols; ++col) {
                        const Affine rotate = Affine::rotateDegrees(raw.angle);
                        const DxfPathPoint offset = rotate.apply(col * raw.colSp, row * raw.rowSp);
                        const Affine place = Affine::translate(raw.ix + offset.x, raw.iy + offset.y)
                                                 .after(rotate)
                                                 .after(Affine::scaling(raw.sx, raw.sy))
                                                 .after(Affine::translate(-inner.baseX, -inner.baseY));
                        if (!expand(inner, t.after(place), layer, depth + 1)) {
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
            switch (raw.kind) {
            case RawKind::Polyline:
                if (raw.shape.vertices.size() >= 2) {
                    // Charged before the copy: a distorting transform turns
                    // each bulge into points.
                    const bool distorts = !local.isSimilarity() &&
                                          std::any_of(raw.shape.vertices.begin(), raw.shape.vertices.end(),
                                                      [](const DxfVertex& v) { return v.bulge != 0; });
                    if (!charge(raw.shape.vertices.size() * (distorts ? kMaxPointsPerBulge : 1))) {
                        return false;
                    }
                    addTransformed(raw.shape, local, target);
                }
                break;
            case RawKind::Circle:
            case RawKind::Arc:
                if (raw.shape.radius > 0 && std::isfinite(raw.shape.radius)) {
                    if (!charge(local.isSimilarity() ? 1 : kMaxPointsPerBulge)) {
                        return false;
                    }
                    addTransformed(raw.shape, local, target);
                }
                break;
            case RawKind::Ellipse:
            case RawKind::Spline: {
                DxfEntity path;
                path.kind = DxfEntityKind::Path;
                std::vector<DxfPathPoint> points = raw.kind == RawKind::Ellipse ? flattenEllipse(raw) : flattenSpline(raw);
                if (!charge(points.size())) {
                    return false;
                }
                if (points.size() >= 2) {
                    if (raw.kind == RawKind::Spline && raw.splineClosed &&
                        (points.front().x != points.back().x || points.front().y != points.back().y)) {
                        points.push_back(points.front());
                    }
                    path.paths.push_back(std::move(points));
                    addTransformed(std::move(path), local, target);
                }
                break;
            }
            case RawKind::Insert:
            case RawKind::Skipped:
                break;
            }
        }
        return true;
    }

    Reader& m_reader;
    DxfDrawing& m_drawing;
    const DxfReadWatch* m_watch;
    std::vector<const RawBlock*> m_open;  // the blocks being expanded, outermost first
    uint64_t m_spent = 0;
};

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

std::vector<DxfPathPoint> DxfFlattenArc(double cx, double cy, double radius, double startDegrees, double endDegrees,
                                        double tolerance)
{
    double sweep = endDegrees - startDegrees;
    while (sweep <= 0) {
        sweep += 360;
    }
    sweep = std::min(sweep, 360.0);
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

bool ReadDxfFile(const std::filesystem::path& path, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch)
{
    drawing = DxfDrawing{};
    std::string bytes;
    if (!ReadDxfBytes(path, bytes, nullptr, error)) {
        return false;
    }
    return ReadDxfText(bytes, drawing, error, watch);
}

bool ReadDxfText(const std::string& preparedBytes, DxfDrawing& drawing, std::string* error, DxfReadWatch* watch)
{
    drawing = DxfDrawing{};
    const auto fail = [&](const char* why) {
        drawing = DxfDrawing{};
        if (error != nullptr) {
            *error = why;
        }
        return false;
    };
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
    if (reader.layerTable.empty() && reader.modelSpace.entities.empty() && reader.blocks.empty()) {
        return fail("The file holds no DXF drawing.");
    }
    for (auto& [name, layer] : reader.layerTable) {
        DxfLayer& placed = drawing.layerNamed(name);
        placed.colour = layer.colour;
        placed.visible = layer.visible;
        placed.locked = layer.locked;
    }
    Expander expander(reader, drawing, watch);
    if (!expander.expand(reader.modelSpace, Affine{}, {}, 0)) {
        if (watch != nullptr && watch->stop) {
            return fail("The import was cancelled.");
        }
        return fail("The drawing expands to more than 8,000,000 objects and points (its block inserts repeat "
                    "their blocks), more than can be imported.");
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
