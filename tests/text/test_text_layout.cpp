/*
 * Checks how a txtBlock is laid out, either fitted into a box under txtConstraints or placed at a
 * height and anchor, and how the auto-layout functions drive this from a settings struct. Many
 * tests use BoxFont, whose plain sizes make the expected numbers simple arithmetic; those about
 * real ink edges open DejaVu. Results are read back through bounds, line spacings, start points
 * and the base curve. The AutoLayout tests cover the builder, which returns a block or null, and
 * the _txtAL_ attributes that carry the settings on a block. Reading those needs the version key
 * and depends on the global units flag.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "platform/app_services.h"
#include "text/auto_layout.h"
#include "text/text_block.h"
#include "text_test_support.h"

namespace {
constexpr double kTolerance = 0.02;  // the bounds flatten glyphs at 0.01

void expectBox(const geBox2& box, double minX, double minY, double maxX, double maxY, double tolerance = kTolerance)
{
    EXPECT_NEAR(box.minX, minX, tolerance);
    EXPECT_NEAR(box.minY, minY, tolerance);
    EXPECT_NEAR(box.maxX, maxX, tolerance);
    EXPECT_NEAR(box.maxY, maxY, tolerance);
}

// The units flag for one test.
class ScopedUnits {
public:
    // The initialiser runs before the constructor body, so m_previous holds the flag as it was,
    // not the one being set.
    explicit ScopedUnits(bool inMM) : m_previous(appIsMetric()) { appServices().setMetric(inMM); }
    // Runs on every way out of the scope, including the early return of a failed ASSERT, so a
    // later test does not inherit the units. Nested instances unwind in reverse order and end at
    // the value the first one saved.
    ~ScopedUnits() { appServices().setMetric(m_previous); }

private:
    bool m_previous;
};

txtAutoLayoutSettings dejaVuSettings()
{
    txtAutoLayoutSettings settings;
    settings.fontName = "DejaVu Sans";
    return settings;
}
}  // namespace

// A text 10 wide and 5 high fitted into a 100 x 100 box without margins:
// the width limits, so it is scaled by 10 and centred vertically; with
// vertical mode 2 it is stretched to the box.
TEST(TextLayout, FitIntoBoxScalesByTheLimitingSide)
{
    struct Case {
        int verticalMode;
        double minY;
        double maxY;
    };
    for (const Case& c : {Case{0, 25, 75}, Case{2, 0, 100}}) {
        SCOPED_TRACE(c.verticalMode);
        BoxFont font(10.0, 0.0);
        font.SetHeight(5.0);
        txtBlock block("a", font, 0, 0, {1, 0}, false);
        // 100 / 10 and 100 / 5. Mode 0 takes the smaller factor for both axes, giving 100 x 50
        // with 25 left above and below; mode 2 lets the height use its own 20.
        ASSERT_EQ(block.HorizontalFitFactor(100), 10.0);
        ASSERT_EQ(block.VerticalFitFactor(100), 20.0);
        ASSERT_TRUE(block.FitIntoBox(geBox2({0, 0}, {100, 100}), txtConstraints(0, c.verticalMode, 0, 0)));
        expectBox(block.GetBounds(), 0, c.minY, 100, c.maxY);
    }
}

TEST(TextLayout, MarginsOfTenPerCent)
{
    const txtConstraints constraints(1, 0, 0, 0);
    const geBox2 box({0, 0}, {100, 50});
    // Margins are taken from the side they run along: a tenth of the width 100 for left and right,
    // a tenth of the height 50 for top and bottom.
    EXPECT_DOUBLE_EQ(constraints.LeftMargin(box), 10.0);
    EXPECT_DOUBLE_EQ(constraints.RightMargin(box), 10.0);
    EXPECT_DOUBLE_EQ(constraints.TopMargin(box), 5.0);
    EXPECT_DOUBLE_EQ(constraints.BottomMargin(box), 5.0);
    // An empty box has no width to take a share of, so the margin is 0.
    EXPECT_EQ(constraints.LeftMargin(geBox2()), 0.0);

    BoxFont font(10.0, 0.0);
    font.SetHeight(5.0);
    txtBlock block("a", font, 0, 0, {1, 0}, false);
    ASSERT_TRUE(block.FitIntoBox(box, constraints));
    // 80 x 40 available: the width limits (8 against 8), so 80 x 40.
    expectBox(block.GetBounds(), 10, 5, 90, 45);
}

TEST(TextLayout, SpreadLinesFillTheHeight)
{
    BoxFont font;
    font.SetHeight(2.0);
    txtBlock spread("a\nb", font, 0, 0, {1, 0}, false);
    // Spread over a total of 8, the last line still needs its own height of 2, which leaves 8 - 2
    // = 6 between the baselines. The first line has no line above it and keeps 0.
    spread.SetLineSpacing(0, true, 8.0);
    EXPECT_EQ(spread.GetLine(0)->GetSpacing(), 0.0);
    EXPECT_DOUBLE_EQ(spread.GetLine(1)->GetSpacing(), 6.0);
    txtBlock plain("a\nb", font, 0, 0, {1, 0}, false);
    // With spreading off, the 8.0 has no effect and the second line gets 1.5 heights: 1.5 x 2 = 3.
    plain.SetLineSpacing(0, false, 8.0);
    EXPECT_DOUBLE_EQ(plain.GetLine(1)->GetSpacing(), 3.0);
}

TEST(TextLayout, LetterSpacingFillsTheWidth)
{
    BoxFont font(1.0, 0.0);
    txtBlock block("abcde", font, 0, 0, {1, 0}, false);
    EXPECT_DOUBLE_EQ(block.GetLine(0)->GetWidth(), 5.0);
    // Five letters have four gaps between them, so the fill is (13 - 5) / 4 = 2. Dividing by five
    // would leave the line short.
    EXPECT_DOUBLE_EQ(block.LetterSpacingFill(13.0), 2.0);
    block.GetLine(0)->AddLetterSpacing(2.0);
    EXPECT_DOUBLE_EQ(block.GetLine(0)->GetWidth(), 13.0);

    // Fitted with the height limiting: scaled by 10, then spaced out to 100.
    txtBlock fitted("abcde", font, 0, 0, {1, 0}, false);
    // The width would allow a factor of 20, the height only 10. At 10 the text is 50 wide, and the
    // missing 50 goes into the four gaps, 12.5 each.
    ASSERT_TRUE(fitted.FitIntoBox(geBox2({0, 0}, {100, 10}), txtConstraints(0, 0, 2, 0)));
    expectBox(fitted.GetBounds(), 0, 0, 100, 10);
}

TEST(TextLayout, WidenedSpacesMakeTheWidestLineFit)
{
    BoxFont font(1.0, 0.0, 1.0);
    txtBlock block("ab cd", font, 0, 0, {1, 0}, false);
    // The four letters take 4 of the 9, so the one space, 1 wide, has to grow to 5.
    EXPECT_DOUBLE_EQ(block.WordSpacingFactor(9.0), 5.0);
    // Scaled by 10, the letters take 40 and the space has to fill the other 60, six times its
    // scaled width.
    ASSERT_TRUE(block.FitIntoBox(geBox2({0, 0}, {100, 10}), txtConstraints(0, 0, 1, 0)));
    expectBox(block.GetBounds(), 0, 0, 100, 10);
}

TEST(TextLayout, JustifiedFitsEndOnTheMarginOrCentre)
{
    struct Case {
        int justification;
        double minX;
        double maxX;
    };
    // Margins of 10 leave 80, so the four letters of the widest line are scaled by 20 and the
    // first line is 40 wide. It starts at 10, ends at 90, or lies around the middle, 50.
    for (const Case& c : {Case{0, 10, 50}, Case{1, 50, 90}, Case{2, 30, 70}}) {
        SCOPED_TRACE(c.justification);
        BoxFont font(1.0, 0.0);
        txtBlock block("ab\nabcd", font, 0, 0, {1, 0}, false);
        ASSERT_TRUE(block.FitIntoBox(geBox2({0, 0}, {100, 100}), txtConstraints(1, 0, 0, c.justification)));
        // The first line is half the widest; the widest spans the 80 units.
        ASSERT_EQ(block.GetJustification(), c.justification);
        geBox2 first;
        // The bounds of the whole block span 10 to 90 in all three cases, so the first line is
        // measured alone. Returning true keeps the walk going; the expected 40 needs both glyphs.
        block.ForEachGlyph(*block.GetLine(0), block.GetBlockMatrix(), [&](const txtGlyphPlace& place) {
            const geBox2 ink = flatBounds(*place.character->GetOutline());
            // Two opposite corners are enough because this block is only scaled and moved. Under a
            // rotation all four would be needed.
            first.Extend(place.matrix * gePoint2{ink.minX, ink.minY});
            first.Extend(place.matrix * gePoint2{ink.maxX, ink.maxY});
            return true;
        });
        EXPECT_NEAR(first.minX, c.minX, kTolerance);
        EXPECT_NEAR(first.maxX, c.maxX, kTolerance);
    }
}

TEST(TextLayout, PlaceAtHeightPutsTheFirstInkEdgeOnTheAnchor)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    ASSERT_TRUE(font);
    txtBlock block("Velvet\nline", *font, 0, 0, {1, 0}, false);
    // The anchor's x is where the ink begins, its y is the baseline of the first line.
    ASSERT_TRUE(block.PlaceAtHeight(10.0, {5, 5}, txtJustifyLeft));
    EXPECT_DOUBLE_EQ(block.GetLine(0)->GetHeight(), 10.0);
    const gePoint2 start = block.GetLine(0)->GetStartPoint();
    EXPECT_NEAR(start.x, 5.0, 1e-9);
    EXPECT_NEAR(start.y, 5.0, 1e-9);
    // The bounds cover both lines, so this also shows that the second has no ink left of the
    // anchor.
    EXPECT_NEAR(block.GetBounds().minX, 5.0, kTolerance);
    // The second line lies 1.5 heights below.
    EXPECT_NEAR(block.GetLine(1)->GetStartPoint().y, -10.0, 1e-9);
}

TEST(TextLayout, PlacedJustifiedTextEndsOrCentresOnTheAnchor)
{
    std::unique_ptr<txtTtfFont> font = openDejaVu();
    txtBlock right("Wavy", *font, 0, 0, {1, 0}, false);
    // The anchor stays the same and the justification decides what lands on it: the right ink edge
    // here, the middle of the ink below.
    ASSERT_TRUE(right.PlaceAtHeight(4.0, {50, 0}, txtJustifyRight));
    EXPECT_NEAR(right.GetBounds().maxX, 50.0, kTolerance);
    txtBlock centre("Wavy", *font, 0, 0, {1, 0}, false);
    ASSERT_TRUE(centre.PlaceAtHeight(4.0, {50, 0}, txtJustifyCentre));
    EXPECT_NEAR(centre.GetBounds().Centre().x, 50.0, kTolerance);
}

TEST(TextLayout, RefusedLayoutsChangeNothing)
{
    BoxFont font;
    txtBlock block("ab", font, 0, 0, {1, 0}, false);
    // Comparing the stored bytes also catches a layout that was refused halfway, after some stored
    // value had already changed.
    const std::vector<uint8_t> before = storeObject(block);
    EXPECT_FALSE(block.PlaceAtHeight(-1.0, {0, 0}, 0));
    // DBL_MAX is a finite number, so a test for infinity or NaN on the anchor alone would not
    // refuse it.
    EXPECT_FALSE(block.PlaceAtHeight(2.0, {DBL_MAX, 0}, 0));
    EXPECT_FALSE(block.FitIntoBox(geBox2(), txtConstraints(0, 0, 0, 0)));
    EXPECT_FALSE(block.FitIntoBox(geBox2({0, 0}, {10, 0}), txtConstraints(0, 0, 0, 0)));
    EXPECT_EQ(storeObject(block), before);
    txtBlock spaces("   ", font, 0, 0, {1, 0}, false);
    // Spaces have no ink, so there is no edge to put on the anchor and no size to scale to the
    // box.
    EXPECT_FALSE(spaces.PlaceAtHeight(2.0, {0, 0}, 0));
    EXPECT_FALSE(spaces.FitIntoBox(geBox2({0, 0}, {10, 10}), txtConstraints(0, 0, 0, 0)));
}

TEST(AutoLayout, BuilderPlacesAndFits)
{
    txtAutoLayoutSettings placed = dejaVuSettings();
    placed.anchor = {5, 5};
    placed.height = 10;
    std::unique_ptr<txtBlock> block(CreateAutoLayoutText(placed, "HI"));
    ASSERT_TRUE(block);
    EXPECT_DOUBLE_EQ(block->GetLine(0)->GetHeight(), 10.0);
    EXPECT_NEAR(block->GetBounds().minX, 5.0, kTolerance);
    // The height is that of the capitals: from the baseline at 5 they reach 5 + 10 = 15.
    EXPECT_NEAR(block->GetBounds().minY, 5.0, kTolerance);
    EXPECT_NEAR(block->GetBounds().maxY, 15.0, kTolerance);
    EXPECT_TRUE(HasAutoLayoutSettings(block.get()));

    txtAutoLayoutSettings fitted = dejaVuSettings();
    fitted.autoLayout = true;
    fitted.marginKind = 0;
    fitted.textBox = geBox2({0, 0}, {200, 100});
    std::unique_ptr<txtBlock> whole(CreateAutoLayoutText(fitted, "HH"));
    ASSERT_TRUE(whole);
    const geBox2 wholeBounds = whole->GetBounds();
    EXPECT_NEAR(wholeBounds.Centre().y, 50.0, kTolerance);
    // Which side limits the text depends on the font's proportions, so either one may be the side
    // that is filled.
    EXPECT_TRUE(wholeBounds.Width() > 199.9 || wholeBounds.Height() > 99.9);
    // Width and height now confine the text to a 50 x 20 area in the middle of the box. Around the
    // centre (100, 50) that is 75 to 125 across and 40 to 60 up. Only the limiting side is filled,
    // hence the inequalities.
    fitted.width = 50;
    fitted.height = 20;
    std::unique_ptr<txtBlock> small(CreateAutoLayoutText(fitted, "HH"));
    ASSERT_TRUE(small);
    const geBox2 smallBounds = small->GetBounds();
    EXPECT_GE(smallBounds.minX, 75.0 - kTolerance);
    EXPECT_LE(smallBounds.maxX, 125.0 + kTolerance);
    EXPECT_GE(smallBounds.minY, 40.0 - kTolerance);
    EXPECT_LE(smallBounds.maxY, 60.0 + kTolerance);
}

TEST(AutoLayout, BuilderRefusals)
{
    struct Case {
        const char* name;
        txtAutoLayoutSettings settings;
        std::string text;
    };
    // The cases start from this set and spoil one thing each, so a refusal can be traced to that
    // one thing.
    txtAutoLayoutSettings placed = dejaVuSettings();
    placed.anchor = {0, 0};
    placed.height = 5;
    txtAutoLayoutSettings noFont = placed;
    noFont.fontName.clear();
    txtAutoLayoutSettings noHeight = placed;
    noHeight.height = 0;
    txtAutoLayoutSettings noAnchor = placed;
    // {0, 0} is a usable anchor, so a missing one needs a state of its own.
    noAnchor.anchor.SetUnset();
    txtAutoLayoutSettings noBox = placed;
    // With autoLayout on, the text goes into textBox, which was never set here; the good anchor
    // and height do not make up for it.
    noBox.autoLayout = true;
    txtAutoLayoutSettings singleLine = placed;
    singleLine.useTrueType = false;
    const Case cases[] = {{"empty text", placed, ""},
                          {"empty font name", noFont, "ab"},
                          {"height 0", noHeight, "ab"},
                          {"unset anchor", noAnchor, "ab"},
                          {"empty box", noBox, "ab"},
                          {"spaces only", placed, "   "},
                          {"no single-line fonts", singleLine, "ab"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<txtBlock> block(CreateAutoLayoutText(c.settings, c.text));
        EXPECT_FALSE(block);
    }
}

TEST(AutoLayout, SettingsRoundTripThroughTheAttributes)
{
    // Writing and the first read both happen in metric, so width and height come back without
    // conversion and can be compared exactly.
    ScopedUnits units(true);
    txtAutoLayoutSettings written;
    written.useTrueType = false;
    written.fontName = "Engraver";
    written.bold = true;
    written.italic = true;
    written.justification = 2;
    written.autoLayout = true;
    written.textBox = geBox2({1, 2}, {30, 40});
    written.anchor = {7, 8};
    written.marginKind = 2;
    written.verticalMode = 1;
    written.horizontalMode = 3;
    written.width = 25.4;
    written.height = 50.8;
    txtBlock block;
    ASSERT_TRUE(WriteAutoLayoutSettings(written, &block, "Sign\nboard"));
    EXPECT_EQ(block.GetIntAttribute("_txtAL_Version", 0), 1);

    txtAutoLayoutSettings read;
    std::string text;
    ASSERT_TRUE(ReadAutoLayoutSettings(read, &block, text));
    EXPECT_EQ(text, "Sign\nboard");
    EXPECT_EQ(read.useTrueType, false);
    EXPECT_EQ(read.fontName, "Engraver");
    EXPECT_TRUE(read.bold && read.italic && read.autoLayout);
    EXPECT_EQ(read.justification, 2);
    EXPECT_EQ(read.textBox, written.textBox);
    EXPECT_EQ(read.anchor, written.anchor);
    EXPECT_EQ(read.marginKind, 2);
    EXPECT_EQ(read.verticalMode, 1);
    EXPECT_EQ(read.horizontalMode, 3);
    EXPECT_EQ(read.width, 25.4);
    EXPECT_EQ(read.height, 50.8);

    // Read while the job is in inches: width and height only are converted.
    ScopedUnits inches(false);
    txtAutoLayoutSettings inInches;
    ASSERT_TRUE(ReadAutoLayoutSettings(inInches, &block, text));
    // The expected value has to use the same rounded factor: 25.4 x 0.03937007874 is about 4e-12
    // below 1, too far off for EXPECT_DOUBLE_EQ against 1.0.
    EXPECT_DOUBLE_EQ(inInches.width, 25.4 * 0.03937007874);
    EXPECT_DOUBLE_EQ(inInches.height, 50.8 * 0.03937007874);
    EXPECT_EQ(inInches.textBox, written.textBox);
    EXPECT_EQ(inInches.anchor, written.anchor);
}

TEST(AutoLayout, UnsetBoxAndAnchorAreMarkedNotWritten)
{
    txtBlock block;
    txtAutoLayoutSettings fresh;
    ASSERT_TRUE(WriteAutoLayoutSettings(fresh, &block, "x"));
    EXPECT_TRUE(block.GetBoolAttribute("_txtAL_text_box_invalid", false));
    EXPECT_TRUE(block.GetBoolAttribute("_txtAL_text_anchor_invalid", false));
    EXPECT_FALSE(block.HasAttribute("_txtAL_text_box_blc_x", utp_Double));
    EXPECT_FALSE(block.HasAttribute("_txtAL_text_anchor_x", utp_Double));
    txtAutoLayoutSettings read;
    // Filled in beforehand so that the read has to clear them. Merely skipping the missing
    // coordinates would leave these old values standing.
    read.textBox = geBox2({0, 0}, {1, 1});
    read.anchor = {3, 3};
    std::string text;
    ASSERT_TRUE(ReadAutoLayoutSettings(read, &block, text));
    EXPECT_TRUE(read.textBox.IsEmpty());
    EXPECT_TRUE(read.anchor.IsUnset());
}

TEST(AutoLayout, ReadingAddsMissingKeysAndNeedsTheVersion)
{
    txtBlock bare;
    txtAutoLayoutSettings settings;
    settings.width = 12.5;
    std::string text = "kept";
    // Without the version key the read fails, keeps the caller's text and does not even create an
    // attribute list on the block.
    EXPECT_FALSE(ReadAutoLayoutSettings(settings, &bare, text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(bare.GetAttributes(), nullptr);

    bare.SetIntAttribute("_txtAL_Version", 1);
    // The version key alone is enough for a read. Keys the block lacks are then written to it from
    // the caller's values, here the width 12.5 and the text, so reading can change the block.
    ASSERT_TRUE(ReadAutoLayoutSettings(settings, &bare, text));
    EXPECT_TRUE(bare.HasAttribute("_txtAL_width", utp_Double));
    EXPECT_EQ(bare.GetDoubleAttribute("_txtAL_width", 0.0), 12.5);
    EXPECT_EQ(bare.GetStringAttribute("_txtAL_Text", ""), "kept");
    EXPECT_FALSE(HasAutoLayoutSettings(nullptr));
    EXPECT_FALSE(WriteAutoLayoutSettings(settings, nullptr, text));
}

TEST(AutoLayout, VerticalFontsRunDownwards)
{
    txtAutoLayoutSettings settings = dejaVuSettings();
    // The leading @ asks for the vertical form of the font.
    settings.fontName = "@DejaVu Sans";
    settings.anchor = {10, 20};
    settings.height = 5;
    settings.justification = txtJustifyRight;
    std::unique_ptr<txtBlock> block(CreateAutoLayoutText(settings, "HHH\nH"));
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->IsVertical());
    // Vertical text is always laid from its start, downwards from the anchor.
    EXPECT_EQ(block->GetJustification(), txtJustifyLeft);
    const txtBaseCurve* curve = block->GetBaseCurve();
    EXPECT_NEAR(curve->GetFirstPoint().x, 10.0, 1e-9);
    EXPECT_NEAR(curve->GetFirstPoint().y, 20.0, 1e-9);
    EXPECT_LT(curve->GetLastPoint().y, curve->GetFirstPoint().y);
    EXPECT_NEAR(curve->GetLastPoint().x, 10.0, 1e-9);
    // The later line lies beside the first, not below it.
    const gePoint2 second = block->GetLine(1)->GetStartPoint();
    EXPECT_NEAR(second.y, 20.0, 1e-9);
    // Only the column's distance from the first is checked, not the side it lies on.
    EXPECT_NE(second.x, 10.0);
}

TEST(TextLayout, BaseCurveReplacementIgnoresUnusableCurves)
{
    BoxFont font;
    txtBlock block("ab", font, 0, 0, {1, 0}, false);
    txtBaseCurve* current = block.GetBaseCurve();
    block.SetBaseCurve(nullptr);
    // Handing back the curve in use must leave it in place; deleting the old curve first would
    // leave the block with a dangling pointer.
    block.SetBaseCurve(current);
    block.SetBaseCurve(new txtBaseCurve(nullptr));
    EXPECT_EQ(block.GetBaseCurve(), current);
    block.SetBaseCurve(new txtBaseCurve({0, 5}, {10, 5}));
    // The new curve was created while the old one still existed, so their addresses differ. The
    // old pointer is only compared here and must not be followed.
    EXPECT_NE(block.GetBaseCurve(), current);
    EXPECT_NEAR(block.GetBounds().minY, 5.0, kTolerance);
}
