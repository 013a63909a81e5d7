#include "core/arc_span.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/geometry2d.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdArcSpan, vdSpan, 1)

namespace {

// The cosines and sines of k * increment for k = 1 .. count - 1, the very
// values a flattening computes. Arcs flattened at one tolerance mostly share
// a handful of steps (every arc the largest step limits, a drawing's fillets
// of one sweep), so a redraw of thousands of circles would take the same
// sines again and again; a few recent tables per thread spare that.
struct AngleTable {
    double increment = 0.0;
    int64_t count = 0;
    // Flattenings walking the table now: a callback may flatten another arc,
    // which then leaves a table in use as it is.
    int readers = 0;
    std::vector<double> cosines;
    std::vector<double> sines;
};

// A pocket's rings (hundreds of arcs of a few hundred sweeps and radii)
// refill a fifth fewer tables with 128 places than with 32; the tables are
// at most 4 KB each and most far smaller.
constexpr int kAngleTables = 128;
constexpr int64_t kLargestAngleTable = 256;

// The table of the steps, or null when it is too long to keep or its place
// is taken by a table in use.
AngleTable* angleTable(double increment, int64_t count)
{
    if (count > kLargestAngleTable) {
        return nullptr;
    }
    thread_local std::array<AngleTable, kAngleTables> tables;
    const uint64_t bits = std::bit_cast<uint64_t>(increment) ^ static_cast<uint64_t>(count);
    AngleTable& table = tables[(bits ^ (bits >> 29) ^ (bits >> 47)) % kAngleTables];
    if (table.count != count || std::bit_cast<uint64_t>(table.increment) != std::bit_cast<uint64_t>(increment)) {
        if (table.readers > 0) {
            return nullptr;
        }
        table.increment = increment;
        table.count = count;
        table.cosines.resize(static_cast<size_t>(count));
        table.sines.resize(static_cast<size_t>(count));
        for (int64_t k = 1; k < count; ++k) {
            const double angle = increment * static_cast<double>(k);
            table.cosines[static_cast<size_t>(k)] = std::cos(angle);
            table.sines[static_cast<size_t>(k)] = std::sin(angle);
        }
    }
    return &table;
}

// Holds a table as read while it lives.
class AngleTableReader {
public:
    explicit AngleTableReader(AngleTable* table) : m_table(table)
    {
        if (m_table != nullptr) {
            ++m_table->readers;
        }
    }
    ~AngleTableReader()
    {
        if (m_table != nullptr) {
            --m_table->readers;
        }
    }
    AngleTableReader(const AngleTableReader&) = delete;
    AngleTableReader& operator=(const AngleTableReader&) = delete;

private:
    AngleTable* m_table;
};

// Whether a flattening of the arc at the tolerance gives just its ends (its
// angle no larger than the step), told without the centre's angles and the
// step's arc cosine: sure of it only, false whenever in doubt.
//
// The arc's angle is 4 atan(b) <= 4 b for b = |bulge|; the step is
// 2 acos(1 - t/R) >= 2 sqrt(2 t/R) below the largest step, with R = a (1 +
// b^2) / (2 b) for the half chord a. The computed angle and step stray from
// those by rounding (relative, plus the coordinates' own against the
// radius); the margins here are thousands of times wider. An angle that
// rounding could carry below zero (and round to a whole turn) is left to
// the full walk.
bool flattensToItsEnds(const gePoint3& start, const gePoint3& end, double bulge, double tolerance)
{
    const double b = std::fabs(bulge);
    if (!(b <= 0.5) || !(b > 0.0)) {
        return false;
    }
    const double dx = end.x - start.x;
    const double dy = end.y - start.y;
    const double a = 0.5 * std::sqrt(dx * dx + dy * dy);
    const double radius = a * (1.0 + b * b) / (2.0 * b);
    if (!(radius > 0.0) || !std::isfinite(radius)) {
        return false;
    }
    const double magnitude = std::fabs(start.x) + std::fabs(start.y) + std::fabs(end.x) + std::fabs(end.y);
    const double rounding = 1e-12 * (1.0 + magnitude / radius);
    if (!(3.0 * b > rounding)) {
        return false;
    }
    const double angleAbove = 4.0 * b * (1.0 + 1e-9) + rounding;
    const double share = tolerance / radius - 1e-15;
    if (!(share > 0.0)) {
        return false;
    }
    const double stepBelow = 2.0 * std::sqrt(2.0 * share) * (1.0 - 1e-9);
    return angleAbove < std::min(stepBelow, vdArcMaxFlattenStep * (1.0 - 1e-12));
}

}  // namespace

