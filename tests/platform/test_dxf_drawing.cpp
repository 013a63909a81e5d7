// Reading DXF drawings: what comes into the model, what is left out and
// named, and drawings whose block inserts multiply past the budget.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dxf_drawing.h"
#include "platform/dxf_input.h"
#include "support/dxf_text.h"

namespace {

using Skipped = std::map<std::string, uint64_t>;

struct Extents {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(double x, double y)
    {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
};

// The extents of the drawing's polylines and circles, and how many
// entities it holds.
Extents extentsOf(const DxfDrawing& drawing, size_t& entities)
{
    Extents box;
    entities = 0;
    for (const DxfLayer& layer : drawing.layers) {
        for (const DxfEntity& e : layer.entities) {
            ++entities;
            for (const DxfVertex& v : e.vertices) {
                box.add(v.x, v.y);
            }
            if (e.kind == DxfEntityKind::Circle) {
                box.add(e.centreX - e.radius, e.centreY - e.radius);
                box.add(e.centreX + e.radius, e.centreY + e.radius);
            }
        }
    }
    return box;
}

bool read(const std::string& text, DxfDrawing& drawing, std::string* error = nullptr, DxfReadWatch* watch = nullptr)
{
    std::string bytes = text;
    std::string why;
    if (!PrepareDxfBytes(bytes, nullptr, &why)) {
        ADD_FAILURE() << why;
        return false;
    }
    return ReadDxfText(bytes, drawing, error, watch);
}

std::string rectangle(double width, double height, const std::string& extra = {})
{
    return dxfLine(0, 0, width, 0) + extra + dxfLine(width, 0, width, height) + extra +
           dxfLine(width, height, 0, height) + extra + dxfLine(0, height, 0, 0) + extra;
}

const std::string kInPaperSpace = dxfGroup(67, 1);

// Entities on a layout (group 67 set, or in a layout's own block) are no
// part of the model: a sheet frame must not size the material.
struct PaperSpaceCase {
    const char* name;
    std::string drawing;
    double width, height;  // of what is imported (0: nothing)
    Skipped inPaperSpace;
};

void PrintTo(const PaperSpaceCase& c, std::ostream* out) { *out << c.name; }

class DxfPaperSpace : public ::testing::TestWithParam<PaperSpaceCase> {};

TEST_P(DxfPaperSpace, IsLeftOutAndCounted)
{
    const PaperSpaceCase& c = GetParam();
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(read(c.drawing, drawing, &error)) << error;
    size_t entities = 0;
    const Extents box = extentsOf(drawing, entities);
    if (c.width == 0) {
        EXPECT_EQ(entities, 0u);
    } else {
        EXPECT_DOUBLE_EQ(box.maxX - box.minX, c.width);
        EXPECT_DOUBLE_EQ(box.maxY - box.minY, c.height);
    }
    EXPECT_EQ(drawing.skipped.skipped(), c.inPaperSpace);
}

const std::string kTitleBlock = dxfBlock("TITLE", rectangle(180, 56) + dxfGroup(0, "TEXT") + dxfGroup(8, "0") +
                                                      dxfGroup(10, 5.0) + dxfGroup(20, 5.0) + dxfGroup(40, 3.0) +
                                                      dxfGroup(1, "Part"));

INSTANTIATE_TEST_SUITE_P(
    Drawings, DxfPaperSpace,
    ::testing::Values(
        // A 100 x 50 part with an A3 frame, a note and a title block on its layout.
        PaperSpaceCase{"FrameNoteAndTitleBlock",
                       dxfFile(rectangle(100, 50) + rectangle(420, 297, kInPaperSpace) + dxfGroup(0, "TEXT") +
                                   dxfGroup(8, "0") + kInPaperSpace + dxfGroup(10, 10.0) + dxfGroup(20, 10.0) +
                                   dxfGroup(40, 3.0) + dxfGroup(1, "Sheet 1") + dxfGroup(0, "INSERT") +
                                   dxfGroup(8, "0") + kInPaperSpace + dxfGroup(2, "TITLE") + dxfGroup(10, 230.0) +
                                   dxfGroup(20, 5.0),
                               {}, kTitleBlock),
                       100, 50, {{"LINE (in paper space)", 4}, {"TEXT (in paper space)", 1}, {"INSERT (in paper space)", 1}}},
        // Kinds dxflib passes over count as paper space there too.
        PaperSpaceCase{"UnreadKindOnTheLayout",
                       dxfFile(rectangle(30, 20) + dxfGroup(0, "WIPEOUT") + dxfGroup(8, "0") + kInPaperSpace), 30, 20,
                       {{"WIPEOUT (in paper space)", 1}}},
        // A second layout's objects live in its own block.
        PaperSpaceCase{"LayoutBlock",
                       dxfFile(rectangle(100, 50), {},
                               dxfBlock("*Paper_Space0", rectangle(420, 297) + dxfCircle(0, 0, 500) +
                                                             dxfGroup(0, "MLINE") + dxfGroup(8, "0"))),
                       100, 50, {{"LINE (in paper space)", 4}, {"CIRCLE (in paper space)", 1}, {"MLINE (in paper space)", 1}}},
        PaperSpaceCase{"OnlyTheLayout", dxfFile(rectangle(420, 297, kInPaperSpace)), 0, 0, {{"LINE (in paper space)", 4}}},
        PaperSpaceCase{"ModelSpaceSaidSo", dxfFile(rectangle(40, 10, dxfGroup(67, 0))), 40, 10, {}}),
    [](const ::testing::TestParamInfo<PaperSpaceCase>& info) { return std::string(info.param.name); });

// An entity read with a wrong point, or none, is left out and named, with
// why, rather than kept wrong or dropped without a word.
struct LeftOutCase {
    const char* name;
    std::string entities;
    std::string blocks;
    size_t imported;  // entities that come in
    Skipped skipped;
};

void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class DxfLeftOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(DxfLeftOut, IsNamedWithWhy)
{
    const LeftOutCase& c = GetParam();
    DxfDrawing drawing;
    std::string error;
    ASSERT_TRUE(read(dxfFile(c.entities + dxfLine(0, 0, 1, 1), {}, c.blocks), drawing, &error)) << error;
    size_t entities = 0;
    const Extents box = extentsOf(drawing, entities);
    // The good line beside each case comes in, and nothing lands elsewhere.
    EXPECT_EQ(entities, c.imported + 1);
    if (c.imported == 0) {
        EXPECT_EQ(box.minX, 0);
        EXPECT_EQ(box.maxY, 1);
    }
    EXPECT_EQ(drawing.skipped.skipped(), c.skipped);
}

std::string lineOf(const std::string& x1, const std::string& y2)
{
    return dxfGroup(0, "LINE") + dxfGroup(8, "0") + dxfGroup(10, x1) + dxfGroup(20, "0") + dxfGroup(11, "1") +
           dxfGroup(21, y2);
}

// A degree-1 spline with these counts and control points (x, y pairs).
std::string splineOf(const std::string& controlCount, const std::vector<std::string>& control)
{
    std::string text = dxfGroup(0, "SPLINE") + dxfGroup(8, "0") + dxfGroup(70, 8) + dxfGroup(71, 1) +
                       dxfGroup(72, 4) + dxfGroup(73, controlCount) + dxfGroup(74, 0);
    for (double knot : {0.0, 0.0, 1.0, 1.0}) {
        text += dxfGroup(40, knot);
    }
    for (size_t i = 0; i + 1 < control.size(); i += 2) {
        text += dxfGroup(10, control[i]) + dxfGroup(20, control[i + 1]) + dxfGroup(30, "0");
    }
    return text;
}

std::string insertOf(const std::string& block, const std::string& scale)
{
    return dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, block) + dxfGroup(10, "0") + dxfGroup(20, "0") +
           dxfGroup(41, scale);
}

INSTANTIATE_TEST_SUITE_P(
    Entities, DxfLeftOut,
    ::testing::Values(
        // dxflib reads these as 0: the line would run from (0, 0).
        LeftOutCase{"LineFromNan", lineOf("nan", "0"), {}, 0, {{"LINE (not a number)", 1}}},
        LeftOutCase{"LineToInfinity", lineOf("0.5", "-inf"), {}, 0, {{"LINE (not a number)", 1}}},
        LeftOutCase{"LineOfNoNumberAtAll", lineOf("x", "1"), {}, 0, {{"LINE (not a number)", 1}}},
        LeftOutCase{"CircleOfNanRadius",
                    dxfGroup(0, "CIRCLE") + dxfGroup(8, "0") + dxfGroup(10, "1") + dxfGroup(20, "1") +
                        dxfGroup(40, "NaN"),
                    {}, 0, {{"CIRCLE (not a number)", 1}}},
        LeftOutCase{"ArcOfInfiniteAngle",
                    dxfGroup(0, "ARC") + dxfGroup(8, "0") + dxfGroup(10, "0") + dxfGroup(20, "0") +
                        dxfGroup(40, "1") + dxfGroup(50, "0") + dxfGroup(51, "inf"),
                    {}, 0, {{"ARC (not a number)", 1}}},
        LeftOutCase{"EllipseOfNanRatio",
                    dxfGroup(0, "ELLIPSE") + dxfGroup(8, "0") + dxfGroup(10, "0") + dxfGroup(20, "0") +
                        dxfGroup(11, "2") + dxfGroup(21, "0") + dxfGroup(40, "nan"),
                    {}, 0, {{"ELLIPSE (not a number)", 1}}},
        LeftOutCase{"LwPolylineVertex",
                    dxfGroup(0, "LWPOLYLINE") + dxfGroup(8, "0") + dxfGroup(90, 2) + dxfGroup(70, 0) +
                        dxfGroup(10, "0") + dxfGroup(20, "0") + dxfGroup(10, "inf") + dxfGroup(20, "1"),
                    {}, 0, {{"LWPOLYLINE (not a number)", 1}}},
        LeftOutCase{"OldPolylineVertex",
                    dxfGroup(0, "POLYLINE") + dxfGroup(8, "0") + dxfGroup(66, 1) + dxfGroup(70, 0) +
                        dxfGroup(0, "VERTEX") + dxfGroup(8, "0") + dxfGroup(10, "0") + dxfGroup(20, "0") +
                        dxfGroup(0, "VERTEX") + dxfGroup(8, "0") + dxfGroup(10, "1") + dxfGroup(20, "nan") +
                        dxfGroup(0, "VERTEX") + dxfGroup(8, "0") + dxfGroup(10, "1") + dxfGroup(20, "1") +
                        dxfGroup(0, "SEQEND") + dxfGroup(8, "0"),
                    {}, 0, {{"POLYLINE (not a number)", 1}}},
        LeftOutCase{"SplineControlPoint", splineOf("2", {"0", "0", "inf", "1"}), {}, 0,
                    {{"SPLINE (not a number)", 1}}},
        LeftOutCase{"InsertScale", insertOf("B", "nan"), dxfBlock("B", dxfLine(0, 0, 1, 1)), 0,
                    {{"INSERT (not a number)", 1}}},
        LeftOutCase{"BlockBasePoint", insertOf("B", "1"),
                    dxfGroup(0, "BLOCK") + dxfGroup(8, "0") + dxfGroup(2, "B") + dxfGroup(70, 0) +
                        dxfGroup(10, "inf") + dxfGroup(20, "0") + dxfLine(0, 0, 1, 1) + dxfGroup(0, "ENDBLK"),
                    0, {{"INSERT (not a number)", 1}}},
        // Nothing to cut.
        LeftOutCase{"CirclesOfNoRadius", dxfCircle(5, 5, 0) + dxfCircle(5, 5, -2), {}, 0,
                    {{"CIRCLE (radius 0 or less)", 2}}},
        LeftOutCase{"ArcOfNoRadius", dxfArc(5, 5, 0, 0, 90), {}, 0, {{"ARC (radius 0 or less)", 1}}},
        // Counts that declare points the entity does not hold.
        LeftOutCase{"SplineDeclaringAMillionPointsHoldingNone", splineOf("1000000", {}), {}, 0,
                    {{"SPLINE (too few points)", 1}}},
        LeftOutCase{"LwPolylineDeclaringAThousandVerticesHoldingOne",
                    dxfGroup(0, "LWPOLYLINE") + dxfGroup(8, "0") + dxfGroup(90, 1000) + dxfGroup(70, 0) +
                        dxfGroup(10, "0") + dxfGroup(20, "0"),
                    {}, 0, {{"POLYLINE (too few points)", 1}}},
        LeftOutCase{"InsertOfAMissingBlock", insertOf("NONE", "1"), {}, 0,
                    {{"INSERT (of a block the drawing lacks)", 1}}},
        // What is a number stays: signs, a leading point, exponents.
        LeftOutCase{"NumbersAsWritten", lineOf("-.5", "+1e-3") + dxfCircle(0, 0, 1e-3), {}, 2, {}},
        // A block's member with a number that is none is named once per placement.
        LeftOutCase{"BlockMemberPlacedTwice",
                    insertOf("B", "1") + insertOf("B", "2"), dxfBlock("B", lineOf("inf", "0") + dxfLine(0, 0, 1, 0)),
                    2, {{"LINE (not a number)", 2}}}),
    [](const ::testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });

// Blocks B1 ... Bn, each inserting the one before ten times; B0 holds a line.
std::string tenfoldBlocks(int levels)
{
    std::string blocks = dxfBlock("B0", dxfLine(0, 0, 1, 0));
    for (int k = 1; k <= levels; ++k) {
        std::string inserts;
        for (int i = 0; i < 10; ++i) {
            inserts += dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, "B" + std::to_string(k - 1)) +
                       dxfGroup(10, 2.0 * i) + dxfGroup(20, 0.0);
        }
        blocks += dxfBlock("B" + std::to_string(k), inserts);
    }
    return blocks;
}

