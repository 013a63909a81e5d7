/*
 * Checks how a carving toolpath is turned into contours, and how the toolpath class is archived
 * and opened for editing. The contour tests write a block of moves by hand, wrap it in a toolpath
 * with a chosen tool, and play it into mcDroviaToContours; the expected shapes follow from the
 * tool and the depth of the moves. Begin has to come before the moves, and the contours are taken
 * after End. Each test first creates the scoped job services and keeps them until it finishes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "machining/drovia_to_contours.h"
#include "machining/drovia_toolpath.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/services.h"
#include "toolpath_fixtures.h"

namespace {

using moves::BlockWriter;

// Blocks start and end here, at Z 20, well above the Z 6 at which the hand-written moves travel
// between cuts.
const mcMovePoint kHome{0, 0, 20, 0};

// A V-bit carving toolpath over a hand-written block (home, moves, end).
std::unique_ptr<mcDroviaToolpath> carving(std::unique_ptr<mcTool> tool, const std::function<void(BlockWriter&)>& body)
{
    auto toolpath = std::make_unique<mcDroviaToolpath>("V-Carve", std::move(tool), tpfix::posData(), nullptr);
    BlockWriter w;
    // The body supplies what lies between the two home records. A move names both its ends, so a
    // body's first move has to leave from kHome and each later one from where the last stopped.
    w.point(mcRecordStart, kHome);
    body(w);
    w.point(mcRecordEnd, kHome);
    toolpath->SetMoves(w.bytes);
    return toolpath;
}

// The photo-carving import's sequence: header, Begin, the moves, End, take.
struct Capture {
    // The results of Begin and OutputTo are kept apart, so a test can tell a refused start from a
    // refused move.
    bool begun = false;
    bool output = false;
    std::unique_ptr<vdContourGroup> group;
};

Capture capture(const mcToolpath& toolpath, bool joinEnds, bool rectangleMode, bool polyline = false)
{
    Capture result;
    mcDroviaToContours out(toolpath, 0.0, 0.01, joinEnds, rectangleMode);
    out.polylineMode = polyline;
    mcToolpathOutputHeader header;
    header.SetFromToolpath(toolpath);
    result.begun = out.Begin(header, &toolpath);
    // OutputTo is not const, hence the cast. The tests pass toolpaths that were not created const,
    // so calling it through the cast is allowed.
    result.output = const_cast<mcToolpath&>(toolpath).OutputTo(out, nullptr);
    out.End();
    // Ownership of the group passes to the result, so the contours outlive the local output
    // object.
    result.group = out.TakeContours();
    return result;
}

std::unique_ptr<mcTool> vBit90() { return std::make_unique<mcVBitTool>(90.0, toolfix::cuttingData(12.0, true)); }

// The tool is a factory because each toolpath takes ownership of its tool, and because the list of
// cases is copied into the vector, which a unique_ptr would not allow. The radius is the expected
// one at that depth: 3 for the end mill at any depth, and the depth itself for a 90 degree V-bit,
// as tan 45 is 1.
struct CircleCase {
    const char* name;
    std::function<std::unique_ptr<mcTool>()> tool;
    float depth;
    double radius;
};

TEST(DroviaToContours, APlungeAndRetractIsACircleAsWideAsTheCutter)
{
    mcScopedJobServices job;
    const std::vector<CircleCase> cases = {
        {"end mill", [] { return tpfix::endMill(); }, 1.0f, 3.0},
        {"V-bit at 1", vBit90, 1.0f, 1.0},
        {"V-bit at 2.5", vBit90, 2.5f, 2.5},
    };
    for (const CircleCase& c : cases) {
        const mcMovePoint above{10, 10, 6, 0};
        const mcMovePoint bottom{10, 10, -c.depth, 0};
        auto toolpath = carving(c.tool(), [&](BlockWriter& w) {
            w.move(mcRecordRapid, kHome, above).point(mcRecordCutStart, above).move(mcRecordPlunge, above, bottom)
                .move(mcRecordRetract, bottom, above).point(mcRecordCutEnd, above);
        });
        Capture result = capture(*toolpath, false, false);
        ASSERT_TRUE(result.begun && result.output) << c.name;
        ASSERT_TRUE(result.group) << c.name;
        ASSERT_EQ(result.group->GetCount(), 1) << c.name;
        vdContour* circle = result.group->GetFirstContour();
        EXPECT_TRUE(circle->IsClosed()) << c.name;
        const geBox2& box = circle->GetBounds();
        EXPECT_NEAR(box.maxX - box.minX, 2 * c.radius, 0.02) << c.name;
        EXPECT_NEAR((box.minX + box.maxX) / 2, 10.0, 1e-6) << c.name;
        // The allowed error grows with the radius, because a small error in the radius changes a
        // circle's area in proportion to the radius.
        EXPECT_NEAR(circle->GetAbsoluteArea(), std::numbers::pi * c.radius * c.radius, 0.05 * c.radius) << c.name;
    }
}

// The middle point lies on the straight line between start and end, so it leaves the outline
// unchanged but still shows up in the polyline.
TEST(DroviaToContours, AStrokeBecomesAnOutlineAsWideAsTheCutter)
{
    mcScopedJobServices job;
    const mcMovePoint above{0, 0, 6, 0};
    const mcMovePoint start{0, 0, -1, 0};
    const mcMovePoint middle{5, 0, -1, 0};
    const mcMovePoint end{10, 0, -1, 0};
    auto toolpath = carving(tpfix::endMill(), [&](BlockWriter& w) {
        w.move(mcRecordRapid, kHome, above).point(mcRecordCutStart, above).move(mcRecordPlunge, above, start)
            .move(mcRecordFeed, start, middle).move(mcRecordFeed, middle, end)
            .move(mcRecordRetract, end, {10, 0, 6, 0}).point(mcRecordCutEnd, {10, 0, 6, 0});
    });
    for (bool joinEnds : {false, true}) {
        Capture result = capture(*toolpath, joinEnds, false);
        ASSERT_TRUE(result.output);
        // With join ends the stroke's chord comes first.
        ASSERT_EQ(result.group->GetCount(), joinEnds ? 2 : 1);
        // The outline is last in both passes, so back() finds it whether or not a chord precedes
        // it.
        vdContour* outline = result.group->GetContours().back();
        EXPECT_TRUE(outline->IsClosed());
        // A 10 x 6 band with a point of depth 3 at each end: 60 + 2 x 9.
        EXPECT_NEAR(outline->GetAbsoluteArea(), 78.0, 1e-6);
        const geBox2& box = outline->GetBounds();
        // The points reach one cutter radius past the stroke: 0 - 3 and 10 + 3.
        EXPECT_NEAR(box.minX, -3.0, 1e-6);
        EXPECT_NEAR(box.maxX, 13.0, 1e-6);
        EXPECT_NEAR(box.maxY - box.minY, 6.0, 1e-6);
    }
    Capture polyline = capture(*toolpath, false, false, true);
    ASSERT_EQ(polyline.group->GetCount(), 1);
    EXPECT_FALSE(polyline.group->GetFirstContour()->IsClosed());
    // One span for each feed move; the plunge and the retract add none. The path is the open
    // centre line, without the cutter's width.
    EXPECT_EQ(polyline.group->GetFirstContour()->GetSpanCount(), 2);
}

// Both strokes end up in one rectangle around the cut points. X runs from 10 to 50 and Y from 5 to
// 25, so the area is 40 x 20 = 800, and the second stroke at (20, 15) lies inside. The cutter's
// width is not added: the V-bit at depth 2 would otherwise take the left side to 8.
TEST(DroviaToContours, RectangleModeGivesTheBoxOfTheCuts)
{
    mcScopedJobServices job;
    auto toolpath = carving(vBit90(), [](BlockWriter& w) {
        const mcMovePoint a{10, 5, 6, 0};
        w.move(mcRecordRapid, kHome, a).point(mcRecordCutStart, a).move(mcRecordPlunge, a, {10, 5, -2, 0})
            .move(mcRecordFeed, {10, 5, -2, 0}, {30, 25, -1, 0}).move(mcRecordFeed, {30, 25, -1, 0}, {50, 12, -0.5f, 0})
            .move(mcRecordRetract, {50, 12, -0.5f, 0}, {50, 12, 6, 0}).point(mcRecordCutEnd, {50, 12, 6, 0})
            .move(mcRecordRapid, {50, 12, 6, 0}, {20, 15, 6, 0}).point(mcRecordCutStart, {20, 15, 6, 0})
            .move(mcRecordPlunge, {20, 15, 6, 0}, {20, 15, -1, 0}).move(mcRecordRetract, {20, 15, -1, 0}, {20, 15, 6, 0})
            .point(mcRecordCutEnd, {20, 15, 6, 0});
    });
    Capture result = capture(*toolpath, false, true);
    ASSERT_TRUE(result.output);
    ASSERT_EQ(result.group->GetCount(), 1);
    vdContour* rectangle = result.group->GetFirstContour();
    EXPECT_TRUE(rectangle->IsClosed());
    const geBox2& box = rectangle->GetBounds();
    EXPECT_DOUBLE_EQ(box.minX, 10);
    EXPECT_DOUBLE_EQ(box.minY, 5);
    EXPECT_DOUBLE_EQ(box.maxX, 50);
    EXPECT_DOUBLE_EQ(box.maxY, 25);
    EXPECT_NEAR(rectangle->GetAbsoluteArea(), 800.0, 1e-9);
}

TEST(DroviaToContours, RefusedMovesAndStrokes)
{
    mcScopedJobServices job;
    auto toolpath = carving(tpfix::endMill(), [](BlockWriter&) {});
    mcDroviaToContours out(*toolpath, 0.0, 0.01, false, false);
    EXPECT_FALSE(out.Supports(mcFeatureArcs));
    EXPECT_FALSE(out.Supports(mcFeatureRotaryA));
    mcToolpathOutputHeader header;
    header.SetFromToolpath(*toolpath);
    ASSERT_TRUE(out.Begin(header, toolpath.get()));
    // An output that has begun takes neither a second Begin nor another toolpath, and both
    // refusals leave it usable for the moves below.
    EXPECT_FALSE(out.Begin(header, toolpath.get()));
    EXPECT_FALSE(out.NextToolpath(header));
    mcToolpathOutputMove move;
    move.kind = mcMoveArcClockwise;
    EXPECT_FALSE(out.OutputMove(move, false));
    // A plunge that stays above the top makes a stroke that cannot be cut.
    move.kind = mcMovePlunge;
    move.z = 1.0;
    EXPECT_TRUE(out.OutputMove(move, false));
    move.kind = mcMoveRetract;
    move.z = 6.0;
    // The plunge was accepted because a stroke is only worked out when the retract ends it, so the
    // refusal appears here. The failed stroke is dropped, which is why the same retract succeeds
    // when repeated.
    EXPECT_FALSE(out.OutputMove(move, false));
    // A retract with no stroke has nothing to flush.
    EXPECT_TRUE(out.OutputMove(move, false));
    EXPECT_TRUE(out.End());
    ASSERT_TRUE(out.TakeContours());
    // The first call handed the group over, so nothing is left to take.
    EXPECT_FALSE(out.TakeContours());
}

TEST(DroviaToolpath, ArchiveVersionAndEdit)
{
    mcScopedJobServices job;
    auto toolpath = carving(vBit90(), [](BlockWriter& w) { w.move(mcRecordRapid, kHome, {1, 1, 6, 0}); });
    MemoryStream stream;
    {
        Archive out(stream, Archive::Mode::Store);
        out.WriteObject(toolpath.get());
    }
    {
        stream.rewind();
        Archive in(stream, Archive::Mode::Load);
        // The archive creates the object from its stored class, so reading through the base type
        // must still give an mcDroviaToolpath.
        std::unique_ptr<mcToolpath> read(in.ReadOwnedObjectAs<mcToolpath>());
        ASSERT_NE(dynamic_cast<mcDroviaToolpath*>(read.get()), nullptr);
        EXPECT_EQ(read->GetBlock(), toolpath->GetBlock());
    }
    std::vector<uint8_t> bytes = stream.bytes();
    // The version is the last thing stored for the object, so it takes up the final four bytes. A
    // field written after it would move this position.
    bytes[bytes.size() - 4] = 2;  // the class's own int32 version
    MemoryStream bad(bytes);
    Archive in(bad, Archive::Mode::Load);
    try {
        std::unique_ptr<mcToolpath> never(in.ReadOwnedObjectAs<mcToolpath>());
        FAIL();
    } catch (const TextException& e) {
        EXPECT_STREQ(e.what(), "mcDroviaToolpath::Serialize - wrong version");
    }

    // Stands in for the form registry and notes the form class, dialog and caption that Edit asks
    // for. The other overrides exist because the interface demands them.
    struct Forms : mcToolpathFormRegistry {
        std::string opened;
        bool OpenForm(const std::string& formClass, DialogId dialog, StringId caption, mcToolpath&) override
        {
            opened = formClass + " " + std::to_string(dialog.value) + " " + std::to_string(caption.value);
            return true;
        }
        bool RecalculateToolpath(const std::string&, mcToolpath&, const mcToolpathPosData&, utProgressBar*) override
        {
            return false;
        }
        mcToolpathPosData DefaultPositionData() override { return {}; }
        void CloseToolpathPanelForm() override {}
    } forms;
    ScopedService<mcToolpathFormRegistry> slot(&forms);
    toolpath->Edit();
    EXPECT_EQ(forms.opened, "uiDroviaForm 250 117");
    EXPECT_EQ(toolpath->GetString("EditingDialog", ""), "DroviaFlatToolpathDialog");
    EXPECT_EQ(toolpath->GetString("ToolpathType", ""), "DroviaToolpath");
    // The fallback passed to each of these getters differs from the expected value, so a key that
    // was never stored makes the check fail instead of passing by default.
    EXPECT_FALSE(toolpath->GetBool("DoFlatBottom", true));
    EXPECT_FALSE(toolpath->GetBool("UseAreaClearTool", true));
    EXPECT_EQ(toolpath->GetDouble("FlatDepth", 1.0), 0.0);
}

}  // namespace