double vdArcCentre(const gePoint2& start, const gePoint2& end, double bulge, gePoint2* centre)
{
    const gePoint2 middle = gePointMidpoint(start, end);
    const gePoint2 h = middle - start;
    const double a = h.Length();
    const double s = a * bulge;
    if (s == 0.0) {
        if (centre != nullptr) {
            *centre = middle;
        }
        return 0.0;
    }
    // R is the signed radius of the circle whose sagitta over the half chord a is s.
    const double r = (s * s + a * a) / (2.0 * s);
    const double k = r / a - bulge;
    if (centre != nullptr) {
        *centre = {middle.x - k * h.y, middle.y + k * h.x};
    }
    return std::fabs(r);
}

double vdArcBulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& p)
{
    const gePoint2 chord = end - start;
    const double chordSquared = chord.LengthSquared();
    if (chordSquared == 0.0) {
        return 0.0;
    }
    return 2.0 * geCross(p - start, chord) / chordSquared;
}

double vdArcBulgeFromMidPointClamped(const gePoint2& start, const gePoint2& end, const gePoint2& p)
{
    return std::clamp(vdArcBulgeFromMidPoint(start, end, p), -1.0, 1.0);
}

double vdArcBulgeFromRadius(const gePoint2& start, const gePoint2& end, double radius, const gePoint2& centre)
{
    if (std::fabs(radius) < vdArcZeroRadius) {
        return 0.0;
    }
    const gePoint2 middle = gePointMidpoint(start, end);
    if (middle.IsWithin(centre, vdArcHalfCircleFromRadiusDistance)) {
        return radius > 0.0 ? 1.0 : -1.0;
    }
    gePoint2 outward = middle - centre;
    outward.Normalise();
    return vdArcBulgeFromMidPointClamped(start, end, centre + outward * radius);
}

gePoint3 vdArcMidPoint(const gePoint3& start, const gePoint3& end, double bulge)
{
    if (start.IsWithin(end, vdArcCoincidentEnds)) {
        return {};
    }
    // The sagitta is bulge x half chord whatever the arc's size.
    const gePoint2 middle = gePointMidpoint(start.XY(), end.XY());
    const gePoint2 h = middle - start.XY();
    return {middle.x + bulge * h.y, middle.y - bulge * h.x, start.z};
}

vdArcSpan::vdArcSpan(const gePoint3& startPoint, const gePoint3& endPoint, double arcBulge, int code)
    : vdSpan(startPoint, endPoint, code), bulge(std::clamp(arcBulge, -1.0, 1.0))
{
}

vdArcSpan vdArcSpan::ThroughPoint(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& through,
                                  int code)
{
    vdArcSpan arc(startPoint, endPoint, 0.0, code);
    arc.SetControlPoint(0, through);
    return arc;
}

vdArcSpan vdArcSpan::FromCentre(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& centre,
                                bool anticlockwise)
{
    vdArcSpan arc(startPoint, endPoint, 0.0, vdSpanArc);
    const gePoint2 middle = gePointMidpoint(startPoint.XY(), endPoint.XY());
    if (middle.IsWithin(centre, vdArcHalfCircleCentreDistance)) {
        arc.bulge = anticlockwise ? 1.0 : -1.0;
        return arc;
    }
    // The arc midpoint lies on the ray from the centre through the chord midpoint.
    const double radius = (startPoint.XY() - centre).Length();
    gePoint2 outward = middle - centre;
    outward.Normalise();
    arc.bulge = vdArcBulgeFromMidPointClamped(startPoint.XY(), endPoint.XY(), centre + outward * radius);
    return arc;
}

void vdArcSpan::Serialize(Archive& archive)
{
    vdSpan::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t{1} << bulge;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("vdArcSpan::Serialize");
    }
    archive >> bulge;
}

