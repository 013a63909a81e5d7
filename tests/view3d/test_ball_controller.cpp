/*
 * Checks the trackball that turns mouse pixels into a rotation: pixels are normalised to -1..1,
 * lifted onto a sphere or the sheet around it, and the turn between two lifted points goes into
 * the current quaternion. The tests that drag start from MakeBall, with no rotation and a 400 x
 * 200 window, and call MouseDown, MouseMove and MouseUp in that order. The end of a drag also
 * stores the matrix and the model axes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "view3d/ball_controller.h"

namespace {

// With an angle of zero the axis drops out, so this is the identity.
const bcUnitQuaternion kNoRotation(0.0f, {0.0f, 1.0f, 0.0f});

CBallController MakeBall(float radius = 0.8f)
{
    // Normalise depends on the window size, so it is set before any mouse call. Here one pixel is
    // 0.005 across and 0.01 down.
    CBallController ball(radius, kNoRotation);
    ball.SetWindowSize(400, 200);
    return ball;
}

TEST(BallController, RadiusIsClamped)
{
    // Radii are held to 0.1..1.0: 0.05 is raised, 1.5 is lowered and 0.8 passes unchanged.
    EXPECT_EQ(CBallController(0.05f, kNoRotation).Radius(), 0.1f);
    EXPECT_EQ(CBallController(1.5f, kNoRotation).Radius(), 1.0f);
    EXPECT_EQ(CBallController(0.8f, kNoRotation).Radius(), 0.8f);
}

TEST(BallController, MapsCentreToTopOfSphereAndCornerToSheet)
{
    const CBallController ball = MakeBall();
    const bcVector3 centre = ball.MapToSphere(ball.Normalise(200, 100));
    EXPECT_EQ(centre, bcVector3(0.0f, 0.0f, 0.8f));

    const bcVector3 corner = ball.Normalise(0, 0);
    EXPECT_EQ(corner, bcVector3(-1.0f, 1.0f, 0.0f));
    const bcVector3 onSheet = ball.MapToSphere(corner);
    // The corner is sqrt(2) from the centre, beyond the sphere, so z comes from the sheet: r^2 /
    // 2d = 0.64 / 2.828 = 0.226.
    EXPECT_NEAR(onSheet.z, 0.64f / (2.0f * std::sqrt(2.0f)), 1e-6f);

    // Sphere and sheet meet without a step where e = r^2 / 2.
    const float joint = 0.8f / std::sqrt(2.0f);
    // The joint is at 0.566, and both forms give a z of 0.566 there: sqrt(0.64 - 0.32) on the
    // sphere, 0.32 / 0.566 on the sheet.
    const float below = ball.MapToSphere({joint - 1e-4f, 0.0f, 0.0f}).z;
    const float above = ball.MapToSphere({joint + 1e-4f, 0.0f, 0.0f}).z;
    EXPECT_NEAR(below, above, 1e-3f);
}

TEST(BallController, DragWithoutMovementChangesNothing)
{
    CBallController ball = MakeBall();
    const bcUnitQuaternion start(0.4f, {1.0f, 1.0f, 0.0f});
    ball.SetRotation(start);
    ball.MouseDown(130, 70);
    ball.MouseMove(130, 70);
    ball.MouseUp(130, 70);
    // An exact comparison: a click without movement may not add even a rounding error.
    EXPECT_EQ(ball.Current(), start);
}

TEST(BallController, HorizontalDragTurnsAboutTheVerticalAxis)
{
    CBallController ball = MakeBall();
    ball.MouseDown(200, 100);
    ball.MouseMove(240, 100);
    ball.MouseUp(240, 100);
    const bcUnitQuaternion& q = ball.Current();
    EXPECT_NEAR(q.X(), 0.0f, 1e-6f);
    EXPECT_NEAR(q.Z(), 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(q.Y()), 0.05f);
    // The angle is 2 asin(|p - q| / 2r) for the two trackball points.
    const bcVector3 p = ball.MapToSphere({0.0f, 0.0f, 0.0f});
    const bcVector3 r = ball.MapToSphere({0.2f, 0.0f, 0.0f});
    // 40 pixels are 0.2 normalised, so the points are (0, 0, 0.8) and (0.2, 0, 0.775). They lie
    // 0.2016 apart, which over 1.6 gives about 14.5 degrees.
    const float angle = 2.0f * std::asin((p - r).Length() / 1.6f);
    EXPECT_NEAR(q.W(), std::cos(angle / 2.0f), 1e-6f);

    // The end of the drag stores the matrix and the model axes from its rows.
    float m[16];
    ball.GetMatrix(m);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ball.LastMatrix()[i], m[i]) << i;
    EXPECT_EQ(ball.ModelAxes()[0], bcVector3(m[0], m[1], m[2]));
    EXPECT_EQ(ball.ModelAxes()[2], bcVector3(m[8], m[9], m[10]));
    EXPECT_FALSE(ball.IsDragging());
}

TEST(BallController, DragsAccumulateAndSetRotationReplaces)
{
    CBallController ball = MakeBall();
    ball.MouseDown(200, 100);
    ball.MouseMove(220, 90);
    ball.MouseMove(250, 80);
    ball.MouseUp(250, 80);
    const bcUnitQuaternion afterOne = ball.Current();
    ball.MouseDown(100, 100);
    ball.MouseMove(100, 140);
    ball.MouseUp(100, 140);
    EXPECT_NE(ball.Current(), afterOne);
    const float length = std::sqrt(ball.Current().W() * ball.Current().W() +
                                   ball.Current().Vector().Dot(ball.Current().Vector()));
    // The product of several drags has to keep unit length, or the matrix would scale the model as
    // well as turn it.
    EXPECT_NEAR(length, 1.0f, 1e-5f);

    ball.SetConstraintMode(CBallController::ModelAxis);
    // Refreshes the matrix and the model axes at once, without a drag, and leaves the constraint
    // mode alone.
    ball.SetRotation(kNoRotation);
    EXPECT_EQ(ball.Current(), kNoRotation);
    EXPECT_EQ(ball.ModelAxes()[0], bcVector3(1, 0, 0));
    EXPECT_EQ(ball.LastMatrix()[0], 1.0f);
    EXPECT_EQ(ball.LastMatrix()[1], 0.0f);
    EXPECT_EQ(ball.ConstraintModeValue(), CBallController::ModelAxis);
}

TEST(BallController, MoveWithoutDragRotatesNothing)
{
    CBallController ball = MakeBall();
    ball.MouseMove(10, 10);
    ball.MouseMove(390, 190);
    EXPECT_EQ(ball.Current(), kNoRotation);
}

TEST(BallController, ConstrainToAxis)
{
    // The part along the axis is removed and the rest made unit: (0, 0.3, 0.4) / 0.5 = (0, 0.6,
    // 0.8). A result with negative z is negated as a whole. A point on the axis leaves nothing to
    // scale, so a perpendicular is returned instead.
    struct Case {
        const char* name;
        bcVector3 point;
        bcVector3 axis;
        bcVector3 expected;
    };
    const Case cases[] = {
        {"plane point kept, made unit", {0.0f, 0.3f, 0.4f}, {1, 0, 0}, {0.0f, 0.6f, 0.8f}},
        {"turned to the viewer", {0.0f, 0.3f, -0.4f}, {1, 0, 0}, {0.0f, -0.6f, 0.8f}},
        {"on the X axis", {0.5f, 0.0f, 0.0f}, {1, 0, 0}, {0.0f, 1.0f, 0.0f}},
        {"on the Z axis", {0.0f, 0.0f, 0.7f}, {0, 0, 1}, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const bcVector3 result = CBallController::ConstrainToAxis(c.point, c.axis);
        EXPECT_NEAR(result.x, c.expected.x, 1e-6f) << c.name;
        EXPECT_NEAR(result.y, c.expected.y, 1e-6f) << c.name;
        EXPECT_NEAR(result.z, c.expected.z, 1e-6f) << c.name;
    }
}

TEST(BallController, ConstrainedDragTurnsOnlyAboutTheChosenAxis)
{
    CBallController ball = MakeBall();
    ball.SetConstraintMode(CBallController::CameraAxis);
    // Hovering picks the nearest axis: near the top edge's middle the point
    // lies in the plane of the X axis's circle.
    ball.MouseMove(200, 40);
    EXPECT_EQ(ball.ConstraintAxis(), 0);
    ball.MouseDown(200, 40);
    // Normalised, the pointer goes from (0, 0.6) to (0.15, 0.4); the sideways 0.15 must not leak
    // into Y or Z.
    ball.MouseMove(230, 60);
    ball.MouseUp(230, 60);
    EXPECT_NEAR(ball.Current().Y(), 0.0f, 1e-6f);
    EXPECT_NEAR(ball.Current().Z(), 0.0f, 1e-6f);
    EXPECT_GT(std::fabs(ball.Current().X()), 0.01f);
}

}  // namespace
