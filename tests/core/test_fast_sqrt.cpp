#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/fast_sqrt.h"

namespace {

TEST(FastSqrt, ExactAtPowersOfFour)
{
    struct Case {
        float input;
        float expected;
    };
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {4.0f, 2.0f}, {0.25f, 0.5f}, {16.0f, 4.0f}, {1.0f / 64, 0.125f}};
    for (const Case& c : cases) {
        EXPECT_EQ(utFastSqrt(c.input), c.expected) << c.input;
    }
}

TEST(FastSqrt, FifteenBitPrecisionOverManyMagnitudes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> mantissa(1.0f, 4.0f);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 5000; ++i) {
        const float value = std::ldexp(mantissa(random), 2 * exponent(random));
        const double exact = std::sqrt(static_cast<double>(value));
        // The input keeps 15 mantissa bits, so the root is within 2^-16 relative.
        EXPECT_NEAR(utFastSqrt(value), exact, exact * std::ldexp(1.0, -15)) << value;
    }
}

TEST(FastSqrt, RebuildingKeepsAnswers)
{
    const float before = utFastSqrt(2.0f);
    utBuildSqrtTables();
    EXPECT_EQ(utFastSqrt(2.0f), before);
    EXPECT_NEAR(before, std::sqrt(2.0), 1e-4);
}

}  // namespace

// The height-map cutting takes the root on whole vectors of lanes relying on
// this: for every positive normal float the table's answer is the rounded
// square root of the input with its lowest 8 mantissa bits cleared. Every
// table entry (both exponent parities), at the smallest, middle and largest
// exponents, with low bits varied.
TEST(FastSqrt, EqualsTheRootOfTheTruncatedInputForNormalFloats)
{
    uint32_t lowBits = 0x5A;
    int mismatches = 0;
    for (const uint32_t exponent : {1u, 2u, 63u, 64u, 126u, 127u, 128u, 129u, 190u, 191u, 253u, 254u}) {
        for (uint32_t top = 0; top < (1u << 15); ++top) {
            lowBits = lowBits * 1103515245u + 12345u;
            const uint32_t bits = (exponent << 23) | (top << 8) | (lowBits >> 24);
            const float value = std::bit_cast<float>(bits);
            const float truncated = std::bit_cast<float>(bits & 0xFFFFFF00u);
            if (utFastSqrt(value) != std::sqrt(truncated))
                ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(utFastSqrt(0.0f), 0.0f);
}
