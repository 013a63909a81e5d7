#pragma once
// vdArcSpan: a circular arc of at most half a circle, given by its ends and
// its bulge: the sagitta (chord midpoint to arc midpoint) over half the chord,
// positive when the arc runs anticlockwise from start to end (it then lies to
// the right of start -> end), negative clockwise, 0 straight. |bulge| = 1 is
// a half circle; tan(sweep / 4) = |bulge|. All arc geometry is in the plane;
// the centre and the midpoint take the start's z.

#include "core/span.h"

class vdArcSpan : public vdSpan {
    BRANTOL_DECLARE_PERSISTENT(vdArcSpan)
public:
    double bulge = 0.0;

    // Dynamic creation: bulge 0.
    vdArcSpan() = default;
    // The bulge clamped to [-1, 1].
    vdArcSpan(const gePoint3& startPoint, const gePoint3& endPoint, double arcBulge, int code = vdSpanArc);
    // The arc from start to end through the point (as SetControlPoint sets it).
    static vdArcSpan ThroughPoint(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& through,
                                  int code = vdSpanArc);
    // The arc about centre: a half circle (turning as anticlockwise says) when
    // the centre lies on the chord midpoint; otherwise the arc on the chord
    // midpoint's side of the centre, whatever the flag says.
    static vdArcSpan FromCentre(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& centre,
                                bool anticlockwise);

    // The vdSpan record, then int32 version 1 and the bulge (not clamped).
    void Serialize(Archive& archive) override;

    std::unique_ptr<vdSpan> Clone() const override;
    // Pieces through the points at t / 2 and halfway between t and 1.
    bool SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const override;
    // Equal steps of at most pi / 20 whose chord deviates about the tolerance;
    // with endsOnly just the ends, kind 0.
    bool ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const override;
    // Exchanges the ends and negates the bulge.
    bool Reverse() override;
    double GetDistance(const gePoint2& point, double* t = nullptr, gePoint2* closest = nullptr,
                       double tolerance = 0.01) const override;
    // Exactly on the arc; t is not proportional to the angle.
    gePoint2 PointAt(double t, double tolerance = 0.01) const override;
    int GetCurveKind() const override;
    // Index 0: the arc midpoint; others unset.
    gePoint2 GetControlPoint(int index) const override;
    // Index 0: the bulge of the arc through the point, at most a half circle,
    // on the point's side of the chord.
    bool SetControlPoint(int index, const gePoint2& point) override;
    gePoint2 GetStartTangent(bool normalise) const override;
    gePoint2 GetEndTangent(bool normalise) const override;
    // The midpoint (index 0) and the centre (index 1).
    int GetMidSnapCount() const override;
    bool GetMidSnapPoint(int index, double tolerance, vdSnapPoint& snap) const override;

    bool IsAnticlockwise() const { return bulge > 0.0; }
    // Whether the walk of ForEachPoint at the tolerance (> 0) reports the
    // two ends alone, as a line's.
    bool FlattensToItsEnds(double tolerance) const;
    // ForEachPoint's walk of all points at a tolerance above 0 for an arc
    // that FlattensToItsEnds has refused: the test is not made again.
    bool ForEachPointNotFlat(vdPointCallback callback, void* user, double tolerance) const;
    // The points of that walk after the start (every interior point, then
    // the end), appended as they come.
    void AppendPointsNotFlat(std::vector<gePoint2>& points, double tolerance) const;
    // The arc midpoint with the start's z.
    gePoint3 GetMidPoint() const;
    // Writes the centre and returns the radius.
    double GetCentre(gePoint2& centre) const;
    // The sweep in [0, 2 pi) (pi for a straight arc), with radius and centre.
    double GetSweepAngle(double* radius = nullptr, gePoint2* centre = nullptr) const;
    // The parameter in [a, b] of a point on the arc: halves the range on the
    // angle from the start until the point at the middle lies within squared
    // distance eps (at most 64 halvings).
    double FindParameter(const gePoint2& point, double a, double b, double eps) const;

private:
    // The point at t with the start's z inside, the end itself at t >= 1.
    gePoint3 pointAt3D(double t) const;
    template <typename Emit>
    bool walkNotFlat(double tolerance, Emit&& emit) const;
};

// The radius of the arc with the bulge, writing the centre when asked; a
// straight arc gives the chord midpoint and radius 0.
double vdArcCentre(const gePoint2& start, const gePoint2& end, double bulge, gePoint2* centre);
// The bulge of the arc from start to end whose midpoint is p; 0 when the ends coincide.
double vdArcBulgeFromMidPoint(const gePoint2& start, const gePoint2& end, const gePoint2& p);
// The same, limited to [-1, 1].
double vdArcBulgeFromMidPointClamped(const gePoint2& start, const gePoint2& end, const gePoint2& p);
// The arc midpoint for any bulge, also beyond a half circle (|bulge| > 1),
// with the start's z; unset when the ends lie within 1e-9 of each other (3D).
gePoint3 vdArcMidPoint(const gePoint3& start, const gePoint3& end, double bulge);
// The bulge of the minor arc of the circle (centre, radius) between the ends:
// 0 for a radius below 1e-24; the sign of the radius for a half circle (chord
// midpoint within 1e-6 of the centre); else limited to [-1, 1].
double vdArcBulgeFromRadius(const gePoint2& start, const gePoint2& end, double radius, const gePoint2& centre);
