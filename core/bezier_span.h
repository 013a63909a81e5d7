#pragma once
// vdBezierSpan: a cubic Bezier span (code 6) with the control polygon start,
// control1, control2, end in the plane. The controls carry no z.

#include "core/cubic_bezier.h"
#include "core/span.h"

class vdBezierSpan : public vdSpan {
    BRANTOL_DECLARE_PERSISTENT(vdBezierSpan)
public:
    gePoint2 control1;
    gePoint2 control2;

    // Dynamic creation: both controls unset until read.
    vdBezierSpan() = default;
    // Code 6, then the control repair.
    vdBezierSpan(const gePoint3& startPoint, const gePoint3& endPoint, const gePoint2& firstControl,
                 const gePoint2& secondControl);

    // The vdSpan record, then int32 version 1 and control1 x, y, control2 x, y.
    // A wrong version throws the arc span's text, as files have always said.
    void Serialize(Archive& archive) override;

    std::unique_ptr<vdSpan> Clone() const override;
    // The de Casteljau pieces; every end takes the start's z.
    bool SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const override;
    // Recursive halving until each piece is flat within the tolerance, at most
    // ten levels deep (1024 pieces); endsOnly is ignored.
    bool ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const override;
    // Exchanges the ends and the controls.
    bool Reverse() override;
    bool Transform(const geMatrix3& matrix) override;
    double GetDistance(const gePoint2& point, double* t = nullptr, gePoint2* closest = nullptr,
                       double tolerance = 0.01) const override;
    // The point at t clamped to [0, 1].
    gePoint2 PointAt(double t, double tolerance = 0.01) const override;
    int GetCurveKind() const override;
    // Index 0: control1; any other: control2.
    gePoint2 GetControlPoint(int index) const override;
    // Index 0 or 1, then the control repair; false for other indexes.
    bool SetControlPoint(int index, const gePoint2& point) override;
    bool IsBezier(int ignored = 0) const override;
    // control1 - start and end - control2.
    gePoint2 GetStartTangent(bool normalise) const override;
    gePoint2 GetEndTangent(bool normalise) const override;

    geCubicBezier Curve() const { return {{start.XY(), control1, control2, end.XY()}}; }

    // Makes both end tangents defined: a control that is not a finite number
    // goes to 0.3 of the chord from its end, one on its end to 0.01 of the
    // chord; a closed curve (ends within 1e-10) keeps controls on its ends.
    void FixControls();
};
