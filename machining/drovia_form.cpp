/*
 * Keeps the settings of a V-bit carving job and mirrors them in a set of control states. Values
 * come in from the application profile, a default-tool archive or the toolpaths of an existing
 * group, and ShowValues then copies them to the controls. Edits and toggles go the other way: each
 * handler changes the record or a tool first and then refreshes the controls that depend on it.
 * UpdateControls is the one place that decides what is enabled and whether the job has the tools
 * it needs, so handlers that change a switch or a tool end by calling it.
 */
#include "machining/drovia_form.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/app_profile.h"
#include "core/number_text.h"
#include "core/session_state.h"
#include "core/units.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/archive.h"
#include "platform/file_stream.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

using mcformids::kCalculate;
using mcformids::kClose;
constexpr ControlId kStartDepth = IDC_PROFILE_START_DEPTH;             // 1182
constexpr ControlId kStartDepthUnits = IDC_PROFILE_START_DEPTH_UNITS;  // 1085
constexpr ControlId kFlatBottom = IDC_DROVIA_FLAT_BOTTOM;              // 1181
constexpr ControlId kFlatDepth = IDC_DROVIA_FLAT_DEPTH;                // 1183
constexpr ControlId kFlatDepthUnits = IDC_PROFILE_CUT_DEPTH_UNITS;     // 1184
constexpr ControlId kFlatDepthCaption = IDC_DROVIA_FLAT_DEPTH_CAPTION; // 1186
constexpr ControlId kPictureNoFlat = IDC_DROVIA_PICTURE_NO_FLAT;       // 277
constexpr ControlId kPictureFlat = IDC_DROVIA_PICTURE_FLAT;            // 276
constexpr ControlId kCarvingToolName = IDC_PROFILE_TOOL_NAME;          // 1188
constexpr ControlId kSelectCarvingTool = IDC_PROFILE_SELECT_TOOL;      // 1177
constexpr ControlId kEditCarvingTool = IDC_PROFILE_EDIT_TOOL;          // 1178
constexpr ControlId kUseAreaClear = IDC_DROVIA_USE_AREA_CLEAR;         // 1000
constexpr ControlId kFlatToolName = IDC_DROVIA_FLAT_TOOL_NAME;         // 1189
constexpr ControlId kSelectFlatTool = IDC_DROVIA_SELECT_FLAT_TOOL;     // 1179
constexpr ControlId kEditFlatTool = IDC_DROVIA_EDIT_FLAT_TOOL;         // 1180
constexpr ControlId kSafeZ = IDC_PROFILE_SAFE_Z;                       // 1058
constexpr ControlId kHome = IDC_PROFILE_HOME;                          // 1054
constexpr ControlId kName = IDC_PROFILE_NAME;                          // 1047

constexpr int32_t kDefaultToolVersion = 1;
constexpr int kLastNameNumber = 99;

using mcformtext::lengthText;
using mcformtext::trimmed;
using mcformtext::unitsText;

// Cuts `ending` off the name when its first occurrence ends the name.
bool cutFinal(std::string& name, const std::string& ending)
{
    // Only the first occurrence is looked at: with the ending "[Pocket]", "A [Pocket]" is cut to
    // "A " but "A [Pocket] [Pocket]" stays whole, as its first match is not at the end. The npos
    // test has to come first, because npos plus a size wraps round to a small number that could
    // equal the name's size.
    const size_t at = name.find(ending);
    if (at == std::string::npos || ending.empty() || at + ending.size() != name.size())
        return false;
    name.erase(at);
    return true;
}

}  // namespace

const std::vector<mcToolType>& uiDroviaForm::CarvingToolTypes()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid.
    static const std::vector<mcToolType> types = {mcToolVBit, mcToolBallNose, mcToolEngraving,
                                                  mcToolRadiusedEngraving};
    return types;
}

const std::vector<mcToolType>& uiDroviaForm::FlatToolTypes()
{
    static const std::vector<mcToolType> types = {mcToolEndMill, mcToolEngraving};
    return types;
}

uiDroviaForm::uiDroviaForm(mcToolpathFormHooks hooks) : m_hooks(std::move(hooks))
{
    // The shared position data is validated before this form takes its copy from it.
    mcJobPosition::ValidatePositionData();
    mcJobPosition::GetDefaultPositionData(posData);
    const mcToolpathManager& toolpaths = mcToolpathManager::Global();
    // A reference, so numbers found taken are skipped for later forms of the session too. A free
    // number is not used up here: until a toolpath takes the name, the next form is offered the
    // same one. The last number tried is 98.
    int& nameCounter = sessionState().names.drovia;
    while (nameCounter < kLastNameNumber) {
        record.toolpathName = appString(IDS_DROVIA_NAME_FORMAT, {std::to_string(nameCounter)});
        if (!toolpaths.NameExists(record.toolpathName))
            break;
        ++nameCounter;
    }
}

