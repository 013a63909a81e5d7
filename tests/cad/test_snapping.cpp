// The snap grid, the snap manager's search and geometry snapping, on a real
// view over a design with real layers, guides and grid.

#include <cmath>
#include <set>

#include "cad/cad_layer.h"
#include "cad/snap_manager.h"
#include "core/app_profile.h"
#include "core/session_state.h"
#include "design_test_support.h"
#include "platform/archive.h"
#include "support/temp_dir.h"

namespace {

// Grid settings are the session's: every test has a session of its own, its
// grid hidden, not snapping, 5 units apart.
class SnapTest : public testing::Test {
protected:
    // The grid settings are static, so they are set here, after the members exist, and override
    // whatever was read from the profile. Geometry and constraint snapping start off; tests that
    // need them switch them on, which leaves one source of snaps at a time.
    SnapTest()
    {
        kxSnapGrid::SetSpacing(5.0);
        view.SetViewSize(200, 100);
        view.SetViewState({0.0, 0.0}, 10.0);
        document.firstView = &view;
        manager.snapGeometry = false;
        manager.snapConstraints = false;
    }
    // Runs one search and checks on each call that the reported cursor matches the returned kind.
    // The default reference is an unset point, which means there is nothing to align with.
    int snap(const gePoint2& raw, gePoint2& out, double tolerance = 0.4, gePoint2 reference = gePoint2())
    {
        int cursor = 0;
        const int kind = manager.Snap(&view, raw, out, tolerance, cursor, reference);
        EXPECT_EQ(cursor, kxSnapManager::CursorForKind(kind));
        return kind;
    }

