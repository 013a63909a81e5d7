/*
 * Receives a toolpath's moves one at a time and rebuilds contours from them. Begin opens a group,
 * OutputMove gathers cutting points into the current stroke, and a retract or a feed above the top
 * hands that stroke to flushStroke, which adds its contours to the group. In rectangle mode no
 * strokes are kept; only the box grows, and End turns it into a contour. TakeContours comes after
 * End and gives the group away.
 */
#include "machining/drovia_to_contours.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_operations.h"
#include "machining/tool.h"
#include "machining/toolpath.h"

BRANTOL_IMPLEMENT_ABSTRACT(mcDroviaToContours, mcToolpathOutput)

namespace {

// The narrowest side offset of an outline, so a stroke at the very top of the
// material still has an area.
constexpr double kMinimumStrokeRadius = 0.001;

bool withinTolerance(const gePoint3& a, const gePoint3& b, double tolerance)
{
    // Compares X and Y only, so a stroke that returns to its start at another depth still counts
    // as closed.
    return std::hypot(a.x - b.x, a.y - b.y) < tolerance;
}

// A contour through the points in order (repeats dropped), or null.
vdContour* lineContour(const std::vector<gePoint2>& points, double tolerance)
{
    auto contour = std::make_unique<vdContour>(0, tolerance);
    bool started = false;
    gePoint2 last;
    for (const gePoint2& p : points) {
        if (!started) {
            contour->MoveTo2D(p);
            // Only a point equal to the one just before it is dropped. A last point equal to the
            // first is kept, and that is what closes an outline.
            started = true;
        } else if (p.x != last.x || p.y != last.y) {
            contour->LineTo2D(p);
        }
        last = p;
    }
    // The caller takes ownership of the contour.
    return contour.release();
}

}  // namespace

mcDroviaToContours::mcDroviaToContours(const mcToolpath& toolpath, double topZ, double tolerance, bool joinEnds,
                                       bool rectangleMode)
    : m_tolerance(tolerance),
      m_topZ(topZ),
      m_units(utUnitsFromInMM(toolpath.GetPosData().unitsMm)),
      m_joinEnds(joinEnds),
      m_rectangleMode(rectangleMode),
      m_previousX(FLT_MAX),
      m_previousY(FLT_MAX),
      m_previousZ(FLT_MAX),
      m_previousA(FLT_MAX)
{
    if (toolpath.GetTool() != nullptr)
        m_tool = toolpath.GetTool()->Clone(m_units);
    // A missing tool does not stop the output: rectangle and polyline mode work without a cutter
    // width.
    m_failed = !m_tool;
}

mcDroviaToContours::~mcDroviaToContours() = default;

bool mcDroviaToContours::Supports(int) const { return false; }

bool mcDroviaToContours::Begin(mcToolpathOutputHeader& header, const mcToolpath*)
{
    // A group that has not been taken yet blocks a new start, so its contours cannot be lost.
    if (m_group)
        return false;
    m_group = std::make_unique<vdContourGroup>(true);
    m_header = &header;
    m_previousKind = 9;
    m_previousX = header.posData.homeX;
    m_previousY = header.posData.homeY;
    m_previousZ = header.posData.homeZ;
    m_previousA = header.posData.homeA;
    m_moveCount = 0;
    m_box = geBox2();
    m_stroke.clear();
    return true;
}

bool mcDroviaToContours::NextToolpath(mcToolpathOutputHeader&) { return false; }

bool mcDroviaToContours::OutputMove(const mcToolpathOutputMove& move, bool)
{
    const gePoint3 point{move.x, move.y, move.z};
    ++m_moveCount;
    switch (move.kind) {
    // A rapid neither widens the box nor ends a stroke.
    case mcMoveRapid:
        break;
    case mcMoveFeed:
        m_box.Extend(point.x, point.y);
        if (m_rectangleMode)
            break;
        // A feed exactly at the top still belongs to the stroke. One above it is not added, so the
        // stroke ends at its last point in the material.
        if (point.z <= m_topZ) {
            m_stroke.push_back(point);
        } else if (!m_stroke.empty()) {
            // The tool left the material: the stroke so far is done.
            const bool flushed = flushStroke();
            m_stroke.clear();
            if (!flushed)
                return false;
        }
        break;
    case mcMovePlunge:
        m_box.Extend(point.x, point.y);
        // The point is added whatever its Z; flushStroke later refuses a stroke that begins or
        // ends above the top.
        if (!m_rectangleMode)
            m_stroke.push_back(point);
        break;
    case mcMoveRetract:
        m_box.Extend(point.x, point.y);
        // A retract with no stroke (after a stroke ended above the top, or a
        // second retract) has nothing to flush and is no failure.
        if (!m_rectangleMode && !m_stroke.empty()) {
            const bool flushed = flushStroke();
            // Cleared before the result is looked at, so the points of a failed stroke cannot run
            // into the next one.
            m_stroke.clear();
            if (!flushed)
                return false;
        }
        break;
    default:
        return false;
    }
    m_previousX = float(move.x);
    m_previousY = float(move.y);
    m_previousZ = float(move.z);
    m_previousA = float(move.a);
    m_previousKind = move.kind;
    return true;
}

