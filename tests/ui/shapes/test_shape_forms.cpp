// The rectangle, ellipse and circle forms on their real windows: values
// typed into their controls become shapes in the design, a selected shape
// is shown and edited in place under one undo step, and the settings are
// kept after a creation only.

#include <QRadioButton>

#include <cmath>

#include "cad/shape_recognition.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/matrix3.h"
#include "cad/shape_builders.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "platform/string_table.h"
#include "shape_form_support.h"
#include "ui/shape_form_widgets.h"

namespace {

// Runs the creation forms from typed values to finished contours. A test opens a form, fills its
// edits, picks an anchor or corner kind and presses Apply, then checks the object's bounds and
// contour kind, the undo count and the settings. With no usable selection the button creates a
// shape; with a recognised shape selected it replaces that shape and keeps its identity. Settings
// and selection are read when a form opens, so tests prepare both beforehand. The last cases swap
// the beep and command services for recording ones.
constexpr int kAnchorX = IDC_ANCHOR_X.value;
constexpr int kAnchorY = IDC_ANCHOR_Y.value;

class RectangleForm : public DrawingFormTest {
protected:
    // One widget class serves both shapes, and the flag must agree with the dialog: true goes with
    // the rectangle's window, false with the ellipse's, which has no corner radius control.
    RectangleEllipseFormWidget* openRectangle(bool rectangle = true)
    {
        return open(std::make_unique<RectangleEllipseFormWidget>(source(), rectangle),
                    rectangle ? IDD_RECTANGLE_FORM.value : IDD_ELLIPSE_FORM.value);
    }
};

struct CornerCase {
    const char* name;
    int cornerButton;
    // The radius in the settings before the form opens; its sign must not matter, as the corner
    // button decides the sign.
    double storedRadius;
    int anchorButton;
    // Where a 20 by 10 box must lie when the chosen anchor is at (0, 0).
    geBox2 bounds;
    // The expected signed radius: positive for external corners, negative for internal ones, zero
    // for square ones.
    double radius;
};

class RectangleCorners : public RectangleForm, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(RectangleCorners, TheCornerKindGivesTheSignAndTheAnchorPlacesTheBox)
{
    const CornerCase& c = GetParam();
    // The radius is not typed in this test, so it can reach the shape only through this setting,
    // which therefore has to be written before the form opens.
    WriteAppProfileDouble("CreateRectangle", "CornerRadius", c.storedRadius);
    openRectangle();
    type(IDC_WIDTH_EDIT.value, "20");
    type(IDC_HEIGHT_EDIT.value, "10");
    type(kAnchorX, "0");
    type(kAnchorY, "0");
    click(c.cornerButton);
    click(c.anchorButton);
    EXPECT_EQ(text(kApply), QString::fromStdString(appString(IDS_CREATE)));
    click(kApply);

    ASSERT_EQ(objects().size(), 1u);
    kxCadObject* made = objects().front();
    EXPECT_EQ(made->GetBounds(), c.bounds);
    // A value that no case expects, so a recogniser that left the radius unset would fail the
    // comparison below.
    double radius = 99.0;
    EXPECT_TRUE(IsRectangleContour(made->GetContour(), radius));
    EXPECT_DOUBLE_EQ(radius, c.radius);
    EXPECT_TRUE(doc->GetSelection().IsEmpty()) << "a new shape is not selected";
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 1);
}

