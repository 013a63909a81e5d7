#pragma once
// The lighting of the relief renderer: one record per colour source, built at
// every render from the view direction and the light direction. Colours are
// 0x00RRGGBB inside the renderer.

#include <cstdint>

#include "core/point3.h"

struct rlfLight {
    gePoint3 viewVector;  // towards the viewer
    double ambient = 0.0;
    double diffuse = 0.0;
    double specular = 0.0;
    int32_t specularScale = 140;
    int32_t shininess = 7;
    gePoint3 lightDirection;  // normalised
    gePoint3 halfVector;      // light + view, normalised
    uint32_t colour = 0;

    // The record for a view direction (from the eye into the scene) and a
    // light direction (from the scene towards the light), neither normalised.
    static rlfLight Make(const gePoint3& viewDirection, const gePoint3& lightDirection, uint32_t colour,
                         double diffuse, double specular, double ambient, int32_t shininess);

    // The lit colour of a surface point of unit normal N; each channel capped
    // at 254.
    uint32_t Shade(const gePoint3& normal, uint32_t surfaceColour) const;
    uint32_t ShadeOwn(const gePoint3& normal) const { return Shade(normal, colour); }
};

// Per channel f x a + (1 - f) x b, truncated and capped at 255.
uint32_t BlendColours(uint32_t a, uint32_t b, double f);
