/*
 * Holds the constant tables that tie a record's members to their keys, controls and defaults. The
 * accessors at the end hand each table out as a span, and mcBindFields turns its rows into
 * pointers into one record object, which the generic loops then read and write. Row order matters,
 * as it is the order of the keyed record's entries. Within a row, the designated initializers must
 * follow the order in which mcFieldSpec declares its members, or the code does not compile.
 * Control ids are reused between forms, so an id has a meaning only together with its table.
 */
#include "machining/toolpath_form_fields.h"

#include "generated/control_ids.h"
#include "machining/form_control_ids.h"
#include "machining/toolpath_parameters.h"

namespace {

using mcformids::kCutDepth;
using mcformids::kCutDepthUnits;
using mcformids::kName;
using mcformids::kStartDepth;
using mcformids::kStartDepthUnits;
using enum mcFieldUnit;
using enum mcLastValue;

// The position in the list is the field's value: 0 checks climb and 1 conventional. The same
// number goes into the keyed record, the plain key and the settings, so swapping the two entries
// would reverse the direction of toolpaths already stored. The profile and pocket tables share
// this list.
constexpr ControlId kCutDirectionChoices[] = {IDC_PROFILE_CLIMB, IDC_PROFILE_CONVENTIONAL};

// --- Profile ---------------------------------------------------------------------------------

using Profile = mcProfileParameterData;

// Controls the profile form shares by number with dialogs named first.
constexpr ControlId kUseTabs = IDC_SHOW_2D_PREVIEWS;  // 1000
// Values by position: 0 is outside, 1 inside and 2 on the vector. A further type belongs at the
// end, since inserting one earlier would renumber the stored types.
constexpr ControlId kProfileTypeChoices[] = {IDC_PROFILE_OUTSIDE, IDC_PROFILE_INSIDE, IDC_PROFILE_ON};

// A new profile starts with its start points kept, no tabs and no
// allowance, whatever was saved.
const mcFormField<Profile> kProfileFields[] = {
    {&Profile::toolpathName, {.name = "name", .recordKey = "_ppdToolpathName", .control = kName}},
    {&Profile::startDepth,
     {.name = "start depth", .unit = Length, .recordKey = "_ppdStartDepth", .control = kStartDepth, .unitsCaption = kStartDepthUnits,
      .plainKey = "StartDepth", .range = mcFieldRange::Magnitude}},
    {&Profile::cutDepth,
     {.name = "cut depth", .unit = Length, .recordKey = "_ppdCutDepth", .control = kCutDepth, .unitsCaption = kCutDepthUnits, .plainKey = "CutDepth",
      .settingsKey = "CutDepth", .lastValue = Kept, .lastDefault = 1.0, .range = mcFieldRange::Magnitude}},
    {&Profile::cutDirection,
     {.name = "cut direction", .recordKey = "_ppdCutDirection", .choices = kCutDirectionChoices,
      .plainKey = "CutDirection", .settingsKey = "CutDirection", .lastValue = Kept}},
    {&Profile::profileType,
     {.name = "profile type", .recordKey = "_ppdProfileType", .choices = kProfileTypeChoices,
      .plainKey = "ProfileType", .settingsKey = "ProfileType", .lastValue = Kept}},
    {&Profile::allowance,
     {.name = "allowance", .unit = Length, .recordKey = "_ppdAllowance", .control = IDC_PROFILE_ALLOWANCE,
      .unitsCaption = IDC_PROFILE_ALLOWANCE_UNITS,
      .plainKey = "Allowance", .settingsKey = "Allowance", .lastValue = ResetOnLoad, .lastDefault = 0.0}},
    {&Profile::tolerance, {.name = "tolerance", .unit = Length, .recordKey = "_ppdTolerance", .plainKey = "Tolerance"}},
    {&Profile::preserveArcs, {.name = "preserve arcs", .recordKey = "_ppdPreserveArcs"}},
    // The misspelt key is the one design files hold.
    {&Profile::keepStartPoints,
     {.name = "keep start points", .recordKey = "_ppdKeepStatrPoints", .control = IDC_PROFILE_KEEP_START_POINTS,
      .plainKey = "KeepStartPoints", .settingsKey = "KeepStartPoints", .lastValue = ResetOnLoad,
      .lastDefault = 1.0}},
    {&Profile::squareCorners,
     {.name = "square corners", .recordKey = "_ppdSquareCorners", .plainKey = "SquareCorners",
      .settingsKey = "SquareCorners", .lastValue = ResetOnLoad, .lastDefault = 0.0}},
    {&Profile::cornerSharpen,
     {.name = "corner sharpen", .recordKey = "_ppdCornerSharpen", .plainKey = "CornerSharpen",
      .settingsKey = "CornerSharpen", .lastValue = ResetOnLoad, .lastDefault = 0.0}},
    {&Profile::useTabs,
     {.name = "use tabs", .recordKey = "_ppdUseTabs", .control = kUseTabs, .plainKey = "UseTabs",
      .settingsKey = "UseTabs", .lastValue = ResetOnLoad, .lastDefault = 0.0}},
    {&Profile::tabLength,
     {.name = "tab length", .unit = Length, .recordKey = "_ppdTabLength", .control = IDC_PROFILE_TAB_LENGTH,
      .unitsCaption = IDC_PROFILE_TAB_LENGTH_UNITS,
      .plainKey = "TabLength", .settingsKey = "TabLength", .lastValue = Kept}},
    {&Profile::tabThickness,
     {.name = "tab thickness", .unit = Length, .recordKey = "_ppdTabThickness",
      .control = IDC_PROFILE_TAB_THICKNESS, .unitsCaption = IDC_PROFILE_TAB_THICKNESS_UNITS, .plainKey = "TabThickness", .settingsKey = "TabThickness",
      .lastValue = Kept}},
    {&Profile::tabs3d,
     {.name = "3D tabs", .recordKey = "_ppd3dTabs", .plainKey = "3dTabs", .settingsKey = "3dTabs",
      .lastValue = Kept}},
    {&Profile::doEngraving, {.name = "engraving", .recordKey = "_ppdDoEngraving", .group = 2}},
    {&Profile::engravingStepover,
     {.name = "engraving stepover", .unit = Length, .recordKey = "_ppdEngravingStepover", .group = 2}},
    {&Profile::useNoseCone, {.name = "nose cone", .recordKey = "_ppdUseNoseCone", .group = 2}},
    {&Profile::numNoseConePasses, {.name = "nose cone passes", .recordKey = "_ppdNumNoseConePasses", .group = 2}},
    {&Profile::noseConeDepth,
     {.name = "nose cone depth", .unit = Length, .recordKey = "_ppdNoseConeDepth", .group = 2}},
};

// These rows have no record, plain or settings key, so they take part in the control reads and
// writes and in nothing else; whatever stores a profile's ramp must do so through the ramp record
// itself. The pocket differs: its ramp fields are members of its own record, with record keys of
// their own, though they use the same check box and edit box ids.
const mcFormField<mcRampingData> kProfileRampFields[] = {
    {&mcRampingData::doRamping, {.name = "ramp plunges", .control = IDC_PROFILE_RAMP}},
    {&mcRampingData::distance, {.name = "ramp distance", .unit = Length, .control = IDC_PROFILE_RAMP_DISTANCE,
      .unitsCaption = IDC_PROFILE_RAMP_DISTANCE_UNITS}},
};

// --- Pocket ----------------------------------------------------------------------------------

using Pocket = mcPocketParameterData;

// Position gives the value of doRaster: 0 checks the offset button and 1 the raster button.
// Reversing the order would swap the clearance method of stored pockets.
constexpr ControlId kClearanceChoices[] = {IDC_POCKET_OFFSET, IDC_POCKET_RASTER};
// Units captions the pocket form shares by number with dialogs named first.
constexpr ControlId kRasterAllowanceUnits = IDC_PROFILE_TAB_THICKNESS;  // 1189
// The ramp distance box has the same id in the profile and pocket tables, but its units caption
// does not. Using the profile's caption id here would leave this form's caption out of the units
// update.
constexpr ControlId kRampDistanceUnits = IDC_TOOLPATH_LIST_ROWS;        // 1190

// The profile pass is chosen from a list the form keeps itself.
const mcFormField<Pocket> kPocketFields[] = {
    {&Pocket::toolpathName, {.name = "name", .recordKey = "_pkpdToolpathName", .control = kName}},
    {&Pocket::startDepth,
     {.name = "start depth", .unit = Length, .recordKey = "_pkpdStartDepth", .control = kStartDepth, .unitsCaption = kStartDepthUnits,
      .plainKey = "StartDepth", .range = mcFieldRange::Magnitude}},
    {&Pocket::cutDepth,
     {.name = "cut depth", .unit = Length, .recordKey = "_pkpdCutDepth", .control = kCutDepth, .unitsCaption = kCutDepthUnits, .plainKey = "CutDepth",
      .settingsKey = "CutDepth", .lastValue = Kept, .lastDefault = 1.0, .range = mcFieldRange::Magnitude}},
    {&Pocket::cutDirection,
     {.name = "cut direction", .recordKey = "_pkpdCutDirection", .choices = kCutDirectionChoices,
      .plainKey = "CutDirection", .settingsKey = "CutDirection", .lastValue = Kept}},
    {&Pocket::allowance,
     {.name = "allowance", .unit = Length, .recordKey = "_pkpdAllowance", .plainKey = "Allowance",
      .settingsKey = "Allowance", .lastValue = Kept, .lastDefault = 0.0}},
    {&Pocket::tolerance, {.name = "tolerance", .unit = Length, .recordKey = "_pkpdTolerance", .plainKey = "Tolerance"}},
    {&Pocket::preserveArcs, {.name = "preserve arcs", .recordKey = "_pkpdPreserveArcs"}},
    {&Pocket::doRaster, {.name = "raster", .recordKey = "_pkpdDoRaster", .group = 2, .choices = kClearanceChoices}},
    {&Pocket::rasterAngleDeg,
     {.name = "raster angle", .unit = Degrees, .recordKey = "_pkpdRasterAngle", .group = 2,
      .control = IDC_POCKET_RASTER_ANGLE}},
    {&Pocket::do2ndRaster, {.name = "second raster", .recordKey = "_pkpdDo2ndRaster", .group = 2}},
    {&Pocket::profilePassType, {.name = "profile pass", .recordKey = "_pkpdProfileType", .group = 2}},
    {&Pocket::profileAllowance,
     {.name = "raster allowance", .unit = Length, .recordKey = "_pkpdProfileAllowance", .group = 2,
      .control = IDC_POCKET_RASTER_ALLOWANCE, .unitsCaption = kRasterAllowanceUnits}},
    {&Pocket::doRamping,
     {.name = "ramp plunges", .recordKey = "_pkpdDoRamping", .group = 2, .control = IDC_PROFILE_RAMP}},
    {&Pocket::rampDistance,
     {.name = "ramp distance", .unit = Length, .recordKey = "_pkpdRampDistance", .group = 2,
      .control = IDC_PROFILE_RAMP_DISTANCE, .unitsCaption = kRampDistanceUnits, .settingsKey = "RampDistance", .lastValue = Kept}},
    {&Pocket::doEngraving, {.name = "engraving", .recordKey = "_pkpdDoEngraving", .group = 3}},
    {&Pocket::engravingStepover,
     {.name = "engraving stepover", .unit = Length, .recordKey = "_pkpdEngravingStepover", .group = 3}},
    {&Pocket::useNoseCone, {.name = "nose cone", .recordKey = "_pkpdUseNoseCone", .group = 3}},
    {&Pocket::numNoseConePasses, {.name = "nose cone passes", .recordKey = "_pkpdNumNoseConePasses", .group = 3}},
    {&Pocket::noseConeDepth,
     {.name = "nose cone depth", .unit = Length, .recordKey = "_pkpdNoseConeDepth", .group = 3}},
};

// --- Drilling --------------------------------------------------------------------------------

using Drilling = mcDrillingParameterData;

// Controls the drilling form shares by number with dialogs named first.
constexpr ControlId kPeckDrilling = IDC_SHOW_2D_PREVIEWS;  // 1000
// In the profile table this id is the tab length box. The two do not clash as long as each table
// is used with its own form.
constexpr ControlId kRetractGap = IDC_PROFILE_TAB_LENGTH;  // 1186
// The profile table uses this id for the caption of its allowance.
constexpr ControlId kRetractGapUnits = IDC_PROFILE_ALLOWANCE_UNITS;  // 1086

// No row names a group, so the default of 1 applies and records from version 1 on supply all of
// these fields. The start depth has no settings key, so a new toolpath does not inherit the last
// one. The cut depth falls back to 1.0 when nothing is stored, while the retract gap and peck
// drilling, which give no lastDefault, fall back to the record's own value. Both depths are
// magnitudes: a typed -3 is taken as 3.
const mcFormField<Drilling> kDrillingFields[] = {
    {&Drilling::toolpathName, {.name = "name", .recordKey = "_dpdToolpathName", .control = kName}},
    {&Drilling::startDepth,
     {.name = "start depth", .unit = Length, .recordKey = "_dpdStartDepth", .control = kStartDepth, .unitsCaption = kStartDepthUnits,
      .plainKey = "StartDepth", .range = mcFieldRange::Magnitude}},
    {&Drilling::cutDepth,
     {.name = "cut depth", .unit = Length, .recordKey = "_dpdCutDepth", .control = kCutDepth, .unitsCaption = kCutDepthUnits, .plainKey = "CutDepth",
      .settingsKey = "CutDepth", .lastValue = Kept, .lastDefault = 1.0, .range = mcFieldRange::Magnitude}},
    {&Drilling::retractGap,
     {.name = "retract gap", .unit = Length, .recordKey = "_dpdRetractGap", .control = kRetractGap, .unitsCaption = kRetractGapUnits,
      .plainKey = "RetractGap", .settingsKey = "RetractGap", .lastValue = Kept}},
    {&Drilling::peckDrill,
     {.name = "peck drilling", .recordKey = "_dpdPeckDrill", .control = kPeckDrilling, .plainKey = "PeckDrill",
      .settingsKey = "PeckDrill", .lastValue = Kept}},
};

}  // namespace

