/*
 * Runs the profile dialog and the calculation behind it. Four records, for the profile, tabs,
 * ramps and leads, are filled from an edited toolpath, from data handed over by another dialog, or
 * from the last used values; the controls are then shown from them and read back into them. The
 * static calculation gathers vectors, checks the cut, builds, registers and adds a preview, with
 * or without a form. The form also drives two session flags that make the drawing show tabs and
 * start points, so a change to them has to be followed by a redraw.
 */
#include "cad/profile_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "cad/cad_contour.h"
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
#include "core/units.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/job_position.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/toolpath_checks.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/progress.h"
#include "platform/string_table.h"

using namespace uiformtext;

namespace {

// Controls this form shares by number with dialogs named first.
using mcformids::kCalculate;
constexpr ControlId kUseTabs = IDC_SHOW_2D_PREVIEWS;          // 1000
constexpr ControlId kAllowanceUnits2 = IDC_TOOLPATH_LIST_ROWS;  // 1190

}  // namespace

// Built once and returned by reference, so callers may keep the reference.
const std::vector<mcToolType>& uiProfileMachineForm::ToolTypes()
{
    static const std::vector<mcToolType> types = {mcToolEndMill,   mcToolRadiusedEndMill, mcToolVBit,
                                                  mcToolBallNose,  mcToolEngraving,       mcToolRadiusedEngraving};
    return types;
}

// The hand-over data is only stored here; OnInitDialog reads it. The name set below is
// provisional, since hand-over data brings its own.
uiProfileMachineForm::uiProfileMachineForm(std::unique_ptr<uiToolpathDialogData> handOver)
    : m_handOver(std::move(handOver))
{
    profile.toolpathName = uiNextToolpathName(IDS_PROFILE_NAME_FORMAT, sessionState().names.profile);
}

// The display flags belong to the session and outlive the form. They are cleared before the
// redraw, so that tabs and start points do not stay on the drawing after the form is gone.
uiProfileMachineForm::~uiProfileMachineForm()
{
    sessionState().display.showToolpathTabs = false;
    sessionState().display.showStartPoints = false;
    refreshDrawing();
}

void uiProfileMachineForm::refreshDrawing()
{
    // With no document open there is nothing to redraw, which can also be the case while the form
    // is destroyed.
    if (kxDrawingDocument* document = uiActiveDocument()) {
        document->InvalidateFirstView();
    }
}

bool uiProfileMachineForm::LoadToolpath(mcToolpath& toolpath)
{
    // Position data is validated before it is loaded. An edited toolpath therefore takes the job's
    // current position, not one of its own.
    mcJobPosition::ValidatePositionData();
    posData.LoadDefaults(mcJobPosition::kMaterialSection);
    return ReadToolpathParameters(&toolpath, profile, tabs, ramping, leads, m_tool);
}

void uiProfileMachineForm::OnInitDialog()
{
    // Only a new toolpath, one with a nil GUID, gets defaults. For an edited one LoadToolpath has
    // already filled the records, and loading defaults here would overwrite them.
    if (profile.toolpathId.isNil()) {
        tabs.LoadDefaults(kTabSection);
        ramping.LoadDefaults(kSection);
        leads.LoadDefaults(kSection);
        if (m_handOver) {
            // The defaults loaded above remain wherever the hand-over data has no value of its
            // own, so the order of the two steps matters.
            ReadDialogData(*m_handOver);
            tabs.ReadParameters(m_handOver.get());
            ramping.ReadParameters(m_handOver.get());
            leads.ReadParameters(m_handOver.get());
            // The data is used once; its tool has already moved into the form.
            m_handOver.reset();
        } else {
            LoadLastValues();
            // Ramps, leads and tabs start switched off in a new form, while the lengths loaded
            // with them stay as suggestions. This must come after LoadLastValues, which could
            // switch them on again.
            ramping.doRamping = false;
            leads.doLeadIn = leads.doLeadOut = false;
            profile.useTabs = false;
        }
    }
    // The allowance has a second units caption beside the first.
    ShowRecords({kAllowanceUnits2});
    // The advanced pages are not offered; their values live in the records.
    for (ControlId id : {IDC_PROFILE_ALLOWANCE, IDC_PROFILE_ALLOWANCE_CAPTION, IDC_PROFILE_ALLOWANCE_UNITS,
                         kAllowanceUnits2, IDC_PROFILE_KEEP_START_POINTS, IDC_PROFILE_ADVANCED_TABS}) {
        m_controls.Edit(id.value).visible = false;
    }
    // Runs after the controls were filled, because it reads the ramp check box. For the hidden
    // allowance controls it changes only the enabled state, so they stay hidden.
    UpdateControls();
    // A record that keeps its start points shows them from the moment the form opens, without
    // waiting for OnKeepStartPoints.
    if (profile.keepStartPoints) {
        sessionState().display.showStartPoints = true;
        refreshDrawing();
    }
}

