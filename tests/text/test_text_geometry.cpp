/*
 * Checks a laid-out text block as geometry: what the cursor hits, what a selection box takes,
 * which outlines it yields, its bounds and how it is drawn. Most tests get a DejaVu Sans block
 * from placedText; the hit tests then read its first span and glyph matrix through firstSpanOf and
 * derive a test point in drawing units from them. The expected positions thus follow from the
 * block itself rather than from stored coordinates. Tests that transform a block must read the
 * first span again afterwards, because the matrix is captured by value. Recording views stand in
 * for the screen.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cad/cursor_hit_info.h"
#include "core/contour_tree.h"
#include "core/span.h"
#include "text/text_block.h"
#include "text/text_hit_info.h"
#include "text_test_support.h"

namespace {
// A DejaVu Sans block placed at height 10 at the origin.
std::unique_ptr<txtBlock> placedText(const std::string& text, double height = 10.0)
{
    // The font is released when this function returns, so the tests use the block after the font
    // object it was built from is gone.
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    auto block = std::make_unique<txtBlock>(text, *font, 0, 0, gePoint2{1, 0}, false);
    EXPECT_TRUE(block->PlaceAtHeight(height, {0, 0}, txtJustifyLeft));
    return block;
}

// The first glyph's matrix and first span.
struct FirstSpan {
    // A copy, fixed at the moment of the walk; the two pointers below still point into the block,
    // which has to outlive them.
    geMatrix3 matrix;
    const vdSpan* span = nullptr;
    const txtChar* character = nullptr;
};

// The chosen line should begin with a character that has ink, because its first contour is
// followed without a check. If the walk visits no glyph, span stays null.
FirstSpan firstSpanOf(const txtBlock& block, int lineIndex = 0)
{
    FirstSpan first;
    block.ForEachGlyph(*block.GetLine(lineIndex), block.GetBlockMatrix(), [&](const txtGlyphPlace& place) {
        first.matrix = place.matrix;
        first.span = place.character->GetOutline()->GetFirstContour()->GetFirstSpan();
        first.character = place.character;
        // Returning false ends the walk, which keeps the first glyph; going on would overwrite it
        // with later ones.
        return false;
    });
    return first;
}

gePoint2 flat(const gePoint3& point) { return {point.x, point.y}; }

// The drawing point beside the middle of a straight span, at a distance
// along its left normal in drawing units.
gePoint2 besideSpan(const FirstSpan& first, double distance)
{
    // Both ends are mapped to the drawing before the normal is taken, so the distance is not
    // scaled by the glyph matrix. For a span mapped to (0,0)-(0,10), along is (0,1), the left
    // normal is (-1,0), and a distance of 0.05 gives (-0.05, 5).
    const gePoint2 a = first.matrix * flat(first.span->start);
    const gePoint2 b = first.matrix * flat(first.span->end);
    gePoint2 along = b - a;
    along.Normalise();
    return gePointMidpoint(a, b) + gePoint2{-along.y, along.x} * distance;
}

// Counts only direct children of the root, so islands nested inside an outline are left out.
int countTopLevel(vdContourTree& tree) { return tree.GetRoot()->CountChildren(); }
}  // namespace

TEST(TextHit, SpanHitNamesBlockLineWordAndCharacter)
{
    std::unique_ptr<txtBlock> block = placedText("Hi there");
    const FirstSpan first = firstSpanOf(*block);
    // besideSpan measures from the chord, so its distance is the distance to the span only when
    // the span is straight.
    ASSERT_TRUE(first.span && first.span->IsLineKind());
    TextRecordingView view;
    kxHitTestRequest request(&view, besideSpan(first, 0.05), 0.1, kxHitSpans);
    ASSERT_TRUE(block->HitTest(request));
    auto* hit = dynamic_cast<txtCursorHitInfo*>(request.m_result.get());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->m_kind, vHitSpan);
    EXPECT_EQ(hit->m_object, block.get());
    EXPECT_EQ(hit->m_line, block->GetLine(0));
    EXPECT_EQ(hit->m_word, block->GetLine(0)->GetWords()[0].get());
    EXPECT_EQ(hit->m_character, first.character);
    EXPECT_EQ(hit->m_character->GetCode(), 'H');
    // The point lies 0.05 from the span, and 0.05 squared is 0.0025; it sits beside the midpoint,
    // hence the parameter 0.5.
    EXPECT_NEAR(hit->m_distanceSquared, 0.0025, 1e-6);
    EXPECT_NEAR(hit->m_parameter, 0.5, 1e-6);
    // The glyph matrix maps the outline onto the drawing.
    const gePoint2 mapped = hit->m_glyphMatrix * flat(first.span->start);
    EXPECT_NEAR((mapped - first.matrix * flat(first.span->start)).Length(), 0.0, 1e-12);

    kxHitTestRequest far(&view, besideSpan(first, 0.15), 0.1, kxHitSpans);
    EXPECT_FALSE(block->HitTest(far));
    // The point is exactly on the span, so distance cannot explain the miss: without a view
    // nothing is hit.
    kxHitTestRequest noView(nullptr, besideSpan(first, 0.0), 0.1, kxHitSpans);
    EXPECT_FALSE(block->HitTest(noView));
}

TEST(TextHit, NodeHitsGiveTheEndParameter)
{
    std::unique_ptr<txtBlock> block = placedText("H");
    const FirstSpan first = firstSpanOf(*block);
    TextRecordingView view;
    struct Case {
        const char* name;
        gePoint2 point;
        double parameter;
    };
    // Each point is offset by 0.01 in x and y, about 0.014 from its node and well inside the
    // tolerance of 0.1.
    const Case cases[] = {{"near the end", first.matrix * flat(first.span->end) + gePoint2{0.01, 0.01}, 1.0},
                          {"near the start", first.matrix * flat(first.span->start) + gePoint2{0.01, 0.01}, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kxHitTestRequest request(&view, c.point, 0.1, kxHitNodes);
        ASSERT_TRUE(block->HitTest(request));
        auto* hit = dynamic_cast<txtCursorHitInfo*>(request.m_result.get());
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->m_kind, vHitNode);
        // The first span's start is also the last span's end: either names it.
        if (c.parameter == 1.0) {
            EXPECT_EQ(hit->m_parameter, 1.0);
            EXPECT_EQ(hit->m_contour->GetSpanAt(hit->m_span), first.span);
        }
    }
}

TEST(TextHit, TransformedBlocksHitWithTheSameDrawingTolerance)
{
    std::unique_ptr<txtBlock> block = placedText("H");
    block->Transform(geMatrix3::Rotation({3, 4}, 37) * geMatrix3::Scaling(3, 3));
    // Read after the transform, so that the test points lie beside the turned and enlarged glyph.
    const FirstSpan first = firstSpanOf(*block);
    TextRecordingView view;
    kxHitTestRequest near(&view, besideSpan(first, 0.08), 0.1, kxHitSpans);
    EXPECT_TRUE(block->HitTest(near));
    // The block is three times larger, so 0.1 taken in its own units would reach 0.3 in the
    // drawing and accept this point at 0.12. The miss shows that the tolerance stays in drawing
    // units.
    kxHitTestRequest far(&view, besideSpan(first, 0.12), 0.1, kxHitSpans);
    EXPECT_FALSE(block->HitTest(far));
}

TEST(TextHit, DegenerateTransformLeavesTheBlockUnchanged)
{
    std::unique_ptr<txtBlock> block = placedText("Ab");
    const std::vector<uint8_t> before = storeObject(*block);
    block->Transform(geMatrix3::Scaling(0, 1));
    // This matrix still has an inverse on paper, with a determinant of 1e-14, yet it is refused
    // just like the flat one above.
    block->Transform(geMatrix3::Scaling(1e-7, 1e-7));
    EXPECT_EQ(storeObject(*block), before);
    EXPECT_FALSE(block->HasTransform());

    // Transforms accumulate instead of replacing each other: 5 and 5 give 10, and the stored
    // inverse has to follow with -10.
    block->Transform(geMatrix3::Translation({5, 0}));
    block->Transform(geMatrix3::Translation({5, 0}));
    EXPECT_EQ(block->GetTransform(), geMatrix3::Translation({10, 0}));
    EXPECT_EQ(block->GetInverseTransform(), geMatrix3::Translation({-10, 0}));
}

TEST(TextBoxSelection, WindowNeedsEveryGlyphAndCrossingOne)
{
    // The middle line is empty and has no glyph to enclose; it must not make the window selection
    // below fail.
    std::unique_ptr<txtBlock> block = placedText("HI\n\nL");
    const geBox2 bounds = block->GetBounds();
    TextRecordingView view;
    geBox2 all = bounds;
    all.Inflate(1.0);
    EXPECT_TRUE(block->InBox(all, false, &view));
    // Leaving out the bottom line ("L") fails the window; touching it crosses.
    const double secondLineTop = bounds.minY + 10.0;
    // The capital L is 10 high and stands on the bottom of the bounds, so a box starting 11 above
    // that bottom misses it and still holds H and I.
    geBox2 upper({all.minX, secondLineTop + 1.0}, {all.maxX, all.maxY});
    EXPECT_FALSE(block->InBox(upper, false, &view));
    EXPECT_TRUE(block->InBox(upper, true, &view));
    // Reaches only 0.5 into the corner of the bounds, touching the L without enclosing it.
    geBox2 lowerLeft({all.minX, all.minY}, {bounds.minX + 0.5, bounds.minY + 0.5});
    EXPECT_TRUE(block->InBox(lowerLeft, true, &view));
    geBox2 beside({bounds.maxX + 1, bounds.minY}, {bounds.maxX + 5, bounds.maxY});
    EXPECT_FALSE(block->InBox(beside, true, &view));
    EXPECT_FALSE(block->InBox(beside, false, &view));

    BoxFont font;
    txtBlock empty("", font, 0, 0, {1, 0}, false);
    // With no glyphs, "every glyph is inside" would hold trivially; an empty block must still be
    // refused in both modes.
    EXPECT_FALSE(empty.InBox(geBox2({-10, -10}, {10, 10}), false, &view));
    EXPECT_FALSE(empty.InBox(geBox2({-10, -10}, {10, 10}), true, &view));
}

TEST(TextOutlines, GlyphsNestWithTheirIslands)
{
    struct Case {
        const char* text;
        int outlines;
        int islands;
    };
    // Islands add up over the outlines: OB8 has 1 + 2 + 2 = 5 under three top-level contours.
    for (const Case& c : {Case{"O", 1, 1}, Case{"B", 1, 2}, Case{"8", 1, 2}, Case{"OB8", 3, 5}}) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<txtBlock> block = placedText(c.text);
        std::unique_ptr<vdContourGroup> group = outlinesOf(*block);
        vdContourTree tree(group.get(), true, true, 0.001);
        ASSERT_FALSE(tree.IsBuildFailed());
        EXPECT_EQ(countTopLevel(tree), c.outlines);
        int islands = 0;
        for (vdContourTreeNode* outline = tree.GetRoot()->firstChild; outline; outline = outline->nextSibling) {
            islands += outline->CountChildren();
            for (vdContourTreeNode* island = outline->firstChild; island; island = island->nextSibling) {
                // Nesting stops at two levels, outline and island; a deeper node would mean a
                // contour was put under the wrong parent.
                EXPECT_EQ(island->CountChildren(), 0);
            }
        }
        EXPECT_EQ(islands, c.islands);
    }
}

TEST(TextOutlines, TransformedOutlinesAreMovedOutlines)
{
    // A pure translation turns nothing, so the outlines must move by the same 10 whether or not
    // glyphs rotate.
    for (bool rotate : {true, false}) {
        SCOPED_TRACE(rotate);
        std::unique_ptr<txtBlock> block = placedText("Tag");
        block->SetRotateGlyphs(rotate);
        const geBox2 before = flatBounds(*outlinesOf(*block));
        block->Transform(geMatrix3::Translation({10, 0}));
        const geBox2 after = flatBounds(*outlinesOf(*block));
        EXPECT_NEAR(after.minX, before.minX + 10, 1e-9);
        EXPECT_NEAR(after.maxX, before.maxX + 10, 1e-9);
        EXPECT_NEAR(after.minY, before.minY, 1e-9);
    }
    // The bounds start at the first glyph's left ink edge, at x = 0.
    EXPECT_NEAR(placedText("Tag")->GetBounds().minX, 0.0, 0.02);
}

TEST(TextOutlines, OnePerVisibleCharacter)
{
    std::unique_ptr<txtBlock> block = placedText("a b\tc");
    vdContourGroupList groups;
    ASSERT_TRUE(block->AppendOutlines(groups));
    // Five characters give three groups: the space and the tab add none.
    EXPECT_EQ(groups.GetCount(), 3);

    std::unique_ptr<txtTtfFont> font = openDejaVu();
    txtBlock spaces("  ", *font, 0, 0, {1, 0}, false);
    vdContourGroupList none;
    // Having nothing to append counts as success, so callers must look at the list to learn
    // whether there was ink.
    EXPECT_TRUE(spaces.AppendOutlines(none));
    EXPECT_TRUE(none.IsEmpty());

    // AppendContours clears the caller's flag unless the block carries bit 0x20.
    bool allCarry = true;
    vdContourGroup group;
    block->SetFlag32(false);
    EXPECT_TRUE(block->AppendContours(group, 0.01, &allCarry));
    EXPECT_FALSE(allCarry);
}

TEST(TextBounds, EmptyLineHasItsHeightAndNoWidth)
{
    BoxFont font;
    // Set before the block is built, because the block is never placed: its bounds come straight
    // from the font height and the origin (2, 1), running from y = 1 to y = 4.
    font.SetHeight(3.0);
    txtBlock block("", font, 2, 1, {1, 0}, false);
    const geBox2 bounds = block.GetBounds();
    EXPECT_EQ(bounds.Width(), 0.0);
    EXPECT_EQ(bounds.Height(), 3.0);
    EXPECT_EQ(bounds.minX, 2.0);
    EXPECT_EQ(bounds.minY, 1.0);
}

TEST(TextDrawing, DrawsSolidPolylinesAndXorFeedback)
{
    std::unique_ptr<txtBlock> block = placedText("o");
    block->SetFlag(kxFlagSelected, true);
    TextRecordingView view;
    block->Draw(&view, nullptr, nullptr);
    // The letter o has an outer and an inner contour, each drawn as its own polyline with one
    // entry in xorModes.
    ASSERT_EQ(view.polylines.size(), 2u);
    EXPECT_FALSE(view.penDotted);
    EXPECT_EQ(view.penColour, 0xFF00FF);
    EXPECT_EQ(view.xorModes, std::vector<bool>({false, false}));
    // The drawing lies on the outlines.
    const geBox2 outline = flatBounds(*outlinesOf(*block));
    geBox2 drawn;
    for (const auto& polyline : view.polylines) {
        for (const gePoint2& point : polyline) {
            drawn.Extend(point);
        }
    }
    EXPECT_NEAR(drawn.minX, outline.minX, 0.07);
    EXPECT_NEAR(drawn.maxY, outline.maxY, 0.07);

    // A moved block is flattened as finely as one that stayed.
    TextRecordingView moved;
    block->Transform(geMatrix3::Translation({5000, 5000}));
    block->Draw(&moved, nullptr, nullptr);
    // Equal point counts show that the distance from the origin does not coarsen the flattening.
    EXPECT_EQ(moved.polylines[0].size(), view.polylines[0].size());

    TextRecordingView feedback;
    block->DrawTransformed(&feedback, geMatrix3::Translation({1, 0}), 0x00FF00);
    EXPECT_EQ(feedback.penColour, 0x00FF00);
    EXPECT_EQ(feedback.xorModes, std::vector<bool>({true, true}));
    // The feedback matrix comes on top of the block's own transform, so the point is compared with
    // the moved drawing, not with the first one.
    EXPECT_NEAR(feedback.polylines[0][0].x, moved.polylines[0][0].x + 1, 1e-9);
}
