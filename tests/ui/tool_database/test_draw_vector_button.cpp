// The picture button painted on a real display: what its shapes put on the
// button face, pixel by pixel.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include <QImage>
#include <QTest>

#include "ui/draw_vector_button.h"

namespace {

using Pixel = std::pair<int, int>;

// The fixture photographs a bare 42 by 42 button once, and each test sets a shape, grabs the
// button again and works on the pixels that took a given colour. The tests turn those pixels into
// mirror pairs, extents or offsets and compare them with sizes worked out from the points. The
// button keeps its settings between paintings within a test, so the mirror and shadow switches
// have to be set before the shape is painted.
class DrawVectorButtonTest : public testing::Test {
protected:
    DrawVectorButtonTest()
    {
        // Grabs compare pixel for pixel only at one size, and the extents expected below count on
        // these 42 pixels.
        button.setFixedSize(42, 42);
        button.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&button));
        // Taken before a shape is set, so this is the background that later grabs are compared
        // with.
        face = button.grab().toImage();
    }

    QImage painted(std::vector<gePoint2> points)
    {
        button.SetShape(std::move(points));
        return button.grab().toImage();
    }
    // The pixels of the colour the shape put where the bare face was different.
    std::set<Pixel> pixels(const QImage& image, QRgb colour) const
    {
        std::set<Pixel> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour && face.pixel(x, y) != colour)
                    found.insert({x, y});
        return found;
    }

    mcDrawVectorButton button;
    QImage face;
};

}  // namespace

TEST_F(DrawVectorButtonTest, ShapesWithoutAnOutlinePaintNothing)
{
    // No point, a single point, and two points in the same place: none has a length to draw.
    const std::vector<gePoint2> shapes[] = {{}, {{3.0, 4.0}}, {{3.0, 4.0}, {3.0, 4.0}}};
    for (const std::vector<gePoint2>& shape : shapes)
        EXPECT_EQ(painted(shape), face) << shape.size() << " points";
    button.SetShadow(true);
    EXPECT_EQ(painted({{1.0, 1.0}}), face);
}

TEST_F(DrawVectorButtonTest, AHalfProfileFromTheAxisIsOneSymmetricOutlineCentred)
{
    // Box 5 x 8, mirrored 10 x 8, in a 40 x 40 face: scale 4.
    const std::set<Pixel> drawn =
        pixels(painted({{0.0, 0.0}, {5.0, 0.0}, {5.0, 3.0}, {0.0, 8.0}}), mcDrawVectorButton::kLineColour);
    ASSERT_FALSE(drawn.empty());
    // The start values lie outside the 42 pixel face, so the first drawn pixel replaces all four.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (const auto& [x, y] : drawn) {
        // The axis is column 21: column 1 pairs with 41, and 21 with itself.
        EXPECT_TRUE(drawn.count({42 - x, y})) << x << "," << y << " has no mirror image";
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX + maxX, 42);
    EXPECT_EQ(maxX - minX, 40);
    EXPECT_EQ(maxY - minY, 32);
    EXPECT_LE(std::abs((minY + maxY) - 41), 3);
    // The tip, on the axis at the bottom, is one point of one outline.
    EXPECT_TRUE(drawn.count({21, maxY}));
}

TEST_F(DrawVectorButtonTest, TheShadowLiesOnePixelRightAndUp)
{
    button.SetMirror(false);
    button.SetShadow(true);
    const QImage image = painted({{0.0, 0.0}, {6.0, 2.0}, {9.0, 8.0}});
    const std::set<Pixel> line = pixels(image, mcDrawVectorButton::kLineColour);
    const std::set<Pixel> shadow = pixels(image, mcDrawVectorButton::kShadowColour);
    ASSERT_FALSE(line.empty());
    ASSERT_FALSE(shadow.empty());
    // A shadow pixel at (10, 10) needs a line pixel at (9, 11).
    for (const auto& [x, y] : shadow)
        EXPECT_TRUE(line.count({x - 1, y + 1})) << x << "," << y;
    for (const auto& [x, y] : line) {
        // At the top or right edge the shadow would fall outside the image.
        if (!image.rect().contains(x + 1, y - 1))
            continue;
        // Where the line itself covers the neighbouring pixel, the line colour is accepted in
        // place of the shadow.
        EXPECT_TRUE(shadow.count({x + 1, y - 1}) || line.count({x + 1, y - 1})) << x << "," << y;
    }
}

TEST_F(DrawVectorButtonTest, TallShapesFillTheHeightAndWideOnesTheWidth)
{
    struct Case {
        const char* name;
        std::vector<gePoint2> points;
        bool byHeight;
    };
    const Case cases[] = {
        {"tall", {{0.0, 0.0}, {1.0, 0.0}, {1.0, 20.0}, {0.0, 20.0}}, true},
        {"wide", {{0.0, 0.0}, {20.0, 0.0}, {20.0, 1.0}, {0.0, 1.0}}, false},
    };
    for (const Case& c : cases) {
        const std::set<Pixel> drawn = pixels(painted(c.points), mcDrawVectorButton::kLineColour);
        ASSERT_FALSE(drawn.empty()) << c.name;
        int minX = 99, maxX = -1, minY = 99, maxY = -1;
        for (const auto& [x, y] : drawn) {
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
        // Mirrored, the tall shape is 2 x 20 and scales by 2 to 4 x 40 pixels; the wide one is 40
        // x 1 and keeps scale 1.
        if (c.byHeight) {
            EXPECT_GE(maxY - minY, 39) << c.name;
            EXPECT_LT(maxX - minX, 10) << c.name;
        } else {
            EXPECT_EQ(maxX - minX, 40) << c.name;
            EXPECT_LT(maxY - minY, 10) << c.name;
        }
    }
}