// Joins the profile and ramp fields in one list, so that showing and reading the fields covers
// both records. Tabs and leads are not part of it; they are read and written through their own
// records.
std::vector<mcBoundField> uiProfileMachineForm::FormFields()
{
    std::vector<mcBoundField> fields = mcBindFields(mcProfileFields(), profile);
    const std::vector<mcBoundField> ramp = mcBindFields(mcProfileRampFields(), ramping);
    fields.insert(fields.end(), ramp.begin(), ramp.end());
    return fields;
}

void uiProfileMachineForm::loadControls()
{
    ShowFields();
    m_controls.Edit(IDC_PROFILE_SAFE_Z.value).text = safeZText(posData);
    m_controls.Edit(IDC_PROFILE_HOME.value).text = homeText(posData);
}

void uiProfileMachineForm::ReadControls()
{
    // The fixed values below are set after the read, so they win over whatever an edited toolpath
    // had stored.
    ReadFields();
    // The form offers zig-zag ramps and flat tabs only.
    ramping.rampType = mcRampZigZag;
    profile.tabs3d = false;
}

void uiProfileMachineForm::OnEditChanged(ControlId id, const std::string& text)
{
    // Only the control changes here; the record gets the text at the next ReadControls.
    m_controls.Edit(id.value).text = text;
}

void uiProfileMachineForm::OnProfileType(int type)
{
    // Record and buttons are both set here, so no read of the controls is needed. The index in the
    // array below is the profile type: 0 outside, 1 inside, 2 on the line.
    profile.profileType = type;
    const ControlId types[] = {IDC_PROFILE_OUTSIDE, IDC_PROFILE_INSIDE, IDC_PROFILE_ON};
    for (int i = 0; i < 3; ++i) {
        m_controls.Edit(types[i].value).checked = type == i;
    }
    UpdateControls();
}

void uiProfileMachineForm::OnCutDirection(int direction)
{
    ChooseCutDirection(profile.cutDirection, direction);
}

void uiProfileMachineForm::OnKeepStartPoints(bool keep)
{
    profile.keepStartPoints = keep;
    m_controls.Edit(IDC_PROFILE_KEEP_START_POINTS.value).checked = keep;
    UpdateControls();
    // The flag is set before the redraw, which would otherwise show the old state.
    sessionState().display.showStartPoints = keep;
    refreshDrawing();
}

void uiProfileMachineForm::OnUseTabs(bool use)
{
    profile.useTabs = use;
    m_controls.Edit(kUseTabs.value).checked = use;
    // UpdateControls also sets the session flag that shows tabs, so the redraw has to come after
    // it.
    UpdateControls();
    refreshDrawing();
}

void uiProfileMachineForm::OnRampPlunges(bool ramp)
{
    SetCheckedAndRead(IDC_PROFILE_RAMP, ramp);
}

