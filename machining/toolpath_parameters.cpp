/*
 * Stores and restores the machining settings records, and plans the ramp into a cut. Each record's
 * members are listed as keyed fields, and shared routines walk that list to write or read a
 * parameter object or an application profile section. A units key is written with the lengths so
 * that they can be brought into the application's units on reading, and a field's version group
 * decides whether an older record is asked for it. The lists point straight into the record, so
 * they are built for one call and dropped. PlanRamp works on the values as they then stand.
 */
#include "machining/toolpath_parameters.h"

#include <cmath>
#include <span>
#include <type_traits>
#include <vector>

#include "core/app_profile.h"
#include "core/contour.h"
#include "core/parameter_list.h"
#include "core/units.h"
#include "machining/toolpath_form_fields.h"
#include "platform/app_services.h"

namespace {

// The version read when the key is missing: above every record's own.
constexpr int kMissingVersion = 999;

// A length default by the application's units at the moment of making.
double byUnits(double millimetres, double inches)
{
    return appIsMetric() ? millimetres : inches;
}

// One keyed field of a record: where it lives, how it is stored, whether it
// is a length, and the version group it belongs to (1 unless later).
struct Field {
    const char* key;
    int type;
    // Borrowed from the record. Its real type is known only through the type tag, so the two must
    // agree; the helpers below set both from a typed reference to keep them in step.
    void* value;
    bool converted = false;
    int group = 1;
    bool isName = false;  // read only while the record's name is empty
};

Field dbl(const char* key, double& value, bool converted, int group = 1)
{
    return {key, mcKeyDouble, &value, converted, group};
}
Field integer(const char* key, int& value, int group = 1)
{
    return {key, mcKeyInt, &value, false, group};
}
Field boolean(const char* key, bool& value, int group = 1)
{
    return {key, mcKeyBool, &value, false, group};
}
Field name(const char* key, std::string& value)
{
    return {key, mcKeyString, &value, false, 1, true};
}

// The keyed entries of a form record's field table, bound to one record.
template <class Record>
std::vector<Field> keyedFields(std::span<const mcFormField<Record>> table, Record& record)
{
    std::vector<Field> fields;
    for (const mcBoundField& bound : mcBindFields(table, record)) {
        const mcFieldSpec& spec = *bound.spec;
        // Entries without a record key have no place in the stored record and are skipped.
        if (spec.recordKey == nullptr)
            continue;
        const bool converted = spec.unit == mcFieldUnit::Length;
        std::visit(
            [&](auto* value) {
                using Value = std::remove_pointer_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, double>)
                    fields.push_back(dbl(spec.recordKey, *value, converted, spec.group));
                else if constexpr (std::is_same_v<Value, int>)
                    fields.push_back(integer(spec.recordKey, *value, spec.group));
                else if constexpr (std::is_same_v<Value, bool>)
                    fields.push_back(boolean(spec.recordKey, *value, spec.group));
                else
                    fields.push_back(name(spec.recordKey, *value));
            },
            bound.value);
    }
    return fields;
}

void writeField(utParameterObject& object, const Field& field)
{
    switch (field.type) {
    case mcKeyDouble:
        object.SetDouble(field.key, *static_cast<const double*>(field.value));
        break;
    case mcKeyInt:
        object.SetInt(field.key, *static_cast<const int*>(field.value));
        break;
    case mcKeyBool:
        object.SetBool(field.key, *static_cast<const bool*>(field.value));
        break;
    default:
        object.SetString(field.key, *static_cast<const std::string*>(field.value));
        break;
    }
}

void readField(utParameterObject& object, const Field& field)
{
    switch (field.type) {
    case mcKeyDouble: {
        double& value = *static_cast<double*>(field.value);
        // The current value is handed over as the default, so a key the record lacks leaves the
        // field as it was. The cases below do the same.
        value = object.GetDouble(field.key, value, true);
        break;
    }
    case mcKeyInt: {
        int& value = *static_cast<int*>(field.value);
        value = object.GetInt(field.key, value, true);
        break;
    }
    case mcKeyBool: {
        bool& value = *static_cast<bool*>(field.value);
        value = object.GetBool(field.key, value, true);
        break;
    }
    default: {
        std::string& value = *static_cast<std::string*>(field.value);
        // A name already set is kept, and the stored one is not even asked for.
        if (field.isName && !value.empty())
            break;
        value = std::string(object.GetString(field.key, value, true));
        break;
    }
    }
}

