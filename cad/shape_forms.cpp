/*
 * Runs the panels that create a rectangle, ellipse or circle from typed values, or edit the one
 * that is selected. Values pass between edit fields and members through TakeValues and ShowValues,
 * and start from the stored settings. Each form is also a selection monitor: when the selection
 * changes, OnChanged loads a matching shape into the fields. Apply then either replaces that shape
 * through kxReplaceShape or adds a new one to the active layer with an undo state. Whether exactly
 * one matching object is selected makes that choice, and also sets the button's caption.
 */
#include "cad/shape_forms.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/drawing_document.h"
#include "cad/shape_builders.h"
#include "cad/shape_recognition.h"
#include "cad/vector_undo_states.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/beep.h"
#include "platform/string_table.h"

namespace {

// A drawing form starts with the select tool in its drawing mode and
// follows the design's selection.
void startDrawingForm(kxDrawingDocument* document, kxSelectionMonitor& monitor)
{
    if (document != nullptr) {
        document->SelectSelectTool(1, false);
        // From here on the form's OnChanged runs whenever the selection reports a change.
        monitor.Attach(&document->GetSelection());
    }
}

// It ends by giving the select tool back when one of its own drawing tools
// is still current, and stops following the selection.
void endDrawingForm(kxDrawingDocument* document, kxSelectionMonitor& monitor,
                    std::initializer_list<const char*> ownTools)
{
    const auto current = [document](const char* tool) { return document->IsToolActive(tool); };
    // The null test comes first because the lambda dereferences document.
    if (document != nullptr && std::any_of(ownTools.begin(), ownTools.end(), current)) {
        document->SelectSelectTool(0, false);
    }
    monitor.Detach();
}

constexpr int kAnchorXEdit = IDC_ANCHOR_X.value;
constexpr int kAnchorYEdit = IDC_ANCHOR_Y.value;
constexpr int kHeightUnits = IDC_HEIGHT_UNITS.value;
constexpr int kApply = IDC_OK.value;

// The drawing forms' anchor grid in its tab order: top-left, top-right,
// bottom-right, bottom-left, centre.
#define DRAW_ANCHORS                                                                                       \
    {                                                                                                      \
        IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_D.value,                   \
            IDC_ANCHOR_BUTTON_C.value, IDC_ANCHOR_CENTRE.value                                             \
    }
// CheckedRadio gives a position in this list and TakeValues stores it directly as m_cornerKind, so
// the order must agree with kxCornerSquare, kxCornerExternal and kxCornerInternal.
#define CORNER_KINDS {IDC_CORNER_SQUARE.value, IDC_CORNER_EXTERNAL.value, IDC_CORNER_INTERNAL.value}

// A value counts as changed beyond this (current units).
double editTolerance() { return appIsMetric() ? 0.001 : 0.0001; }

// The job's span tolerance (DefaultTolerance).
double defaultTolerance() { return appIsMetric() ? 0.001 : 0.00004; }

// Snapped to a multiple of tol, as the anchor test compares.
double snapToGrid(double value, double tol) { return std::trunc(value / tol + 0.5) * tol; }

// The beep of an empty or unusable entry.
void entryBeep() { utBeep(2000, 250); }

// Null for an empty or a multiple selection, so the forms edit one object at a time and otherwise
// create.
kxCadObject* soleSelected(kxDrawingDocument* document)
{
    if (document == nullptr || document->GetSelection().GetCount() != 1) {
        return nullptr;
    }
    return document->GetSelection().GetHead();
}

// Closes the drawing panel's form: the groups come back for an exclusive one.
void closeDrawingForm(bool exclusive)
{
    if (kxCadFrame* frame = kxFrame()) {
        frame->DestroyCurrentForm();
        if (exclusive) {
            frame->CreateDrawingToolbars();
        }
    }
}

// The active layer, shown when hidden.
kxCadLayer* visibleActiveLayer(kxDrawingDocument* document)
{
    kxCadLayer* layer = document->GetLayerManager().GetActiveLayer();
    // A shape added to a hidden layer would not be seen, so the layer is turned on first. The
    // result is null when there is no active layer.
    if (layer != nullptr && !layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    return layer;
}

}  // namespace

// Swaps old for made as one undoable step, keeping attributes, id and layer. On true, old has been
// deleted and the caller must drop its pointer; on false, old is untouched and made is freed.
bool kxReplaceShape(kxDrawingDocument* document, kxCadObject* old, std::unique_ptr<kxCadObject> made,
                    StringId textId)
{
    if (document == nullptr || old == nullptr || made == nullptr) {
        return false;
    }
    made->CopyAttributes(old);
    made->SetId(old->GetId());
    kxCadLayerManager& layers = document->GetLayerManager();
    // The layer is looked up while old still exists; the active layer stands in if its own layer
    // is not found.
    kxCadLayer* layer = layers.FindLayer(old->GetLayerId());
    if (layer == nullptr) {
        layer = layers.GetActiveLayer();
    }
    if (layer == nullptr) {
        return false;
    }
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    // Groups the delete and create states, so that a single undo brings the old shape back.
    umUndoBatch batch(*document, textId);
    // Recorded before the object is taken out and deleted, since the state is built from it.
    document->AddUndoState(std::make_unique<umVectorDeleteState>(textId, old));
    // Taken out of the selection and the layers before the delete, so neither keeps a dangling
    // pointer. The quiet flag holds back OnChanged, which would make a form reload in the middle
    // of the swap.
    document->GetSelection().RemoveObject(old, true);
    layers.RemoveObject(old);
    delete old;
    kxCadObject* added = made.release();
    layer->AddObject(added);
    document->AddUndoState(std::make_unique<umVectorCreateState>(textId, added));
    batch.Close();
    // This sends OnChanged, so a form that follows the selection reloads its fields from the new
    // shape.
    document->GetSelection().AddHead(added);
    document->InvalidateFirstView();
    return true;
}

// --- RectangleEllipseForm ------------------------------------------------------------------

RectangleEllipseForm::RectangleEllipseForm(DocumentSource activeDocument, bool rectangle)
    : kxDrawingFormBase(std::move(activeDocument)), m_rectangle(rectangle)
{
    // Set before LoadSettings, which passes the current value as the default. With nothing stored,
    // a metric job starts at 10 and an inch job at 0.25.
    m_cornerRadius = appIsMetric() ? 10.0 : 0.25;
    AddRadioGroup(DRAW_ANCHORS);
    AddRadioGroup(CORNER_KINDS);
    LoadSettings();
    startDrawingForm(ActiveDocument(), *this);
    ShowValues();
}

RectangleEllipseForm::~RectangleEllipseForm()
{
    endDrawingForm(ActiveDocument(), *this, {"kxDrawRectangleTool", "kxDrawEllipseTool"});
}

// Separate sections let the rectangle and the ellipse panel each remember their own last values.
const char* RectangleEllipseForm::SettingsSection() const
{
    return m_rectangle ? "CreateRectangle" : "CreateEllipse";
}

void RectangleEllipseForm::LoadSettings()
{
    const char* section = SettingsSection();
    // Each member's present value serves as the default, so a missing key changes nothing. The
    // corner kind is not among the stored values.
    m_anchorIndex = GetAppProfileInt(section, "AnchorIndex", m_anchorIndex);
    m_anchorX = GetAppProfileDouble(section, "AnchorXPos", m_anchorX);
    m_anchorY = GetAppProfileDouble(section, "AnchorYPos", m_anchorY);
    m_width = GetAppProfileDouble(section, "Width", m_width);
    m_height = GetAppProfileDouble(section, "Height", m_height);
    // The ellipse keeps the radius too, so stored settings stay as they are.
    m_cornerRadius = GetAppProfileDouble(section, "CornerRadius", m_cornerRadius);
}

// OnApply calls this after it has added a new shape, not after editing a selected one, so edits
// leave the stored defaults alone.
void RectangleEllipseForm::SaveSettings() const
{
    const char* section = SettingsSection();
    WriteAppProfileInt(section, "AnchorIndex", m_anchorIndex);
    WriteAppProfileDouble(section, "AnchorXPos", m_anchorX);
    WriteAppProfileDouble(section, "AnchorYPos", m_anchorY);
    WriteAppProfileDouble(section, "Width", m_width);
    WriteAppProfileDouble(section, "Height", m_height);
    WriteAppProfileDouble(section, "CornerRadius", m_cornerRadius);
}

// Copies the controls into the members without checking the sizes; OnApply does that before
// calling. If no anchor button is checked the previous index stays, while a missing corner choice
// becomes square.
void RectangleEllipseForm::TakeValues()
{
    const int anchor = CheckedRadio(DRAW_ANCHORS);
    if (anchor >= 0) {
        m_anchorIndex = anchor;
    }
    m_anchorX = GetWindowDouble(kAnchorXEdit);
    m_anchorY = GetWindowDouble(kAnchorYEdit);
    m_width = GetWindowDouble(IDC_WIDTH_EDIT.value);
    m_height = GetWindowDouble(IDC_HEIGHT_EDIT.value);
    if (m_rectangle) {
        const int kind = CheckedRadio(CORNER_KINDS);
        m_cornerKind = kind < 0 ? kxCornerSquare : kind;
        m_cornerRadius = GetWindowDouble(IDC_CORNER_RADIUS.value);
    }
}

void RectangleEllipseForm::ShowValues()
{
    CheckRadio(DRAW_ANCHORS, m_anchorIndex);
    SetWindowDouble(kAnchorXEdit, m_anchorX);
    SetWindowDouble(kAnchorYEdit, m_anchorY);
    SetWindowDouble(IDC_WIDTH_EDIT.value, m_width);
    SetWindowDouble(IDC_HEIGHT_EDIT.value, m_height);
    if (m_rectangle) {
        CheckRadio(CORNER_KINDS, m_cornerKind);
        SetWindowDouble(IDC_CORNER_RADIUS.value, m_cornerRadius);
    }
}

// The index is the position in DRAW_ANCHORS. For a box from (0, 0) to (100, 50), index 1 gives
// (100, 50) and index 4 gives (50, 25). Callers test the result with IsUnset, since a stored index
// may lie outside the list.
gePoint2 RectangleEllipseForm::GetAnchorPoint(const geBox2& box) const
{
    switch (m_anchorIndex) {
    case 0: return {box.minX, box.maxY};
    case 1: return {box.maxX, box.maxY};
    case 2: return {box.maxX, box.minY};
    case 3: return {box.minX, box.minY};
    case 4: return box.Centre();
    default: return gePoint2();
    }
}

// The inverse of GetAnchorPoint: finds the lower-left corner that puts the anchor where the user
// asked. Anchor (100, 50) with index 1 and size 100 by 50 gives (0, 0). The anchor point therefore
// stays fixed when the size changes.
gePoint2 RectangleEllipseForm::GetCornerFromAnchor(double width, double height) const
{
    const double x = m_anchorX;
    const double y = m_anchorY;
    switch (m_anchorIndex) {
    case 0: return {x, y - height};
    case 1: return {x - width, y - height};
    case 2: return {x - width, y};
    case 3: return {x, y};
    case 4: return {x - width / 2.0, y - height / 2.0};
    default: return {0.0, 0.0};
    }
}

// Turns the corner choice into the sign CreateCadRectangle expects: 5 becomes 5 for external
// corners and -5 for internal ones, whatever sign was typed. The choice is read from the buttons
// but the amount from m_cornerRadius, so TakeValues must have run first.
double RectangleEllipseForm::GetSignedCornerRadius()
{
    if (!m_rectangle) {
        return 0.0;
    }
    int kind = kxCornerInternal;
    if (IsChecked(IDC_CORNER_SQUARE.value)) {
        kind = kxCornerSquare;
    } else if (IsChecked(IDC_CORNER_EXTERNAL.value)) {
        kind = kxCornerExternal;
    }
    switch (kind) {
    case kxCornerSquare: return 0.0;
    case kxCornerExternal: return std::fabs(m_cornerRadius);
    default: return -std::fabs(m_cornerRadius);
    }
}

// Loads a shape's measurements into the members and controls. The current anchor index decides
// which point of the box is shown, and an empty box changes nothing.
void RectangleEllipseForm::SetFromBox(const geBox2& box, double signedRadius)
{
    if (box.IsEmpty()) {
        return;
    }
    m_width = box.Width();
    m_height = box.Height();
    const gePoint2 anchor = GetAnchorPoint(box);
    if (!anchor.IsUnset()) {
        m_anchorX = anchor.x;
        m_anchorY = anchor.y;
    }
    if (signedRadius != 0.0) {
        m_cornerRadius = std::fabs(signedRadius);
        m_cornerKind = signedRadius > 0.0 ? kxCornerExternal : kxCornerInternal;
    } else {
        // The radius keeps its last value, ready for when the user turns rounding on again.
        m_cornerKind = kxCornerSquare;
    }
    ShowValues();
    UpdateControls();
    ControlsChanged();
}

void RectangleEllipseForm::SetAnchorPoint(const gePoint2& point)
{
    if (point.IsUnset()) {
        return;
    }
    m_anchorX = point.x;
    m_anchorY = point.y;
    // Writes just the two position fields, so a size that was typed but not applied yet is not
    // overwritten.
    SetWindowDouble(kAnchorXEdit, m_anchorX);
    SetWindowDouble(kAnchorYEdit, m_anchorY);
    ControlsChanged();
}

// Accepts the kind of shape this panel makes: an ellipse does not match in the rectangle panel,
// nor the reverse. The radius comes back signed for a rectangle and 0 for an ellipse.
bool RectangleEllipseForm::MatchSelectedShape(kxCadObject* object, double& radius)
{
    radius = 0.0;
    const vdContour* contour = object != nullptr ? object->GetContour() : nullptr;
    if (contour == nullptr || contour->IsEmpty()) {
        return false;
    }
    return m_rectangle ? IsRectangleContour(contour, radius) : IsEllipseContour(contour);
}

// Fills box when exactly one matching object with non-empty bounds is selected. OnApply uses the
// answer to choose between editing and creating, UpdateControls to pick the caption.
bool RectangleEllipseForm::GetSelectedShape(geBox2& box, double& radius)
{
    radius = 0.0;
    kxCadObject* object = soleSelected(ActiveDocument());
    if (object == nullptr || !MatchSelectedShape(object, radius)) {
        return false;
    }
    const geBox2& bounds = object->GetBounds();
    if (bounds.IsEmpty()) {
        return false;
    }
    box = bounds;
    return true;
}

bool RectangleEllipseForm::IsAnchorMoved(const geBox2& box, double tolerance) const
{
    if (box.IsEmpty() || tolerance <= 0.0) {
        return true;
    }
    const gePoint2 anchor = GetAnchorPoint(box);
    if (anchor.IsUnset()) {
        return false;
    }
    // The slack of two steps absorbs rounding in the displayed value. With tolerance 0.001, a box
    // edge at 10.0004 snaps to 10; an entry of 10.001 counts as unmoved and 10.003 as moved.
    return std::fabs(snapToGrid(anchor.x, tolerance) - m_anchorX) > 2.0 * tolerance ||
           std::fabs(snapToGrid(anchor.y, tolerance) - m_anchorY) > 2.0 * tolerance;
}

void RectangleEllipseForm::OnApply()
{
    // Sizes are read straight from the fields, so a zero or negative entry disables the button
    // before any member is changed.
    const double width = GetWindowDouble(IDC_WIDTH_EDIT.value);
    const double height = GetWindowDouble(IDC_HEIGHT_EDIT.value);
    const bool usable = width > 0.0 && height > 0.0;
    Enable(kApply, usable);
    if (!usable) {
        ControlsChanged();
        return;
    }
    TakeValues();
    // Writes the values back, so the fields show what is actually being used.
    ShowValues();
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        ControlsChanged();
        return;
    }
    geBox2 box;
    double radius = 0.0;
    // A matching selection is edited in place of creating a second shape on top of it.
    if (GetSelectedShape(box, radius)) {
        EditSelectedShape(box, radius);
        ControlsChanged();
        return;
    }
    kxCadLayer* layer = visibleActiveLayer(document);
    const gePoint2 corner = GetCornerFromAnchor(m_width, m_height);
    std::unique_ptr<kxCadObject> shape;
    if (m_rectangle) {
        shape = CreateCadRectangle(m_width, m_height, corner, GetSignedCornerRadius());
    } else {
        shape = CreateCadEllipse(m_width, m_height, corner);
    }
    // The builder may refuse the size, or there may be no active layer; either way nothing is
    // added and the settings are not saved.
    if (shape == nullptr || layer == nullptr) {
        ControlsChanged();
        return;
    }
    // The layer holds the shape from here on; the plain pointer is needed again for the undo
    // state.
    kxCadObject* added = shape.release();
    layer->AddObject(added);
    document->AddUndoState(
        std::make_unique<umVectorCreateState>(m_rectangle ? IDS_UNDO_CREATE_RECTANGLE : IDS_UNDO_CREATE_ELLIPSE, added));
    SaveSettings();
    kxUpdateSelectionPane();
    document->InvalidateFirstView();
    ControlsChanged();
}

