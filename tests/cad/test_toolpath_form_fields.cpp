// The profile, pocket and drilling forms' field tables, checked over every
// field: no two fields share a key or a control, every field with a control
// comes back from it as it went in, and every remembered field comes back
// from the form's section, a length in the units of the job that loads it.

#include "machining/toolpath_form_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/pocket_test_support.h"
#include "cad/profile_form.h"
#include "core/units.h"
#include "machining/toolpath_parameters.h"

namespace {

// A form and its records' fields, bound to the form's own records.
struct FormCase {
    const char* name;
    std::function<std::unique_ptr<uiToolpathFormBase>()> make;
    std::function<std::vector<mcBoundField>(uiToolpathFormBase&)> fields;
};

template <class Form>
Form& as(uiToolpathFormBase& form)
{
    return dynamic_cast<Form&>(form);
}

const std::vector<FormCase>& formCases()
{
    static const std::vector<FormCase> cases = {
        {"profile", [] { return std::make_unique<uiProfileMachineForm>(); },
         [](uiToolpathFormBase& form) {
             auto& profile = as<uiProfileMachineForm>(form);
             std::vector<mcBoundField> fields = mcBindFields(mcProfileFields(), profile.profile);
             for (const mcBoundField& field : mcBindFields(mcProfileRampFields(), profile.ramping)) {
                 fields.push_back(field);
             }
             return fields;
         }},
        {"pocket", [] { return std::make_unique<uiPocketMachineForm>(); },
         [](uiToolpathFormBase& form) { return mcBindFields(mcPocketFields(), as<uiPocketMachineForm>(form).pocket); }},
        {"drilling", [] { return std::make_unique<uiDrillForm>(); },
         [](uiToolpathFormBase& form) { return mcBindFields(mcDrillingFields(), as<uiDrillForm>(form).drilling); }},
    };
    return cases;
}

// A value for the index-th field unlike its default and every other
// field's: lengths and angles exact in the settings' ten decimals, the
// last option, a flipped flag, a text of its own.
void setDistinct(const mcBoundField& field, int index)
{
    const mcFieldSpec& spec = *field.spec;
    std::visit(
        [&](auto* value) {
            using Value = std::remove_pointer_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, double>) {
                *value = spec.unit == mcFieldUnit::Degrees ? 10.5 + index : 0.0625 * (index + 3);
            } else if constexpr (std::is_same_v<Value, int>) {
                *value = spec.choices.empty() ? 7 + index : int(spec.choices.size()) - 1;
            } else if constexpr (std::is_same_v<Value, bool>) {
                *value = !*value;
            } else {
                *value = "field " + std::to_string(index);
            }
        },
        field.value);
}

// The values as text, for comparing fields of any type in one message.
std::string valueText(const mcFieldValue& value)
{
    return std::visit(
        [](auto* v) -> std::string {
            using Value = std::remove_pointer_t<decltype(v)>;
            if constexpr (std::is_same_v<Value, std::string>) {
                return *v;
            } else {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", double(*v));
                return text;
            }
        },
        value);
}

double number(const mcFieldValue& value)
{
    return std::visit(
        [](auto* v) -> double {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(v)>, std::string>) {
                return 0.0;
            } else {
                return double(*v);
            }
        },
        value);
}

bool kept(const mcFieldSpec& spec)
{
    return spec.lastValue != mcLastValue::NotKept;
}

}  // namespace

// No two fields of a form share a record key, a plain key, a settings key or
// a control; a remembered field has its settings key; only a number is
// taken as its magnitude.
TEST(ToolpathFormFields, KeysAndControlsAreTheirFieldsOwn)
{
    pockettest::FormFixture fixture;
    for (const FormCase& form : formCases()) {
        SCOPED_TRACE(form.name);
        std::unique_ptr<uiToolpathFormBase> made = form.make();
        std::set<std::string> recordKeys, plainKeys, settingsKeys;
        std::set<int> controls;
        for (const mcBoundField& field : form.fields(*made)) {
            const mcFieldSpec& spec = *field.spec;
            SCOPED_TRACE(spec.name);
            if (spec.recordKey != nullptr) {
                EXPECT_TRUE(recordKeys.insert(spec.recordKey).second);
            }
            if (spec.plainKey != nullptr) {
                EXPECT_TRUE(plainKeys.insert(spec.plainKey).second);
            }
            if (spec.settingsKey != nullptr) {
                EXPECT_TRUE(settingsKeys.insert(spec.settingsKey).second);
            }
            EXPECT_EQ(kept(spec), spec.settingsKey != nullptr);
            for (ControlId id : {spec.control, spec.unitsCaption}) {
                if (id.value != 0) {
                    EXPECT_TRUE(controls.insert(id.value).second) << id.value;
                }
            }
            for (ControlId choice : spec.choices) {
                EXPECT_TRUE(controls.insert(choice.value).second) << choice.value;
            }
            if (spec.range == mcFieldRange::Magnitude) {
                EXPECT_TRUE(std::holds_alternative<double*>(field.value));
            }
        }
    }
}

// The units the last values are saved in, and those they are loaded in.
struct UnitsCase {
    const char* name;
    bool savedMetric;
    bool loadedMetric;
};

