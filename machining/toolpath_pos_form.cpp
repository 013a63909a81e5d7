/*
 * Edits the job's Z zero side, material thickness, rapid gap and home position, and applies them
 * to JobPosData and the job's material block. The control text is what counts: readForm parses it
 * into the members before they are compared or applied. OnInitDialog takes a snapshot, and
 * OnAccept compares the final values with it to decide what the host must redo. The block and
 * JobPosData stay unchanged until the checks in OnAccept have passed.
 */
#include "machining/toolpath_pos_form.h"

#include "core/number_text.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// Added to the safe height when home Z is raised to it at OK.
constexpr double kHomeAboveSafe = 0.001;

// The point of the box the block's XY origin mode names.
gePoint2 datumOf(const geBox2& box, int32_t xyOrigin)
{
    // For a box from (0, 0) to (200, 100), the centre mode gives (100, 50). An unlisted mode falls
    // to the bottom left corner.
    switch (xyOrigin) {
    case mcXYOriginBottomRight: return {box.maxX, box.minY};
    case mcXYOriginTopRight: return {box.maxX, box.maxY};
    case mcXYOriginTopLeft: return {box.minX, box.maxY};
    case mcXYOriginCentre: return {(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5};
    default: return {box.minX, box.minY};
    }
}

}  // namespace

ToolpathPosForm::ToolpathPosForm(ToolpathPosFormHost& host) : m_host(host)
{
    takeFromBlock();
    m_working = JobPosData;
}

void ToolpathPosForm::takeFromBlock()
{
    m_zZeroChoice = IsZZeroOnSurface() ? 0 : 1;
    m_thickness = GetMaterialThickness();
}

void ToolpathPosForm::OnInitDialog()
{
    // Taken again so that the dialog shows the block as it is on opening, not as it was at
    // construction.
    takeFromBlock();
    m_working.LoadDefaults(kMaterialSection);
    writeForm();
    const std::string& units = appString(appIsMetric() ? IDS_UNITS_MM : IDS_UNITS_INCHES);
    m_controls.Edit(IDC_POS_THICKNESS_UNITS.value).text = units;
    m_controls.Edit(IDC_POS_GAP_UNITS.value).text = units;
    // Read back from the text just written, so both snapshots go through the same formatting and
    // parsing, and rounding alone does not count as a change.
    m_opening = GetFormValues();
}

void ToolpathPosForm::writeForm()
{
    const bool metric = appIsMetric();
    m_controls.Edit(IDC_POS_Z_ZERO_SURFACE.value).checked = m_zZeroChoice == 0;
    m_controls.Edit(IDC_POS_Z_ZERO_BED.value).checked = m_zZeroChoice == 1;
    m_controls.Edit(IDC_POS_THICKNESS.value).text = FormatWindowDouble(m_thickness, metric, -1);
    m_controls.Edit(IDC_POS_GAP.value).text = FormatWindowDouble(m_working.safeZGap, metric, -1);
    m_controls.Edit(IDC_POS_HOME_X.value).text = FormatWindowDouble(m_working.homeX, metric, -1);
    m_controls.Edit(IDC_POS_HOME_Y.value).text = FormatWindowDouble(m_working.homeY, metric, -1);
    m_controls.Edit(IDC_POS_HOME_Z.value).text = FormatWindowDouble(m_working.homeZ, metric, -1);
}

void ToolpathPosForm::readForm()
{
    auto number = [this](ControlId id) { return ParseWindowDouble(m_controls.Control(id.value).text); };
    m_zZeroChoice = m_controls.Control(IDC_POS_Z_ZERO_SURFACE.value).checked ? 0 : 1;
    m_thickness = number(IDC_POS_THICKNESS);
    // One edit box feeds both gaps, so the form keeps them equal.
    m_working.safeZGap = m_working.startZGap = number(IDC_POS_GAP);
    m_working.homeX = float(number(IDC_POS_HOME_X));
    m_working.homeY = float(number(IDC_POS_HOME_Y));
    m_working.homeZ = float(number(IDC_POS_HOME_Z));
    // The text is already in the application's units, so the flag is set directly; SetUnits could
    // scale the numbers.
    m_working.unitsMm = appIsMetric();
}

int ToolpathPosForm::ZZeroPicture() const
{
    return m_zZeroChoice == 0 ? IDC_POS_SURFACE_PICTURE.value : IDC_POS_BED_PICTURE.value;
}

MaterialSetupValues ToolpathPosForm::GetFormValues()
{
    readForm();
    MaterialSetupValues values;
    values.valid = true;
    values.zZeroOnSurface = m_zZeroChoice == 0;
    values.thickness = m_thickness;
    // Uses the block as it stands, not the Z zero choice and thickness on the form. OnAccept
    // compares those two separately.
    values.safeZ = m_working.GetSafeZ();
    values.homeX = m_working.homeX;
    values.homeY = m_working.homeY;
    values.homeZ = m_working.homeZ;
    return values;
}

