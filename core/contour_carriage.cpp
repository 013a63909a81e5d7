/*
 * Keeps a place on a contour as a span index and a parameter, and walks it along by distances. A
 * constructor or SetFromPoint sets the place, and GetPoint turns it back into coordinates. Move
 * picks the direction from the sign, and both directions meet in moveAlong, which writes the new
 * place straight into the carriage's two fields. An index below zero means no position, and
 * GetPoint and the moves then refuse to work.
 */
#include "core/contour_carriage.h"

#include "core/contour.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdContourCarriage, PersistentObject, 1)

namespace {

// An open contour's end may be overshot by this many tolerances.
constexpr double kOvershootTolerances = 10.0;

// MoveForward or MoveBackward of the position (spanIndex, parameter):
// distance (not negative) towards the contour's end or its start.
bool moveAlong(const vdContour* contour, double distance, bool forward, int32_t& spanIndex, double& parameter)
{
    if (contour == nullptr || contour->IsEmpty() || spanIndex < 0 || distance < 0.0) {
        return false;
    }
    if (distance == 0.0) {
        return true;
    }
    const vdSpan* span = contour->GetSpanByIndex(spanIndex);
    if (span == nullptr) {
        return false;
    }
    const double tolerance = contour->GetTolerance();
    const bool closed = contour->IsClosed();
    const int count = contour->GetSpanCount();
    double length = span->GetLength(tolerance);
    // Within the span: the room left before its end (forward) or its start.
    const double room = forward ? length * (1.0 - parameter) : length * parameter;
    if (distance <= room) {
        // With length 10 and parameter 0.3, moving 2 forward gives 0.5 and 2 backward gives (3 -
        // 2) / 10 = 0.1. The distance is above zero here, so a span of length zero has no room for
        // it and never becomes the divisor.
        parameter = forward ? parameter + distance / length : (room - distance) / length;
        return true;
    }
    // Span after span the same way, twice round a closed contour at most.
    double left = distance - room;
    int index = spanIndex;
    for (int passed = 1; passed <= 2 * count; ++passed) {
        index += forward ? 1 : -1;
        if (index < 0 || index >= count) {
            if (!closed) {
                // The position goes to the end even when the call fails: with tolerance 0.01, an
                // excess of 0.05 returns true and one of 0.2 returns false, both at the end.
                spanIndex = forward ? count - 1 : 0;
                parameter = forward ? 1.0 : 0.0;
                return left < kOvershootTolerances * tolerance;
            }
            index = forward ? 0 : count - 1;
        }
        length = contour->GetSpanByIndex(index)->GetLength(tolerance);
        // Spans of length zero are passed over. A distance that ends on a joint lands at the far
        // end of the span just walked, not on the next one.
        if (left <= length && length > 0.0) {
            spanIndex = index;
            parameter = forward ? left / length : (length - left) / length;
            return true;
        }
        left -= length;
    }
    // Reached when the passes run out before the distance does, or when no span has any length;
    // the position is still the old one.
    return false;
}

}  // namespace

vdContourCarriage::vdContourCarriage(const vdContour* contour, const gePoint2& point)
{
    if (contour != nullptr && !contour->IsEmpty()) {
        SetFromPoint(contour, point);
    }
}

vdContourCarriage::vdContourCarriage(int spanIndex, double parameter)
{
    if (spanIndex >= 0 && parameter >= 0.0 && parameter <= 1.0) {
        m_spanIndex = spanIndex;
        m_parameter = parameter;
    }
}

gePoint2 vdContourCarriage::GetPoint(const vdContour* contour) const
{
    if (contour == nullptr || contour->IsEmpty() || m_spanIndex < 0) {
        return gePoint2();
    }
    const vdSpan* span = contour->GetSpanByIndex(m_spanIndex);
    if (span == nullptr) {
        return gePoint2();
    }
    return span->PointAt(m_parameter, contour->GetTolerance());
}

gePoint2 vdContourCarriage::SetFromPoint(const vdContour* contour, const gePoint2& point)
{
    if (contour == nullptr || contour->IsEmpty() || point.IsUnset()) {
        return gePoint2();
    }
    int index = -1;
    double parameter = 0.0;
    gePoint2 nearest = contour->GetNearestPoint(point, &index, &parameter);
    m_spanIndex = index;
    m_parameter = parameter;
    return nearest;
}

bool vdContourCarriage::Move(const vdContour* contour, double distance)
{
    if (contour == nullptr || contour->IsEmpty() || m_spanIndex < 0) {
        return false;
    }
    if (distance == 0.0) {
        return true;
    }
    return distance > 0.0 ? MoveForward(contour, distance) : MoveBackward(contour, -distance);
}

bool vdContourCarriage::MoveForward(const vdContour* contour, double distance)
{
    return moveAlong(contour, distance, true, m_spanIndex, m_parameter);
}

bool vdContourCarriage::MoveBackward(const vdContour* contour, double distance)
{
    return moveAlong(contour, distance, false, m_spanIndex, m_parameter);
}

void vdContourCarriage::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << m_spanIndex << m_parameter;
        return;
    }
    int32_t version = 0;
    archive >> version;
    // A newer version is turned away before the fields are read, since their layout may differ.
    if (version > 1) {
        throwWrongVersion("vdContourCarriage::Serialize");
    }
    archive >> m_spanIndex >> m_parameter;
}