void uiDroviaForm::LoadLastValues(bool readTools, const std::filesystem::path& toolArchive)
{
    // The start depth is not among the remembered values and keeps what the record holds.
    record.flatDepth = GetAppProfileDouble(kSection, "FlatDepth", 1.0);
    record.doFlatBottom = GetAppProfileBool(kSection, "DoFlatBottom", false);
    record.useAreaClearTool = GetAppProfileBool(kSection, "UseAreaClearTool", false);
    posData.LoadDefaults(mcJobPosition::kMaterialSection);
    posData.Validate();
    if (readTools)
        ReadDefaultTools(toolArchive, m_carvingTool, m_flatTool);
}

void uiDroviaForm::ReadDefaultTools(const std::filesystem::path& path, std::unique_ptr<mcTool>& carvingTool,
                                         std::unique_ptr<mcTool>& flatTool)
{
    FileStream file;
    // Leaving here, or on another version below, does not touch the two outputs, so the caller
    // keeps the tools it passed in.
    if (path.empty() || !file.open(path))
        return;
    try {
        Archive archive(file, Archive::Mode::Load);
        int32_t version = 0;
        archive >> version;
        if (version != kDefaultToolVersion)
            return;
        int32_t count = 0;
        // The count has to be read to bring the archive to the first tool; two tools are then read
        // in the fixed order carving, flat.
        archive >> count;
        // Both tools are read into locals before either output changes. If the second read throws,
        // the first tool is freed and the caller's pair stays as it was, never half replaced.
        std::unique_ptr<mcTool> carving(archive.ReadOwnedObjectAs<mcTool>());
        std::unique_ptr<mcTool> flat(archive.ReadOwnedObjectAs<mcTool>());
        carvingTool = std::move(carving);
        flatTool = std::move(flat);
    } catch (const std::exception&) {
        // The error ends here with a message; the caller gets no failure result.
        showPlainMessage(appString(IDS_ERROR_LOADING_DEFAULT_TOOLS, {path.string()}));
    }
}

bool uiDroviaForm::LoadToolpath(mcToolpath* toolpath)
{
    if (toolpath == nullptr)
        return false;
    // The remembered values go in first, so that settings missing from the toolpath still have a
    // value. The default tools are left out because the tools are copied from the group's
    // toolpaths.
    LoadLastValues(false);
    return ReadToolpathParameters(toolpath, record, m_carvingTool, m_flatTool, m_hooks);
}

std::string uiDroviaForm::CarvingName(const std::string& toolpathName)
{
    // The suffix is trimmed as well, so it matches with or without a space before it. With
    // "[Pocket]" as the suffix, "Sign [Pocket]" gives "Sign", while "Sign [Pocket] 2" is returned
    // unchanged: the text is there but not at the end, and "(Pocket)" is then not tried.
    std::string name = trimmed(toolpathName);
    const std::string pocket = trimmed(appString(IDS_POCKET_NAME_SUFFIX));
    if (name.find(pocket) != std::string::npos)
        cutFinal(name, pocket);
    else
        cutFinal(name, "(Pocket)");
    return trimmed(name);
}

bool uiDroviaForm::ReadToolpathParameters(mcToolpath* toolpath, mcDroviaParameterData& record,
                                               std::unique_ptr<mcTool>& carvingTool,
                                               std::unique_ptr<mcTool>& flatTool, const mcToolpathFormHooks& hooks)
{
    if (toolpath == nullptr || !toolpath->HasGroup())
        return false;
    // The outputs are filled step by step from here on, so a later false can leave the record and
    // the tools partly changed.
    record.toolpathName = CarvingName(toolpath->GetName());
    if (const veEntityGroup* vectors = toolpath->GetPreviewGroup()) {
        if (!hooks.SelectVectors(*vectors))
            return false;
    }
    // This is the GUID of the toolpath passed in, be it the carving or its companion;
    // flatToolpathId receives the GUID of their group.
    record.toolpathId = toolpath->GetId();
    record.flatToolpathId = toolpath->GetGroupId();
    const mcToolpathManager& toolpaths = mcToolpathManager::Global();
    const GUID group = toolpath->GetGroupId();
    const int members = toolpaths.CountGroupMembers(group);
    if (members != 1 && members != 2)
        return false;
    for (int i = 0; i < members; ++i) {
        mcToolpath* member = toolpaths.GetGroupMember(group, i);
        if (member == nullptr || !member->ParameterExists("ToolpathType", utp_String))
            return false;
        const std::string type(member->GetString("ToolpathType", ""));
        // The member's type picks the tool it fills, so the order of the members in the group does
        // not matter. A tool with no matching member is left as it was.
        std::unique_ptr<mcTool>* slot = nullptr;
        if (type == kCarvingType)
            slot = &carvingTool;
        else if (type == kAreaClearType)
            slot = &flatTool;
        const mcTool* tool = member->GetTool();
        if (slot == nullptr || tool == nullptr)
            return false;
        *slot = tool->Clone(tool->Units());
        // Runs for each member on the same record, so where both store a setting, the later
        // member's value stays.
        ReadPlainParameters(*member, record);
    }
    return true;
}

