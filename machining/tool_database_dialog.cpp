/*
 * Runs the tool form on a table of control states and a set of working values, for a whole
 * database or for one cloned tool. ShowTool copies a tool into the working values and ShowValues
 * turns them into control texts; edits then change the texts, and ReadControls brings them back.
 * ApplyTool reads, checks and builds a new tool from them, which replaces the old one in the list
 * or is appended. OnOk applies the form and saves the file, after which CopySelectedTool gives the
 * caller its own copy. m_selection is -1 while a new tool is being made, and m_type is -1 until
 * its type is chosen.
 */
#include "machining/tool_database_dialog.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/matrix3.h"
#include "core/number_text.h"
#include "core/span.h"
#include "core/units.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/machines.h"
#include "machining/tool_shapes.h"
#include "platform/app_services.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

constexpr int kOk = 1;
constexpr int kCancel = 2;

// The rows of each control group, shown or hidden together.
const std::vector<int> kAngleRow = {IDC_TOOL_DB_ANGLE_LABEL.value, kToolDbAngleControl, IDC_TOOL_DB_ANGLE_SPIN.value,
                                    IDC_TOOL_DB_ANGLE_UNIT.value};
const std::vector<int> kFlatRow = {IDC_TOOL_DB_FLAT_LABEL.value, IDC_TOOL_DB_FLAT.value, IDC_TOOL_DB_FLAT_UNIT.value};
const std::vector<int> kPassRow = {IDC_TOOL_DB_PASS_DEPTH_LABEL.value, IDC_TOOL_DB_PASS_DEPTH.value,
                                   IDC_TOOL_DB_PASS_DEPTH_UNIT.value};
const std::vector<int> kStepoverRow = {kToolDbStepoverLabel,          IDC_TOOL_DB_STEPOVER.value,
                                       IDC_TOOL_DB_STEPOVER_PERCENT.value, IDC_TOOL_DB_STEPOVER_SPIN.value,
                                       IDC_TOOL_DB_STEPOVER_UNIT.value,    IDC_TOOL_DB_STEPOVER_PERCENT_SIGN.value};
// ApplyLayout shows this row for a V-bit alone, but ReadControls reads its stepover for the other
// types too.
const std::vector<int> kClearRow = {IDC_TOOL_DB_CLEAR_LABEL.value,   IDC_TOOL_DB_CLEAR_STEPOVER.value,
                                    IDC_TOOL_DB_CLEAR_PERCENT.value, IDC_TOOL_DB_CLEAR_SPIN.value,
                                    IDC_TOOL_DB_CLEAR_UNIT.value,    IDC_TOOL_DB_CLEAR_PERCENT_SIGN.value};
// Kept apart from the plunge rate in kToolInfo because a drill hides the feed rate and keeps the
// plunge rate.
const std::vector<int> kFeedRow = {IDC_TOOL_DB_FEED_RATE.value};
const std::vector<int> kPictures = {IDC_TOOL_DB_PICTURE_VBIT.value,
                                    IDC_TOOL_DB_PICTURE_ENGRAVING.value,
                                    IDC_TOOL_DB_PICTURE_END_MILL.value,
                                    IDC_TOOL_DB_PICTURE_BALL_NOSE.value,
                                    IDC_TOOL_DB_PICTURE_DRILL.value,
                                    IDC_TOOL_DB_PICTURE_DIAMOND_DRAG.value,
                                    IDC_TOOL_DB_PICTURE_RADIUSED_ENGRAVING.value,
                                    IDC_TOOL_DB_PICTURE_RADIUSED_END_MILL.value,
                                    IDC_TOOL_DB_FORM_TOOL_DRAW.value};
// Everything shown for a tool type and hidden without one.
const std::vector<int> kToolInfo = {
    IDC_TOOL_DB_NAME_LABEL.value,     IDC_TOOL_DB_NAME.value,          IDC_TOOL_DB_DIAMETER_LABEL.value,
    IDC_TOOL_DB_DIAMETER.value,       IDC_TOOL_DB_UNITS.value,         IDC_TOOL_DB_SPINDLE_SPEED.value,
    IDC_TOOL_DB_PLUNGE_RATE.value,    IDC_TOOL_DB_RATE_UNITS.value,    IDC_TOOL_DB_TOOL_NUMBER.value,
    IDC_TOOL_DB_TOOL_NUMBER_SPIN.value, IDC_TOOL_DB_GEOMETRY_GROUP.value, IDC_TOOL_DB_CUTTING_GROUP.value,
    IDC_TOOL_DB_FEEDS_GROUP.value};
// The edits and up-downs made read-only for a locked tool.
const std::vector<int> kValueControls = {
    IDC_TOOL_DB_NAME.value,          IDC_TOOL_DB_DIAMETER.value,         IDC_TOOL_DB_UNITS.value,
    kToolDbAngleControl,             IDC_TOOL_DB_ANGLE_SPIN.value,       IDC_TOOL_DB_FLAT.value,
    IDC_TOOL_DB_PASS_DEPTH.value,    IDC_TOOL_DB_STEPOVER.value,         IDC_TOOL_DB_STEPOVER_PERCENT.value,
    IDC_TOOL_DB_STEPOVER_SPIN.value, IDC_TOOL_DB_CLEAR_STEPOVER.value,   IDC_TOOL_DB_CLEAR_PERCENT.value,
    IDC_TOOL_DB_CLEAR_SPIN.value,    IDC_TOOL_DB_SPINDLE_SPEED.value,    IDC_TOOL_DB_FEED_RATE.value,
    IDC_TOOL_DB_PLUNGE_RATE.value,   IDC_TOOL_DB_RATE_UNITS.value,       IDC_TOOL_DB_TOOL_NUMBER.value,
    IDC_TOOL_DB_TOOL_NUMBER_SPIN.value};
// Rewritten by OnUnitsChosen. The angle's unit label is not among them, as it does not depend on
// millimetres or inches.
const std::vector<int> kUnitLabels = {IDC_TOOL_DB_FLAT_UNIT.value, IDC_TOOL_DB_PASS_DEPTH_UNIT.value,
                                      IDC_TOOL_DB_STEPOVER_UNIT.value, IDC_TOOL_DB_CLEAR_UNIT.value};

struct TypeText {
    int32_t type;
    StringId text;
};
// This order is the order of the type list when the form accepts every type; otherwise the
// caller's allowedTypes give the order.
constexpr TypeText kTypeTexts[] = {
    {mcToolBallNose, IDS_TOOL_TYPE_BALL_NOSE},
    {mcToolEndMill, IDS_TOOL_TYPE_END_MILL},
    {mcToolRadiusedEndMill, IDS_TOOL_TYPE_RADIUSED_END_MILL},
    {mcToolVBit, IDS_TOOL_TYPE_VBIT},
    {mcToolEngraving, IDS_TOOL_TYPE_ENGRAVING},
    {mcToolRadiusedEngraving, IDS_TOOL_TYPE_RADIUSED_ENGRAVING},
    {mcToolDrill, IDS_TOOL_TYPE_DRILL},
    {mcToolBradPointDrill, IDS_TOOL_TYPE_BRAD_POINT_DRILL},
    {mcToolFormTool, IDS_TOOL_TYPE_FORM_TOOL},
    {mcToolDiamondDrag, IDS_TOOL_TYPE_DIAMOND_DRAG},
};

// Where a type keeps its defaults between forms.
struct TypeDefaults {
    const char* dataSection;
    const char* angleKey;  // "ToolDbDialog"
    double angle;
    const char* widthKey;  // "uiCircleForm"
};
constexpr char kAngleSection[] = "ToolDbDialog";
constexpr char kWidthSection[] = "uiCircleForm";