// Besides enabling controls this sets the session's tab flag from the record, but it does not
// redraw; a caller that changed the tabs has to do that.
bool uiProfileMachineForm::UpdateControls()
{
    const bool climb = profile.cutDirection == 0;
    const ControlId pictures[3][2] = {
        {IDC_PROFILE_PICTURE_OUTSIDE_CLIMB, IDC_PROFILE_PICTURE_OUTSIDE_CONVENTIONAL},
        {IDC_PROFILE_PICTURE_INSIDE_CLIMB, IDC_PROFILE_PICTURE_INSIDE_CONVENTIONAL},
        {IDC_PROFILE_PICTURE_ON_CLIMB, IDC_PROFILE_PICTURE_ON_CONVENTIONAL},
    };
    // The type is used as a row number below. Clamping makes an odd value from a record pick a
    // picture that exists: 5 shows the row for on the line, -1 the row for outside.
    const int type = std::clamp(profile.profileType, 0, 2);
    for (int t = 0; t < 3; ++t) {
        for (int d = 0; d < 2; ++d) {
            // Column 0 is climb, column 1 conventional. For type 1 with direction 1, climb is
            // false, so only row 1, column 1 passes both tests.
            m_controls.Edit(pictures[t][d].value).visible = t == type && (d == 0) == climb;
        }
    }
    // An allowance applies only beside the line, not on it. Corner sharpening rules it out as
    // well, but only when the option is on and the chosen tool can do it.
    const bool allowance = (profile.profileType == mcProfileOutside || profile.profileType == mcProfileInside) &&
                           !(IsCornerSharpenTool(m_tool.get(), profile) && profile.cornerSharpen);
    m_controls.Edit(IDC_PROFILE_ALLOWANCE_CAPTION.value).enabled = allowance;
    m_controls.Edit(IDC_PROFILE_ALLOWANCE.value).enabled = allowance;

    const bool hasTool = ShowTool();
    m_controls.Edit(kCalculate.value).enabled = hasTool;

    // The check box decides here, not ramping.doRamping, so the distance controls follow what the
    // user sees.
    const bool ramp = m_controls.Control(IDC_PROFILE_RAMP.value).checked;
    for (ControlId id : {IDC_PROFILE_RAMP_DISTANCE_CAPTION, IDC_PROFILE_RAMP_DISTANCE, IDC_PROFILE_RAMP_DISTANCE_UNITS}) {
        m_controls.Edit(id.value).enabled = ramp;
    }
    m_controls.Edit(kUseTabs.value).enabled = true;
    for (ControlId id : {IDC_PROFILE_TAB_LENGTH, IDC_PROFILE_TAB_LENGTH_CAPTION, IDC_PROFILE_TAB_THICKNESS,
                         IDC_PROFILE_TAB_THICKNESS_CAPTION, IDC_PROFILE_EDIT_TABS, IDC_PROFILE_TAB_LENGTH_UNITS,
                         IDC_PROFILE_TAB_THICKNESS_UNITS}) {
        m_controls.Edit(id.value).enabled = profile.useTabs;
    }
    sessionState().display.showToolpathTabs = profile.useTabs;
    return hasTool;
}

uiCalculation uiProfileMachineForm::OnCalculate()
{
    if (!ReadyToCalculate()) {
        return uiCalculation::Stopped;
    }
    uiCalculation outcome = uiCalculation::Stopped;
    // No progress bar is passed, unlike in the pocket form.
    mcToolpath* toolpath = CalculateToolpath(true, profile, tabs, ramping, leads, posData, m_tool.get(), nullptr,
                                             uiCreate2dToolpathPreviews(), &outcome);
    if (toolpath != nullptr) {
        // Reached only with a built toolpath, so a failed or cancelled run does not replace the
        // last used values.
        SaveLastValues();
        uiShowBuiltToolpath(*toolpath, profile.toolpathId, [] { sessionState().display.showStartPoints = false; });
    }
    // Also covers a run that gave no toolpath, where the callback above is never handed over. A
    // return before the calculation leaves the flag as it was.
    sessionState().display.showStartPoints = false;
    return outcome;
}

std::unique_ptr<uiToolpathDialogData> uiProfileMachineForm::OnEditTabs()
{
    // Edits still in the controls must be in the records before these are copied into the data.
    ReadControls();
    std::unique_ptr<uiToolpathDialogData> data = MakeDialogData();
    if (!data) {
        UpdateControls();
        return nullptr;
    }
    // MakeDialogData writes the profile, ramps and leads but not the tabs, so the tab dialog's own
    // values are added here.
    tabs.WriteParameters(data.get());
    return data;
}

// The flag goes down before the redraw, and both come before the base class closes the form.
void uiProfileMachineForm::OnClose()
{
    sessionState().display.showStartPoints = false;
    refreshDrawing();
    uiToolpathFormBase::OnClose();
}

