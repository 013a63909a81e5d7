/*
 * Edits a material block through a set of form controls while the job's own block and drawing
 * follow along. Three blocks carry the state: m_target is the job's, m_saved its copy from the
 * opening, and m_working what the controls currently say. A user action changes a control,
 * readForm carries the controls into m_working, and applyValues copies that to m_target and shifts
 * the drawing, mostly after a timer delay. OnInitDialog has to run before the actions, because it
 * records the values and extents that OK and Cancel work from.
 */
#include "machining/sheet_form.h"

#include <algorithm>
#include <cmath>

#include "core/matrix3.h"
#include "core/number_text.h"
#include "core/units.h"
#include "generated/command_ids.h"
#include "generated/string_ids.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {
// A reference point further than this from the origin means an offset.
constexpr double kOffsetTolerance = 0.0001;
// Moves shorter than this are not made.
constexpr double kMoveTolerance = 0.00001;

// The position in each of these arrays is the index handed to setRadio: 0 is surface and 1 bed, 0
// is inches and 1 millimetres.
constexpr int kZZeroIds[] = {IDC_SHEET_Z_ZERO_SURFACE.value, IDC_SHEET_Z_ZERO_BED.value};
constexpr int kUnitIds[] = {IDC_SHEET_INCHES.value, SheetForm::kMillimetresId};
constexpr const int* kOriginIds = SheetForm::kOriginIds;
constexpr int kWidth = IDC_SHEET_WIDTH.value;
constexpr int kHeight = IDC_SHEET_HEIGHT.value;
constexpr int kThickness = IDC_SHEET_THICKNESS.value;
constexpr int kOffsetX = IDC_SHEET_OFFSET_X.value;
constexpr int kOffsetY = IDC_SHEET_OFFSET_Y.value;
constexpr int kUseOffset = IDC_SHEET_USE_OFFSET.value;
constexpr int kCentre = IDC_SHEET_CENTRE_VECTORS.value;

gePoint2 centreOf(const geBox2& box) { return {(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0}; }
}  // namespace

bool MaterialSizeValues::Differs(const MaterialSizeValues& other) const
{
    if (width != other.width || height != other.height)
        return true;
    if (xyOrigin != other.xyOrigin)
        return true;
    if (offsetUsed != other.offsetUsed)
        return true;
    // Offsets count only while in use: two records with the offset off are equal here whatever
    // their offset numbers say.
    if (offsetUsed && other.offsetUsed && (offsetX != other.offsetX || offsetY != other.offsetY))
        return true;
    if (centreVectors != other.centreVectors || millimetres != other.millimetres)
        return true;
    if (furtherInt != other.furtherInt)
        return true;
    // furtherDouble matters only when both furtherInt values are 1. The form leaves them at 0, so
    // for its records this line gives false.
    return furtherInt == 1 && other.furtherInt == 1 && furtherDouble != other.furtherDouble;
}

// Both copies of the block are taken here, before anything can change target. The origin radio and
// the centring box get plain starting values; OnInitDialog later sets the origin from the block.
SheetForm::SheetForm(mcMaterialBlock& target, const SheetFormOptions& options, SheetFormHost& host)
    : m_target(target), m_saved(target), m_working(target), m_options(options), m_host(host)
{
    setRadio(kUnitIds, 2, m_working.InMM() ? 1 : 0);
    setRadio(kZZeroIds, 2, m_working.GetZOriginMode() == mcZOriginTop ? 0 : 1);
    setRadio(kOriginIds, 5, 0);
    m_controls.Edit(kCentre).checked = false;
    IsOpen = true;
}

SheetForm::~SheetForm()
{
    IsOpen = false;
    if (!m_options.newFileMode)
        m_host.FocusFirstView();
}

// Checks the button at index chosen and unchecks the others, so a group keeps exactly one choice.
// An index outside 0 to count - 1 would leave the whole group unchecked.
void SheetForm::setRadio(const int* ids, int count, int chosen)
{
    for (int i = 0; i < count; ++i)
        m_controls.Edit(ids[i]).checked = i == chosen;
}