// Replaces the selected shape if an entry differs from it by more than the tolerance. The box and
// radius describe the shape as it was before the edit.
void RectangleEllipseForm::EditSelectedShape(const geBox2& box, double radius)
{
    TakeValues();
    kxDrawingDocument* document = ActiveDocument();
    // Fetched before the selection is cleared below, because soleSelected depends on it.
    kxCadObject* old = soleSelected(document);
    if (box.IsEmpty() || old == nullptr) {
        return;
    }
    document->ClearSelectionAndUpdate();
    const double tol = editTolerance();
    const bool widthChanged = std::fabs(m_width - box.Width()) > tol;
    const bool heightChanged = std::fabs(m_height - box.Height()) > tol;
    const bool anchorMoved = IsAnchorMoved(box, tol);
    // For an ellipse both radii are 0, so this is false there.
    const bool cornerChanged = std::fabs(GetSignedCornerRadius() - radius) > tol;
    if (!widthChanged && !heightChanged && !anchorMoved && !cornerChanged) {
        return;
    }
    // Unchanged sizes come from the shape itself and not from the rounded text. A width of
    // 33.33333 shown as 33.333 differs by 0.00033, within 0.001, so 33.33333 is kept.
    const double width = widthChanged ? m_width : box.Width();
    const double height = heightChanged ? m_height : box.Height();
    const gePoint2 corner = GetCornerFromAnchor(width, height);
    std::unique_ptr<kxCadObject> shape;
    if (m_rectangle) {
        shape = CreateCadRectangle(width, height, corner, GetSignedCornerRadius());
    } else {
        shape = CreateCadEllipse(width, height, corner);
    }
    // The builder refused the values; the old object is still in its layer, unchanged.
    if (shape == nullptr) {
        return;
    }
    kxReplaceShape(document, old, std::move(shape), IDS_UNDO_EDIT_SHAPE);
}

