// The join and measure forms on their real windows over a design with a
// view: the counts before and after joining and the join as one step; the
// measure tool's points and spans shown with the units' formats.

#include <QLabel>

#include "cad/cad_object_group.h"
#include "cad/measure_tool.h"
#include "cad/shape_builders.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "shape_form_support.h"
#include "ui/join_form_widget.h"
#include "ui/measure_form_widget.h"

namespace {

// Drives two forms through a shared fixture: geometry is put in the design, a form is opened,
// controls are typed into or clicked, and labels, document and settings are read back. The join
// cases watch the counts follow the selection and the tolerance, then press the join button and
// look at the resulting object, the undo count and the stored tolerance. The measure cases send
// mouse events straight to the document's current tool, which opening the form has set, so the
// form must be open before any point is clicked.
constexpr int kJoin = IDC_OK.value;

class JoinFormTest : public DrawingFormTest {
protected:
    // Builds an open polyline through the points and selects it, on the given layer or, with null,
    // on the one layer() returns. The first AddLineTo only sets the start, so two points make one
    // span.
    kxCadObject* openLine(std::initializer_list<gePoint2> points, kxCadLayer* on = nullptr)
    {
        auto polyline = std::make_unique<kxCadPolyline>();
        for (const gePoint2& p : points) {
            polyline->AddLineTo(p);
        }
        // The unique_ptr gives up the polyline here because the layer takes a raw pointer; the
        // returned pointer is for looking, not for deleting.
        kxCadObject* object = polyline.release();
        (on != nullptr ? on : layer())->AddObject(object);
        select(object);
        return object;
    }
    JoinFormWidget* openJoin() { return open(std::make_unique<JoinFormWidget>(source()), IDD_JOIN_FORM.value); }
    // The order is closed before, open before, closed after, open after, so {"0", "2", "0", "1"}
    // reads as two open vectors becoming one open vector.
    QStringList counts()
    {
        return {text(IDC_JOIN_CLOSED_BEFORE.value), text(IDC_JOIN_OPEN_BEFORE.value),
                text(IDC_JOIN_CLOSED_AFTER.value), text(IDC_JOIN_OPEN_AFTER.value)};
    }
};

TEST_F(JoinFormTest, TwoJoinableOpenVectorsBecomeOneOnTheActiveLayerInOneStep)
{
    auto* other = new kxCadLayer("Other");
    doc->GetLayerManager().AddLayer(other, -1);
    // Taken before the join so that the result's layer can be compared with it; both lines lie on
    // the other layer, so a join that stayed with its parts would fail the check.
    kxCadLayer* active = layer();
    openLine({{0, 0}, {10, 0}}, other);
    openLine({{10, 0}, {10, 10}}, other);
    openJoin();
    EXPECT_EQ(counts(), (QStringList{"0", "2", "0", "1"}));
    ASSERT_TRUE(enabled(kJoin));
    click(kJoin);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects().front()->GetLayerId(), active->GetId());
    // Each line brings one span and they meet at (10, 0), so the joined vector has 1 + 1 = 2
    // spans.
    EXPECT_EQ(objects().front()->GetContour()->GetSpanCount(), 2);
    // The fallback passed here is 0.0, so reading 0.01 shows that the join stored its tolerance.
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("JoinVectors", "ToleranceInMM", 0.0), 0.01);
    // The lines were put straight on their layer without an undo step, so the one step counted is
    // the join, covering the new vector and the removal of both parts.
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
    doc->Undo();
    EXPECT_EQ(objects().size(), 2u) << "the parts are back";
}