// The bounds show which corner each button stands for: A is top left, since the box runs right and
// down from (0, 0) to (20, -10); B is top right, C bottom left and D bottom right. The pairs with
// a stored 3 and -3 show that external gives 3 and internal gives -3 from either sign. The lambda
// turns each name into the test's suffix, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, RectangleCorners,
    testing::Values(
        CornerCase{"SquareAboutTheCentre", IDC_CORNER_SQUARE.value, 3.0, IDC_ANCHOR_CENTRE.value,
                   geBox2({-10, -5}, {10, 5}), 0.0},
        CornerCase{"ExternalFromANegativeStoredRadius", IDC_CORNER_EXTERNAL.value, -3.0, IDC_ANCHOR_BUTTON_A.value,
                   geBox2({0, -10}, {20, 0}), 3.0},
        CornerCase{"ExternalTopRight", IDC_CORNER_EXTERNAL.value, 3.0, IDC_ANCHOR_BUTTON_B.value,
                   geBox2({-20, -10}, {0, 0}), 3.0},
        CornerCase{"InternalBottomRight", IDC_CORNER_INTERNAL.value, 3.0, IDC_ANCHOR_BUTTON_D.value,
                   geBox2({-20, 0}, {0, 10}), -3.0},
        CornerCase{"InternalFromANegativeStoredRadiusBottomLeft", IDC_CORNER_INTERNAL.value, -3.0,
                   IDC_ANCHOR_BUTTON_C.value, geBox2({0, 0}, {20, 10}), -3.0}),
    [](const testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

TEST_F(RectangleForm, AnEllipseAnchoredAtItsCentreOrLowerLeftCorner)
{
    struct Case {
        int anchorButton;
        // The contour starts at the ellipse's lowest point: (0, -5) for a centre at (0, 0), and
        // (10, 0) when the lower left corner is there and the centre is (10, 5).
        gePoint2 start;
    };
    for (const Case& c : {Case{IDC_ANCHOR_CENTRE.value, {0.0, -5.0}}, Case{IDC_ANCHOR_BUTTON_C.value, {10.0, 0.0}}}) {
        for (kxCadObject* object : objects()) {
            // Clears the shape of the previous pass so that the count of one below holds. The
            // object leaves its layer before it is deleted, so the layer keeps no pointer to freed
            // memory.
            doc->GetLayerManager().RemoveObject(object);
            delete object;
        }
        openRectangle(false);
        EXPECT_EQ(uiFindControl<QWidget>(form.get(), IDC_CORNER_RADIUS.value), nullptr) << "no corners on an ellipse";
        type(IDC_WIDTH_EDIT.value, "20");
        type(IDC_HEIGHT_EDIT.value, "10");
        type(kAnchorX, "0");
        type(kAnchorY, "0");
        click(c.anchorButton);
        click(kApply);
        ASSERT_EQ(objects().size(), 1u);
        const vdContour* contour = objects().front()->GetContour();
        ASSERT_TRUE(IsEllipseContour(contour));
        EXPECT_NEAR(contour->GetStartPoint().x, c.start.x, 1e-12);
        EXPECT_NEAR(contour->GetStartPoint().y, c.start.y, 1e-12);
        const geBox2 box = objects().front()->GetBounds();
        EXPECT_NEAR(box.Width(), 20.0, 1e-9);
        // The lowest point lies straight under the centre, so the start's x serves as the expected
        // centre x too.
        EXPECT_NEAR(box.Centre().x, c.start.x, 1e-9);
    }
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("CreateEllipse", "Width", 0.0), 20.0);
    EXPECT_TRUE(AppProfileIntExists("CreateEllipse", "AnchorIndex"));
    // The ellipse keeps the corner radius setting as it found it.
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("CreateEllipse", "CornerRadius", -1.0), 10.0);
}

