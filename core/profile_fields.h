#pragma once
// A record's settings as one table of fields: for each, the settings key,
// how the value is kept there, the member it lives in, whether it is a
// length (scaled when the record changes units), and where its default
// comes from when the key is missing. Saving, loading, field-by-field
// copying and comparing, and unit scaling are loops over the table, so a
// field added to the table is saved, loaded, copied and compared at once.
//
// The table's order is the order keys are written and read; the functions
// take it as a span, so a constexpr array of rows passes as it is. Archive
// records keep their own hand-written order: they are a file format and do
// not follow the table.

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/app_profile.h"

// How a field's value is kept in a settings section (see app_profile.h).
enum class utProfileKind {
    Bool,    // integer 1 or 0
    Int,     // integer
    Double,  // text with ten decimals; a float member is widened to double
};

// One row; build it with the helpers below, which tie the kind to the
// member's type.
template <class Record>
struct utProfileField {
    using Member = std::variant<bool Record::*, int32_t Record::*, double Record::*, float Record::*>;

    const char* key;
    utProfileKind kind;
    Member member;
    // A length in the record's units, scaled when the record changes units.
    bool isLength = false;
    // When set, a missing key takes this field's value (a field the table
    // reads earlier) instead of keeping the member's current value.
    double Record::*defaultFrom = nullptr;
};

// Table rows by kind: the member's type must suit the kind.
template <class Record>
constexpr utProfileField<Record> utProfileBool(const char* key, bool Record::*member)
{
    return {key, utProfileKind::Bool, member};
}

template <class Record>
constexpr utProfileField<Record> utProfileInt(const char* key, int32_t Record::*member)
{
    return {key, utProfileKind::Int, member};
}

template <class Record, class Value>
constexpr utProfileField<Record> utProfileDouble(const char* key, Value Record::*member)
{
    static_assert(std::is_same_v<Value, double> || std::is_same_v<Value, float>);
    return {key, utProfileKind::Double, member};
}

// A double or float length.
template <class Record, class Value>
constexpr utProfileField<Record> utProfileLength(const char* key, Value Record::*member,
                                                 double Record::*defaultFrom = nullptr)
{
    static_assert(std::is_same_v<Value, double> || std::is_same_v<Value, float>);
    return {key, utProfileKind::Double, member, true, defaultFrom};
}

template <class Record>
void utSaveProfileFields(const Record& record, std::span<const utProfileField<std::type_identity_t<Record>>> fields,
                         std::string_view section)
{
    for (const utProfileField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                const auto value = record.*member;
                switch (field.kind) {
                case utProfileKind::Bool:
                    WriteAppProfileBool(section, field.key, bool(value));
                    break;
                case utProfileKind::Int:
                    WriteAppProfileInt(section, field.key, int(value));
                    break;
                case utProfileKind::Double:
                    WriteAppProfileDouble(section, field.key, double(value));
                    break;
                }
            },
            field.member);
    }
}

// Each key missing from the section keeps the member's current value (or
// takes its defaultFrom field's value).
template <class Record>
void utLoadProfileFields(Record& record, std::span<const utProfileField<std::type_identity_t<Record>>> fields,
                         std::string_view section)
{
    for (const utProfileField<Record>& field : fields) {
        std::visit(
            [&](auto member) {
                auto& value = record.*member;
                using Value = std::remove_reference_t<decltype(value)>;
                switch (field.kind) {
                case utProfileKind::Bool:
                    value = Value(GetAppProfileBool(section, field.key, bool(value)));
                    break;
                case utProfileKind::Int:
                    value = Value(GetAppProfileInt(section, field.key, int(value)));
                    break;
                case utProfileKind::Double: {
                    const double fallback = field.defaultFrom ? record.*field.defaultFrom : double(value);
                    value = Value(GetAppProfileDouble(section, field.key, fallback));
                    break;
                }
                }
            },
            field.member);
    }
}

template <class Record>
void utCopyProfileFields(Record& target, const Record& source,
                         std::span<const utProfileField<std::type_identity_t<Record>>> fields)
{
    for (const utProfileField<Record>& field : fields)
        std::visit([&](auto member) { target.*member = source.*member; }, field.member);
}

// True when every field of the table holds the same value in both.
template <class Record>
bool utProfileFieldsEqual(const Record& a, const Record& b,
                          std::span<const utProfileField<std::type_identity_t<Record>>> fields)
{
    for (const utProfileField<Record>& field : fields) {
        const bool same = std::visit([&](auto member) { return a.*member == b.*member; }, field.member);
        if (!same)
            return false;
    }
    return true;
}

// Multiplies every length of the table by factor, in the member's own type
// arithmetic (a float factor keeps a float member's product in float).
template <class Record, class Factor>
void utScaleProfileLengths(Record& record, std::span<const utProfileField<std::type_identity_t<Record>>> fields,
                           Factor factor)
{
    for (const utProfileField<Record>& field : fields) {
        if (!field.isLength)
            continue;
        std::visit(
            [&](auto member) {
                // Only utProfileLength rows are lengths, and they are double or float.
                if constexpr (std::is_floating_point_v<std::remove_reference_t<decltype(record.*member)>>)
                    record.*member *= factor;
            },
            field.member);
    }
}