// The index found doubles as the block's XY mode, which is why readForm can pass it straight to
// Set. With no button checked it falls back to 0.
int SheetForm::xyOriginChoice() const
{
    for (int i = 0; i < 5; ++i) {
        if (checked(kOriginIds[i]))
            return i;
    }
    return 0;
}

double SheetForm::editValue(int id) const { return ParseWindowDouble(m_controls.Control(id).text); }

// The text is formatted for the units of m_working, so those units must be settled before a value
// is written.
void SheetForm::setEditValue(int id, double value)
{
    m_controls.Edit(id).text = FormatWindowDouble(value, m_working.InMM(), -1);
}

// Keeps the delay beside the widget's timer so that TimerDelay can report it; killTimer puts it
// back to 0.
void SheetForm::startTimer(int delayMs)
{
    m_timerDelay = delayMs;
    StartTimer(delayMs);
}

void SheetForm::killTimer()
{
    m_timerDelay = 0;
    KillTimer();
}

// Carries the controls into m_working only. The job's block changes when a caller copies m_working
// to m_target afterwards.
void SheetForm::readForm()
{
    const bool inMM = checked(kMillimetresId);
    const bool onSurface = checked(IDC_SHEET_Z_ZERO_SURFACE.value);
    // Set refuses sizes that are not above 0 and keeps the block as it was;
    // the units still follow the choice.
    if (!m_working.Set(inMM, editValue(kWidth), editValue(kHeight), editValue(kThickness), xyOriginChoice(),
                       {editValue(kOffsetX), editValue(kOffsetY)}, onSurface ? mcZOriginTop : mcZOriginBottom)) {
        if (m_working.InMM() != inMM)
            m_working.SetUnits(inMM, false);
    }
    updatePictures();
}

// Sets the radios before the picture, because updatePictures looks at the surface radio. The XY
// origin radios and the two check boxes are not written here; OnInitDialog and the user actions
// look after them.
void SheetForm::writeForm()
{
    setRadio(kZZeroIds, 2, m_working.GetZOriginMode() == mcZOriginTop ? 0 : 1);
    setRadio(kUnitIds, 2, m_working.InMM() ? 1 : 0);
    updatePictures();
    // An empty block shows 0 in every edit instead of being asked for its dimensions.
    const bool empty = m_working.IsEmpty();
    setEditValue(kThickness, empty ? 0.0 : m_working.GetThickness());
    setEditValue(kWidth, empty ? 0.0 : m_working.GetWidth());
    setEditValue(kHeight, empty ? 0.0 : m_working.GetHeight());
    const gePoint2 origin = empty ? gePoint2{0.0, 0.0} : m_working.GetXYOrigin();
    setEditValue(kOffsetX, origin.x);
    setEditValue(kOffsetY, origin.y);
}

void SheetForm::updatePictures()
{
    // Mode 1 (middle) has no picture of its own.
    const int32_t mode = checked(IDC_SHEET_Z_ZERO_SURFACE.value) ? mcZOriginTop : m_working.GetZOriginMode();
    m_picture = mode == mcZOriginTop      ? IDC_SHEET_Z_SURFACE_PICTURE.value
                : mode == mcZOriginBottom ? IDC_SHEET_Z_BED_PICTURE.value
                                          : 0;
}

void SheetForm::updateControls()
{
    // A call that arrives while the controls are being written returns at once, so the writes
    // below cannot start a second round.
    if (m_updating)
        return;
    m_updating = true;
    m_controls.Edit(kCentre).enabled = m_options.canCentre;
    const bool useOffset = checked(kUseOffset);
    // Unticking the offset discards the typed numbers: ticking it again starts from 0, 0.
    if (!useOffset) {
        setEditValue(kOffsetX, 0.0);
        setEditValue(kOffsetY, 0.0);
    }
    m_controls.Edit(kOffsetX).enabled = useOffset;
    m_controls.Edit(kOffsetY).enabled = useOffset;
    m_controls.Edit(kOkId).enabled = editValue(kWidth) > 0.0 && editValue(kHeight) >= 0.0;
    m_updating = false;
}

