/*
 * Moves, resizes, rotates or mirrors the selected objects through one matrix per Apply. A click
 * arrives in the derived form's OnClicked, which reads the controls, derives the matrix from the
 * selection's bounding box and passes it to TransformSelection; mirroring adds its own undo state
 * so that a copy and its flip share a batch. Selection changes come the other way, through
 * OnChanged and OnTransformed, which run UpdateControls before RefreshFromSelection because the
 * refresh may disable what UpdateControls enabled. Anchor and option choices live in
 * sessionState() and must be shown in the controls before they are read back.
 */
#include "cad/transform_forms.h"

#include <cmath>
#include <exception>
#include <string_view>
#include <vector>

#include "cad/cad_layer.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_object.h"
#include "cad/cad_object_list.h"
#include "cad/drawing_document.h"
#include "cad/vector_undo_states.h"
#include "core/app_message_box.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "platform/app_services.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/persistent.h"

namespace {

// The OK button's id serves as Apply in the move, size and rotate forms; none of them closes on
// it.
constexpr int kApply = IDC_OK.value;
constexpr int kHeightUnits = IDC_HEIGHT_UNITS.value;
constexpr int kLinkXY = IDC_LINK_XY.value;

// The transform forms' anchor grid in its tab order: top-left, top-right,
// bottom-left, bottom-right, centre.
#define TRANSFORM_ANCHORS                                                                                      \
    {                                                                                                          \
        IDC_ANCHOR_BUTTON_A.value, IDC_ANCHOR_BUTTON_B.value, IDC_ANCHOR_BUTTON_C.value,                       \
            IDC_ANCHOR_BUTTON_D.value, IDC_ANCHOR_CENTRE.value                                                 \
    }

// A move shorter than this in both directions is ignored (current units).
constexpr double kMoveThreshold = 0.0001;
// A target size this close to the current one is ignored.
constexpr double kSizeThreshold = 0.001;
// A smaller angle (degrees) is ignored.
constexpr double kAngleThreshold = 0.0001;

}  // namespace

// --- Shared -----------------------------------------------------------------------------------

kxTransformFormBase::kxTransformFormBase(DocumentSource activeDocument, int handleMode)
    : kxDrawingFormBase(std::move(activeDocument))
{
    AddRadioGroup(TRANSFORM_ANCHORS);
    // The parameter has been moved into the base class, so the document comes from
    // ActiveDocument(). Attach follows the tool switch: a change reported earlier would reach
    // OnChanged, whose pure virtual calls have no override while this constructor runs.
    if (kxDrawingDocument* document = ActiveDocument()) {
        document->SelectSelectTool(handleMode, false);
        Attach(&document->GetSelection());
    }
}

kxTransformFormBase::~kxTransformFormBase() { Detach(); }

// The index is the button's position in TRANSFORM_ANCHORS, so the two orders must stay in step.
// World y grows upward, hence maxY for the top row: a box from (0, 0) to (100, 50) gives (100, 50)
// for index 1 and (50, 25) for index 4.
gePoint2 kxTransformFormBase::AnchorPoint(const geBox2& box, int index)
{
    if (box.IsEmpty()) {
        return gePoint2();
    }
    switch (index) {
    case 0: return {box.minX, box.maxY};
    case 1: return {box.maxX, box.maxY};
    case 2: return {box.minX, box.minY};
    case 3: return {box.maxX, box.minY};
    case 4: return box.Centre();
    default: return gePoint2();
    }
}

void kxTransformFormBase::OnClose()
{
    // Read before DestroyCurrentForm, which may end this object's life. After that call only the
    // locals are used, and callers must not touch the form either.
    const bool exclusive = IsExclusiveForm();
    if (kxCadFrame* frame = kxFrame()) {
        frame->DestroyCurrentForm();
        if (exclusive) {
            frame->CreateDrawingToolbars();
        }
    }
}