TEST_F(RectangleForm, ATrapezoidIsShownAsARectangleAndApplyReplacesItByOneOfItsBounds)
{
    auto trapezoid = std::make_unique<kxCadPolyline>();
    // Five points give four spans: the first only sets the start and the last returns to it and
    // closes the outline.
    for (const gePoint2& p : {gePoint2(0, 0), gePoint2(10, 0), gePoint2(8, 5), gePoint2(2, 5), gePoint2(0, 0)}) {
        trapezoid->AddLineTo(p);
    }
    kxCadObject* old = add(std::move(trapezoid));
    // Id and layer are copied now because Apply replaces the object, after which the old pointer
    // should not be read.
    const GUID id = old->GetId();
    const GUID layerId = old->GetLayerId();
    select(old);
    openRectangle();
    EXPECT_EQ(text(kApply), QString::fromStdString(appString(IDS_APPLY)));
    EXPECT_EQ(text(IDC_WIDTH_EDIT.value), "10.0");
    EXPECT_EQ(text(IDC_HEIGHT_EDIT.value), "5.0");
    // The bounds run from (0, 0) to (10, 5), so their centre is at x = 5.
    EXPECT_EQ(text(kAnchorX), "5.0") << "the centre anchor of the bounds";
    click(IDC_CORNER_EXTERNAL.value);
    type(IDC_CORNER_RADIUS.value, "1");
    click(kApply);

    ASSERT_EQ(objects().size(), 1u);
    kxCadObject* made = objects().front();
    EXPECT_EQ(made->GetId(), id);
    EXPECT_EQ(made->GetLayerId(), layerId);
    // The new rectangle fills the old bounds exactly, even though the trapezoid's top side ran
    // only from x = 2 to x = 8.
    EXPECT_EQ(made->GetBounds(), geBox2({0, 0}, {10, 5}));
    double radius = 0.0;
    EXPECT_TRUE(IsRectangleContour(made->GetContour(), radius));
    EXPECT_DOUBLE_EQ(radius, 1.0);
    EXPECT_EQ(doc->GetSelection().GetHead(), made) << "the edited shape stays selected";
    // AnchorIndex is one of the settings a creation writes, so its absence shows that the edit
    // stored nothing.
    EXPECT_FALSE(AppProfileIntExists("CreateRectangle", "AnchorIndex")) << "an edit writes no settings";

    ASSERT_EQ(doc->GetUndoManager().GetUndoCount(), 1) << "one step";
    doc->Undo();
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects().front()->GetId(), id);
    // The replacement had rounded corners, with arcs besides its four sides, so four spans mean
    // that Undo brought the old contour back.
    EXPECT_EQ(objects().front()->GetContour()->GetSpanCount(), 4) << "the trapezoid is back";
}

TEST_F(RectangleForm, ApplyWithNothingChangedLeavesTheShapeUnselected)
{
    kxCadObject* old = add(CreateCadRectangle(10, 5, gePoint2(1, 2), 0.0));
    select(old);
    openRectangle();
    // Nothing was typed, so Apply must keep the very same object, add no undo step, empty the
    // selection and turn the button back to Create.
    click(kApply);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects().front(), old);
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
    EXPECT_EQ(doc->GetUndoManager().GetUndoCount(), 0);
    EXPECT_EQ(text(kApply), QString::fromStdString(appString(IDS_CREATE)));
}

TEST_F(RectangleForm, OpeningOverASelectionThatIsNoRecognisedShapeEmptiesIt)
{
    // Each of the two is a shape these forms can draw; it is the pair, selected together, that
    // cannot be shown as one shape, so the form empties the selection.
    kxCadObject* a = add(CreateCadRectangle(10, 5, gePoint2(1, 2), 0.0));
    kxCadObject* b = add(CreateCadEllipse(10, 5, gePoint2(20, 2)));
    select(a);
    select(b);
    openRectangle();
    EXPECT_TRUE(doc->GetSelection().IsEmpty());
    EXPECT_TRUE(doc->IsToolActive("kxDrawRectangleTool"));
    form.reset();
    EXPECT_TRUE(doc->IsToolActive("kxSelectTool")) << "the form's tool goes with it";
}

TEST_F(RectangleForm, ANonPositiveSizeDisablesCreate)
{
    openRectangle();
    // Only the width is typed here, so the button going off and on again follows the width alone;
    // the height the form starts with is already valid.
    type(IDC_WIDTH_EDIT.value, "0");
    EXPECT_FALSE(enabled(kApply));
    type(IDC_WIDTH_EDIT.value, "4");
    EXPECT_TRUE(enabled(kApply));
    click(IDC_CORNER_SQUARE.value);
    EXPECT_FALSE(enabled(IDC_CORNER_RADIUS.value)) << "square corners take no radius";
}

// --- Circle

class CircleForm : public DrawingFormTest {
protected:
    CCircleFormWidget* openCircle()
    {
        return open(std::make_unique<CCircleFormWidget>(source()), IDD_CIRCLE_FORM.value);
    }
};

