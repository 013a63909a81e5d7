/*
 * Combines the regions of two contour groups by union, difference, intersection or exclusive or.
 * Both groups are flattened to vertex rings, moved to integers about one shared origin, clipped,
 * and the resulting rings are rebuilt as closed contours of straight lines, so arcs and curves do
 * not survive. Refused input, a failed clip and an empty result all come back as null, while
 * coordinates out of range and the clipper's own exceptions leave as vrClipError.
 */
#include "offset/polygon_boolean.h"

#include <cmath>
#include <memory>
#include <vector>

#include <polyclipping/clipper.hpp>

#include "core/box2.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "offset/raster_tolerances.h"

namespace {

using Polygon = std::vector<std::vector<gePoint2>>;

// The flattened closed contours of a group, one vertex list each.
Polygon flattenClosedContours(const vdContourGroup& group, double tolerance)
{
    Polygon polygon;
    for (vdContour* contour : group.GetContours()) {
        // An open contour bounds no region, so it takes no part in the clip.
        if (contour == nullptr || !contour->IsClosed()) {
            continue;
        }
        std::vector<gePoint2> points;
        if (contour->Flatten(points, tolerance) > 0) {
            polygon.push_back(std::move(points));
        }
    }
    return polygon;
}

// Scales into the clipper's integers about an origin shared by both inputs,
// so coordinates stay small (the clipper's faster 64-bit range holds regions
// up to about 1000 units either side of it) and equal doubles give equal
// integers in every clip that uses the same origin.
class ClipperScaling {
public:
    explicit ClipperScaling(const gePoint2& origin) : m_origin(origin) {}

    ClipperLib::IntPoint toClipper(const gePoint2& point) const
    {
        const double x = (point.x - m_origin.x) * vrClipperScale;
        const double y = (point.y - m_origin.y) * vrClipperScale;
        // Tested before rounding, since llround has no defined result for values beyond its range;
        // written as a negated <= so that NaN is refused too.
        if (!(std::fabs(x) <= vrClipperMaxScaledCoordinate) || !(std::fabs(y) <= vrClipperMaxScaledCoordinate)) {
            throw vrClipError("vrPolygonBoolean - coordinate outside the clipper's range");
        }
        return {static_cast<ClipperLib::cInt>(std::llround(x)), static_cast<ClipperLib::cInt>(std::llround(y))};
    }

    gePoint2 fromClipper(const ClipperLib::IntPoint& point) const
    {
        return {static_cast<double>(point.X) / vrClipperScale + m_origin.x,
                static_cast<double>(point.Y) / vrClipperScale + m_origin.y};
    }

private:
    gePoint2 m_origin;
};

ClipperLib::Paths toPaths(const Polygon& polygon, const ClipperScaling& scaling)
{
    ClipperLib::Paths paths;
    paths.reserve(polygon.size());
    for (const auto& ring : polygon) {
        ClipperLib::Path path;
        path.reserve(ring.size());
        for (const gePoint2& point : ring) {
            path.push_back(scaling.toClipper(point));
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// False for an unknown operation, with clipType left as it was.
bool clipTypeOf(int operation, ClipperLib::ClipType& clipType)
{
    switch (operation) {
    case vrBooleanUnion: clipType = ClipperLib::ctUnion; return true;
    case vrBooleanDifference: clipType = ClipperLib::ctDifference; return true;
    case vrBooleanIntersection: clipType = ClipperLib::ctIntersection; return true;
    case vrBooleanExclusiveOr: clipType = ClipperLib::ctXor; return true;
    default: return false;
    }
}

}  // namespace

// The caller owns the returned group. Null does not tell refused input from a result with no area.
vdContourGroup* vrPolygonBoolean(const vdContourGroup* a, const vdContourGroup* b, int operation,
                                 double tolerance)
{
    ClipperLib::ClipType clipType = ClipperLib::ctIntersection;
    if (a == nullptr || b == nullptr || a->IsEmpty() || b->IsEmpty() || !(tolerance > 0.0) ||
        !clipTypeOf(operation, clipType)) {
        return nullptr;
    }
    // Either list may be empty here, when a group holds only open contours; the clip still runs,
    // so a union then gives the other group's region.
    const Polygon subject = flattenClosedContours(*a, tolerance);
    const Polygon clip = flattenClosedContours(*b, tolerance);

    // The origin comes from the first group only: the raster filler clips one
    // region against several rectangle sets and needs the same rounding in each.
    geBox2 box;
    for (const auto& ring : subject.empty() ? clip : subject) {
        for (const gePoint2& point : ring) {
            box.Extend(point);
        }
    }
    // Centring halves the largest coordinate: a box from 300 to 500 gives offsets of -100 to 100.
    // The second group may reach beyond this box, so its points can still be refused by toClipper.
    const ClipperScaling scaling(box.IsEmpty() ? gePoint2(0.0, 0.0) : box.Centre());

    ClipperLib::Clipper clipper;
    const ClipperLib::Paths subjectPaths = toPaths(subject, scaling);
    const ClipperLib::Paths clipPaths = toPaths(clip, scaling);
    ClipperLib::Paths solution;
    try {
        clipper.AddPaths(subjectPaths, ClipperLib::ptSubject, true);
        clipper.AddPaths(clipPaths, ClipperLib::ptClip, true);
        // Even-odd filling makes holes from nesting alone: a point inside an outline and its hole
        // is enclosed twice and counts as outside, whichever way the contours run.
        if (!clipper.Execute(clipType, solution, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd)) {
            return nullptr;
        }
    } catch (const ClipperLib::clipperException& error) {
        throw vrClipError(error.what());
    }

    auto result = std::make_unique<vdContourGroup>(true);
    for (const ClipperLib::Path& path : solution) {
        if (path.size() < 2) {
            continue;
        }
        auto contour = std::make_unique<vdContour>(-1, tolerance);
        const gePoint2 first = scaling.fromClipper(path.front());
        gePoint2 previous = first;
        bool built = true;
        // Runs one step past the last vertex to close the ring: with 4 points, i = 4 takes `first`
        // again, so the fourth line ends on exactly the starting coordinates.
        for (size_t i = 1; i <= path.size() && built; ++i) {
            const gePoint2 next = i < path.size() ? scaling.fromClipper(path[i]) : first;
            built = contour->AddLine2D(previous, next);
            previous = next;
        }
        // A ring that could not be built or shrank to a point is dropped alone; the others are
        // kept.
        if (built && !contour->IsEmpty() && !contour->IsPoint()) {
            result->AddContour(contour.release());
        }
    }
    if (result->IsEmpty()) {
        return nullptr;
    }
    return result.release();
}
