#pragma once
// vdLineSpan: a straight span, codes 1 to 4 (and the lead codes 8 and 9).

#include "core/span.h"

class vdLineSpan : public vdSpan {
    BRANTOL_DECLARE_PERSISTENT(vdLineSpan)
public:
    vdLineSpan() = default;
    vdLineSpan(const gePoint3& startPoint, const gePoint3& endPoint, int code = vdSpanLine)
        : vdSpan(startPoint, endPoint, code) {}

    // The vdSpan record, then int32 version 1.
    void Serialize(Archive& archive) override;

    // Keeps the code.
    std::unique_ptr<vdSpan> Clone() const override;
    // Pieces of code 1 meeting at start + t (end - start) in 3D.
    bool SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const override;
    // Start (position 0), end (position 2), both kind 1.
    bool ForEachPoint(vdPointCallback callback, void* user, bool endsOnly, double tolerance) const override;
    double GetDistance(const gePoint2& point, double* t = nullptr, gePoint2* closest = nullptr,
                       double tolerance = 0.01) const override;
    // start + t (end - start), not clamped.
    gePoint2 PointAt(double t, double tolerance = 0.01) const override;
    gePoint2 GetStartTangent(bool normalise) const override;
    gePoint2 GetEndTangent(bool normalise) const override;

protected:
    // The split of SplitAt's middle case, before the pieces are made.
    gePoint3 pointAt3D(double t) const { return start + (end - start) * t; }
};
