/*
 * Checks the view camera's arithmetic: how a box or drawable list is fitted to a window, how
 * pixels and model points map onto each other, and how zoom, pan and rotation change both. Most
 * tests build a cube of known diagonal, set the window size, projection and rotation, fit, and
 * then compare extents, planes or projected pixels with numbers worked out by hand. The
 * parameterised tests repeat the same mapping checks over four views that mix projection, rotation
 * and window shape. Integer pixel results are compared exactly where a round trip must return its
 * start, and within a tolerance where rounding may choose a neighbour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/drawable_list.h"
#include "view3d/view_camera.h"

namespace {


// A box of the given diagonal: a cube of edge diagonal / sqrt(3) about a point
// off the origin, so the centre matters.
geBox3 BoxOfDiagonal(double diagonal)
{
    // A cube's diagonal is its edge times sqrt(3), so diagonal 10 gives an edge of about 5.774 and
    // a half of 2.887. The box then runs from 0.113 to 5.887 in x.
    const double half = diagonal / std::sqrt(3.0) / 2.0;
    const gePoint3 centre{3.0, -2.0, 1.0};
    return geBox3(centre - gePoint3{half, half, half}, centre + gePoint3{half, half, half});
}

// The tolerance applies to each coordinate separately, not to the distance between the points.
// Both whole points are printed on failure, so one bad coordinate can be read in context.
void ExpectNear(const gePoint3& actual, const gePoint3& expected, double tolerance, const char* what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ' ' << actual << " vs " << expected;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ' ' << actual << " vs " << expected;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what << ' ' << actual << " vs " << expected;
}

// The views a camera is tried in: both projections, plan and turned.
struct ViewCase {
    // In the instantiated suite this becomes part of the test's name, so there it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    bool orthographic;
    float angleRad;
    bcVector3 axis;
    int width;
    int height;
};

// GoogleTest finds this overload by argument type and uses it to show the parameter in messages;
// without it the struct would be dumped as raw bytes.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// The fit comes last because it depends on the rest: the window gives the aspect ratio, the
// projection selects the kind of fit, and a perspective fit uses the box's sizes after rotation. A
// fit without a window size leaves the centre unset.
z3kViewCamera MakeCamera(const ViewCase& c, const geBox3& box)
{
    z3kViewCamera camera;
    camera.SetWindowSize(c.width, c.height);
    camera.SetOrthographic(c.orthographic);
    camera.Trackball().SetRotation(bcUnitQuaternion(c.angleRad, c.axis));
    camera.FitView(box);
    return camera;
}

TEST(ViewCamera, EmptyListFitsTheCubeOfEdge100)
{
    z3kDrawableList list;
    z3kViewCamera camera;
    int repaints = 0;
    camera.SetInvalidate([&] { ++repaints; });
    camera.SetWindowSize(300, 300);
    camera.SetOrthographic(true);
    // A pan other than zero is set first, so the zeros checked below show that ZoomExtents clears
    // it.
    camera.SetPan(0.3, -0.2);
    camera.ZoomExtents(list);
    // The callback is installed before the setters run, so a count of 1 also shows that setting
    // the size, projection and pan asks for no repaint of its own.
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(camera.Centre(), gePoint3(0.0, 0.0, 0.0));
    EXPECT_EQ(camera.PanX(), 0.0);
    EXPECT_EQ(camera.PanY(), 0.0);
    // About 173.2, which makes the expected extents 181.9 and the far plane 364.7.
    const double diagonal = 100.0 * std::sqrt(3.0);
    EXPECT_DOUBLE_EQ(camera.ExtentWidth(), 1.05 * diagonal);
    EXPECT_DOUBLE_EQ(camera.ExtentHeight(), 1.05 * diagonal);
    EXPECT_DOUBLE_EQ(camera.FarPlane(), 2.1 * diagonal + 1.0);
    // Taking the request also clears it, so the second call must answer false.
    EXPECT_TRUE(camera.TakeLightRequest());
    EXPECT_FALSE(camera.TakeLightRequest());
}

TEST(ViewCamera, OrthographicFitGivesTheLongerSideTheLargerExtent)
{
    struct Case {
        int width;
        int height;
        double extentWidth;
        double extentHeight;
    };
    // The shorter side shows 1.05 times the diagonal and the longer side grows with the aspect
    // ratio: diagonal 10 in a 400 x 200 window gives 10.5 high and 10.5 * 400 / 200 = 21 wide.
    for (const Case& c : {Case{400, 200, 21.0, 10.5}, Case{200, 400, 10.5, 21.0}, Case{300, 300, 10.5, 10.5}}) {
        z3kViewCamera camera;
        camera.SetWindowSize(c.width, c.height);
        camera.SetOrthographic(true);
        camera.FitView(BoxOfDiagonal(10.0));
        EXPECT_NEAR(camera.ExtentWidth(), c.extentWidth, 1e-9) << c.width << " x " << c.height;
        EXPECT_NEAR(camera.ExtentHeight(), c.extentHeight, 1e-9) << c.width << " x " << c.height;
        EXPECT_EQ(camera.Scale(), 1.0);
        // The eye sits midway between 1 and the far plane at 2.1 * 10 + 1 = 22, which is 11.5.
        EXPECT_DOUBLE_EQ(camera.EyeDistance(), (1.0 + 2.1 * 10.0 + 1.0) / 2.0);
    }
}

TEST(ViewCamera, PerspectiveFitOfThirtyDegrees)
{
    z3kViewCamera camera;
    camera.SetWindowSize(400, 200);
    camera.SetFieldOfView(30.0);
    camera.FitView(BoxOfDiagonal(10.0));
    // With half the angle at 15 degrees, 5.598 equals 1.5 / tan(15) and 4.098 equals 3 / (1 -
    // tan(15)) for diagonal 10. The second divisor reaches zero at a half angle of 45 degrees,
    // which is why the field of view has to stay below 90.
    EXPECT_NEAR(camera.NearPlane(), 5.598, 5e-4);
    EXPECT_NEAR(camera.VisibleSize(), 4.098, 5e-4);
    // The extents are what the frustum shows at the eye distance, unscaled.
    const double t = std::tan(15.0 * std::numbers::pi / 180.0);
    EXPECT_NEAR(camera.ExtentWidth(), 2.0 * camera.EyeDistance() * t / camera.Scale(), 1e-9);
    EXPECT_NEAR(camera.ExtentHeight(), camera.ExtentWidth() / 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(camera.FarPlane(), camera.EyeDistance() + camera.VisibleSize());
}

TEST(ViewCamera, FieldOfViewIsKeptWhereTheFitWorks)
{
    z3kViewCamera camera;
    // Values outside 1 to 88 degrees are moved to the nearer limit rather than refused.
    camera.SetFieldOfView(120.0);
    EXPECT_EQ(camera.FieldOfView(), 88.0);
    camera.SetFieldOfView(0.0);
    EXPECT_EQ(camera.FieldOfView(), 1.0);
    // At 90 degrees and beyond the visible size would be infinite or negative;
    // the clamped angle still fits the box inside the window.
    camera.SetFieldOfView(100.0);
    camera.SetWindowSize(300, 200);
    const geBox3 box = BoxOfDiagonal(10.0);
    camera.FitView(box);
    EXPECT_GT(camera.VisibleSize(), 0.0);
    EXPECT_GT(camera.Scale(), 0.0);
    z3kPixelRect rect;
    ASSERT_TRUE(camera.ProjectBoxToRect(box, rect));
    EXPECT_GT(rect.left, 0);
    // Pixel columns run from 0 to 299, so these strict limits leave at least one free column on
    // both sides.
    EXPECT_LT(rect.right, 299);
}

TEST(ViewCamera, ZoomInThenOutLeavesNinetySixPercent)
{
    for (const bool orthographic : {true, false}) {
        z3kViewCamera camera;
        int repaints = 0;
        camera.SetInvalidate([&] { ++repaints; });
        camera.SetWindowSize(400, 200);
        camera.SetOrthographic(orthographic);
        camera.FitView(BoxOfDiagonal(10.0));
        const double width = camera.ExtentWidth();
        const double height = camera.ExtentHeight();
        const double scale = camera.Scale();
        // A zoom in multiplies the extents by 1 - step and a zoom out by 1 + step, so 0.8 * 1.2
        // leaves 0.96 instead of returning to 1.
        camera.Zoom(1, 0.2);
        EXPECT_NEAR(camera.ExtentWidth(), 0.8 * width, 1e-9);
        camera.Zoom(-1, 0.2);
        EXPECT_NEAR(camera.ExtentWidth(), 0.96 * width, 1e-9) << orthographic;
        EXPECT_NEAR(camera.ExtentHeight(), 0.96 * height, 1e-9) << orthographic;
        // Perspective carries the zoom in the scale, which grows as the extents shrink; an
        // orthographic scale stays at 1 and only the extents change.
        EXPECT_NEAR(camera.Scale(), orthographic ? 1.0 : scale / 0.96, 1e-9);
        EXPECT_EQ(repaints, 2);
        // Zoom 0 counts as in; a step of 1 or more would turn the view inside out.
        camera.Zoom(0, 0.5);
        // Half of the 0.96 already reached is 0.48. The call after it has step 1.0 and must leave
        // that value alone, since a factor of 1 - 1 would reduce the extents to nothing.
        EXPECT_NEAR(camera.ExtentWidth(), 0.48 * width, 1e-9);
        camera.Zoom(5, 1.0);
        EXPECT_NEAR(camera.ExtentWidth(), 0.48 * width, 1e-9);
    }
}

TEST(ViewCamera, OrthographicZoomShrinksTheVisibleArea)
{
    z3kViewCamera camera;
    camera.SetWindowSize(400, 200);
    camera.SetOrthographic(true);
    camera.FitView(BoxOfDiagonal(10.0));
    // Comparing the first and last pixel of one row before and after gives a ratio, so the test
    // holds without knowing the distance itself.
    const double before = (camera.PixelToModel(399, 100) - camera.PixelToModel(0, 100)).Length();
    camera.Zoom(1, 0.5);
    // The model view is applied again between changing the zoom and mapping pixels, so the second
    // measurement is taken with the new extents.
    camera.ApplyModelView();
    const double after = (camera.PixelToModel(399, 100) - camera.PixelToModel(0, 100)).Length();
    EXPECT_NEAR(after, before * 0.5, 1e-9);
}

TEST(ViewCamera, OrthographicCentrePixelLiesOnTheModelPlane)
{
    // Turned so the ray crosses Z = 0 at a slant, not along an axis.
    z3kViewCamera camera = MakeCamera({"iso", true, 0.9f, {1.0f, 0.3f, 0.2f}, 400, 200}, BoxOfDiagonal(10.0));
    // The second height shows that Unproject honours the plane it is given; PixelToModel takes no
    // height and is checked against plane 0 further down.
    for (const double z : {0.0, 2.5}) {
        const gePoint3 point = camera.Unproject(200, 100, z);
        EXPECT_NEAR(point.z, z, 1e-9);
        // ...and on the centre pixel's ray.
        EXPECT_EQ(camera.ProjectPoint(point), (z3kPixel{200, 100}));
    }
    EXPECT_NEAR(camera.PixelToModel(200, 100).z, 0.0, 1e-9);
}

TEST(ViewCamera, PlanViewLooksDownOntoTheCentre)
{
    z3kViewCamera camera = MakeCamera({"plan", true, 0.0f, {0, 1, 0}, 400, 200}, BoxOfDiagonal(10.0));
    ExpectNear(camera.GetViewDirection(), {0.0, 0.0, -1.0}, 1e-12);
    // The window centre sits over the box centre; the middle pixels' centres
    // lie half a pixel either side of it.
    const gePoint3 middle = (camera.PixelToModel(199, 99) + camera.PixelToModel(200, 100)) * 0.5;
    // One pixel covers 21 / 400 = 0.0525 units, and 10.5 / 200 gives the same vertically. The
    // expected mean is therefore half of that, 0.02625, left of and below the box centre:
    // (2.97375, -2.02625).
    ExpectNear(middle, {3.0 - 0.5 * 21.0 / 400.0, -2.0 - 0.5 * 10.5 / 200.0, 0.0}, 1e-9);
    // X to the right, Y up the screen.
    EXPECT_GT(camera.PixelToModel(300, 100).x, camera.PixelToModel(100, 100).x);
    // Rows count downwards from the top of the window while model Y grows upwards, so row 10 must
    // have the larger y.
    EXPECT_GT(camera.PixelToModel(200, 10).y, camera.PixelToModel(200, 190).y);
}

// Holds no state; it only gives the TEST_P cases below access to their ViewCase.
class ViewCameraViews : public testing::TestWithParam<ViewCase> {};

TEST_P(ViewCameraViews, ProjectingAnUnprojectedPixelGivesItBack)
{
    const ViewCase& c = GetParam();
    const z3kViewCamera camera = MakeCamera(c, BoxOfDiagonal(10.0));
    // The four corners are where an off-by-one in the width or height would show, and the last
    // pixel lies off both centre lines, so a swapped or mirrored axis cannot pass by symmetry.
    const z3kPixel pixels[] = {{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1},
                               {c.width / 2, c.height / 2}, {17, c.height - 5}};
    for (const z3kPixel& pixel : pixels) {
        EXPECT_EQ(camera.ProjectPoint(camera.Unproject(pixel.x, pixel.y, 0.0)), pixel) << pixel.x << ", " << pixel.y;
        EXPECT_EQ(camera.ProjectPoint(camera.PixelToModel(pixel.x, pixel.y)), pixel) << pixel.x << ", " << pixel.y;
    }
}

TEST_P(ViewCameraViews, PixelMappingMatchesUnproject)
{
    const ViewCase& c = GetParam();
    const z3kViewCamera camera = MakeCamera(c, BoxOfDiagonal(10.0));
    // Rays in a turned view can meet Z = 0 far from the origin, where rounding errors grow with
    // the coordinates. The tolerance grows too: a point 99 units away allows 1e-7.
    const double tolerance = 1e-9 * (1.0 + camera.PixelToModel(0, 0).Length());
    for (const z3kPixel& pixel : {z3kPixel{0, 0}, z3kPixel{c.width - 1, c.height - 1}, z3kPixel{31, 7}})
        ExpectNear(camera.PixelToModel(pixel.x, pixel.y), camera.Unproject(pixel.x, pixel.y, 0.0), tolerance);
}

TEST_P(ViewCameraViews, EyeLooksAlongTheViewDirectionAtTheCentre)
{
    const ViewCase& c = GetParam();
    const z3kViewCamera camera = MakeCamera(c, BoxOfDiagonal(10.0));
    const gePoint3 towardsCentre = (camera.Centre() - camera.GetEyePosition()) / (camera.Centre() - camera.GetEyePosition()).Length();
    // The rotation comes from single-precision trackball values.
    ExpectNear(towardsCentre, camera.GetViewDirection(), 1e-6);
    EXPECT_NEAR(camera.GetViewDirection().Length(), 1.0, 1e-12);
    // The centre shows in the middle of the window.
    const z3kPixel middle = camera.ProjectPoint(camera.Centre());
    // An odd width has no exact middle pixel: 333 / 2 is 166 in integers while the true middle is
    // 166.5, so one pixel either way is accepted.
    EXPECT_NEAR(middle.x, c.width / 2, 1);
    EXPECT_NEAR(middle.y, c.height / 2, 1);
}

TEST_P(ViewCameraViews, FittedBoxLiesInsideTheWindow)
{
    const ViewCase& c = GetParam();
    const geBox3 box = BoxOfDiagonal(10.0);
    const z3kViewCamera camera = MakeCamera(c, box);
    z3kPixelRect rect;
    // Asserted rather than expected, because the checks below read the rectangle that a successful
    // call fills in.
    ASSERT_TRUE(camera.ProjectBoxToRect(box, rect));
    EXPECT_GT(rect.left, 0);
    EXPECT_GT(rect.top, 0);
    EXPECT_LT(rect.right, c.width - 1);
    EXPECT_LT(rect.bottom, c.height - 1);
    // The rectangle holds every corner's pixel.
    for (const gePoint3& corner : box.GetCorners()) {
        const z3kPixel pixel = camera.ProjectPoint(corner);
        EXPECT_GE(pixel.x, rect.left);
        EXPECT_LE(pixel.x, rect.right);
        EXPECT_GE(pixel.y, rect.top);
        EXPECT_LE(pixel.y, rect.bottom);
    }
}

TEST_P(ViewCameraViews, PanMovesTheSceneAndKeepsTheMapping)
{
    const ViewCase& c = GetParam();
    z3kViewCamera camera = MakeCamera(c, BoxOfDiagonal(10.0));
    const z3kPixel before = camera.ProjectPoint(camera.Centre());
    camera.SetPan(0.25, 0.0);
    camera.ApplyModelView();
    const z3kPixel after = camera.ProjectPoint(camera.Centre());
    // The shift only has to exceed an eighth of the window, 50 pixels at width 400, which proves
    // direction and rough size without fixing the exact pan scale.
    EXPECT_GT(after.x, before.x + c.width / 8);
    EXPECT_NEAR(after.y, before.y, 1);
    // Projection and unprojection must both take the pan into account; if only one did, this pixel
    // would come back shifted.
    EXPECT_EQ(camera.ProjectPoint(camera.Unproject(5, 6, 0.0)), (z3kPixel{5, 6}));
}

// The windows are wide, tall and odd-sized on purpose, so that both aspect branches and integer
// halving are covered. For the plan views the angle is 0 and the axis has no effect.
INSTANTIATE_TEST_SUITE_P(
    Views, ViewCameraViews,
    testing::Values(ViewCase{"OrthographicPlan", true, 0.0f, {0, 1, 0}, 400, 200},
                    ViewCase{"OrthographicTurned", true, 1.1f, {1.0f, -0.4f, 0.3f}, 300, 420},
                    ViewCase{"PerspectivePlan", false, 0.0f, {0, 1, 0}, 400, 200},
                    ViewCase{"PerspectiveTurned", false, 0.8f, {-0.2f, 1.0f, 0.5f}, 333, 250}),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(ViewCamera, LookingAlongAnAxisUnprojectsOntoTheFarPlane)
{
    // Turned a quarter about X the camera looks along a model axis in the
    // plane; the rays never cross Z = 0 in the window, so the far-plane point
    // is used.
    z3kViewCamera camera = MakeCamera({"side", true, std::numbers::pi_v<float> / 2.0f, {1, 0, 0}, 200, 200}, BoxOfDiagonal(10.0));
    const gePoint3 direction = camera.GetViewDirection();
    // Only the size of the y component is tested, so either direction along the axis is accepted.
    EXPECT_GT(std::fabs(direction.y), 0.999);
    const gePoint3 point = camera.Unproject(100, 100, 0.0);
    EXPECT_EQ(camera.ProjectPoint(point), (z3kPixel{100, 100}));
    // On the far side of the centre, beyond it along the view direction.
    EXPECT_GT(geDot(point - camera.Centre(), direction), 0.0);
}

TEST(ViewCamera, BoxOutsideOrBehindTheEye)
{
    z3kViewCamera camera = MakeCamera({"perspective", false, 0.0f, {0, 1, 0}, 400, 200}, BoxOfDiagonal(10.0));
    z3kPixelRect rect;
    // Far off to the side.
    EXPECT_FALSE(camera.ProjectBoxToRect(geBox3({1000, 0, 0}, {1001, 1, 1}), rect));
    // Reaching behind the eye: the whole window, not a mirrored rectangle.
    const gePoint3 eye = camera.GetEyePosition();
    // A plan view looks along -Z, so adding 5 to the eye's z gives a corner behind it. Dividing by
    // depth there would flip the projected corner.
    ASSERT_TRUE(camera.ProjectBoxToRect(geBox3(camera.Centre(), eye + gePoint3{0, 0, 5}), rect));
    EXPECT_EQ(rect, (z3kPixelRect{0, 0, 399, 199}));
    // Partly off the window: clamped.
    ASSERT_TRUE(camera.ProjectBoxToRect(geBox3(camera.Centre(), camera.Centre() + gePoint3{1000, 0, 0}), rect));
    EXPECT_EQ(rect.right, 399);
    EXPECT_FALSE(camera.ProjectBoxToRect(geBox3(), rect));
}

TEST(ViewCamera, PerspectiveFitUsesTheRotatedSizes)
{
    // A flat plate seen from above needs no depth; turned on edge its width
    // becomes depth and the eye moves back.
    const geBox3 plate({0, 0, 0}, {40, 10, 0});
    z3kViewCamera above = MakeCamera({"above", false, 0.0f, {0, 1, 0}, 300, 300}, plate);
    z3kViewCamera edge;
    edge.SetWindowSize(300, 300);
    edge.Trackball().SetRotation(bcUnitQuaternion(std::numbers::pi_v<float> / 2.0f, {0, 1, 0}));
    edge.FitView(plate);
    // Edge-on, the plate shows 10 units by nothing instead of 40 by 10, so it can be drawn larger.
    // Its 40 units of depth push the eye beyond near plane plus visible size, the distance that is
    // exact for the plate seen flat.
    EXPECT_GT(edge.Scale(), above.Scale());
    EXPECT_NEAR(above.EyeDistance(), above.NearPlane() + above.VisibleSize(), 1e-9);
    EXPECT_GT(edge.EyeDistance(), edge.NearPlane() + edge.VisibleSize());
}

// A fit that cannot work must leave the camera untouched, without a light request, and must not
// stop a later valid fit from succeeding.
TEST(ViewCamera, NothingBeforeAWindowSizeOrForAnEmptyBox)
{
    z3kViewCamera camera;
    camera.FitView(BoxOfDiagonal(10.0));
    EXPECT_TRUE(camera.Centre().IsUnset());
    EXPECT_FALSE(camera.TakeLightRequest());
    camera.SetWindowSize(100, 100);
    camera.FitView(geBox3());
    EXPECT_TRUE(camera.Centre().IsUnset());
    camera.FitView(BoxOfDiagonal(10.0));
    EXPECT_FALSE(camera.Centre().IsUnset());
}

TEST(ViewCamera, MatricesGoToTheGraphicsLibraryColumnByColumn)
{
    geMatrix4 matrix = geMatrix4::Translation({7.0, 8.0, 9.0});
    double values[16];
    z3kViewCamera::ToColumnMajor(matrix, values);
    // In column order the fourth column starts at index 12, so the translation fills 12 to 14; row
    // order would put the 7 at index 3.
    EXPECT_EQ(values[12], 7.0);
    EXPECT_EQ(values[13], 8.0);
    EXPECT_EQ(values[14], 9.0);
    EXPECT_EQ(geMatrix4::FromDoubles(values, true), matrix);
}

}  // namespace