// A null key means that the type keeps no such value. The two engraving types share a section and
// an angle but not the width key, since one keeps a flat diameter and the other a tip radius.
// Their 15 is the side angle shown in the form, so the tool itself is built with 30.
TypeDefaults DefaultsOf(int32_t type)
{
    switch (type) {
    case mcToolEndMill:
        return {"ToolDbEndMill", nullptr, 0, nullptr};
    case mcToolRadiusedEndMill:
        return {"ToolDbRadiusedEndMill", nullptr, 0, "RadiusedEndMillToolTipRad"};
    case mcToolVBit:
        return {"ToolDbVbit", "VBitToolAngle", 90, nullptr};
    case mcToolEngraving:
        return {"ToolDbEngraving", "EngravingToolAngle", 15, "EngravingToolFlatDia"};
    case mcToolRadiusedEngraving:
        return {"ToolDbEngraving", "EngravingToolAngle", 15, "EngravingToolTipRad"};
    case mcToolDrill:
        return {"ToolDbThroughDrill", "DrillBitToolAngle", 119, nullptr};
    case mcToolDiamondDrag:
        return {"ToolDbDiamondDrag", "DiamondDragToolAngle", 120, "DiamondDragLineWidth"};
    default:  // ball nose and form tool
        return {"ToolDbBallNose", nullptr, 0, nullptr};
    }
}

bool IsEngravingType(int32_t type) { return type == mcToolEngraving || type == mcToolRadiusedEngraving; }

// Rates through millimetres per second.
double ToMmPerSecond(double value, int units)
{
    switch (units) {
    case mcRateMmPerMinute:
        return value / 60.0;
    case mcRateMetresPerMinute:
        return value * 1000.0 / 60.0;
    case mcRateInchesPerSecond:
        return value * kMmPerInch;
    case mcRateInchesPerMinute:
        return value * kMmPerInch / 60.0;
    case mcRateFeetPerMinute:
        return value * kMmPerInch * 12.0 / 60.0;
    default:
        return value;
    }
}

// The inverse of ToMmPerSecond, case by case: 50 mm per second gives 50 x 60 / 1000 = 3 metres per
// minute. A new rate unit needs a case in both functions.
double FromMmPerSecond(double value, int units)
{
    switch (units) {
    case mcRateMmPerMinute:
        return value * 60.0;
    case mcRateMetresPerMinute:
        return value * 60.0 / 1000.0;
    case mcRateInchesPerSecond:
        return value * kInchesPerMm;
    case mcRateInchesPerMinute:
        return value * kInchesPerMm * 60.0;
    case mcRateFeetPerMinute:
        return value * kInchesPerMm * 60.0 / 12.0;
    default:
        return value;
    }
}

std::string Trimmed(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // Names are UTF-8 and may hold bytes above 127, which can be negative as char; isspace is
    // undefined for such values without the cast.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool SameWithoutCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal takes no end for the second text and would
    // run past a shorter one. Letters are folded byte by byte, so a letter of several UTF-8 bytes
    // is not matched to its other case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string OneDecimal(double value) { return utFormatReal(value, 1, 1, 1); }

}  // namespace

// --- opening -----------------------------------------------------------------------------

mcToolDatabaseDialog::mcToolDatabaseDialog(const mcToolChoice& choice, Hooks hooks,
                                                     std::filesystem::path databasePath)
    : m_hooks(std::move(hooks)),
      m_path(std::move(databasePath)),
      m_invalidTypeText(choice.invalidTypeText.empty() ? appString(IDS_TOOL_TYPE_NOT_VALID) : choice.invalidTypeText),
      m_geometryEditable(choice.geometryEditable),
      m_caption(choice.caption)
{
    const mcMachineList& machines = mcGetMachineList();
    m_editingDisabled = !machines.ToolDatabaseEditable();
    if (choice.toolToEdit != nullptr) {
        // The form works on a clone in the tool's own units, so the caller's tool keeps its values
        // whatever is edited here.
        m_single = choice.toolToEdit->Clone(choice.toolToEdit->InMM());
    } else {
        // A path passed in takes precedence over that of the machine list. If both are empty the
        // form starts with an empty list, and OnOk accepts without saving.
        if (m_path.empty())
            m_path = machines.GetToolDatabasePath();
        if (!m_path.empty())
            m_database.LoadToolDatabase(m_path);
    }
    // The working data's defaults in the application's units.
    const bool metric = appIsMetric();
    // LoadTypeDefaults keeps the current value for a key its section lacks, so these numbers are
    // the fallbacks for a new tool until ShowTool replaces them with a tool's data.
    m_data.unitsMm = metric;
    m_data.toolDia = metric ? 12 : 0.5;
    m_data.stepdown = metric ? 6 : 0.25;
    m_data.stepover = metric ? 4 : 0.2;
    m_data.clearStepover = metric ? 4 : 0.2;
    m_data.feedRate = metric ? 50 : 2;
    m_data.plungeRate = metric ? 25 : 1;
    m_data.rateUnits = metric ? mcRateMmPerSecond : mcRateInchesPerSecond;
    m_data.spindleSpeed = 12000;
    m_data.toolNumber = 1;
    m_unitsMm = metric;

    // Has to run before the selection below, which looks through the m_allowed list it fills.
    FillTypeEntries(choice.allowedTypes);
    if (m_single) {
        m_controls.Edit(IDC_TOOL_DB_TYPE.value).enabled = false;
        for (int id : {kToolDbListControl, IDC_TOOL_DB_LIST_GROUP.value, IDC_TOOL_DB_NEW.value,
                       IDC_TOOL_DB_COPY.value, IDC_TOOL_DB_DELETE.value, IDC_TOOL_DB_ORDER_SPIN.value,
                       IDC_TOOL_DB_APPLY.value})
            m_controls.Edit(id).visible = false;
    } else if (m_editingDisabled) {
        for (int id : {IDC_TOOL_DB_NEW.value, IDC_TOOL_DB_COPY.value, IDC_TOOL_DB_DELETE.value,
                       IDC_TOOL_DB_ORDER_SPIN.value})
            m_controls.Edit(id).visible = false;
    }
    // With an empty database no tool is shown, and the rows stay hidden until a type is chosen.
    HideEverything();

    if (m_single) {
        ShowTool(*m_single);
    } else if (!m_database.Tools().empty()) {
        const auto& tools = m_database.Tools();
        int index = -1;
        // A preselected tool must match by name and by IsEqual, so a tool that has been changed in
        // the database under the same name is not taken for it. Without a preselection the first
        // tool of an accepted type is used.
        if (choice.preselect != nullptr) {
            const std::string name = choice.preselect->GetName();
            for (size_t i = 0; i < tools.size() && index < 0; ++i)
                if (name == tools[i]->GetName() && tools[i]->IsEqual(choice.preselect))
                    index = int(i);
        } else {
            for (size_t i = 0; i < tools.size() && index < 0; ++i)
                if (m_allowed.empty() ||
                    std::find(m_allowed.begin(), m_allowed.end(), tools[i]->GetType()) != m_allowed.end())
                    index = int(i);
        }
        // When nothing matched, the first tool in the list is selected, whatever its type.
        m_selection = std::max(index, 0);
        ShowTool(*tools[size_t(m_selection)]);
    }

    if (m_caption.empty()) {
        m_caption = appString(m_single ? IDS_EDIT_TOOL_CAPTION : IDS_TOOL_DB_CAPTION);
        const char* machine = machines.GetCurrentMachineName();
        const char* material = machines.GetCurrentMaterialName();
        // A per-machine database adds " - machine" to the caption and a per-material one " -
        // machine - material". Without a machine name neither is added.
        if (machines.GetMode() == mcToolDatabasePerMachine && machine != nullptr) {
            m_caption += std::string(" - ") + machine;
        } else if (machines.GetMode() == mcToolDatabasePerMaterial && machine != nullptr) {
            m_caption += std::string(" - ") + machine;
            if (material != nullptr)
                m_caption += std::string(" - ") + material;
        }
    }
    // ShowTool has done this when there was a tool; an empty database needs it here.
    UpdateButtons();
}