// Called by the selection. When no matching shape is selected the fields keep their values for the
// next new shape, but the button caption and states are still brought up to date.
void RectangleEllipseForm::OnChanged()
{
    geBox2 box;
    double radius = 0.0;
    if (GetSelectedShape(box, radius)) {
        SetFromBox(box, radius);
    }
    UpdateControls();
    kxUpdateSelectionPane();
    ControlsChanged();
}

// Takes the new anchor index, then reloads a selected shape so the position fields show its new
// anchor point: for a box from (0, 0) to (100, 50), going from bottom-left to top-right turns 0, 0
// into 100, 50. With nothing selected the typed position stays and now refers to the other anchor.
void RectangleEllipseForm::OnAnchorClicked()
{
    TakeValues();
    geBox2 box;
    double radius = 0.0;
    if (GetSelectedShape(box, radius)) {
        SetFromBox(box, radius);
    }
}

// Reads the fields and not the members, which do not follow the typing until TakeValues runs.
void RectangleEllipseForm::OnSizeChanged()
{
    Enable(kApply, GetWindowDouble(IDC_WIDTH_EDIT.value) > 0.0 && GetWindowDouble(IDC_HEIGHT_EDIT.value) > 0.0);
}

// Brings enabled states, corner pictures and the button caption in line with the members and the
// selection. It writes no values into the edit fields.
bool RectangleEllipseForm::UpdateControls()
{
    if (m_rectangle) {
        const bool rounded = m_cornerKind != kxCornerSquare;
        for (int id : {IDC_RADIUS_LABEL.value, IDC_CORNER_RADIUS.value, IDC_CORNER_RADIUS_UNITS.value}) {
            Enable(id, rounded);
        }
        SetImageState(IDC_SQUARE_CORNER_PICTURE.value, m_cornerKind == kxCornerSquare ? 1 : 0);
        SetImageState(IDC_EXTERNAL_CORNER_PICTURE.value, m_cornerKind == kxCornerExternal ? 1 : 0);
        SetImageState(IDC_INTERNAL_CORNER_PICTURE.value, m_cornerKind == kxCornerInternal ? 1 : 0);
    }
    for (int id : DRAW_ANCHORS) {
        Enable(id, true);
    }
    for (int id : {IDC_ANCHOR_HEADING.value, IDC_ANCHOR_X_LABEL.value, kAnchorXEdit, IDC_ANCHOR_Y_LABEL.value,
                   kAnchorYEdit, IDC_SIZE_HEADING.value, IDC_WIDTH_CAPTION.value, IDC_WIDTH_EDIT.value,
                   IDC_WIDTH_UNITS.value, IDC_HEIGHT_CAPTION.value, IDC_HEIGHT_EDIT.value, kHeightUnits, kApply,
                   IDC_FORM_CLOSE.value}) {
        Enable(id, true);
    }
    geBox2 box;
    double radius = 0.0;
    SetWindowText(kApply, appString(GetSelectedShape(box, radius) ? IDS_APPLY : IDS_CREATE));
    // Must come after the loop above, which enables the button regardless of the size.
    Enable(kApply, m_width > 0.0 && m_height > 0.0);
    return true;
}

