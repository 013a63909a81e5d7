#include "core/fast_sqrt.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Entries 0-32767: mantissas of the roots of floats in [2, 4); entries
// 32768-65535: those of floats in [1, 2). The index is the lowest exponent
// bit followed by the top 15 mantissa bits.
uint32_t g_sqrtTable[65536];

const bool g_sqrtTableBuilt = (utBuildSqrtTables(), true);

}  // namespace

void utBuildSqrtTables()
{
    for (uint32_t i = 0; i < 32768; ++i) {
        const float oneToTwo = std::bit_cast<float>((i | 0x3F8000u) << 8);
        const float twoToFour = std::bit_cast<float>((i | 0x400000u) << 8);
        g_sqrtTable[32768 + i] = std::bit_cast<uint32_t>(static_cast<float>(std::sqrt(oneToTwo))) & 0x7FFFFFu;
        g_sqrtTable[i] = std::bit_cast<uint32_t>(static_cast<float>(std::sqrt(twoToFour))) & 0x7FFFFFu;
    }
}

float utFastSqrt(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if (bits == 0) {
        return 0.0f;
    }
    // Halve the unbiased exponent: (e - 127) / 2 + 127, done on the raw bits.
    const uint32_t exponent = (((bits + 0xC0800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    return std::bit_cast<float>(exponent | g_sqrtTable[(bits >> 8) & 0xFFFFu]);
}
