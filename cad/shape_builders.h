#pragma once
// The shapes the drawing tools and the shape forms create: a rectangle with
// square or rounded corners, an ellipse of four cubic Beziers and a circle of
// four quarter arcs. Each answers a new object, or null for a size that is not
// above 0 or an unset (or non-finite) corner. New contours take the job's
// tolerance: 0.001 mm or 0.00004 inch.

#include <memory>

#include "cad/cad_contour.h"
#include "core/point2.h"

// The bulge of a quarter circle (sqrt(2) - 1).
inline constexpr double kxQuarterArcBulge = 0.41421356237309515;
// Half the cubic Bezier quarter-circle constant 4(sqrt(2) - 1)/3: it scales the
// full width and height of the box.
inline constexpr double kxEllipseHandleFactor = 0.2761423749154;

// An anticlockwise rectangle from its lower-left corner. A positive radius
// rounds the corners outward (convex), a negative one curves them inward about
// the corner points. A radius above half the width, or above half the height,
// gives square corners; exactly half a side leaves zero-length sides between
// the arcs. Rounded rectangles start at (x, y + |r|), square ones at the corner.
std::unique_ptr<kxCadPolyline> CreateCadRectangle(double width, double height, const gePoint2& lowerLeftCorner,
                                                  double signedRadius);

// The ellipse inscribed in the box, from its bottom point anticlockwise.
std::unique_ptr<kxCadContour> CreateCadEllipse(double width, double height, const gePoint2& lowerLeftCorner);

// A circle about the centre (four anticlockwise quarter arcs from the top).
std::unique_ptr<kxCadContour> CreateCadCircle(double diameter, const gePoint2& centre);