// The counter is above 0 while the form switches the tool or refreshes, so a change raised by that
// work returns at once. ControlsChanged waits until the counter has dropped again, so a change
// raised from there is handled in full.
void kxTransformFormBase::OnChanged()
{
    int& counter = ReentrancyCounter();
    if (counter > 0) {
        return;
    }
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return;
    }
    ++counter;
    if (document->IsSelectToolActive(nullptr) && !document->GetSelection().IsEmpty()) {
        document->SelectSelectTool(1, false);
    }
    UpdateControls();
    RefreshFromSelection();
    --counter;
    ControlsChanged();
}

// Refreshes without touching the select tool or the counter. MoveForm also calls it directly when
// its absolute or relative choice changes.
void kxTransformFormBase::OnTransformed()
{
    UpdateControls();
    RefreshFromSelection();
    ControlsChanged();
}

// A form without an owner counts as having a selection, so its controls stay enabled here; the
// empty-bounds checks in the position and size refreshes then disable the edits and Apply.
bool kxTransformFormBase::HasSelection() const
{
    const kxSelectionList* selection = GetOwner();
    return selection == nullptr || !selection->IsEmpty();
}

geBox2 kxTransformFormBase::SelectionBounds() const
{
    kxDrawingDocument* document = ActiveDocument();
    return document != nullptr ? document->GetSelection().GetBounds() : geBox2();
}

bool kxTransformFormBase::TransformSelection(StringId textId, const geMatrix3& matrix)
{
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return false;
    }
    kxSelectionList& selection = document->GetSelection();
    std::unique_ptr<umVectorTransformState> state = umVectorTransformState::Create(textId, &selection, matrix);
    if (state == nullptr) {
        return false;
    }
    // The state is created and handed over before TransformAll, while the objects still stand
    // where undo has to return them. A null state leaves both the undo list and the objects
    // untouched.
    document->AddUndoState(std::move(state));
    selection.TransformAll(matrix);
    return true;
}

void kxTransformFormBase::OnClicked(int id)
{
    if (id == IDC_FORM_CLOSE.value) {
        OnClose();
    }
}

void kxTransformFormBase::TakeAnchor(int& index) const
{
    const int checked = CheckedRadio(TRANSFORM_ANCHORS);
    if (checked >= 0) {
        index = checked;
    }
}

void kxTransformFormBase::ShowAnchor(int index) { CheckRadio(TRANSFORM_ANCHORS, index); }

void kxTransformFormBase::EnableAnchorGrid(bool enabled)
{
    Enable(IDC_ANCHOR_HEADING.value, enabled);
    for (int id : TRANSFORM_ANCHORS) {
        Enable(id, enabled);
    }
}

// --- Move -------------------------------------------------------------------------------------

int& MoveForm::AnchorIndex()
{
    return sessionState().transforms.moveAnchor;
}

bool& MoveForm::Absolute()
{
    return sessionState().transforms.moveAbsolute;
}

MoveForm::MoveForm(DocumentSource activeDocument) : kxTransformFormBase(std::move(activeDocument), 1)
{
    AddRadioGroup({IDC_MOVE_ABSOLUTE.value, IDC_MOVE_RELATIVE.value});
    // ShowSelectionPosition begins with TakeValues, so the buttons must already show the session's
    // choices; otherwise opening the form would overwrite them with the buttons' initial state.
    ShowValues();
}

// Puts the handle mode back to 0. This runs before the base destructor detaches, so a change
// reported meanwhile still finds MoveForm's overrides.
MoveForm::~MoveForm()
{
    if (kxDrawingDocument* document = ActiveDocument()) {
        document->SelectSelectTool(0, false);
    }
}

void MoveForm::TakeValues()
{
    TakeAnchor(AnchorIndex());
    Absolute() = IsChecked(IDC_MOVE_ABSOLUTE.value);
}