std::string arrayInsert(const std::string& block, int columns, int rows)
{
    return dxfGroup(0, "INSERT") + dxfGroup(8, "0") + dxfGroup(2, block) + dxfGroup(10, 0.0) + dxfGroup(20, 0.0) +
           dxfGroup(70, columns) + dxfGroup(71, rows) + dxfGroup(44, 1.0) + dxfGroup(45, 1.0);
}

// The expansion is counted from the block tree before anything is built: a
// drawing whose inserts multiply past the budget is refused with nothing
// built, and for one within it the count is never more than building spent.
struct ExpansionCase {
    const char* name;
    std::string drawing;
    bool refused;
};

void PrintTo(const ExpansionCase& c, std::ostream* out) { *out << c.name; }

class DxfExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(DxfExpansion, IsCountedBeforeBuilding)
{
    const ExpansionCase& c = GetParam();
    DxfDrawing drawing;
    std::string error;
    DxfReadWatch watch;
    EXPECT_EQ(read(c.drawing, drawing, &error, &watch), !c.refused) << error;
    if (c.refused) {
        EXPECT_NE(error.find("more than 8,000,000 objects and points"), std::string::npos) << error;
        EXPECT_GT(watch.expansionCounted.load(), kDxfExpansionBudget);
        EXPECT_EQ(watch.expansionBuilt.load(), 0u) << "built before refusing";
        EXPECT_TRUE(drawing.layers.empty());
    } else {
        EXPECT_GT(watch.expansionCounted.load(), 0u);
        EXPECT_LE(watch.expansionCounted.load(), watch.expansionBuilt.load());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, DxfExpansion,
    ::testing::Values(
        // Ten levels of ten plain inserts: 10^10 lines.
        ExpansionCase{"TenLevelsOfTenInserts", dxfFile(arrayInsert("B10", 1, 1), {}, tenfoldBlocks(10)), true},
        // A few hundred bytes of arrays of arrays: 10^9 lines.
        ExpansionCase{"ArraysOfArrays",
                      dxfFile(arrayInsert("C", 1000, 1000), {},
                              dxfBlock("L", dxfLine(0, 0, 1, 0)) + dxfBlock("C", arrayInsert("L", 1000, 1))),
                      true},
        // A block that inserts itself through another, arrayed: each cycle
        // is cut once, yet the arrays around it still multiply.
        ExpansionCase{"ArraysAroundACycle",
                      dxfFile(arrayInsert("P", 3000, 1), {},
                              dxfBlock("P", arrayInsert("Q", 3000, 1) + dxfLine(0, 0, 1, 0)) +
                                  dxfBlock("Q", arrayInsert("P", 2, 1) + dxfLine(0, 0, 1, 1))),
                      true},
        ExpansionCase{"ThreeLevelsOfTenInserts", dxfFile(arrayInsert("B3", 1, 1), {}, tenfoldBlocks(3)), false},
        ExpansionCase{"ACycleWithinTheBudget",
                      dxfFile(arrayInsert("P", 30, 1), {},
                              dxfBlock("P", arrayInsert("Q", 30, 1) + dxfLine(0, 0, 1, 0)) +
                                  dxfBlock("Q", arrayInsert("P", 2, 1) + dxfLine(0, 0, 1, 1))),
                      false}),
    [](const ::testing::TestParamInfo<ExpansionCase>& info) { return std::string(info.param.name); });

}  // namespace