// The factor that brings lengths stored in storedMm into the application's
// units; 1 when they agree.
double conversionFactor(bool storedMm)
{
    const bool appMm = appIsMetric();
    if (storedMm == appMm)
        return 1.0;
    // 25.4 stored in millimetres becomes about 1 in an inch application; 0.5 stored in inches
    // becomes 12.7 in a metric one.
    return storedMm ? kInchesPerMm : kMmPerInch;
}

void convertGroup(const std::vector<Field>& fields, int group, double factor)
{
    // An exact comparison is enough because the callers' factor is the literal 1.0 when the units
    // agree. The scaling is done in place, so a group must be converted only once per read.
    if (factor == 1.0)
        return;
    for (const Field& field : fields)
        if (field.group == group && field.converted)
            *static_cast<double*>(field.value) *= factor;
}

void writeRecord(utParameterObject& object, const char* versionKey, int version, const char* unitsKey,
                 const std::vector<Field>& fields)
{
    // Lengths go out unscaled in the application's units, and the units key tells the reader which
    // those were. saveSection differs: it stores millimetres whatever the application uses.
    object.SetInt(versionKey, version);
    object.SetBool(unitsKey, appIsMetric());
    for (const Field& field : fields)
        writeField(object, field);
}

// Steps 2 to 6 of reading: the version (999 when missing, stored), the
// fields group by group up to the version, the units key and the
// conversion. With unitsAfterFirstGroup the units key is read after group 1
// and each later group converted right after it is read; otherwise every
// group is read first and the units key last.
int readRecord(utParameterObject& object, const char* versionKey, const char* unitsKey,
               const std::vector<Field>& fields, bool unitsAfterFirstGroup)
{
    // A missing version counts as 999, which passes every group test below and so has all groups
    // read.
    const int version = object.GetInt(versionKey, kMissingVersion, true);
    int lastGroup = 1;
    for (const Field& field : fields)
        lastGroup = std::max(lastGroup, field.group);
    const auto readGroup = [&](int group) {
        for (const Field& field : fields)
            if (field.group == group)
                readField(object, field);
    };
    double factor = 1.0;
    for (int group = 1; group <= lastGroup; ++group) {
        // Group g is read only from version g upwards: a version 2 record gives groups 1 and 2 and
        // stops before 3, whose fields keep the values they had.
        if (group > 1 && version <= group - 1)
            break;
        readGroup(group);
        if (unitsAfterFirstGroup) {
            if (group == 1)
                factor = conversionFactor(object.GetBool(unitsKey, appIsMetric(), true));
            convertGroup(fields, group, factor);
        }
    }
    if (!unitsAfterFirstGroup) {
        factor = conversionFactor(object.GetBool(unitsKey, appIsMetric(), true));
        // The same version test as above keeps unread groups out: their fields hold values that
        // did not come from the record, and scaling those by the record's units would spoil them.
        for (int group = 1; group <= lastGroup; ++group)
            if (group == 1 || version > group - 1)
                convertGroup(fields, group, factor);
    }
    return version;
}

bool hasVersion(const utParameterObject* object, const char* versionKey)
{
    return object != nullptr && object->ParameterExists(versionKey, mcKeyInt);
}

// Settings sections keep the same field tables under their own keys.
void saveSection(std::string_view section, const char* versionKey, int version, const char* unitsKey,
                 const std::vector<Field>& fields)
{
    if (section.empty())
        return;
    WriteAppProfileInt(section, versionKey, version);
    // Lengths are kept in millimetres at full precision, so that one that
    // passes through an inch job comes back as it was.
    WriteAppProfileBool(section, unitsKey, true);
    // In an inch job a 0.5 inch length is stored as 12.7, and loadSection turns it back.
    const double toMillimetres = appIsMetric() ? 1.0 : kMmPerInch;
    for (const Field& field : fields) {
        switch (field.type) {
        case mcKeyDouble:
            WriteAppProfileDouble(section, field.key,
                                  *static_cast<const double*>(field.value) * (field.converted ? toMillimetres : 1.0));
            break;
        case mcKeyInt:
            WriteAppProfileInt(section, field.key, *static_cast<const int*>(field.value));
            break;
        case mcKeyBool:
            WriteAppProfileBool(section, field.key, *static_cast<const bool*>(field.value));
            break;
        default:
            WriteAppProfileString(section, field.key, *static_cast<const std::string*>(field.value));
            break;
        }
    }
}