void MoveForm::ShowValues()
{
    ShowAnchor(AnchorIndex());
    Check(IDC_MOVE_ABSOLUTE.value, Absolute());
    Check(IDC_MOVE_RELATIVE.value, !Absolute());
}

bool MoveForm::OnInitDialog()
{
    const std::string units = kxUnitsText();
    SetWindowText(IDC_WIDTH_UNITS.value, units);
    SetWindowText(kHeightUnits, units);
    UpdateControls();
    ShowSelectionPosition();
    ControlsChanged();
    return true;
}

bool MoveForm::UpdateControls()
{
    const bool selection = HasSelection();
    for (int id : {IDC_MOVE_KIND_HEADING.value, IDC_MOVE_ABSOLUTE.value, IDC_MOVE_RELATIVE.value,
                   IDC_WIDTH_CAPTION.value, IDC_HEIGHT_CAPTION.value, IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value,
                   IDC_WIDTH_UNITS.value, kHeightUnits}) {
        Enable(id, selection);
    }
    // A relative move adds the typed offset whatever the anchor is, so the grid is enabled only
    // for absolute moves.
    EnableAnchorGrid(selection && Absolute());
    return true;
}

// Fills the edits with the anchor's position in absolute mode and with 0, 0 in relative mode. It
// takes the control values first, so callers need not do so after an anchor click. With empty
// bounds the edits are cleared and Apply is disabled.
void MoveForm::ShowSelectionPosition()
{
    TakeValues();
    const geBox2 box = SelectionBounds();
    if (box.IsEmpty()) {
        for (int id : {IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value}) {
            SetWindowText(id, std::string());
            Enable(id, false);
        }
        Enable(kApply, false);
        return;
    }
    const gePoint2 shown = Absolute() ? AnchorPoint(box, AnchorIndex()) : gePoint2(0.0, 0.0);
    SetWindowDouble(IDC_WIDTH_EDIT.value, shown.x);
    SetWindowDouble(IDC_HEIGHT_EDIT.value, shown.y);
    Enable(IDC_WIDTH_EDIT.value, true);
    Enable(IDC_HEIGHT_EDIT.value, true);
    Enable(kApply, true);
}

void MoveForm::OnApply()
{
    TakeValues();
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr || document->GetSelection().IsEmpty()) {
        return;
    }
    const geBox2 box = SelectionBounds();
    if (box.IsEmpty()) {
        return;
    }
    const gePoint2 anchor = AnchorPoint(box, AnchorIndex());
    const double x = GetWindowDouble(IDC_WIDTH_EDIT.value);
    const double y = GetWindowDouble(IDC_HEIGHT_EDIT.value);
    // With the anchor at (10, 20) and 15, 20 typed, an absolute move shifts by (5, 0) and a
    // relative one by (15, 20). The move is dropped only when both parts are under the threshold.
    const gePoint2 offset = Absolute() ? gePoint2(x - anchor.x, y - anchor.y) : gePoint2(x, y);
    if (std::fabs(offset.x) < kMoveThreshold && std::fabs(offset.y) < kMoveThreshold) {
        return;
    }
    TransformSelection(IDS_UNDO_MOVE_VECTORS, geMatrix3::Translation(offset));
    document->InvalidateFirstView();
    // In relative mode this sets the edits back to 0, so a second Apply without new typing falls
    // under the threshold and moves nothing.
    ShowSelectionPosition();
    kxUpdateSelectionPane();
}

void MoveForm::OnClicked(int id)
{
    if (id == kApply) {
        OnApply();
    } else if (id == IDC_MOVE_ABSOLUTE.value || id == IDC_MOVE_RELATIVE.value) {
        // Stored first, because the refresh enables the anchor grid and chooses the shown position
        // from Absolute().
        TakeValues();
        OnTransformed();
    } else if (id >= IDC_ANCHOR_BUTTON_A.value && id <= IDC_ANCHOR_CENTRE.value) {
        // The range test relies on the five anchor ids being consecutive, with the centre last.
        ShowSelectionPosition();
    } else {
        kxTransformFormBase::OnClicked(id);
    }
}

