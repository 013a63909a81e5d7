// The tool base, the rubber band and the tool list, driven headless through
// a real view painting into its image.

#include <cmath>

#include "machining/job_material.h"
#include "view_test_support.h"

namespace {

// --- Rubber band

TEST(RubberBand, GetBoxUnderEachConstraint)
{
    // All cases start at (10, 20). A square takes the larger of |dx| and |dy| as its side and
    // keeps the direction of each axis: (7, 21) gives dx = -3 and dy = 1, so side 3, going left to
    // 7 and up to 23. From the centre the extents count on both sides: dx = 4 gives 6 to 14.
    const gePoint2 start{10.0, 20.0};
    const struct {
        const char* name;
        gePoint2 current;
        bool fromCentre, square;
        geBox2 expected;
    } cases[] = {
        {"free", {14.0, 17.0}, false, false, geBox2({10.0, 17.0}, {14.0, 20.0})},
        {"from centre", {14.0, 17.0}, true, false, geBox2({6.0, 17.0}, {14.0, 23.0})},
        {"centred square", {14.0, 17.0}, true, true, geBox2({6.0, 16.0}, {14.0, 24.0})},
        {"square, leftward", {7.0, 21.0}, false, true, geBox2({7.0, 20.0}, {10.0, 23.0})},
        {"square, zero dx counts positive", {10.0, 15.0}, false, true, geBox2({10.0, 15.0}, {15.0, 20.0})},
        {"square, downward", {12.0, 15.0}, false, true, geBox2({10.0, 15.0}, {15.0, 20.0})},
    };
    for (const auto& c : cases) {
        kxRubberBand band(true, kxRgb(120, 120, 20));
        band.Start(QPoint(0, 0), start);
        // Without a view nothing can be drawn, so only the box arithmetic is at work. The pixel
        // points are the same in every case, which means the differing boxes can come only from
        // the world points and the flags.
        band.Move(nullptr, QPoint(1, 1), c.current, c.fromCentre, c.square, false);
        geBox2 box;
        ASSERT_TRUE(band.GetBox(box)) << c.name;
        EXPECT_EQ(box, c.expected) << c.name;
    }
}

TEST(RubberBand, WithoutACurrentPointThereIsNoBoxAndNothingIsDrawn)
{
    kxCadImageView view;
    view.SetViewSize(50, 40);
    view.PaintAll();
    // copy() takes a deep copy, so later painting into the view's image cannot change the picture
    // it is compared with.
    const QImage before = view.GetImage().copy();
    kxRubberBand band(true, kxRgb(120, 120, 20));
    // Start sets the first point only. Until a Move supplies a current point, GetBox and
    // IsLeftward answer false, and Draw and Erase must leave every pixel alone.
    band.Start(QPoint(5, 5), {1.0, 1.0});
    geBox2 box;
    EXPECT_FALSE(band.GetBox(box));
    EXPECT_FALSE(band.IsLeftward());
    band.Draw(&view);
    band.Erase(&view, true);
    EXPECT_EQ(view.GetImage(), before);
}

TEST(RubberBand, MovingErasesTheOldBandAndErasingRestoresTheImage)
{
    kxCadImageView view;
    view.SetViewSize(80, 60);
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    kxRubberBand band(true, kxRgb(120, 120, 20));
    band.Start(view.WorldToPixelPoint({1.0, 1.0}), {1.0, 1.0});
    // Each of the three moves uses another constraint, so the old band never has the outline of
    // the new one. If a Move erased with its new flags instead of those the old band was drawn
    // with, remains would survive the final Erase and the images would differ.
    band.Move(&view, QPoint(), {5.0, 4.0}, false, false, true);
    band.Move(&view, QPoint(), {0.5, 3.0}, true, false, true);
    band.Move(&view, QPoint(), {6.0, 2.0}, false, true, true);
    EXPECT_NE(view.GetImage(), before);
    // The direction follows the last current point: x = 6 lies right of the start at x = 1,
    // although the move before it went to 0.5.
    EXPECT_FALSE(band.IsLeftward());
    band.Erase(&view, true);
    EXPECT_EQ(view.GetImage(), before);
    band.Move(&view, QPoint(), {-2.0, 2.0}, false, false, false);
    EXPECT_TRUE(band.IsLeftward());
}

// --- Tool list

TEST(CadToolList, TheFirstToolIsActiveWithoutActivation)
{
    kxCadToolList list;
    // The raw pointer has to be taken before std::move hands the tool to the list, because the
    // unique_ptr is null afterwards.
    auto first = std::make_unique<RecordingTool>("kxSelectTool");
    RecordingTool* select = first.get();
    list.AddTool(std::move(first));
    list.AddTool(std::make_unique<RecordingTool>("kxZoomTool"));
    EXPECT_EQ(list.GetActiveTool(), select);
    EXPECT_TRUE(select->calls.empty());
    // FindTool answers the position in order of adding, counted from 0. Unknown and empty names
    // both give -1, so the result must be tested before it is used as an index.
    EXPECT_EQ(list.FindTool("KXZOOMTOOL"), 1);
    EXPECT_EQ(list.FindTool("kxPanTool"), -1);
    EXPECT_EQ(list.FindTool(""), -1);
}

TEST(CadToolList, SetActiveToolDeactivatesTheOldOneAndAnswersActivate)
{
    kxCadToolList list;
    auto first = std::make_unique<RecordingTool>("kxSelectTool");
    auto second = std::make_unique<RecordingTool>("kxZoomTool");
    RecordingTool* select = first.get();
    RecordingTool* zoom = second.get();
    // SetActiveTool passes on what Activate returned. A false can therefore also mean that the
    // tool was found, is now active and answered false; a caller cannot read it as "nothing was
    // switched".
    zoom->activateAnswer = false;
    list.AddTool(std::move(first));
    list.AddTool(std::move(second));

    // An unknown name: false, and the active tool is left undisturbed.
    EXPECT_FALSE(list.SetActiveTool("kxNoSuchTool", nullptr));
    EXPECT_EQ(list.GetActiveTool(), select);
    EXPECT_TRUE(select->calls.empty());

    EXPECT_FALSE(list.SetActiveTool("kxzoomtool", nullptr));
    EXPECT_EQ(list.GetActiveTool(), zoom);
    EXPECT_EQ(select->operations(), std::vector<std::string>{"Deactivate"});
    EXPECT_EQ(zoom->operations(), std::vector<std::string>{"Activate"});

    // Itself again: deactivated and activated.
    EXPECT_FALSE(list.SetActiveTool("kxZoomTool", nullptr));
    // The first Activate is still in the record from the switch above, so choosing the active tool
    // again adds the last two calls, in this order.
    EXPECT_EQ(zoom->operations(), (std::vector<std::string>{"Activate", "Deactivate", "Activate"}));
}

TEST(CadTool, IsNamedIgnoresCaseAndRefusesAnEmptyName)
{
    RecordingTool tool("kxMeasureTool");
    EXPECT_TRUE(tool.IsNamed("KXMEASURETOOL"));
    EXPECT_FALSE(tool.IsNamed(""));
    // The whole name has to match; a leading part of it is not enough.
    EXPECT_FALSE(tool.IsNamed("kxMeasure"));
}

// --- Services of the base

class CadToolTest : public testing::Test {
protected:
    CadToolTest() : m_inputSlot(&input), m_snapSlot(&snap), m_frameSlot(&frame), tool("kxDrawRectangleTool")
    {
        view.SetViewSize(100, 80);
        view.SetWindow(&window);
        // Snap gives up at once for a tool that does not use snapping, so it is switched on for
        // all tests here, and the one that needs it off clears it itself.
        tool.SetUsesSnapping(true);
    }

