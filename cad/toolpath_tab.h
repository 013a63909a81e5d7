#pragma once
// kxToolpathTab: a holding tab on a drawing contour, kept as a position on
// it (span index and parameter). It does not know its contour: operations
// that need the geometry are given the contour's vdContour.

#include "core/contour_carriage.h"

class kxCadView;

class kxToolpathTab : public vdContourCarriage {
    BRANTOL_DECLARE_PERSISTENT(kxToolpathTab)

public:
    // No position.
    kxToolpathTab() = default;
    explicit kxToolpathTab(const vdContourCarriage& carriage) : vdContourCarriage(carriage) {}
    // The position on the contour nearest the point.
    kxToolpathTab(const vdContour* contour, const gePoint2& point) : vdContourCarriage(contour, point) {}
    kxToolpathTab(int spanIndex, double parameter) : vdContourCarriage(spanIndex, parameter) {}

    // The carriage record, then int32 version 1; a later version throws
    // "kxToolpathTab::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    // The tab's mark at its point on the contour: nothing when not visible or
    // the point is unset. In XOR mode an outline (a second call erases it);
    // otherwise a yellow-filled marker with a small black T above its centre.
    void Draw(const vdContour* contour, kxCadView* view, bool xorMode, bool visible) const;
};