// --- Set size ---------------------------------------------------------------------------------

int& SizeForm::AnchorIndex()
{
    return sessionState().transforms.sizeAnchor;
}

bool& SizeForm::LinkXY()
{
    return sessionState().transforms.sizeLinkXY;
}

SizeForm::SizeForm(DocumentSource activeDocument) : kxTransformFormBase(std::move(activeDocument), 1)
{
    // TakeValues overwrites the session's anchor and link with what the controls show, so they are
    // filled from the session first.
    ShowValues();
}

void SizeForm::TakeValues()
{
    TakeAnchor(AnchorIndex());
    LinkXY() = IsChecked(kLinkXY);
}

void SizeForm::ShowValues()
{
    ShowAnchor(AnchorIndex());
    Check(kLinkXY, LinkXY());
}

bool SizeForm::OnInitDialog()
{
    const std::string units = kxUnitsText();
    SetWindowText(IDC_WIDTH_UNITS.value, units);
    SetWindowText(kHeightUnits, units);
    UpdateControls();
    ShowSelectionSize();
    ControlsChanged();
    return true;
}

bool SizeForm::UpdateControls()
{
    const bool selection = HasSelection();
    EnableAnchorGrid(selection);
    for (int id : {IDC_WIDTH_CAPTION.value, IDC_HEIGHT_CAPTION.value, IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value,
                   IDC_WIDTH_UNITS.value, kHeightUnits}) {
        Enable(id, selection);
    }
    return true;
}

void SizeForm::ShowSelectionSize()
{
    const geBox2 box = SelectionBounds();
    if (box.IsEmpty()) {
        for (int id : {IDC_WIDTH_EDIT.value, IDC_HEIGHT_EDIT.value}) {
            SetWindowText(id, std::string());
            Enable(id, false);
        }
        Enable(kApply, false);
        return;
    }
    // These are the base for the scale factors and the linked ratio until the next refresh. They
    // are stored before the edits are written, so OnSideChanged never compares new text with the
    // previous selection's size.
    m_selectionWidth = box.Width();
    m_selectionHeight = box.Height();
    Enable(IDC_WIDTH_EDIT.value, true);
    Enable(IDC_HEIGHT_EDIT.value, true);
    SetWindowDouble(IDC_WIDTH_EDIT.value, m_selectionWidth);
    SetWindowDouble(IDC_HEIGHT_EDIT.value, m_selectionHeight);
    Enable(kApply, true);
}

void SizeForm::OnWidthChanged() { OnSideChanged(true); }

void SizeForm::OnHeightChanged() { OnSideChanged(false); }

// Does nothing while UpdateLinkedSize is writing, or when the other side is 0, as for the width of
// a horizontal line. A typed size of 0 or less disables Apply unless this side is itself 0, where
// 0 is simply its present size. Only a usable value makes this the side that leads a linked
// resize.
void SizeForm::OnSideChanged(bool width)
{
    const double own = width ? m_selectionWidth : m_selectionHeight;
    const double other = width ? m_selectionHeight : m_selectionWidth;
    if (m_busy || other == 0.0) {
        return;
    }
    if (GetWindowDouble(width ? IDC_WIDTH_EDIT.value : IDC_HEIGHT_EDIT.value) <= 0.0) {
        if (own != 0.0) {
            Enable(kApply, false);
        }
        return;
    }
    Enable(kApply, true);
    m_widthEditedLast = width;
    if (LinkXY()) {
        UpdateLinkedSize();
    }
}