double mcDroviaToContours::radiusAtDepth(double depth) const
{
    if (!m_tool)
        return 0.0;
    return m_tool->ProfileRadiusAtHeight(float(depth), m_units);
}

bool mcDroviaToContours::flushStroke()
{
    if (!m_group || m_stroke.empty())
        return false;
    const gePoint3 first = m_stroke.front();
    const gePoint3 last = m_stroke.back();
    if (first.z > m_topZ || last.z > m_topZ)
        return false;
    const bool endsMeet = withinTolerance(first, last, m_tolerance);
    // This line is added besides the stroke's own contour, in polyline mode too, and before the
    // tool is needed.
    if (m_joinEnds && !endsMeet)
        m_group->AddContour(lineContour({{first.x, first.y}, {last.x, last.y}}, m_tolerance));
    // Unlike the outlines, the polyline keeps each point's Z.
    if (polylineMode) {
        auto contour = std::make_unique<vdContour>(0, m_tolerance);
        contour->MoveTo(first);
        for (size_t i = 1; i < m_stroke.size(); ++i) {
            if (!(m_stroke[i] == m_stroke[i - 1]))
                contour->LineTo(m_stroke[i]);
        }
        m_group->AddContour(contour.release());
        return true;
    }
    // Everything below needs the cutter's radius.
    if (m_failed)
        return false;
    if (endsMeet) {
        // The deeper end sets the size: with the top at 0 and ends at -2 and -3, the radius is
        // taken at depth 3. Points in between have no influence.
        const double radius = radiusAtDepth(m_topZ - std::min(first.z, last.z));
        vdContour* circle = vdCreateCircleContour(first.x, first.y, radius, m_tolerance, 0.0);
        if (circle == nullptr)
            return false;
        m_group->AddContour(circle);
        return true;
    }
    // An outline: both sides offset by the cutter's radius at each point's
    // depth, pointed at the ends along the stroke's overall direction.
    const double length = std::hypot(last.x - first.x, last.y - first.y);
    // The ends do not meet here, so the length is at least the tolerance and, with a positive
    // tolerance, not zero.
    const gePoint2 d{(last.x - first.x) / length, (last.y - first.y) / length};
    // The direction turned a quarter anticlockwise, which points to the left side. The same normal
    // serves the whole stroke, including its bends.
    const gePoint2 n{-d.y, d.x};
    // A point above the top counts as depth 0, and the minimum keeps the two sides apart where the
    // cutter has no width.
    auto r = [&](const gePoint3& p) { return std::max(radiusAtDepth(std::max(0.0, m_topZ - p.z)), kMinimumStrokeRadius); };
    // For a stroke from (0,0) to (10,0) with radius 2, the tips are (-2,0) and (12,0), the right
    // side lies at y = -2 and the left at y = 2.
    const gePoint2 start{first.x - r(first) * d.x, first.y - r(first) * d.y};
    const gePoint2 end{last.x + r(last) * d.x, last.y + r(last) * d.y};
    std::vector<gePoint2> left{start};
    std::vector<gePoint2> right{start};
    for (const gePoint3& p : m_stroke) {
        const double radius = r(p);
        left.push_back({p.x + radius * n.x, p.y + radius * n.y});
        right.push_back({p.x - radius * n.x, p.y - radius * n.y});
    }
    left.push_back(end);
    right.push_back(end);
    // The right side out to the far end, then the left side back.
    std::vector<gePoint2> outline = right;
    // The far tip is already the last point of the right side, so the reversed left side starts
    // one further on. It ends with the start tip, which closes the outline.
    outline.insert(outline.end(), left.rbegin() + 1, left.rend());
    m_group->AddContour(lineContour(outline, m_tolerance));
    return true;
}

bool mcDroviaToContours::End()
{
    m_tool.reset();
    // Without a cutting move the box is empty and no rectangle is added.
    if (m_rectangleMode && m_group && !m_box.IsEmpty()) {
        m_group->AddContour(lineContour({{m_box.minX, m_box.minY},
                                         {m_box.maxX, m_box.minY},
                                         {m_box.maxX, m_box.maxY},
                                         {m_box.minX, m_box.maxY},
                                         {m_box.minX, m_box.minY}},
                                        m_tolerance));
    }
    return true;
}

// Leaves the member null, so a second call returns null and Begin can open a new group.
std::unique_ptr<vdContourGroup> mcDroviaToContours::TakeContours() { return std::move(m_group); }