// The four lines run end to end round a 10 by 10 square and the last ends at the first one's
// start, so four open vectors become one closed one.
TEST_F(JoinFormTest, FourLinesThatCloseShowOneClosedVectorAfter)
{
    openLine({{0, 0}, {10, 0}});
    openLine({{10, 0}, {10, 10}});
    openLine({{10, 10}, {0, 10}});
    openLine({{0, 10}, {0, 0}});
    openJoin();
    EXPECT_EQ(counts(), (QStringList{"0", "4", "1", "0"}));
    // A zero tolerance leaves nothing to work out: the four counts go blank instead of showing
    // zeros, and the button is disabled with them.
    type(IDC_JOIN_TOLERANCE.value, "0");
    EXPECT_EQ(counts(), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(enabled(kJoin));
}

TEST_F(JoinFormTest, ClosedVectorsOnlyKeepJoinDisabledAndGroupsLeaveTheSelection)
{
    kxCadObject* closed = add(CreateCadRectangle(5, 5, gePoint2(0, 0), 0.0));
    select(closed);
    // The group is empty and selected beside the rectangle; opening the form drops it from the
    // selection, and the counts then cover the rectangle alone.
    auto* group = new kxCadObjectGroup();
    layer()->AddObject(group);
    select(group);
    openJoin();
    EXPECT_FALSE(group->IsSelected());
    EXPECT_EQ(counts(), (QStringList{"1", "0", "1", "0"}));
    EXPECT_FALSE(enabled(kJoin));
}

TEST_F(JoinFormTest, AnInchJobKeepsTheToleranceInMillimetresInTheSettings)
{
    appServices().setMetric(false);
    JoinFormWidget* join = openJoin();
    // The default of 0.01 mm is shown in the job's units: 0.01 * 0.03937007874 is about 0.00039
    // inches.
    EXPECT_DOUBLE_EQ(join->GetTolerance(), 0.01 * 0.03937007874);
    openLine({{0, 0}, {1, 0}});
    openLine({{1, 0}, {1, 1}});
    type(IDC_JOIN_TOLERANCE.value, "0.001");
    click(kJoin);
    // The typed 0.001 inches is stored as 0.001 * 25.4 = 0.0254 mm, so the setting means the same
    // length in a metric job.
    EXPECT_NEAR(GetAppProfileDouble("JoinVectors", "ToleranceInMM", 0.0), 0.0254, 1e-12);
}

// --- Measure

class MeasureFormTest : public DrawingFormTest {
protected:
    uiMeasureFormWidget* openMeasure()
    {
        return open(std::make_unique<uiMeasureFormWidget>(source()), IDD_MEASURE_FORM.value);
    }
    // Null when the current tool is of another class, so a test that clicks before opening the
    // form would dereference null.
    kxMeasureTool* tool() { return dynamic_cast<kxMeasureTool*>(doc->GetCurrentTool()); }
    // The event carries both the pixel and the exact world point, so the coordinates need not
    // suffer from rounding to whole pixels.
    kxMouseEvent at(const gePoint2& world)
    {
        const QPoint pixel = view->WorldToPixelPoint(world);
        return {view.get(), 0, pixel.x(), pixel.y(), world};
    }
    void clickAt(const gePoint2& world)
    {
        tool()->OnLButtonDown(at(world));
        tool()->OnLButtonUp(at(world));
    }
    // Snapping is switched off first so that nearby geometry cannot pull the points away. The move
    // between the two clicks takes the cursor to the end point, as a real mouse would.
    void measure(const gePoint2& from, const gePoint2& to)
    {
        tool()->SetSnapToObjects(false);
        clickAt(from);
        tool()->OnMouseMove(at(to));
        clickAt(to);
    }
};

TEST_F(MeasureFormTest, TwoPointsShowDistanceAngleAndTheDistancesInMillimetres)
{
    kxCadObject* selected = add(CreateCadRectangle(1, 1, gePoint2(50, 50), 0.0));
    select(selected);
    openMeasure();
    EXPECT_TRUE(doc->GetSelection().IsEmpty()) << "the selection goes first";
    ASSERT_NE(tool(), nullptr);
    // A 3-4-5 triangle: the distance is 5 and the angle is atan(4 / 3), about 53.13 degrees, shown
    // as 53.1.
    measure({0, 0}, {3, 4});
    EXPECT_EQ(text(IDC_MEASURE_DISTANCE.value), "5.0 mm");
    EXPECT_EQ(text(IDC_MEASURE_X_DISTANCE.value), "3.0");
    EXPECT_EQ(text(IDC_MEASURE_Y_DISTANCE.value), "4.0");
    EXPECT_EQ(text(IDC_MEASURE_ANGLE.value), "53.1 degrees");
    EXPECT_EQ(text(IDC_MEASURE_FIRST_X.value), "0.0");
    EXPECT_EQ(text(IDC_MEASURE_CURSOR_Y.value), "4.0");
    // A second measurement starts afresh from its own first point. The length 1.41421 shows three
    // decimals, while the 5 above keeps just one.
    measure({0, 0}, {1, 1});
    EXPECT_EQ(text(IDC_MEASURE_DISTANCE.value), "1.414 mm");
}

TEST_F(MeasureFormTest, DirectionsRunFromMinusToPlus180)
{
    struct Case {
        gePoint2 to;
        const char* angle;
    };
    openMeasure();
    // One direction per case, measured one after another with the same tool: (-3, -4) lies in the
    // third quadrant and gives -126.9, not 233.1, and straight left gives 180.0, not -180.0.
    for (const Case& c : {Case{{-3, -4}, "-126.9 degrees"}, Case{{-3, 0}, "180.0 degrees"},
                          Case{{0, -2}, "-90.0 degrees"}, Case{{2, 0}, "0.0 degrees"}}) {
        measure({0, 0}, c.to);
        EXPECT_EQ(text(IDC_MEASURE_ANGLE.value), c.angle);
    }
}

TEST_F(MeasureFormTest, InAnInchJobLengthsTakeFourDecimalsAndTheInchText)
{
    appServices().setMetric(false);
    openMeasure();
    // The same diagonal that a metric job shows as 1.414 mm has four decimals here, 1.4142.
    measure({0, 0}, {1, 1});
    EXPECT_EQ(text(IDC_MEASURE_DISTANCE.value), "1.4142 inches");
}

TEST_F(MeasureFormTest, AnArcOfAnOpenVectorShowsItsCentreRadiusAndNoArea)
{
    auto arc = std::make_unique<kxCadPolyline>();
    arc->AddLineTo({0, 0});
    arc->AddArcTo({10, 0}, 1.0);  // a half circle below the chord, centre (5, 0)
    add(std::move(arc));
    uiMeasureFormWidget* measureForm = openMeasure();
    click(IDC_MEASURE_SPANS.value);
    EXPECT_EQ(tool()->GetMode(), kxMeasureSpans);
    // The lowest point of the arc, one radius of 5 straight below the centre (5, 0), so the click
    // lands on the curve and not on its chord.
    clickAt({5, -5});
    ASSERT_NE(tool()->GetPickedSpan(), nullptr);
    EXPECT_EQ(text(IDC_MEASURE_TYPE.value), "Arc");
    EXPECT_EQ(text(IDC_MEASURE_CENTRE_X.value), "5.0");
    EXPECT_EQ(text(IDC_MEASURE_CENTRE_Y.value), "0.0");
    EXPECT_EQ(text(IDC_MEASURE_RADIUS.value), "5.0 mm");
    EXPECT_EQ(text(IDC_MEASURE_AREA.value), "- Open Vector -");
    EXPECT_EQ(text(IDC_MEASURE_SPAN_COUNT.value), "1");
    EXPECT_FALSE(control<QWidget>(IDC_MEASURE_RADIUS.value)->isHidden());
    // A state of 1 marks the picture that belongs to the picked span, and the line's picture must
    // be 0 at the same time.
    EXPECT_EQ(measureForm->PictureState(IDC_MEASURE_ARC_PICTURE.value), 1);
    EXPECT_EQ(measureForm->PictureState(IDC_MEASURE_LINE_PICTURE.value), 0);

    // Going back to points must clear the span's texts and leave the tool waiting for a first
    // point, with no distance left over.
    click(IDC_MEASURE_POINTS.value);
    EXPECT_EQ(text(IDC_MEASURE_TYPE.value), "");
    EXPECT_EQ(text(IDC_MEASURE_AREA.value), "");
    EXPECT_EQ(text(IDC_MEASURE_DISTANCE.value), "");
    EXPECT_EQ(tool()->GetMode(), kxMeasureWaitingForFirst);
}

TEST_F(MeasureFormTest, ClosingTheFormReturnsToTheSelectTool)
{
    openMeasure();
    EXPECT_TRUE(doc->IsToolActive("kxMeasureTool"));
    // Destroying the form is what closes it here; the document must not be left with the measure
    // tool once its form is gone.
    form.reset();
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool"));
}

}  // namespace
