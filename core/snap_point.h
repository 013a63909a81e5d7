#pragma once
// vdSnapPoint: a point the cursor may snap to, with what it is.

enum vdSnapKind : int {
    vdSnapNode = 1,       // a span end
    vdSnapMidPoint = 2,   // the middle of a span
    vdSnapArcCentre = 3,  // the centre of an arc
    vdSnapCentroid = 4,   // the centroid of a closed contour
};

struct vdSnapPoint {
    int kind = 0;
    double x = 0.0;
    double y = 0.0;
};
