/*
 * Holds one toolpath's values between loading and applying. LoadToolpath copies them into the
 * fields and has to succeed before OnInitDialog, which puts them into the controls. Edits then
 * change only control texts, the tool copy and the changed flags, and those flags decide whether
 * Apply is enabled. OnApply reads the texts back, runs its checks, finds the toolpath again by its
 * GUID and writes to it, after which the flags are cleared for the next round.
 */
#include "machining/imported_toolpath_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/app_message_box.h"
#include "core/number_text.h"
#include "core/units.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "machining/form_control_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "machining/toolpath_checks.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

using namespace mcformids;

constexpr ControlId kApply = IDC_OK;
constexpr ControlId kCancel = IDC_FORM_CLOSE;

using mcformtext::lengthText;
using mcformtext::trimmed;
using mcformtext::unitsText;

// Lengths stored in the other units are multiplied by this.
double unitFactor(bool storedInMM)
{
    if (storedInMM == appIsMetric())
        return 1.0;
    // A stored 6.35 mm becomes 0.25 when the application works in inches.
    return storedInMM ? kInchesPerMm : kMmPerInch;
}

}  // namespace

const std::vector<mcToolType>& uiImportedToolpathForm::ToolTypes()
{
    static const std::vector<mcToolType> types = {mcToolEndMill,   mcToolRadiusedEndMill, mcToolVBit,
                                                  mcToolBallNose, mcToolEngraving,       mcToolRadiusedEngraving};
    return types;
}

uiImportedToolpathForm::uiImportedToolpathForm(mcToolpathFormHooks hooks) : m_hooks(std::move(hooks))
{
    // Validation has to come first: it saves a repaired record to the settings, and
    // GetDefaultPositionData reloads from there. In the reverse order this form would copy the
    // unrepaired values.
    mcJobPosition::ValidatePositionData();
    mcJobPosition::GetDefaultPositionData(jobPosData);
    toolpathPosData = jobPosData;
}

bool uiImportedToolpathForm::LoadToolpath(mcToolpath* toolpath)
{
    if (toolpath == nullptr)
        return false;
    name = trimmed(toolpath->GetName());
    if (const veEntityGroup* vectors = toolpath->GetPreviewGroup()) {
        if (!m_hooks.SelectVectors(*vectors))
            return false;
    }
    toolpathId = toolpath->GetId();
    const mcTool* tool = toolpath->GetTool();
    if (tool == nullptr)
        return false;
    // The form owns this copy, so choosing another tool leaves the toolpath's own tool alone until
    // OnApply passes the new one on.
    m_tool = tool->Clone(tool->Units());
    ReadToolpathValues(*toolpath);
    const double tolerance = appIsMetric() ? kSamePositionMm : kSamePositionInches;
    // A difference here enables Apply without any edit, because applying gives the toolpath the
    // job's position data.
    positionDiffers = !toolpath->GetPosData().IsEqual(jobPosData, tolerance);
    return true;
}

void uiImportedToolpathForm::ReadToolpathValues(mcToolpath& toolpath)
{
    // The start depth is converted before the cut depth is measured from it:
    // the moves are in the job's units whatever "InMM" says.
    const double factor = unitFactor(toolpath.GetBool("InMM", appIsMetric()));
    // Dividing the default by the factor cancels the multiplication, so a missing parameter keeps
    // the held value: 0.25 inch held for a millimetre toolpath goes in as 6.35 and comes out as
    // 0.25.
    startDepth = toolpath.GetDouble("StartDepth", startDepth / factor) * factor;
    loadedStartDepth = startDepth;
    const geBox3& bounds = toolpath.GetBounds();
    if (!bounds.IsEmpty()) {
        // Depth of the lowest point below the material surface. With the surface at 0, minZ at -5
        // and a start depth of 2, the cut depth is 3. Empty bounds, or moves that do not go below
        // the surface, leave cutDepth as it was.
        const double lowest = mcJobMaterialBlock().GetSurfaceZ() - bounds.minZ;
        if (lowest > 0.0)
            cutDepth = lowest - startDepth;
    }
    toolpathPosData = toolpath.GetPosData();
}

void uiImportedToolpathForm::WriteToolpathParameters(const std::string& type, mcToolpath& toolpath) const
{
    toolpath.SetString("EditingDialog", kClassName);
    // This is the parameter "ToolpathType". The parameter named "ImportedToolpath", which holds
    // the reader's type text, is left as it is.
    toolpath.SetString("ToolpathType", type);
    toolpath.SetDouble("StartDepth", startDepth);
    // Goes with the start depth just written, which is in the application's units;
    // ReadToolpathValues picks its conversion factor from this flag.
    toolpath.SetBool("InMM", appIsMetric());
}

bool uiImportedToolpathForm::OnInitDialog()
{
    if (toolpathId.isNil()) {
        showPlainMessage(appString(IDS_IMPORTED_FORM_NO_TOOLPATH));
        return false;
    }
    loadControls();
    for (ControlId id : {kStartDepthUnits, kCutDepthUnits})
        m_controls.Edit(id.value).text = unitsText();
    m_controls.Edit(kSelectTool.value).visible = false;
    m_controls.Edit(kCancel.value).enabled = true;
    UpdateControls();
    return true;
}