// Takes each current value as the default, so keys the section lacks change nothing here. isName
// plays no part, and the tables passed in hold no name fields.
void loadSectionFields(std::string_view section, const std::vector<Field>& fields)
{
    for (const Field& field : fields) {
        switch (field.type) {
        case mcKeyDouble: {
            double& value = *static_cast<double*>(field.value);
            value = GetAppProfileDouble(section, field.key, value);
            break;
        }
        case mcKeyInt: {
            int& value = *static_cast<int*>(field.value);
            value = GetAppProfileInt(section, field.key, value);
            break;
        }
        case mcKeyBool: {
            bool& value = *static_cast<bool*>(field.value);
            value = GetAppProfileBool(section, field.key, value);
            break;
        }
        default: {
            std::string& value = *static_cast<std::string*>(field.value);
            value = GetAppProfileString(section, field.key, value);
            break;
        }
        }
    }
}

void loadSection(std::string_view section, const char* versionKey, const char* unitsKey,
                 const std::vector<Field>& fields)
{
    if (section.empty())
        return;
    (void)GetAppProfileInt(section, versionKey, 1);
    // Stored millimetres are divided by the exact 25.4 (see saveSection).
    const bool storedMm = GetAppProfileBool(section, unitsKey, appIsMetric());
    // A section without the units key counts as being in the application's units, which makes the
    // factor 1 and leaves the defaults unscaled.
    const double factor = storedMm == appIsMetric() ? 1.0 : storedMm ? 1.0 / kMmPerInch : kMmPerInch;
    loadSectionFields(section, fields);
    // The lead and ramping tables that come through here have only group 1; a length added under a
    // later group would have to be converted here as well.
    convertGroup(fields, 1, factor);
}

}  // namespace

// --- Base ----------------------------------------------------------------------------

mcToolpathParameterData::mcToolpathParameterData() : tolerance(byUnits(0.01, 0.01 * kInchesPerMm)) {}

// --- Pocket --------------------------------------------------------------------------


mcPocketParameterData::mcPocketParameterData() : rampDistance(byUnits(25.0, 1.0)) {}

bool mcPocketParameterData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_pkpdVersion");
}

bool mcPocketParameterData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    // The field list needs a writable record, hence the const_cast; writeRecord only reads through
    // the pointers, so the record stays unchanged. The other writers rely on the same.
    writeRecord(*object, "_pkpdVersion", kVersion, "_pkpdInMM",
                keyedFields(mcPocketFields(), const_cast<mcPocketParameterData&>(*this)));
    return true;
}

bool mcPocketParameterData::ReadParameters(utParameterObject* object)
{
    if (!hasVersion(object, "_pkpdVersion"))
        return false;
    // A version above kVersion does not stop the read: the fields known here are taken and
    // laterVersion flags the record. The last argument has the units key read right after group 1.
    if (readRecord(*object, "_pkpdVersion", "_pkpdInMM", keyedFields(mcPocketFields(), *this), true) > kVersion)
        laterVersion = true;
    return true;
}

// --- Profile -------------------------------------------------------------------------


mcProfileParameterData::mcProfileParameterData()
    : tabLength(byUnits(12.0, 0.5)), tabThickness(byUnits(3.0, 0.125))
{
}

bool mcProfileParameterData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_ppdVersion");
}

bool mcProfileParameterData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    writeRecord(*object, "_ppdVersion", kVersion, "_ppdInMM",
                keyedFields(mcProfileFields(), const_cast<mcProfileParameterData&>(*this)));
    return true;
}