mcToolDatabaseDialog::~mcToolDatabaseDialog() = default;

void mcToolDatabaseDialog::FillTypeEntries(const std::vector<int32_t>& allowed)
{
    // A list holding nothing but -1 ends up empty and so accepts every type. An accepted type that
    // has no text in kTypeTexts gets no entry in the type list but still counts in the checks
    // against m_allowed.
    for (int32_t type : allowed) {
        if (type == -1)
            continue;
        m_allowed.push_back(type);
    }
    const std::vector<int32_t> shown = [&] {
        if (!m_allowed.empty())
            return m_allowed;
        std::vector<int32_t> every;
        for (const TypeText& entry : kTypeTexts)
            every.push_back(entry.type);
        return every;
    }();
    for (int32_t type : shown)
        for (const TypeText& entry : kTypeTexts)
            if (entry.type == type)
                m_typeEntries.push_back({appString(entry.text), type});
}

int mcToolDatabaseDialog::TypeIndex() const
{
    // The result is -1 while no type is chosen, and also for a selected tool whose type the list
    // does not offer.
    for (size_t i = 0; i < m_typeEntries.size(); ++i)
        if (m_typeEntries[i].type == m_type)
            return int(i);
    return -1;
}

std::vector<mcToolDatabaseDialog::TypeEntry> mcToolDatabaseDialog::ListEntries() const
{
    // Built in the order of the tools, so a row's number is the index SelectTool expects.
    std::vector<TypeEntry> entries;
    for (const auto& tool : m_database.Tools())
        entries.push_back({tool->GetName(), tool->GetType()});
    return entries;
}

// --- showing a tool --------------------------------------------------------------------------

void mcToolDatabaseDialog::HideEverything()
{
    for (const std::vector<int>* row : {&kAngleRow, &kFlatRow, &kPassRow, &kStepoverRow, &kClearRow, &kFeedRow,
                                        &kPictures, &kToolInfo})
        for (int id : *row)
            m_controls.Edit(id).visible = false;
}

void mcToolDatabaseDialog::ApplyLayout()
{
    // Starting with everything hidden keeps rows and pictures of the previous type from staying
    // visible beside those of the new one.
    HideEverything();
    const bool known = m_type == mcToolBallNose || m_type == mcToolEndMill || m_type == mcToolRadiusedEndMill ||
                       m_type == mcToolVBit || IsEngravingType(m_type) || m_type == mcToolDrill ||
                       m_type == mcToolFormTool || m_type == mcToolDiamondDrag;
    if (!known)
        return;
    auto show = [this](const std::vector<int>& row, bool visible) {
        for (int id : row)
            m_controls.Edit(id).visible = visible;
    };
    // The common rows are shown first, and each case below then hides those its type has no use
    // for.
    show(kToolInfo, true);
    show(kAngleRow, true);
    show(kFlatRow, true);
    show(kPassRow, true);
    show(kStepoverRow, true);
    show(kFeedRow, true);
    // A V-bit and a diamond drag tool replace one of these two labels, so both are put back before
    // the switch.
    SetText(kToolDbStepoverLabel, appString(IDS_TOOL_STEPOVER_LABEL));
    SetText(IDC_TOOL_DB_PASS_DEPTH_LABEL.value, appString(IDS_TOOL_PASS_DEPTH_LABEL));
    int picture = -1;
    switch (m_type) {
    case mcToolBallNose:
        show(kAngleRow, false), show(kFlatRow, false);
        picture = IDC_TOOL_DB_PICTURE_BALL_NOSE.value;
        break;
    case mcToolEndMill:
        show(kAngleRow, false), show(kFlatRow, false);
        picture = IDC_TOOL_DB_PICTURE_END_MILL.value;
        break;
    case mcToolRadiusedEndMill:
        show(kAngleRow, false);
        SetText(IDC_TOOL_DB_FLAT_LABEL.value, appString(IDS_TOOL_TIP_RADIUS_LABEL));
        picture = IDC_TOOL_DB_PICTURE_RADIUSED_END_MILL.value;
        break;
    case mcToolVBit:
        show(kFlatRow, false);
        show(kClearRow, true);
        SetText(IDC_TOOL_DB_ANGLE_LABEL.value, appString(IDS_TOOL_INCLUDED_ANGLE));
        SetText(kToolDbStepoverLabel, appString(IDS_TOOL_FINAL_STEPOVER_LABEL));
        picture = IDC_TOOL_DB_PICTURE_VBIT.value;
        break;
    case mcToolEngraving:
        SetText(IDC_TOOL_DB_ANGLE_LABEL.value, appString(IDS_TOOL_SIDE_ANGLE));
        SetText(IDC_TOOL_DB_FLAT_LABEL.value, appString(IDS_TOOL_FLAT_DIAMETER_LABEL));
        picture = IDC_TOOL_DB_PICTURE_ENGRAVING.value;
        break;
    case mcToolRadiusedEngraving:
        SetText(IDC_TOOL_DB_ANGLE_LABEL.value, appString(IDS_TOOL_SIDE_ANGLE));
        SetText(IDC_TOOL_DB_FLAT_LABEL.value, appString(IDS_TOOL_TIP_RADIUS_LABEL));
        picture = IDC_TOOL_DB_PICTURE_RADIUSED_ENGRAVING.value;
        break;
    case mcToolDrill:
        show(kFlatRow, false), show(kStepoverRow, false), show(kFeedRow, false);
        SetText(IDC_TOOL_DB_ANGLE_LABEL.value, appString(IDS_TOOL_INCLUDED_ANGLE));
        picture = IDC_TOOL_DB_PICTURE_DRILL.value;
        break;
    case mcToolFormTool:
        show(kAngleRow, false), show(kFlatRow, false);
        picture = IDC_TOOL_DB_FORM_TOOL_DRAW.value;
        break;
    case mcToolDiamondDrag:
        show(kFlatRow, false);
        SetText(IDC_TOOL_DB_ANGLE_LABEL.value, appString(IDS_TOOL_INCLUDED_ANGLE));
        // For this type the pass depth control holds the line width. ShowValues and ReadControls
        // make the same exchange, and the three have to agree.
        SetText(IDC_TOOL_DB_PASS_DEPTH_LABEL.value, appString(IDS_TOOL_LINE_WIDTH_LABEL));
        picture = IDC_TOOL_DB_PICTURE_DIAMOND_DRAG.value;
        break;
    default:
        break;
    }
    if (picture >= 0)
        m_controls.Edit(picture).visible = true;
    // The units are the current ones, so this just writes the unit labels and does not mark the
    // tool as changed.
    OnUnitsChosen(m_unitsMm);
}

