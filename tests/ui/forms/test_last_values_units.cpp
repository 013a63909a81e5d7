// A toolpath form remembers its lengths with the units of the job they were
// typed in: an inch job after a millimetre job reads them converted, and
// the other way round.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/pocket_test_support.h"
#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "core/app_profile.h"

namespace {

// One form's remembered lengths: written through a form's SaveLastValues,
// read back by a new form's LoadLastValues.
struct FormLengths {
    const char* form;
    const char* section;
    std::function<void(const std::vector<double>&)> remember;
    std::function<std::vector<double>()> recall;
};

const FormLengths kForms[] = {
    {"drilling", uiDrillForm::kSection,
     [](const std::vector<double>& v) {
         uiDrillForm form;
         form.drilling.cutDepth = v[0];
         form.drilling.retractGap = v[1];
         form.SaveLastValues();
     },
     [] {
         uiDrillForm form;
         form.LoadLastValues();
         return std::vector<double>{form.drilling.cutDepth, form.drilling.retractGap};
     }},
    {"pocket", uiPocketMachineForm::kSection,
     [](const std::vector<double>& v) {
         uiPocketMachineForm form;
         form.pocket.cutDepth = v[0];
         form.pocket.allowance = v[1];
         form.pocket.rampDistance = v[2];
         form.SaveLastValues();
     },
     [] {
         uiPocketMachineForm form;
         form.LoadLastValues();
         return std::vector<double>{form.pocket.cutDepth, form.pocket.allowance, form.pocket.rampDistance};
     }},
    {"profile", uiProfileMachineForm::kSection,
     [](const std::vector<double>& v) {
         uiProfileMachineForm form;
         form.profile.cutDepth = v[0];
         form.profile.tabLength = v[1];
         form.profile.tabThickness = v[2];
         form.SaveLastValues();
     },
     [] {
         uiProfileMachineForm form;
         form.LoadLastValues();
         return std::vector<double>{form.profile.cutDepth, form.profile.tabLength, form.profile.tabThickness};
     }},
};

class LastValuesUnits : public ::testing::Test, public pockettest::FormFixture {
protected:
    void JobIn(bool millimetres) { job.block().Set(millimetres, 200, 200, 20, 0, {0, 0}, mcZOriginTop); }
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << ", length " << i;
    }
}

}  // namespace

TEST_F(LastValuesUnits, LengthsTypedInOneUnitReadBackConvertedInTheOther)
{
    const std::vector<double> millimetres = {12.7, 2.54, 5.08};
    const std::vector<double> inches = {0.5, 0.1, 0.2};
    for (const FormLengths& form : kForms) {
        SCOPED_TRACE(form.form);
        const size_t count = form.recall().size();
        const std::vector<double> mm(millimetres.begin(), millimetres.begin() + long(count));
        const std::vector<double> in(inches.begin(), inches.begin() + long(count));

        JobIn(true);
        form.remember(mm);
        expectNear(form.recall(), mm, "millimetres, read in millimetres");
        JobIn(false);
        expectNear(form.recall(), in, "millimetres, read in inches");

        form.remember(in);
        expectNear(form.recall(), in, "inches, read in inches");
        JobIn(true);
        expectNear(form.recall(), mm, "inches, read in millimetres");
    }
}

TEST_F(LastValuesUnits, SettingsWithoutTheirUnitsCountAsTheJobs)
{
    for (const FormLengths& form : kForms) {
        SCOPED_TRACE(form.form);
        JobIn(true);
        const size_t count = form.recall().size();
        const std::vector<double> values(count, 3.0);
        form.remember(values);
        // Settings of a version that kept no units (an unreadable entry counts as none).
        WriteAppProfileString(form.section, "InMM", "");
        JobIn(false);
        expectNear(form.recall(), values, "no units kept");
    }
}