bool mcProfileParameterData::ReadParameters(utParameterObject* object)
{
    if (object == nullptr)
        return false;
    // Unlike the pocket record, one without a version is accepted here: it is flagged as later,
    // and readRecord then takes its version as 999 and reads every group.
    if (!hasVersion(object, "_ppdVersion"))
        laterVersion = true;
    if (readRecord(*object, "_ppdVersion", "_ppdInMM", keyedFields(mcProfileFields(), *this), true) > kVersion)
        laterVersion = true;
    return true;
}

// --- Drilling ------------------------------------------------------------------------


bool mcDrillingParameterData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_dpdVersion");
}

bool mcDrillingParameterData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    writeRecord(*object, "_dpdVersion", kVersion, "_dpdInMM",
                keyedFields(mcDrillingFields(), const_cast<mcDrillingParameterData&>(*this)));
    return true;
}

bool mcDrillingParameterData::ReadParameters(utParameterObject* object)
{
    if (!hasVersion(object, "_dpdVersion"))
        return false;
    if (readRecord(*object, "_dpdVersion", "_dpdInMM", keyedFields(mcDrillingFields(), *this), false) > kVersion)
        laterVersion = true;
    return true;
}

// --- V-bit carving ----------------------------------------------------------------------

namespace {
// All fields are in group 1, so they are read whatever the version. The key strings are the stored
// form and must match existing records letter for letter, or a field keeps its default.
std::vector<Field> droviaFields(mcDroviaParameterData& d)
{
    return {
        name("_kxpdToolpathName", d.toolpathName),
        dbl("_kxpdStartDepth", d.startDepth, true),
        dbl("_kxpdFlatDepth", d.flatDepth, true),
        dbl("_kxpdTolerance", d.tolerance, true),
        boolean("_kxpdPreserveArcs", d.preserveArcs),
        boolean("_kxpdDoFlatBottom", d.doFlatBottom),
        boolean("_kxpdUseAreClearTool", d.useAreaClearTool),
    };
}
}  // namespace

// The default is the same length in both units, 0.01 mm or about 0.00039 inches, not a rounded
// pair as for the leads.
mcDroviaParameterData::mcDroviaParameterData() : tolerance(byUnits(0.01, 0.01 * kInchesPerMm)) {}

bool mcDroviaParameterData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_kxpdVersion");
}

bool mcDroviaParameterData::ReadParameters(utParameterObject* object)
{
    if (!hasVersion(object, "_kxpdVersion"))
        return false;
    if (readRecord(*object, "_kxpdVersion", "_kxpdInMM", droviaFields(*this), false) > kVersion)
        laterVersion = true;
    return true;
}

// --- Leads ---------------------------------------------------------------------------------

namespace {
// The first key speaks of ramping but holds the lead-in flag, and has to stay as it is for stored
// records to read back. The linear angle is not marked as a length, so a change of units does not
// scale it.
std::vector<Field> leadFields(mcLeadData& d)
{
    return {
        boolean("_mcldDoRamping", d.doLeadIn),
        boolean("_mcldDoLeadOut", d.doLeadOut),
        integer("_mcldLeadType", d.leadType),
        dbl("_mcldLeadLength", d.leadLength, true),
        dbl("_mcldLinearAngle", d.linearAngleDeg, false),
        dbl("_mcldCircularRadius", d.circularRadius, true),
        dbl("_mcldOvercutDistance", d.overcutDistance, true),
    };
}
}  // namespace

// Each default is a round number in its own units, not a conversion: 25 mm against 1 inch, 50 mm
// against 2 inches.
mcLeadData::mcLeadData() : leadLength(byUnits(25.0, 1.0)), circularRadius(byUnits(50.0, 2.0)) {}

bool mcLeadData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_mcldVersion");
}

bool mcLeadData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    writeRecord(*object, "_mcldVersion", kVersion, "_mcldInMM", leadFields(const_cast<mcLeadData&>(*this)));
    return true;
}

bool mcLeadData::ReadParameters(utParameterObject* object)
{
    if (!hasVersion(object, "_mcldVersion"))
        return false;
    if (readRecord(*object, "_mcldVersion", "_mcldInMM", leadFields(*this), false) > kVersion)
        laterVersion = true;
    return true;
}

