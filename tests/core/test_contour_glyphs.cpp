// Properties of contours checked on real shapes: the glyph outlines of an
// installed TrueType font, read with FreeType (lines and quadratic curves,
// the quadratics raised to cubics).

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/contour_operations.h"
#include "core/matrix3.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Font units (2048 to the em) scaled so that a glyph is about 20 units tall.
constexpr double kUnitScale = 0.01;
constexpr double kFlattenTolerance = 0.005;

// Receives FreeType's outline callbacks through the user pointer and turns them into contours.
// FreeType passes where a segment ends but not where it starts, so current carries the last end
// point from one callback to the next. Returning 0 lets the decomposition go on; any other value
// would stop it.
struct OutlineBuilder {
    std::vector<std::unique_ptr<vdContour>> contours;
    gePoint2 current;

    static gePoint2 point(const FT_Vector* v) { return {v->x * kUnitScale, v->y * kUnitScale}; }
    // Needs at least one contour, which holds because FreeType calls moveTo before the segments of
    // each outline.
    vdContour& last() { return *contours.back(); }

    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        self->contours.push_back(std::make_unique<vdContour>(-1, kFlattenTolerance));
        self->current = point(to);
        self->last().MoveTo2D(self->current);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        gePoint2 end = point(to);
        self->last().AddLine2D(self->current, end);
        self->current = end;
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        gePoint2 q = point(control);
        gePoint2 end = point(to);
        // Raising a quadratic to a cubic puts each control point two thirds of the way from an end
        // point to the quadratic's control, which keeps the curve the same. From (0, 0) with
        // control (3, 6) to (6, 0), c1 is (2, 4) and c2 is (4, 4). The start is read from current,
        // so current may change only afterwards.
        gePoint2 c1 = self->current + (q - self->current) * (2.0 / 3.0);
        gePoint2 c2 = end + (q - end) * (2.0 / 3.0);
        self->last().BezierTo2D(end, c1, c2);
        self->current = end;
        return 0;
    }
    static int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to,
                       void* user)
    {
        auto* self = static_cast<OutlineBuilder*>(user);
        gePoint2 end = point(to);
        // The end point goes first here, while FreeType hands it over last.
        self->last().BezierTo2D(end, point(control1), point(control2));
        self->current = end;
        return 0;
    }
};

struct Glyph {
    std::vector<std::unique_ptr<vdContour>> contours;
    bool trueTypeOrientation = false;  // outer outlines clockwise
};

// Shares one library and one face across the suite. Each load overwrites the face's glyph slot, so
// the outline has to be turned into contours before the next character is loaded.
class FontGlyphs : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(FT_Init_FreeType(&s_library), 0);
        ASSERT_EQ(FT_New_Face(s_library, kFontPath, 0, &s_face), 0) << kFontPath;
    }
    static void TearDownTestSuite()
    {
        // The face belongs to the library, so it is released first.
        FT_Done_Face(s_face);
        FT_Done_FreeType(s_library);
    }

    static Glyph load(char32_t character)
    {
        Glyph glyph;
        // FT_LOAD_NO_SCALE keeps coordinates in font units, which kUnitScale expects. EXPECT is
        // used because ASSERT cannot return from a function that yields a Glyph.
        EXPECT_EQ(FT_Load_Char(s_face, character, FT_LOAD_NO_SCALE), 0);
        // Zeroed shift and delta fields make FreeType pass the coordinates through unchanged.
        FT_Outline_Funcs funcs{};
        funcs.move_to = &OutlineBuilder::moveTo;
        funcs.line_to = &OutlineBuilder::lineTo;
        funcs.conic_to = &OutlineBuilder::conicTo;
        funcs.cubic_to = &OutlineBuilder::cubicTo;
        OutlineBuilder builder;
        EXPECT_EQ(FT_Outline_Decompose(&s_face->glyph->outline, &funcs, &builder), 0);
        // FreeType brings each outline back to its start, and equal font units scale to equal
        // doubles, so both ends already coincide exactly.
        for (auto& contour : builder.contours) {
            contour->Close(0.0);
        }
        glyph.contours = std::move(builder.contours);
        glyph.trueTypeOrientation =
            FT_Outline_Get_Orientation(&s_face->glyph->outline) == FT_ORIENTATION_TRUETYPE;
        return glyph;
    }

    static inline FT_Library s_library = nullptr;
    static inline FT_Face s_face = nullptr;
};

const char32_t kCharacters[] = {U'a', U'B', U'8', U'@', U'g', U'O', U'&', U'%', U'S', U'\u00e9'};