    // The order of the members matters: the configuration home and the session come before
    // everything that may read settings when constructed, and the view needs the document.
    ScopedConfigHome config;
    ScopedSessionState session;
    DesignDocument document;
    kxCadImageView view{&document};
    kxSnapManager manager;
};

TEST_F(SnapTest, RoundToGridKeepsTheSignAndRoundsHalfUp)
{
    // Halves go away from zero: -7.5 is -1.5 steps and becomes -10. The count widens the step, so
    // 16 with every second line of 5 rounds to 20. Counts of 0 and -4 act as 1, and a spacing of 0
    // returns the value untouched.
    const struct {
        double spacing;
        double value;
        int every;
        double expected;
    } cases[] = {
        {5.0, -7.5, 1, -10.0}, {5.0, 7.4, 1, 5.0},  {5.0, 7.5, 1, 10.0},   {5.0, -2.4, 1, 0.0},
        {5.0, 12.0, 2, 10.0},  {5.0, 16.0, 2, 20.0}, {5.0, 3.0, 0, 5.0},    {5.0, 3.0, -4, 5.0},
        {0.0, 3.3, 1, 3.3},    {0.25, 0.3, 1, 0.25}, {0.25, -0.38, 1, -0.5},
    };
    for (const auto& c : cases) {
        kxSnapGrid::SetSpacing(c.spacing);
        EXPECT_DOUBLE_EQ(kxSnapGrid::RoundToGrid(c.value, c.every), c.expected)
            << c.spacing << " " << c.value << " every " << c.every;
    }
}

TEST_F(SnapTest, GridSnapsOnlyStrictlyInsideTheToleranceAndOnlyWhenOn)
{
    gePoint2 out;
    EXPECT_EQ(snap({5.1, 9.9}, out), kxSnapNone) << "snap is off";
    kxSnapGrid::SetSnapOn(true);
    // The raw point is 0.141 from the grid point (5, 10), well inside the default 0.4.
    EXPECT_EQ(snap({5.1, 9.9}, out), kxSnapGridPoint);
    EXPECT_EQ(out, gePoint2(5.0, 10.0));
    // Exactly at the tolerance: no snap, and out is the raw point.
    EXPECT_EQ(snap({5.5, 10.0}, out, 0.5), kxSnapNone);
    EXPECT_EQ(out, gePoint2(5.5, 10.0));
    EXPECT_EQ(snap({5.49, 10.0}, out, 0.5), kxSnapGridPoint);
    kxSnapGrid::SetSpacing(0.0);
    // Snapping is still switched on, but without a spacing there are no grid points, so the grid
    // must report itself inactive.
    EXPECT_FALSE(document.grid->IsSnapping());
    EXPECT_EQ(snap({0.01, 0.0}, out), kxSnapNone);
}

TEST_F(SnapTest, WithoutADesignNothingSnaps)
{
    kxSnapGrid::SetSnapOn(true);
    // A view without a document has neither grid nor guides to ask.
    kxCadImageView lone;
    gePoint2 out;
    int cursor = 0;
    EXPECT_EQ(manager.Snap(&lone, {5.1, 5.0}, out, 0.4, cursor, gePoint2()), kxSnapNone);
    EXPECT_EQ(out, gePoint2(5.1, 5.0));
    // The cursor is written even when nothing can be searched, so a caller never keeps a stale
    // one.
    EXPECT_EQ(cursor, 475);
    EXPECT_EQ(manager.Snap(nullptr, {5.1, 5.0}, out, 0.4, cursor, gePoint2()), kxSnapNone);
}

TEST_F(SnapTest, GuidesComeFirstAndACrossingBeatsTheGrid)
{
    kxSnapGrid::SetSnapOn(true);
    document.guides->AddGuide(std::make_unique<kxGuideLine>(5.2, 0.0, 90.0));
    gePoint2 out;
    // Only the coordinate across the guide changes; y stays where the pointer was.
    EXPECT_EQ(snap({5.1, 3.0}, out), kxSnapVerticalGuide);
    EXPECT_EQ(out, gePoint2(5.2, 3.0));
    document.guides->AddGuide(std::make_unique<kxGuideLine>(0.0, 9.8, 0.0));
    // The grid point (40, 10) is just as near, 0.1 away, so this also shows that guides are asked
    // before the grid.
    EXPECT_EQ(snap({40.0, 9.9}, out), kxSnapHorizontalGuide);
    EXPECT_EQ(out, gePoint2(40.0, 9.8));
    // (5.1, 9.9) is near the grid point (5, 10) too: the crossing wins.
    EXPECT_EQ(snap({5.1, 9.9}, out), kxSnapGuideCrossing);
    EXPECT_EQ(out, gePoint2(5.2, 9.8));
    // Hidden guides are not snapped to; the grid answers instead.
    document.guides->SetVisible(false);
    EXPECT_EQ(snap({5.1, 9.9}, out), kxSnapGridPoint);
    EXPECT_EQ(out, gePoint2(5.0, 10.0));
}

TEST_F(SnapTest, GuideSnapKeepsTheNearestOfEachKindAndTheFirstOnTies)
{
    kxGuideLineManager guides;
    // Seen from x = 1 the three upright guides are 0.5, 0.25 and 0.25 away. Angles 90 and 270 both
    // count as vertical, and of the two that tie the one added first, at 1.25, wins.
    guides.AddGuide(std::make_unique<kxGuideLine>(1.5, 0.0, 90.0));
    guides.AddGuide(std::make_unique<kxGuideLine>(1.25, 0.0, 270.0));
    guides.AddGuide(std::make_unique<kxGuideLine>(0.75, 0.0, 90.0));
    guides.AddGuide(std::make_unique<kxGuideLine>(0.0, 0.0, 45.0));
    gePoint2 out;
    EXPECT_EQ(guides.Snap({1.0, 7.0}, 0.5, out), kxSnapVerticalGuide);
    EXPECT_EQ(out, gePoint2(1.25, 7.0));
    EXPECT_EQ(guides.FindNearestGuide({1.0, 7.0}, 0.5), guides.GetGuide(1));
    // Exactly at the tolerance still hits.
    EXPECT_EQ(guides.GetGuide(0)->HitTest({2.0, 2.0}, 0.5, nullptr), kxGuideVertical);
    EXPECT_EQ(guides.Snap({5.0, 0.1}, 0.5, out), 0) << "inclined guides are not snapped to";
    EXPECT_EQ(guides.FindNearestGuide({5.0, 0.1}, 0.5), nullptr);
}

TEST_F(SnapTest, GeometrySnapFindsNodesMidPointsArcCentresAndCentroids)
{
    manager.snapGeometry = true;
    auto* layer = new kxCadLayer("Layer 1");
    document.layers.AddLayer(layer, -1);
    kxCadObject* square = makeRectangleObject(0.0, 0.0, 10.0, 10.0);
    layer->AddObject(square);
    auto* arc = new vdContour(-1, 0.001);
    arc->MoveTo2D({30.0, 0.0});
    // A bulge of 1 is a half circle, so the arc from (30, 0) to (40, 0) has its centre at (35, 0).
    arc->ArcTo2D({40.0, 0.0}, 1.0);
    layer->AddObject(new kxCadContour(arc));
    // Each raw point lies within 0.3 of its target and the targets are 5 or more apart, so with a
    // tolerance of 0.5 just one candidate can match.
    const struct {
        const char* name;
        gePoint2 raw;
        int kind;
        gePoint2 expected;
    } cases[] = {
        {"node", {10.2, 9.9}, kxSnapNode, {10.0, 10.0}},
        {"mid point", {5.1, 0.2}, kxSnapMidPoint, {5.0, 0.0}},
        {"centroid", {5.2, 4.8}, kxSnapCentroid, {5.0, 5.0}},
        {"nothing near", {20.0, 20.0}, kxSnapNone, {20.0, 20.0}},
    };
    for (const auto& c : cases) {
        gePoint2 out;
        EXPECT_EQ(snap(c.raw, out, 0.5), c.kind) << c.name;
        EXPECT_NEAR(out.x, c.expected.x, 1e-9) << c.name;
        EXPECT_NEAR(out.y, c.expected.y, 1e-9) << c.name;
    }
    // An open arc's centre (its centroid, asked first, is off here).
    gePoint2 out;
    manager.geometry.objectCentres = false;
    EXPECT_EQ(snap({35.1, 0.2}, out, 0.5), kxSnapArcCentre);
    EXPECT_EQ(out, gePoint2(35.0, 0.0));
    manager.geometry.objectCentres = true;
    // Options, the object's target flag and the layer's snapping all filter.
    manager.geometry.ends = false;
    EXPECT_EQ(snap({10.2, 9.9}, out, 0.5), kxSnapNone);
    manager.geometry.ends = true;
    square->SetFlag(kxFlagSnapTarget, false);
    EXPECT_EQ(snap({10.2, 9.9}, out, 0.5), kxSnapNone);
    square->SetFlag(kxFlagSnapTarget, true);
    layer->SetSnapEnabled(false);
    EXPECT_EQ(snap({10.2, 9.9}, out, 0.5), kxSnapNone);
    layer->SetSnapEnabled(true);
    // The manager's own switch overrules the separate geometry options, which are all on again
    // here.
    manager.snapGeometry = false;
    EXPECT_EQ(snap({10.2, 9.9}, out, 0.5), kxSnapNone);
}

TEST_F(SnapTest, ConstraintsAlignWithTheReferenceThenStepTheAngle)
{
    manager.snapConstraints = true;
    const gePoint2 reference{10.0, 10.0};
    gePoint2 out;
    // The point is 0.2 above the reference's height, inside 0.4, so y is taken from the reference
    // and x is kept. The next case does the same across, with x off by 0.3.
    EXPECT_EQ(snap({30.0, 10.2}, out, 0.4, reference), kxSnapHorizontalAlignment);
    EXPECT_EQ(out, gePoint2(30.0, 10.0));
    EXPECT_EQ(snap({9.7, 30.0}, out, 0.4, reference), kxSnapVerticalAlignment);
    EXPECT_EQ(out, gePoint2(10.0, 30.0));
    EXPECT_EQ(snap({30.0, 30.0}, out, 0.4, gePoint2()), kxSnapNone) << "no reference";
    // Alignment is asked before the angle step and would hide it, so it has to be off for the next
    // check.
    manager.snapVertHoriz = false;
    // 0.57 degrees off the axis: the angle step pulls it onto 0 degrees.
    EXPECT_EQ(snap({30.0, 10.2}, out, 0.4, reference), kxSnapAngleStep);
    // The point is rotated about the reference, not dropped onto the axis, so its distance of
    // 20.001 is kept where a projection would give 20.
    EXPECT_NEAR(out.x, 10.0 + std::hypot(20.0, 0.2), 1e-12);
    EXPECT_NEAR(out.y, 10.0, 1e-12);
    manager.snapAngular = false;
    EXPECT_EQ(snap({30.0, 10.2}, out, 0.4, reference), kxSnapNone);
}

TEST_F(SnapTest, AngleSnapStepsByTheConstraintAngleWithinItsTolerance)
{
    const gePoint2 reference{0.0, 0.0};
    const double radians = 43.0 * 0.017453292519943295;
    // Two units out at 43 degrees: 2 degrees off the step at 45, and turning it there moves it by
    // only 0.07.
    const gePoint2 at43 = gePoint2{std::cos(radians), std::sin(radians)} * 2.0;
    gePoint2 out;
    ASSERT_TRUE(manager.AngleSnap(at43, reference, out, 1.0));
    EXPECT_NEAR(kxSnapManager::DirectionAngle(reference, out), 45.0, 1e-9);
    EXPECT_NEAR(out.Length(), 2.0, 1e-12);
    // The rotated point must stay within the distance tolerance.
    EXPECT_FALSE(manager.AngleSnap(at43 * 100.0, reference, out, 1.0));
    const double radians41 = 41.0 * 0.017453292519943295;
    // At 41 degrees the nearest step is 4 degrees away, more than the angle tolerance of 3. The
    // generous distance of 10 makes sure that the angle alone refuses.
    EXPECT_FALSE(manager.AngleSnap(gePoint2{std::cos(radians41), std::sin(radians41)} * 2.0, reference, out, 10.0));
    // Below the axis the angle counts from 360.
    const double radians358 = 358.0 * 0.017453292519943295;
    // 358 degrees is 2 short of a full turn, so the point lands on the positive x axis.
    ASSERT_TRUE(manager.AngleSnap(gePoint2{std::cos(radians358), std::sin(radians358)}, reference, out, 1.0));
    EXPECT_NEAR(out.y, 0.0, 1e-12);
    EXPECT_DOUBLE_EQ(kxSnapManager::DirectionAngle({0.0, 0.0}, {-1.0, 0.0}), 180.0);
    EXPECT_DOUBLE_EQ(kxSnapManager::DirectionAngle({1.0, 1.0}, {1.0, 1.0}), 0.0);
    // Directions below the axis come back negative from DirectionAngle, here -90 and not 270.
    // Coinciding points give 0.
    EXPECT_DOUBLE_EQ(kxSnapManager::DirectionAngle({0.0, 0.0}, {0.0, -2.0}), -90.0);
}

TEST_F(SnapTest, RoundToNiceStepGrowsTheStepWithTheHint)
{
    // The hint selects the step and the value is rounded to it. With hint 21 the step is 25, so 12
    // falls to 0 and 13 rises to 25; with 51 it is 100, so 60 becomes 100. Small hints keep more
    // digits: 0.002 rounds to hundredths and 0.0002 to thousandths.
    const struct {
        double value, hint, expected;
    } cases[] = {
        {12.3, 0.3, 12.0},   {12.3, 0.03, 12.3},   {37.6, 15.0, 40.0},  {-37.6, 15.0, -40.0},
        {60.0, 51.0, 100.0}, {12.0, 21.0, 0.0},    {13.0, 21.0, 25.0},  {14.0, 2.0, 10.0},
        {0.26, 0.06, 0.5},   {0.1234, 0.002, 0.12}, {0.12345, 0.0002, 0.123}, {0.123456, 0.00001, 0.12346},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(manager.RoundToNiceStep(c.value, c.hint), c.expected, 1e-9) << c.value << " " << c.hint;
    }
}

TEST_F(SnapTest, ShiftSuspendsAllSnappingOfATool)
{
    kxSnapGrid::SetSnapOn(true);
    TestInputState input;
    // The tool finds both the keyboard state and the snap manager through these services, so they
    // must be installed before it snaps.
    ScopedService<kxInputState> inputSlot(&input);
    ScopedService<kxSnapService> snapSlot(&manager);
    RecordingTool tool("kxSelectTool", &document);
    // The tool is told to snap explicitly, so that the shift key is what makes the difference
    // below.
    tool.SetUsesSnapping(true);
    gePoint2 snapped;
    int cursor = 0;
    EXPECT_TRUE(tool.Snap(&view, {5.1, 4.9}, snapped, cursor, gePoint2()));
    EXPECT_EQ(snapped, gePoint2(5.0, 5.0));
    EXPECT_EQ(cursor, 468);
    input.shift = true;
    EXPECT_FALSE(tool.Snap(&view, {5.1, 4.9}, snapped, cursor, gePoint2()));
    // With shift held the output is still written, as the raw point, so the caller can use it
    // whatever the result.
    EXPECT_EQ(snapped, gePoint2(5.1, 4.9));
}

TEST_F(SnapTest, EachKindHasItsOwnCursor)
{
    std::set<int> cursors;
    // Thirteen kinds with twelve different cursors leave room for exactly one shared pair, and the
    // check after the loop names it: kinds 8 and 9.
    for (int kind = 0; kind <= 12; ++kind) {
        cursors.insert(kxSnapManager::CursorForKind(kind));
    }
    EXPECT_EQ(cursors.size(), 12u) << "only the arc centre and the centroid share one";
    EXPECT_EQ(kxSnapManager::CursorForKind(8), kxSnapManager::CursorForKind(9));
}

TEST_F(SnapTest, SettingsAreReadWithTheirDefaultsAndStartUpSwitchesGeometryOff)
{
    // Written before the manager exists, so its first read already finds these values; every other
    // setting has to come from its default.
    WriteAppProfileBool("kxSnapManager", "kxSM_SnapGuideDragging", false);
    WriteAppProfileDouble("kxSnapManager", "kxSM_ConstraintAngle", 30.0);
    WriteAppProfileBool("kxGeomSnap", "kxGSM_SnapMidPoints", false);
    kxSnapManager fresh;
    fresh.ApplyStartupSettings();
    // The fallback passed here is 0, so a 1 proves that loading stored the version in the profile.
    EXPECT_EQ(GetAppProfileInt("kxSnapManager", "kxSM_Version", 0), 1);
    EXPECT_EQ(GetAppProfileInt("kxGeomSnap", "kxGSM_Version", 0), 1);
    EXPECT_FALSE(fresh.SnapGuideDragging());
    EXPECT_DOUBLE_EQ(fresh.constraintAngle, 30.0);
    EXPECT_DOUBLE_EQ(fresh.constraintAngleTol, 3.0);
    EXPECT_TRUE(fresh.SnapLengths());
    EXPECT_FALSE(fresh.snapGeometry);
    EXPECT_FALSE(fresh.snapConstraints);
    EXPECT_FALSE(fresh.DisplayCursorText());
    // Start-up turns off all four geometry options whatever the profile says; end points, for
    // example, are on by default.
    EXPECT_FALSE(fresh.geometry.ends || fresh.geometry.midPoints || fresh.geometry.arcCentres ||
                 fresh.geometry.objectCentres);
    // A second manager reads the same profile and finds end points on, so start-up changed only
    // the manager in memory and did not store its switched-off state.
    kxSnapManager loaded;
    loaded.LoadSettings();
    EXPECT_FALSE(loaded.geometry.midPoints);
    EXPECT_TRUE(loaded.geometry.ends);
}

TEST_F(SnapTest, TheGridReadsItsProfileAndAStoredDesignsValues)
{
    // Set to 0 first, so that the 5 found below can only have come from constructing the grid.
    kxSnapGrid::SetSpacing(0.0);
    WriteAppProfileBool("kxSnapGrid", "kxSnapGridDoSnap", true);
    kxSnapGrid grid;
    EXPECT_EQ(GetAppProfileInt("kxSnapGrid", "kxSnapGridVersion", 0), 1);
    EXPECT_DOUBLE_EQ(kxSnapGrid::GetSpacing(), 5.0);
    EXPECT_TRUE(kxSnapGrid::IsSnapOn());
    EXPECT_FALSE(kxSnapGrid::IsVisible());

    kxSnapGrid::SetVisible(true);
    kxSnapGrid::SetSpacing(2.5);
    const std::vector<uint8_t> record = recordBytes(grid);
    // A four-byte version, two one-byte flags and the spacing as an eight-byte double, 14 bytes in
    // all. Designs already stored rely on this layout.
    EXPECT_EQ(record.size(), 4u + 1 + 1 + 8);
    // All three settings are changed after writing, so the values checked below must come from the
    // record.
    kxSnapGrid::SetVisible(false);
    kxSnapGrid::SetSnapOn(false);
    kxSnapGrid::SetSpacing(9.0);
    readRecord(grid, record);
    EXPECT_TRUE(kxSnapGrid::IsVisible());
    EXPECT_TRUE(kxSnapGrid::IsSnapOn());
    EXPECT_DOUBLE_EQ(kxSnapGrid::GetSpacing(), 2.5);

    std::vector<uint8_t> newer = record;
    // The first byte is the low one of the version, so this turns 1 into 2 and leaves the rest of
    // the record valid.
    newer[0] = 2;
    try {
        readRecord(grid, newer);
        FAIL() << "a version 2 grid was read";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "kxSnapGrid::Serialize - wrong version");
    }
}

