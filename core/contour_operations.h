#pragma once
// Free functions of the whole-contour operations, and the tool query that
// maps centre-line radii to cutting depths. The member operations themselves
// are declared with vdContour (core/contour.h).

#include "core/contour.h"

class vdArcSpan;
class vdBezierSpan;

// What a cutting tool answers about its shape: the depth below the tip's
// lowest point at which the tool is radius wide, and the radius of its flat
// tip, in the asked units and in single precision. The machining library's
// tools implement it.
class vdDepthOfRadius {
public:
    virtual ~vdDepthOfRadius() = default;
    virtual float GetDepthAtRadius(float radius, utUnits units) const = 0;
    // 0 for tools without a flat tip.
    virtual float GetFlatRadius(utUnits units) const = 0;
};

// A closed circle of four quarter arcs starting at the top: anticlockwise
// for a positive radius, clockwise for a negative one; id 0. Null when the
// radius' size is below 1e-11 or above 99999999.
vdContour* vdCreateCircleContour(double centreX, double centreY, double radius, double tolerance,
                                 double z);

// One cubic through the arc's midpoint, tangent to it at both ends (any bulge
// up to 1); an almost straight arc gives a straight cubic. Null when the arc's
// tangents give no such cubic.
vdBezierSpan* ArcToBezierSpan(const vdSpan* arc);