void PrintTo(const UnitsCase& units, std::ostream* out)
{
    *out << units.name;
}

class ToolpathFormFieldsTest : public ::testing::Test, public pockettest::FormFixture {
protected:
    void setUnits(bool metric)
    {
        job.block().Set(metric, metric ? 200 : 8, metric ? 200 : 8, metric ? 20 : 0.75, 0, {0, 0}, mcZOriginTop);
    }
};

class ToolpathFormFieldsByUnits : public ToolpathFormFieldsTest, public ::testing::WithParamInterface<UnitsCase> {};

// A field whose default the job's units choose (25 mm or 1 inch) is a
// length, and so converted wherever it is kept.
TEST_F(ToolpathFormFieldsTest, EveryFieldWithADefaultByUnitsIsALength)
{
    for (const FormCase& form : formCases()) {
        SCOPED_TRACE(form.name);
        setUnits(true);
        std::unique_ptr<uiToolpathFormBase> metric = form.make();
        setUnits(false);
        std::unique_ptr<uiToolpathFormBase> inches = form.make();
        const std::vector<mcBoundField> metricFields = form.fields(*metric);
        const std::vector<mcBoundField> inchFields = form.fields(*inches);
        for (size_t i = 0; i < metricFields.size(); ++i) {
            if (std::holds_alternative<double*>(metricFields[i].value) &&
                number(metricFields[i].value) != number(inchFields[i].value)) {
                EXPECT_EQ(metricFields[i].spec->unit, mcFieldUnit::Length) << metricFields[i].spec->name;
            }
        }
    }
}

// Every field with a control, shown and read back as a form opens on a
// toolpath, comes back as it went in.
TEST_F(ToolpathFormFieldsTest, EveryFieldComesBackFromItsControls)
{
    for (const bool metric : {true, false}) {
        setUnits(metric);
        for (const FormCase& form : formCases()) {
            SCOPED_TRACE(std::string(form.name) + (metric ? " mm" : " inches"));
            std::unique_ptr<uiToolpathFormBase> made = form.make();
            std::vector<mcBoundField> fields = form.fields(*made);
            std::vector<std::string> expected;
            for (size_t i = 0; i < fields.size(); ++i) {
                setDistinct(fields[i], int(i));
                expected.push_back(valueText(fields[i].value));
            }
            // A toolpath's own form: the records shown, not the last values.
            if (auto* profile = dynamic_cast<uiProfileMachineForm*>(made.get())) {
                profile->profile.toolpathId = GUID::create();
            } else if (auto* pocket = dynamic_cast<uiPocketMachineForm*>(made.get())) {
                pocket->pocket.toolpathId = GUID::create();
            } else {
                as<uiDrillForm>(*made).drilling.toolpathId = GUID::create();
            }
            made->OnInitDialog();
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].spec->HasControl()) {
                    EXPECT_EQ(valueText(fields[i].value), expected[i]) << fields[i].spec->name;
                }
            }
        }
    }
}

// Every remembered field saved after one job and loaded for a new toolpath
// in the next: a length is the same length in the loading job's units,
// everything else as saved, and a field reset on loading starts from its
// default.
TEST_P(ToolpathFormFieldsByUnits, EveryRememberedFieldComesBackFromTheSettings)
{
    const UnitsCase units = GetParam();
    const double lengthFactor =
        units.savedMetric == units.loadedMetric ? 1.0 : units.savedMetric ? 1.0 / kMmPerInch : kMmPerInch;
    for (const FormCase& form : formCases()) {
        SCOPED_TRACE(form.name);
        setUnits(units.savedMetric);
        std::unique_ptr<uiToolpathFormBase> saving = form.make();
        std::vector<mcBoundField> saved = form.fields(*saving);
        std::vector<double> values;
        for (size_t i = 0; i < saved.size(); ++i) {
            setDistinct(saved[i], int(i));
            values.push_back(number(saved[i].value));
        }
        saving->SaveLastValues();

        setUnits(units.loadedMetric);
        std::unique_ptr<uiToolpathFormBase> loading = form.make();
        loading->LoadLastValues();
        const std::vector<mcBoundField> loaded = form.fields(*loading);
        ASSERT_EQ(loaded.size(), saved.size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            const mcFieldSpec& spec = *loaded[i].spec;
            SCOPED_TRACE(spec.name);
            if (spec.lastValue == mcLastValue::ResetOnLoad) {
                EXPECT_EQ(number(loaded[i].value), spec.lastDefault);
            } else if (spec.lastValue == mcLastValue::Kept) {
                const double scale = spec.unit == mcFieldUnit::Length ? lengthFactor : 1.0;
                // Settings keep lengths in millimetres; an inch job's length
                // comes back within the last bits of the conversion.
                EXPECT_NEAR(number(loaded[i].value), values[i] * scale, 1e-12 * std::fabs(values[i] * scale));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Units, ToolpathFormFieldsByUnits,
                         ::testing::Values(UnitsCase{"MillimetresToMillimetres", true, true},
                                           UnitsCase{"InchesToInches", false, false},
                                           UnitsCase{"MillimetresToInches", true, false},
                                           UnitsCase{"InchesToMillimetres", false, true}),
                         [](const ::testing::TestParamInfo<UnitsCase>& info) { return info.param.name; });