void mcToolDatabaseDialog::ShowTool(const mcTool& tool)
{
    m_type = tool.GetType();
    // The form holds its own copy of the profile, which stays usable after the tool it came from
    // is replaced or deleted.
    m_formProfile.reset();
    if (m_type == mcToolFormTool && tool.GetProfile() != nullptr)
        m_formProfile = std::make_unique<veContourData>(*tool.GetProfile());
    const bool units = tool.InMM();
    // Stands for types without an angle of their own, and is the angle the form starts from if the
    // user then changes the type to one that has.
    m_angle = 45.0;
    // The first cast that succeeds ends the chain, so a class derived from another one tested here
    // has to come before its base.
    if (const auto* drag = dynamic_cast<const mcDiamondDragTool*>(&tool)) {
        m_angle = drag->GetAngle();
        m_lineWidth = drag->GetLineWidth(units);
    } else if (const auto* vbit = dynamic_cast<const mcVBitTool*>(&tool)) {
        m_angle = vbit->GetAngle();
    } else if (const auto* drill = dynamic_cast<const mcDrillTool*>(&tool)) {
        m_angle = drill->GetPointAngle();
    } else if (const auto* engraving = dynamic_cast<const mcEngravingTool*>(&tool)) {
        // The tool keeps its full angle and flat radius, while the form shows the side angle and
        // the flat diameter: 30 degrees and 0.25 appear as 15 and 0.5.
        m_angle = engraving->GetAngle() / 2.0;
        m_tipOrFlat = 2.0 * engraving->GetFlatRadius(units);
    } else if (const auto* radiused = dynamic_cast<const mcRadiusedEngravingTool*>(&tool)) {
        m_angle = radiused->GetAngle() / 2.0;
        m_tipOrFlat = radiused->GetTipRadius(units);
    } else if (const auto* endMill = dynamic_cast<const mcRadiusedEndMillTool*>(&tool)) {
        m_angle = endMill->GetAngle() / 2.0;
        m_tipOrFlat = endMill->GetTipRadius(units);
    }
    // The data and m_unitsMm are set together and before ShowValues, which formats lengths by
    // m_unitsMm.
    m_data = tool.Data();
    m_unitsMm = units;
    m_lastDefaultName.clear();
    SetText(IDC_TOOL_DB_NAME.value, tool.GetName());
    ShowValues();
    // A name equal to the description generated from the tool's values counts as a default name,
    // and RefreshDefaultName will keep it up to date. With any other name m_lastDefaultName stays
    // empty, so the user's own wording is kept.
    if (std::unique_ptr<mcTool> built = CreateToolFromForm(); built && built->GetDescription() == tool.GetName())
        m_lastDefaultName = tool.GetName();
    ApplyLayout();
    m_modified = false;
    // A tool is read-only when its database cannot be edited, when it is locked, or when it was
    // opened alone with its geometry fixed.
    SetReadOnly(m_editingDisabled || tool.IsLocked() || (m_single && !m_geometryEditable));
    UpdateButtons();
}

void mcToolDatabaseDialog::ShowValues()
{
    // While this is set OnEdited stores a text and does nothing more, so filling the controls
    // neither marks the tool as changed nor recalculates the percentages.
    m_showing = true;
    SetText(kToolDbAngleControl, OneDecimal(m_angle));
    SetText(IDC_TOOL_DB_DIAMETER.value, FormatLength(m_data.toolDia));
    SetText(IDC_TOOL_DB_FLAT.value, FormatLength(m_tipOrFlat));
    SetText(IDC_TOOL_DB_PASS_DEPTH.value,
            FormatLength(m_type == mcToolDiamondDrag ? m_lineWidth : m_data.stepdown));
    SetText(IDC_TOOL_DB_STEPOVER.value, FormatLength(m_data.stepover));
    SetText(IDC_TOOL_DB_CLEAR_STEPOVER.value, FormatLength(m_data.clearStepover));
    SetText(IDC_TOOL_DB_SPINDLE_SPEED.value, FormatWindowInt(m_data.spindleSpeed));
    SetText(IDC_TOOL_DB_FEED_RATE.value, OneDecimal(m_data.feedRate));
    SetText(IDC_TOOL_DB_PLUNGE_RATE.value, OneDecimal(m_data.plungeRate));
    SetText(IDC_TOOL_DB_TOOL_NUMBER.value, FormatWindowInt(m_data.toolNumber));
    // Width reads the control texts, so the diameter and the flat or tip have to be written before
    // this line.
    const double width = Width();
    // A stepover of 2.4 on a width of 6 shows 40.0. Without a width there is nothing to divide by
    // and the text is left empty.
    SetText(IDC_TOOL_DB_STEPOVER_PERCENT.value, width > 0 ? OneDecimal(m_data.stepover / width * 100.0) : "");
    SetText(IDC_TOOL_DB_CLEAR_PERCENT.value, width > 0 ? OneDecimal(m_data.clearStepover / width * 100.0) : "");
    m_showing = false;
}

void mcToolDatabaseDialog::SetReadOnly(bool readOnly)
{
    // The flag does more than grey the controls: OnEdited and OnSpin test it before they act on a
    // change.
    m_readOnly = readOnly;
    for (int id : kValueControls)
        m_controls.Edit(id).enabled = !readOnly;
    m_controls.Edit(IDC_TOOL_DB_TYPE.value).enabled = !readOnly && m_geometryEditable && !m_single;
}

void mcToolDatabaseDialog::UpdateButtons()
{
    const bool selected = m_selection >= 0 && !m_single;
    m_controls.Edit(IDC_TOOL_DB_COPY.value).enabled = selected;
    m_controls.Edit(IDC_TOOL_DB_DELETE.value).enabled = selected && !m_readOnly;
    // A new tool has no selection, so OK stays disabled until Apply has put the tool in the list.
    m_controls.Edit(kOk).enabled = selected || m_single != nullptr;
    m_controls.Edit(IDC_TOOL_DB_APPLY.value).enabled = m_type >= 0 && m_modified;
}

std::string mcToolDatabaseDialog::FormatLength(double value) const
{
    return FormatWindowDouble(value, m_unitsMm, -1);
}

double mcToolDatabaseDialog::Number(int id) const { return ParseWindowDouble(Text(id)); }

double mcToolDatabaseDialog::Width() const
{
    // This is the width that the stepover percentages refer to. For an engraving tool it is the
    // flat diameter or twice the tip radius, so a tip radius of 0.25 gives 0.5; with a pointed
    // tip, entered as 0, it falls back to the diameter.
    const double diameter = Number(IDC_TOOL_DB_DIAMETER.value);
    const double tipOrFlat = Number(IDC_TOOL_DB_FLAT.value);
    if (m_type == mcToolEngraving && tipOrFlat > 0)
        return tipOrFlat;
    if (m_type == mcToolRadiusedEngraving && tipOrFlat > 0)
        return 2.0 * tipOrFlat;
    return diameter;
}

// --- reading the form and building the tool -----------------------------------------------

void mcToolDatabaseDialog::ReadControls()
{
    // The texts are taken as numbers in the units now chosen. rateUnits is not read here, because
    // OnRateUnitsChosen sets it directly.
    m_data.unitsMm = m_unitsMm;
    m_data.toolDia = Number(IDC_TOOL_DB_DIAMETER.value);
    m_angle = Number(kToolDbAngleControl);
    m_tipOrFlat = Number(IDC_TOOL_DB_FLAT.value);
    if (m_type == mcToolDiamondDrag)
        m_lineWidth = Number(IDC_TOOL_DB_PASS_DEPTH.value);
    else
        m_data.stepdown = Number(IDC_TOOL_DB_PASS_DEPTH.value);
    m_data.stepover = Number(IDC_TOOL_DB_STEPOVER.value);
    m_data.clearStepover = Number(IDC_TOOL_DB_CLEAR_STEPOVER.value);
    // Keeps the clearance stepover from being smaller than the stepover: with 4 and 2 both become
    // 4. This matters for types that hide the clearance row, where an old value could otherwise
    // remain. The control's text does not change until ShowValues runs.
    if (m_data.stepover > m_data.clearStepover)
        m_data.clearStepover = m_data.stepover;
    m_data.spindleSpeed = ParseWindowInt(Text(IDC_TOOL_DB_SPINDLE_SPEED.value));
    m_data.feedRate = Number(IDC_TOOL_DB_FEED_RATE.value);
    m_data.plungeRate = Number(IDC_TOOL_DB_PLUNGE_RATE.value);
    m_data.toolNumber = ParseWindowInt(Text(IDC_TOOL_DB_TOOL_NUMBER.value));
}