// Keeps the proportions of the stored size: for a selection of 100 by 50, typing a width of 200
// writes a height of 200 * (50 / 100) = 100. m_busy stops an edit notification from this write
// from coming back through OnSideChanged and making the written side the leading one.
void SizeForm::UpdateLinkedSize()
{
    m_busy = true;
    // A zero divisor gives an infinite value, which the number text writes as 0.
    if (m_widthEditedLast) {
        SetWindowDouble(IDC_HEIGHT_EDIT.value,
                        GetWindowDouble(IDC_WIDTH_EDIT.value) * (m_selectionHeight / m_selectionWidth));
    } else {
        SetWindowDouble(IDC_WIDTH_EDIT.value,
                        GetWindowDouble(IDC_HEIGHT_EDIT.value) * (m_selectionWidth / m_selectionHeight));
    }
    Enable(kApply, true);
    m_busy = false;
}

void SizeForm::OnApply()
{
    TakeValues();
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr || document->GetSelection().IsEmpty()) {
        return;
    }
    const double width = GetWindowDouble(IDC_WIDTH_EDIT.value);
    const double height = GetWindowDouble(IDC_HEIGHT_EDIT.value);
    // Both sides must be within the threshold of the stored size for Apply to be skipped; a change
    // to one side is enough to go on.
    if (std::fabs(width - m_selectionWidth) < kSizeThreshold && std::fabs(height - m_selectionHeight) < kSizeThreshold) {
        return;
    }
    double factorX = 1.0;
    double factorY = 1.0;
    const bool widthUsable = width > 0.0 && m_selectionWidth > 0.0;
    const bool heightUsable = height > 0.0 && m_selectionHeight > 0.0;
    // Linked sizes use one factor for both axes, so rounding in the edit texts cannot distort the
    // shape. The side edited last leads if it is usable, then the height, then the width. Going
    // from 100 by 50 to a width of 200 gives 2 for both; a horizontal line has no usable height
    // and takes its factor from the width.
    if (LinkXY()) {
        double factor = 0.0;
        if (m_widthEditedLast && widthUsable) {
            factor = width / m_selectionWidth;
        } else if (heightUsable) {
            factor = height / m_selectionHeight;
        } else if (widthUsable) {
            factor = width / m_selectionWidth;
        } else {
            return;
        }
        factorX = factorY = factor;
    } else {
        // Each axis stands alone here, and an unusable one keeps factor 1. From 100 by 50 to 200
        // by 50 the factors are 2 and 1.
        if (widthUsable) {
            factorX = width / m_selectionWidth;
        }
        if (heightUsable) {
            factorY = height / m_selectionHeight;
        }
    }
    const geBox2 box = SelectionBounds();
    if (box.IsEmpty()) {
        return;
    }
    // ScalingAbout leaves this point in place, so the selection grows or shrinks away from the
    // chosen anchor.
    const gePoint2 anchor = AnchorPoint(box, AnchorIndex());
    TransformSelection(IDS_UNDO_SIZE, geMatrix3::ScalingAbout(anchor, gePoint2(factorX, factorY)));
    document->InvalidateFirstView();
    ShowSelectionSize();
    kxUpdateSelectionPane();
}

void SizeForm::OnClicked(int id)
{
    if (id == kApply) {
        OnApply();
    } else if (id == kLinkXY) {
        LinkXY() = IsChecked(kLinkXY);
        if (LinkXY()) {
            // Switching the link on rewrites the other side at once from the side edited last;
            // switching it off leaves both texts as they are.
            UpdateLinkedSize();
        }
    } else {
        // Anchor clicks also end here and have no effect until OnApply reads the grid through
        // TakeValues.
        kxTransformFormBase::OnClicked(id);
    }
}

void SizeForm::OnEditChanged(int id)
{
    if (id == IDC_WIDTH_EDIT.value) {
        OnWidthChanged();
    } else if (id == IDC_HEIGHT_EDIT.value) {
        OnHeightChanged();
    }
}

// --- Rotate -----------------------------------------------------------------------------------

int& RotateForm::AnchorIndex()
{
    return sessionState().transforms.rotateAnchor;
}

RotateForm::RotateForm(DocumentSource activeDocument) : kxTransformFormBase(std::move(activeDocument), 1)
{
    ShowAnchor(AnchorIndex());
}

