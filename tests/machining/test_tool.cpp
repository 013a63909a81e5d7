/*
 * Checks the cutting tool classes from three sides: the geometry they answer, the texts and
 * cutting data they hold, and the bytes they store and read back. The parameterized tests build
 * each shape from a shared table of factories and compare it with that shape's own height formula.
 * The record tests store a tool, cut or patch the bytes at computed offsets, and read the result
 * back through the helpers at the top. Because those offsets follow the stored layout field by
 * field, a change to the record format has to be carried into several tests here.
 */
#include "machining/tool.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/contour.h"
#include "core/contour_data.h"
#include "core/line_span.h"
#include "core/relief.h"
#include "machining/tool_shapes.h"
#include "record_bytes.h"
#include "support/archive_bytes.h"
#include "tool_fixtures.h"

using toolfix::cuttingData;

namespace {

// Reads a tool as the program reads an owned one, through mcTool's operator.
std::unique_ptr<mcTool> readTool(const std::vector<uint8_t>& bytes)
{
    // The extraction operator hands back a raw pointer that the caller owns, so it goes straight
    // into a unique_ptr. A read error leaves as an exception, which the bad record tests rely on.
    MemoryStream stream(bytes);
    Archive archive(stream, Archive::Mode::Load);
    mcTool* tool = nullptr;
    archive >> tool;
    return std::unique_ptr<mcTool>(tool);
}

// Turns the outcome of a read into text, so a test can compare the exact message with one
// EXPECT_EQ. A record that reads without error gives "no exception", which then shows up in the
// failure output instead of a bare mismatch.
std::string whatOf(const std::vector<uint8_t>& bytes)
{
    try {
        readTool(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no exception";
}

}  // namespace

// The parameter supplies everything that differs between shapes: make builds the tool from cutting
// data, height gives the expected height at a radius for a given tool radius, and name labels the
// test. The fixture itself holds no state.
class ToolShape : public testing::TestWithParam<toolfix::ShapeCase> {};

TEST_P(ToolShape, ProfileMatchesTheShapeInBothUnits)
{
    // Each shape runs once as a 6 mm tool and once as a 0.25 inch tool, since the stored unit
    // decides both the sample spacing and the direction of each conversion.
    for (bool inMM : {true, false}) {
        SCOPED_TRACE(inMM ? "mm" : "inches");
        const utUnits units = utUnitsFromInMM(inMM);
        const double diameter = inMM ? 6.0 : 0.25;
        const double radius = diameter / 2;
        std::unique_ptr<mcTool> tool = GetParam().make(cuttingData(diameter, inMM));
        // Both pointers are asserted, not just expected, because the queries below mean nothing
        // for a tool without a profile or height table.
        ASSERT_NE(tool->GetProfile(), nullptr);
        ASSERT_NE(tool->GetHeightAtRadius(), nullptr);
        EXPECT_FLOAT_EQ(tool->GetRadius(), float(radius));
        EXPECT_EQ(tool->GetSizeInUnits(units), tool->GetRadius());

        // The profile starts on the axis at the tip and comes back to the axis.
        std::vector<gePoint2> points;
        ASSERT_TRUE(tool->ApproximateProfile(points));
        EXPECT_EQ(points.front(), gePoint2(0, 0));
        EXPECT_EQ(points.back().x, 0.0);

        // The sampled height follows the shape's formula along the cutting edge.
        const double step = inMM ? 0.01 : 0.0004;
        // The tolerance is three samples, 0.03 mm or 0.0012 inches, because the answer comes from
        // a sampled table and not from the formula. The fractions stop at 0.95, short of the rim,
        // where a round profile climbs steeply and a small error in radius becomes a large one in
        // height.
        for (double fraction : {0.0, 0.2, 0.5, 0.8, 0.95}) {
            const double r = fraction * radius;
            EXPECT_NEAR(tool->ProfileDepthAtRadius(float(r), units), GetParam().height(r, radius), 3 * step)
                << "at r = " << r;
        }
        // A queried height comes back as the radius there (within a sample).
        const float halfHeight = tool->ProfileDepthAtRadius(float(radius / 2), units);
        // A shape that is flat at half its radius answers zero there, and a height of zero does
        // not belong to one radius, so the way back is only checked where the edge has risen.
        if (halfHeight > 0.0f) {
            EXPECT_NEAR(tool->ProfileRadiusAtDepth(halfHeight, units), radius / 2, 3 * step);
        }

        // Queries in the other units are the same values converted.
        const float other =
            tool->ProfileDepthAtRadius(float(inMM ? radius / 2 / 25.4 : radius / 2 * 25.4), utUnitsFromInMM(!inMM));
        // For the 6 mm tool the query at 1.5 mm is repeated as 1.5 / 25.4 = 0.0591 inches, and the
        // answer must be the first one divided by 25.4. The tolerance follows the unit of the
        // answer: 1e-4 for inches, 1e-2 for millimetres.
        EXPECT_NEAR(other, inMM ? halfHeight / 25.4 : halfHeight * 25.4, inMM ? 1e-4 : 1e-2);

        // Beyond the radius the depth query has no answer; the height query answers the height.
        const float beyond = float(radius * 1.01);
        EXPECT_EQ(tool->ProfileDepthAtRadius(beyond, units), kToolBeyondProfile);
        // These three types are left out of the rule that a height query past the radius returns
        // the tool's height. The depth query above has no such exception: it returns
        // kToolBeyondProfile for every shape.
        if (tool->GetType() != mcToolVBit && tool->GetType() != mcToolDiamondDrag &&
            tool->GetType() != mcToolEngraving) {
            EXPECT_EQ(tool->ProfileHeightAtRadius(beyond, units), tool->GetHeight());
        }
        // The added 1.0 keeps the asked height clearly above the tool even when one percent of its
        // height is very small.
        EXPECT_EQ(tool->ProfileRadiusAtDepth(tool->GetHeight() * 1.01f + 1.0f, units), kToolBeyondProfile);

        // Many heights at once are each answered as asked alone, in either
        // units: below the tip, along the edge, above the height.
        const float height = tool->GetHeight();
        // The list is out of order and holds repeats on purpose: the middle height and zero each
        // appear twice, and small heights follow one above the tool. A batch version that relied
        // on rising or distinct input would fail here.
        const std::vector<float> heights = {-1.0f,          0.0f,           height * 0.01f, float(radius) * 0.3f,
                                            height * 0.5f,  height * 0.5f,  height,         height * 1.01f + 1.0f,
                                            halfHeight / 3, halfHeight * 2, 0.0f};
        for (const utUnits asked : {units, utUnitsFromInMM(!inMM)}) {
            // The output must already have one slot per height, since the call fills it by index.
            // The -2 filler is no possible radius, so a slot left unwritten does not pass for an
            // answer.
            std::vector<float> radii(heights.size(), -2.0f);
            tool->ProfileRadiiAtDepths(heights, asked, radii);
            // The comparison is exact, so the batch call and the single query must agree to the
            // last bit, not merely within a tolerance.
            for (size_t k = 0; k < heights.size(); ++k)
                EXPECT_EQ(radii[k], tool->ProfileRadiusAtDepth(heights[k], asked)) << "at " << heights[k];
        }
    }
}

// A clone into the other unit scales lengths and leaves the rest alone: identity, type, angle,
// name, lock, parameters and feed rate carry over unchanged.
TEST_P(ToolShape, CloneInOtherUnitsScalesLengthsOnly)
{
    std::unique_ptr<mcTool> tool = GetParam().make(cuttingData(6.0, true, "mine"));
    tool->Parameters().SetInt("Colour", 3);
    tool->SetLocked(true);
    std::unique_ptr<mcTool> inches = tool->Clone(utUnits::Inches);
    ASSERT_NE(inches, nullptr);
    EXPECT_EQ(inches->GetRuntimeClass(), tool->GetRuntimeClass());
    EXPECT_EQ(inches->GetId(), tool->GetId());
    EXPECT_EQ(inches->GetType(), tool->GetType());
    EXPECT_FALSE(inches->InMM());
    // The expected diameter uses the ten digit factor 0.03937007874 and not a division by 25.4,
    // giving 0.23622047244. The profile below is scaled by the same factor, which lets it be
    // compared within 1e-9.
    EXPECT_DOUBLE_EQ(inches->Data().toolDia, 6.0 * 0.03937007874);
    EXPECT_NEAR(inches->GetRadius(), 3.0 / 25.4, 1e-6);
    // The feed rate stays at 1200 because it carries its own unit, rateUnits, which is independent
    // of the unit of the tool's lengths.
    EXPECT_EQ(inches->Data().feedRate, 1200.0);
    EXPECT_EQ(inches->Data().rateUnits, mcRateMmPerMinute);
    EXPECT_STREQ(inches->GetName(), "mine");
    EXPECT_TRUE(inches->IsLocked());
    ASSERT_NE(inches->GetParameters(), nullptr);
    EXPECT_EQ(inches->GetParameters()->GetCount(), 1u);
    EXPECT_TRUE(inches->GetProfile()->IsEqual(
        [&] {
            auto scaled = tool->GetProfile()->Clone();
            scaled->ScaleBy(0.03937007874);
            return scaled;
        }()
            .get(),
        1e-9));
    // Both tools are asked in inches. 0.05 inches is 1.27 mm, well inside the 3 mm radius, so the
    // original converts the query while the clone answers directly, and the two must agree.
    EXPECT_NEAR(inches->ProfileDepthAtRadius(0.05f, utUnits::Inches),
                tool->ProfileDepthAtRadius(0.05f, utUnits::Inches), 1e-4);
    EXPECT_EQ(inches->GetAngle(), tool->GetAngle());
    // Equality includes the unit: two clones in inches are equal, but a clone in inches is not
    // equal to the millimetre tool it came from.
    EXPECT_TRUE(inches->IsEqual(tool->Clone(utUnits::Inches).get()));
    EXPECT_FALSE(inches->IsEqual(tool.get())) << "other units";
    EXPECT_TRUE(tool->IsEqual(tool->Clone(utUnits::Millimetres).get()));
    EXPECT_NE(inches->Cache().outlines[0].size(), 0u) << "a clone rebuilds its outlines";

    // The rounded factor makes the way back slightly inexact, so the diameter is compared within
    // 1e-9 and the radius, held as a float, within 1e-5.
    std::unique_ptr<mcTool> back = inches->Clone(utUnits::Millimetres);
    EXPECT_NEAR(back->Data().toolDia, 6.0, 1e-9);
    EXPECT_NEAR(back->GetRadius(), 3.0f, 1e-5);
}

// Stores a tool, reads it back and stores it again. The field checks show what was lost if
// something differs; the final byte comparison also catches a value that has no getter checked
// here.
TEST_P(ToolShape, RecordRoundTripsByteForByte)
{
    std::unique_ptr<mcTool> tool = GetParam().make(cuttingData(6.0, true));
    tool->Parameters().SetString("Vendor", "Brantol");
    const std::vector<uint8_t> bytes = storeObject(*tool);
    std::unique_ptr<mcTool> read = readTool(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetRuntimeClass(), tool->GetRuntimeClass());
    EXPECT_EQ(read->GetType(), tool->GetType());
    EXPECT_EQ(read->GetId(), tool->GetId());
    EXPECT_TRUE(read->IsEqual(tool.get()));
    EXPECT_TRUE(read->Data().IsSameAs(tool->Data()));
    EXPECT_EQ(read->GetRadius(), tool->GetRadius());
    EXPECT_EQ(read->GetHeight(), tool->GetHeight());
    EXPECT_EQ(read->GetDescription(), tool->GetDescription());
    ASSERT_NE(read->GetHeightAtRadius(), nullptr);
    // The height table is not a field of the record, so equal tables show that loading rebuilds it
    // from the stored profile with the same result.
    EXPECT_EQ(read->GetHeightAtRadius()->GetTable(), tool->GetHeightAtRadius()->GetTable());
    EXPECT_EQ(storeObject(*read), bytes);
}

// Presses the tool into a flat relief once and compares the cells along one row with the shape's
// formula.
TEST_P(ToolShape, StampFollowsTheProfile)
{
    // 0.1 mm cells under a 6 mm tool with its tip 1 mm below the top.
    rlfRelief grid(100, 100, 10.0f, 10.0f);
    // The surface starts at height 0, which is the upper bound in the expected value further down.
    grid.ResetHeights(0.0f, true);
    std::unique_ptr<mcTool> tool = GetParam().make(cuttingData(6.0, true));
    // The stamp is bracketed by BeginSimulation and EndSimulation on the same grid that
    // StampAtPoint is given. The returned value is the radius within which cells are compared.
    tool->BeginSimulation(&grid, nullptr);
    const gePoint3 tip(5.0, 5.0, -1.0);
    const float r = tool->StampAtPoint(tip, 0.0f, utUnits::Millimetres, grid);
    tool->EndSimulation();
    EXPECT_GT(r, 0.0f);
    // Walks outward from the tip along row 50, taking every third cell. The distance uses both
    // axes, because the grid's origin decides whether the row passes exactly through the tip.
    for (int column = 50; column < 100; column += 3) {
        const double x = column * grid.CellSizeX() + grid.OriginX() - 5.0;
        const double y = 50 * grid.CellSizeY() + grid.OriginY() - 5.0;
        const double distance = std::hypot(x, y);
        if (distance > r)
            continue;
        // A stamp only lowers the surface, hence the minimum with 0. For a ball end of radius 3, a
        // cell at distance 1 has height 3 - sqrt(8) = 0.17 above the tip and ends at -0.83; at
        // distance 2.5 the tool is 1.34 above its tip, which is over the surface, so the cell
        // stays at 0.
        const double expected = std::min(0.0, -1.0 + GetParam().height(distance, 3.0));
        EXPECT_NEAR(grid.GetHeightAt(column, 50), expected, 0.03) << "at distance " << distance;
    }
}

// The case name becomes the suffix of the test name, so GoogleTest needs it to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, ToolShape, testing::ValuesIn(toolfix::shapeCases()),
                         [](const auto& info) { return info.param.name; });

// Fixes the exact texts, including the trailing spaces and the differing ways of writing the unit.
// Anything that shows or matches these strings depends on them character for character.
TEST(ToolTexts, DescriptionsAndDefaultNamesInBothUnits)
{
    struct Case {
        std::function<std::unique_ptr<mcTool>(const mcToolData&)> make;
        double diameter;
        bool inMM;
        const char* description;
        const char* name;
    };
    auto ball = [](const mcToolData& d) { return std::make_unique<mcBallNoseTool>(d); };
    auto endMill = [](const mcToolData& d) { return std::make_unique<mcEndMillTool>(d); };
    // The tip radius is a sixth of the diameter, so a 6 mm tool gets a tip of 1.0.
    auto radiused = [](const mcToolData& d) { return std::make_unique<mcRadiusedEndMillTool>(d.toolDia / 6, d); };
    auto vbit = [](const mcToolData& d) { return std::make_unique<mcVBitTool>(60.0, d); };
    auto engraving = [](const mcToolData& d) { return std::make_unique<mcEngravingTool>(30.0, 0.5, d); };
    auto roundEngraving = [](const mcToolData& d) {
        return std::make_unique<mcRadiusedEngravingTool>(90.0, 0.25, d);
    };
    auto drill = [](const mcToolData& d) { return std::make_unique<mcDrillTool>(d, 118.0); };
    auto drag = [](const mcToolData& d) { return std::make_unique<mcDiamondDragTool>(0.2, 90.0, d); };
    // The profile is built from the diameter, so it fits either unit. For 6 mm it runs from (0, 0)
    // to (3, 1.5), up to (3, 6) and back to the axis at (0, 6).
    auto form = [](const mcToolData& d) {
        std::unique_ptr<veContourData> profile = veContourDataFromPoints(
            {{0, 0}, {d.toolDia / 2, d.toolDia / 4}, {d.toolDia / 2, d.toolDia}, {0, d.toolDia}});
        return std::make_unique<mcFormTool>(*profile, d);
    };
    // Description and default name are separate texts and differ for three shapes. The radiused
    // end mill and the radiused engraving tool show the tip radius in the description and twice
    // that in the name, 1.0 against 2.0 and 0.25 against 0.5. The diamond drag describes its line
    // width but is named as a V-bit with its diameter.
    const Case cases[] = {
        {ball, 6.0, true, "Ball Nose 6mm Dia", "Ball Nose 6mm Dia"},
        {ball, 0.25, false, "Ball Nose 0.25 inches Dia", "Ball Nose 0.25 inches Dia"},
        {endMill, 6.35, true, "End Mill (6.35 mm)", "End Mill (6.35 mm)"},
        {endMill, 0.125, false, "End Mill (0.125 inches)", "End Mill (0.125 inches)"},
        {radiused, 6.0, true, "Radiused End Mill - Tip 1.0, 6mm Dia ", "Radiused End Mill - Tip 2.0, 6mm Dia "},
        {vbit, 12.0, true, "V-Bit (60 deg 12 mm)", "V-Bit (60 deg 12 mm)"},
        {vbit, 0.5, false, "V-Bit (60 deg 0.5 inches)", "V-Bit (60 deg 0.5 inches)"},
        {engraving, 3.0, true, "Engraving - 30 Deg Tip 0.5 - 3 mm", "Engraving - 30 Deg Tip 0.5 - 3 mm"},
        {roundEngraving, 6.0, true, "Radius Engraving - 90 Deg Tip 0.25, 6 mm ",
         "Radius Engraving - 90 Deg Tip 0.5, 6 mm "},
        {drill, 5.0, true, "Drill - 5mm Dia", "Drill - 5mm Dia"},
        {drill, 0.25, false, "Drill - 0.25inches Dia", "Drill - 0.25inches Dia"},
        {form, 6.0, true, "Form Tool - 6mm Dia", "Form Tool - 6mm Dia"},
        {form, 0.25, false, "Form Tool - 0.25inches Dia", "Form Tool - 0.25inches Dia"},
        {drag, 3.0, true, "Diamond Drag (90 deg 0.2 mm)", "V-Bit (90 deg 3 mm)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        std::unique_ptr<mcTool> tool = c.make(cuttingData(c.diameter, c.inMM));
        EXPECT_EQ(tool->GetDescription(), c.description);
        EXPECT_STREQ(tool->GetName(), c.name);
        // A given name is kept.
        std::unique_ptr<mcTool> named = c.make(cuttingData(c.diameter, c.inMM, "My bit"));
        EXPECT_STREQ(named->GetName(), "My bit");
    }
}

TEST(ToolBase, NamesLocksAndData)
{
    mcEndMillTool tool(cuttingData(6.0, true, "first"));
    // An empty or null name is ignored and the old one stays, so a tool cannot lose its name this
    // way.
    tool.SetName("");
    tool.SetName(nullptr);
    EXPECT_STREQ(tool.GetName(), "first");
    tool.SetName("second");
    EXPECT_STREQ(tool.GetName(), "second");
    EXPECT_FALSE(tool.IsLocked());
    tool.SetLocked(true);
    EXPECT_TRUE(tool.IsLocked());
    // The lock is kept as a Bool parameter inside the tool data under this name, which is why it
    // travels with copies of the data.
    EXPECT_TRUE(tool.Data().ParameterExists("ToolIsLocked", utp_Bool));

    // A plain mcTool has no shape: its type is 0, its texts are empty, and cloning or offsetting
    // gives null. Callers holding a base pointer have to expect that null.
    mcTool empty;
    EXPECT_STREQ(empty.GetName(), "");
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_EQ(empty.Clone(utUnits::Millimetres), nullptr);
    EXPECT_EQ(empty.CreateOffsetTool(1.0, utUnits::Millimetres), nullptr);
    EXPECT_FALSE(empty.IsEqual(&tool));
    EXPECT_EQ(empty.GetDescription(), "");

    const GUID before = tool.GetId();
    tool.NewId();
    EXPECT_NE(tool.GetId(), before);

    mcToolData data = cuttingData(6.0, true);
    // A clearing stepover of zero means none was given, and the ordinary stepover of 2.4 answers
    // instead. The first tool has its own value, 0.6, and keeps it.
    data.clearStepover = 0.0;
    mcEndMillTool noClear(data);
    EXPECT_FLOAT_EQ(noClear.GetClearStepover(utUnits::Millimetres), 2.4f);
    EXPECT_NEAR(noClear.GetClearStepover(utUnits::Inches), 2.4 / 25.4, 1e-6);
    EXPECT_FLOAT_EQ(tool.GetClearStepover(utUnits::Millimetres), 0.6f);
    EXPECT_FLOAT_EQ(tool.GetStepdownInUnits(utUnits::Millimetres), 3.0f);
    EXPECT_FLOAT_EQ(tool.GetStepoverInUnits(utUnits::Inches), 2.4f / 25.4f);
    EXPECT_FLOAT_EQ(tool.GetFlatRadius(utUnits::Inches), 3.0f / 25.4f);
    EXPECT_TRUE(tool.HasFlatBottom());
}

// Cutting data and feeds are compared separately. Each case starts from fresh data and changes one
// field, so a wrong answer points at that field.
TEST(ToolBase, SameCuttingDataAndFeeds)
{
    const mcEndMillTool a(cuttingData(6.0, true));
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(mcToolData&);
        bool sameData;
        bool sameFeeds;
    };
    // The length comparison has a tolerance: a stepover off by 0.001 still counts as the same, a
    // stepdown off by 0.0011 does not. The tool's length unit belongs to the cutting data, while
    // the rate unit belongs to the feeds, so each of those cases flips only one answer.
    const Case cases[] = {
        {"same", [](mcToolData&) {}, true, true},
        {"stepover within", [](mcToolData& d) { d.stepover += 0.001; }, true, true},
        {"stepdown beyond", [](mcToolData& d) { d.stepdown += 0.0011; }, false, true},
        {"units", [](mcToolData& d) { d.unitsMm = false; }, false, true},
        {"feed beyond", [](mcToolData& d) { d.feedRate += 0.01; }, true, false},
        {"rate units", [](mcToolData& d) { d.rateUnits = mcRateMmPerSecond; }, true, false},
        {"spindle", [](mcToolData& d) { d.spindleSpeed += 1; }, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mcToolData data = cuttingData(6.0, true);
        c.change(data);
        const mcEndMillTool b(data);
        EXPECT_EQ(a.SameCuttingData(&b), c.sameData);
        EXPECT_EQ(a.SameFeeds(&b), c.sameFeeds);
    }
    // A null tool and a plain mcTool both answer false, so callers may pass either without
    // checking first.
    EXPECT_FALSE(a.SameCuttingData(nullptr));
    const mcTool noProfile;
    EXPECT_FALSE(a.SameFeeds(&noProfile));
}

TEST(ToolBase, PassesOfStraightAndVTools)
{
    const mcEndMillTool endMill(cuttingData(6.0, true));
    // The first argument is the step and the second the total depth. A zero step answers one pass.
    // Steps of 3 into 10 count as 3 whole passes, the last reaching 9, as the depth of pass index
    // 2 shows.
    EXPECT_EQ(endMill.NumPasses(0.0, 10.0), 1);
    EXPECT_EQ(endMill.NumPasses(3.0, 10.0), 3);
    EXPECT_EQ(endMill.PassDepth(0, 3.0), 3.0f);
    EXPECT_EQ(endMill.PassDepth(2, 3.0), 9.0f);

    const mcVBitTool vbit(90.0, cuttingData(12.0, true));
    // A V groove's cross-section grows with the square of its depth, so pass i goes to step *
    // sqrt(i + 1). With a step of 1.5 the depths are 1.5, 2.12, 2.60, 3.0 and so on, each pass
    // cutting less deep than the one before.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(vbit.PassDepth(i, 1.5), 1.5 * std::sqrt(i + 1.0), 1e-5) << i;
    EXPECT_NEAR(vbit.PassDepth(3, 2.0), 4.0, 1e-5);
    // Only passes that stay above the total depth count. With a step of 1 they lie at 1, 1.41 and
    // 1.73, so a total of 1.5 gives 2, and a total of exactly 1 gives 0. The count is capped at
    // 100, however small the step.
    EXPECT_EQ(vbit.NumPasses(1.0, 1.5), 2);
    EXPECT_EQ(vbit.NumPasses(1.0, 1.0), 0);
    EXPECT_EQ(vbit.NumPasses(0.001, 1000.0), 100);
    // Each V pass adds the same cross-section area: depth squared grows evenly.
    const mcVBitTool sixty(60.0, cuttingData(12.0, true));
    const double first = std::pow(sixty.PassDepth(1, 1.0), 2) - std::pow(sixty.PassDepth(0, 1.0), 2);
    // For this bit only the order is checked: passes 2 to 4 each go deeper than the one before,
    // and the squared depth grows from pass 0 to pass 1.
    for (int i = 2; i < 5; ++i)
        EXPECT_GT(sixty.PassDepth(i, 1.0), sixty.PassDepth(i - 1, 1.0));
    EXPECT_GT(first, 0.0);
}

TEST(ToolShapes, SizesAndAnglesAreHeld)
{
    const mcRadiusedEndMillTool wide(5.0, cuttingData(6.0, true));
    EXPECT_FLOAT_EQ(wide.GetTipRadius(utUnits::Millimetres), 3.0f) << "held to half the diameter: a ball end";
    // With the tip held to 3, the profile is a half circle, and at radius 1.5 its height is 3 -
    // sqrt(6.75) = 0.40.
    EXPECT_NEAR(wide.ProfileDepthAtRadius(1.5f, utUnits::Millimetres), 3.0 - std::sqrt(9.0 - 2.25), 0.03);

    struct AngleCase {
        double asked;
        double held;
    };
    // The results fit halving until the angle is below 180: 360 goes to 180 and then 90, 300 goes
    // to 150, and 179.9 is left as it is.
    for (const AngleCase& c : {AngleCase{180.0, 90.0}, AngleCase{360.0, 90.0}, AngleCase{300.0, 150.0},
                               AngleCase{179.9, 179.9}}) {
        const mcRadiusedEngravingTool tool(c.asked, 0.5, cuttingData(6.0, true));
        EXPECT_EQ(tool.GetAngle(), c.held) << c.asked;
    }
    // With a 90 degree angle the round tip of radius 1 meets the cone at radius 0.707 and height
    // 0.293. From there the cone rises one for one to radius 3, so the full width is reached at
    // 2.293 + 0.293 = 2.586.
    const mcRadiusedEngravingTool round(90.0, 1.0, cuttingData(6.0, true));
    EXPECT_NEAR(round.GetTangentRadius(), std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(round.GetTangentHeight(), 1 - std::sin(M_PI / 4), 1e-6);
    EXPECT_NEAR(round.FullWidthDepth(utUnits::Millimetres), (3.0 - std::cos(M_PI / 4)) + 1 - std::sin(M_PI / 4), 1e-5);
    EXPECT_FLOAT_EQ(round.GetTipRadius(utUnits::Inches), 1.0f / 25.4f);

    // A point angle of 180 or below zero is stored as 0, which stands for a flat end, so the depth
    // is 0 even close to the rim.
    for (double angle : {180.0, -5.0}) {
        const mcDrillTool flat(cuttingData(6.0, true), angle);
        EXPECT_EQ(flat.GetPointAngle(), 0.0);
        EXPECT_EQ(flat.GetAngle(), 0.0);
        EXPECT_EQ(flat.ProfileDepthAtRadius(2.9f, utUnits::Millimetres), 0.0f) << "a flat point";
    }
    const mcDrillTool pointed(cuttingData(6.0, true), 90.0);
    EXPECT_EQ(pointed.GetAngle(), 0.0) << "a drill answers no angle";
    EXPECT_NEAR(pointed.ProfileDepthAtRadius(2.0f, utUnits::Millimetres), 2.0, 0.03);

    const mcEngravingTool sharp(60.0, 0.0, cuttingData(6.0, true));
    EXPECT_FALSE(sharp.HasFlatBottom());
    EXPECT_EQ(sharp.GetFlatRadius(utUnits::Millimetres), 0.0f);
    // The second argument is the width of the flat, so 1.0 gives a flat radius of 0.5. Radius 0.4
    // is still on the flat at height 0; radius 1.5 lies 1.0 out on a 45 degree flank, so its
    // height is 1.0. The full radius 3 is reached at 2.5. Asking for height 0 gives the outer edge
    // of the flat, not the axis.
    const mcEngravingTool flat(90.0, 1.0, cuttingData(6.0, true));
    EXPECT_TRUE(flat.HasFlatBottom());
    EXPECT_FLOAT_EQ(flat.GetFlatRadius(utUnits::Millimetres), 0.5f);
    EXPECT_EQ(flat.ProfileHeightAtRadius(0.4f, utUnits::Millimetres), 0.0f);
    EXPECT_FLOAT_EQ(flat.ProfileHeightAtRadius(1.5f, utUnits::Millimetres), 1.0f);
    EXPECT_FLOAT_EQ(flat.ProfileRadiusAtHeight(0.0f, utUnits::Millimetres), 0.5f);
    EXPECT_FLOAT_EQ(flat.ProfileRadiusAtHeight(1.0f, utUnits::Millimetres), 1.5f);
    EXPECT_FLOAT_EQ(flat.FullWidthDepth(utUnits::Millimetres), 2.5f);

    const mcVBitTool vbit(90.0, cuttingData(6.0, true));
    // A straight sided cone has the same ratio of height to radius in any unit, so this query
    // returns 2.5 even when asked in inches. FullWidthDepth depends on the tool's size and
    // therefore does convert.
    EXPECT_FLOAT_EQ(vbit.ProfileHeightAtRadius(2.5f, utUnits::Inches), 2.5f) << "no unit conversion";
    EXPECT_FLOAT_EQ(vbit.ProfileRadiusAtHeight(1.25f, utUnits::Millimetres), 1.25f);
    EXPECT_FLOAT_EQ(vbit.FullWidthDepth(utUnits::Millimetres), 3.0f);
    EXPECT_NEAR(vbit.FullWidthDepth(utUnits::Inches), 3.0 / 25.4, 1e-6);
    EXPECT_EQ(vbit.GetToolTypeCode(), mcToolVBit);

    const mcDiamondDragTool drag(0.3, 90.0, cuttingData(6.0, true));
    EXPECT_EQ(drag.GetType(), mcToolDiamondDrag);
    EXPECT_EQ(drag.GetToolTypeCode(), mcToolDiamondDrag);
    EXPECT_NEAR(drag.Data().stepdown, 3.0 * 0.99, 0.03);
    EXPECT_FLOAT_EQ(drag.GetLineWidth(utUnits::Millimetres), 0.3f);
    EXPECT_NEAR(drag.GetLineWidth(utUnits::Inches), 0.3 / 25.4, 1e-7);
    EXPECT_EQ(mcDiamondDragTool().GetLineWidth(utUnits::Inches), 0.1f) << "dynamic creation";
    EXPECT_TRUE(drag.IsKindOf(BRANTOL_RUNTIME_CLASS(mcVBitTool)));

    EXPECT_NEAR(mcToolDepthMargin(18.0), 18.0 * std::tan(2.0 * M_PI / 180.0), 1e-12);
}

// Equality covers class, size, tool number and shape parameters. It is not symmetric across
// classes: the other tool may be of a derived class, so the order of the two matters.
TEST(ToolShapes, IsEqualComparesClassSizeAndShape)
{
    const mcToolData data = cuttingData(6.0, true);
    const mcVBitTool vbit90(90.0, data);
    const mcDiamondDragTool drag90(0.2, 90.0, data);
    EXPECT_TRUE(vbit90.IsEqual(&drag90)) << "a derived class counts";
    EXPECT_FALSE(drag90.IsEqual(&vbit90)) << "a V-bit is not a diamond drag";
    EXPECT_FALSE(vbit90.IsEqual(std::make_unique<mcVBitTool>(60.0, data).get()));
    mcToolData renumbered = data;
    renumbered.toolNumber = 7;
    EXPECT_FALSE(vbit90.IsEqual(std::make_unique<mcVBitTool>(90.0, renumbered).get()));
    EXPECT_FALSE(vbit90.IsEqual(std::make_unique<mcEndMillTool>(data).get()));
    EXPECT_FALSE(mcEngravingTool(90.0, 1.0, data).IsEqual(std::make_unique<mcEngravingTool>(90.0, 0.5, data).get()));
    EXPECT_FALSE(
        mcRadiusedEndMillTool(1.0, data).IsEqual(std::make_unique<mcRadiusedEndMillTool>(0.5, data).get()));
    EXPECT_FALSE(mcDrillTool(data, 90.0).IsEqual(std::make_unique<mcDrillTool>(data, 118.0).get()));

    auto profile = veContourDataFromPoints({{0, 0}, {3, 1}, {3, 10}, {0, 10}});
    // One corner differs by only 0.001 in height, which is enough to make two form tools
    // different.
    auto other = veContourDataFromPoints({{0, 0}, {3, 1.001}, {3, 10}, {0, 10}});
    const mcFormTool form(*profile, data);
    EXPECT_TRUE(form.IsEqual(std::make_unique<mcFormTool>(*profile, data).get()));
    EXPECT_FALSE(form.IsEqual(std::make_unique<mcFormTool>(*other, data).get()));
}

TEST(ToolShapes, OffsetTools)
{
    const mcToolData data = cuttingData(6.0, true);
    const mcBallNoseTool ball(data);
    // A negative offset gives null, while zero gives an equal copy.
    EXPECT_EQ(ball.CreateOffsetTool(-0.1, utUnits::Millimetres), nullptr);
    std::unique_ptr<mcTool> same = ball.CreateOffsetTool(0.0, utUnits::Millimetres);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(same->IsEqual(&ball));
    std::unique_ptr<mcTool> bigger = ball.CreateOffsetTool(1.0, utUnits::Millimetres);
    ASSERT_NE(bigger, nullptr);
    // The offset applies to each side, so 6 mm offset by 1 becomes 8 mm across. The ball stays
    // round with radius 4: at radius 2 its height is 4 - sqrt(12) = 0.54.
    EXPECT_EQ(bigger->Data().toolDia, 8.0);
    EXPECT_FLOAT_EQ(bigger->GetRadius(), 4.0f);
    EXPECT_NEAR(bigger->ProfileDepthAtRadius(2.0f, utUnits::Millimetres), 4.0 - std::sqrt(12.0), 0.03);
    // The unit passed in applies to the offset and also decides the unit of the new tool: 6 / 25.4
    // + 2 * 0.04 = 0.3162 inches.
    std::unique_ptr<mcTool> inInches = ball.CreateOffsetTool(0.04, utUnits::Inches);
    EXPECT_NEAR(inInches->Data().toolDia, 6.0 / 25.4 + 0.08, 1e-9);

    const mcRadiusedEndMillTool radiused(1.0, data);
    auto radiusedBigger = radiused.CreateOffsetTool(0.5, utUnits::Millimetres);
    EXPECT_FLOAT_EQ(static_cast<mcRadiusedEndMillTool&>(*radiusedBigger).GetTipRadius(utUnits::Millimetres), 1.5f);
    const mcEngravingTool engraving(90.0, 1.0, data);
    auto engravingBigger = engraving.CreateOffsetTool(1.0, utUnits::Millimetres);
    // Flat and flank both move outward by 1, and their shared corner slides along the flat by
    // tan(22.5 degrees) = 0.414, so the flat radius grows from 0.5 to 0.914 and not to 1.5.
    EXPECT_NEAR(engravingBigger->GetFlatRadius(utUnits::Millimetres), 0.5 + std::tan(22.5 * M_PI / 180), 1e-6);
    EXPECT_NE(mcDrillTool(data, 118.0).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);
    EXPECT_NE(mcRadiusedEngravingTool(90.0, 0.5, data).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);
    EXPECT_NE(mcEndMillTool(data).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);

    auto profile = veContourDataFromPoints({{0, 0}, {3, 1}, {3, 10}, {0, 10}});
    // V-bits, diamond drags and form tools answer null for an offset, so callers need a path for
    // tools that cannot be offset.
    EXPECT_EQ(mcVBitTool(90.0, data).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);
    EXPECT_EQ(mcDiamondDragTool(0.2, 90.0, data).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);
    EXPECT_EQ(mcFormTool(*profile, data).CreateOffsetTool(0.5, utUnits::Millimetres), nullptr);
}

TEST(ToolShapes, FormToolTakesOpenVectorsOnly)
{
    const mcToolData data = cuttingData(6.0, true);
    // Builds three line spans from the tip out to radius 3, up and back to the axis; closing adds
    // a fourth along the axis to the start.
    auto makeContour = [](bool closed) {
        auto contour = std::make_unique<vdContour>();
        const gePoint2 points[] = {{0, 0}, {3, 2}, {3, 12}, {0, 12}};
        for (int i = 0; i < 3; ++i)
            contour->AddSpan(new vdLineSpan(gePoint3(points[i], 0.0), gePoint3(points[i + 1], 0.0)));
        if (closed)
            contour->AddSpan(new vdLineSpan(gePoint3(points[3], 0.0), gePoint3(points[0], 0.0)));
        return contour;
    };
    // The contour is a temporary that is gone after this statement, so the checks that follow also
    // need the tool to hold its profile independently of it. At radius 1.5, halfway along the edge
    // from (0, 0) to (3, 2), the depth is 1.0.
    const mcFormTool open(makeContour(false).get(), data);
    ASSERT_NE(open.GetProfile(), nullptr);
    EXPECT_FLOAT_EQ(open.GetRadius(), 3.0f);
    EXPECT_NEAR(open.ProfileDepthAtRadius(1.5f, utUnits::Millimetres), 1.0, 0.03);
    EXPECT_NE(open.Clone(utUnits::Inches), nullptr);

    // A closed contour does not make the constructor throw. It leaves a tool without a profile,
    // which must be detected by asking for the profile.
    const mcFormTool closed(makeContour(true).get(), data);
    EXPECT_EQ(closed.GetProfile(), nullptr);
    EXPECT_EQ(closed.Clone(utUnits::Millimetres), nullptr) << "no profile, no clone";
    EXPECT_FALSE(closed.IsEqual(&open));

    // A profile that does not start at the tip gives no tables, and the tool keeps its old state.
    mcFormTool tool(*veContourDataFromPoints({{0, 0}, {3, 1}, {3, 10}, {0, 10}}), data);
    const float radius = tool.GetRadius();
    // After a refused profile the height table is gone, but the radius is unchanged and a profile
    // is still held, so callers must look at the returned bool.
    EXPECT_FALSE(tool.SetProfile(*veContourDataFromPoints({{1, 1}, {3, 1}, {3, 10}})));
    EXPECT_EQ(tool.GetHeightAtRadius(), nullptr);
    EXPECT_EQ(tool.GetRadius(), radius);
    EXPECT_NE(tool.GetProfile(), nullptr);
}

// Spells the record out field by field, so that a change of order or width in the format fails
// here even if storing and loading still agree with each other.
TEST(ToolRecords, LayoutOfTheBaseRecord)
{
    mcBallNoseTool tool(cuttingData(6.0, true, "B"));
    const std::vector<uint8_t> bytes = storeObject(tool);
    mcToolData data = tool.Data();
    RecordBytes expected;
    // The class header comes first, then four fields of four bytes: the record version 2, a zero,
    // the radius and the height. These are the 16 bytes that the offset sums in the later tests
    // skip.
    expected.newClass("mcBallNoseTool").i32(2).i32(0).f32(3.0f).f32(tool.GetHeight());
    expected.bytes(recordOf(data)).u16(0).u16(0);
    const std::span<const uint8_t> profile = tool.GetProfile()->Bytes();
    expected.i32(int32_t(profile.size())).bytes({profile.begin(), profile.end()});
    const auto id = tool.GetId().toBytes();
    // After the profile come the 16 byte id, a zero word in place of a parameter list, and last
    // the shape's own version, 1.
    expected.bytes({id.begin(), id.end()}).u16(0).i32(1);
    EXPECT_EQ(bytes, expected.data);
}

TEST(ToolRecords, OlderAndBadRecords)
{
    mcEndMillTool tool(cuttingData(6.0, true));
    // The parameter gives the record a list that is not empty, so cutting the record back to
    // version 1 below has real content to remove.
    tool.Parameters().SetBool("Flag", true);
    const std::vector<uint8_t> bytes = storeObject(tool);
    // The class header is three two-byte fields followed by the name: 6 + 13 = 19 bytes here, so
    // the tool's version starts at offset 19.
    const size_t head = 2 + 2 + 2 + std::string("mcEndMillTool").size();
    // Overwrites one four-byte integer in a copy and leaves the original bytes for the next case.
    // memcpy is used because the offset need not be aligned.
    auto at = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> changed = bytes;
        std::memcpy(changed.data() + offset, &value, 4);
        return changed;
    };
    const size_t dataEnd = head + 16 + recordOf(tool.Data()).size();
    // The 4 skips the two zero words after the tool data, which brings the offset to the profile's
    // length field.
    const size_t lengthAt = dataEnd + 4;
    const int32_t profileLength = int32_t(tool.GetProfile()->Bytes().size());

    // Version 1: no GUID and no parameter list follow the profile.
    std::vector<uint8_t> version1 = at(head, 1);
    version1.erase(version1.begin() + long(lengthAt + 4 + size_t(profileLength)),
                   version1.end() - 4);  // keep the end mill's own record
    std::unique_ptr<mcTool> old = readTool(version1);
    ASSERT_NE(old, nullptr);
    EXPECT_NE(old->GetId(), tool.GetId()) << "a fresh GUID";
    // The old record still equals the tool although its id and parameters differ, so neither of
    // them counts towards equality.
    EXPECT_EQ(old->GetParameters(), nullptr);
    EXPECT_TRUE(old->IsEqual(&tool));

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> badBlock = bytes;
    badBlock[lengthAt + 4] ^= 0x01;  // the block's own length word disagrees
    std::vector<uint8_t> badKind = bytes;
    badKind[lengthAt + 4 + 104 + 48] = 9;  // a span record of no known kind
    // Where a message is given, the tool's own check must reject the record with exactly that
    // text. A null message marks records that run out of bytes, for which only the exception type
    // ArchiveError is checked.
    const Bad cases[] = {
        {"later tool record", at(head, 3), "mcTool::Serialize - wrong version"},
        {"later shape record", at(bytes.size() - 4, 2), "mcEndMillTool::Serialize - wrong version"},
        {"block length word", badBlock, "mcTool::Serialize - bad profile"},
        {"span kind", badKind, "mcTool::Serialize - bad profile"},
        {"profile longer than the file", at(lengthAt, 0x7FFFFFF0), nullptr},
        {"truncated", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10), nullptr},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.message != nullptr) {
            EXPECT_EQ(whatOf(c.bytes), c.message);
        } else {
            EXPECT_THROW(readTool(c.bytes), ArchiveError);
        }
    }
}