const mcTool* mcToolDatabaseDialog::EditedTool() const
{
    // The tool still belongs to the form or the list, so the pointer must not be kept across
    // ApplyTool or OnDelete. A new tool gives null.
    if (m_single)
        return m_single.get();
    if (m_selection >= 0 && size_t(m_selection) < m_database.Tools().size())
        return m_database.Tools()[size_t(m_selection)].get();
    return nullptr;
}

std::unique_ptr<mcTool> mcToolDatabaseDialog::CreateToolFromForm() const
{
    // Builds from the working values and not from the texts, so callers that want what the user
    // typed run ReadControls first. The result is null for an unchosen type and for a form tool
    // without a profile.
    mcToolData data = m_data;
    data.unitsMm = m_unitsMm;
    switch (m_type) {
    case mcToolBallNose:
        return std::make_unique<mcBallNoseTool>(data);
    case mcToolEndMill:
        return std::make_unique<mcEndMillTool>(data);
    case mcToolRadiusedEndMill:
        return std::make_unique<mcRadiusedEndMillTool>(m_tipOrFlat, data);
    case mcToolVBit:
        return std::make_unique<mcVBitTool>(m_angle, data);
    case mcToolEngraving:
        // The form's side angle is doubled back to the full angle the tool takes, undoing the
        // halving in ShowTool.
        return std::make_unique<mcEngravingTool>(2.0 * m_angle, m_tipOrFlat, data);
    case mcToolRadiusedEngraving:
        return std::make_unique<mcRadiusedEngravingTool>(2.0 * m_angle, m_tipOrFlat, data);
    case mcToolDrill:
        return std::make_unique<mcDrillTool>(data, m_angle);
    case mcToolFormTool:
        if (m_formProfile)
            return std::make_unique<mcFormTool>(*m_formProfile, data);
        return nullptr;
    case mcToolDiamondDrag:
        return std::make_unique<mcDiamondDragTool>(m_lineWidth, m_angle, data);
    default:
        return nullptr;
    }
}

bool mcToolDatabaseDialog::ValidateForm(bool checkAllowed, std::string& messages)
{
    // Called without showing, so that its lines and those added below appear together in one box.
    // The clearance stepover is not checked, as ReadControls has already raised it to at least the
    // stepover.
    m_data.Validate(false, true, false, &messages);
    if (m_type == mcToolEngraving || m_type == mcToolRadiusedEngraving) {
        // These two types hold a side angle, half of the full one, so the limit is 90 here and 180
        // for the included angles below.
        if (m_angle <= 0.0 || m_angle >= 90.0)
            messages += appString(IDS_TOOL_ANGLE_INVALID);
    } else if (m_type == mcToolVBit || m_type == mcToolDiamondDrag) {
        if (m_angle <= 0.0 || m_angle >= 180.0)
            messages += appString(IDS_TOOL_ANGLE_INVALID);
    }
    // The flat is a diameter and the tip is a radius, hence the two limits. With a diameter of 6,
    // a flat of 5.9 or a tip radius of 2.9 passes, while a flat of 6 or a tip radius of 3 is
    // refused.
    if (m_type == mcToolEngraving && m_tipOrFlat >= m_data.toolDia)
        messages += appString(IDS_TOOL_FLAT_TOO_WIDE) + "\r\n";
    if ((m_type == mcToolRadiusedEndMill || m_type == mcToolRadiusedEngraving) && m_tipOrFlat >= m_data.toolDia / 2.0)
        messages += appString(IDS_TOOL_TIP_TOO_LARGE) + "\r\n";
    // OnOk asks for this check because the tool goes to the caller. SelectTool does not, so tools
    // of other types can still be edited in the list.
    if (checkAllowed && !m_allowed.empty() &&
        std::find(m_allowed.begin(), m_allowed.end(), m_type) == m_allowed.end())
        messages += m_invalidTypeText;
    // The text tells the result, so the caller has to pass an empty one.
    return messages.empty();
}

bool mcToolDatabaseDialog::ApplyTool(bool checkAllowed)
{
    ReadControls();
    std::string messages;
    if (!ValidateForm(checkAllowed, messages)) {
        AppMessageBox(appString(IDS_TOOL_DATA_INVALID) + messages, MB_USERICON);
        return false;
    }
    std::string name = Trimmed(Text(IDC_TOOL_DB_NAME.value));
    // Without a typed name the tool gets its generated description, if a tool can be built at all.
    if (name.empty()) {
        if (std::unique_ptr<mcTool> built = CreateToolFromForm())
            name = built->GetDescription();
    }
    if (m_type < 0) {
        messages += appString(IDS_TOOL_TYPE_NOT_CHOSEN) + "\r\n";
    } else if (name.empty()) {
        messages += appString(IDS_TOOL_NAME_NOT_UNIQUE) + "\r\n";
    } else if (!m_single) {
        const auto& tools = m_database.Tools();
        // The tool being edited is skipped so that it can keep its name. For a new tool
        // m_selection is -1 and the whole list is compared.
        for (size_t i = 0; i < tools.size(); ++i)
            if (int(i) != m_selection && SameWithoutCase(name, tools[i]->GetName())) {
                messages += appString(IDS_TOOL_NAME_NOT_UNIQUE) + "\r\n";
                break;
            }
    }
    if (!messages.empty()) {
        AppMessageBox(appString(IDS_TOOL_DATA_INVALID) + messages, MB_USERICON);
        return false;
    }
    std::unique_ptr<mcTool> tool = CreateToolFromForm();
    if (!tool)
        return false;
    const bool units = tool->InMM();
    const double fullWidth = tool->FullWidthDepth(units);
    const double passDepth = tool->Data().stepdown;
    // A full-width depth of 0 or less switches the test off, and 0.001 in the tool's units is
    // allowed for rounding. With a depth of 6, a pass of 6.0005 is accepted and 6.01 refused.
    if (fullWidth > 0.0 && passDepth - fullWidth > 0.001) {
        const std::string unit = appString(units ? IDS_UNITS_MM : IDS_UNITS_INCHES);
        AppMessageBox(appString(IDS_TOOL_DATA_INVALID) +
                          appString(IDS_TOOL_PASS_TOO_DEEP,
                                    {FormatLength(passDepth), unit, FormatLength(fullWidth), unit}),
                      MB_USERICON);
        return false;
    }
    tool->SetName(name.c_str());
    // Holding Shift while applying locks the tool, and the ShowTool call at the end then makes the
    // form read-only.
    if (Shift())
        tool->SetLocked(true);
    // The accepted values become the starting point for the next new tool of this type, also when
    // a single tool was edited.
    StoreTypeDefaults();
    auto& tools = m_database.Tools();
    // The old tool object is destroyed here rather than changed, so pointers obtained from
    // EditedTool are no longer valid.
    if (m_single) {
        m_single = std::move(tool);
    } else if (m_selection >= 0 && size_t(m_selection) < tools.size()) {
        tools[size_t(m_selection)] = std::move(tool);
    } else {
        tools.push_back(std::move(tool));
        m_selection = int(tools.size()) - 1;
    }
    // Showing the stored tool again brings the texts in line with what was kept, for example a
    // raised clearance stepover, and clears m_modified.
    ShowTool(m_single ? *m_single : *tools[size_t(m_selection)]);
    return true;
}

// --- the default name and the stored defaults ------------------------------------------------