bool RectangleEllipseForm::OnInitDialog()
{
    const std::string units = kxUnitsText();
    SetWindowText(IDC_WIDTH_UNITS.value, units);
    SetWindowText(kHeightUnits, units);
    if (m_rectangle) {
        SetWindowText(IDC_CORNER_RADIUS_UNITS.value, units);
    }
    UpdateControls();
    if (kxDrawingDocument* document = ActiveDocument()) {
        kxSetCurrentTool(document, m_rectangle ? "kxDrawRectangleTool" : "kxDrawEllipseTool");
        // A selection made before the panel opened is either loaded into the fields or, if it does
        // not match, cleared, so that the panel starts out creating.
        if (!document->GetSelection().IsEmpty()) {
            geBox2 box;
            double radius = 0.0;
            if (GetSelectedShape(box, radius)) {
                OnChanged();
            } else {
                document->ClearSelectionAndUpdate();
                document->InvalidateFirstView();
                kxUpdateSelectionPane();
            }
        }
    }
    ControlsChanged();
    return true;
}

void RectangleEllipseForm::OnClose()
{
    // This flag and the document are read before the form is closed, so that nothing after
    // closeDrawingForm uses the form's members.
    const bool exclusive = IsExclusiveForm();
    kxDrawingDocument* document = ActiveDocument();
    closeDrawingForm(exclusive);
    if (document != nullptr) {
        document->SelectSelectTool(0, false);
    }
}

