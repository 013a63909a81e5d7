// Built with optimisation (see tests/CMakeLists.txt): the rounding was lost
// only where the compiler vectorised neighbouring round trips.
#include <gtest/gtest.h>

#include <random>

#include "core/point3.h"
#include "core/single_precision.h"

namespace {

// The shape that lost its rounding: a point's coordinates rounded side by
// side and returned together.
[[gnu::noinline]] gePoint3 roundedPoint(double x, double y, double z)
{
    return {geToSinglePrecision(x), geToSinglePrecision(y), geToSinglePrecision(z)};
}

// The rounding by way of memory, which no optimisation folds away.
double throughMemory(double value)
{
    volatile float stored = static_cast<float>(value);
    return stored;
}

TEST(SinglePrecision, EveryCoordinateOfAPointIsRounded)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
    for (int i = 0; i < 1000; ++i) {
        const double x = coordinate(random);
        const double y = coordinate(random);
        const double z = coordinate(random);
        const gePoint3 rounded = roundedPoint(x, y, z);
        ASSERT_EQ(rounded.x, throughMemory(x)) << x;
        ASSERT_EQ(rounded.y, throughMemory(y)) << y;
        ASSERT_EQ(rounded.z, throughMemory(z)) << z;
    }
}

}  // namespace
