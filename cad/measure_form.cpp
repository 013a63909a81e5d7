/*
 * Turns the state of the measure tool into texts, pictures and visible control groups, and the
 * form's buttons into mode switches on that tool. Data arrives through OnMeasureChanged, which
 * reads the tool's mode and hands over to showPoints or showSpan; these take their figures from
 * the tool, and the form keeps none of them in a member. Control goes the other way when a radio
 * button calls SwitchMode. That call does not notify, so the click handlers empty and enable the
 * fields themselves. Construction makes the tool current and destruction selects the select tool,
 * so both need an active document to have an effect.
 */
#include "cad/measure_form.h"

#include <cmath>

#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "core/arc_span.h"
#include "core/geometry2d.h"
#include "core/number_text.h"
#include "core/span.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/string_table.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Expands to a braced list, which a range-for and the initializer_list parameter of emptyValues
// both accept. The range-for deduces one element type, so the entries must agree in type. Captions
// belong in POINT_LABELS instead, because emptyValues would wipe their text.
#define POINT_VALUES                                                                                        \
    {                                                                                                       \
        IDC_MEASURE_DISTANCE.value, IDC_MEASURE_ANGLE.value, IDC_MEASURE_X_DISTANCE.value,                  \
            IDC_MEASURE_Y_DISTANCE.value, IDC_MEASURE_FIRST_X.value, IDC_MEASURE_FIRST_Y.value,             \
            IDC_MEASURE_CURSOR_X.value, IDC_MEASURE_CURSOR_Y.value                                          \
    }
#define POINT_LABELS                                                                                        \
    {                                                                                                       \
        IDC_MEASURE_DISTANCE_LABEL.value, IDC_MEASURE_ANGLE_LABEL.value, IDC_MEASURE_X_DISTANCE_LABEL.value, \
            IDC_MEASURE_Y_DISTANCE_LABEL.value, IDC_MEASURE_FIRST_LABEL.value,                              \
            IDC_MEASURE_FIRST_X_LABEL.value, IDC_MEASURE_FIRST_Y_LABEL.value, IDC_MEASURE_CURSOR_LABEL.value, \
            IDC_MEASURE_CURSOR_X_LABEL.value, IDC_MEASURE_CURSOR_Y_LABEL.value                              \
    }
// Type, area, perimeter and span count are listed here but in none of the three groups below, so
// hideSpanGroups empties them and leaves them visible.
#define SPAN_VALUES                                                                                         \
    {                                                                                                       \
        IDC_MEASURE_TYPE.value, IDC_MEASURE_LENGTH.value, IDC_MEASURE_START_X.value,                        \
            IDC_MEASURE_START_Y.value, IDC_MEASURE_END_X.value, IDC_MEASURE_END_Y.value,                    \
            IDC_MEASURE_CENTRE_X.value, IDC_MEASURE_CENTRE_Y.value, IDC_MEASURE_RADIUS.value,               \
            IDC_MEASURE_AREA.value, IDC_MEASURE_PERIMETER.value, IDC_MEASURE_SPAN_COUNT.value               \
    }
#define SPAN_LABELS                                                                                         \
    {                                                                                                       \
        IDC_MEASURE_TYPE_LABEL.value, IDC_MEASURE_LENGTH_LABEL.value, IDC_MEASURE_START_LABEL.value,        \
            IDC_MEASURE_START_X_LABEL.value, IDC_MEASURE_START_Y_LABEL.value, IDC_MEASURE_END_LABEL.value,  \
            IDC_MEASURE_END_X_LABEL.value, IDC_MEASURE_END_Y_LABEL.value, IDC_MEASURE_CENTRE_LABEL.value,   \
            IDC_MEASURE_CENTRE_X_LABEL.value, IDC_MEASURE_CENTRE_Y_LABEL.value,                             \
            IDC_MEASURE_RADIUS_LABEL.value, IDC_MEASURE_VECTOR_HEADING.value, IDC_MEASURE_AREA_LABEL.value, \
            IDC_MEASURE_PERIMETER_LABEL.value, IDC_MEASURE_SPAN_COUNT_LABEL.value                           \
    }
// Hidden while no span is picked and shown for lines, arcs and Beziers alike; the centre and
// radius groups appear for arcs only.
#define LENGTH_GROUP                                                                                        \
    {                                                                                                       \
        IDC_MEASURE_LENGTH_LABEL.value, IDC_MEASURE_LENGTH.value, IDC_MEASURE_START_LABEL.value,            \
            IDC_MEASURE_START_X_LABEL.value, IDC_MEASURE_START_Y_LABEL.value, IDC_MEASURE_START_X.value,    \
            IDC_MEASURE_START_Y.value, IDC_MEASURE_END_LABEL.value, IDC_MEASURE_END_X_LABEL.value,          \
            IDC_MEASURE_END_Y_LABEL.value, IDC_MEASURE_END_X.value, IDC_MEASURE_END_Y.value                 \
    }