void uiDroviaForm::ReadPlainParameters(utParameterObject& parameters, mcDroviaParameterData& record)
{
    // The keyed record converts its own lengths.
    if (record.HasParameters(&parameters)) {
        record.ReadParameters(&parameters);
        return;
    }
    // Without an "InMM" entry the lengths count as being in the application's units and the factor
    // is 1. Otherwise a stored 25.4 mm becomes 1 in an inch application, and a stored 0.5 inch
    // becomes 12.7 in a metric one.
    const bool storedInMM = parameters.GetBool("InMM", appIsMetric());
    const double factor = storedInMM == appIsMetric() ? 1.0 : (storedInMM ? kInchesPerMm : kMmPerInch);
    const auto length = [&](const char* key, double& value) {
        // A missing key must skip the factor as well: the record's present value is already in the
        // application's units and would be converted a second time.
        if (parameters.ParameterExists(key, utp_Double))
            value = parameters.GetDouble(key, value) * factor;
    };
    length("StartDepth", record.startDepth);
    length("FlatDepth", record.flatDepth);
    length("Tolerance", record.tolerance);
    record.doFlatBottom = parameters.GetBool("DoFlatBottom", record.doFlatBottom);
    record.useAreaClearTool = parameters.GetBool("UseAreaClearTool", record.useAreaClearTool);
}

void uiDroviaForm::ShowValues()
{
    m_controls.Edit(kStartDepth.value).text = lengthText(record.startDepth);
    showFlatDepth();
    m_controls.Edit(kFlatBottom.value).checked = record.doFlatBottom;
    m_controls.Edit(kUseAreaClear.value).checked = record.useAreaClearTool;
    // UpdateControls enables or disables this caption but does not make it visible again.
    m_controls.Edit(kFlatDepthCaption.value).visible = false;
    // Three decimals in millimetres, four in inches.
    m_controls.Edit(kSafeZ.value).text =
        std::string(utFormatReal(posData.GetSafeZ(), 0, appIsMetric() ? 3 : 4, 1)) + " " + unitsText();
    char home[128];
    std::snprintf(home, sizeof home, "X:%4.2f Y:%4.2f Z:%4.2f", double(posData.homeX), double(posData.homeY),
                  double(posData.homeZ));
    m_controls.Edit(kHome.value).text = home;
    m_controls.Edit(kName.value).text = record.toolpathName;
    for (ControlId id : {kStartDepthUnits, kFlatDepthUnits})
        m_controls.Edit(id.value).text = unitsText();
    m_controls.Edit(kClose.value).enabled = true;
    // Comes last to fill in the tool names and settle which controls are enabled from the values
    // just shown.
    UpdateControls();
}

void uiDroviaForm::showFlatDepth()
{
    // The placeholder text replaces only what is displayed; record.flatDepth keeps its number,
    // which reappears when the flat bottom is switched on again.
    m_controls.Edit(kFlatDepth.value).text =
        record.doFlatBottom ? lengthText(record.flatDepth) : appString(IDS_FLAT_DEPTH_NONE);
}

void uiDroviaForm::OnEditChanged(ControlId id, const std::string& text)
{
    // The text is stored as typed and not reformatted, while the record takes the number without
    // its sign: "-2" stays in the edit and gives a depth of 2.
    m_controls.Edit(id.value).text = text;
    if (id == kStartDepth)
        record.startDepth = std::fabs(ParseWindowDouble(text));
    else if (id == kFlatDepth && record.doFlatBottom)
        record.flatDepth = std::fabs(ParseWindowDouble(text));
    else if (id == kName)
        record.toolpathName = text;
}