void RectangleEllipseForm::OnEditChanged(int id)
{
    // The size decides whether Apply is possible; the other fields are not read until their values
    // are taken.
    if (id == IDC_WIDTH_EDIT.value || id == IDC_HEIGHT_EDIT.value) {
        OnSizeChanged();
    }
}

void RectangleEllipseForm::OnClicked(int id)
{
    if (id == kApply) {
        OnApply();
    } else if (id == IDC_FORM_CLOSE.value) {
        OnClose();
    } else if (id == IDC_CORNER_SQUARE.value || id == IDC_CORNER_EXTERNAL.value || id == IDC_CORNER_INTERNAL.value) {
        // Updates m_cornerKind first, because UpdateControls enables the radius field and picks
        // the picture from it.
        TakeValues();
        UpdateControls();
    } else {
        for (int anchor : DRAW_ANCHORS) {
            if (id == anchor) {
                OnAnchorClicked();
            }
        }
    }
}

// --- CCircleForm -----------------------------------------------------------------------------

namespace {
constexpr const char* kCircleSection = "uiCircleForm";
}

// The choice lives in the session state and not in the form, so it outlasts the panel and is
// shared by its instances. Returned by reference so callers can assign to it; 1 means diameter, 0
// radius.
int& CCircleForm::UseDiameter()
{
    return sessionState().forms.circleUseDiameter;
}

