#pragma once
// The drawing a toolpath was made from, held as its exact lines and arcs
// (never flattened), and the judge of a toolpath against it: each move the
// tool makes below the material's top, swept by the tool's disc at that
// depth (a V-bit's cone gives a smaller disc higher up), must keep off the
// material by the distance the judge allows; a pocket's floor must be cut
// wherever the tool fits. The judge reads the move block alone, so it
// trusts nothing of the engine that made it.

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "machining/composite_toolpath.h"
#include "machining/move_block.h"
#include "machining/tool.h"
#include "machining/toolpath.h"

namespace exact {

constexpr double kTwoPi = 6.283185307179586;

// A line (arc false) or an arc of the drawing: its ends, and for an arc its
// centre, radius, start angle and signed sweep (anticlockwise above 0).
struct Element {
    gePoint2 a;
    gePoint2 b;
    bool arc = false;
    gePoint2 centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double sweep = 0.0;
};

inline double pointToSegment(const gePoint2& p, const gePoint2& a, const gePoint2& b)
{
    const gePoint2 ab = b - a;
    const double lengthSquared = ab.x * ab.x + ab.y * ab.y;
    double t = lengthSquared > 0.0 ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + ab.x * t), p.y - (a.y + ab.y * t));
}

inline double cross(const gePoint2& o, const gePoint2& a, const gePoint2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

inline bool segmentsCross(const gePoint2& p, const gePoint2& q, const gePoint2& a, const gePoint2& b)
{
    const double d1 = cross(a, b, p), d2 = cross(a, b, q), d3 = cross(p, q, a), d4 = cross(p, q, b);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// Whether the direction from the arc's centre at this angle falls in its sweep.
inline bool inSweep(const Element& e, double angle)
{
    double from = e.sweep >= 0.0 ? angle - e.startAngle : e.startAngle - angle;
    from = std::fmod(from, kTwoPi);
    if (from < 0.0)
        from += kTwoPi;
    return from <= std::fabs(e.sweep);
}

inline double pointToElement(const gePoint2& p, const Element& e)
{
    if (!e.arc)
        return pointToSegment(p, e.a, e.b);
    const double fromCentre = std::hypot(p.x - e.centre.x, p.y - e.centre.y);
    if (fromCentre > 0.0 && inSweep(e, std::atan2(p.y - e.centre.y, p.x - e.centre.x)))
        return std::fabs(fromCentre - e.radius);
    return std::min(std::hypot(p.x - e.a.x, p.y - e.a.y), std::hypot(p.x - e.b.x, p.y - e.b.y));
}

// The least distance between the segment pq and the element.
inline double segmentToElement(const gePoint2& p, const gePoint2& q, const Element& e)
{
    if (!e.arc) {
        if (segmentsCross(p, q, e.a, e.b))
            return 0.0;
        return std::min({pointToSegment(p, e.a, e.b), pointToSegment(q, e.a, e.b), pointToSegment(e.a, p, q),
                         pointToSegment(e.b, p, q)});
    }
    double best = std::min({pointToElement(p, e), pointToElement(q, e), pointToSegment(e.a, p, q),
                            pointToSegment(e.b, p, q)});
    const gePoint2 d = q - p;
    const double lengthSquared = d.x * d.x + d.y * d.y;
    if (lengthSquared <= 0.0)
        return best;
    // Crossings of the circle inside the sweep touch the arc.
    const gePoint2 f = p - e.centre;
    const double b = f.x * d.x + f.y * d.y;
    const double c = f.x * f.x + f.y * f.y - e.radius * e.radius;
    const double discriminant = b * b - lengthSquared * c;
    if (discriminant >= 0.0) {
        const double root = std::sqrt(discriminant);
        for (const double t : {(-b - root) / lengthSquared, (-b + root) / lengthSquared}) {
            if (t >= 0.0 && t <= 1.0) {
                const gePoint2 x = p + d * t;
                if (inSweep(e, std::atan2(x.y - e.centre.y, x.x - e.centre.x)))
                    return 0.0;
            }
        }
    }
    // The segment's point nearest the centre, when it faces the arc.
    const double t = std::clamp(-b / lengthSquared, 0.0, 1.0);
    const gePoint2 foot = p + d * t;
    const double footDistance = std::hypot(foot.x - e.centre.x, foot.y - e.centre.y);
    if (footDistance > 0.0 && inSweep(e, std::atan2(foot.y - e.centre.y, foot.x - e.centre.x)))
        best = std::min(best, std::fabs(footDistance - e.radius));
    return best;
}

// The lines and arcs of a drawing, filed in a grid for the judge's queries.
class Drawing {
public:
    explicit Drawing(const vdContourGroup& group)
    {
        for (const vdContour* contour : group.GetContours()) {
            for (const vdSpan* span : contour->GetSpans()) {
                Element e;
                e.a = span->start.XY();
                e.b = span->end.XY();
                if (const auto* arc = dynamic_cast<const vdArcSpan*>(span); arc != nullptr && arc->bulge != 0.0) {
                    e.arc = true;
                    e.radius = arc->GetCentre(e.centre);
                    e.startAngle = std::atan2(e.a.y - e.centre.y, e.a.x - e.centre.x);
                    e.sweep = 4.0 * std::atan(arc->bulge);
                } else if (span->IsArcKind() || (!span->IsLineKind())) {
                    m_judgesEverySpan = false;
                }
                if (e.arc || !(e.a == e.b))
                    m_elements.push_back(e);
            }
        }
        for (const Element& e : m_elements) {
            const Box box = boxOf(e);
            m_minX = std::min(m_minX, box.minX);
            m_minY = std::min(m_minY, box.minY);
            m_maxX = std::max(m_maxX, box.maxX);
            m_maxY = std::max(m_maxY, box.maxY);
        }
        m_columns = std::max(1, int(std::ceil((m_maxX - m_minX) / kCell)) + 1);
        m_rows = std::max(1, int(std::ceil((m_maxY - m_minY) / kCell)) + 1);
        m_cells.resize(size_t(m_columns) * size_t(m_rows));
        for (size_t i = 0; i < m_elements.size(); ++i) {
            const Box box = boxOf(m_elements[i]);
            for (int row = rowOf(box.minY); row <= rowOf(box.maxY); ++row)
                for (int column = columnOf(box.minX); column <= columnOf(box.maxX); ++column)
                    m_cells[size_t(row) * size_t(m_columns) + size_t(column)].push_back(i);
        }
        m_seen.assign(m_elements.size(), 0);
    }

    // The least distance from the segment to the drawing, exact below reach
    // (at least reach when nothing is nearer).
    double DistanceToSegment(const gePoint2& p, const gePoint2& q, double reach) const
    {
        double best = reach;
        visit(std::min(p.x, q.x) - reach, std::min(p.y, q.y) - reach, std::max(p.x, q.x) + reach,
              std::max(p.y, q.y) + reach, [&](const Element& e) { best = std::min(best, segmentToElement(p, q, e)); });
        return best;
    }

    // Inside by the even-odd rule of all the drawing's closed outlines. The
    // ray runs a hair off the point's height, so it passes no vertex.
    bool Inside(const gePoint2& point) const
    {
        const double y = point.y + 1.2345678e-7;
        bool inside = false;
        visit(point.x, y, m_maxX + 1.0, y, [&](const Element& e) {
            if (!e.arc) {
                if ((e.a.y > y) != (e.b.y > y) && point.x < (e.b.x - e.a.x) * (y - e.a.y) / (e.b.y - e.a.y) + e.a.x)
                    inside = !inside;
                return;
            }
            const double dy = y - e.centre.y;
            if (std::fabs(dy) >= e.radius)
                return;
            const double dx = std::sqrt(e.radius * e.radius - dy * dy);
            for (const double x : {e.centre.x - dx, e.centre.x + dx}) {
                if (x > point.x && inSweep(e, std::atan2(dy, x - e.centre.x)))
                    inside = !inside;
            }
        });
        return inside;
    }

    // False when the drawing holds a span of another kind than lines and
    // arcs: the judge would not see it.
    bool JudgesEverySpan() const { return m_judgesEverySpan; }

    double MinX() const { return m_minX; }
    double MinY() const { return m_minY; }
    double MaxX() const { return m_maxX; }
    double MaxY() const { return m_maxY; }

private:
    static constexpr double kCell = 2.0;
    struct Box {
        double minX, minY, maxX, maxY;
    };

    static Box boxOf(const Element& e)
    {
        Box box{std::min(e.a.x, e.b.x), std::min(e.a.y, e.b.y), std::max(e.a.x, e.b.x), std::max(e.a.y, e.b.y)};
        if (e.arc) {
            for (int k = 0; k < 4; ++k) {
                const double angle = k * kTwoPi / 4;
                if (inSweep(e, angle)) {
                    const double x = e.centre.x + e.radius * std::cos(angle);
                    const double y = e.centre.y + e.radius * std::sin(angle);
                    box = {std::min(box.minX, x), std::min(box.minY, y), std::max(box.maxX, x), std::max(box.maxY, y)};
                }
            }
        }
        return box;
    }
    int columnOf(double x) const { return std::clamp(int(std::floor((x - m_minX) / kCell)), 0, m_columns - 1); }
    int rowOf(double y) const { return std::clamp(int(std::floor((y - m_minY) / kCell)), 0, m_rows - 1); }

    template <typename F>
    void visit(double x0, double y0, double x1, double y1, F&& f) const
    {
        if (x1 < m_minX || y1 < m_minY || x0 > m_maxX || y0 > m_maxY)
            return;
        ++m_stamp;
        for (int row = rowOf(y0); row <= rowOf(y1); ++row) {
            for (int column = columnOf(x0); column <= columnOf(x1); ++column) {
                for (size_t i : m_cells[size_t(row) * size_t(m_columns) + size_t(column)]) {
                    if (m_seen[i] == m_stamp)
                        continue;
                    m_seen[i] = m_stamp;
                    f(m_elements[i]);
                }
            }
        }
    }

    std::vector<Element> m_elements;
    bool m_judgesEverySpan = true;
    double m_minX = 1e300, m_minY = 1e300, m_maxX = -1e300, m_maxY = -1e300;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<std::vector<size_t>> m_cells;
    mutable std::vector<unsigned> m_seen;
    mutable unsigned m_stamp = 0;
};

// Which side of the drawing's outlines is material the tool must keep off.
enum class Material {
    Inside,   // the part (a profile outside)
    Outside,  // round a pocket, a hole, a profile inside
    Line,     // none: a profile on the line keeps its centre on the drawing
};

// The moves below the material's top (z 0), in the order a post without
// arcs receives them: every record of the default walk of every block.
struct Cut {
    gePoint3 from;
    gePoint3 to;
};

inline void appendCuts(const mcToolpath& toolpath, std::vector<Cut>& cuts)
{
    if (const auto* composite = dynamic_cast<const mcCompositeToolpath*>(&toolpath)) {
        for (int i = 0; i < composite->GetChildCount(); ++i)
            appendCuts(*composite->GetChild(i), cuts);
        return;
    }
    const std::vector<uint8_t>& block = toolpath.GetBlock();
    for (size_t at : mcWalkOffsets(block.data(), block.size(), {})) {
        const mcMoveRecord r = mcReadMoveRecord(block.data() + at);
        const bool moves = r.type == mcRecordRapid || r.type == mcRecordFeed || r.type == mcRecordPlunge ||
                           r.type == mcRecordRetract;
        if (moves && std::min(r.start.z, r.end.z) < -1e-4f)
            cuts.push_back({r.start.ToPoint3(), r.end.ToPoint3()});
    }
}

// How far the tool enters the material at worst, and where.
struct Entry {
    double depth = -1e300;
    std::string where;
};

// The tool's disc radius at a height below the material's top.
inline double discRadius(const mcTool& tool, double z)
{
    const double full = tool.GetSizeInUnits(utUnits::Millimetres);
    if (z >= 0.0)
        return 0.0;
    return std::min(full, double(tool.ProfileRadiusAtDepth(float(-z), utUnits::Millimetres)));
}

// The deepest entry of the tool into the material over every cut: a cut
// wholly in the material enters by the tool's radius and its distance in.
// On the line, the entry is the centre's distance from the drawing.
inline Entry DeepestEntry(const mcToolpath& toolpath, const mcTool& tool, const Drawing& drawing, Material material)
{
    std::vector<Cut> cuts;
    appendCuts(toolpath, cuts);
    Entry worst;
    // A sloped cut (a ramp, a 3D tab's side) is judged in pieces, each with
    // the disc of its deeper end.
    constexpr int kSlopePieces = 8;
    for (const Cut& cut : cuts) {
        const bool sloped = std::fabs(cut.from.z - cut.to.z) > 1e-4;
        const int pieces = sloped ? kSlopePieces : 1;
        for (int k = 0; k < pieces; ++k) {
            const gePoint3 a = cut.from + (cut.to - cut.from) * (double(k) / pieces);
            const gePoint3 b = cut.from + (cut.to - cut.from) * (double(k + 1) / pieces);
            const double radius = discRadius(tool, std::min(a.z, b.z));
            double depth = 0.0;
            if (material == Material::Line) {
                depth = drawing.DistanceToSegment(a.XY(), a.XY(), 1.0);
                depth = std::max(depth, drawing.DistanceToSegment(b.XY(), b.XY(), 1.0));
            } else {
                const double reach = radius + 1.0;
                const double distance = drawing.DistanceToSegment(a.XY(), b.XY(), reach);
                const gePoint2 middle = (a.XY() + b.XY()) * 0.5;
                const bool inMaterial = drawing.Inside(middle) == (material == Material::Inside);
                depth = distance <= 0.0 ? radius : inMaterial ? radius + distance : radius - distance;
            }
            if (depth > worst.depth) {
                std::ostringstream where;
                where << "cut (" << a.x << ", " << a.y << ", " << a.z << ") - (" << b.x << ", " << b.y << ", " << b.z
                      << ")";
                worst = {depth, where.str()};
            }
        }
    }
    return worst;
}

// The points of a pocket's floor (inside the drawing's outlines) within
// reach of a place where the tool fits (its disc margin clear of every wall
// and island) that no cut at the floor's depth passes over; sampled on a
// grid of the given step.
inline std::vector<gePoint2> UncutFloor(const mcToolpath& toolpath, double radius, double floorZ,
                                        const Drawing& drawing, double step, double margin)
{
    std::vector<Cut> cuts;
    appendCuts(toolpath, cuts);
    const double x0 = drawing.MinX(), y0 = drawing.MinY();
    const int columns = int(std::ceil((drawing.MaxX() - x0) / step)) + 1;
    const int rows = int(std::ceil((drawing.MaxY() - y0) / step)) + 1;
    const auto at = [&](int column, int row) { return gePoint2(x0 + column * step, y0 + row * step); };
    std::vector<char> mustCut(size_t(columns) * size_t(rows), 0);
    std::vector<char> cut(mustCut.size(), 0);
    const int span = int(std::ceil(radius / step)) + 1;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const gePoint2 centre = at(column, row);
            if (!drawing.Inside(centre) || drawing.DistanceToSegment(centre, centre, radius + margin) < radius + margin)
                continue;
            for (int r = std::max(0, row - span); r <= std::min(rows - 1, row + span); ++r)
                for (int c = std::max(0, column - span); c <= std::min(columns - 1, column + span); ++c)
                    if ((at(c, r) - centre).Length() <= radius - margin)
                        mustCut[size_t(r) * size_t(columns) + size_t(c)] = 1;
        }
    }
    for (const Cut& move : cuts) {
        if (std::fabs(move.from.z - floorZ) > 1e-3 || std::fabs(move.to.z - floorZ) > 1e-3)
            continue;
        const gePoint2 a = move.from.XY(), b = move.to.XY();
        const int c0 = std::max(0, int(std::floor((std::min(a.x, b.x) - radius - x0) / step)));
        const int c1 = std::min(columns - 1, int(std::ceil((std::max(a.x, b.x) + radius - x0) / step)));
        const int r0 = std::max(0, int(std::floor((std::min(a.y, b.y) - radius - y0) / step)));
        const int r1 = std::min(rows - 1, int(std::ceil((std::max(a.y, b.y) + radius - y0) / step)));
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (pointToSegment(at(c, r), a, b) <= radius)
                    cut[size_t(r) * size_t(columns) + size_t(c)] = 1;
    }
    std::vector<gePoint2> uncut;
    for (size_t i = 0; i < cut.size(); ++i)
        if (mustCut[i] && !cut[i])
            uncut.push_back(at(int(i % size_t(columns)), int(i / size_t(columns))));
    return uncut;
}

}  // namespace exact
