#pragma once
// Boolean operations on the areas bounded by the closed contours of two
// groups. Each group's area is taken by parity (even-odd): a contour inside
// another is a hole, whatever the orientations.

#include <stdexcept>

class vdContourGroup;

enum vrBooleanOperation : int {
    vrBooleanUnion = 0,
    vrBooleanDifference = 1,  // a minus b
    vrBooleanIntersection = 2,
    vrBooleanExclusiveOr = 3,
};

// Thrown by the clipping when the input cannot be clipped: a coordinate that
// is not finite or lies too far from the other input for the clipper's
// integer range.
class vrClipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new owning group of the result outlines, or null when either group is
// null or empty, the tolerance is not above 0, the operation is unknown, or
// the result is empty. Closed contours are flattened at the tolerance, open
// ones skipped. Result contours (id -1, the tolerance) are closed polygons of
// straight lines at z 0, outer boundaries and holes alike (which is which is
// not kept; holes run clockwise, outer boundaries anticlockwise). Vertices are
// rounded to 1 / vrClipperScale. Throws vrClipError for input the clipper
// cannot take.
vdContourGroup* vrPolygonBoolean(const vdContourGroup* a, const vdContourGroup* b, int operation,
                                 double tolerance);
