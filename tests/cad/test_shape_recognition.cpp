// The drawing forms recognise the shapes the builders make wherever they
// were moved, and only turned by a multiple of 90 degrees (the rectangle's
// first side must stay horizontal).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cad/cad_contour.h"
#include "cad/shape_builders.h"
#include "cad/shape_recognition.h"
#include "core/contour.h"
#include "core/matrix3.h"

namespace {

// Square means square corners, not equal sides: that shape is 20 by 10. External and Internal are
// the same box with corners rounded outward and inward.
enum class Shape { Square, External, Internal, Ellipse, Circle, Trapezoid };

std::unique_ptr<kxCadObject> make(Shape shape)
{
    switch (shape) {
    case Shape::Square: return CreateCadRectangle(20.0, 10.0, gePoint2(3.0, 4.0), 0.0);
    case Shape::External: return CreateCadRectangle(20.0, 10.0, gePoint2(3.0, 4.0), 2.0);
    case Shape::Internal: return CreateCadRectangle(20.0, 10.0, gePoint2(3.0, 4.0), -2.0);
    case Shape::Ellipse: return CreateCadEllipse(20.0, 10.0, gePoint2(3.0, 4.0));
    case Shape::Circle: return CreateCadCircle(12.0, gePoint2(3.0, 4.0));
    case Shape::Trapezoid: {
        auto polyline = std::make_unique<kxCadPolyline>();
        // The fifth point repeats the first one, which closes the polyline.
        for (const gePoint2& p : {gePoint2(0, 0), gePoint2(10, 0), gePoint2(8, 5), gePoint2(2, 5), gePoint2(0, 0)}) {
            polyline->AddLineTo(p);
        }
        return polyline;
    }
    }
    // Reached only for a value outside the enumeration; the test's null check then stops it.
    return nullptr;
}

struct Recognised {
    bool rectangle;
    double radius;
    bool ellipse;
    bool circle;
};

Recognised recognise(kxCadObject& object)
{
    // Zeroes the radius and the flags before the recognisers fill them in.
    Recognised r{};
    const vdContour* contour = object.GetContour();
    // The radius is an output and carries a sign: positive for outward corners, negative for
    // inward ones, 0 for square corners or no rectangle.
    r.rectangle = IsRectangleContour(contour, r.radius);
    r.ellipse = IsEllipseContour(contour);
    r.circle = IsCircleContour(contour);
    return r;
}

// All three answers are listed for every shape, so a circle that also passed as an ellipse would
// fail its row.
struct Case {
    const char* name;
    Shape shape;
    double turnDeg;
    Recognised expected;
};

class ShapeRecognition : public testing::TestWithParam<Case> {};

TEST_P(ShapeRecognition, RecognisesTheBuildersShapesTurnedByRightAnglesOnly)
{
    const Case& c = GetParam();
    std::unique_ptr<kxCadObject> object = make(c.shape);
    ASSERT_NE(object, nullptr);
    // Moved far away first: recognition does not depend on the place.
    object->Transform(geMatrix3::Translation(gePoint2(1234.5, -987.25)));
    if (c.turnDeg != 0.0) {
        // Turns about a point that is not the centre of the shape, so the shape moves as well as
        // turns. The angle is in degrees.
        object->Transform(geMatrix3::Rotation(gePoint2(17.0, 3.0), c.turnDeg));
    }
    const Recognised r = recognise(*object);
    EXPECT_EQ(r.rectangle, c.expected.rectangle);
    EXPECT_NEAR(r.radius, c.expected.radius, 1e-9);
    EXPECT_EQ(r.ellipse, c.expected.ellipse);
    EXPECT_EQ(r.circle, c.expected.circle);
}

// The four-side test wants the first side horizontal, so a plain rectangle is lost at 90 degrees
// and found again at 180, while a rounded one passes at 90 and keeps its radius of 2. Ellipses
// survive a quarter turn but not 45 degrees; circles survive any angle tried. The trapezoid's
// diagonals, (0, 0) to (8, 5) and (10, 0) to (2, 5), are both 9.43 long, so it counts as a
// rectangle.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeRecognition,
    testing::Values(Case{"SquareCorners", Shape::Square, 0.0, {true, 0.0, false, false}},
                    Case{"SquareCornersTurned90", Shape::Square, 90.0, {false, 0.0, false, false}},
                    Case{"SquareCornersTurned180", Shape::Square, 180.0, {true, 0.0, false, false}},
                    Case{"RoundedOutward", Shape::External, 0.0, {true, 2.0, false, false}},
                    Case{"RoundedInward", Shape::Internal, 0.0, {true, -2.0, false, false}},
                    // The rounded test only asks for axis-parallel sides.
                    Case{"RoundedTurned90", Shape::External, 90.0, {true, 2.0, false, false}},
                    Case{"RoundedTurned30", Shape::External, 30.0, {false, 0.0, false, false}},
                    Case{"Ellipse", Shape::Ellipse, 0.0, {false, 0.0, true, false}},
                    Case{"EllipseTurned90", Shape::Ellipse, 90.0, {false, 0.0, true, false}},
                    Case{"EllipseTurned45", Shape::Ellipse, 45.0, {false, 0.0, false, false}},
                    Case{"Circle", Shape::Circle, 0.0, {false, 0.0, false, true}},
                    Case{"CircleTurned33", Shape::Circle, 33.0, {false, 0.0, false, true}},
                    // Equal diagonals and a horizontal first side are all the four-side test asks.
                    Case{"IsoscelesTrapezoid", Shape::Trapezoid, 0.0, {true, 0.0, false, false}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(ShapeRecognition, OpenAndEmptyContoursAreNothing)
{
    auto polyline = std::make_unique<kxCadPolyline>();
    // The same corners as a proper rectangle but without the return to the start, so only the open
    // end can be the reason for the refusal.
    for (const gePoint2& p : {gePoint2(0, 0), gePoint2(10, 0), gePoint2(10, 5), gePoint2(0, 5)}) {
        polyline->AddLineTo(p);
    }
    // Starts from a value no recogniser would give, to show that a refusal resets the output to 0
    // rather than leaving it as it was.
    double radius = 7.0;
    EXPECT_FALSE(IsRectangleContour(polyline->GetContour(), radius));
    EXPECT_EQ(radius, 0.0);
    EXPECT_FALSE(IsRectangleContour(nullptr, radius));
    EXPECT_FALSE(IsEllipseContour(nullptr));
    EXPECT_FALSE(IsCircleContour(nullptr));
    // A contour that exists but has no spans must be refused without reading a first span.
    vdContour empty;
    EXPECT_FALSE(IsEllipseContour(&empty));
}

TEST(ShapeRecognition, AnEllipseJointNeedsOppositeHandlesOfTheAxisLength)
{
    const gePoint2 p(0.0, -5.0);
    // The factor is half of the usual 0.5523 because the function takes the full axis and not the
    // half: 20 * 0.27614 = 5.5228, the bottom joint of an ellipse 20 wide.
    const double handle = 20.0 * 0.2761423749154;
    EXPECT_TRUE(IsEllipseJoint(p - gePoint2(handle, 0), p + gePoint2(handle, 0), 20.0, 0.001, p));
    // The second handle is tilted by 0.1, a hundred times the tolerance, so the two no longer lie
    // on one line.
    EXPECT_FALSE(IsEllipseJoint(p - gePoint2(handle, 0), p + gePoint2(handle, 0.1), 20.0, 0.001, p));
    // An axis of 21 asks for handles of 5.799, which these miss by 0.276.
    EXPECT_FALSE(IsEllipseJoint(p - gePoint2(handle, 0), p + gePoint2(handle, 0), 21.0, 0.001, p));
    // With no axis length the expected handle is zero and coinciding points would fit it
    // perfectly, so this case has to be refused on its own.
    EXPECT_FALSE(IsEllipseJoint(p, p, 0.0, 0.001, p));
}

}  // namespace