TEST_F(CircleForm, AFreshStartShowsRadiusZeroAndADiameterOfTenMakesRadiusFive)
{
    // No radius has been stored yet, so the size starts at 0 and the button is disabled until a
    // positive size is typed.
    CCircleFormWidget* circle = openCircle();
    EXPECT_EQ(text(IDC_CIRCLE_SIZE.value), "0.0");
    EXPECT_FALSE(enabled(kApply));
    EXPECT_EQ(text(IDC_RADIUS_LABEL.value), "R:");
    // From here the same edit is read as a diameter; the label and the two pictures change with
    // it.
    click(IDC_USE_DIAMETER.value);
    EXPECT_EQ(text(IDC_RADIUS_LABEL.value), "D:");
    EXPECT_EQ(circle->PictureState(IDC_DIAMETER_PICTURE.value), 1);
    EXPECT_EQ(circle->PictureState(IDC_RADIUS_PICTURE.value), 0);
    type(IDC_CIRCLE_SIZE.value, "10");
    EXPECT_TRUE(enabled(kApply));
    click(kApply);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_NEAR(objects().front()->GetBounds().Width(), 10.0, 1e-9);
    EXPECT_TRUE(IsCircleContour(objects().front()->GetContour()));
    // The setting holds the radius whichever way the size was typed: a diameter of 10 is stored as
    // 5, and a separate flag remembers that diameters were in use.
    EXPECT_DOUBLE_EQ(GetAppProfileDouble("uiCircleForm", "Radius", 0.0), 5.0);
    EXPECT_EQ(GetAppProfileInt("uiCircleForm", "UseDiameter", 0), 1);
}

TEST_F(CircleForm, ANearCircleEllipseIsReplacedByFourArcsAboutTheSameCentre)
{
    // Width and height differ by 0.0005, near enough for the form to offer the ellipse for editing
    // as a circle.
    kxCadObject* old = add(CreateCadEllipse(10.0, 10.0005, gePoint2(3.0, 4.0)));
    // Bounds and id are copied before Apply, since the object they come from is about to be
    // replaced.
    const geBox2 before = old->GetBounds();
    const GUID id = old->GetId();
    select(old);
    openCircle();
    EXPECT_EQ(text(kApply), QString::fromStdString(appString(IDS_APPLY)));
    type(IDC_CIRCLE_SIZE.value, "6");
    click(kApply);
    ASSERT_EQ(objects().size(), 1u);
    kxCadObject* made = objects().front();
    EXPECT_TRUE(IsCircleContour(made->GetContour()));
    EXPECT_EQ(made->GetId(), id);
    // The centre was not touched: it is the old bounds' centre exactly.
    EXPECT_EQ(made->GetBounds().Centre(), before.Centre());
    // The size was typed as a radius, so 6 gives a width of 2 * 6 = 12.
    EXPECT_NEAR(made->GetBounds().Width(), 12.0, 1e-9);
}

TEST_F(CircleForm, AnEmptyEditBeepsAndCreatesNothing)
{
    // Declared before the scoped service that points to it, so it is destroyed after it and the
    // service is not left pointing at a dead object.
    CountingBeeps beeps;
    ScopedService<BeepService> beepService(&beeps);
    kxCadObject* old = add(CreateCadCircle(4.0, gePoint2(0, 0)));
    select(old);
    openCircle();
    // An empty centre is not taken as zero: Apply beeps once and the selected circle stays the
    // same object, neither moved nor replaced.
    type(IDC_CENTRE_X.value, "");
    click(kApply);
    ASSERT_EQ(beeps.beeps.size(), 1u);
    EXPECT_EQ(beeps.beeps.front(), std::make_pair(2000, 250));
    EXPECT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects().front(), old);
}

TEST_F(CircleForm, F4PostsTheSnappingOptionsAndStillReachesTheEdit)
{
    PostedCommands poster;
    ScopedService<CommandPoster> posterService(&poster);
    openCircle();
    QLineEdit* edit = control<QLineEdit>(IDC_CENTRE_X.value);
    // The key goes to an edit inside the form, so the form has to notice F4 while a child control
    // has the focus.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F4);
    ASSERT_EQ(poster.posted.size(), 1u);
    // Exactly one command is recorded, so one key press must not post it twice.
    EXPECT_EQ(poster.posted.front(), ID_SNAPPING_OPTIONS.value);
}

}  // namespace
