/*
 * Fills the square root table during static initialisation, one pass covering both halves.
 */
#include "core/fast_sqrt.h"

#include <cmath>

uint32_t utSqrtTable[65536];

namespace {

const bool g_sqrtTableBuilt = (utBuildSqrtTables(), true);

}  // namespace

void utBuildSqrtTables()
{
    for (uint32_t i = 0; i < 32768; ++i) {
        // For i = 0 the arguments are 1.0 and 2.0; i supplies the top 15 mantissa bits.
        const float oneToTwo = std::bit_cast<float>((i | 0x3F8000u) << 8);
        const float twoToFour = std::bit_cast<float>((i | 0x400000u) << 8);
        utSqrtTable[32768 + i] = std::bit_cast<uint32_t>(static_cast<float>(std::sqrt(oneToTwo))) & 0x7FFFFFu;
        utSqrtTable[i] = std::bit_cast<uint32_t>(static_cast<float>(std::sqrt(twoToFour))) & 0x7FFFFFu;
    }
}
