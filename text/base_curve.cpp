/*
 * Keeps a contour as a flat polyline with measured segments and walks a cursor along it by arc
 * length. The contour is the source: Rebuild derives the points from it, and measureSegments
 * derives the lengths and their total from the points. A cursor reads these arrays straight from
 * the curve it points to, so it needs at least one segment and a curve that outlives it. SetStart
 * places the cursor through Move, which hands what its inline step cannot settle to moveAcross.
 */
#include "text/base_curve.h"

#include <algorithm>
#include <cmath>

#include "platform/archive.h"
#include "text/text_tolerances.h"

BRANTOL_IMPLEMENT_PERSISTENT(txtBaseCurve, PersistentObject, 1)

namespace {
constexpr int32_t kBaseCurveVersion = 1;
constexpr double kStraightCurveTolerance = 0.001;
// The flat polyline is made coarser than the contour's own tolerance: a
// glyph's place along the curve needs no more.
constexpr double kFlattenFactor = 10.0;
}  // namespace

txtBaseCurve::txtBaseCurve() = default;

txtBaseCurve::txtBaseCurve(const gePoint2& a, const gePoint2& b)
    : m_contour(std::make_unique<vdContour>(-1, kStraightCurveTolerance))
{
    m_contour->AddLine2D(a, b);
    Rebuild();
}

txtBaseCurve::txtBaseCurve(const vdContour* source)
{
    // A null or empty source leaves m_contour null, and Copy of such a curve passes that null on.
    // Otherwise the clone belongs to this curve and the source stays with its owner.
    if (source != nullptr && !source->IsEmpty()) {
        m_contour.reset(source->Clone());
        Rebuild();
    }
}

txtBaseCurve::~txtBaseCurve() = default;

txtBaseCurve* txtBaseCurve::Copy() const { return new txtBaseCurve(m_contour.get()); }

bool txtBaseCurve::Rebuild()
{
    m_points.clear();
    m_segmentLengths.clear();
    if (!m_contour || m_contour->IsEmpty()) {
        return false;
    }
    std::vector<gePoint2> points;
    m_contour->Flatten(points, kFlattenFactor * m_contour->GetTolerance());
    // One point makes no segment, so m_points stays empty and the end points come back unset.
    if (points.size() < 2) {
        return false;
    }
    m_points = std::move(points);
    m_totalLength = 0.0;
    measureSegments();
    return true;
}

void txtBaseCurve::measureSegments()
{
    m_segmentLengths.clear();
    m_totalLength = 0.0;
    for (size_t i = 1; i < m_points.size(); ++i) {
        double length = (m_points[i] - m_points[i - 1]).Length();
        // Point divides by the segment length, so a tiny segment is given a set length. The same
        // length goes into the total, which keeps the total equal to the sum the cursor walks.
        if (length < txtShortSegmentLimit) {
            length = txtShortSegmentLength;
        }
        m_segmentLengths.push_back(length);
        m_totalLength += length;
    }
}

void txtBaseCurve::Transform(const geMatrix3& matrix)
{
    if (m_contour) {
        m_contour->Transform(matrix);
    }
    // The flat points are mapped, not flattened again, so the number of segments stays the same.
    // Cursors keep their own distance and normal, so one made before this call no longer fits the
    // curve.
    for (gePoint2& point : m_points) {
        point = matrix * point;
    }
    measureSegments();
}

gePoint2 txtBaseCurve::GetFirstPoint() const { return m_points.empty() ? gePoint2{} : m_points.front(); }

gePoint2 txtBaseCurve::GetLastPoint() const { return m_points.empty() ? gePoint2{} : m_points.back(); }

void txtBaseCurve::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kBaseCurveVersion;
        archive.WriteObject(m_contour.get());
        return;
    }
    int32_t version = 0;
    archive >> version;
    // The version is checked before the contour is replaced, so a refused record leaves the curve
    // as it was. Points and lengths are not stored; Rebuild makes them after reading.
    if (version != kBaseCurveVersion) {
        throwWrongVersion("txtBaseCurve::Serialize");
    }
    m_contour.reset(archive.ReadOwnedObjectAs<vdContour>());
    Rebuild();
}

