#pragma once
// Typed resource ids. The named ids are generated from res/<kind>/*.tsv into
// generated/<kind>_ids.h (cmake/generate_resources.py), and only ids that
// the tables hold get a name, so code that names an id without a table entry
// does not compile. The constructor is explicit so that a plain number never
// turns into an id by accident; spelling a number out as an id in code is
// refused by a test (tests/platform/test_resource_ids.cpp).

#include <compare>

template <class Kind>
struct ResourceId {
    int value = 0;

    constexpr ResourceId() = default;
    explicit constexpr ResourceId(int id) : value(id) {}

    friend constexpr auto operator<=>(ResourceId, ResourceId) = default;
};

// An entry of the string table (res/strings/).
using StringId = ResourceId<struct StringIdKind>;
// A dialog template, which is also the id of its form's group and icon
// (res/dialogs/).
using DialogId = ResourceId<struct DialogIdKind>;
// A control of a dialog; its widget's object name is "idc_<id>"
// (res/controls/).
using ControlId = ResourceId<struct ControlIdKind>;
// A menu or toolbar command; its status prompt is the string of the same
// number (res/commands/).
using CommandId = ResourceId<struct CommandIdKind>;
