#pragma once
// vdTabLineSpan: the straight span of a holding tab (code 7), carrying the
// tab's height and the share of it applied at each end (each 0 to 1).

#include "core/line_span.h"

class vdTabLineSpan : public vdLineSpan {
    BRANTOL_DECLARE_PERSISTENT(vdTabLineSpan)
public:
    double height = 0.0;
    double startFraction = 1.0;
    double endFraction = 1.0;

    vdTabLineSpan() = default;
    vdTabLineSpan(const gePoint3& startPoint, const gePoint3& endPoint, double tabHeight)
        : vdLineSpan(startPoint, endPoint, vdSpanTabLine), height(tabHeight) {}

    // The vdLineSpan record, then int32 version 2, height, startFraction,
    // endFraction. Older versions hold the height only; values are taken as stored.
    void Serialize(Archive& archive) override;

    // Code 7 with the same ends, height and fractions.
    std::unique_ptr<vdSpan> Clone() const override;
    // Tab pieces whose fractions meet at the interpolated fraction.
    bool SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const override;

    // Stores each fraction clamped to [0, 1].
    void SetFractions(double startShare, double endShare);
    // absolute: the ends' z become fraction x height; otherwise each z rises by it.
    void ApplyHeights(bool absolute);
};