void mcLeadData::SaveDefaults(std::string_view section) const
{
    saveSection(section, "leadsVersion", kVersion, "leadsInMM", leadFields(const_cast<mcLeadData&>(*this)));
}

void mcLeadData::LoadDefaults(std::string_view section)
{
    loadSection(section, "leadsVersion", "leadsInMM", leadFields(*this));
}

// --- Ramping -------------------------------------------------------------------------------

namespace {
std::vector<Field> rampingFields(mcRampingData& d, bool section)
{
    // Two key sets for the same members: sections use the first, parameter objects the second. A
    // member added to one has to be added to the other, or it is lost in that store.
    if (section) {
        return {
            boolean("rampingDoRamping", d.doRamping),
            integer("rampingRampingType", d.rampType),
            integer("rampingRampingConstraint", d.constraint),
            dbl("rampingRampingDistance", d.distance, true),
            dbl("rampingRampingAngle", d.angleDeg, false),
            dbl("rampingRampingAngleMaxDistance", d.angleMaxDistance, true),
            boolean("rampingRampOnLeadIn", d.rampOnLeadIn),
        };
    }
    return {
        boolean("_mcrdDoRamping", d.doRamping),
        integer("_mcrdRampingType", d.rampType),
        integer("_mcrdRampingConstraint", d.constraint),
        dbl("_mcrdRampingDistance", d.distance, true),
        dbl("_mcrdRampingAngle", d.angleDeg, false),
        dbl("_mcrdRampingAngleMaxDistance", d.angleMaxDistance, true),
        boolean("_mcrdRampOnLeadIn", d.rampOnLeadIn),
    };
}

constexpr double kDegreesToRadians = M_PI / 180.0;
}  // namespace

mcRampingData::mcRampingData() : distance(byUnits(100.0, 4.0)), angleMaxDistance(byUnits(100.0, 4.0)) {}

bool mcRampingData::HasParameters(const utParameterObject* object) const
{
    return hasVersion(object, "_mcrdVersion");
}

bool mcRampingData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    writeRecord(*object, "_mcrdVersion", kVersion, "_mcrdInMM",
                rampingFields(const_cast<mcRampingData&>(*this), false));
    return true;
}

bool mcRampingData::ReadParameters(utParameterObject* object)
{
    if (!hasVersion(object, "_mcrdVersion"))
        return false;
    if (readRecord(*object, "_mcrdVersion", "_mcrdInMM", rampingFields(*this, false), false) > kVersion)
        laterVersion = true;
    return true;
}

void mcRampingData::SaveDefaults(std::string_view section) const
{
    saveSection(section, "rampingVersion", kVersion, "rampingInMM",
                rampingFields(const_cast<mcRampingData&>(*this), true));
}

void mcRampingData::LoadDefaults(std::string_view section)
{
    loadSection(section, "rampingVersion", "rampingInMM", rampingFields(*this, true));
}

// A spiral ignores the constraint; a smooth ramp takes the whole length only when ramping by
// distance with no positive distance. The negated test also counts a NaN distance as none.
bool mcRampingData::IsFullLengthRamp() const
{
    if (!doRamping)
        return false;
    return rampType == mcRampSpiral ||
           (rampType == mcRampSmooth && constraint == mcRampByDistance && !(distance > 0.0));
}