void mcToolDatabaseDialog::RefreshDefaultName()
{
    const std::string name = Text(IDC_TOOL_DB_NAME.value);
    // A name the user typed is left alone. Only an empty name, or the one generated last, is
    // replaced.
    if (!name.empty() && name != m_lastDefaultName)
        return;
    // The description must follow the texts on screen, but building a tool uses the working
    // values. They are overwritten for a moment and put back, so that m_data still holds the
    // stepovers SetPercentFromLength compares new entries with.
    const mcToolData saved = m_data;
    const double angle = m_angle, tip = m_tipOrFlat, width = m_lineWidth;
    ReadControls();
    std::unique_ptr<mcTool> tool = CreateToolFromForm();
    m_data = saved;
    m_angle = angle, m_tipOrFlat = tip, m_lineWidth = width;
    if (!tool)
        return;
    m_lastDefaultName = tool->GetDescription();
    SetText(IDC_TOOL_DB_NAME.value, m_lastDefaultName);
}

void mcToolDatabaseDialog::LoadTypeDefaults()
{
    const TypeDefaults defaults = DefaultsOf(m_type);
    m_data.LoadFromProfile(defaults.dataSection);
    // The section carries its own units, which take over from the form's. The width defaults below
    // depend on them and on the loaded diameter, so they come last.
    m_unitsMm = m_data.unitsMm;
    if (defaults.angleKey != nullptr)
        m_angle = GetAppProfileDouble(kAngleSection, defaults.angleKey, defaults.angle);
    if (defaults.widthKey != nullptr) {
        if (m_type == mcToolDiamondDrag)
            m_lineWidth = GetAppProfileDouble(kWidthSection, defaults.widthKey, m_unitsMm ? 0.1 : 0.004);
        else
            m_tipOrFlat = GetAppProfileDouble(kWidthSection, defaults.widthKey, 0.05 * m_data.toolDia);
    }
}

void mcToolDatabaseDialog::StoreTypeDefaults() const
{
    // Writes the same keys LoadTypeDefaults reads, from the working values; ApplyTool therefore
    // calls it after ReadControls and once the checks have passed.
    const TypeDefaults defaults = DefaultsOf(m_type);
    m_data.SaveToProfile(defaults.dataSection);
    if (defaults.angleKey != nullptr)
        WriteAppProfileDouble(kAngleSection, defaults.angleKey, m_angle);
    if (defaults.widthKey != nullptr)
        WriteAppProfileDouble(kWidthSection, defaults.widthKey,
                              m_type == mcToolDiamondDrag ? m_lineWidth : m_tipOrFlat);
}

// --- list commands ---------------------------------------------------------------------------------

bool mcToolDatabaseDialog::SelectTool(int index)
{
    // Choosing the current tool again keeps unsaved edits and asks nothing.
    if (index == m_selection && index >= 0)
        return true;
    // Yes applies the edits first and stays on the tool if they are refused, No drops them, and
    // Cancel stays with the edits kept.
    if (m_modified) {
        const int answer = AppMessageBoxFromResource(IDS_TOOL_CHANGES_UNSAVED, MB_YESNOCANCEL | MB_USERICON);
        if (answer == IDCANCEL)
            return false;
        if (answer == IDYES && !ApplyTool(false))
            return false;
    }
    // If the edits belonged to a new tool, ApplyTool has appended it at the end, so the requested
    // index still names the same tool.
    const auto& tools = m_database.Tools();
    if (index < 0 || size_t(index) >= tools.size()) {
        showPlainMessage(appString(IDS_TOOL_DB_INTERNAL_ERROR));
        m_selection = -1;
        UpdateButtons();
        return false;
    }
    m_selection = index;
    ShowTool(*tools[size_t(index)]);
    return true;
}

void mcToolDatabaseDialog::StartNewTool()
{
    // With no selection ApplyTool will append instead of replace, and OnTypeChosen will load the
    // stored defaults. With no type the form shows just the type list until one is chosen.
    m_selection = -1;
    m_type = -1;
    m_formProfile.reset();
    m_lastDefaultName.clear();
    SetText(IDC_TOOL_DB_NAME.value, "");
    m_unitsMm = appIsMetric();
    HideEverything();
    m_modified = false;
    SetReadOnly(m_editingDisabled);
    UpdateButtons();
}

void mcToolDatabaseDialog::OnNew()
{
    if (m_editingDisabled || m_single)
        return;
    StartNewTool();
}

std::string mcToolDatabaseDialog::MakeCopyName(const std::string& original) const
{
    const std::string name = Trimmed(original);
    std::string base = name;
    int number = 1;
    // A copy of "Mill" becomes "Mill (1)", and a copy of "Mill (2)" becomes "Mill (3)" rather than
    // "Mill (2) (1)".
    if (!name.empty() && name.back() == ')') {
        const size_t open = name.rfind('(');
        // Requires at least one character between the brackets. "Mill ()" is therefore kept whole
        // as the base, as is "Mill (6 mm)", whose brackets do not hold digits alone.
        if (open != std::string::npos && open + 2 < name.size()) {
            const std::string digits = name.substr(open + 1, name.size() - open - 2);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
                base = Trimmed(name.substr(0, open));
                number = std::stoi(digits) + 1;
            }
        }
    }
    std::string candidate;
    // Counts upwards past names already in use: if "Mill (1)" exists, the next candidate is "Mill
    // (2)". The search stops after 100 numbers.
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        candidate = base + " (" + std::to_string(number) + ")";
        bool unique = true;
        for (const auto& tool : m_database.Tools())
            unique = unique && candidate != tool->GetName();
        if (unique)
            break;
    }
    return candidate;
}

void mcToolDatabaseDialog::OnDelete()
{
    auto& tools = m_database.Tools();
    if (m_editingDisabled || m_selection < 0 || size_t(m_selection) >= tools.size())
        return;
    tools.erase(tools.begin() + m_selection);
    if (tools.empty()) {
        StartNewTool();
        return;
    }
    m_modified = false;
    // The tool after the deleted one moves into its index and is shown next. Deleting the last of
    // three, index 2, selects index 1.
    m_selection = std::min(m_selection, int(tools.size()) - 1);
    ShowTool(*tools[size_t(m_selection)]);
}

void mcToolDatabaseDialog::OnCopy()
{
    auto& tools = m_database.Tools();
    if (m_editingDisabled || m_selection < 0 || size_t(m_selection) >= tools.size())
        return;
    // Shift turns Copy into Delete. UpdateButtons leaves Copy enabled for a locked tool, so this
    // way removes one although its Delete button is disabled.
    if (Shift()) {
        OnDelete();
        return;
    }
    const mcTool& source = *tools[size_t(m_selection)];
    std::unique_ptr<mcTool> copy = source.Clone(source.InMM());
    if (!copy)
        return;
    // The copy becomes a tool in its own right, with a new id and an unused name, and is unlocked
    // so that a copy of a locked tool can be edited.
    copy->NewId();
    copy->SetLocked(false);
    copy->SetName(MakeCopyName(source.GetName()).c_str());
    // Placed directly after its source, so the selection moves on by one below.
    tools.insert(tools.begin() + m_selection + 1, std::move(copy));
    m_modified = false;
    ++m_selection;
    ShowTool(*tools[size_t(m_selection)]);
}

void mcToolDatabaseDialog::OnMove(bool up)
{
    auto& tools = m_database.Tools();
    if (m_editingDisabled || m_selection < 0 || size_t(m_selection) >= tools.size())
        return;
    const int other = up ? m_selection - 1 : m_selection + 1;
    if (other < 0 || size_t(other) >= tools.size())
        return;
    // Just the list order changes. The form still shows the same tool, so unsaved edits stay and
    // the index follows the tool.
    std::swap(tools[size_t(m_selection)], tools[size_t(other)]);
    m_selection = other;
    UpdateButtons();
}