// Gives other code access to the same settings section that the circle panel loads from and saves
// to.
double GetCircleFormSetting(const char* key, double defaultValue)
{
    return GetAppProfileDouble(kCircleSection, key, defaultValue);
}

void WriteCircleFormSetting(const char* key, double value) { WriteAppProfileDouble(kCircleSection, key, value); }

CCircleForm::CCircleForm(DocumentSource activeDocument) : kxDrawingFormBase(std::move(activeDocument))
{
    // Radius comes before diameter, matching the 0 and 1 that ShowValues passes to CheckRadio.
    AddRadioGroup({IDC_USE_RADIUS.value, IDC_USE_DIAMETER.value});
    LoadSettings();
    startDrawingForm(ActiveDocument(), *this);
    ShowValues();
}

CCircleForm::~CCircleForm()
{
    // The select tool comes back if the circle tool is still current; another tool the user has
    // picked since is left alone.
    endDrawingForm(ActiveDocument(), *this, {"kxDrawCircleTool"});
}

void CCircleForm::LoadSettings()
{
    UseDiameter() = GetAppProfileInt(kCircleSection, "UseDiameter", UseDiameter());
    m_centreX = GetAppProfileDouble(kCircleSection, "CentreXPos", m_centreX);
    m_centreY = GetAppProfileDouble(kCircleSection, "CentreYPos", m_centreY);
    // Stored as a radius even while the panel displays diameters, so changing the mode does not
    // alter its meaning.
    m_radius = GetAppProfileDouble(kCircleSection, "Radius", m_radius);
}

void CCircleForm::SaveSettings() const
{
    WriteAppProfileInt(kCircleSection, "UseDiameter", UseDiameter());
    WriteAppProfileDouble(kCircleSection, "CentreXPos", m_centreX);
    WriteAppProfileDouble(kCircleSection, "CentreYPos", m_centreY);
    WriteAppProfileDouble(kCircleSection, "Radius", m_radius);
}

void CCircleForm::showPictures()
{
    SetImageState(IDC_DIAMETER_PICTURE.value, UseDiameter() == 1 ? 1 : 0);
    SetImageState(IDC_RADIUS_PICTURE.value, UseDiameter() == 0 ? 1 : 0);
}

void CCircleForm::TakeValues()
{
    // Taken before the size, since it decides how the number is read: 50 in diameter mode gives a
    // radius of 25.
    UseDiameter() = IsChecked(IDC_USE_DIAMETER.value) ? 1 : 0;
    m_centreX = GetWindowDouble(IDC_CENTRE_X.value);
    m_centreY = GetWindowDouble(IDC_CENTRE_Y.value);
    m_radius = GetWindowDouble(IDC_CIRCLE_SIZE.value);
    if (UseDiameter() == 1) {
        m_radius /= 2.0;
    }
    showPictures();
}

void CCircleForm::ShowValues()
{
    CheckRadio({IDC_USE_RADIUS.value, IDC_USE_DIAMETER.value}, UseDiameter() == 1 ? 1 : 0);
    SetWindowDouble(IDC_CENTRE_X.value, m_centreX);
    SetWindowDouble(IDC_CENTRE_Y.value, m_centreY);
    // Reverses the halving in TakeValues: a radius of 25 is shown as 50 in diameter mode.
    SetWindowDouble(IDC_CIRCLE_SIZE.value, UseDiameter() == 1 ? 2.0 * m_radius : m_radius);
    showPictures();
}

// Rewrites the size and its label after a change of mode. The circle stays the same; just the
// displayed number changes.
void CCircleForm::UpdateSizeText()
{
    if (m_radius >= 0.0) {
        SetWindowDouble(IDC_CIRCLE_SIZE.value, UseDiameter() == 1 ? 2.0 * m_radius : m_radius);
    } else {
        // A negative radius has no usable display, so the field is left blank, which
        // CreateOrUpdateCircle answers with a beep.
        SetWindowText(IDC_CIRCLE_SIZE.value, std::string());
    }
    // The button captions are read once and kept for later calls.
    if (m_radiusCaption.empty()) {
        m_radiusCaption = WindowText(IDC_USE_RADIUS.value);
    }
    if (m_diameterCaption.empty()) {
        m_diameterCaption = WindowText(IDC_USE_DIAMETER.value);
    }
    const std::string& caption = UseDiameter() == 1 ? m_diameterCaption : m_radiusCaption;
    // The label is the first character of the chosen caption and a colon, so a caption of "Radius"
    // gives "R:". An empty caption leaves just the colon.
    SetWindowText(IDC_RADIUS_LABEL.value, caption.empty() ? std::string(":") : caption.substr(0, 1) + ":");
}

