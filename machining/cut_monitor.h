#pragma once
// What the height-map cutting tells about the material it changed, so that a
// display can redraw only that region. The toolpath progress monitor of the
// simulation implements it; the cutting works without one.

#include "core/point3.h"

class mcCutMonitor {
public:
    virtual ~mcCutMonitor() = default;
    // A stamp at the tip position changed cells within radius of it.
    virtual void ToolAt(const gePoint3& tip, double radius) = 0;
    // A swept band from one tip position to the other, with half width
    // radius, changed cells.
    virtual void SegmentCut(const gePoint3& from, const gePoint3& to, double radius) = 0;
    // The final redraw when a simulation ends.
    virtual void UpdateDisplay() = 0;
};
