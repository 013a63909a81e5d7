/*
 * Runs the pocket dialog and the calculation behind it. Handlers put a user's choice into the
 * controls or the record, the record is read back from the controls, and UpdateControls derives
 * pictures and enabled states from the record. OnCalculate passes record, position data and tool
 * to a static calculation that gathers the selected vectors, builds, asks for confirmation,
 * registers the result and adds a preview. Since that calculation takes everything as arguments,
 * Recalculate can run it on a record read from an existing toolpath, with no form open.
 */
#include "cad/pocket_form.h"

#include <algorithm>
#include <cmath>

#include "cad/drawing_document.h"
#include "cad/entity_group_drawing.h"
#include "cad/pocket_form_support.h"
#include "cad/toolpath_preview.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/job_material.h"
#include "machining/job_position.h"
#include "machining/pocket_toolpath_builder.h"
#include "machining/toolpath_build.h"
#include "machining/toolpath_checks.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/string_table.h"

using namespace uiformtext;

namespace {

using namespace mcformids;

// Controls this form shares by number with dialogs named first.
constexpr ControlId kDirectionCaption = IDC_PROFILE_DIRECTION_CAPTION;  // 1196
constexpr ControlId kClimb = IDC_PROFILE_CLIMB;                   // 1194
constexpr ControlId kConventional = IDC_PROFILE_CONVENTIONAL;     // 1195
constexpr ControlId kRasterAllowanceUnits = IDC_PROFILE_TAB_THICKNESS;  // 1189
constexpr ControlId kRamp = IDC_PROFILE_RAMP;                     // 1460
constexpr ControlId kRampDistanceCaption = IDC_PROFILE_RAMP_DISTANCE_CAPTION;  // 1464
constexpr ControlId kRampDistance = IDC_PROFILE_RAMP_DISTANCE;    // 1005
constexpr ControlId kRampDistanceUnits = IDC_TOOLPATH_LIST_ROWS;  // 1190

// The plain keys of older toolpaths; each defaults to the record's value,
// and lengths read in the other units are converted.
void readPlainKeys(utParameterObject& parameters, mcPocketParameterData& pocket)
{
    uiReadPlainKeys(parameters, mcBindFields(mcPocketFields(), pocket));
}

}  // namespace

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid.
const std::vector<mcToolType>& uiPocketMachineForm::ToolTypes()
{
    static const std::vector<mcToolType> types = {mcToolEndMill,  mcToolRadiusedEndMill, mcToolVBit,
                                                  mcToolBallNose, mcToolEngraving,       mcToolRadiusedEngraving};
    return types;
}

// The position of an item is the value stored in profilePassType: 0 none, 1 first, 2 last.
// Reordering the items would change what a selection means to the record.
std::vector<std::string> uiPocketMachineForm::ProfilePassItems()
{
    return {appString(IDS_NO_PROFILE_PASS), appString(IDS_PROFILE_PASS_FIRST), appString(IDS_PROFILE_PASS_LAST)};
}

uiPocketMachineForm::uiPocketMachineForm()
{
    pocket.toolpathName = uiNextToolpathName(IDS_POCKET_NAME_FORMAT, sessionState().names.pocket);
}

bool uiPocketMachineForm::LoadToolpath(mcToolpath& toolpath)
{
    return ReadToolpathParameters(&toolpath, pocket, m_tool);
}

void uiPocketMachineForm::OnInitDialog()
{
    // A nil GUID marks a new toolpath; a form filled by LoadToolpath carries the GUID of the one
    // being edited.
    StartDialog(pocket.toolpathId.isNil(), {});
}

std::vector<mcBoundField> uiPocketMachineForm::FormFields()
{
    return mcBindFields(mcPocketFields(), pocket);
}

void uiPocketMachineForm::loadControls()
{
    ShowFields();
    // A pass type outside 0 to 2 cannot be shown in the list, so it becomes -1, no selection.
    // ReadControls skips a selection of -1, so merely opening the form does not overwrite the
    // stored value.
    m_profilePassSelection = pocket.profilePassType >= 0 && pocket.profilePassType <= 2 ? pocket.profilePassType : -1;
    m_controls.Edit(kSafeZ.value).text = safeZText(posData);
    m_controls.Edit(kHome.value).text = homeText(posData);
}

void uiPocketMachineForm::ReadControls()
{
    ReadFields();
    if (m_profilePassSelection >= 0) {
        pocket.profilePassType = m_profilePassSelection;
    }
}

void uiPocketMachineForm::OnEditChanged(ControlId id, const std::string& text)
{
    // The typed text stays in the control until the next full read. Only the raster allowance
    // triggers one at once, as zero and non-zero values select different pictures in
    // UpdateControls.
    m_controls.Edit(id.value).text = text;
    if (id == IDC_POCKET_RASTER_ALLOWANCE) {
        ReadAndUpdate();
    }
}

void uiPocketMachineForm::OnCutDirection(int direction)
{
    ChooseCutDirection(pocket.cutDirection, direction);
}

