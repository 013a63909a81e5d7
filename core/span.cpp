/*
 * Holds what a span does unless its kind overrides it, and helpers for the kinds to build on.
 * GetLength, AppendPoints and VisitPoints all run on the virtual ForEachPoint, so a kind that
 * supplies its own walk gets them from here. The base walk reports nothing and returns false.
 * Callbacks are plain functions, so their state travels through the user pointer.
 */
#include "core/span.h"

#include <cstdio>
#include <cstdlib>

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdSpan, PersistentObject, 1)

void vdSpanListFault(const char* what)
{
    std::fprintf(stderr, "span list: %s\n", what);
    std::abort();
}

void vdSpan::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t{2} << int32_t{type} << start.x << start.y << start.z << end.x << end.y << end.z;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version == 1) {
        throw TextException("vdSpan::Serialize - unsupported version");
    }
    // Versions 0 and 2 share the layout; anything else is not ours.
    if (version != 0 && version != 2) {
        throwWrongVersion("vdSpan::Serialize");
    }
    int32_t code = 0;
    archive >> code >> start.x >> start.y >> start.z >> end.x >> end.y >> end.z;
    type = code;
}

std::unique_ptr<vdSpan> vdSpan::Clone() const
{
    // The null result is how splitAtEnd learns that no piece could be made.
    if (type != vdSpanPoint) {
        return nullptr;
    }
    return std::make_unique<vdSpan>(start, end, type);
}

bool vdSpan::SplitAt(double, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    first.reset();
    second.reset();
    return false;
}

// True or false is final for a t at or past an end; nullopt tells the caller to cut the span
// itself. For a point span, t = 0 leaves first null, makes second a clone and gives true.
std::optional<bool> vdSpan::splitAtEnd(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    first.reset();
    second.reset();
    if (t <= 0.0) {
        second = Clone();
        return second != nullptr;
    }
    if (t >= 1.0) {
        first = Clone();
        return first != nullptr;
    }
    return std::nullopt;
}

bool vdSpan::ForEachPoint(vdPointCallback, void*, bool, double) const
{
    return false;
}

bool vdSpan::Reverse()
{
    std::swap(start, end);
    return true;
}

double vdSpan::GetLength(double tolerance) const
{
    if (tolerance <= 0.0) {
        tolerance = vdDefaultLengthTolerance;
    }
    if (type == vdSpanPoint) {
        return 0.0;
    }
    struct Walk {
        gePoint2 previous;
        bool hasPrevious = false;
        double length = 0.0;
    } walk;
    const bool completed = ForEachPoint(
        [](const gePoint3& point, int, const vdSpan*, int, void* user) {
            auto& w = *static_cast<Walk*>(user);
            if (w.hasPrevious) {
                w.length += (point.XY() - w.previous).Length();
            }
            w.previous = point.XY();
            w.hasPrevious = true;
            return true;
        },
        &walk, false, tolerance);
    // The callback above never stops the walk, so false means the walk itself refused, and any
    // partial sum is dropped.
    return completed ? walk.length : 0.0;
}

bool vdSpan::Transform(const geMatrix3& matrix)
{
    SetStart2D(matrix * start.XY());
    SetEnd2D(matrix * end.XY());
    return true;
}

double vdSpan::GetDistance(const gePoint2&, double*, gePoint2*, double) const
{
    // t and closest are left as they were, so a caller must not read them after this answer.
    return geUnset;
}

gePoint2 vdSpan::PointAt(double, double) const
{
    return {};
}

void vdSpan::SetStart2D(const gePoint2& point)
{
    start.x = point.x;
    start.y = point.y;
}

// Moves one end only: a point span keeps its ends equal only if the other end is set to match.
void vdSpan::SetStart(const gePoint3& point)
{
    start = point;
}

void vdSpan::SetEnd2D(const gePoint2& point)
{
    end.x = point.x;
    end.y = point.y;
}

void vdSpan::SetEnd(const gePoint3& point)
{
    end = point;
}

int vdSpan::GetCurveKind() const
{
    return 0;
}

