#pragma once
// One declaration per field of the profile, pocket and drilling records:
// its member, the keyed entry of the toolpath's parameter list, the form's
// control, the plain key of older toolpaths and of the hand-over record, and
// the settings key its last value is remembered under. The keyed record, the
// forms' control reads and writes, the plain keys and the last values are
// all loops over these tables, so a field added to a table is carried
// everywhere at once; a column left empty keeps the field out of that place.

#include <limits>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/resource_id.h"

class mcDrillingParameterData;
class mcPocketParameterData;
class mcProfileParameterData;
class mcRampingData;

// How a field's number is held and shown.
enum class mcFieldUnit {
    Length,   // the job's units: converted when stored in the other units, shown at full precision
    Degrees,  // an angle, shown with one decimal
    Plain,    // a count, choice, flag or text: never converted
};

// Which numbers a control may give the field.
enum class mcFieldRange {
    Any,
    Magnitude,  // a depth: a negative number typed is taken as its magnitude
};

// What a new toolpath's form takes from the field's settings key.
enum class mcLastValue {
    NotKept,      // nothing is saved or loaded
    Kept,         // saved after a Calculate and loaded for a new toolpath
    ResetOnLoad,  // saved, but a new toolpath starts from lastDefault
};

// The last-value default that stands for "the value the record has".
inline constexpr double kRecordValue = std::numeric_limits<double>::quiet_NaN();

// Everything about a field but its member. Null keys and a zero control
// leave the field out of that place.
struct mcFieldSpec {
    const char* name = "";            // for test messages
    mcFieldUnit unit = mcFieldUnit::Plain;
    const char* recordKey = nullptr;  // the keyed record's entry ("_ppdCutDepth")
    int group = 1;                    // read only from records of a version at least this
    ControlId control{};              // its edit box or check box
    ControlId unitsCaption{};         // a length's "mm" or "inches" beside its box
    std::span<const ControlId> choices{};  // option buttons: the i-th checked for the value i
    const char* plainKey = nullptr;   // older toolpaths' and the hand-over record's key
    const char* settingsKey = nullptr;  // the form's section's key for the last value
    mcLastValue lastValue = mcLastValue::NotKept;
    // The value loaded without a stored one (Kept; for a length, in the
    // stored units) or always (ResetOnLoad); kRecordValue: the record's own.
    double lastDefault = kRecordValue;
    mcFieldRange range = mcFieldRange::Any;

    bool HasControl() const { return control.value != 0 || !choices.empty(); }
};

// A field's member in its record.
template <class Record>
using mcFieldMember = std::variant<double Record::*, int Record::*, bool Record::*, std::string Record::*>;

template <class Record>
struct mcFormField {
    mcFieldMember<Record> member;
    mcFieldSpec spec;
};

// A field of one record object: its spec and where its value lives.
using mcFieldValue = std::variant<double*, int*, bool*, std::string*>;
struct mcBoundField {
    const mcFieldSpec* spec;
    mcFieldValue value;
};

// The table's fields of one record object, in the table's order.
template <class Record>
std::vector<mcBoundField> mcBindFields(std::span<const mcFormField<Record>> table, Record& record)
{
    std::vector<mcBoundField> bound;
    bound.reserve(table.size());
    for (const mcFormField<Record>& field : table) {
        bound.push_back({&field.spec, std::visit([&](auto member) -> mcFieldValue { return &(record.*member); },
                                                 field.member)});
    }
    return bound;
}

// The tables, in the order of the keyed records' entries.
std::span<const mcFormField<mcProfileParameterData>> mcProfileFields();
std::span<const mcFormField<mcPocketParameterData>> mcPocketFields();
std::span<const mcFormField<mcDrillingParameterData>> mcDrillingFields();
// The profile form's ramp controls, whose values live in the ramp record.
std::span<const mcFormField<mcRampingData>> mcProfileRampFields();
