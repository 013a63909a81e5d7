/*
 * Moves values between a form's records, its controls and the saved last values, and stores the
 * toolpath a build delivers. FormFields ties each field to its description, and ShowFields and
 * ReadFields walk that list with matching branches, so a change to one needs the same change in
 * the other. ShowLength remembers a length at full precision and ControlLength gives it back. The
 * records have to be current before UpdateControls runs, because enabling goes by them. A
 * calculation starts as Stopped in uiCalculationStart, and RegisterBuilt replaces that with the
 * outcome of the build.
 */
#include "cad/toolpath_form_base.h"

#include <cmath>
#include <type_traits>

#include "cad/toolpath_form.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/number_text.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "machining/form_text.h"
#include "machining/job_position.h"
#include "machining/toolpath.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

// The option a field's value chooses: an int is the option's index, a flag
// chooses the second option when set. Other values choose none.
int uiFieldChoice(int value)
{
    return value;
}
int uiFieldChoice(bool value)
{
    return value ? 1 : 0;
}
// Takes the remaining value types, such as double. No option has index -1, so ShowFields leaves
// the whole option group unchecked for them.
template <class Value>
int uiFieldChoice(const Value&)
{
    return -1;
}

void uiSetFieldChoice(int& value, int choice)
{
    value = choice;
}
// Index 1 sets the flag and any other index clears it, the reverse of uiFieldChoice for a flag.
void uiSetFieldChoice(bool& value, int choice)
{
    value = choice == 1;
}
// The visit in ReadFields has to compile for every type a field can hold, and an int& or bool&
// cannot bind to the others; for those the value stays as it was.
template <class Value>
void uiSetFieldChoice(Value&, int)
{
}

}  // namespace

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
    // A null result leaves the form, its tool and its controls untouched.
    if (std::unique_ptr<mcTool> chosen = uiChooseFormTool(FormToolTypes(), m_tool.get(), edit)) {
        // The hook runs while m_tool still holds the old tool, so an override can still read it.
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
    // Only the control is changed here; the record follows when ReadAndUpdate reads the controls
    // back.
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
    // Reading back at once makes the records agree with the boxes before anything is edited.
    ReadControls();
    for (ControlId id : unitControls) {
        m_controls.Edit(id.value).text = mcformtext::unitsText();
    }
}

void uiToolpathFormBase::LoadLastPositionAndTool(const char* defaultToolFile)
{
    posData.LoadDefaults(mcJobPosition::kMaterialSection);
    posData.Validate();
    // The held tool is replaced directly: BeforeToolChange runs only for a tool picked through
    // chooseTool.
    m_tool = uiLoadDefaultTool(uiDefaultToolPathToRead(defaultToolFile));
}

void uiToolpathFormBase::SaveLastPosition(const char* section)
{
    // The units go into the form's own section, while the position data goes into the section
    // LoadLastPositionAndTool reads, whichever form saved it.
    uiSaveLastValuesUnits(section);
    posData.SaveDefaults(mcJobPosition::kMaterialSection);
}

void uiToolpathFormBase::SaveLastTool(const char* defaultToolFile) const
{
    uiSaveDefaultTool(uiUserDefaultToolPath(defaultToolFile), m_tool.get());
}

void uiToolpathFormBase::ShowCutDirection(int direction)
{
    // A direction other than 0 or 1 leaves both options clear.
    m_controls.Edit(IDC_PROFILE_CLIMB.value).checked = direction == 0;
    m_controls.Edit(IDC_PROFILE_CONVENTIONAL.value).checked = direction == 1;
}

void uiToolpathFormBase::ChooseCutDirection(int& field, int direction)
{
    // Record and controls are both set directly, so UpdateControls can follow without a
    // ReadControls.
    field = direction;
    ShowCutDirection(direction);
    UpdateControls();
}

void uiToolpathFormBase::StartDialog(bool newToolpath, std::initializer_list<ControlId> unitControls)
{
    // When re-editing, the last values stay out, as they would overwrite the record taken from the
    // toolpath. For a new one they must be loaded before ShowRecords puts the records into the
    // controls.
    if (newToolpath) {
        LoadLastValues();
    }
    ShowRecords(unitControls);
    UpdateControls();
}