// ---------------------------------------------------------------------------

txtCurvePosition::txtCurvePosition(const txtBaseCurve* curve, double offset, int startKind)
    : m_curve(curve), m_offset(offset)
{
    SetStart(0.0, startKind);
}

void txtCurvePosition::placeAtStart()
{
    m_segment = 0;
    m_distance = 0.0;
    m_withinSegment = 0.0;
}

void txtCurvePosition::placeAtEnd()
{
    const int count = m_curve->GetSegmentCount();
    m_segment = count > 0 ? count - 1 : 0;
    m_distance = m_curve->GetTotalLength();
    m_withinSegment = count > 0 ? m_curve->GetSegmentLengths()[m_segment] : 0.0;
}

bool txtCurvePosition::SetStart(double d, int kind)
{
    switch (kind) {
    case txtCurveStartBegin:
        placeAtStart();
        break;
    case txtCurveStartEnd:
        placeAtEnd();
        break;
    case txtCurveStartMiddle:
        placeAtStart();
        Move(m_curve->GetTotalLength() * 0.5, false);
        break;
    default:
        return false;
    }
    // The result tells only whether the kind was known, not whether d was cut short. On a curve of
    // length 10, the middle with d = 7 stops at 10 and still gives true.
    Move(d, false);
    return true;
}

bool txtCurvePosition::moveAcross(double d, bool wrap)
{
    if (d == 0.0) {
        return true;
    }
    const double total = m_curve->GetTotalLength();
    // Written as a negation so that a NaN total is refused too.
    if (!(total > 0.0)) {
        return false;
    }
    const std::vector<double>& lengths = m_curve->GetSegmentLengths();
    const int count = static_cast<int>(lengths.size());
    const double target = m_distance + d;
    if (target > total || target < 0.0) {
        if (!wrap) {
            if (target > total) {
                placeAtEnd();
            } else {
                placeAtStart();
            }
            return false;
        }
        if (total < txtWrapMinimumLength) {
            return false;
        }
        // Round the curve from where the cursor is: the walk of a line
        // longer than its curve carries on from the start.
        double wrapped = std::fmod(target, total);
        if (wrapped < 0.0) {
            wrapped += total;
        }
        placeAtStart();
        return Move(wrapped, false);
    }
    double segmentStart = m_distance - m_withinSegment;
    if (d > 0.0) {
        // A target on a joint belongs to the following segment: with lengths 4 and 6, a move from
        // 0 by 4 gives segment 1, 0 within it. Past the last segment the cursor goes to the end,
        // so a move by 10 succeeds there.
        while (segmentStart + lengths[m_segment] <= target) {
            segmentStart += lengths[m_segment];
            if (m_segment + 1 >= count) {
                placeAtEnd();
                return target == segmentStart;
            }
            ++m_segment;
            m_withinSegment = 0.0;
        }
    } else {
        while (segmentStart > target) {
            // The target is not below 0 here, but segmentStart comes from a subtraction and
            // rounding can leave it slightly above 0 in the first segment.
            if (m_segment == 0) {
                placeAtStart();
                return false;
            }
            --m_segment;
            m_withinSegment = 0.0;
            segmentStart -= lengths[m_segment];
        }
    }
    m_withinSegment = target - segmentStart;
    m_distance = target;
    return true;
}

gePoint2 txtCurvePosition::newNormal()
{
    const std::vector<gePoint2>& points = m_curve->GetPoints();
    // Taken from the segment's end to its start; swapping the two would turn the normal to the
    // other side and move offset text across the curve.
    gePoint2 reversed = points[m_segment] - points[m_segment + 1];
    if (reversed.LengthSquared() < txtNormalLengthSquaredLimit) {
        m_normal = {0.0, 1.0};
    } else {
        reversed.Normalise();
        m_normal = reversed.Perpendicular();
    }
    m_normalSegment = m_segment;
    return m_normal;
}