#define CENTRE_GROUP                                                                                        \
    {                                                                                                       \
        IDC_MEASURE_CENTRE_LABEL.value, IDC_MEASURE_CENTRE_X_LABEL.value, IDC_MEASURE_CENTRE_Y_LABEL.value, \
            IDC_MEASURE_CENTRE_X.value, IDC_MEASURE_CENTRE_Y.value                                          \
    }
#define RADIUS_GROUP {IDC_MEASURE_RADIUS_LABEL.value, IDC_MEASURE_RADIUS.value}
#define SPAN_PICTURES                                                                                       \
    {                                                                                                       \
        IDC_MEASURE_LINE_PICTURE.value, IDC_MEASURE_BEZIER_PICTURE.value, IDC_MEASURE_ARC_PICTURE.value,    \
            IDC_MEASURE_VECTOR_PICTURE.value                                                                \
    }

// The last digit shown stands for 0.001 mm or 0.0001 inch (0.00254 mm).
int lengthDecimals() { return appIsMetric() ? 3 : 4; }

}  // namespace

uiMeasureForm::uiMeasureForm(DocumentSource activeDocument) : kxDrawingFormBase(std::move(activeDocument))
{
    m_units = kxUnitsText();
    m_degrees = appString(IDS_DEGREES);
    m_line = appString(IDS_SPAN_LINE);
    m_arc = appString(IDS_SPAN_ARC);
    m_bezier = appString(IDS_SPAN_BEZIER);
    m_squareMm = appString(IDS_SQUARE_MM);
    m_squareInches = appString(IDS_SQUARE_INCHES);
    AddRadioGroup({IDC_MEASURE_POINTS.value, IDC_MEASURE_SPANS.value});
    // Without an active document the form is still built, but no tool is set. The view is
    // invalidated only if there was a selection to drop.
    if (kxDrawingDocument* document = ActiveDocument()) {
        if (!document->GetSelection().IsEmpty()) {
            document->ClearSelectionAndUpdate();
            document->InvalidateFirstView();
        }
        kxSetCurrentTool(document, "kxMeasureTool");
    }
}

uiMeasureForm::~uiMeasureForm()
{
    // The body runs before the base classes are destroyed, so ActiveDocument still works and this
    // object is still a linked monitor. The measure tool's Deactivate erases and clears without
    // notifying, so it sends no update to a form that is going away.
    if (kxDrawingDocument* document = ActiveDocument()) {
        document->SelectSelectTool(0, false);
    }
}

std::string uiMeasureForm::LengthText(double value, const std::string& units)
{
    return std::string(utFormatReal(value, 1, lengthDecimals(), 1)) + " " + units;
}

std::string uiMeasureForm::AngleText(double degrees, const std::string& degreesText)
{
    return std::string(utFormatReal(degrees, 1, 1, 1)) + " " + degreesText;
}

double uiMeasureForm::DirectionDegrees(const gePoint2& direction)
{
    double degrees = geAngleBetween(gePoint2(-1.0, 0.0), direction) * kDegreesPerRadian;
    // Folds the upper half turn onto negative angles: 270 becomes -90 and 180.5 becomes -179.5,
    // while exactly 180 stays as it is.
    if (degrees > 180.0) {
        degrees -= 360.0;
    }
    return degrees;
}

void uiMeasureForm::emptyValues(std::initializer_list<int> ids)
{
    for (int id : ids) {
        SetWindowText(id, std::string());
    }
}

void uiMeasureForm::hidePictures()
{
    for (int id : SPAN_PICTURES) {
        SetImageState(id, 0);
    }
}

void uiMeasureForm::hideSpanGroups()
{
    // The controls are enabled although the groups are hidden: this is the state of span mode with
    // nothing picked, and showSpan later only has to show the groups it needs.
    setSpanControls(true);
    emptyValues(SPAN_VALUES);
    for (int id : LENGTH_GROUP) {
        Show(id, false);
    }
    for (int id : CENTRE_GROUP) {
        Show(id, false);
    }
    for (int id : RADIUS_GROUP) {
        Show(id, false);
    }
}