void uiToolpathFormBase::ShowFields()
{
    for (const mcBoundField& field : FormFields()) {
        const mcFieldSpec& spec = *field.spec;
        if (spec.unitsCaption.value != 0) {
            m_controls.Edit(spec.unitsCaption.value).text = mcformtext::unitsText();
        }
        if (!spec.choices.empty()) {
            const int chosen = std::visit([](auto* value) { return uiFieldChoice(*value); }, field.value);
            for (std::size_t i = 0; i < spec.choices.size(); ++i) {
                // Each option is written, not just the chosen one, so an earlier choice is
                // cleared. The int 2 checks the third option, true checks the second, and an index
                // past the end checks none.
                m_controls.Edit(spec.choices[i].value).checked = chosen == int(i);
            }
            continue;
        }
        // An id of 0 marks a field without a control of its own. ReadFields skips it too, but it
        // is still in the list handed over for loading and saving the last values.
        if (spec.control.value == 0) {
            continue;
        }
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>) {
                    if (spec.unit == mcFieldUnit::Length) {
                        ShowLength(spec.control, *value);
                    } else {
                        // Only lengths remember their full value; any other double becomes
                        // whatever this text parses to at the next ReadFields.
                        m_controls.Edit(spec.control.value).text = utFormatReal(*value, 1, 1, 1);
                    }
                } else if constexpr (std::is_same_v<Value, int>) {
                    m_controls.Edit(spec.control.value).text = FormatWindowInt(*value);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    m_controls.Edit(spec.control.value).checked = *value;
                } else {
                    m_controls.Edit(spec.control.value).text = *value;
                }
            },
            field.value);
    }
}

void uiToolpathFormBase::ReadFields()
{
    for (const mcBoundField& field : FormFields()) {
        const mcFieldSpec& spec = *field.spec;
        if (!spec.choices.empty()) {
            for (std::size_t i = 0; i < spec.choices.size(); ++i) {
                if (m_controls.Control(spec.choices[i].value).checked) {
                    std::visit([i](auto* value) { uiSetFieldChoice(*value, int(i)); }, field.value);
                    // If several options are checked, the first one wins.
                    break;
                }
            }
            continue;
        }
        if (spec.control.value == 0) {
            continue;
        }
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                const utFormControl& control = m_controls.Control(spec.control.value);
                if constexpr (std::is_same_v<Value, double>) {
                    // With the Magnitude range the sign is dropped: a typed -2.5 is stored as 2.5,
                    // while the box keeps its text until the field is shown again.
                    const double number =
                        spec.unit == mcFieldUnit::Length ? ControlLength(spec.control) : ControlNumber(spec.control);
                    *value = spec.range == mcFieldRange::Magnitude ? std::fabs(number) : number;
                } else if constexpr (std::is_same_v<Value, int>) {
                    *value = ParseWindowInt(control.text);
                } else if constexpr (std::is_same_v<Value, bool>) {
                    *value = control.checked;
                } else {
                    *value = control.text;
                }
            },
            field.value);
    }
}

void uiToolpathFormBase::LoadLastFields(const char* section)
{
    uiLoadLastFields(section, FormFields());
}

void uiToolpathFormBase::SaveLastFields(const char* section)
{
    uiSaveLastFields(section, FormFields());
}

double uiToolpathFormBase::ControlNumber(ControlId id) const
{
    return ParseWindowDouble(m_controls.Control(id.value).text);
}

void uiToolpathFormBase::ShowLength(ControlId id, double length)
{
    std::string text = mcformtext::lengthText(length);
    // The control gets its copy before the text is moved into the map; the other way round it
    // could be given an emptied string.
    m_controls.Edit(id.value).text = text;
    m_shownLengths[id.value] = {std::move(text), length};
}

double uiToolpathFormBase::ControlLength(ControlId id) const
{
    const auto shown = m_shownLengths.find(id.value);
    // If 3.14159 was shown as "3.142", the untouched box gives 3.14159 back. Typing 3.15 gives
    // 3.15, and typing "3.142" again matches the remembered text and gives 3.14159.
    if (shown != m_shownLengths.end() && shown->second.first == m_controls.Control(id.value).text) {
        return shown->second.second;
    }
    return ControlNumber(id);
}

void uiToolpathFormBase::OnClose()
{
    // The refresh callback is optional, so it is tested before the call.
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
    // The pointer is taken before the move empties built. It is returned only once the toolpath is
    // stored, and the caller does not own it.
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

// Without an outcome variable, result refers to this object's own ignored member. A copied
// object's reference would still point into the source, which is why copying is deleted.
uiCalculationStart::uiCalculationStart(const mcTool* tool, uiCalculation* outcome)
    : result(outcome != nullptr ? *outcome : ignored)
{
    // The caller's variable is written at once, so a Calculate that returns early already reports
    // Stopped.
    result = uiCalculation::Stopped;
    kxDrawingDocument* open = uiActiveDocument();
    if (tool != nullptr) {
        document = open;
    }
}