gePoint2 vdSpan::GetControlPoint(int) const
{
    return {};
}

bool vdSpan::SetControlPoint(int, const gePoint2&)
{
    return false;
}

bool vdSpan::IsBezier(int) const
{
    return false;
}

gePoint2 vdSpan::GetStartTangent(bool) const
{
    return {};
}

gePoint2 vdSpan::GetEndTangent(bool) const
{
    return {};
}

int vdSpan::GetMidSnapCount() const
{
    return 1;
}

bool vdSpan::GetMidSnapPoint(int, double tolerance, vdSnapPoint& snap) const
{
    // PointAt is virtual, so a kind that overrides it gets its own middle here. This is the middle
    // of the parameter range, whatever index was asked for.
    const gePoint2 middle = PointAt(0.5, tolerance);
    snap.kind = vdSnapMidPoint;
    snap.x = middle.x;
    snap.y = middle.y;
    return true;
}

int vdSpan::AppendPoints(std::vector<gePoint2>& points, double tolerance, bool includeFirst) const
{
    // Straight through ForEachPoint: a std::function call per point would be
    // most of a short arc's cost (toolpaths flatten every arc this way).
    struct Sink {
        std::vector<gePoint2>* points;
        bool includeFirst;
    } sink{&points, includeFirst};
    const size_t before = points.size();
    ForEachPoint(
        [](const gePoint3& point, int position, const vdSpan*, int, void* user) {
            Sink* const into = static_cast<Sink*>(user);
            // Leaving out the first point joins spans without a doubled corner: A to B with it
            // gives A, B, then B to C without it adds only C.
            if (position != vdPositionFirst || into->includeFirst) {
                into->points->push_back(point.XY());
            }
            return true;
        },
        &sink, false, tolerance);
    return static_cast<int>(points.size() - before);
}

bool vdSpan::VisitPoints(const vdPointVisitor& visitor, bool endsOnly, double tolerance) const
{
    return ForEachPoint(
        [](const gePoint3& point, int position, const vdSpan* span, int kind, void* user) {
            return (*static_cast<const vdPointVisitor*>(user))(point, position, *span, kind);
        },
        const_cast<vdPointVisitor*>(&visitor), endsOnly, tolerance);
}

double vdSpan::lineDistance(const gePoint2& point, double* t, gePoint2* closest) const
{
    const gePoint2 d = end.XY() - start.XY();
    const gePoint2 w = point - start.XY();
    const double along = geDot(w, d);
    const double lengthSquared = d.LengthSquared();
    double u = 0.0;
    // Keeps the nearest point on the segment. From (0, 0) to (10, 0), the point (3, 4) has along
    // 30 and lengthSquared 100, so u is 0.3, nearest is (3, 0) and the result is 16. A span of no
    // length has along 0 and stops at the first branch, so zero is never divided by.
    if (along <= 0.0) {
        u = 0.0;
    } else if (along >= lengthSquared) {
        u = 1.0;
    } else {
        u = along / lengthSquared;
    }
    const gePoint2 nearest = start.XY() + d * u;
    if (t != nullptr) {
        *t = u;
    }
    if (closest != nullptr) {
        *closest = nearest;
    }
    return (point - nearest).LengthSquared();
}

gePoint2 vdSpan::lineTangent(bool normalise) const
{
    gePoint2 direction = end.XY() - start.XY();
    if (direction.LengthSquared() < geDegenerateTangentSquared) {
        return {1.0, 0.0};
    }
    // Without this the result keeps the chord's length: (0, 0) to (3, 4) gives (3, 4) rather than
    // (0.6, 0.8).
    if (normalise) {
        direction.Normalise();
    }
    return direction;
}

bool vdSpan::reportEnds(vdPointCallback callback, void* user, int kind) const
{
    if (!callback(start, vdPositionFirst, this, kind, user)) {
        return false;
    }
    // A false from the callback on this last point also makes the walk count as stopped, though
    // both ends were reported.
    return callback(end, vdPositionLast, this, kind, user);
}
