/*
 * Turns an included angle in degrees into the single-precision slope and tangent point the cone
 * profiles read, with the trigonometry in double.
 */
#include "machining/cutter_shapes.h"

#include <numbers>

namespace {

double degreesToRadians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

float mcConeSlope(double includedAngleDeg) { return float(std::tan(degreesToRadians(90.0 - includedAngleDeg / 2))); }

mcRoundConeProfile mcMakeRoundCone(double includedAngleDeg, float tipRadius)
{
    const double halfAngle = degreesToRadians(includedAngleDeg / 2);
    mcRoundConeProfile shape;
    shape.tipRadius = tipRadius;
    shape.slope = mcConeSlope(includedAngleDeg);
    // Without a positive tip radius the tangent fields keep their default 0, so every distance off
    // the axis takes the cone branch.
    if (tipRadius > 0) {
        shape.tangentRadius = float(tipRadius * std::cos(halfAngle));
        shape.tangentHeight = float(tipRadius * (1.0 - std::sin(halfAngle)));
    }
    shape.tangentRadiusSquared = shape.tangentRadius * shape.tangentRadius;
    return shape;
}