TEST(ToolRecords, ShapeVersionsAndReadersThatRebuild)
{
    const mcToolData data = cuttingData(6.0, true);
    struct Case {
        std::unique_ptr<mcTool> tool;
        const char* message;
    };
    // The expected messages are fixed as they are raised: the first five shapes report a bad shape
    // version under mcToolData's name, the drill and the form tool under their own.
    Case cases[] = {
        {std::make_unique<mcBallNoseTool>(data), "mcToolData::Serialize - wrong version"},
        {std::make_unique<mcRadiusedEndMillTool>(1.0, data), "mcToolData::Serialize - wrong version"},
        {std::make_unique<mcVBitTool>(60.0, data), "mcToolData::Serialize - wrong version"},
        {std::make_unique<mcEngravingTool>(60.0, 0.5, data), "mcToolData::Serialize - wrong version"},
        {std::make_unique<mcRadiusedEngravingTool>(60.0, 0.5, data), "mcToolData::Serialize - wrong version"},
        {std::make_unique<mcDrillTool>(data, 118.0), "mcDrillTool::Serialize - wrong version"},
        {std::make_unique<mcFormTool>(*veContourDataFromPoints({{0, 0}, {3, 1}, {3, 10}, {0, 10}}), data),
         "mcFormTool::Serialize - wrong version"},
    };
    // Taken by reference because a case owns its tool through a unique_ptr and cannot be copied.
    for (Case& c : cases) {
        SCOPED_TRACE(c.tool->GetRuntimeClass()->name);
        std::vector<uint8_t> bytes = storeObject(*c.tool);
        const size_t head = 6 + std::strlen(c.tool->GetRuntimeClass()->name);
        // Adds up the parts before the shape's version: header, 16 bytes of fixed fields, tool
        // data, two zero words, the profile with its 4 byte length, the 16 byte id and 2 bytes for
        // the absent parameter list. Giving these tools a parameter would shift the offset.
        const size_t shapeAt = head + 16 + recordOf(c.tool->Data()).size() + 4 +
                               c.tool->GetProfile()->Bytes().size() + 4 + 16 + 2;
        std::vector<uint8_t> later = bytes;
        // Only the lowest byte of the little-endian version is changed, which turns 1 into 2 here
        // and into 0 below.
        later[shapeAt] = 2;
        EXPECT_EQ(whatOf(later), c.message);
        std::vector<uint8_t> earlier = bytes;
        earlier[shapeAt] = 0;
        EXPECT_EQ(whatOf(earlier), c.message) << "only version 1 is read";

        // A record without its profile block: the radiused and conical shapes rebuild theirs.
        const size_t lengthAt = head + 16 + recordOf(c.tool->Data()).size() + 4;
        std::vector<uint8_t> noProfile(bytes.begin(), bytes.begin() + long(lengthAt));
        RecordBytes rest;
        // The length is written as 0 and the record resumes 18 bytes before the shape's version,
        // at the id and the empty parameter word, so only the profile block is missing.
        rest.i32(0).bytes(std::vector<uint8_t>(bytes.begin() + long(shapeAt - 18), bytes.end()));
        noProfile.insert(noProfile.end(), rest.data.begin(), rest.data.end());
        std::unique_ptr<mcTool> read = readTool(noProfile);
        const int type = c.tool->GetType();
        // These four can derive their outline from the stored size, tip and angle. The ball nose,
        // drill and form tool come back without a profile, so a loaded tool may have none.
        const bool rebuilds = type == mcToolRadiusedEndMill || type == mcToolVBit || type == mcToolEngraving ||
                              type == mcToolRadiusedEngraving;
        EXPECT_EQ(read->GetProfile() != nullptr, rebuilds);
        if (rebuilds) {
            EXPECT_TRUE(read->GetProfile()->IsEqual(c.tool->GetProfile(), 1e-12));
        }
    }

    // The diamond drag: the V-bit's record, then its own version and width.
    mcDiamondDragTool drag(0.3, 90.0, data);
    std::vector<uint8_t> bytes = storeObject(drag);
    // The last 12 bytes are the drag's own version and its width. Replacing them with a bare
    // version 1 gives the older form without a width, and the line width then falls back to 0.1.
    std::vector<uint8_t> version1(bytes.begin(), bytes.end() - 12);
    const std::vector<uint8_t> one = RecordBytes().i32(1).data;
    version1.insert(version1.end(), one.begin(), one.end());
    std::unique_ptr<mcTool> old = readTool(version1);
    EXPECT_FLOAT_EQ(static_cast<mcDiamondDragTool&>(*old).GetLineWidth(utUnits::Millimetres), 0.1f);
    std::vector<uint8_t> later = bytes;
    later[bytes.size() - 12] = 3;
    EXPECT_EQ(whatOf(later), "mcDiamondDragTool::Serialize - wrong version");

    // A class that is not a tool is the archive's error.
    mcToolData notATool;
    EXPECT_THROW(readTool(storeObject(notATool)), ArchiveError);
}