void ToolpathPosForm::OnEditChange(ControlId id, const std::string& text)
{
    m_controls.Edit(id.value).text = text;
}

void ToolpathPosForm::OnZZeroChoice(int choice)
{
    m_controls.Edit(IDC_POS_Z_ZERO_SURFACE.value).checked = choice == 0;
    m_controls.Edit(IDC_POS_Z_ZERO_BED.value).checked = choice != 0;
    // Brings m_zZeroChoice up to date before the repaint, since ZZeroPicture chooses by it.
    readForm();
    RepaintForm();
}

void ToolpathPosForm::giveBlockABox()
{
    mcMaterialBlock& block = mcJobMaterialBlock();
    const bool inMM = block.InMM();
    const geBox2 extents = m_host.HasActiveDesign() ? m_host.DrawingExtents() : geBox2();
    // Set runs only when the extents are not empty, and a false result from it also leads to the
    // defaults below.
    const bool sized = !extents.IsEmpty() &&
                       block.Set(inMM, extents.Width(), extents.Height(), m_thickness, block.GetXYOriginMode(),
                                 datumOf(extents, block.GetXYOriginMode()), block.GetZOriginMode());
    if (!sized) {
        // An empty drawing, or a single line with no area to size a block by.
        block.LoadDefaults(kNewFileSection);
        // The block's units are the program's: they stay as they were.
        block.SetUnits(inMM, true);
    }
}

bool ToolpathPosForm::OnAccept()
{
    // Must come before the block is altered, because the safe Z in these values is worked out
    // through it.
    const MaterialSetupValues now = GetFormValues();
    const bool choiceChanged = now.zZeroOnSurface != m_opening.zZeroOnSurface;
    const bool thicknessChanged = now.thickness != m_opening.thickness;
    const bool materialChanged = choiceChanged || thicknessChanged;
    // With Z zero on the surface, a new thickness does not move the top face in Z, so it asks for
    // no recalculation. With Z zero on the bed it does.
    const bool recalculate = choiceChanged || (!now.zZeroOnSurface && thicknessChanged) ||
                             now.safeZ != m_opening.safeZ || now.homeX != m_opening.homeX ||
                             now.homeY != m_opening.homeY || now.homeZ != m_opening.homeZ;
    if (!(m_thickness > 0.0)) {
        showPlainMessage(appString(IDS_THICKNESS_NOT_POSITIVE));
        return false;
    }
    if (!(m_working.safeZGap > 0.0)) {
        showPlainMessage(appString(IDS_RAPID_GAP_NOT_POSITIVE));
        return false;
    }
    // Z zero on the bed puts the top face at the thickness: 18 thick with a gap of 6 needs home Z
    // 24, so 20 becomes 24.001. Unlike the two checks above, this one corrects the value and
    // carries on.
    const double safeHeight = m_working.safeZGap + (m_zZeroChoice == 1 ? m_thickness : 0.0);
    if (m_working.homeZ < safeHeight) {
        showPlainMessage(appString(IDS_HOME_Z_BELOW_SAFE_Z));
        m_working.homeZ = float(safeHeight + kHomeAboveSafe);
        writeForm();
    }
    JobPosData = m_working;
    JobPosData.SaveDefaults(kMaterialSection);

    mcMaterialBlock& block = mcJobMaterialBlock();
    if (block.IsEmpty() && PendingCommand != 0) {
        giveBlockABox();
    }
    // Follows giveBlockABox, whose loaded defaults may bring another thickness and Z origin; the
    // form's values must win.
    block.SetThickness(m_thickness);
    block.SetZOrigin(m_zZeroChoice == 0 ? mcZOriginTop : mcZOriginBottom);
    m_host.RepaintDrawingPanel();

    bool rebuildSimulation = false;
    // Tests materialChanged, not recalculate, because a new thickness alters the simulated block
    // even when Z zero is on the surface.
    if (materialChanged && m_host.HasSimulationBlock()) {
        m_host.DeleteSimulationBlock();
        rebuildSimulation = true;
    }
    // Closing the form ends it; what the later steps need is read first.
    const int pending = PendingCommand;
    ToolpathPosFormHost& host = m_host;
    m_closed = true;
    if (pending != 0) {
        host.PostCommand(pending);
    }
    host.CloseForm();
    if (rebuildSimulation && host.HasActiveDesign()) {
        host.RebuildSimulationBlock();
    }
    host.SetDesignModified();
    host.CheckMaterialDepths(recalculate);
    return true;
}

void ToolpathPosForm::OnCancel()
{
    m_closed = true;
    m_host.CloseForm();
}
