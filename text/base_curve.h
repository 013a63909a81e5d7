#pragma once
// txtBaseCurve: the path every line of a text block is laid along, kept as a
// contour and as that contour flattened, with the length of each flat segment,
// so a glyph can be placed at an arc length from the start. txtCurvePosition
// is the cursor that walks it by signed distances and gives the point and the
// left-hand normal at its place, moved sideways by a fixed offset.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/matrix3.h"
#include "core/point2.h"
#include "platform/persistent.h"

class txtBaseCurve : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(txtBaseCurve)

public:
    // For archives: no contour, no segments, total length 0.
    txtBaseCurve();
    // A straight contour (id -1, tolerance 0.001) from a to b, then Rebuild.
    txtBaseCurve(const gePoint2& a, const gePoint2& b);
    // A copy of the source contour, then Rebuild; no contour for a null or
    // empty source.
    explicit txtBaseCurve(const vdContour* source);
    ~txtBaseCurve() override;
    txtBaseCurve(const txtBaseCurve&) = delete;
    txtBaseCurve& operator=(const txtBaseCurve&) = delete;

    // Record version 1: int32 version, the contour as an object reference.
    // Reading rebuilds; another version throws
    // "txtBaseCurve::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // A new curve made from this curve's contour (owned by the caller).
    txtBaseCurve* Copy() const;
    // Flattens the contour at 10 x its tolerance into points and segment
    // lengths. False without a contour, for an empty one, or for fewer than
    // two flat points (the total length then stays as it was).
    bool Rebuild();
    // Moves the contour and the flat points; the lengths are measured again.
    void Transform(const geMatrix3& matrix);

    vdContour* GetContour() const { return m_contour.get(); }
    const std::vector<gePoint2>& GetPoints() const { return m_points; }
    const std::vector<double>& GetSegmentLengths() const { return m_segmentLengths; }
    int GetSegmentCount() const { return static_cast<int>(m_segmentLengths.size()); }
    double GetTotalLength() const { return m_totalLength; }
    // The first and last flat points; unset without segments.
    gePoint2 GetFirstPoint() const;
    gePoint2 GetLastPoint() const;

private:
    void measureSegments();

    std::unique_ptr<vdContour> m_contour;
    std::vector<gePoint2> m_points;
    std::vector<double> m_segmentLengths;
    double m_totalLength = 0.0;
};

// Where a cursor starts on its curve.
enum txtCurveStart : int {
    txtCurveStartBegin = 0,
    txtCurveStartEnd = 1,
    txtCurveStartMiddle = 2,
};

// A cursor on a base curve (not owned). Use it only on a curve with at least
// one segment. Distances are arc lengths in drawing units; the offset is
// measured along the left-hand normal (positive: left of the direction of
// travel, so above a rightward curve).
class txtCurvePosition {
public:
    txtCurvePosition(const txtBaseCurve* curve, double offset, int startKind);

    // Places the cursor at the start (kind 0), end (1) or middle (2), then
    // moves it by d without wrap. Another kind gives false and leaves the
    // cursor where it was.
    bool SetStart(double d, int kind);
    // Moves by a signed arc length. Without wrap a move past either end
    // stops there and gives false. With wrap it lands at (distance + d)
    // modulo the total length; a curve shorter than txtWrapMinimumLength
    // gives false.
    bool Move(double d, bool wrap)
    {
        // A step forward within the current segment (every glyph of a
        // straight line) inline, worked out as moveAcross works it out: the
        // walk over a page's glyphs kept its state in memory over the call.
        if (d > 0.0) {
            const double total = m_curve->GetTotalLength();
            const double target = m_distance + d;
            if (total > 0.0 && !(target > total) && !(target < 0.0)) {
                const double segmentStart = m_distance - m_withinSegment;
                if (segmentStart + m_curve->GetSegmentLengths()[m_segment] > target) {
                    m_withinSegment = target - segmentStart;
                    m_distance = target;
                    return true;
                }
            }
        }
        return moveAcross(d, wrap);
    }
    // The unit left-hand normal of the current segment; (0, 1) for a
    // segment too short to have a direction. Kept for the segment: the
    // glyphs along one segment ask for the same normal. The kept one is
    // read in place: through a call its two halves come back in registers
    // and are stored apart, and a point made from it waits on the store.
    gePoint2 Normal() { return m_normalSegment == m_segment ? m_normal : newNormal(); }
    // The place on the curve, moved by offset along the normal. Inline, as
    // Move's common step is.
    gePoint2 Point()
    {
        // The normal first: no half-made point is kept over the call.
        const gePoint2 shift = m_offset != 0.0 ? Normal() * m_offset : gePoint2{};
        const std::vector<gePoint2>& points = m_curve->GetPoints();
        double t = m_withinSegment / m_curve->GetSegmentLengths()[m_segment];
        t = std::clamp(t, 0.0, 1.0);
        gePoint2 point = Lerp(points[m_segment], points[m_segment + 1], t);
        if (m_offset != 0.0) {
            point += shift;
        }
        return point;
    }

    double GetDistance() const { return m_distance; }
    int GetSegment() const { return m_segment; }
    double GetWithinSegment() const { return m_withinSegment; }
    double GetOffset() const { return m_offset; }

private:
    // Move in every case.
    bool moveAcross(double d, bool wrap);
    void placeAtStart();
    // Works out and keeps the current segment's normal.
    gePoint2 newNormal();
    void placeAtEnd();

    const txtBaseCurve* m_curve;
    double m_offset;
    double m_distance = 0.0;
    int32_t m_segment = 0;
    double m_withinSegment = 0.0;
    gePoint2 m_normal;
    int32_t m_normalSegment = -1;  // the segment m_normal belongs to; -1: none
};