TEST(ToolShapes, CentreLineDepthsComeFromTheSide)
{
    const mcToolData data = cuttingData(6.0, true);
    const mcVBitTool vbit(60.0, data);
    const mcEngravingTool engraving(90.0, 1.0, data);
    const mcBallNoseTool ball(data);
    for (const mcTool* tool : {static_cast<const mcTool*>(&vbit), static_cast<const mcTool*>(&engraving),
                               static_cast<const mcTool*>(&ball)}) {
        // Reads the tool through its vdDepthOfRadius base, whose depth must be the tool's height
        // query and not its sampled depth query. The radii cover the tip and two points inside the
        // 3 mm radius; for the engraving tool, 0 lies on the flat and the others on the flank.
        const vdDepthOfRadius& depths = *tool;
        for (float r : {0.0f, 0.7f, 2.0f}) {
            EXPECT_EQ(depths.GetDepthAtRadius(r, utUnits::Millimetres),
                      tool->ProfileHeightAtRadius(r, utUnits::Millimetres));
            EXPECT_EQ(depths.GetDepthAtRadius(r / 25.4f, utUnits::Inches),
                      tool->ProfileHeightAtRadius(r / 25.4f, utUnits::Inches));
        }
        EXPECT_EQ(depths.GetFlatRadius(utUnits::Inches), tool->GetFlatRadius(utUnits::Inches));
    }
    // A 60 degree bit has flanks 30 degrees from the axis, so radius 1 lies at 1 / tan(30 degrees)
    // = 1.732.
    EXPECT_NEAR(static_cast<const vdDepthOfRadius&>(vbit).GetDepthAtRadius(1.0f, utUnits::Millimetres), std::sqrt(3.0),
                1e-5);
    EXPECT_FLOAT_EQ(static_cast<const vdDepthOfRadius&>(engraving).GetFlatRadius(utUnits::Millimetres), 0.5f);
}