// The span points into a constant array with static lifetime, so callers may keep it. Rows marked
// ResetOnLoad save their value but do not bring it back: a new profile starts with allowance 0 and
// start points kept (a default of 1.0 on a flag means on), even if the last one differed.
std::span<const mcFormField<mcProfileParameterData>> mcProfileFields()
{
    return kProfileFields;
}

// Unlike the profile's, the pocket's allowance is Kept, so the last value returns for a new pocket
// and 0 applies only when none is stored. Groups follow the record's version: a version 2 record
// supplies the raster and ramp fields of group 2, but the engraving fields of group 3 are not read
// from it.
std::span<const mcFormField<mcPocketParameterData>> mcPocketFields()
{
    return kPocketFields;
}

// The shortest of the three record tables: it has no tolerance, direction or engraving rows, so
// loops over it must not expect a field by position or name from the other tables.
std::span<const mcFormField<mcDrillingParameterData>> mcDrillingFields()
{
    return kDrillingFields;
}

// Bind this table to an mcRampingData object, not to the profile record: mcBindFields deduces one
// record type from both arguments, so a mismatch does not compile. A form that shows these
// controls therefore runs its control loops twice, once for each record.
std::span<const mcFormField<mcRampingData>> mcProfileRampFields()
{
    return kProfileRampFields;
}