void uiMeasureForm::setPointControls(bool enabled)
{
    for (int id : POINT_VALUES) {
        Enable(id, enabled);
    }
    for (int id : POINT_LABELS) {
        Enable(id, enabled);
    }
}

void uiMeasureForm::setSpanControls(bool enabled)
{
    for (int id : SPAN_VALUES) {
        Enable(id, enabled);
    }
    for (int id : SPAN_LABELS) {
        Enable(id, enabled);
    }
}

bool uiMeasureForm::OnInitDialog()
{
    CheckRadio({IDC_MEASURE_POINTS.value, IDC_MEASURE_SPANS.value}, 0);
    hidePictures();
    emptyValues(POINT_VALUES);
    emptyValues(SPAN_VALUES);
    hideSpanGroups();
    ControlsChanged();
    return true;
}

kxMeasureTool* uiMeasureForm::currentMeasureTool() const
{
    kxDrawingDocument* document = ActiveDocument();
    // Null when there is no document or another tool is current; the dynamic_cast also passes on a
    // null current tool as null.
    return document != nullptr ? dynamic_cast<kxMeasureTool*>(document->GetCurrentTool()) : nullptr;
}

void uiMeasureForm::OnPointsClicked()
{
    hidePictures();
    setSpanControls(false);
    emptyValues(SPAN_VALUES);
    setPointControls(true);
    emptyValues(POINT_VALUES);
    if (kxMeasureTool* tool = currentMeasureTool()) {
        // ActiveDocument cannot be null here, since the tool was found through it. If the tool is
        // already in point mode, SwitchMode does nothing and a first point already given is kept.
        tool->SwitchMode(true, ActiveDocument()->GetFirstView());
    }
    ControlsChanged();
}

void uiMeasureForm::OnSpansClicked()
{
    setPointControls(false);
    emptyValues(POINT_VALUES);
    hidePictures();
    hideSpanGroups();
    if (kxMeasureTool* tool = currentMeasureTool()) {
        tool->SwitchMode(false, ActiveDocument()->GetFirstView());
    }
    ControlsChanged();
}

void uiMeasureForm::OnClose()
{
    if (kxCadFrame* frame = kxFrame()) {
        // This call can destroy the form itself, so the next one goes through the local frame
        // pointer and no member is touched afterwards.
        frame->DestroyCurrentForm();
        frame->CreateDrawingToolbars();
    }
}

void uiMeasureForm::OnMeasureChanged(kxMeasureTool* tool)
{
    if (tool == nullptr) {
        return;
    }
    if (tool->GetMode() == kxMeasureSpans) {
        showSpan(tool);
    } else {
        showPoints(tool);
    }
    ControlsChanged();
}

void uiMeasureForm::showPoints(kxMeasureTool* tool)
{
    if (tool->GetMode() == kxMeasureWaitingForFirst) {
        // This mode covers two situations. Before any click the first point is unset, so old
        // values are emptied and only the cursor is shown. After the second click the tool is back
        // in this mode with the pair kept, so the distance and angle from the last move stay on
        // display while the cursor fields follow the mouse.
        if (tool->GetFirstPoint().IsUnset()) {
            emptyValues(POINT_VALUES);
        }
        SetWindowDouble(IDC_MEASURE_CURSOR_X.value, tool->GetCursorPoint().x);
        SetWindowDouble(IDC_MEASURE_CURSOR_Y.value, tool->GetCursorPoint().y);
        return;
    }
    const gePoint2& first = tool->GetFirstPoint();
    const gePoint2& current = tool->GetSecondPoint();
    // Right after the first click there is no second point yet. All fields are emptied, and the
    // first point is written further down, which is why that step must come after this one.
    if (current.IsUnset()) {
        emptyValues(POINT_VALUES);
    } else {
        SetWindowDouble(IDC_MEASURE_CURSOR_X.value, current.x);
        SetWindowDouble(IDC_MEASURE_CURSOR_Y.value, current.y);
        // From (10, 20) to (13, 16) d is (3, -4): the distance is 5 and the axis distances are
        // shown as 3 and 4. The sign is dropped only there; the angle is worked out from the
        // signed vector.
        const gePoint2 d = current - first;
        SetWindowText(IDC_MEASURE_DISTANCE.value, LengthText(d.Length(), m_units));
        SetWindowDouble(IDC_MEASURE_X_DISTANCE.value, std::fabs(d.x));
        SetWindowDouble(IDC_MEASURE_Y_DISTANCE.value, std::fabs(d.y));
        SetWindowText(IDC_MEASURE_ANGLE.value, AngleText(DirectionDegrees(d), m_degrees));
    }
    if (!first.IsUnset()) {
        SetWindowDouble(IDC_MEASURE_FIRST_X.value, first.x);
        SetWindowDouble(IDC_MEASURE_FIRST_Y.value, first.y);
    }
}