// Turns the settings and the contour into a ramp length, a number of passes and a direction. False
// means no ramp, with the plan back at its defaults. Lengths and drop are taken in application
// units.
bool mcRampingData::PlanRamp(const vdContour& contour, double drop, double tolerance, mcRampPlan& plan)
{
    plan = mcRampPlan{};
    if (!doRamping)
        return false;
    const double length = contour.GetLength();
    const double minimum = appIsMetric() ? 1.0 : kInchesPerMm;
    // No ramp on a contour shorter than 1 mm or for a drop under 0.1 mm, or the same lengths in
    // inches.
    if (length < minimum || drop < minimum * 0.1)
        return false;
    const bool zigZag = rampType == mcRampZigZag;

    if (rampOnLeadIn) {
        const double leadIn = contour.GetLeadingRunLength(tolerance);
        // A lead-in replaces the distance and angle settings: zigzag goes back and forth over 95%
        // of it, so 20 mm gives 19 mm, and the other types run along its whole length. Without
        // one, the plan falls through to the contour itself.
        if (leadIn > 0.0) {
            if (zigZag) {
                plan.length = 0.95 * leadIn;
                plan.passes = 1;
                plan.backAndForth = true;
            } else {
                plan.length = leadIn;
                plan.alongLeadIn = true;
            }
            return true;
        }
    }

    // An angle of 0 or below would divide by zero; it is out of range like
    // one above 89 degrees.
    const auto rampTangent = [this]() {
        // The 45 goes into the record itself, so later calls and saves see it as well, and
        // PlanRamp cannot be const.
        if (angleDeg <= 0.0 || angleDeg > 89.0)
            angleDeg = 45.0;
        return std::tan(angleDeg * kDegreesToRadians);
    };

    // An open contour cannot be followed round and round, so it gets the zigzag's there-and-back
    // ramp whatever the type.
    if (zigZag || !contour.IsClosed()) {
        plan.backAndForth = true;
        plan.passes = 1;
        if (rampType == mcRampSpiral) {
            plan.length = length;
        } else if (constraint == mcRampByDistance) {
            plan.length = distance > 0.0 ? distance : length;
        } else {
            const double t = rampTangent();
            // A pass goes there and back, so each leg sinks half the drop: 10 mm at 45 degrees
            // needs a length of 5 mm.
            const double singlePass = drop * 0.5 / t;
            if (!(angleMaxDistance > 0.0) || singlePass <= angleMaxDistance) {
                plan.length = singlePass;
            } else {
                plan.length = angleMaxDistance;
                // The drop covered by one there-and-back at the maximum distance. With drop 10,
                // tangent 1 and maximum 2 it is 4: 10 / 4 gives 2 passes, the 2 left over exceed
                // 0.4, and a third is added. A drop of 8.3 leaves 0.3 and stays at 2 passes.
                const double perPass = 2.0 * t * angleMaxDistance;
                int passes = std::max(1, int(drop / perPass));
                if (drop - passes * perPass > 0.1 * perPass)
                    ++passes;
                plan.passes = passes;
            }
        }
    } else {
        plan.backAndForth = false;
        plan.passes = 0;
        // The ramp goes one way, so an angle spreads the full drop over it: 10 mm at 45 degrees
        // takes 10 mm, twice the zigzag's leg. angleMaxDistance has no say here.
        if (IsFullLengthRamp())
            plan.length = length;
        else if (constraint == mcRampByAngle)
            plan.length = drop / rampTangent();
        else
            plan.length = distance == 0.0 ? length : distance;
    }
    // Keeps the ramp within the contour: a distance of 100 on a contour 60 long gives 60. Lead-in
    // plans have returned before this.
    if (plan.length > length)
        plan.length = length;
    return true;
}

// --- Tabs ------------------------------------------------------------------------------------

namespace {
std::vector<Field> tabsFields(mcTabsData& d)
{
    return {
        integer("tabsAutoType", d.autoType),
        integer("tabsNumTabs", d.numTabs),
        integer("tabsMinNumTabs", d.minNumTabs),
        integer("tabsMaxNumTabs", d.maxNumTabs),
        dbl("tabsTabDistance", d.tabDistance, true),
        boolean("tabsTabAtStart", d.tabAtStart),
    };
}
}  // namespace

mcTabsData::mcTabsData() : tabDistance(byUnits(200.0, 8.0)) {}

bool mcTabsData::WriteParameters(utParameterObject* object) const
{
    if (object == nullptr)
        return false;
    writeRecord(*object, "tabsVersion", kVersion, "tabsInMM", tabsFields(const_cast<mcTabsData&>(*this)));
    return true;
}

bool mcTabsData::ReadParameters(utParameterObject* object)
{
    if (object == nullptr)
        return false;
    // The version is neither checked first nor looked at afterwards: an object without one is
    // accepted too, and its version of 999 has all fields asked for.
    readRecord(*object, "tabsVersion", "tabsInMM", tabsFields(*this), false);
    return true;
}

void mcTabsData::LoadDefaults(std::string_view section)
{
    if (section.empty())
        return;
    loadSectionFields(section, tabsFields(*this));
}