// Centres of the grid's crosses in the view's image.
std::vector<QPoint> gridCrosses(const kxCadImageView& view)
{
    const QColor marker = qColourOf(kxSnapGrid::kMarkerColour);
    std::vector<QPoint> centres;
    // Starts one pixel in and stops one short on every side, because each test also reads the four
    // neighbours.
    for (int y = 1; y + 1 < view.GetHeight(); ++y) {
        for (int x = 1; x + 1 < view.GetWidth(); ++x) {
            // Only the middle of a cross has the marker colour on itself and on all four sides;
            // pixels along an arm fail, so each cross is counted once.
            if (pixelAt(view, x, y) == marker && pixelAt(view, x - 1, y) == marker &&
                pixelAt(view, x + 1, y) == marker && pixelAt(view, x, y - 1) == marker &&
                pixelAt(view, x, y + 1) == marker) {
                centres.emplace_back(x, y);
            }
        }
    }
    return centres;
}

TEST_F(SnapTest, MarkersStayAboutTwentyFivePixelsApart)
{
    // The step is 25 pixels divided by the distance between grid points, rounded up: 25 / 2 = 12.5
    // gives 13. Points already 25 pixels apart need no thinning, and the last case shows the cap,
    // which keeps the step within an int.
    EXPECT_EQ(kxSnapGrid::MarkerStep(2.0, 1.0), 13) << "2 pixels apart: every 13th";
    EXPECT_EQ(kxSnapGrid::MarkerStep(5.0, 5.0), 1);
    EXPECT_EQ(kxSnapGrid::MarkerStep(1e-5, 1e-9), 1000000000);

    // Axes off-screen; spacing 1 at 2 pixels per unit.
    kxSnapGrid::SetSpacing(1.0);
    kxSnapGrid::SetVisible(true);
    // The view now covers x from 10 to 110 and y from 10 to 60. Multiples of 13 in these ranges
    // are 13 to 104, eight columns, and 13, 26, 39 and 52, four rows.
    view.SetViewState({10.0, 10.0}, 2.0);
    view.PaintAll();
    const std::vector<QPoint> crosses = gridCrosses(view);
    ASSERT_EQ(crosses.size(), 8u * 4u);
    std::set<int> xs;
    std::set<int> ys;
    for (const QPoint& p : crosses) {
        xs.insert(p.x());
        ys.insert(p.y());
    }
    ASSERT_EQ(xs.size(), 8u);
    ASSERT_EQ(ys.size(), 4u);
    for (auto it = std::next(xs.begin()); it != xs.end(); ++it) {
        // Thirteen units at 2 pixels each.
        EXPECT_EQ(*it - *std::prev(it), 26);
    }
    // Hidden or without a spacing the grid draws nothing.
    kxSnapGrid::SetVisible(false);
    // Settings show in the image only after a repaint, so each change is followed by one before
    // counting.
    view.PaintAll();
    EXPECT_TRUE(gridCrosses(view).empty());
    kxSnapGrid::SetVisible(true);
    kxSnapGrid::SetSpacing(0.0);
    view.PaintAll();
    EXPECT_TRUE(gridCrosses(view).empty());
    // A spacing far below a pixel neither hangs nor marks anything odd.
    kxSnapGrid::SetSpacing(1e-12);
    view.PaintAll();
    // Only an upper limit is checked, as markers this close together need not form separate
    // crosses.
    EXPECT_LE(gridCrosses(view).size(), 8u * 4u);
}

}  // namespace