// Follows m_working, so it has to be called after a unit change has reached that block.
void SheetForm::updateUnitLabels()
{
    const std::string units = appString(m_working.InMM() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
    for (int id : {kThicknessUnitsId, kWidthUnitsId, IDC_SHEET_HEIGHT_UNITS.value})
        m_controls.Edit(id).text = units;
}

void SheetForm::OnInitDialog()
{
    writeForm();
    updatePictures();
    updateUnitLabels();
    if (!m_options.unitsChangeable) {
        for (int id : {kUnitsCaptionId, IDC_SHEET_INCHES.value, kMillimetresId})
            m_controls.Edit(id).enabled = false;
    }
    if (!m_options.canCancel)
        m_controls.Edit(kCancelId).enabled = false;
    if (m_working.IsEmpty()) {
        setRadio(kOriginIds, 5, 0);
        m_controls.Edit(kUseOffset).checked = false;
    } else {
        // The block's own XY mode, so that OK without a change keeps it.
        setRadio(kOriginIds, 5, std::clamp<int>(m_working.GetXYOriginMode(), 0, 4));
        const gePoint2 origin = m_working.GetXYOrigin();
        // An offset of 0.00005 counts as none and leaves the box unticked, while 0.5 ticks it.
        m_controls.Edit(kUseOffset).checked =
            std::fabs(origin.x) > kOffsetTolerance || std::fabs(origin.y) > kOffsetTolerance;
    }
    // The offset box must hold its final state by now, since updateControls writes 0 over both
    // offsets when it is unticked.
    updateControls();
    // The extents are taken before the form has moved anything; moveDrawing measures later
    // positions against their centre.
    if (m_host.HasActiveDesign()) {
        m_host.ClearSelection();
        startTimer(kOpeningDelayMs);
        m_openingExtents = m_host.DrawingExtents();
    }
    // Read back from the controls, not from the block, so that any rounding in the text is the
    // same on both sides and an untouched form compares as unchanged.
    m_opening = GetFormValues();
}

// Reads into m_working as well as into the record. OnAccept depends on that when it copies
// m_working to the job.
MaterialSizeValues SheetForm::GetFormValues()
{
    readForm();
    MaterialSizeValues values;
    values.valid = true;
    values.width = editValue(kWidth);
    values.height = editValue(kHeight);
    values.zZeroOnSurface = checked(IDC_SHEET_Z_ZERO_SURFACE.value);
    values.thickness = editValue(kThickness);
    values.xyOrigin = xyOriginChoice();
    values.offsetUsed = checked(kUseOffset);
    values.offsetX = editValue(kOffsetX);
    values.offsetY = editValue(kOffsetY);
    values.centreVectors = checked(kCentre);
    values.millimetres = checked(kMillimetresId);
    return values;
}

// Each edit other than the thickness restarts the delay: typing 1 and then 2 within 500 ms leads
// to one apply, with 12.
void SheetForm::OnEditChange(int id, const std::string& text)
{
    m_controls.Edit(id).text = text;
    updateControls();
    // The thickness waits for the next apply or OK.
    if (id != kThickness)
        startTimer(kEditDelayMs);
}

void SheetForm::OnTimer()
{
    // Stopping the timer first makes each start good for a single tick.
    killTimer();
    applyValues();
    if (m_firstTick) {
        m_firstTick = false;
        FocusWidthEdit();
    }
}

// Leaves the job alone while the width is not above 0 or the height is negative, as happens
// halfway through typing. Otherwise the block is copied before the drawing moves and the view
// zooms.
void SheetForm::applyValues()
{
    if (!(editValue(kWidth) > 0.0) || editValue(kHeight) < 0.0)
        return;
    readForm();
    m_target.Copy(m_working);
    moveDrawing(false);
    if (m_host.HasActiveDesign())
        m_host.ZoomToMaterial(0.1);
}

// Shifts the drawing so that its centre lands on a target point. With keepPlace, or without
// centring, the target is the opening centre; otherwise it is the centre of the block. The shift
// is worked out from the present extents each time, so repeated calls do not add up.
void SheetForm::moveDrawing(bool keepPlace)
{
    if (m_openingExtents.IsEmpty() || !m_host.HasActiveDesign())
        return;
    const geBox2 present = m_host.DrawingExtents();
    if (present.IsEmpty())
        return;
    gePoint2 target;
    if (keepPlace || !checked(kCentre)) {
        target = centreOf(m_openingExtents);
        // After a converting unit switch the opening centre is still in the old units. A centre of
        // (1, 2) inches becomes (25.4, 50.8) once the form is in millimetres.
        if (!keepPlace && m_options.convertsDrawing && m_working.InMM() != m_saved.InMM()) {
            const double factor = m_working.InMM() ? kMmPerInch : kInchesPerMm;
            target = {target.x * factor, target.y * factor};
        }
    } else {
        // The block is brought up to date first, as this can run before a pending apply has read
        // the controls.
        readForm();
        if (!(editValue(kWidth) > 0.0) || editValue(kHeight) < 0.0 || m_working.IsEmpty())
            return;
        const geBox3& box = m_working.GetBox();
        target = {(box.minX + box.maxX) / 2.0, (box.minY + box.maxY) / 2.0};
    }
    const gePoint2 now = centreOf(present);
    const gePoint2 offset{target.x - now.x, target.y - now.y};
    // Skipping tiny shifts also keeps m_drawingChanged false, and with it the undo history at OK.
    if (std::hypot(offset.x, offset.y) > kMoveTolerance) {
        m_host.TransformDrawing(geMatrix3::Translation(offset));
        m_drawingChanged = true;
    }
}

void SheetForm::scaleDrawingForUnits(bool toMillimetres)
{
    const double factor = toMillimetres ? kMmPerInch : kInchesPerMm;
    m_host.TransformDrawing(geMatrix3::Scaling(factor, factor));
    m_drawingChanged = true;
}

void SheetForm::OnOriginChoice(int id)
{
    for (int i = 0; i < 5; ++i) {
        if (kOriginIds[i] == id)
            setRadio(kOriginIds, 5, i);
    }
    applyValues();
    readForm();
}

// Works both ways: ticking moves the drawing to the block's centre, unticking takes it back to the
// opening centre.
void SheetForm::OnCentreVectors(bool isChecked)
{
    m_controls.Edit(kCentre).checked = isChecked;
    moveDrawing(false);
}

void SheetForm::OnUseOffset(bool isChecked)
{
    m_controls.Edit(kUseOffset).checked = isChecked;
    updateControls();
}

// Only m_working takes the new Z zero here; the job's block gets it at the next apply or at OK.
void SheetForm::OnZZeroChoice(int id)
{
    setRadio(kZZeroIds, 2, id == IDC_SHEET_Z_ZERO_SURFACE.value ? 0 : 1);
    readForm();
    RepaintForm();
}

void SheetForm::OnInches() { switchUnits(false); }

void SheetForm::OnMillimetres() { switchUnits(true); }

void SheetForm::switchUnits(bool toMillimetres)
{
    // Choosing the unit already in force must do nothing, or the drawing would be scaled a second
    // time.
    if (checked(kMillimetresId) == toMillimetres)
        return;
    const bool previous = m_working.InMM();
    setRadio(kUnitIds, 2, toMillimetres ? 1 : 0);
    readForm();
    if (m_options.convertsDrawing && m_options.unitsChangeable) {
        // readForm has just stored the old numbers under the new unit. Going back to the previous
        // unit without converting, then forward with converting, gives the right size: 10 inches
        // is read as 10 mm, relabelled 10 inches, then converted to 254 mm.
        m_working.SetUnits(previous, false);
        m_working.SetUnits(toMillimetres, true);
        scaleDrawingForUnits(toMillimetres);
        startTimer(kUnitSwitchDelayMs);
    } else {
        // Without conversion the number stays and only its unit changes: 10 inches becomes 10 mm.
        m_working.SetUnits(toMillimetres, false);
    }
    updateUnitLabels();
    writeForm();
}

bool SheetForm::OnAccept()
{
    killTimer();
    // A size that is not above 0 would be dropped without a word: refused.
    if (!(editValue(kWidth) > 0.0) || !(editValue(kHeight) > 0.0) || !(editValue(kThickness) > 0.0)) {
        showPlainMessage(appString(IDS_MATERIAL_SIZE_NOT_POSITIVE));
        return false;
    }
    const MaterialSizeValues present = GetFormValues();
    // Differs leaves out thickness and Z zero, so both are compared separately below.
    const bool xyChanged = present.Differs(m_opening);
    const bool zZeroChanged = present.zZeroOnSurface != m_opening.zZeroOnSurface;
    const bool thicknessChanged = present.thickness != m_opening.thickness;
    const bool materialChanged = zZeroChanged || thicknessChanged;
    // With Z zero on the surface, a thickness change from 18 to 20 leaves the top at zero. With
    // zero on the bed the top rises by 2, so the toolpaths count as outdated.
    const bool recalculate = zZeroChanged || (!present.zZeroOnSurface && thicknessChanged);

    m_target.Copy(m_working);
    bool rebuildSimulation = false;
    if (m_host.HasActiveDesign()) {
        m_host.SetDesignModified(true);
        if (m_host.HasSimulationBlock() && (xyChanged || materialChanged)) {
            m_host.DeleteSimulationBlock();
            rebuildSimulation = true;
        }
        bool moved = m_drawingChanged;
        // The call stands left of the || so that it runs even when the drawing has already moved.
        if (m_options.canCentre && checked(kCentre))
            moved = m_host.CentreDrawingInMaterial() || moved;
        // The drawing was moved or scaled with no undo state, so older
        // states would put objects back at coordinates that no longer hold.
        if (moved)
            m_host.ClearUndoHistory();
    }

    m_closed = true;
    if (!m_options.newFileMode) {
        // Destroying the form ends it: what follows uses copies.
        const int pending = m_options.pendingCommand;
        SheetFormHost& host = m_host;
        host.DestroyForm(false);
        if (pending != 0)
            host.PostCommand(pending);
        host.CheckMaterialDepths(xyChanged || recalculate);
        if (rebuildSimulation)
            host.RebuildSimulationBlock();
        host.UpdateSelectionPane();
        return true;
    }
    // Has to come before DestroyForm, as it still goes through a member of the form.
    m_target.SaveDefaults(kNewFileSection);
    SheetFormHost& host = m_host;
    host.DestroyForm(true);
    host.SetNoDocumentLayout(false);
    host.CloseDrawingForm();
    // The new design shows its whole material, and keeps it in view while
    // the working layout's panels take their room beside the view.
    host.ZoomToMaterial(0.1);
    return true;
}

void SheetForm::OnCancelForm()
{
    killTimer();
    // Scaling comes before the move, because the opening centre that moveDrawing(true) aims for is
    // in the opening units.
    if (m_options.convertsDrawing && m_options.unitsChangeable && m_working.InMM() != m_saved.InMM())
        scaleDrawingForUnits(m_saved.InMM());
    moveDrawing(true);
    m_target.Copy(m_saved);
    m_closed = true;
    SheetFormHost& host = m_host;
    if (m_options.newFileMode) {
        m_target.ResetBox();
        host.SetDesignModified(false);
        host.DestroyForm(true);
        host.SetNoDocumentLayout(true);
        host.PostCommand(ID_FILE_CLOSE.value);
        return;
    }
    if (host.HasActiveDesign())
        host.ZoomToMaterial(0.1);
    host.DestroyForm(false);
}