void uiImportedToolpathForm::loadControls()
{
    // The texts are set directly and not through OnEditChanged, so filling the controls does not
    // mark anything as edited.
    m_controls.Edit(kStartDepth.value).text = lengthText(startDepth);
    m_controls.Edit(kCutDepth.value).text = lengthText(cutDepth);
    m_controls.Edit(kSafeZ.value).text =
        std::string(utFormatReal(toolpathPosData.GetSafeZ(), 0, appIsMetric() ? 3 : 4, 1)) + " " + unitsText();
    char home[128];
    // Home (0, 0, 20) reads "X:0.00 Y:0.00 Z:20.00".
    std::snprintf(home, sizeof home, "X:%4.2f Y:%4.2f Z:%4.2f", double(toolpathPosData.homeX),
                  double(toolpathPosData.homeY), double(toolpathPosData.homeZ));
    m_controls.Edit(kHome.value).text = home;
    m_controls.Edit(kName.value).text = name;
}

void uiImportedToolpathForm::OnEditChanged(ControlId id, const std::string& text)
{
    m_controls.Edit(id.value).text = text;
    // Any other control, the cut depth included, keeps its new text but sets no flag, so it does
    // not enable Apply by itself.
    if (id == kStartDepth)
        startDepthEdited = true;
    else if (id == kName)
        nameEdited = true;
    UpdateControls();
}

void uiImportedToolpathForm::ReadControls()
{
    // Depths count downwards from the surface as positive numbers, so a typed -3 is taken as 3.
    startDepth = std::fabs(ParseWindowDouble(m_controls.Control(kStartDepth.value).text));
    cutDepth = std::fabs(ParseWindowDouble(m_controls.Control(kCutDepth.value).text));
    name = m_controls.Control(kName.value).text;
}

bool uiImportedToolpathForm::UpdateControls()
{
    const bool hasTool = m_tool != nullptr;
    utFormControl& toolName = m_controls.Edit(kToolName.value);
    toolName.text = hasTool ? std::string(m_tool->GetName()) : appString(IDS_NO_TOOL_SELECTED);
    toolName.enabled = hasTool;
    m_controls.Edit(kEditTool.value).enabled = hasTool;
    m_controls.Edit(kApply.value).enabled =
        (toolChanged && hasTool) || startDepthEdited || nameEdited || positionDiffers;
    return hasTool;
}

void uiImportedToolpathForm::OnEditTool(bool shiftAndCtrlHeld)
{
    if (!m_tool)
        return;
    // A null result keeps the held tool and leaves toolChanged as it was.
    if (std::unique_ptr<mcTool> chosen = m_hooks.ChooseTool(ToolTypes(), m_tool.get(), !shiftAndCtrlHeld)) {
        m_tool = std::move(chosen);
        toolChanged = true;
        UpdateControls();
    }
}

bool uiImportedToolpathForm::OnApply()
{
    // Typed values reach the fields only here. The checks that follow all come before the first
    // write, so a refusal leaves the toolpath unchanged.
    ReadControls();
    if (!m_tool)
        return false;
    std::string messages;
    if (!m_tool->Data().Validate(true, true, false, &messages))
        return false;
    if (!m_hooks.IsDesignOpen())
        return false;
    if (!mcConfirmCutDepth(startDepth + cutDepth, 0.0))
        return false;
    mcToolpathManager& toolpaths = mcToolpathManager::Global();
    // Looked up afresh by GUID because the form keeps no pointer; a toolpath that the manager no
    // longer finds ends the Apply.
    mcToolpath* toolpath = toolpathId.isNil() ? nullptr : toolpaths.FindToolpath(toolpathId);
    if (toolpath == nullptr)
        return false;
    if (toolChanged)
        toolpath->SetToolCopy(m_tool.get());
    // Positive moves the cuts up, negative down: going from a start depth of 2 to 5 gives -3. A
    // tiny difference, such as one from passing the depth through its text, is dropped below.
    double shift = loadedStartDepth - startDepth;
    if (std::fabs(shift) <= (appIsMetric() ? kMinShiftMm : kMinShiftInches))
        shift = 0.0;
    toolpath->ChangePosData(jobPosData, shift);
    // An emptied name is ignored and the toolpath keeps its old one, while the other changes still
    // go through.
    if (nameEdited && !name.empty())
        toolpath->SetName(name);
    WriteToolpathParameters(kToolpathType, *toolpath);
    toolpath->Redraw();
    // The list shows the new name and tool, and the design has changed.
    toolpaths.ToolpathEdited(toolpathId);
    // What the toolpath now holds is what a second Apply starts from.
    loadedStartDepth = startDepth;
    toolpathPosData = toolpath->GetPosData();
    // Cleared before UpdateControls, which then disables Apply until something changes again.
    toolChanged = startDepthEdited = nameEdited = positionDiffers = false;
    UpdateControls();
    if (m_hooks.showSimulation)
        m_hooks.showSimulation();
    return true;
}

void uiImportedToolpathForm::OnCancel()
{
    if (m_hooks.closeForm)
        m_hooks.closeForm();
}
