/*
 * Keeps a cubic Bezier span as its two ends and two controls, and builds a temporary curve from
 * them for evaluating, splitting, flattening and nearest-point search. The constructor, reading
 * from an archive and SetControlPoint finish with FixControls, so that the end tangents, taken
 * straight from the controls, have a direction on an open curve. Flattening reports the start
 * itself, then hands the curve to a recursive halving that passes points to the caller's callback
 * until it returns false.
 */
#include "core/bezier_span.h"

#include <cmath>

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdBezierSpan, vdSpan, 1)

namespace {

bool isFinite(const gePoint2& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y);
}

// A direction too short to trust becomes the unit x axis, which also keeps Normalise away from a
// zero length. Without normalising, the result is the plain control-to-end difference, a third of
// the curve's derivative there.
gePoint2 tangentOf(gePoint2 direction, bool normalise)
{
    if (direction.LengthSquared() < geDegenerateTangentSquared) {
        return {1.0, 0.0};
    }
    if (normalise) {
        direction.Normalise();
    }
    return direction;
}

struct FlattenWalk {
    const vdBezierSpan* span;
    vdPointCallback callback;
    void* user;
    double squaredTolerance;
};

// Reports just the last point of a flat piece, since its first was reported by the piece before or
// by ForEachPoint. The depth is raised before the test, so a start at 0 with a limit of ten allows
// ten halvings, 1024 pieces.
bool flattenPiece(const FlattenWalk& walk, const geCubicBezier& piece, int depth)
{
    ++depth;
    if (depth > vdBezierFlattenDepth || piece.Flatness(walk.squaredTolerance) < walk.squaredTolerance) {
        const gePoint2& last = piece.p[3];
        const gePoint3& end = walk.span->end;
        // The exact comparison relies on halving handing the curve's last control point down
        // unchanged.
        const int position = last.x == end.x && last.y == end.y ? vdPositionLast : vdPositionInterior;
        return walk.callback({last, end.z}, position, walk.span, vdSpanLine, walk.user);
    }
    geCubicBezier left, right;
    piece.Bisect(left, right);
    // Left before right keeps the points in curve order; a false from the callback skips the
    // remaining pieces.
    return flattenPiece(walk, left, depth) && flattenPiece(walk, right, depth);
}

}  // namespace

vdBezierSpan::vdBezierSpan(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& firstControl,
                           const gePoint2& secondControl)
    : vdSpan(startPoint, endPoint, vdSpanBezier), control1(firstControl), control2(secondControl)
{
    FixControls();
}

void vdBezierSpan::FixControls()
{
    const bool closed = start.IsWithin(end, vdBezierCoincidentDistance);
    const gePoint2 chord = end.XY() - start.XY();
    // Non-finite controls are replaced first, so the coincidence tests below work on numbers. With
    // ends (0,0) and (10,0), missing controls become (3,0) and (7,0); controls lying on their ends
    // become (0.1,0) and (9.9,0).
    if (!isFinite(control1)) {
        control1 = closed ? start.XY() : start.XY() + chord * vdBezierMissingControlShare;
    }
    if (!isFinite(control2)) {
        control2 = closed ? end.XY() : end.XY() - chord * vdBezierMissingControlShare;
    }
    if (!closed && control1.IsWithin(start.XY(), vdBezierCoincidentDistance)) {
        control1 = start.XY() + chord * vdBezierCoincidentControlShare;
    }
    if (!closed && control2.IsWithin(end.XY(), vdBezierCoincidentDistance)) {
        control2 = end.XY() - chord * vdBezierCoincidentControlShare;
    }
}

void vdBezierSpan::Serialize(Archive& archive)
{
    vdSpan::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t{1} << control1.x << control1.y << control2.x << control2.y;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("vdArcSpan::Serialize");
    }
    archive >> control1.x >> control1.y >> control2.x >> control2.y;
    FixControls();
}

std::unique_ptr<vdSpan> vdBezierSpan::Clone() const
{
    return std::make_unique<vdBezierSpan>(*this);
}

bool vdBezierSpan::SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    if (const std::optional<bool> whole = splitAtEnd(t, first, second)) {
        return *whole;
    }
    geCubicBezier left, right;
    BezierSplit(Curve(), t, left, right);
    const double z = start.z;
    // The constructor repairs the pieces' controls too, so one that coincides with its piece's end
    // is moved along that piece's chord.
    first = std::make_unique<vdBezierSpan>(gePoint3{left.p[0], z}, gePoint3{left.p[3], z}, left.p[1], left.p[2]);
    second = std::make_unique<vdBezierSpan>(gePoint3{right.p[0], z}, gePoint3{right.p[3], z}, right.p[1],
                                            right.p[2]);
    return true;
}

bool vdBezierSpan::ForEachPoint(vdPointCallback callback, void* user, bool, double tolerance) const
{
    // Written as a negation so that a NaN tolerance is refused as well.
    if (!(tolerance > 0.0)) {
        return false;
    }
    if (!callback(start, vdPositionFirst, this, vdSpanLine, user)) {
        return false;
    }
    const gePoint2 origin = start.XY();
    // A Bezier curve stays within the hull of its control points, so when these all lie near the
    // start the two ends suffice.
    if (end.XY().IsWithin(origin, tolerance) && control1.IsWithin(origin, tolerance) &&
        control2.IsWithin(origin, tolerance)) {
        return callback(end, vdPositionLast, this, vdSpanLine, user);
    }
    const FlattenWalk walk{this, callback, user, tolerance * tolerance};
    return flattenPiece(walk, Curve(), 0);
}

bool vdBezierSpan::Reverse()
{
    std::swap(start, end);
    std::swap(control1, control2);
    return true;
}

bool vdBezierSpan::Transform(const geMatrix3& matrix)
{
    vdSpan::Transform(matrix);
    // Mapping the control points by an affine matrix maps the whole curve.
    control1 = matrix * control1;
    control2 = matrix * control2;
    return true;
}

double vdBezierSpan::GetDistance(const gePoint2& point, double* t, gePoint2* closest, double) const
{
    double parameter = 0.0;
    const gePoint2 nearest = BezierNearestPoint(point, Curve(), parameter);
    if (t != nullptr) {
        *t = parameter;
    }
    if (closest != nullptr) {
        *closest = nearest;
    }
    // This is the squared distance: a point 3 away gives 9.
    return (point - nearest).LengthSquared();
}

gePoint2 vdBezierSpan::PointAt(double t, double) const
{
    return BezierPointAt(Curve(), t);
}

int vdBezierSpan::GetCurveKind() const
{
    return 2;
}

gePoint2 vdBezierSpan::GetControlPoint(int index) const
{
    return index == 0 ? control1 : control2;
}

bool vdBezierSpan::SetControlPoint(int index, const gePoint2& point)
{
    if (index == 0) {
        control1 = point;
    } else if (index == 1) {
        control2 = point;
    } else {
        return false;
    }
    // The stored control can differ from the point passed in, for example when that point lies on
    // the span's end.
    FixControls();
    return true;
}

bool vdBezierSpan::IsBezier(int) const
{
    return true;
}

gePoint2 vdBezierSpan::GetStartTangent(bool normalise) const
{
    return tangentOf(control1 - start.XY(), normalise);
}

gePoint2 vdBezierSpan::GetEndTangent(bool normalise) const
{
    return tangentOf(end.XY() - control2, normalise);
}