// --- value changes ---------------------------------------------------------------------------------

void mcToolDatabaseDialog::OnTypeChosen(int comboIndex)
{
    if (comboIndex < 0 || size_t(comboIndex) >= m_typeEntries.size())
        return;
    m_type = m_typeEntries[size_t(comboIndex)].type;
    m_formProfile.reset();
    // A new tool takes the stored defaults of the chosen type. An existing one keeps its values,
    // so changing its type does not lose its diameter or feeds.
    if (m_selection < 0 && !m_single) {
        if (m_type == mcToolFormTool) {
            // A new form tool needs an outline from the drawing; without a usable one the form
            // goes back to having no type chosen.
            std::unique_ptr<vdContour> profile = ProfileFromSelection();
            if (!profile) {
                AppMessageBoxFromResource(IDS_FORM_TOOL_NO_PROFILE, MB_USERICON);
                StartNewTool();
                return;
            }
            mcToolData data = m_data;
            data.unitsMm = appIsMetric();
            // The profile is one half of the tool, from the axis outwards. A profile 10 wide gives
            // a diameter of 20 and a pass depth of 2.5.
            const double width = profile->GetBounds().Width();
            data.toolDia = 2.0 * width;
            data.stepdown = width / 4.0;
            mcFormTool tool(profile.get(), data);
            if (tool.GetProfile() != nullptr)
                m_formProfile = std::make_unique<veContourData>(*tool.GetProfile());
            // Brings the stored feeds, speed and stepovers, but also overwrites the units,
            // diameter and pass depth. Those belong to the profile and are put back from data
            // afterwards.
            LoadTypeDefaults();
            m_unitsMm = data.unitsMm;
            m_data.unitsMm = data.unitsMm;
            m_data.toolDia = data.toolDia;
            m_data.stepdown = data.stepdown;
        } else {
            LoadTypeDefaults();
        }
    } else if (const mcTool* edited = EditedTool(); edited != nullptr && m_type == mcToolFormTool &&
                                                   edited->GetType() == mcToolFormTool && edited->GetProfile()) {
        // The profile was dropped above, so choosing the form type again for an existing form tool
        // fetches it back from the tool.
        m_formProfile = std::make_unique<veContourData>(*edited->GetProfile());
    }
    // Coming from a type with an included angle, the value may be too large for a side angle: 120
    // becomes 60. If half is still too large, as with 180, it becomes 45.
    if (IsEngravingType(m_type) && m_angle > 89.99) {
        m_angle /= 2.0;
        if (m_angle > 89.99)
            m_angle = 45.0;
    }
    ApplyLayout();
    // A new tool shows its loaded defaults. With a tool selected just the angle may have been
    // adjusted, and writing the other texts again would discard what the user has typed.
    if (m_selection < 0)
        ShowValues();
    else
        SetText(kToolDbAngleControl, OneDecimal(m_angle));
    // Reads the texts, so it has to follow the lines that write them.
    RefreshDefaultName();
    m_modified = true;
    SetReadOnly(m_readOnly);
    UpdateButtons();
}

void mcToolDatabaseDialog::OnUnitsChosen(bool mm)
{
    // ApplyLayout calls this with the current units to refresh the labels; in that case the name
    // and m_modified must stay as they are.
    const bool changed = mm != m_unitsMm;
    // The numbers in the controls are not converted: a diameter of 6 mm reads as 6 inches after
    // the switch.
    m_unitsMm = mm;
    const std::string unit = appString(mm ? IDS_UNITS_MM : IDS_UNITS_INCHES);
    for (int id : kUnitLabels)
        SetText(id, unit);
    if (changed) {
        RefreshDefaultName();
        m_modified = true;
        UpdateButtons();
    }
}

void mcToolDatabaseDialog::OnRateUnitsChosen(int rateUnits)
{
    if (rateUnits < mcRateMmPerSecond || rateUnits > mcRateFeetPerMinute || rateUnits == m_data.rateUnits)
        return;
    // Off unless the setting is present and set: the numbers then stay and take on the new unit.
    // When on, 50 mm per second becomes 3000 on changing to millimetres per minute.
    if (GetAppProfileBool("AppDefaults", "RecalcFeedratesWhenChangeUnits", false)) {
        for (int id : {IDC_TOOL_DB_FEED_RATE.value, IDC_TOOL_DB_PLUNGE_RATE.value}) {
            const double value = FromMmPerSecond(ToMmPerSecond(Number(id), m_data.rateUnits), rateUnits);
            SetText(id, utFormatReal(value, 1, 2, 1));
        }
    }
    // Set after the conversion, which still needs the old units.
    m_data.rateUnits = rateUnits;
    m_modified = true;
    UpdateButtons();
}

void mcToolDatabaseDialog::SetLengthFromPercent(int lengthId, int percentId)
{
    const double percent = Number(percentId);
    const double width = Width();
    // 40 percent of a width of 6 gives 2.4. An empty or zero percentage, or an unknown width,
    // leaves the length as it is.
    if (percent > 0 && width > 0)
        SetText(lengthId, FormatLength(width * percent / 100.0));
}

void mcToolDatabaseDialog::SetPercentFromLength(int lengthId, int percentId, double stored)
{
    const double length = Number(lengthId);
    const double width = Width();
    // A length within 0.001 of the stored one is taken as the same value, rounded by its text, and
    // does not disturb the percentage.
    if (length > 0 && std::fabs(length - stored) >= 0.001 && width > 0)
        SetText(percentId, OneDecimal(length / width * 100.0));
}

void mcToolDatabaseDialog::OnEdited(int id, const std::string& text)
{
    // Stored before anything else, since the methods called below read the new value back from the
    // control.
    SetText(id, text);
    if (m_showing || m_readOnly)
        return;
    m_modified = true;
    if (id == IDC_TOOL_DB_STEPOVER.value) {
        SetPercentFromLength(id, IDC_TOOL_DB_STEPOVER_PERCENT.value, m_data.stepover);
    } else if (id == IDC_TOOL_DB_CLEAR_STEPOVER.value) {
        SetPercentFromLength(id, IDC_TOOL_DB_CLEAR_PERCENT.value, m_data.clearStepover);
    } else if (id == IDC_TOOL_DB_STEPOVER_PERCENT.value) {
        SetLengthFromPercent(IDC_TOOL_DB_STEPOVER.value, id);
    } else if (id == IDC_TOOL_DB_CLEAR_PERCENT.value) {
        SetLengthFromPercent(IDC_TOOL_DB_CLEAR_STEPOVER.value, id);
    } else if (id == IDC_TOOL_DB_DIAMETER.value || (id == IDC_TOOL_DB_FLAT.value && IsEngravingType(m_type))) {
        // When the width changes the percentages are kept and the lengths follow: at 40 percent,
        // going from 6 to 8 moves the stepover from 2.4 to 3.2. A new diameter does nothing here
        // for an engraving tool with a flat or tip, whose width does not depend on it.
        if (id == IDC_TOOL_DB_FLAT.value || Width() == Number(IDC_TOOL_DB_DIAMETER.value)) {
            SetLengthFromPercent(IDC_TOOL_DB_STEPOVER.value, IDC_TOOL_DB_STEPOVER_PERCENT.value);
            SetLengthFromPercent(IDC_TOOL_DB_CLEAR_STEPOVER.value, IDC_TOOL_DB_CLEAR_PERCENT.value);
        }
        RefreshDefaultName();
    } else if (id == kToolDbAngleControl || id == IDC_TOOL_DB_PASS_DEPTH.value || id == IDC_TOOL_DB_FLAT.value) {
        RefreshDefaultName();
    }
    UpdateButtons();
}