// Also accepts an ellipse whose width and height agree within the job's tolerance: in a metric job
// 50 by 50.0005 passes and 50 by 50.002 does not.
bool CCircleForm::IsCircleObject(kxCadObject* object)
{
    vdContour* contour = object != nullptr ? object->GetContour() : nullptr;
    if (contour == nullptr || contour->IsEmpty()) {
        return false;
    }
    if (IsCircleContour(contour)) {
        return true;
    }
    if (!IsEllipseContour(contour)) {
        return false;
    }
    const geBox2& bounds = contour->GetBounds();
    return std::fabs(bounds.Width() - bounds.Height()) < defaultTolerance();
}

// Returns the square inscribed in the circle, not its bounds. The corners of that square lie on
// the circle, which is the form SetCircleFromPoints and EditSelectedCircle expect.
bool CCircleForm::GetSelectedCircle(geBox2& box)
{
    kxCadObject* object = soleSelected(ActiveDocument());
    if (object == nullptr || !IsCircleObject(object)) {
        return false;
    }
    const geBox2& bounds = object->GetBounds();
    if (bounds.IsEmpty()) {
        return false;
    }
    const gePoint2 centre = bounds.Centre();
    const double r = bounds.Width() / 2.0;
    // The factor is the cosine of 45 degrees. A radius of 10 gives half sides of 7.071, a side of
    // 14.142 and a diagonal of 20, which is the diameter again.
    const gePoint2 half(r * 0.7071067811865476, r * 0.7071067811865476);
    box = geBox2(centre - half, centre + half);
    return true;
}

// Treats the box corners as opposite points on the circle, so half the diagonal is the radius.
// Passing plain bounds would give a radius too large by a factor of 1.414.
void CCircleForm::SetCircleFromPoints(const geBox2& box)
{
    if (box.IsEmpty()) {
        return;
    }
    m_radius = (gePoint2(box.maxX, box.maxY) - gePoint2(box.minX, box.minY)).Length() / 2.0;
    const gePoint2 centre = box.Centre();
    if (!centre.IsUnset()) {
        m_centreX = centre.x;
        m_centreY = centre.y;
    }
    ShowValues();
    ControlsChanged();
}

void CCircleForm::SetCentre(const gePoint2& point)
{
    if (point.IsUnset()) {
        return;
    }
    m_centreX = point.x;
    m_centreY = point.y;
    // Rewrites the size field as well, from m_radius, which OnEditChanged keeps up to date while
    // the user types.
    ShowValues();
    ControlsChanged();
}

// Same test as for the rectangle's anchor: the centre is snapped to the tolerance and must differ
// by more than two steps on either axis. An unset centre counts as not moved.
bool CCircleForm::IsCentreMoved(const geBox2& box, double tolerance) const
{
    if (box.IsEmpty() || tolerance <= 0.0) {
        return true;
    }
    if (m_centreX == geUnset || m_centreY == geUnset) {
        return false;
    }
    const gePoint2 centre = box.Centre();
    return std::fabs(snapToGrid(centre.x, tolerance) - m_centreX) > 2.0 * tolerance ||
           std::fabs(snapToGrid(centre.y, tolerance) - m_centreY) > 2.0 * tolerance;
}

// Reads the fields, then edits the selected circle or adds a new one. An empty field or a size
// that is not above 0 gives a beep and stops before the drawing is touched.
void CCircleForm::CreateOrUpdateCircle(bool selectAfter)
{
    // Blank fields are tested as text because 0 is a valid centre coordinate and the number alone
    // would not show the difference.
    if (WindowText(IDC_CENTRE_X.value).empty() || WindowText(IDC_CENTRE_Y.value).empty() ||
        WindowText(IDC_CIRCLE_SIZE.value).empty()) {
        entryBeep();
        return;
    }
    m_centreX = GetWindowDouble(IDC_CENTRE_X.value);
    m_centreY = GetWindowDouble(IDC_CENTRE_Y.value);
    m_radius = GetWindowDouble(IDC_CIRCLE_SIZE.value);
    if (m_radius <= 0.0) {
        entryBeep();
        return;
    }
    // Halved after the check above, so m_radius holds a real radius from here on.
    if (UseDiameter() == 1) {
        m_radius /= 2.0;
    }
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return;
    }
    geBox2 box;
    if (GetSelectedCircle(box)) {
        EditSelectedCircle(box);
        ControlsChanged();
        return;
    }
    std::unique_ptr<kxCadContour> circle = CreateCadCircle(2.0 * m_radius, gePoint2(m_centreX, m_centreY));
    if (circle == nullptr) {
        return;
    }
    kxCadLayer* layer = visibleActiveLayer(document);
    if (layer == nullptr) {
        return;
    }
    kxCadObject* added = circle.release();
    layer->AddObject(added);
    document->AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_CREATE_CIRCLE, added));
    SaveSettings();
    // The Apply button passes false, which leaves the new circle unselected. When selected,
    // AddObject triggers OnChanged and the fields are loaded from the new circle.
    if (selectAfter) {
        document->ClearSelectionAndUpdate();
        document->GetSelection().AddObject(added);
    }
    kxUpdateSelectionPane();
    document->InvalidateFirstView();
    ControlsChanged();
}

