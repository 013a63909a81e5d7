#pragma once
// The table square root of the inner loops (tool shapes, toolpaths, drawing):
// 65536 entries give about 15 bits of input precision. Exact for 0, 1, 4,
// 0.25 and every other power of four; negative inputs are not meaningful.
// Inline, so that the cutting loops keep it in registers instead of calling.

#include <bit>
#include <cstdint>

// Fills the table; runs once at start-up, and again harmlessly when called.
void utBuildSqrtTables();

// Entries 0-32767: mantissas of the roots of floats in [2, 4); entries
// 32768-65535: those of floats in [1, 2). The index is the lowest exponent
// bit followed by the top 15 mantissa bits.
extern uint32_t utSqrtTable[65536];

inline float utFastSqrt(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if (bits == 0) {
        return 0.0f;
    }
    // Halve the unbiased exponent: (e - 127) / 2 + 127, done on the raw bits.
    const uint32_t exponent = (((bits + 0xC0800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    return std::bit_cast<float>(exponent | utSqrtTable[(bits >> 8) & 0xFFFFu]);
}