bool uiDroviaForm::UpdateControls()
{
    const bool flat = record.doFlatBottom;
    m_controls.Edit(kPictureNoFlat.value).visible = !flat;
    m_controls.Edit(kPictureFlat.value).visible = flat;
    for (ControlId id : {kFlatDepth, kFlatDepthUnits, kFlatDepthCaption, kUseAreaClear})
        m_controls.Edit(id.value).enabled = flat;

    const bool hasCarving = m_carvingTool != nullptr;
    utFormControl& carvingName = m_controls.Edit(kCarvingToolName.value);
    carvingName.text = hasCarving ? std::string(m_carvingTool->GetName()) : appString(IDS_NO_TOOL_SELECTED);
    carvingName.enabled = hasCarving;
    m_controls.Edit(kSelectCarvingTool.value).enabled = true;
    m_controls.Edit(kEditCarvingTool.value).enabled = hasCarving;

    // Starts as true because a job without area clearance needs only the carving tool.
    bool flatToolReady = true;
    utFormControl& flatName = m_controls.Edit(kFlatToolName.value);
    // The area clearance switch can still be on while the flat bottom is off; it then has no
    // effect. The chosen flat tool is kept in this case, so turning the flat bottom back on brings
    // it back.
    if (flat && record.useAreaClearTool) {
        const bool hasFlat = m_flatTool != nullptr;
        m_controls.Edit(kSelectFlatTool.value).enabled = true;
        flatName.text = hasFlat ? std::string(m_flatTool->GetName()) : appString(IDS_NO_TOOL_SELECTED);
        flatName.enabled = hasFlat;
        m_controls.Edit(kEditFlatTool.value).enabled = hasFlat;
        flatToolReady = hasFlat;
    } else {
        flatName.text = appString(IDS_NOT_USING_AREA_CLEAR_TOOL);
        flatName.enabled = true;
        m_controls.Edit(kSelectFlatTool.value).enabled = false;
        m_controls.Edit(kEditFlatTool.value).enabled = false;
    }
    const bool ready = hasCarving && flatToolReady;
    // The button follows the same condition that is returned, so callers and the form agree on
    // when the job is complete.
    m_controls.Edit(kCalculate.value).enabled = ready;
    return ready;
}

void uiDroviaForm::OnFlatDepth()
{
    const bool wasOn = record.doFlatBottom;
    record.doFlatBottom = !wasOn;
    m_controls.Edit(kFlatBottom.value).checked = record.doFlatBottom;
    // Has to follow the change of the switch, since it chooses between the depth and the
    // placeholder by the new state.
    showFlatDepth();
    UpdateControls();
}

void uiDroviaForm::OnUseAreaClearTool()
{
    record.useAreaClearTool = !record.useAreaClearTool;
    m_controls.Edit(kUseAreaClear.value).checked = record.useAreaClearTool;
    UpdateControls();
}

void uiDroviaForm::OnSelectCarvingTool()
{
    // The current tool is passed as a plain pointer and is replaced only after the call has
    // returned, so it stays alive throughout. A null result keeps the tool and the controls as
    // they are.
    if (std::unique_ptr<mcTool> chosen = m_hooks.ChooseTool(CarvingToolTypes(), m_carvingTool.get(), false)) {
        m_carvingTool = std::move(chosen);
        UpdateControls();
    }
}

void uiDroviaForm::OnEditCarvingTool()
{
    // Differs from selecting only in the last argument; the edited tool comes back as a new object
    // that replaces the old one.
    if (std::unique_ptr<mcTool> chosen = m_hooks.ChooseTool(CarvingToolTypes(), m_carvingTool.get(), true)) {
        m_carvingTool = std::move(chosen);
        UpdateControls();
    }
}

void uiDroviaForm::OnSelectFlatTool()
{
    // The button for this is enabled only while the flat bottom and area clearance are both on.
    if (std::unique_ptr<mcTool> chosen = m_hooks.ChooseTool(FlatToolTypes(), m_flatTool.get(), false)) {
        m_flatTool = std::move(chosen);
        UpdateControls();
    }
}

void uiDroviaForm::OnEditFlatTool()
{
    // On a null result the present flat tool stays.
    if (std::unique_ptr<mcTool> chosen = m_hooks.ChooseTool(FlatToolTypes(), m_flatTool.get(), true)) {
        m_flatTool = std::move(chosen);
        UpdateControls();
    }
}

void uiDroviaForm::OnClose()
{
    // The hook is optional: a form made with default hooks may have none.
    if (m_hooks.closeForm)
        m_hooks.closeForm();
}
