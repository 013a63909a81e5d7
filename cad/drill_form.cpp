/*
 * Turns the closed vectors selected in the open design into a drilling toolpath and runs the form
 * that edits its record. OnCalculate passes the form's record, position data and tool to the
 * static CalculateToolpath, which gathers the vectors, builds, asks about the cut, shows the
 * result and registers it, in that order. Recalculate enters the same function with a record read
 * back from a toolpath, so it needs no form. In the static functions the parameter named drilling
 * is the caller's record, not the form's member.
 */
#include "cad/drill_form.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "cad/pocket_form_support.h"
#include "cad/toolpath_preview.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/drilling_toolpath_builder.h"
#include "machining/form_control_ids.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_checks.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

using namespace uiformtext;

namespace {

using namespace mcformids;

// Controls this form shares by number with dialogs named first.
constexpr ControlId kPeckDrilling = IDC_SHOW_2D_PREVIEWS;         // 1000
constexpr ControlId kRetractGap = IDC_PROFILE_TAB_LENGTH;         // 1186
constexpr ControlId kRetractGapUnits = IDC_PROFILE_ALLOWANCE_UNITS;  // 1086

// Binds the same field table as FormFields, so a field added to mcDrillingFields reaches both the
// form and this reader.
void readPlainKeys(utParameterObject& parameters, mcDrillingParameterData& drilling)
{
    uiReadPlainKeys(parameters, mcBindFields(mcDrillingFields(), drilling));
}

// The holes' markers as the preview, or without previews the simulation
// block (when there is none) and the 3D view.
void showDrilling(mcToolpath& toolpath, const std::vector<gePoint3>& holes, double startZ, const mcTool& tool,
                  bool previews)
{
    if (previews) {
        uiDrillForm::AddDrillPreview(holes, &toolpath, startZ, &tool);
        return;
    }
    // Each callback is tested before its call because the environment may leave it unset. Without
    // simulationExists nothing is simulated, since there is no way to tell whether a block is
    // already there; the 3D view is shown either way.
    const uiToolpathFormEnvironment& environment = uiToolpathForms();
    if (uiActiveDocument() != nullptr && environment.simulationExists && !environment.simulationExists() &&
        environment.simulate) {
        environment.simulate();
    }
    if (environment.show3dView) {
        environment.show3dView();
    }
}

}  // namespace

const std::vector<mcToolType>& uiDrillForm::ToolTypes()
{
    static const std::vector<mcToolType> types = {mcToolEndMill,   mcToolRadiusedEndMill,   mcToolVBit, mcToolBallNose,
                                                  mcToolEngraving, mcToolRadiusedEngraving, mcToolDrill};
    return types;
}

uiDrillForm::uiDrillForm()
{
    drilling.toolpathName = uiNextToolpathName(IDS_DRILL_NAME_FORMAT, sessionState().names.drill);
}

bool uiDrillForm::LoadToolpath(mcToolpath& toolpath)
{
    return ReadToolpathParameters(&toolpath, drilling, m_tool);
}

void uiDrillForm::OnInitDialog()
{
    // A nil GUID marks a record that belongs to no toolpath yet, so when an existing toolpath is
    // edited, LoadToolpath has to fill the record before this runs.
    StartDialog(drilling.toolpathId.isNil(), {});
}

std::vector<mcBoundField> uiDrillForm::FormFields()
{
    return mcBindFields(mcDrillingFields(), drilling);
}

void uiDrillForm::loadControls()
{
    ShowFields();
    // Safe Z and home are composed from the position data, not from the bound drilling fields, so
    // they are written separately.
    m_controls.Edit(kSafeZ.value).text = safeZText(posData);
    m_controls.Edit(kHome.value).text = homeText(posData);
}

void uiDrillForm::ReadControls()
{
    ReadFields();
}

void uiDrillForm::OnEditChanged(ControlId id, const std::string& text)
{
    // Only the control's text changes here; the record keeps its old value until the fields are
    // read.
    m_controls.Edit(id.value).text = text;
}

void uiDrillForm::OnPeckDrilling(bool peck)
{
    // The flag is set before UpdateControls, which reads it to enable or disable the peck
    // controls.
    drilling.peckDrill = peck;
    m_controls.Edit(kPeckDrilling.value).checked = peck;
    UpdateControls();
}

