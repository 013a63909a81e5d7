/*
 * Lights surface points for the relief renderer and mixes packed colours. Make prepares the unit
 * vectors once, so Shade needs just two dot products a point. The ambient and diffuse parts scale
 * the surface colour, while the highlight is added equally to the three channels.
 */
#include "view3d/relief_shading.h"

#include <algorithm>
#include <cmath>

namespace {
// A lit channel stops one short of white, so a shaded surface never reads as
// the pure white of an unshaded one.
constexpr double kLitChannelCap = 254.0;

gePoint3 Normalised(gePoint3 v)
{
    const double length = v.Length();
    return length > 0.0 ? v / length : v;
}

// The integer power the specular term takes; shininess is a small whole number.
double Power(double value, int exponent)
{
    double result = 1.0;
    for (int i = 0; i < exponent; ++i)
        result *= value;
    return result;
}
}  // namespace

rlfLight rlfLight::Make(const gePoint3& viewDirection, const gePoint3& lightDirection, uint32_t colour,
                        double diffuse, double specular, double ambient, int32_t shininess)
{
    rlfLight light;
    light.viewVector = Normalised(-viewDirection);
    light.ambient = ambient;
    light.diffuse = diffuse;
    light.specular = specular;
    light.shininess = shininess;
    light.lightDirection = Normalised(lightDirection);
    // Needs the two vectors set above. When light and view are exactly opposed the sum is zero and
    // stays zero, so a positive shininess gives no highlight.
    light.halfVector = Normalised(light.lightDirection + light.viewVector);
    light.colour = colour;
    return light;
}

uint32_t rlfLight::Shade(const gePoint3& normal, uint32_t surfaceColour) const
{
    const double d = geDot(normal, lightDirection);
    double specularTerm = 0.0;
    double diffuseTerm = 0.0;
    // A point facing away from the light keeps the ambient part alone.
    if (d > 0.0) {
        specularTerm = specularScale * specular * Power(std::fabs(geDot(normal, halfVector)), shininess);
        diffuseTerm = diffuse * d;
    }
    const double factor = ambient + diffuseTerm;
    auto channel = [&](int shift) {
        const double c = double((surfaceColour >> shift) & 0xFF);
        // With factor 1, a channel of 200 and a specular term of 70 come to 270, which is stored
        // as 254.
        return uint32_t(std::min(kLitChannelCap, specularTerm + factor * c)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

uint32_t BlendColours(uint32_t a, uint32_t b, double f)
{
    auto channel = [&](int shift) {
        const double value = f * double((a >> shift) & 0xFF) + (1.0 - f) * double((b >> shift) & 0xFF);
        // Half of 255 and half of 0 give 127.5, stored as 127.
        return uint32_t(std::min(255.0, std::max(0.0, value))) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}
