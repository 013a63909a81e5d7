#include "cad/toolpath_form_base.h"

#include "cad/toolpath_form.h"
#include "core/app_message_box.h"
#include "core/number_text.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

uiToolpathFormBase::uiToolpathFormBase()
{
    mcJobPosition::ValidatePositionData();
    mcJobPosition::GetDefaultPositionData(posData);
}

uiToolpathFormBase::~uiToolpathFormBase() = default;

void uiToolpathFormBase::OnSelectTool()
{
    chooseTool(false);
}

void uiToolpathFormBase::OnEditTool()
{
    chooseTool(true);
}

void uiToolpathFormBase::chooseTool(bool edit)
{
    if (std::unique_ptr<mcTool> chosen = uiChooseFormTool(FormToolTypes(), m_tool.get(), edit)) {
        BeforeToolChange();
        m_tool = std::move(chosen);
        UpdateControls();
    }
}

void uiToolpathFormBase::ReadAndUpdate()
{
    ReadControls();
    UpdateControls();
}

bool uiToolpathFormBase::ReadyToCalculate()
{
    ReadControls();
    return uiToolReadyToCalculate(m_tool.get());
}

void uiToolpathFormBase::SetCheckedAndRead(ControlId id, bool checked)
{
    m_controls.Edit(id.value).checked = checked;
    ReadAndUpdate();
}

bool uiToolpathFormBase::ShowTool()
{
    const bool hasTool = m_tool != nullptr;
    utFormControl& toolName = m_controls.Edit(mcformids::kToolName.value);
    toolName.text = hasTool ? std::string(m_tool->GetName()) : appString(IDS_NO_TOOL_SELECTED);
    toolName.enabled = hasTool;
    m_controls.Edit(mcformids::kSelectTool.value).enabled = true;
    m_controls.Edit(mcformids::kEditTool.value).enabled = hasTool;
    return hasTool;
}

void uiToolpathFormBase::ShowRecords(std::initializer_list<ControlId> unitControls)
{
    loadControls();
    ReadControls();
    for (ControlId id : unitControls) {
        m_controls.Edit(id.value).text = mcformtext::unitsText();
    }
}

void uiToolpathFormBase::LoadLastPositionAndTool(const char* defaultToolFile)
{
    posData.LoadDefaults(mcJobPosition::kMaterialSection);
    posData.Validate();
    m_tool = uiLoadDefaultTool(uiDefaultToolPathToRead(defaultToolFile));
}

void uiToolpathFormBase::SaveLastPosition(const char* section)
{
    uiSaveLastValuesUnits(section);
    posData.SaveDefaults(mcJobPosition::kMaterialSection);
}

void uiToolpathFormBase::SaveLastTool(const char* defaultToolFile) const
{
    uiSaveDefaultTool(uiUserDefaultToolPath(defaultToolFile), m_tool.get());
}

void uiToolpathFormBase::ShowCutDirection(int direction)
{
    m_controls.Edit(IDC_PROFILE_CLIMB.value).checked = direction == 0;
    m_controls.Edit(IDC_PROFILE_CONVENTIONAL.value).checked = direction == 1;
}

void uiToolpathFormBase::ChooseCutDirection(int& field, int direction)
{
    field = direction;
    ShowCutDirection(direction);
    UpdateControls();
}

void uiToolpathFormBase::StartDialog(bool newToolpath, std::initializer_list<ControlId> unitControls)
{
    if (newToolpath) {
        LoadLastValues();
    }
    ShowRecords(unitControls);
    UpdateControls();
}

double uiToolpathFormBase::ControlNumber(ControlId id) const
{
    return ParseWindowDouble(m_controls.Control(id.value).text);
}

void uiToolpathFormBase::ShowLength(ControlId id, double length)
{
    std::string text = mcformtext::lengthText(length);
    m_controls.Edit(id.value).text = text;
    m_shownLengths[id.value] = {std::move(text), length};
}

double uiToolpathFormBase::ControlLength(ControlId id) const
{
    const auto shown = m_shownLengths.find(id.value);
    if (shown != m_shownLengths.end() && shown->second.first == m_controls.Control(id.value).text) {
        return shown->second.second;
    }
    return ControlNumber(id);
}

void uiToolpathFormBase::OnClose()
{
    if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
        refresh();
    }
}

mcToolpath* uiToolpathFormBase::RegisterBuilt(std::unique_ptr<mcToolpath> built, bool cancelled, bool showMessages,
                                              const GUID& editedId, kxDrawingDocument* document, uiCalculation& result)
{
    if (!built) {
        result = cancelled ? uiCalculation::Cancelled : uiCalculation::BuildFailed;
        if (showMessages && !cancelled) {
            AppMessageBoxFromResource(IDS_NO_TOOLPATH_GENERATED, MB_OK);
        }
        return nullptr;
    }
    mcToolpath* toolpath = built.get();
    if (!uiStoreBuiltToolpath(std::move(built), editedId, document)) {
        result = uiCalculation::BuildFailed;
        return nullptr;
    }
    result = uiCalculation::Built;
    return toolpath;
}

std::optional<uiSelectedVectors> uiCalculationStart::GatherSelectedVectors(bool removeOpen, bool showMessages) const
{
    if (document == nullptr) {
        return std::nullopt;
    }
    return uiGatherSelectedVectors(*document, removeOpen, showMessages);
}

uiCalculationStart::uiCalculationStart(const mcTool* tool, uiCalculation* outcome)
    : result(outcome != nullptr ? *outcome : ignored)
{
    result = uiCalculation::Stopped;
    kxDrawingDocument* open = uiActiveDocument();
    if (tool != nullptr) {
        document = open;
    }
}