std::unique_ptr<vdSpan> vdArcSpan::Clone() const
{
    auto copy = std::make_unique<vdArcSpan>(start, end, 0.0, type);
    copy->bulge = bulge;  // as stored, even when an archive gave more than a half circle
    return copy;
}

gePoint3 vdArcSpan::GetMidPoint() const
{
    const gePoint2 middle = gePointMidpoint(start.XY(), end.XY());
    const gePoint2 h = middle - start.XY();
    return {middle.x + bulge * h.y, middle.y - bulge * h.x, start.z};
}


double vdArcSpan::GetCentre(gePoint2& centre) const
{
    return vdArcCentre(start.XY(), end.XY(), bulge, &centre);
}

double vdArcSpan::GetSweepAngle(double* radius, gePoint2* centre) const
{
    gePoint2 c;
    const double r = GetCentre(c);
    if (radius != nullptr) {
        *radius = r;
    }
    if (centre != nullptr) {
        *centre = c;
    }
    if (r == 0.0) {
        return std::numbers::pi;
    }
    return bulge > 0.0 ? geAngleAtVertex(start.XY(), c, end.XY()) : geAngleAtVertex(end.XY(), c, start.XY());
}

gePoint2 vdArcSpan::PointAt(double t, double) const
{
    if (t <= 0.0) {
        return start.XY();
    }
    if (t >= 1.0) {
        return end.XY();
    }
    if (t == 0.5) {
        return GetMidPoint().XY();
    }
    // The rational form of the arc: exact on the circle for every t.
    const gePoint2 d = end.XY() - start.XY();
    const double b2 = bulge * bulge;
    const double f = 2.0 * t * (1.0 - t) * bulge;
    const double g = 1.0 - 2.0 * t;
    const double q = t * (1.0 - b2 * g);
    const double n = 1.0 + b2 * g * g;
    return start.XY() + gePoint2{(f * d.y + q * d.x) / n, (q * d.y - f * d.x) / n};
}

gePoint3 vdArcSpan::pointAt3D(double t) const
{
    if (t <= 0.0) {
        return start;
    }
    if (t >= 1.0) {
        return end;
    }
    return {PointAt(t), start.z};
}

bool vdArcSpan::FlattensToItsEnds(double tolerance) const
{
    return tolerance > 0.0 && flattensToItsEnds(start, end, bulge, tolerance);
}

bool vdArcSpan::ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const
{
    if (!(tolerance > 0.0)) {
        return false;
    }
    if (endsOnly) {
        return reportEnds(callback, user, type);
    }
    // Most short arcs: the walk below would find one piece and report the ends.
    if (flattensToItsEnds(start, end, bulge, tolerance)) {
        return reportEnds(callback, user, vdSpanLine);
    }
    return ForEachPointNotFlat(callback, user, tolerance);
}

// The walk of ForEachPointNotFlat, each point handed to emit(point,
// position) as it comes: false from emit ends it, and is returned.
template <typename Emit>
bool vdArcSpan::walkNotFlat(double tolerance, Emit&& emit) const
{
    double radius = 0.0;
    gePoint2 centre;
    const double sweep = GetSweepAngle(&radius, &centre);
    if (radius == 0.0) {
        return emit(start, vdPositionFirst) && emit(end, vdPositionLast);
    }
    // The angle whose chord lies the tolerance inside the circle. A tolerance
    // beyond the diameter gives NaN, and then just the ends.
    double step = 2.0 * std::acos((radius - tolerance) / radius);
    if (step > vdArcMaxFlattenStep) {
        step = vdArcMaxFlattenStep;
    }
    double pieces = std::ceil(sweep / step);
    if (!(pieces >= 2.0)) {
        return emit(start, vdPositionFirst) && emit(end, vdPositionLast);
    }
    // A tolerance below the precision of the radius gives a step of 0.
    pieces = std::min(pieces, vdArcMaxFlattenPieces);
    if (!emit(start, vdPositionFirst)) {
        return false;
    }
    // Equal steps of angle, so every chord sags the same (steps equal in the
    // rational parameter sag most in the middle of the arc).
    const double increment = (bulge > 0.0 ? sweep : -sweep) / pieces;
    const gePoint2 from = start.XY() - centre;
    const auto count = static_cast<int64_t>(pieces);
    AngleTable* table = angleTable(increment, count);
    const AngleTableReader reading(table);
    for (int64_t k = 1; k < count; ++k) {
        double c = 0.0;
        double s = 0.0;
        if (table != nullptr) {
            c = table->cosines[static_cast<size_t>(k)];
            s = table->sines[static_cast<size_t>(k)];
        } else {
            const double angle = increment * static_cast<double>(k);
            c = std::cos(angle);
            s = std::sin(angle);
        }
        const gePoint3 point(centre.x + from.x * c - from.y * s, centre.y + from.x * s + from.y * c, start.z);
        if (!emit(point, vdPositionInterior)) {
            return false;
        }
    }
    return emit(end, vdPositionLast);
}

