// A toolpath form remembers its lengths in millimetres at full precision:
// an inch job reads them converted, and lengths an inch job leaves alone
// come back unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/pocket_test_support.h"
#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "core/app_profile.h"
#include "core/number_format.h"
#include "core/units.h"
#include "machining/form_control_ids.h"

namespace {

// One form's remembered lengths: written through a form's SaveLastValues,
// read back by a new form's LoadLastValues.
struct FormLengths {
    const char* form;
    const char* section;
    // Takes one value for each length that recall returns, in the same order. The lambdas index
    // the vector unchecked, so passing fewer than two for drilling, or three for pocket and
    // profile, would read past its end.
    std::function<void(const std::vector<double>&)> remember;
    std::function<std::vector<double>()> recall;
};

// A length stands at the same index in remember and in recall, because the tests compare the
// vectors position by position. Each lambda makes its own form, so a value can pass from one to
// the other through the stored settings but not through a shared object.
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
    // Switches the job's units and nothing else: the block's numbers are passed unchanged either
    // way, so 200 means millimetres or inches depending on the flag. The latest call decides how
    // the forms read and write their lengths.
    void JobIn(bool millimetres) { job.block().Set(millimetres, 200, 200, 20, 0, {0, 0}, mcZOriginTop); }
};

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    // Guards the indexing below. A fatal assertion leaves just this helper, so the calling test
    // carries on with its next check.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << what << ", length " << i;
    }
}

}  // namespace

TEST_F(LastValuesUnits, LengthsTypedInOneUnitReadBackConvertedInTheOther)
{
    // The two lists are the same lengths at 25.4 mm to the inch: 0.5 in is 12.7 mm, 0.1 in is 2.54
    // mm and 0.2 in is 5.08 mm.
    const std::vector<double> millimetres = {12.7, 2.54, 5.08};
    const std::vector<double> inches = {0.5, 0.1, 0.2};
    for (const FormLengths& form : kForms) {
        SCOPED_TRACE(form.form);
        // Just the size of this first recall matters, not its values. It trims both lists, so
        // drilling uses the first two pairs and the other forms all three.
        const size_t count = form.recall().size();
        const std::vector<double> mm(millimetres.begin(), millimetres.begin() + long(count));
        const std::vector<double> in(inches.begin(), inches.begin() + long(count));

        JobIn(true);
        form.remember(mm);
        expectNear(form.recall(), mm, "millimetres, read in millimetres");
        // Nothing is saved between the two reads, so the same stored settings must now answer in
        // inches: 12.7 comes back as 0.5.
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
        // With the units blanked, the 3.0 saved in a millimetre job must read as 3.0 in the inch
        // job, not as 3 / 25.4, about 0.118.
        expectNear(form.recall(), values, "no units kept");
    }
}

namespace {

// A form whose two lengths go through its dialog as a user leaves them: shown
// in the edit boxes, read back, remembered.
struct FormThroughDialog {
    const char* form;
    const char* section;
    const char* firstKey;
    std::function<void(double, double)> remember;
    // Opens a new toolpath's dialog at the last values, reads the boxes back
    // as Calculate does and remembers them; answers the first box's text.
    std::function<std::string()> passThroughDialog;
    std::function<std::pair<double, double>()> recall;
};

// The order matters: OnInitDialog fills the boxes, ReadControls takes the values back from them,
// and SaveLastValues then stores what was read. Saving before reading would bypass the rounded
// text that the test is about.
template <typename Form>
std::string passLengthsThroughDialog(Form& form, ControlId firstBox)
{
    form.OnInitDialog();
    form.ReadControls();
    form.SaveLastValues();
    return form.Controls().Control(firstBox.value).text;
}

const FormThroughDialog kDialogs[] = {
    {"pocket depth and ramp", uiPocketMachineForm::kSection, "CutDepth",
     [](double depth, double ramp) {
         uiPocketMachineForm form;
         form.pocket.cutDepth = depth;
         form.pocket.rampDistance = ramp;
         form.SaveLastValues();
     },
     [] {
         uiPocketMachineForm form;
         return passLengthsThroughDialog(form, mcformids::kCutDepth);
     },
     [] {
         uiPocketMachineForm form;
         form.LoadLastValues();
         return std::pair{form.pocket.cutDepth, form.pocket.rampDistance};
     }},
    {"profile depth and ramp", uiProfileMachineForm::kSection, "CutDepth",
     [](double depth, double ramp) {
         uiProfileMachineForm form;
         form.profile.cutDepth = depth;
         // The profile form keeps its ramp distance in ramping, not in profile, so remember and
         // recall of this row must both use that member.
         form.ramping.distance = ramp;
         form.SaveLastValues();
     },
     [] {
         uiProfileMachineForm form;
         return passLengthsThroughDialog(form, mcformids::kCutDepth);
     },
     [] {
         uiProfileMachineForm form;
         form.LoadLastValues();
         return std::pair{form.profile.cutDepth, form.ramping.distance};
     }},
    {"drilling depth and retract gap", uiDrillForm::kSection, "CutDepth",
     [](double depth, double gap) {
         uiDrillForm form;
         form.drilling.cutDepth = depth;
         form.drilling.retractGap = gap;
         form.SaveLastValues();
     },
     [] {
         uiDrillForm form;
         return passLengthsThroughDialog(form, mcformids::kCutDepth);
     },
     [] {
         uiDrillForm form;
         form.LoadLastValues();
         return std::pair{form.drilling.cutDepth, form.drilling.retractGap};
     }},
};

}  // namespace

// Millimetres, an inch job whose dialog shows them rounded and keeps them,
// millimetres again: the very lengths come back, stored as they were typed.
TEST_F(LastValuesUnits, LengthsLeftAloneInAnInchJobComeBackUnchanged)
{
    for (const FormThroughDialog& form : kDialogs) {
        SCOPED_TRACE(form.form);
        JobIn(true);
        form.remember(6.0, 25.0);
        const std::string stored = GetAppProfileString(form.section, form.firstKey, "");
        EXPECT_EQ(stored, "6.0000000000");
        JobIn(false);
        const std::string shown = form.passThroughDialog();
        // 6 mm is about 0.23622 in. Shown as 0.2362, for example, it would convert back to 5.99948
        // mm, so a form that simply took its box at face value would lose the typed length.
        // Without rounding here, the checks below would prove little.
        EXPECT_NE(parseDouble(shown).value_or(0.0) * kMmPerInch, 6.0) << shown << " is shown rounded";
        JobIn(true);
        const auto [depth, second] = form.recall();
        // Compared exactly, not within a tolerance: the job is in millimetres again, and even a
        // tiny drift from the trip through inches would count as a change.
        EXPECT_EQ(depth, 6.0);
        EXPECT_EQ(second, 25.0);
        EXPECT_EQ(GetAppProfileString(form.section, form.firstKey, ""), stored);
    }
}
