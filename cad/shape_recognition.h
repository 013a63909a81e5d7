#pragma once
// Recognises the shapes the shape builders make, so the drawing forms can
// show and edit a selected shape: a rectangle (square or rounded corners),
// an ellipse of four cubics and a circle of four quarter arcs. A shape is
// recognised wherever it was moved; one turned by an angle that is not a
// multiple of 90 degrees is not (the tests compare sides and axes with the
// contour's own tolerance).

#include "core/point2.h"

class vdContour;

// Closed, four straight sides whose diagonals have equal length (within two
// tolerances) and whose first side is horizontal; or the rounded form:
// eight spans, four equal arcs and four straight sides parallel to the axes
// with opposite sides equal. radius receives the rounded corners' radius,
// negative for corners curving inward, and 0 otherwise.
bool IsRectangleContour(const vdContour* contour, double& radius);
// The rounded test alone.
bool IsRoundedRectangleContour(const vdContour* contour, double& radius);

// Closed, four cubics whose junctions form a quadrilateral with equal
// opposite sides and axis-parallel diagonals, every junction's handles
// opposite and of the ellipse's length.
bool IsEllipseContour(const vdContour* contour);
// One junction of an ellipse: the handles in and out of point are opposite
// (within tolerance) and the outgoing one is as long as the ellipse's handle
// for the axis length across (0.2761423749154 x across). False for across <= 0.
bool IsEllipseJoint(const gePoint2& in, const gePoint2& out, double across, double tolerance,
                    const gePoint2& point);

// Closed, four quarter arcs (bulges within 0.001 of sqrt(2) - 1) whose
// junctions form a square.
bool IsCircleContour(const vdContour* contour);