bool vdArcSpan::ForEachPointNotFlat(vdPointCallback callback, void* user, double tolerance) const
{
    return walkNotFlat(tolerance, [&](const gePoint3& point, int position) {
        return callback(point, position, this, vdSpanLine, user);
    });
}

void vdArcSpan::AppendPointsNotFlat(std::vector<gePoint2>& points, double tolerance) const
{
    walkNotFlat(tolerance, [&](const gePoint3& point, int position) {
        if (position != vdPositionFirst) {
            points.push_back(point.XY());
        }
        return true;
    });
}

bool vdArcSpan::SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    if (const std::optional<bool> whole = splitAtEnd(t, first, second)) {
        return *whole;
    }
    const gePoint3 middle(PointAt(t), start.z);
    const gePoint2 firstThrough = PointAt(t / 2.0);
    const gePoint2 secondThrough = PointAt(t + (1.0 - t) / 2.0);
    first = std::make_unique<vdArcSpan>(ThroughPoint(start, middle, firstThrough, type));
    second = std::make_unique<vdArcSpan>(ThroughPoint(middle, end, secondThrough, type));
    return true;
}

bool vdArcSpan::Reverse()
{
    std::swap(start, end);
    bulge = -bulge;
    return true;
}

double vdArcSpan::GetDistance(const gePoint2& point, double* t, gePoint2* closest, double) const
{
    const double halfChord = (end.XY() - start.XY()).Length() * 0.5;
    const double sagitta = bulge * halfChord;
    if (sagitta * sagitta < vdArcFlatSagittaSquared) {
        return lineDistance(point, t, closest);
    }
    gePoint2 centre;
    const double radius = GetCentre(centre);
    // The centre is equally near every point of the arc: take the midpoint.
    // (Tested before the sector, whose side tests answer 0 at the centre
    // itself and would count it outside.)
    const gePoint2 fromCentre = point - centre;
    if (fromCentre.LengthSquared() < vdArcCentreSquaredDistance) {
        if (t != nullptr) *t = 0.5;
        if (closest != nullptr) *closest = GetMidPoint().XY();
        return radius * radius;
    }
    const int startSide = geSideOfLine(point, centre, start.XY());
    const int endSide = geSideOfLine(point, centre, end.XY());
    const bool inside = bulge > 0.0 ? (startSide == 1 && endSide == -1) : (startSide == -1 && endSide == 1);

    double parameter = 0.0;
    gePoint2 nearest;
    if (inside) {
        nearest = centre + fromCentre * (radius / fromCentre.Length());
        parameter = FindParameter(nearest, 0.0, 1.0, vdArcParameterSquaredDistance);
    } else {
        const double toStart = (point - start.XY()).LengthSquared();
        const double toEnd = (point - end.XY()).LengthSquared();
        if (toStart < toEnd) {
            nearest = start.XY();
            parameter = 0.0;
        } else {
            nearest = end.XY();
            parameter = 1.0;
        }
    }
    if (t != nullptr) *t = parameter;
    if (closest != nullptr) *closest = nearest;
    return (point - nearest).LengthSquared();
}