void uiPocketMachineForm::OnClearance(bool raster)
{
    // The two clearance buttons exclude each other, so Offset is set by hand first. The call below
    // also reads the controls, and by then both must agree.
    m_controls.Edit(IDC_POCKET_OFFSET.value).checked = !raster;
    SetCheckedAndRead(IDC_POCKET_RASTER, raster);
}

void uiPocketMachineForm::OnProfilePass(int selection)
{
    // An index outside the list becomes -1, which leaves the record's pass type as it was when the
    // controls are read.
    m_profilePassSelection = selection >= 0 && selection <= 2 ? selection : -1;
    ReadAndUpdate();
}

void uiPocketMachineForm::OnRampPlunges(bool ramp)
{
    SetCheckedAndRead(kRamp, ramp);
}

// Works from the record alone, so the controls must have been read into it first. The same two
// facts, raster clearance and a profile pass, decide both the picture and most of the enabled
// states.
bool uiPocketMachineForm::UpdateControls()
{
    const bool climb = pocket.cutDirection == 0;
    const bool raster = pocket.doRaster;
    const bool profilePass = pocket.profilePassType != 0;
    // Starts from the offset picture and replaces it for a raster. For example, a climb raster
    // with pass type 2 and allowance 0.5 fails the first two tests and shows the climb allowance
    // picture; with allowance 0 it shows the climb profile picture. A raster without a pass has
    // one picture for both directions.
    ControlId shown = climb ? IDC_POCKET_PICTURE_OFFSET_CLIMB : IDC_POCKET_PICTURE_OFFSET_CONVENTIONAL;
    if (raster && !profilePass) {
        shown = IDC_POCKET_PICTURE_RASTER;
    } else if (raster && pocket.profileAllowance == 0.0) {
        shown = climb ? IDC_POCKET_PICTURE_RASTER_PROFILE_CLIMB : IDC_POCKET_PICTURE_RASTER_PROFILE_CONVENTIONAL;
    } else if (raster) {
        shown = climb ? IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB : IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CONVENTIONAL;
    }
    // Goes through all seven pictures, so the one shown before is hidden and a single one stays
    // visible.
    for (ControlId id : {IDC_POCKET_PICTURE_OFFSET_CONVENTIONAL, IDC_POCKET_PICTURE_OFFSET_CLIMB,
                         IDC_POCKET_PICTURE_RASTER, IDC_POCKET_PICTURE_RASTER_PROFILE_CONVENTIONAL,
                         IDC_POCKET_PICTURE_RASTER_PROFILE_CLIMB, IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CONVENTIONAL,
                         IDC_POCKET_PICTURE_RASTER_ALLOWANCE_CLIMB}) {
        m_controls.Edit(id.value).visible = id == shown;
    }

    const bool hasTool = ShowTool();

    // The cut direction is disabled only for a raster without a profile pass, the same case whose
    // picture has no climb and conventional variants.
    const bool direction = !(raster && !profilePass);
    for (ControlId id : {kDirectionCaption, kClimb, kConventional}) {
        m_controls.Edit(id.value).enabled = direction;
    }
    for (ControlId id : {IDC_POCKET_RASTER_ANGLE_CAPTION, IDC_POCKET_RASTER_ANGLE, IDC_POCKET_RASTER_ANGLE_UNITS,
                         IDC_POCKET_PROFILE_PASS_CAPTION, IDC_POCKET_PROFILE_PASS}) {
        m_controls.Edit(id.value).enabled = raster;
    }
    // The allowance needs both a raster and a profile pass; with offset clearance it is disabled
    // even if the record still holds a pass type.
    for (ControlId id : {IDC_POCKET_RASTER_ALLOWANCE_CAPTION, IDC_POCKET_RASTER_ALLOWANCE, kRasterAllowanceUnits}) {
        m_controls.Edit(id.value).enabled = raster && profilePass;
    }
    for (ControlId id : {kRampDistanceCaption, kRampDistance, kRampDistanceUnits}) {
        m_controls.Edit(id.value).enabled = pocket.doRamping;
    }
    m_controls.Edit(kCalculate.value).enabled = hasTool;
    return hasTool;
}

uiCalculation uiPocketMachineForm::OnCalculate()
{
    if (!ReadyToCalculate()) {
        return uiCalculation::Stopped;
    }
    // Stands as the answer unless the calculation reports another.
    uiCalculation outcome = uiCalculation::Stopped;
    mcToolpath* toolpath = nullptr;
    {
        // The bar lives only in this block, so it is gone before the new toolpath is shown.
        mcGeometryBusyBar progress(appString(IDS_CALCULATING));
        toolpath = CalculateToolpath(true, pocket, posData, m_tool.get(), progress.Bar(), uiCreate2dToolpathPreviews(),
                                     &outcome);
        progress.End();
    }
    // Without an active document the toolpath pointer is not touched any more, as its owner may
    // have closed while the bar was up.
    if (uiActiveDocument() == nullptr) {
        return uiCalculation::Stopped;
    }
    if (toolpath != nullptr) {
        // Values are remembered only after a toolpath was built, so a stopped or cancelled run
        // leaves the last used ones alone.
        SaveLastValues();
        uiShowBuiltToolpath(*toolpath, pocket.toolpathId);
    }
    return outcome;
}