void mcToolDatabaseDialog::StepPercent(int lengthId, int percentId, bool up, bool limited)
{
    if (Number(IDC_TOOL_DB_DIAMETER.value) <= 0.0)
        return;
    double percent = Number(percentId);
    // Steps by 1 up to 10 percent and by 2 above it, then drops the decimals: 10 goes up to 11, 11
    // to 13, and 40.5 to 42.
    const double step = percent > 10.0 ? 2.0 : 1.0;
    percent = std::trunc(up ? percent + step : percent - step);
    if (percent < 0.0)
        percent = 1.0;
    // The stepover stops at half the width, so 49 goes up to 50 and not 51. The clearance stepover
    // is stepped without this limit.
    if (limited && percent > 50.0)
        percent = 50.0;
    SetText(percentId, OneDecimal(percent));
    SetLengthFromPercent(lengthId, percentId);
}

void mcToolDatabaseDialog::StepAngle(bool up)
{
    // These types show the included angle, which may reach 179. For the others the control holds a
    // side angle of at most 89.
    const bool wide = m_type == mcToolVBit || m_type == mcToolDrill || m_type == mcToolDiamondDrag;
    const double largest = wide ? 179.0 : 89.0;
    const double smallest = wide ? 1.0 : 0.5;
    double angle = Number(kToolDbAngleControl);
    // The step grows with the angle. Up tests with >= and down with >, so a boundary uses the step
    // of the range being entered: from 90 it goes up to 100 or down to 85, and from 45 up to 50 or
    // down to 44.
    if (up)
        angle += angle >= 90 ? 10 : angle >= 45 ? 5 : angle >= 15 ? 1 : smallest;
    else
        angle -= angle > 90 ? 10 : angle > 45 ? 5 : angle > 15 ? 1 : smallest;
    // Rounds down to whole tens or fives, so uneven angles join the grid: 118 goes up to 128 and
    // then 120, and 47 goes up to 52 and then 50.
    if (angle > 90)
        angle = std::floor(angle / 10.0) * 10.0;
    else if (angle > 45)
        angle = std::floor(angle / 5.0) * 5.0;
    angle = std::clamp(angle, 1.0, largest);
    SetText(kToolDbAngleControl, OneDecimal(angle));
    RefreshDefaultName();
}

void mcToolDatabaseDialog::OnSpin(int id, bool up)
{
    if (m_readOnly)
        return;
    // Moving a tool changes the list and not the tool, so it returns before m_modified is set.
    if (id == IDC_TOOL_DB_ORDER_SPIN.value) {
        OnMove(up);
        return;
    }
    if (id == IDC_TOOL_DB_STEPOVER_SPIN.value)
        StepPercent(IDC_TOOL_DB_STEPOVER.value, IDC_TOOL_DB_STEPOVER_PERCENT.value, up, true);
    else if (id == IDC_TOOL_DB_CLEAR_SPIN.value)
        StepPercent(IDC_TOOL_DB_CLEAR_STEPOVER.value, IDC_TOOL_DB_CLEAR_PERCENT.value, up, false);
    else if (id == IDC_TOOL_DB_ANGLE_SPIN.value)
        StepAngle(up);
    else if (id == IDC_TOOL_DB_TOOL_NUMBER_SPIN.value)
        SetText(IDC_TOOL_DB_TOOL_NUMBER.value,
                FormatWindowInt(std::max(0, ParseWindowInt(Text(IDC_TOOL_DB_TOOL_NUMBER.value)) + (up ? 1 : -1))));
    else
        return;
    m_modified = true;
    UpdateButtons();
}

// --- closing -----------------------------------------------------------------------------------

bool mcToolDatabaseDialog::OnOk()
{
    // Nothing may change where the database cannot be edited: OK only picks.
    if (m_editingDisabled && !m_single)
        return m_selection >= 0;
    // Runs even when nothing was edited, so the tool handed to the caller has passed the checks,
    // including that of its type.
    if (!ApplyTool(true))
        return false;
    if (m_single || m_path.empty())
        return true;
    if (m_database.IsSaveRefused(m_path)) {
        const int answer = AppMessageBox(appString(IDS_TOOL_DB_SAVE_OVER_INCOMPLETE, {m_path.string()}),
                                         MB_YESNO | MB_DEFBUTTON2 | MB_USERICON);
        // No still closes the form with OK: the caller gets the tool and the file stays as it is.
        // No is also the default button.
        if (answer != IDYES)
            return true;
        // Has to come before the save, which would otherwise refuse this path without a message.
        m_database.AllowSaveOver();
    }
    // A failed save shows its own message. The form closes all the same, and the chosen tool is
    // still handed over.
    m_database.SaveToolDatabase(m_path);
    return true;
}

std::unique_ptr<mcTool> mcToolDatabaseDialog::CopySelectedTool() const
{
    const mcTool* tool = nullptr;
    if (!m_single && m_selection >= 0 && size_t(m_selection) < m_database.Tools().size())
        tool = m_database.Tools()[size_t(m_selection)].get();
    else if (m_single)
        tool = m_single.get();
    // The clone belongs to the caller and outlives the form. Without a selected tool the result is
    // null.
    return tool != nullptr ? tool->Clone(tool->InMM()) : nullptr;
}

// --- the form tool's profile from the drawing ----------------------------------------------------

std::unique_ptr<vdContour> mcToolDatabaseDialog::ProfileFromSelection() const
{
    if (!m_hooks.selectedContours)
        return nullptr;
    std::vector<std::unique_ptr<vdContour>> selected = m_hooks.selectedContours();
    // The profile has to be the one selected contour, and open, since its two ends are needed to
    // find the axis and the rim.
    if (selected.size() != 1 || !selected[0] || selected[0]->IsEmpty() || selected[0]->IsClosed())
        return nullptr;
    std::unique_ptr<vdContour> contour(selected[0]->Clone());
    const bool metric = appIsMetric();
    // The smallest width and height accepted, and below it the distance within which an end counts
    // as lying on a corner, both in the application's units.
    const double smallest = metric ? 0.5 : 0.02;
    const double near = metric ? 0.05 : 0.001968503937;
    const geBox2 box = contour->GetBounds();
    if (box.Width() < smallest || box.Height() < smallest)
        return nullptr;
    auto close = [near](const gePoint3& p, double x, double y) { return std::hypot(p.x - x, p.y - y) <= near; };
    const gePoint3 start = contour->GetStartPoint();
    const gePoint3 end = contour->GetEndPoint();
    // The profile must run from the lower left corner of its box, at the tool's axis, to the upper
    // right one. A contour drawn the other way is reversed; one whose ends lie elsewhere is
    // refused.
    if (close(end, box.minX, box.minY) && close(start, box.maxX, box.maxY)) {
        contour->Reverse();
    } else if (!(close(start, box.minX, box.minY) && close(end, box.maxX, box.maxY))) {
        return nullptr;
    }
    // Taken after a possible reversal, so that it is the end at the axis that moves to the origin.
    const gePoint3 from = contour->GetStartPoint();
    contour->Transform(geMatrix3::Translation({-from.x, -from.y}));
    // The start may lie slightly above the bottom of the box, which leaves other points just below
    // 0 after the move. With a start 0.03 too high, a span end at -0.03 is lifted to 0.
    for (vdSpan* span : contour->GetSpans()) {
        if (span->start.y < 0)
            span->SetStart2D({span->start.x, 0.0});
        if (span->end.y < 0)
            span->SetEnd2D({span->end.x, 0.0});
    }
    // The spans were changed directly, so values the contour had cached from their old positions
    // are dropped.
    contour->InvalidateCache();
    return contour;
}