void RotateForm::TakeValues() { TakeAnchor(AnchorIndex()); }

bool RotateForm::OnInitDialog()
{
    UpdateControls();
    TakeValues();
    // An angle of 0 is under the threshold, so Apply turns nothing until an angle is typed.
    SetWindowDouble(IDC_ANGLE.value, 0.0);
    ControlsChanged();
    return true;
}

bool RotateForm::UpdateControls()
{
    const bool selection = HasSelection();
    EnableAnchorGrid(selection);
    Enable(IDC_ANGLE_LABEL.value, selection);
    Enable(IDC_ANGLE.value, selection);
    return true;
}

void RotateForm::OnChanged()
{
    // A change from outside drops the centre, since it belonged to the earlier selection. Changes
    // raised by this form's own handling arrive with the counter above 0 and keep it.
    if (ReentrancyCounter() == 0) {
        m_centre.SetUnset();
    }
    kxTransformFormBase::OnChanged();
}

void RotateForm::OnApply()
{
    TakeValues();
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr) {
        return;
    }
    // Bitmaps cannot be turned by any angle: they leave the selection first.
    kxSelectionList& selection = document->GetSelection();
    // Collected first, so that RemoveObject does not alter the selection while its objects are
    // being walked. The bounds are taken after the removal and cover only what will turn.
    std::vector<kxCadObject*> images;
    for (kxCadObject* object : selection.GetObjects()) {
        if (object->IsImage()) {
            images.push_back(object);
        }
    }
    if (!images.empty()) {
        for (kxCadObject* image : images) {
            selection.RemoveObject(image, true);
        }
        selection.NotifyChanged();
        AppMessageBoxFromResource(IDS_BITMAPS_CANNOT_BE_ROTATED, MB_USERICON);
        document->InvalidateFirstView();
    }
    if (selection.IsEmpty()) {
        return;
    }
    const geBox2 box = SelectionBounds();
    if (box.IsEmpty()) {
        return;
    }
    const gePoint2 anchor = AnchorPoint(box, AnchorIndex());
    const double angle = GetWindowDouble(IDC_ANGLE.value);
    if (std::fabs(angle) < kAngleThreshold) {
        return;
    }
    // Turning changes the bounding box, so its corner cannot serve twice. A box from (0, 0) to
    // (100, 50), turned a quarter anticlockwise about its bottom-left corner, spans x -50 to 0,
    // and its new bottom-left is (-50, 0). Keeping the first centre lets repeated Applies go round
    // one point.
    if (m_centre.IsUnset()) {
        m_centre = anchor;
    }
    TransformSelection(IDS_UNDO_ROTATE, geMatrix3::Rotation(m_centre, angle));
    document->InvalidateFirstView();
    TakeValues();
    kxUpdateSelectionPane();
}

void RotateForm::OnClicked(int id)
{
    if (id == kApply) {
        OnApply();
    } else if (id >= IDC_ANCHOR_BUTTON_A.value && id <= IDC_ANCHOR_CENTRE.value) {
        // Choosing an anchor, even the same one again, makes the next Apply take its centre from
        // the current bounds.
        m_centre.SetUnset();
        TakeValues();
    } else {
        kxTransformFormBase::OnClicked(id);
    }
}

// --- Mirror -----------------------------------------------------------------------------------

MirrorForm::MirrorForm(DocumentSource activeDocument) : kxTransformFormBase(std::move(activeDocument), 0) {}

// Walks from the object's own class up through its bases, so a class derived from the outline
// counts too. A null object gives false.
bool MirrorForm::IsToolpathOutline(const kxCadObject* object)
{
    // The outline of imported toolpaths is known by its class name.
    for (const RuntimeClass* type = object != nullptr ? object->GetRuntimeClass() : nullptr; type != nullptr;
         type = type->base) {
        if (std::string_view(type->name) == "kxCadToolpathOutline") {
            return true;
        }
    }
    return false;
}