// The peck controls follow the record's flag even when no tool is chosen, while the calculate
// button follows the tool. The peck depth is output only: it is rewritten from the tool's stepdown
// at each call, so a change of tool needs this call to show the new depth.
bool uiDrillForm::UpdateControls()
{
    const bool hasTool = ShowTool();
    for (ControlId id : {IDC_DRILL_RETRACT_GAP_CAPTION, kRetractGap, IDC_DRILL_PECK_DEPTH_CAPTION, kRetractGapUnits,
                         IDC_DRILL_PECK_DEPTH, IDC_DRILL_PECK_NOTE}) {
        m_controls.Edit(id.value).enabled = drilling.peckDrill;
    }
    const utUnits units = appUnits();
    // The tool is dereferenced only when hasTool is true; otherwise a single space replaces the
    // depth. The precision passed is 3 in millimetres and 4 in inches.
    m_controls.Edit(IDC_DRILL_PECK_DEPTH.value).text =
        hasTool ? std::string(utFormatReal(m_tool->GetStepdownInUnits(units), 0, utInMM(units) ? 3 : 4, 1)) + " " +
                      unitsText()
                : std::string(" ");
    m_controls.Edit(kCalculate.value).enabled = hasTool;
    return hasTool;
}

uiCalculation uiDrillForm::OnCalculate()
{
    if (!ReadyToCalculate()) {
        return uiCalculation::Stopped;
    }
    // Starts as Stopped so that the exit without an open design reports a stop; CalculateToolpath
    // may replace it through the pointer.
    uiCalculation outcome = uiCalculation::Stopped;
    const bool previews = uiCreate2dToolpathPreviews();
    if (uiActiveDocument() == nullptr) {
        return outcome;
    }
    if (!CalculateToolpath(true, drilling, posData, m_tool.get(), previews, &outcome)) {
        return outcome;
    }
    // Reached only once a toolpath is registered, so a failed or cancelled calculation leaves the
    // remembered values alone.
    SaveLastValues();
    const uiToolpathFormEnvironment& environment = uiToolpathForms();
    if (environment.swapTo3dWhenCalcToolpath && environment.swapTo3dWhenCalcToolpath()) {
        // With previews off, the calculation may already have made the simulation block; asking
        // again avoids simulating a second time.
        if (environment.simulationExists && !environment.simulationExists() && environment.simulate) {
            environment.simulate();
        }
        if (environment.showSimulation) {
            environment.showSimulation();
        }
    }
    return outcome;
}

void uiDrillForm::LoadLastValues()
{
    LoadLastFields(kSection);
    LoadLastPositionAndTool(kDefaultToolFile);
}

// The tool is stored under its own default file name, apart from the fields and position, which go
// under the section name.
void uiDrillForm::SaveLastValues()
{
    SaveLastFields(kSection);
    SaveLastPosition(kSection);
    SaveLastTool(kDefaultToolFile);
}

bool uiDrillForm::CalculateToolpath(bool showMessages, mcDrillingParameterData& drilling,
                                    const mcToolpathPosData& posData, const mcTool* tool, bool previews,
                                    uiCalculation* outcome)
{
    uiCalculationStart start(tool, outcome);
    std::optional<uiSelectedVectors> vectors = start.GatherSelectedVectors(true, showMessages);
    if (!vectors) {
        return false;
    }
    // A reference into start, so what RegisterBuilt records as the outcome lands there and not in
    // a local copy.
    uiCalculation& result = start.result;
    kxDrawingDocument* document = start.document;
    // These two are references to the pointers inside vectors, so resetting them later frees the
    // gathered objects themselves.
    std::unique_ptr<veEntityGroup>& selection = vectors->selection;
    std::unique_ptr<vdContourGroup>& group = vectors->contours;
    // Tells a declined cut apart from a build that gave no toolpath; in both cases built is null
    // when it reaches RegisterBuilt.
    bool cancelled = false;
    std::unique_ptr<mcDrillingToolpath> built;
    // showMessages does not silence the messages about missing holes or the cut-through question,
    // so a recalculation without a form can still raise them.
    if (group->GetCount() == 0) {
        // Nothing closed to drill: the form's own message says so.
        AppMessageBoxFromResource(IDS_NO_VECTORS_TO_DRILL, MB_OK);
    } else {
        mcDrillingBuildResult drilled = BuildDrillingToolpath(vectors->BuildInput(*tool, posData), drilling);
        if (drilled.noHoles) {
            AppMessageBoxFromResource(IDS_NO_VECTORS_TO_DRILL, MB_OK);
        }
        // Only the toolpath is moved out; drilled keeps the holes and start height that the
        // preview needs further down.
        built = std::move(drilled.toolpath);
        // Asked before anything is shown, so a Cancel leaves no preview and no block.
        if (built && !mcConfirmDrillingCut(*built)) {
            built.reset();
            cancelled = true;
        }
        if (built) {
            showDrilling(*built, drilled.holes, drilled.startZ, *tool, previews);
        }
    }
    // The gathered vectors are needed only for building and can go before registration; the
    // preview was made from the hole points.
    group.reset();
    selection.reset();
    // The built toolpath already carries the edited one's GUID, so does its preview.
    return RegisterBuilt(std::move(built), cancelled, showMessages, drilling.toolpathId, document, result) != nullptr;
}