std::unique_ptr<uiToolpathDialogData> uiProfileMachineForm::MakeDialogData()
{
    // The tool moves into the data, so the form holds none after this call. ReadDialogData is the
    // way back: it takes the tool out of the data again.
    auto data = std::make_unique<uiToolpathDialogData>(profile.toolpathId, profile.toolpathName, std::move(m_tool));
    data->SetString("EditingDialog", kClassName);
    // Notes which units the lengths are in, since the reader may be working in the other ones.
    data->SetBool("InMM", appIsMetric());
    uiWritePlainKeys(*data, mcBindFields(mcProfileFields(), profile));
    ramping.WriteParameters(data.get());
    leads.WriteParameters(data.get());
    return data;
}

namespace {

// The plain keys of older toolpaths and of the hand-over record; each
// defaults to the record's value, and lengths read in the other units are
// converted (a missing key keeps the record's value as it is).
void readPlainKeys(utParameterObject& parameters, mcProfileParameterData& profile)
{
    uiReadPlainKeys(parameters, mcBindFields(mcProfileFields(), profile));
}

}  // namespace

void uiProfileMachineForm::ReadDialogData(uiToolpathDialogData& data)
{
    // Data without a tool leaves the form's present tool in place.
    if (data.HasTool()) {
        m_tool = data.TakeTool();
    }
    tabs.ReadParameters(&data);
    // Ramps and leads are read only if the data has them; otherwise the values already in the
    // records stay.
    if (ramping.HasParameters(&data)) {
        ramping.ReadParameters(&data);
    }
    if (leads.HasParameters(&data)) {
        leads.ReadParameters(&data);
    }
    // GUID and name come from the data, so a form opened from it goes on with the same toolpath
    // instead of starting another.
    profile.toolpathId = data.GetToolpathId();
    profile.toolpathName = data.GetToolpathName();
    readPlainKeys(data, profile);
}

void uiProfileMachineForm::LoadLastValues()
{
    LoadLastFields(kSection);
    ramping.LoadDefaults(kSection);
    leads.LoadDefaults(kSection);
    // Lead distances are remembered, but leads are switched off on each load. Ramps are not
    // switched off here; OnInitDialog does that for a new toolpath.
    leads.doLeadIn = leads.doLeadOut = false;
    LoadLastPositionAndTool(kDefaultToolFile);
}

// Must use the same section and tool file as LoadLastValues. The tab record has its own section
// and is not saved here.
void uiProfileMachineForm::SaveLastValues()
{
    SaveLastFields(kSection);
    SaveLastPosition(kSection);
    ramping.SaveDefaults(kSection);
    leads.SaveDefaults(kSection);
    SaveLastTool(kDefaultToolFile);
}

bool uiProfileMachineForm::IsCornerSharpenTool(const mcTool* tool, const mcProfileParameterData& profile)
{
    return mcIsCornerSharpenTool(tool, profile);
}