void uiMeasureForm::showSpan(kxMeasureTool* tool)
{
    const vdSpan* span = tool->GetPickedSpan();
    // A click that hit nothing also ends here, because the tool notifies after clearing the old
    // span.
    if (span == nullptr) {
        hidePictures();
        hideSpanGroups();
        return;
    }
    auto showGroups = [this](bool centre, bool radius) {
        for (int id : LENGTH_GROUP) {
            Show(id, true);
        }
        for (int id : CENTRE_GROUP) {
            Show(id, centre);
        }
        for (int id : RADIUS_GROUP) {
            Show(id, radius);
        }
    };
    auto showPicture = [this](int shown) {
        for (int id : SPAN_PICTURES) {
            // The conditional binds more loosely than ||, so this reads (shown or vector) ? 1 : 0:
            // the vector picture is on for any picked span, next to the one of its kind.
            SetImageState(id, id == shown || id == IDC_MEASURE_VECTOR_PICTURE.value ? 1 : 0);
        }
    };
    if (span->IsLineKind()) {
        showPicture(IDC_MEASURE_LINE_PICTURE.value);
        // The centre and radius fields may still hold an earlier arc's texts; hiding the groups
        // keeps them out of sight.
        showGroups(false, false);
        SetWindowText(IDC_MEASURE_TYPE.value, m_line);
    } else if (span->IsArcKind()) {
        showPicture(IDC_MEASURE_ARC_PICTURE.value);
        showGroups(true, true);
        SetWindowText(IDC_MEASURE_TYPE.value, m_arc);
        const gePoint2& centre = tool->GetArcCentre();
        SetWindowDouble(IDC_MEASURE_CENTRE_X.value, centre.x);
        SetWindowDouble(IDC_MEASURE_CENTRE_Y.value, centre.y);
        if (const auto* arc = dynamic_cast<const vdArcSpan*>(span)) {
            gePoint2 unused;
            // GetCentre returns the radius with a sign, so the absolute value is shown. Its output
            // point is ignored because the tool's stored centre was written above.
            SetWindowText(IDC_MEASURE_RADIUS.value, LengthText(std::fabs(arc->GetCentre(unused)), m_units));
        }
    } else if (span->type == vdSpanBezier) {
        showPicture(IDC_MEASURE_BEZIER_PICTURE.value);
        showGroups(false, false);
        SetWindowText(IDC_MEASURE_TYPE.value, m_bezier);
    }
    SetWindowDouble(IDC_MEASURE_START_X.value, span->start.x);
    SetWindowDouble(IDC_MEASURE_START_Y.value, span->start.y);
    SetWindowDouble(IDC_MEASURE_END_X.value, span->end.x);
    SetWindowDouble(IDC_MEASURE_END_Y.value, span->end.y);
    const kxMeasureContourFacts& facts = tool->GetContourFacts();
    // These three figures describe the whole contour, while the length below is that of the picked
    // span alone. An open contour gets a text in place of an area, but its perimeter field still
    // shows the length.
    if (facts.valid) {
        const bool metric = appIsMetric();
        if (facts.open) {
            SetWindowText(IDC_MEASURE_AREA.value, appString(IDS_OPEN_VECTOR));
        } else {
            SetWindowText(IDC_MEASURE_AREA.value, std::string(utFormatReal(facts.area, 1, metric ? 1 : 2, 1)) + " " +
                                                      (metric ? m_squareMm : m_squareInches));
        }
        SetWindowText(IDC_MEASURE_PERIMETER.value,
                      std::string(utFormatReal(facts.length, 1, metric ? 2 : 3, 1)) + " " + m_units);
        SetWindowText(IDC_MEASURE_SPAN_COUNT.value, std::to_string(facts.spanCount));
    }
    // The two tolerances are nearly the same real distance: 0.00004 inch is 0.001016 mm.
    const double tolerance = appIsMetric() ? 0.001 : 0.00004;
    SetWindowText(IDC_MEASURE_LENGTH.value, LengthText(span->GetLength(tolerance), m_units));
}

void uiMeasureForm::OnClicked(int id)
{
    if (id == IDC_MEASURE_POINTS.value) {
        OnPointsClicked();
    } else if (id == IDC_MEASURE_SPANS.value) {
        OnSpansClicked();
    } else if (id == IDC_FORM_CLOSE.value) {
        OnClose();
    }
}