bool uiDrillForm::AddDrillPreview(const std::vector<gePoint3>& holes, mcToolpath* toolpath, double startZ,
                                  const mcTool* tool)
{
    kxDrawingDocument* document = uiActiveDocument();
    if (toolpath == nullptr || holes.empty() || tool == nullptr || document == nullptr) {
        return false;
    }
    const utUnits units = appUnits();
    auto markers = std::make_unique<vdContourGroup>(true);
    for (const gePoint3& hole : holes) {
        // The marker shows the width the tool cuts at the hole's depth, capped by the tool's size.
        // With startZ -2 and hole.z -12 the depth is 10; if the profile radius there is 8 and the
        // size is 6, the radius becomes 6 and the marker is made with 12.
        const double radius = std::min(double(tool->ProfileRadiusAtDepth(float(std::fabs(hole.z - startZ)), units)),
                                       double(tool->GetSizeInUnits(units)));
        std::unique_ptr<vdContour> marker = MakeDrillMarkerContour({hole.x, hole.y}, 2.0 * radius);
        // One failed marker abandons the whole preview before the document is touched, so the
        // toolpath's earlier preview stays in place.
        if (!marker) {
            return false;
        }
        markers->AddContour(marker.release());
    }
    // The document first removes the previews already shown for this GUID, so repeated
    // calculations do not pile up markers. The group cannot be empty here, because an empty hole
    // list was turned away above.
    document->AddToolpathPreview(std::move(markers), toolpath->GetId(), kxPreviewHoles, 0.0,
                                 utUnitsFromInMM(mcJobMaterialBlock().InMM()), true);
    return true;
}

bool uiDrillForm::ReadToolpathParameters(mcToolpath* toolpath, mcDrillingParameterData& drilling,
                                         std::unique_ptr<mcTool>& tool)
{
    // The shared reader deals with the toolpath and its tool; the lambda supplies the one part
    // specific to drilling, filling the caller's record by reference.
    return uiReadEditedRecord(toolpath, drilling, tool,
                              [&](mcToolpath& read) { ReadParameterRecord(read, drilling); });
}

void uiDrillForm::ReadParameterRecord(utParameterObject& parameters, mcDrillingParameterData& drilling)
{
    uiReadRecordOrPlainKeys(parameters, drilling, readPlainKeys);
}

void uiDrillForm::WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                          const mcDrillingParameterData& drilling)
{
    WriteDrillingToolpathParameters(kind, toolpath, drilling);
}

bool uiDrillForm::Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData)
{
    // Record and tool are local copies read from the toolpath, so no open form is disturbed. The
    // record's GUID makes the result take the place of that toolpath, and a failed read returns
    // before anything is built.
    mcDrillingParameterData drilling;
    std::unique_ptr<mcTool> tool;
    if (!ReadToolpathParameters(&toolpath, drilling, tool)) {
        return false;
    }
    // Previews are requested regardless of the user's preview setting, so this path draws markers
    // instead of starting a simulation.
    return CalculateToolpath(false, drilling, posData, tool.get(), true);
}