// Steps run in a fixed order: gather, check the cut, build, register, preview. A stop before
// registering returns null with no preview added. The returned pointer does not own the toolpath,
// whose ownership went to RegisterBuilt.
mcToolpath* uiProfileMachineForm::CalculateToolpath(bool showMessages, mcProfileParameterData& profile,
                                                    mcTabsData& tabs, mcRampingData& ramping, mcLeadData& leads,
                                                    const mcToolpathPosData& posData, const mcTool* tool,
                                                    utProgressBar* progress, bool previews, uiCalculation* outcome)
{
    uiCalculationStart start(tool, outcome);
    std::optional<uiSelectedVectors> vectors =
        start.GatherSelectedVectors(profile.profileType != mcProfileOnLine, showMessages);
    if (!vectors || vectors->contours->GetCount() == 0) {
        return nullptr;
    }
    uiCalculation& result = start.result;
    kxDrawingDocument* document = start.document;
    const utUnits units = appUnits();
    std::unique_ptr<vdContourGroup>& group = vectors->contours;
    group->SetZ(0.0);

    // Asked before the build, so a refusal costs no calculation. Only a cancel is written to the
    // result here; another refusal leaves the result as it stands.
    const mcCutCheck check = mcCheckProfileCut(*tool, profile, showMessages);
    if (check != mcCutCheck::Go) {
        if (check == mcCutCheck::Cancelled) {
            result = uiCalculation::Cancelled;
        }
        return nullptr;
    }

    // Null when no previews are wanted. The builder gets only a plain pointer, so the group has to
    // live until it is handed to the document below.
    auto previewGroup = previews ? std::make_unique<vdContourGroup>(true) : nullptr;
    const mcToolpathBuildInput input = vectors->BuildInput(*tool, posData, progress, previewGroup.get());
    // Tabs are matched against the gathered contours, so this must happen before the group is
    // released. Without tabs the builder gets an empty source.
    const mcProfileTabSource tabSource = profile.useTabs ? document->GatherProfileTabs(*group) : mcProfileTabSource();
    mcProfileBuildResult built = BuildProfileToolpath(input, profile, tabs, ramping, leads, tabSource);
    group.reset();
    // The tab messages show whatever the other messages do.
    if (built.tabs == mcTabReport::NoTabsOnSelection) {
        AppMessageBoxFromResource(IDS_NO_TABS_ON_SELECTION, MB_OK);
    } else if (built.tabs == mcTabReport::InvalidTabSettings) {
        AppMessageBoxFromResource(IDS_INVALID_TAB_SETTINGS, MB_OK);
    }
    // A cancelled build is passed on as such, so that it is not treated as a failure; the toolpath
    // may be null at this point.
    mcToolpath* toolpath = RegisterBuilt(std::move(built.toolpath), built.outcome == mcBuildOutcome::Cancelled,
                                         showMessages, profile.toolpathId, document, result);
    if (toolpath == nullptr) {
        return nullptr;
    }
    // Clipped leads do not stop the toolpath: the note comes after it has been registered, and
    // only when messages are wanted.
    if (showMessages && built.leadsClipped) {
        AppMessageBoxFromResource(IDS_LEADS_CLIPPED, MB_OK);
    }
    if (previewGroup) {
        // The smaller of the radius at the cut depth and the tool's size is used. With 1.5 at the
        // depth and 6 for the size, the preview gets twice 1.5, which is 3.
        const double radius = std::min(double(tool->ProfileRadiusAtDepth(float(profile.cutDepth), units)),
                                       double(tool->GetSizeInUnits(units)));
        document->AddToolpathPreview(std::move(previewGroup), toolpath->GetId(), kxPreviewOffsetPaths, 2.0 * radius,
                                     units, true);
    }
    return toolpath;
}

// The reading of the records is passed as a callback, which lets tabs, ramps and leads be filled
// together with the profile.
bool uiProfileMachineForm::ReadToolpathParameters(mcToolpath* toolpath, mcProfileParameterData& profile,
                                                  mcTabsData& tabs, mcRampingData& ramping, mcLeadData& leads,
                                                  std::unique_ptr<mcTool>& tool)
{
    return uiReadEditedRecord(toolpath, profile, tool, [&](mcToolpath& read) {
        ReadParameterRecord(read, profile, tabs, ramping, leads);
    });
}

void uiProfileMachineForm::ReadParameterRecord(utParameterObject& parameters, mcProfileParameterData& profile,
                                               mcTabsData& tabs, mcRampingData& ramping, mcLeadData& leads)
{
    uiReadRecordOrPlainKeys(parameters, profile, readPlainKeys);
    tabs.ReadParameters(&parameters);
    // A toolpath stored without ramps or leads leaves the caller's values untouched, so the caller
    // should pass records that hold sensible defaults.
    if (ramping.HasParameters(&parameters)) {
        ramping.ReadParameters(&parameters);
    }
    if (leads.HasParameters(&parameters)) {
        leads.ReadParameters(&parameters);
    }
}

void uiProfileMachineForm::WriteToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                                   const mcProfileParameterData& profile, const mcTabsData& tabs,
                                                   const mcRampingData& ramping, const mcLeadData& leads)
{
    WriteProfileToolpathParameters(kind, toolpath, profile, tabs, ramping, leads);
}

bool uiProfileMachineForm::Recalculate(mcToolpath& toolpath, const mcToolpathPosData& posData,
                                       utProgressBar* progress)
{
    // Fresh records start from their defaults, so nothing from an open form enters the result.
    // Messages are turned off below, yet the two tab messages can still appear during a
    // recalculation that uses tabs.
    mcProfileParameterData profile;
    mcTabsData tabs;
    mcRampingData ramping;
    mcLeadData leads;
    std::unique_ptr<mcTool> tool;
    if (!ReadToolpathParameters(&toolpath, profile, tabs, ramping, leads, tool)) {
        return false;
    }
    return CalculateToolpath(false, profile, tabs, ramping, leads, posData, tool.get(), progress, true) != nullptr;
}