namespace {

bool selectionHoldsOutline(const kxSelectionList& selection)
{
    for (const kxCadObject* object : selection.GetObjects()) {
        if (MirrorForm::IsToolpathOutline(object)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool MirrorForm::OnInitDialog()
{
    UpdateControls();
    ControlsChanged();
    return true;
}

bool MirrorForm::UpdateControls()
{
    const kxSelectionList* selection = GetOwner();
    // Unlike HasSelection, this treats a form without an owner as having nothing selected, since
    // the outline check below needs a real list.
    const bool enabled = selection != nullptr && !selection->IsEmpty();
    for (int id : {IDC_MIRROR_TOP.value, IDC_MIRROR_LEFT.value, IDC_MIRROR_RIGHT.value, IDC_MIRROR_BOTTOM.value,
                   IDC_MIRROR_COPY.value, IDC_FLIP_HORIZONTAL.value, IDC_FLIP_VERTICAL.value}) {
        Enable(id, enabled);
    }
    if (enabled && selectionHoldsOutline(*selection)) {
        Enable(IDC_MIRROR_COPY.value, false);
    }
    return true;
}

bool MirrorForm::Mirror(int kind)
{
    kxDrawingDocument* document = ActiveDocument();
    if (document == nullptr || document->GetSelection().IsEmpty()) {
        return false;
    }
    kxSelectionList& selection = document->GetSelection();
    const geBox2 box = selection.GetBounds();
    if (box.IsEmpty()) {
        return false;
    }
    const gePoint2 centre = box.Centre();
    // The Ctrl key asks for a copy just as the check box does. It works even when UpdateControls
    // has disabled the box, so the outline test is repeated here.
    bool copy = (IsChecked(IDC_MIRROR_COPY.value) || kxIsControlDown()) && !selectionHoldsOutline(selection);
    gePoint2 about;
    gePoint2 scale;
    // The axis with scale 1 does not move, so its coordinate in about can be 0. With scale -1 a
    // point x lands at 2 * about.x - x. Flips turn the selection over in place and never copy; an
    // unknown kind returns before anything is changed.
    switch (kind) {
    case kxMirrorLeft: about = {box.minX, 0.0}, scale = {-1.0, 1.0}; break;
    case kxMirrorRight: about = {box.maxX, 0.0}, scale = {-1.0, 1.0}; break;
    case kxMirrorTop: about = {0.0, box.maxY}, scale = {1.0, -1.0}; break;
    case kxMirrorBottom: about = {0.0, box.minY}, scale = {1.0, -1.0}; break;
    case kxFlipHorizontal: about = {centre.x, 0.0}, scale = {-1.0, 1.0}, copy = false; break;
    case kxFlipVertical: about = {0.0, centre.y}, scale = {1.0, -1.0}, copy = false; break;
    default: return false;
    }
    // A copy keeps a gap of twice this from the objects it copies.
    const double gap = copy ? (appIsMetric() ? 0.001 : 0.00003937007874) : 0.0;
    // Moves the mirror line outward. With a left edge at 10 and a gap of 0.001 the line is at
    // 9.999, and the copy's nearest edge lands at 2 * 9.999 - 10 = 9.998.
    switch (kind) {
    case kxMirrorLeft: about.x -= gap; break;
    case kxMirrorRight: about.x += gap; break;
    case kxMirrorTop: about.y += gap; break;
    case kxMirrorBottom: about.y -= gap; break;
    default: break;
    }
    // Groups the copy's creation state with the transform state. kxDuplicateSelection makes the
    // copies the selection, so the same selection reference then mirrors them and the originals
    // stay put; the transform state must therefore be created after it.
    umUndoBatch batch(*document, IDS_UNDO_MIRROR_VECTORS);
    if (copy) {
        // When the copy fails the selection itself flips about the shifted line.
        kxDuplicateSelection(document);
    }
    const geMatrix3 matrix = geMatrix3::ScalingAbout(about, scale);
    std::unique_ptr<umVectorTransformState> state =
        umVectorTransformState::Create(IDS_UNDO_MIRROR_VECTORS, &selection, matrix);
    // Remembered now because the move below leaves state null.
    const bool mirrored = state != nullptr;
    if (mirrored) {
        document->AddUndoState(std::move(state));
    }
    batch.Close();
    if (mirrored) {
        selection.TransformAll(matrix);
    }
    // Runs even when nothing was mirrored, because a copy may already have been added.
    document->InvalidateFirstView();
    UpdateControls();
    kxUpdateSelectionPane();
    ControlsChanged();
    return mirrored;
}

void MirrorForm::OnClicked(int id)
{
    struct Button {
        int id;
        int kind;
    };
    const Button buttons[] = {{IDC_MIRROR_LEFT.value, kxMirrorLeft},      {IDC_MIRROR_RIGHT.value, kxMirrorRight},
                              {IDC_MIRROR_TOP.value, kxMirrorTop},        {IDC_MIRROR_BOTTOM.value, kxMirrorBottom},
                              {IDC_FLIP_HORIZONTAL.value, kxFlipHorizontal}, {IDC_FLIP_VERTICAL.value, kxFlipVertical}};
    for (const Button& button : buttons) {
        if (button.id == id) {
            Mirror(button.kind);
            return;
        }
    }
    kxTransformFormBase::OnClicked(id);
}

// --- The mirrored copy -------------------------------------------------------------------------

bool kxDuplicateSelection(kxDrawingDocument* document)
{
    if (document == nullptr) {
        return false;
    }
    kxSelectionList& selection = document->GetSelection();
    kxCadObjectList objects(false);
    for (kxCadObject* object : selection.GetObjects()) {
        if (!MirrorForm::IsToolpathOutline(object)) {
            objects.AddTail(object);
        }
    }
    if (objects.IsEmpty()) {
        return false;
    }
    // The bytes Copy writes, read back as Paste reads them: the system
    // clipboard keeps what the user put there.
    std::unique_ptr<kxCadObjectList> copies;
    // The document is not touched until the bytes have been read back, so an exception here needs
    // no undoing. The storing archive goes out of scope before takeBytes, so it has finished with
    // the stream.
    try {
        MemoryStream stream;
        {
            Archive archive(stream, Archive::Mode::Store);
            archive.WriteObject(&objects);
        }
        MemoryStream back(stream.takeBytes());
        Archive archive(back, Archive::Mode::Load);
        copies.reset(archive.ReadOwnedObjectAs<kxCadObjectList>());
    } catch (const std::exception&) {
        return false;
    }
    if (copies == nullptr || copies->IsEmpty()) {
        return false;
    }
    kxCadLayer* active = document->GetLayerManager().GetActiveLayer();
    // A hidden active layer is shown first, so that the new copies can be seen.
    if (active != nullptr && !active->IsVisible()) {
        active->SetVisible(true);
        active->NotifyChanged();
    }
    // The copies come back from the originals' bytes, so they need ids of their own before they
    // join the same document.
    copies->NewIdsForAll();
    // Taken before AddObjects, so the selection and the undo state below do not depend on what
    // that call leaves in copies.
    const kxCadObjectList added = kxCadObjectList::CopyOf(*copies);
    if (!document->GetLayerManager().AddObjects(copies.get(), false)) {
        return false;
    }
    // The originals leave the selection and the copies enter it, followed by a single
    // NotifyChanged for the whole exchange.
    selection.DeselectAll();
    for (kxCadObject* object : added.GetObjects()) {
        selection.AddObject(object, true, true);
    }
    selection.NotifyChanged();
    document->AddUndoState(std::make_unique<umVectorCreateState>(IDS_UNDO_MIRROR_VECTORS, &added));
    return true;
}