// Crossing parity over a closed polygon, half-open on y: an independent
// point-in-polygon test.
bool insidePolygon(const std::vector<gePoint2>& polygon, const gePoint2& p)
{
    bool inside = false;
    // Starting j at the last vertex makes the first edge the one that closes the polygon. With no
    // vertices the loop body never runs, so the wrapped index is not used.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const gePoint2& a = polygon[i];
        const gePoint2& b = polygon[j];
        // A vertex level with p counts as not above it, so a crossing at a shared vertex is not
        // counted twice. Horizontal edges fail this test, which also keeps the division below from
        // being by zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            double x = a.x + (b.x - a.x) * (p.y - a.y) / (b.y - a.y);
            // Counts crossings to the right of p. In the square from (0, 0) to (4, 4), point (1,
            // 2) passes the edge at x = 4 but not the one at x = 0, so one toggle leaves it
            // inside.
            if (x > p.x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

TEST_F(FontGlyphs, OutlinesAreClosedWithTheFontsOrientation)
{
    for (char32_t character : kCharacters) {
        Glyph glyph = load(character);
        // Without a contour, largest would stay null and be dereferenced below.
        ASSERT_FALSE(glyph.contours.empty());
        vdContour* largest = nullptr;
        for (auto& contour : glyph.contours) {
            EXPECT_TRUE(contour->IsClosed()) << int(character);
            EXPECT_TRUE(contour->HasBezier() || contour->GetSpanCount() >= 3);
            // A hole is smaller than the outline around it, so the largest contour is an outer
            // one.
            if (largest == nullptr || contour->GetAbsoluteArea() > largest->GetAbsoluteArea()) {
                largest = contour.get();
            }
        }
        // TrueType fonts turn outer outlines clockwise.
        EXPECT_EQ(largest->IsClockwise(), glyph.trueTypeOrientation) << int(character);
    }
}

TEST_F(FontGlyphs, TransformAndInverseKeepAreaAndOrientation)
{
    const gePoint2 pivot(3.25, -1.5);
    const geMatrix3 maps[] = {
        geMatrix3::Rotation(pivot, 37.0) * geMatrix3::Scaling(gePoint2(25.4, 25.4)),
        geMatrix3::Translation(gePoint2(100, -40)) * geMatrix3::Scaling(gePoint2(-1, 1)),
        geMatrix3::Scaling(gePoint2(2, 0.5)) * geMatrix3::Rotation(pivot, -12.0),
    };
    for (char32_t character : kCharacters) {
        Glyph glyph = load(character);
        for (const geMatrix3& map : maps) {
            std::optional<geMatrix3> inverse = map.Inverse();
            ASSERT_TRUE(inverse);
            // The determinant of the linear part is the factor on signed area: 25.4 squared, or
            // 645.16, for the first map, -1 for the mirror and 2 * 0.5 = 1 for the last. The
            // negative one flips the orientation.
            const double det = map[0].x * map[1].y - map[0].y * map[1].x;
            for (auto& contour : glyph.contours) {
                const double area = contour->GetSignedArea();
                std::unique_ptr<vdContour> copy(contour->Clone());
                ASSERT_TRUE(copy->Transform(map));
                EXPECT_NEAR(copy->GetSignedArea(), area * det, std::fabs(area * det) * 0.01)
                    << int(character);
                ASSERT_TRUE(copy->Transform(*inverse));
                // The inverse leads back to the starting shape, so the bound is far tighter than
                // the 1% above, and even the mirrored copy must regain its orientation.
                EXPECT_NEAR(copy->GetSignedArea(), area, std::fabs(area) * 1e-9) << int(character);
                EXPECT_EQ(copy->IsClockwise(), contour->IsClockwise());
            }
        }
    }
}

TEST_F(FontGlyphs, ReverseTwiceRestores)
{
    for (char32_t character : kCharacters) {
        Glyph glyph = load(character);
        for (auto& contour : glyph.contours) {
            const double area = contour->GetSignedArea();
            const double length = contour->GetLength();
            ASSERT_TRUE(contour->Reverse());
            // Makes the checks below measure the reversed spans rather than values cached before
            // the reversal.
            contour->InvalidateCache();
            EXPECT_NEAR(contour->GetSignedArea(), -area, std::fabs(area) * 1e-6) << int(character);
            EXPECT_NEAR(contour->GetLength(), length, length * 1e-3);
            ASSERT_TRUE(contour->Reverse());
            contour->InvalidateCache();
            EXPECT_NEAR(contour->GetSignedArea(), area, std::fabs(area) * 1e-12) << int(character);
        }
    }
}

TEST_F(FontGlyphs, ContainmentAgreesWithBruteForce)
{
    std::vector<std::unique_ptr<vdContour>> shapes;
    for (char32_t character : kCharacters) {
        Glyph glyph = load(character);
        // Each contour is tested alone, so a glyph's hole counts here as a filled shape of its
        // own.
        for (auto& contour : glyph.contours) {
            shapes.push_back(std::move(contour));
        }
    }
    shapes.emplace_back(vdCreateCircleContour(1.5, -2.25, 7.0, kFlattenTolerance, 0));
    shapes.emplace_back(vdCreateCircleContour(-4.0, 3.0, -2.5, kFlattenTolerance, 0));
    int insideCount = 0;
    for (auto& shape : shapes) {
        std::vector<gePoint2> polygon;
        ASSERT_GT(shape->Flatten(polygon, shape->GetTolerance()), 3);
        const geBox2 box = shape->GetBounds();
        // Sample points on an irrational grid over the bounds and beyond.
        for (int i = 0; i < 23; ++i) {
            for (int j = 0; j < 19; ++j) {
                // The grid starts near half a unit outside the box so that outside points are
                // sampled too. The fractional offsets, about 0.354 and 0.095 of a step, make it
                // unlikely that a sample lands on a vertex or edge, where the two methods could
                // differ.
                gePoint2 p(box.minX - 0.5 + (box.Width() + 1) * (i + 0.5 / M_SQRT2) / 23,
                           box.minY - 0.5 + (box.Height() + 1) * (j + 0.3 / M_PI) / 19);
                bool expected = insidePolygon(polygon, p);
                EXPECT_EQ(shape->ContainsPoint(p), expected) << p.x << "," << p.y;
                insideCount += expected ? 1 : 0;
            }
        }
    }
    // Guards against a run in which both methods agree merely because nearly every sample lies
    // outside.
    EXPECT_GT(insideCount, 1000);
}

}  // namespace
