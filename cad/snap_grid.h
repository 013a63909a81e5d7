#pragma once
// kxSnapGrid: the snap grid of a design. Its three settings (shown, snapping,
// spacing in the current units) are the session's (sessionState().snapGrid),
// shared by every grid:
// each grid reads the profile when it is made and a design's record when it
// is read, so the grid of the last design read applies everywhere.

#include <cstdint>

#include "core/point2.h"
#include "platform/persistent.h"

class kxCadImageView;

class kxSnapGrid : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(kxSnapGrid)

public:
    // The minimum distance between two grid markers on screen.
    static constexpr double kMarkerSpacingPixels = 25.0;
    static constexpr int32_t kMarkerColour = 200 | (200 << 8) | (200 << 16);

    // A spacing of 0 becomes 5 mm or 0.25 inch; then the profile section
    // "kxSnapGrid" is read with the present values as defaults.
    kxSnapGrid();

    // Record version 1: int32 1, bool visible, bool snap, double spacing,
    // read into the process-wide settings. A newer version throws
    // "kxSnapGrid::Serialize - wrong version".
    void Serialize(Archive& archive) override;

    static bool IsVisible();
    static void SetVisible(bool visible);
    static bool IsSnapOn();
    static void SetSnapOn(bool snap);
    static double GetSpacing();
    static void SetSpacing(double spacing);

    // Snap is on and the spacing is a usable positive length.
    bool IsSnapping() const;
    // |value| rounded to the nearest multiple of spacing x every (every <= 0
    // counts as 1; half a step rounds up), the sign kept; value itself for a
    // zero step.
    static double RoundToGrid(double value, int every);
    // The nearest grid point, written to out only when it lies strictly
    // closer than the tolerance to raw.
    bool SnapPoint(const gePoint2& raw, double tolerance, gePoint2& out) const;
    // Which grid points are marked at this scale (pixels per unit): every
    // one, or every n-th so that markers stay about 25 pixels apart.
    static int MarkerStep(double scale, double spacing);
    // Small solid crosses in (200, 200, 200) on the marked grid points of the
    // visible box; nothing while hidden or without a spacing.
    void Draw(kxCadImageView* view) const;
};