void CCircleForm::EditSelectedCircle(const geBox2& box)
{
    // Reads the size from the window again and halves it once, so the halving already done in
    // CreateOrUpdateCircle is not applied twice.
    TakeValues();
    kxDrawingDocument* document = ActiveDocument();
    // Must be read before the selection is cleared.
    kxCadObject* old = soleSelected(document);
    if (box.IsEmpty() || old == nullptr) {
        return;
    }
    document->ClearSelectionAndUpdate();
    const double tol = editTolerance();
    const gePoint2 lower(box.minX, box.minY);
    const gePoint2 upper(box.maxX, box.maxY);
    // Half the diagonal, because the box is the inscribed square from GetSelectedCircle: a side of
    // 14.142 gives 10.
    const double oldRadius = (upper - lower).Length() / 2.0;
    const bool radiusChanged = std::fabs(m_radius - oldRadius) > tol;
    const bool centreMoved = IsCentreMoved(box, tol);
    if (!radiusChanged && !centreMoved) {
        return;
    }
    // A value that did not change is taken from the old circle, so moving the centre does not
    // round the radius to the displayed digits, and the reverse.
    const double radius = radiusChanged ? m_radius : oldRadius;
    const gePoint2 centre = centreMoved ? gePoint2(m_centreX, m_centreY) : box.Centre();
    std::unique_ptr<kxCadContour> circle = CreateCadCircle(2.0 * radius, centre);
    if (circle == nullptr) {
        return;
    }
    kxReplaceShape(document, old, std::move(circle), IDS_UNDO_EDIT_SHAPE);
}

// Called by the selection. A selected circle is loaded into the fields; for anything else they
// keep their values.
void CCircleForm::OnChanged()
{
    geBox2 box;
    if (GetSelectedCircle(box)) {
        SetCircleFromPoints(box);
    }
    UpdateControls();
    ControlsChanged();
}

bool CCircleForm::UpdateControls()
{
    for (int id : {IDC_CENTRE_X.value, IDC_CENTRE_Y.value, IDC_USE_RADIUS.value, IDC_USE_DIAMETER.value,
                   IDC_RADIUS_LABEL.value, IDC_CIRCLE_SIZE.value, IDC_CIRCLE_SIZE_UNITS.value, kApply,
                   IDC_FORM_CLOSE.value, IDC_ANCHOR_HEADING.value}) {
        Enable(id, true);
    }
    geBox2 box;
    SetWindowText(kApply, appString(GetSelectedCircle(box) ? IDS_APPLY : IDS_CREATE));
    // Follows the loop that enables every listed control, so a radius that is not above 0 still
    // turns the button off.
    Enable(kApply, m_radius > 0.0);
    return true;
}

bool CCircleForm::OnInitDialog()
{
    SetWindowText(IDC_CIRCLE_SIZE_UNITS.value, kxUnitsText());
    UpdateControls();
    showPictures();
    // Also fills the size label, which ShowValues does not set.
    UpdateSizeText();
    if (kxDrawingDocument* document = ActiveDocument()) {
        kxSetCurrentTool(document, "kxDrawCircleTool");
        if (!document->GetSelection().IsEmpty()) {
            geBox2 box;
            if (GetSelectedCircle(box)) {
                OnChanged();
            } else {
                // An object this panel cannot edit is deselected, so that Apply starts out
                // creating a circle.
                document->ClearSelectionAndUpdate();
                document->InvalidateFirstView();
                kxUpdateSelectionPane();
            }
        }
    }
    ControlsChanged();
    return true;
}

void CCircleForm::OnClose()
{
    kxDrawingDocument* document = ActiveDocument();
    // The argument is evaluated before the form closes, and the document was fetched above, so no
    // member is used afterwards.
    closeDrawingForm(IsExclusiveForm());
    if (document != nullptr) {
        document->SelectSelectTool(0, false);
    }
}

void CCircleForm::OnEditChanged(int id)
{
    if (id == IDC_CIRCLE_SIZE.value) {
        // The radius follows each keystroke because UpdateControls enables the button from it. The
        // text itself is not rewritten, which would disturb the typing.
        m_radius = GetWindowDouble(IDC_CIRCLE_SIZE.value);
        if (UseDiameter() == 1) {
            m_radius /= 2.0;
        }
        UpdateControls();
    }
}

void CCircleForm::OnClicked(int id)
{
    if (id == kApply) {
        CreateOrUpdateCircle(false);
    } else if (id == IDC_FORM_CLOSE.value) {
        OnClose();
    } else if (id == IDC_USE_RADIUS.value || id == IDC_USE_DIAMETER.value) {
        // The mode changes while m_radius stays, so UpdateSizeText turns a shown 25 into 50 when
        // going from radius to diameter.
        UseDiameter() = id == IDC_USE_DIAMETER.value ? 1 : 0;
        UpdateSizeText();
        // The pictures follow the choice at once.
        showPictures();
    }
}