    // The order of the members matters. The slots take the addresses of the doubles, so the
    // doubles are declared first, built first and destroyed after the slots. In the same way the
    // window outlives the view that is given its address.
    TestInputState input;
    ScriptedSnap snap;
    TestFrame frame;
    ScopedService<kxInputState> m_inputSlot;
    ScopedService<kxSnapService> m_snapSlot;
    ScopedService<kxCadFrame> m_frameSlot;
    RecordingWindow window;
    kxCadImageView view;
    RecordingTool tool;
};

// Offers fixed hook points.
class HookTool : public kxCadTool {
public:
    HookTool() : kxCadTool("kxHookTool", nullptr) { SetUsesSnapping(true); }
    bool SnapHorizontalHook(kxCadImageView*, const gePoint2&, gePoint2& out) override
    {
        // The point is copied out even when it is unset; only the return value tells whether the
        // hook offers anything.
        out = horizontal;
        return !horizontal.IsUnset();
    }
    bool SnapVerticalHook(kxCadImageView*, const gePoint2&, gePoint2& out) override
    {
        out = vertical;
        return !vertical.IsUnset();
    }
    // Both points start unset, so a new HookTool offers nothing until a test fills one in.
    gePoint2 horizontal;
    gePoint2 vertical;
};

TEST_F(CadToolTest, SnapAsksTheManagerWithThePickDistanceInWorldUnits)
{
    snap.kind = kxSnapGridPoint;
    snap.target = {5.0, 5.0};
    gePoint2 snapped;
    int cursor = 0;
    EXPECT_TRUE(tool.Snap(&view, {5.1, 4.9}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(5.0, 5.0));
    // The cursor number is a fixed base plus the snap kind, so the numeric values of the kinds
    // matter as well as their names.
    EXPECT_EQ(cursor, 465 + kxSnapGridPoint);
    // The pick distance is 4 pixels and the view shows 10 pixels to a world unit, which makes 0.4.
    EXPECT_DOUBLE_EQ(snap.lastTolerance, 4 / 10.0);
}

TEST_F(CadToolTest, ShiftOrAToolThatDoesNotSnapGivesNoSnap)
{
    snap.kind = kxSnapVerticalGuide;
    snap.target = {7.0, 1.0};
    gePoint2 snapped;
    int cursor = 0;
    input.shift = true;
    EXPECT_FALSE(tool.Snap(&view, {6.9, 1.0}, snapped, cursor, gePoint2()));
    // Even when the answer is false the output point is filled in, with the unsnapped input.
    EXPECT_EQ(snapped, gePoint2(6.9, 1.0));
    input.shift = false;
    tool.SetUsesSnapping(false);
    EXPECT_FALSE(tool.Snap(&view, {6.9, 1.0}, snapped, cursor, gePoint2()));
    // No call at all shows that Shift and the tool's own switch are both tested before the manager
    // is asked.
    EXPECT_EQ(snap.calls, 0);
}

TEST_F(CadToolTest, HooksCombineWithTheManagersGuides)
{
    HookTool hooks;
    gePoint2 snapped;
    int cursor = 0;
    // No manager snap: the hook's point and cursor.
    hooks.vertical = {3.0, 9.0};
    EXPECT_TRUE(hooks.Snap(&view, {2.9, 2.0}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(3.0, 9.0));
    EXPECT_EQ(cursor, kxCursorVerticalAlignment);
    // The vertical hook's x with a horizontal guide's y: a crossing.
    snap.kind = kxSnapHorizontalGuide;
    snap.target = {2.9, 4.0};
    EXPECT_TRUE(hooks.Snap(&view, {2.9, 4.1}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(3.0, 4.0));
    EXPECT_EQ(cursor, kxCursorGuideCrossing);
    // The horizontal hook wins over the vertical and pairs with vertical guides.
    hooks.horizontal = {8.0, 6.0};
    snap.kind = kxSnapVerticalAlignment;
    snap.target = {1.0, 5.9};
    EXPECT_TRUE(hooks.Snap(&view, {1.1, 5.9}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(1.0, 6.0));
    EXPECT_EQ(cursor, kxCursorGuideCrossing);
}

TEST_F(CadToolTest, LengthSnappingRoundsTheDistanceFromTheReference)
{
    snap.snapLengths = true;
    const gePoint2 reference{1.0, 1.0};
    gePoint2 snapped;
    int cursor = 0;
    // Steps of 10 x 3 pixels = 3 world units at scale 10.
    snap.kind = kxSnapHorizontalAlignment;
    // The distance from the reference is 5.2 - 1 = 4.2, which is 1.4 steps of 3 and rounds to one
    // step: x = 1 + 3 = 4.
    snap.target = {5.2, 1.0};
    EXPECT_TRUE(tool.Snap(&view, {5.2, 1.1}, snapped, cursor, reference));
    EXPECT_NEAR(snapped.x, 4.0, 1e-12);
    EXPECT_EQ(snapped.y, 1.0);
    snap.kind = kxSnapVerticalGuide;
    // Here the distance is 5.4 downward, or 1.8 steps, which rounds to two: y = 1 - 6 = -5. The
    // rounding works on the length and keeps the side of the reference the point lies on.
    snap.target = {1.0, -4.4};
    EXPECT_TRUE(tool.Snap(&view, {1.0, -4.4}, snapped, cursor, reference));
    EXPECT_NEAR(snapped.y, -5.0, 1e-12);
    snap.kind = kxSnapAngleStep;
    snap.target = {1.0 + 4.0, 1.0 + 4.0};  // length 5.657 rounds to 6
    EXPECT_TRUE(tool.Snap(&view, {5.0, 5.0}, snapped, cursor, reference));
    EXPECT_NEAR((snapped - reference).Length(), 6.0, 1e-12);
    // Equal offsets in x and y show that the point moved along its own 45 degree line when its
    // length was rounded.
    EXPECT_NEAR(snapped.x - reference.x, snapped.y - reference.y, 1e-12);
    // Without a reference nothing is rounded.
    EXPECT_TRUE(tool.Snap(&view, {5.0, 5.0}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(5.0, 5.0));
}

TEST_F(CadToolTest, NudgeStepsFollowShiftAndCtrl)
{
    // The plain step is the pick distance, 0.4. Shift makes it five times as long (2.0), Ctrl a
    // fifth (0.08), and Shift wins when both are down. A key that is not an arrow gives a zero
    // offset.
    const double s = 4 / 10.0;
    const struct {
        int key;
        bool shift, ctrl;
        gePoint2 expected;
    } cases[] = {
        {kxKeyLeft, false, false, {-s, 0.0}},     {kxKeyUp, false, false, {0.0, s}},
        {kxKeyRight, false, false, {s, 0.0}},     {kxKeyDown, false, false, {0.0, -s}},
        {kxKeyRight, true, false, {5 * s, 0.0}},  {kxKeyDown, false, true, {0.0, -s / 5}},
        {kxKeyUp, true, true, {0.0, 5 * s}},      {kxKeyEscape, true, false, {0.0, 0.0}},
    };
    for (const auto& c : cases) {
        const gePoint2 offset = kxCadTool::GetNudgeOffset(c.key, &view, c.shift, c.ctrl);
        EXPECT_DOUBLE_EQ(offset.x, c.expected.x) << c.key << c.shift << c.ctrl;
        EXPECT_DOUBLE_EQ(offset.y, c.expected.y) << c.key << c.shift << c.ctrl;
    }
}

TEST_F(CadToolTest, MouseMovesShowTheWorldPointInTheStatusBar)
{
    kxMouseEvent event;
    event.view = &view;
    event.world = {12.5, -3.25};
    // The qualified call runs the base's own handler, whatever the recording tool overrides.
    tool.kxCadTool::OnMouseMove(event);
    ASSERT_EQ(frame.positions.size(), 1u);
    EXPECT_EQ(frame.positions[0], gePoint2(12.5, -3.25));
}

TEST_F(CadToolTest, ThePositionTipIsDrawnOnlyWhenAskedForAndHidingRestoresTheImage)
{
    view.PaintAll();
    const QImage before = view.GetImage().copy();
    // Cursor text off (as start-up leaves it): no tip.
    tool.ShowPositionTip(&view, QPoint(10, 10), {1.0, 2.0});
    EXPECT_FALSE(tool.HasTip());
    snap.cursorText = true;
    // Outside the view (DBL_MAX) or without a view: no tip.
    tool.ShowPositionTip(&view, QPoint(10, 10), gePoint2());
    tool.ShowPositionTip(nullptr, QPoint(10, 10), {1.0, 2.0});
    EXPECT_FALSE(tool.HasTip());
    EXPECT_EQ(view.GetImage(), before);

    tool.ShowPositionTip(&view, QPoint(10, 10), {1.0, 2.0});
    ASSERT_TRUE(tool.HasTip());
    // The tip starts 3 pixels right of and below the given pixel, so (10, 10) gives (13, 13).
    EXPECT_EQ(tool.GetTipRect().topLeft(), QPoint(10 + 5 - 2, 10 + 5 - 2));
    EXPECT_NE(view.GetImage(), before);
    // A second tip replaces the first; hiding leaves the image as it was.
    tool.ShowPositionTip(&view, QPoint(30, 20), {3.0, 4.0});
    // One HideTip has to undo two tips. That works only if showing the second one first put back
    // the pixels under the first; otherwise the tip near (10, 10) would stay in the image.
    tool.HideTip(&view);
    EXPECT_FALSE(tool.HasTip());
    EXPECT_EQ(view.GetImage(), before);
    // Deactivation hides a tip too; a null view only forgets it.
    tool.ShowPositionTip(&view, QPoint(30, 20), {3.0, 4.0});
    tool.Deactivate(&view);
    EXPECT_EQ(view.GetImage(), before);
    tool.ShowPositionTip(&view, QPoint(30, 20), {3.0, 4.0});
    tool.HideTip(nullptr);
    EXPECT_FALSE(tool.HasTip());
}

TEST_F(CadToolTest, CaptureIsTakenAndReleasedOnce)
{
    tool.CaptureMouse(&view);
    EXPECT_TRUE(tool.IsCaptured());
    EXPECT_TRUE(window.captured);
    // The flag is turned over by hand so that a second capture reaching the window would show. The
    // release below is tested the same way with the opposite value.
    window.captured = false;
    tool.CaptureMouse(&view);  // already captured: nothing
    EXPECT_FALSE(window.captured);
    window.captured = true;
    tool.ReleaseMouse();
    EXPECT_FALSE(window.captured);
    window.captured = true;
    tool.ReleaseMouse();
    EXPECT_TRUE(window.captured);
}

TEST_F(CadToolTest, FormAndCommandSeamsAnswerWithoutAFrameToo)
{
    class Form : public kxDrawingPanelForm {};
    Form form;
    frame.form = &form;
    EXPECT_EQ(GetDrawingPanelForm(), &form);
    {
        // For this block there is no frame at all, which is a different case from a frame whose
        // form is null.
        ScopedService<kxCadFrame> noFrame(nullptr);
        EXPECT_EQ(GetDrawingPanelForm(), nullptr);
        kxPostCommand(33049);  // no poster: nothing happens
    }
    RecordingPoster poster;
    ScopedService<CommandPoster> posterSlot(&poster);
    kxPostCommand(33049);
    EXPECT_EQ(poster.posted, std::vector<int>{33049});
}

}  // namespace
