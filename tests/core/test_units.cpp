// The millimetre/inch factors: the single-precision ones are the doubles
// rounded (the 3D relief converts with them, and its converted grids were
// always made with exactly these floats), and a round trip through both
// doubles comes back within the eleven digits kInchesPerMm is written to.

#include "core/units.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Units, FloatFactorsAreTheDoublesRounded)
{
    EXPECT_EQ(kMmPerInchF, static_cast<float>(kMmPerInch));
    EXPECT_EQ(kInchesPerMmF, static_cast<float>(kInchesPerMm));
    EXPECT_EQ(kInchesPerMmF, 0.03937008f) << "the factor the relief's conversion has always used";
}

TEST(Units, ARoundTripComesBackWithinTheWrittenDigits)
{
    for (double mm : {0.001, 1.0, 25.4, 1234.5678}) {
        SCOPED_TRACE(mm);
        EXPECT_NEAR(mm * kInchesPerMm * kMmPerInch, mm, mm * 1e-10);
        EXPECT_NEAR(mm / kMmPerInch, mm * kInchesPerMm, mm * 1e-11);
    }
}