double vdArcSpan::FindParameter(const gePoint2& point, double a, double b, double eps) const
{
    // Halving on the distances to the two ends of [a, b] would pick the half
    // nearer the point, but the parameter is not proportional to the angle
    // (on a half circle t = 0.25 is at 36.87 degrees), so a point between the
    // angular and the parametric middle went to the wrong half and its
    // parameter came out up to a fifth of the span wrong. The angle from the
    // start grows monotonically with t, so halve on it instead.
    double radius = 0.0;
    gePoint2 centre;
    const double sweep = GetSweepAngle(&radius, &centre);
    if (radius == 0.0) {
        const gePoint2 chord = end.XY() - start.XY();
        const double lengthSquared = chord.LengthSquared();
        return lengthSquared == 0.0 ? a : std::clamp(geDot(point - start.XY(), chord) / lengthSquared, a, b);
    }
    const auto angleFromStart = [&](const gePoint2& p) {
        double angle = bulge > 0.0 ? geAngleAtVertex(start.XY(), centre, p) : geAngleAtVertex(p, centre, start.XY());
        // Points just before the start read as almost a full turn.
        if (angle > (sweep + 2.0 * std::numbers::pi) / 2.0) {
            angle -= 2.0 * std::numbers::pi;
        }
        return angle;
    };
    if ((point - PointAt(a)).LengthSquared() <= eps) {
        return a;
    }
    if ((point - PointAt(b)).LengthSquared() <= eps) {
        return b;
    }
    const double target = angleFromStart(point);
    for (int depth = 0; depth < vdArcParameterSearchDepth; ++depth) {
        const double middle = (a + b) / 2.0;
        const gePoint2 atMiddle = PointAt(middle);
        if ((point - atMiddle).LengthSquared() <= eps) {
            return middle;
        }
        if (angleFromStart(atMiddle) < target) {
            a = middle;
        } else {
            b = middle;
        }
    }
    return (a + b) / 2.0;
}

int vdArcSpan::GetCurveKind() const
{
    return 1;
}

gePoint2 vdArcSpan::GetControlPoint(int index) const
{
    return index == 0 ? GetMidPoint().XY() : gePoint2{};
}

bool vdArcSpan::SetControlPoint(int index, const gePoint2& point)
{
    if (index != 0) {
        return false;
    }
    const bool right = geSideOfLine(point, start.XY(), end.XY()) == -1;
    const gePoint2 middle = gePointMidpoint(start.XY(), end.XY());
    if ((point - middle).Length() > GetChordLength() * 0.5) {
        // Farther out than a half circle reaches: the half circle on its side.
        bulge = right ? 1.0 : -1.0;
        return true;
    }
    gePoint2 centre;
    const double radius = geCircleThrough3Points(start.XY(), end.XY(), point, centre);
    if (radius == 0.0) {
        bulge = 0.0;
        return true;
    }
    const double size = std::fabs(vdArcBulgeFromRadius(start.XY(), end.XY(), radius, centre));
    bulge = right ? size : -size;
    return true;
}

gePoint2 vdArcSpan::GetStartTangent(bool normalise) const
{
    if (bulge == 0.0) {
        return lineTangent(normalise);
    }
    gePoint2 centre;
    GetCentre(centre);
    gePoint2 v = start.XY() - centre;
    if (normalise) {
        v.Normalise();
    }
    const gePoint2 turned{v.y, -v.x};
    return bulge > 0.0 ? -turned : turned;
}

gePoint2 vdArcSpan::GetEndTangent(bool normalise) const
{
    if (bulge == 0.0) {
        return lineTangent(normalise);
    }
    gePoint2 centre;
    GetCentre(centre);
    gePoint2 v = end.XY() - centre;
    if (normalise) {
        v.Normalise();
    }
    const gePoint2 turned{v.y, -v.x};
    return bulge > 0.0 ? -turned : turned;
}

int vdArcSpan::GetMidSnapCount() const
{
    return 2;
}

bool vdArcSpan::GetMidSnapPoint(int index, double, vdSnapPoint& snap) const
{
    if (index == 0) {
        const gePoint2 middle = PointAt(0.5);
        snap = {vdSnapMidPoint, middle.x, middle.y};
        return true;
    }
    if (index == 1) {
        gePoint2 centre;
        GetCentre(centre);
        snap = {vdSnapArcCentre, centre.x, centre.y};
        return true;
    }
    return false;
}