// Reads back what SaveLastValues stores; both must use the same section and default tool file.
void uiPocketMachineForm::LoadLastValues()
{
    LoadLastFields(kSection);
    LoadLastPositionAndTool(kDefaultToolFile);
}

void uiPocketMachineForm::SaveLastValues()
{
    SaveLastFields(kSection);
    SaveLastPosition(kSection);
    SaveLastTool(kDefaultToolFile);
}

// Every early return gives null and adds nothing to the drawing. The returned pointer does not own
// the toolpath: ownership goes to RegisterBuilt, and the preview is tied to the toolpath by its
// id.
mcToolpath* uiPocketMachineForm::CalculateToolpath(bool showMessages, mcPocketParameterData& pocket,
                                                   const mcToolpathPosData& posData, const mcTool* tool,
                                                   utProgressBar* progress, bool previews, uiCalculation* outcome)
{
    uiCalculationStart start(tool, outcome);
    std::optional<uiSelectedVectors> vectors = start.GatherSelectedVectors(true, showMessages);
    if (!vectors || vectors->contours->GetCount() == 0) {
        return nullptr;
    }
    uiCalculation& result = start.result;
    kxDrawingDocument* document = start.document;
    const utUnits units = appUnits();
    std::unique_ptr<veEntityGroup>& selection = vectors->selection;
    std::unique_ptr<vdContourGroup>& group = vectors->contours;
    // The contours are put at Z 0 before the builder sees them, whatever height they were gathered
    // at.
    group->SetZ(0.0);

    // The builder gets a plain pointer to this group, or null when no previews are wanted. The
    // group stays owned here until the toolpath is registered.
    auto previewGroup = previews ? std::make_unique<vdContourGroup>(true) : nullptr;
    const mcToolpathBuildInput input = vectors->BuildInput(*tool, posData, progress, previewGroup.get());
    mcPocketBuildResult pocketBuilt = BuildPocketToolpath(input, pocket);
    bool cancelled = pocketBuilt.outcome == mcBuildOutcome::Cancelled;
    std::unique_ptr<mcCompositeToolpath> built = std::move(pocketBuilt.toolpath);
    // The question needs the finished toolpath, so it comes after the build. A refusal drops that
    // toolpath and counts as a cancel, which lets RegisterBuilt tell it from a build that failed.
    if (built && !mcConfirmPocketCut(*built, pocket, *tool, showMessages)) {
        built.reset();
        cancelled = true;
    }
    // Contours and selection are given up before registering; nothing below may use them.
    group.reset();
    selection.reset();
    // A cancel (of the bar or of the cut-through warning) leaves the
    // toolpath being edited as it was, without a 285.
    mcToolpath* toolpath =
        RegisterBuilt(std::move(built), cancelled, showMessages, pocket.toolpathId, document, result);
    if (toolpath == nullptr) {
        return nullptr;
    }
    if (previewGroup) {
        // Takes the smaller of the tool's size and its radius at the cut depth, so a tapered tool
        // in a shallow cut gets a narrower preview. With 6 for the size and 2.5 at the depth,
        // radius is 2.5 and the value passed on is 5.
        const double radius = std::min(double(tool->GetSizeInUnits(units)),
                                       double(tool->ProfileRadiusAtDepth(float(pocket.cutDepth), units)));
        document->AddToolpathPreview(std::move(previewGroup), toolpath->GetId(), kxPreviewOffsetPaths, 2.0 * radius,
                                     units, false);
    }
    return toolpath;
}

double uiPocketMachineForm::DepthBelowTop(double lowestZ)
{
    return mcDepthBelowTop(lowestZ);
}

bool uiPocketMachineForm::ReadToolpathParameters(mcToolpath* toolpath, mcPocketParameterData& pocket,
                                                 std::unique_ptr<mcTool>& tool)
{
    return uiReadEditedRecord(toolpath, pocket, tool, [&](mcToolpath& read) { ReadParameterRecord(read, pocket); });
}

// readPlainKeys is handed over as the reader for toolpaths that hold plain keys instead of a whole
// record.
void uiPocketMachineForm::ReadParameterRecord(utParameterObject& parameters, mcPocketParameterData& pocket)
{
    uiReadRecordOrPlainKeys(parameters, pocket, readPlainKeys);
}

void uiPocketMachineForm::WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                                  const mcPocketParameterData& pocket)
{
    WritePocketToolpathParameters(kind, toolpath, pocket);
}

bool uiPocketMachineForm::Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData,
                                      utProgressBar* progress)
{
    // A local record and tool keep the recalculation apart from any open form. False means that
    // the parameters could not be read or that no toolpath came out.
    mcPocketParameterData pocket;
    std::unique_ptr<mcTool> tool;
    if (!ReadToolpathParameters(&toolpath, pocket, tool)) {
        return false;
    }
    return CalculateToolpath(false, pocket, posData, tool.get(), progress, true) != nullptr;
}
