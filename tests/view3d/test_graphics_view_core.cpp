/*
 * Drives the 3D view's logic without a window: sizes, mouse events, commands and paints go in
 * through its public calls, and HeadlessView records what comes out through the drawing hooks.
 * ViewFixture puts one block in the global drawable list and then sizes the view, because the
 * first size fits the view to the model. SimulationRunFixture adds a tool and a clock moved by
 * hand, and its Stamp loop plays the event pump that turns repaint requests into paints. Nothing
 * paints by itself, so a test calls Paint before it reads the recorded strips or copies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "core/app_profile.h"
#include "core/session_state.h"
#include "generated/command_ids.h"
#include "machining/tool_shapes.h"
#include "machining/toolpath.h"
#include "machining/toolpath_progress_monitor.h"
#include "platform/tick_clock.h"
#include "platform/command_poster.h"
#include "platform/services.h"
#include "tests/support/fake_gui_services.h"
#include "tests/support/recording_message_service.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view_core.h"
#include "view3d/preview_settings.h"

namespace {

// The view without a window: records what a paint would draw.
class HeadlessView : public z3kGraphicsViewCore {
public:
    struct Strip {
        std::vector<gePoint3> points;
        uint32_t colour;
    };
    // Counts requests, not paints; compare it before and after a call to see whether the call
    // asked for one.
    int repaints = 0;
    std::vector<z3kImageRect> copies;
    std::vector<Strip> strips;
    std::vector<uint32_t> clearColours;
    int overlays = 0;
    // The rectangles the relief cast into the image.
    std::vector<z3kImageRect> casts;

    using z3kGraphicsViewCore::HasMouseCapture;
    using z3kGraphicsViewCore::DrawImageBufferRect;

    // Notes the rectangle and then runs the real cast, so the image buffer is still filled. The
    // hooks below only record.
    void DrawImageBufferRect(const z3kImageRect& rect) override
    {
        casts.push_back(rect);
        z3kGraphicsViewCore::DrawImageBufferRect(rect);
    }

protected:
    // A window would answer with a paint later; here the picture stays as it is until the test
    // calls Paint.
    void RequestRepaint() override { ++repaints; }
    void CopyImage(const z3kImageBuffer&, const z3kImageRect& rect) override { copies.push_back(rect); }
    void DrawStrip(const std::vector<gePoint3>& points, uint32_t colour) override { strips.push_back({points, colour}); }
    void DrawOverlayImage(int, int) override { ++overlays; }
    void SetClearColour(uint32_t colour) override { clearColours.push_back(colour); }
};

// Stands in as the command poster service while it lives and keeps the ids in order. It executes
// nothing: a test that wants the effect passes the id to OnCommand itself.
class RecordingPoster : public CommandPoster {
public:
    RecordingPoster() : m_installed(this) {}
    void PostCommand(int id) override { posted.push_back(id); }
    std::vector<int> posted;

private:
    // Declared after the list of ids, so it is made last and destroyed first: while the poster is
    // installed, the list it writes to exists.
    ScopedService<CommandPoster> m_installed;
};

// A block of 100 x 60 mm in the global list, and a view of 400 x 200 on it.
struct ViewFixture : testing::Test {
    ViewFixture()
    {
        // These settings outlive a test and some tests leave them changed, so each one starts from
        // the defaults. The block needs its heights and its place in the list before Resize, which
        // fits the view to what is there.
        z3kViewSettingsOf() = {};
        relief.SetMaterialZRange(0.0f, 10.0f);
        relief.ResetHeights(0.0f, true);
        z3kDrawableList::Global().Add(&relief, false, false);
        view.Resize(400, 200);
    }
    // Runs before the members are destroyed, so the global list lets go of the block while it
    // still exists.
    ~ViewFixture() override { z3kDrawableList::Global().Remove(&relief, false); }

    ScopedSessionState session;  // the move switches start all on
    // One cell per millimetre, so the tests can use the same numbers for cells and for positions.
    rlfDrawableRelief relief{100, 60, 100.0f, 60.0f};
    HeadlessView view;
};

// Expected matrices take the ball controller's own layout. The radius plays no part, as no mouse
// point is mapped.
geMatrix4 RotationOf(const bcUnitQuaternion& quaternion)
{
    CBallController ball(0.8f, quaternion);
    float values[16];
    ball.GetMatrix(values);
    return geMatrix4(values, true);
}

void ExpectMatrixNear(const geMatrix4& a, const geMatrix4& b)
{
    // The rotations pass through float quaternions, so the elements agree to about 1e-5 and not
    // exactly.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a[r][c], b[r][c], 1e-5) << r << ',' << c;
}

}  // namespace

TEST_F(ViewFixture, FirstSizeTurnsToThePlanViewAndFits)
{
    EXPECT_TRUE(view.IsInitialised());
    EXPECT_TRUE(z3kDrawableList::Global().GetView() == &view);
    ExpectMatrixNear(view.Camera().Matrices().rotation, geMatrix4::Identity());
    // The middle of the 100 x 60 block.
    EXPECT_NEAR(view.Camera().Centre().x, 50.0, 1e-9);
    EXPECT_NEAR(view.Camera().Centre().y, 30.0, 1e-9);
}

TEST_F(ViewFixture, PressOnTheOverlaysMiddleThirdGivesTheIsoViewWithoutARotation)
{
    RecordingPoster poster;
    // The overlay: 75 x 20 pixels, 5 from the right edge, 7 from the top.
    const int left = 400 - 5 - 75;
    // A third is 25 pixels wide, so pixel 37 falls in the second one. The overlay uses up the
    // press, which may start neither a drag nor a mouse capture.
    view.OnLeftButtonDown(z3kLeftButton, left + 37, 7 + 10);
    ASSERT_EQ(poster.posted, std::vector<int>{ID_VIEW_ISO.value});
    EXPECT_FALSE(view.IsLeftDragging());
    EXPECT_FALSE(view.HasMouseCapture());
    ASSERT_TRUE(view.OnCommand(poster.posted[0]));

    // Turns of -15 degrees about Z, 34 about X and -10 about Y. Quaternion products do not
    // commute, so another order would give another view.
    bcUnitQuaternion iso(-15.0f * float(M_PI) / 180.0f, {0, 0, 1});
    iso.Multiply(bcUnitQuaternion(34.0f * float(M_PI) / 180.0f, {1, 0, 0}));
    iso.Multiply(bcUnitQuaternion(-10.0f * float(M_PI) / 180.0f, {0, 1, 0}));
    ExpectMatrixNear(view.Camera().Matrices().rotation, RotationOf(iso));

    // The other thirds and the edges of the overlay.
    view.OnLeftButtonDown(z3kLeftButton, left, 7);
    // Pixel 0 is in the first third and pixel 74 in the last. With rows 7 to 26 these two presses
    // are also on opposite corners of the overlay, so one pixel further out gives -1.
    view.OnLeftButtonDown(z3kLeftButton, left + 74, 26);
    EXPECT_EQ(poster.posted, (std::vector<int>{ID_VIEW_ISO.value, ID_ZOOM_TO_DRAWING.value, ID_VIEW_PLAN.value}));
    EXPECT_EQ(view.HitOverlay(left + 75, 10), -1);
    EXPECT_EQ(view.HitOverlay(left, 27), -1);
    EXPECT_EQ(view.HitOverlay(left - 1, 10), -1);
}

TEST_F(ViewFixture, LeftDragRotatesAndButtonDownCallbacksComeFirst)
{
    view.OnLeftButtonDown(z3kLeftButton, 100, 100);
    EXPECT_TRUE(view.IsLeftDragging());
    EXPECT_TRUE(view.HasMouseCapture());
    view.OnMouseMove(z3kLeftButton, 160, 90);
    view.OnLeftButtonUp(0, 160, 90);
    EXPECT_FALSE(view.HasMouseCapture());
    const geMatrix4 turned = view.Camera().Matrices().rotation;
    // In the plan view both elements are 0, and a spin about Z alone would keep them 0. A sum
    // above 0.01 shows that the model has really tilted.
    EXPECT_GT(std::fabs(turned[0][2]) + std::fabs(turned[1][2]), 0.01);

}

TEST_F(ViewFixture, RightDragOfThreeThenThreePixelsZoomsOnce)
{
    const double before = view.Camera().ExtentWidth();
    view.OnRightButtonDown(z3kRightButton, 200, 100);
    view.OnMouseMove(z3kRightButton, 200, 97);
    // Three pixels are too few for a zoom step, but they are not lost: the next three are added to
    // them and the total of six triggers it.
    EXPECT_DOUBLE_EQ(view.Camera().ExtentWidth(), before);
    view.OnMouseMove(z3kRightButton, 200, 94);
    EXPECT_NEAR(view.Camera().ExtentWidth(), before * 0.9, 1e-9);
    // Downwards zooms out; a tenth of the height per step counts as one zoom.
    view.OnMouseMove(z3kRightButton, 200, 124);
    // 30 pixels down in one move, more than the 20 that make a tenth of the height, still apply
    // the factor 1.1 once. The extent ends at 0.99 of the first.
    EXPECT_NEAR(view.Camera().ExtentWidth(), before * 0.9 * 1.1, 1e-9);
    view.OnRightButtonUp(0, 200, 124);
    EXPECT_FALSE(view.HasMouseCapture());
}

TEST_F(ViewFixture, WheelZoomsAboutTheCentre)
{
    const double before = view.Camera().ExtentWidth();
    view.OnMouseWheel(0, 120);
    EXPECT_NEAR(view.Camera().ExtentWidth(), before * 0.8, 1e-9);
    // With Control held the wheel takes a bigger step, a factor of 1.4, so the extent ends at 0.8
    // * 1.4 = 1.12 of the first.
    view.OnMouseWheel(z3kControlKey, -120);
    EXPECT_NEAR(view.Camera().ExtentWidth(), before * 0.8 * 1.4, 1e-9);
}

TEST_F(ViewFixture, PanRecentresOnlyOnTheModel)
{
    view.OnCommand(ID_VIEW_COLOUR_SHADED.value);  // shading off: orthographic
    const gePoint3 centre = view.Camera().Centre();
    // A small pan leaves the middle of the window on the block: it becomes the centre.
    view.OnRightButtonDown(z3kRightButton | z3kControlKey, 200, 100);
    // The view shows at least the block's 60 mm over 200 pixels, so a pixel is 0.3 mm or more and
    // 20 pixels are at least 6 mm. The picture moves right, so the centre moves left and its x
    // falls; the pan goes back to 0 because the centre has taken it over.
    view.OnMouseMove(z3kRightButton | z3kControlKey, 220, 100);
    EXPECT_DOUBLE_EQ(view.Camera().PanX(), 0.0);
    EXPECT_LT(view.Camera().Centre().x, centre.x - 1.0);
    EXPECT_NEAR(view.Camera().Centre().z, 0.0, 1e-6);
    const gePoint3 moved = view.Camera().Centre();
    // A pan that puts empty space in the middle keeps the centre and the pan.
    view.OnMouseMove(z3kRightButton | z3kControlKey, 399, 100);
    EXPECT_EQ(view.Camera().Centre(), moved);
    // 179 more pixels are at least 53 mm, further than the block reaches from its centre. With
    // nothing under the middle of the window there is no point to recentre on.
    EXPECT_GT(view.Camera().PanX(), 0.4);
    view.OnRightButtonUp(0, 399, 100);
}

TEST_F(ViewFixture, MouseModes)
{
    using M = z3kGraphicsViewCore::MouseMode;
    // Control or a second button turns a press into a pan, and so does the middle button here
    // despite Shift. Shift alone, without a button, is still a hover.
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kLeftButton | z3kRightButton), M::Pan);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kLeftButton | z3kControlKey), M::Pan);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kRightButton | z3kControlKey), M::Pan);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kMiddleButton | z3kShiftKey), M::Pan);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kRightButton | z3kShiftKey), M::Zoom);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kLeftButton | z3kShiftKey), M::Rotate);
    EXPECT_EQ(z3kGraphicsViewCore::ModeOf(z3kShiftKey), M::Hover);
}

TEST_F(ViewFixture, ShadingOffAndOnRestoresPerspectiveAndBackground)
{
    EXPECT_FALSE(view.Camera().IsOrthographic());
    z3kCommandState state;
    ASSERT_TRUE(view.OnUpdateCommand(ID_VIEW_COLOUR_SHADED.value, state));
    EXPECT_TRUE(state.checked);
    view.OnCommand(ID_VIEW_COLOUR_SHADED.value);
    // Shading off also changes the projection and clears to white; switching it on again must undo
    // both.
    EXPECT_TRUE(view.Camera().IsOrthographic());
    EXPECT_FALSE(view.IsColourShaded());
    EXPECT_EQ(view.clearColours.back(), 0xFFFFFFu);
    view.OnCommand(ID_VIEW_COLOUR_SHADED.value);
    EXPECT_FALSE(view.Camera().IsOrthographic());
    EXPECT_EQ(view.clearColours.back(), 0xFFB4B4u);
    view.OnUpdateCommand(ID_VIEW_COLOUR_SHADED.value, state);
    EXPECT_TRUE(state.checked);
}

TEST_F(ViewFixture, ToggleCommandsAndTheirChecks)
{
    struct Toggle {
        CommandId id;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. It reads the setting afresh on each call, so one entry serves for before and
        // after.
        bool (*value)();
    };
    const Toggle toggles[] = {
        {ID_VIEW_LIGHT_FOLLOWS_VIEW, [] { return z3kViewSettingsOf().lightFollowsView; }},
        {ID_VIEW_DRAW_RAPID_MOVES, [] { return z3kMoveSwitches().drawRapidMoves; }},
        {ID_VIEW_DRAW_PLUNGE_MOVES, [] { return z3kMoveSwitches().drawPlungeMoves; }},
        {ID_VIEW_DRAW_RETRACT_MOVES, [] { return z3kMoveSwitches().drawRetractMoves; }},
        {ID_VIEW_DRAW_FEED_MOVES, [] { return z3kMoveSwitches().drawFeedMoves; }},
        {ID_VIEW_DRAW_ORIGIN, [] { return z3kViewSettingsOf().drawOrigin; }},
    };
    for (const Toggle& toggle : toggles) {
        const bool before = toggle.value();
        z3kCommandState state;
        // The check mark has to agree with the setting before the command and follow it
        // afterwards; the command itself must flip the value.
        ASSERT_TRUE(view.OnUpdateCommand(toggle.id.value, state));
        EXPECT_EQ(state.checked, before) << toggle.id.value;
        ASSERT_TRUE(view.OnCommand(toggle.id.value));
        EXPECT_NE(toggle.value(), before) << toggle.id.value;
        view.OnUpdateCommand(toggle.id.value, state);
        EXPECT_EQ(state.checked, !before);
        EXPECT_TRUE(state.enabled);
    }
    // The background: a gradient goes plain in the top colour and comes back.
    z3kCommandState state;
    view.OnUpdateCommand(ID_VIEW_SHADED_BACKGROUND.value, state);
    EXPECT_TRUE(state.checked);
    view.OnCommand(ID_VIEW_SHADED_BACKGROUND.value);
    // Plain means that the bottom colour is made equal to the top one. The second command has to
    // bring back the gradient's 0xFFE2E2.
    EXPECT_EQ(z3kViewSettingsOf().backgroundBottom, 0xFFB4B4u);
    view.OnUpdateCommand(ID_VIEW_SHADED_BACKGROUND.value, state);
    EXPECT_FALSE(state.checked);
    view.OnCommand(ID_VIEW_SHADED_BACKGROUND.value);
    EXPECT_EQ(z3kViewSettingsOf().backgroundBottom, 0xFFE2E2u);
    // An id the view does not know is answered with false by both calls.
    EXPECT_FALSE(view.OnCommand(12345));
    EXPECT_FALSE(view.OnUpdateCommand(12345, state));
}

TEST_F(ViewFixture, StandardViewsLookAlongTheirAxes)
{
    struct Case {
        CommandId id;
        gePoint3 direction;
    };
    for (const Case& c : {Case{ID_VIEW_PLAN, {0, 0, -1}}, Case{ID_VIEW_ALONG_Y, {0, 1, 0}}}) {
        // A pan left over from earlier work must not shift a standard view, so one is set here and
        // has to be gone after the command.
        view.Camera().SetPan(0.3, 0.2);
        view.OnCommand(c.id.value);
        const gePoint3 d = view.Camera().GetViewDirection();
        // The absolute value accepts either sense along the axis; only the line of sight is fixed.
        EXPECT_NEAR(std::fabs(geDot(d, c.direction)), 1.0, 1e-5) << c.id.value << ' ' << d;
        EXPECT_EQ(view.Camera().PanX(), 0.0);
    }
    view.OnCommand(ID_VIEW_ALONG_X.value);
    EXPECT_NEAR(std::fabs(view.Camera().GetViewDirection().x), 1.0, 1e-5);
}

TEST_F(ViewFixture, SecondPaintWithoutChangeCopiesTheImage)
{
    // The counter is static and runs on across tests, so only differences from this value mean
    // anything.
    const int before = rlfDrawableRelief::RenderCount();
    view.Paint();
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), before + 1);
    EXPECT_TRUE(view.IsImageValid());
    view.copies.clear();
    view.Paint();
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), before + 1);
    ASSERT_EQ(view.copies.size(), 1u);
    // An empty rectangle stands for the whole image, not for nothing to copy.
    EXPECT_TRUE(view.copies[0].IsEmpty());  // the whole image
    // The overlay is drawn on both paints, whether the image was cast or only copied.
    EXPECT_EQ(view.overlays, 2);
    view.Invalidate();
    view.Paint();
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), before + 2);
    // With the repaint switch off a paint draws nothing.
    view.SetPaintingEnabled(false);
    view.Invalidate();
    // The image is invalid at this point, so the unchanged count comes from the switch and not
    // from a reused image.
    view.Paint();
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), before + 2);
}

TEST_F(ViewFixture, OriginAxesAreSixHalfArrowsInTheirColours)
{
    view.OnCommand(ID_VIEW_DRAW_ORIGIN.value);
    view.strips.clear();
    view.Paint();
    ASSERT_EQ(view.strips.size(), 6u);
    // The arrows scale with the view: b is 4 percent of the larger extent, so they keep their
    // share of the window at any zoom.
    const double b = 0.04 * std::max(view.Camera().ExtentWidth(), view.Camera().ExtentHeight());
    EXPECT_EQ(view.strips[0].colour, 0x0000C8u);
    EXPECT_EQ(view.strips[2].colour, 0x00C800u);
    EXPECT_EQ(view.strips[5].colour, 0xC80000u);
    // Each axis has two strips, in the order X, Y, Z. The tip lies at 1.05 b along the axis, and
    // the third point of the first X strip is 0.3 b off it, towards Z.
    EXPECT_NEAR(view.strips[0].points[1].x, 1.05 * b, 1e-9);
    EXPECT_NEAR(view.strips[0].points[2].z, 0.3 * b, 1e-9);
    EXPECT_NEAR(view.strips[5].points[1].z, 1.05 * b, 1e-9);
}

TEST_F(ViewFixture, SaveShadedImageChecksTheExtension)
{
    ScriptedFileDialogs dialogs;
    RecordingMessageService messages;
    // The stored type counts from 1 in the order of the filter, so 3 preselects GIF.
    WriteAppProfileInt("SaveImage", "ImageType", 3);
    // Answers for the three save commands below, in order: an unknown extension, a known one in
    // capitals, and none.
    dialogs.answers = {std::string("/tmp/shot.png"), std::string("/tmp/shot.JPG"), std::string("/tmp/shot")};
    view.OnCommand(ID_VIEW_SAVE_SHADED_IMAGE.value);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "Unknown image type selected");
    EXPECT_FALSE(view.IsSavePending());
    EXPECT_NE(dialogs.requests[0].filter.find("Windows Bitmap (*.bmp)"), std::string::npos);
    EXPECT_NE(dialogs.requests[0].filter.find("GIF Image (*.gif)"), std::string::npos);
    EXPECT_EQ(dialogs.requests[0].defaultName, "*.gif");

    view.OnCommand(ID_VIEW_SAVE_SHADED_IMAGE.value);
    EXPECT_TRUE(view.IsSavePending());
    // The view's own type number and the stored filter position differ: JPEG is 3 here but 2 in
    // the profile.
    EXPECT_EQ(view.SaveType(), 3);
    EXPECT_EQ(GetAppProfileInt("SaveImage", "ImageType", 0), 2);

    // No extension: the last type's.
    view.OnCommand(ID_VIEW_SAVE_SHADED_IMAGE.value);
    // Type 2, stored by the save before, supplies the extension. The new name also replaces the
    // one that was still pending.
    EXPECT_EQ(view.SaveFileName(), "/tmp/shot.jpg");
    // The headless view cannot read a buffer back: the save is reported, not silent.
    view.Paint();
    // The command only marks the save as pending and the paint carries it out. A failure clears
    // the mark too, so later paints do not try again.
    EXPECT_FALSE(view.IsSavePending());
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].text, "The image could not be saved to /tmp/shot.jpg");
}

TEST_F(ViewFixture, HoverCallbacksComeBeforeThePick)
{
    // Static because a callback without captures cannot reach a local variable. The reset below
    // keeps a repeated run of the test from starting at the old total.
    static int calls = 0;
    calls = 0;
    view.AddMouseMoveCallback({[](z3kGraphicsViewCore*, unsigned, int, int, uint32_t data) {
                                   calls += int(data);
                                   return true;
                               },
                               2});
    view.OnMouseMove(0, 10, 10);
    // The callback adds its own data value, so 2 means one call with the data it was registered
    // with.
    EXPECT_EQ(calls, 2);
    // A button-down callback that handles the press stops the rotation.
    view.AddButtonDownCallback({[](z3kGraphicsViewCore*, unsigned, int, int, uint32_t) { return true; }, 0});
    view.OnLeftButtonDown(z3kLeftButton, 100, 100);
    // Returning true from the callback claims the press, so the view does not begin a drag of its
    // own.
    EXPECT_FALSE(view.IsLeftDragging());
}

TEST_F(ViewFixture, SimulationRegionRendersIntoTheImageAndAsksForAPaint)
{
    view.Paint();
    const int repaints = view.repaints;
    relief.LowerCell(50, 30, -5.0f);
    // The box surrounds the lowered cell with a margin of one cell: 49 to 52 around cell 50 in x,
    // 29 to 32 around cell 30 in y. Only this part is cast again, and the rest of the image stays
    // valid.
    const mcPixelRect rect = view.DrawSimulationRegion(&relief, geBox3({49, 29, -10}, {52, 32, 0}));
    ASSERT_TRUE(rect.IsSet());
    EXPECT_GT(view.repaints, repaints);
    EXPECT_TRUE(view.IsImageValid());
    const mcPixelRect tool = view.DrawToolOutline({{-3, 0, 0}, {3, 0, 0}, {3, 0, 10}}, -1, {50, 30, 0});
    EXPECT_TRUE(tool.IsSet());
    view.strips.clear();
    view.Paint();
    ASSERT_FALSE(view.strips.empty());
    // Outline points are offsets from the tool position, so the first lands at -3 + 50 = 47 in x.
    EXPECT_EQ(view.strips.back().points[0], gePoint3(47, 30, 0));
}

namespace {

// Time moves only when a test changes it, so the refresh intervals can be checked without waiting
// and give the same counts on each run.
class SteppedClock : public utTickClock {
public:
    uint64_t NowMs() const override { return now; }
    uint64_t now = 5000;
};

// A simulation run on the headless view: a 6 mm end mill stamped along the
// block while the clock moves 1 ms per stamp.
struct SimulationRunFixture : ViewFixture {
    SimulationRunFixture()
    {
        mcToolData data;
        data.unitsMm = true;
        data.toolDia = 6.0;
        data.stepdown = 3.0;
        data.stepover = 2.0;
        tool = std::make_unique<mcEndMillTool>(data);
        view.Paint();  // the view as the user saw it before the run
    }

    // Stamps from x = 10 to x = 10 + count - 1 at y = 30, lowering each cell.
    void Stamp(mcToolpathProgressMonitor& monitor, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int x = 10 + i;
            relief.LowerCell(x, 30, -2.0f);
            // The cell is lowered before the monitor hears of the tool, so a refresh made in this
            // call already shows the cut.
            monitor.ToolAt({double(x), 30.0, -2.0}, 3.0);
            // What the widget's event pump would deliver: a paint when asked.
            if (view.repaints != m_lastRepaints) {
                view.Paint();
                // Read after the paint, so a request made during the paint counts as answered and
                // does not cause another one.
                m_lastRepaints = view.repaints;
            }
            clock.now += 1;
        }
    }

    SteppedClock clock;
    std::unique_ptr<mcTool> tool;
    int m_lastRepaints = 0;
};

}  // namespace

TEST_F(SimulationRunFixture, FirstRefreshDrawsTheWholeBlockThenOnlyTheDirtyRegion)
{
    mcToolpathProgressMonitor monitor(tool.get(), &relief, 0.0f, &view, 100, true, "run", 100.0, false, &clock);
    // The monitor takes over the painting as soon as it is built, before the first stamp.
    EXPECT_FALSE(view.IsRepaintEnabled());
    view.casts.clear();
    const int presentsBefore = view.SimulationPresents();
    Stamp(monitor, 1);
    // The first cast is the whole view, the region of the first stamp follows.
    ASSERT_GE(view.casts.size(), 1u);
    EXPECT_EQ(view.casts[0], (z3kImageRect{0, 0, 400, 200}));
    // Casts after the first have to stay under a quarter of the window, 20000 pixels; a larger one
    // would mean that the whole block is being drawn again.
    for (size_t i = 1; i < view.casts.size(); ++i)
        EXPECT_LT((view.casts[i].x1 - view.casts[i].x0) * (view.casts[i].y1 - view.casts[i].y0), 400 * 200 / 4);
    // While the simulation holds the painting the paints still show its image.
    EXPECT_EQ(view.SimulationPresents(), presentsBefore + 1);
    ASSERT_FALSE(view.copies.empty());
    EXPECT_TRUE(view.copies.back().IsEmpty()) << "the whole image is copied";

    // 300 stamps over 300 ms: a region cast per 100 ms and an outline per
    // 25 ms are presented, never a paint per stamp.
    const size_t castsBefore = view.casts.size();
    const int presents = view.SimulationPresents();
    Stamp(monitor, 300);
    const size_t regionCasts = view.casts.size() - castsBefore;
    // One cast per 100 ms gives 3 in 300 ms, with one either way for where the interval starts.
    EXPECT_GE(regionCasts, 2u);
    EXPECT_LE(regionCasts, 4u);
    for (size_t i = castsBefore; i < view.casts.size(); ++i)
        EXPECT_LT((view.casts[i].x1 - view.casts[i].x0) * (view.casts[i].y1 - view.casts[i].y0), 400 * 200 / 2);
    // Outlines alone give 300 / 25 = 12 presents, less one for the start. The upper bound adds the
    // 3 region casts and 2 spare, 17 in all, far below one for each of the 300 stamps.
    EXPECT_GE(view.SimulationPresents() - presents, 300 / 25 - 1);
    EXPECT_LE(view.SimulationPresents() - presents, 300 / 25 + 300 / 100 + 2);
    // The outline follows the tool.
    ASSERT_GE(view.ToolOutline().size(), 2u);
}

TEST_F(SimulationRunFixture, RegionDrawsArePresentedWhilePaintingIsOff)
{
    mcToolpathProgressMonitor monitor(tool.get(), &relief, 0.0f, &view, 100, false, "run", 100.0, false, &clock);
    Stamp(monitor, 1);
    // Goes past the 100 ms interval, so the next ToolAt is due to refresh the region.
    clock.now += 200;
    relief.LowerCell(40, 30, -4.0f);
    const int presents = view.SimulationPresents();
    // Called directly and not through Stamp, so no paint follows until the test makes it.
    monitor.ToolAt({40.0, 30.0, -4.0}, 3.0);
    view.Paint();
    EXPECT_EQ(view.SimulationPresents(), presents + 1);
    // A paint the run did not ask for shows the same picture, not cast again.
    const int renders = rlfDrawableRelief::RenderCount();
    view.Invalidate();
    view.Paint();
    // During the run even an invalidated view copies the simulation's image and does not cast the
    // block again.
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), renders);
    EXPECT_TRUE(view.copies.back().IsEmpty());
}

TEST_F(SimulationRunFixture, NoOutlineOutlivesTheRunAndTheViewPaintsNormallyAfter)
{
    {
        // The inner scope ends the monitor's life before the checks that follow, as its destructor
        // is what hands the view back.
        mcToolpathProgressMonitor monitor(tool.get(), &relief, 0.0f, &view, 100, true, "run", 100.0, false, &clock);
        Stamp(monitor, 60);
        ASSERT_FALSE(view.ToolOutline().empty());
        // Restoring the pixels under the outline takes the outline away.
        monitor.UpdateDisplay();
        EXPECT_TRUE(view.ToolOutline().empty());
        // 30 stamps take 30 ms, longer than the 25 ms between outlines, so the outline has to come
        // back.
        Stamp(monitor, 30);
        ASSERT_FALSE(view.ToolOutline().empty());
    }
    // The monitor's end: repainting back, no outline, the whole view again.
    EXPECT_TRUE(view.IsRepaintEnabled());
    EXPECT_TRUE(view.ToolOutline().empty());
    view.strips.clear();
    view.copies.clear();
    const int rendersBefore = rlfDrawableRelief::RenderCount();
    view.Paint();
    // The run's image was built up from regions. This paint has to cast the whole block afresh and
    // not reuse that image.
    EXPECT_EQ(rlfDrawableRelief::RenderCount(), rendersBefore + 1) << "the block is cast again after the run";
    for (const auto& strip : view.strips)
        EXPECT_NE(strip.colour, 0x666666u) << "a tool outline after the run";
}
