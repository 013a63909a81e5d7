// The profile form's widget: its controls are named after the dialog's ids
// and mirror the logic; typing reaches the logic.

#include "ui/profile_form_widget.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/brantol_app.h"
#include "app/gui_root.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/job_material.h"
#include "machining/tool_chooser.h"
#include "platform/services.h"
#include "root/composition_root.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "ui/task_panel.h"

TEST(ProfileFormWidget, ControlsMirrorTheLogicAndTypingReachesIt)
{
    // The scratch settings, job services and message recorder stand before the widget is made. The
    // inner block then destroys the widget while all of them are still installed.
    ScopedConfigHome config;
    TempDir defaults;
    mcScopedJobServices job;
    RecordingMessageService messages;
    uiToolpathFormEnvironment environment;
    environment.userDefaultsFolder = defaults.path();
    ScopedService<uiToolpathFormEnvironment> environmentSlot(&environment);
    {
        uiProfileMachineFormWidget widget(std::make_unique<uiProfileMachineForm>());
        ASSERT_TRUE(widget.Create(IDD_PROFILE_FORM.value, nullptr));
        auto* calculate = uiFindControl<QPushButton>(&widget, IDC_OK.value);
        ASSERT_NE(calculate, nullptr);
        EXPECT_FALSE(calculate->isEnabled()) << "no tool yet";
        auto* cut = uiFindControl<QLineEdit>(&widget, IDC_PROFILE_CUT_DEPTH.value);
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->text(), QStringLiteral("1.0"));
        auto* name = uiFindControl<QLineEdit>(&widget, IDC_PROFILE_NAME.value);
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(name->text().startsWith(QStringLiteral("Profile ")));

        // Selecting the text first makes the keys replace "1.0"; without it the typed characters
        // would be mixed with the old ones.
        cut->selectAll();
        QTest::keyClicks(cut, QStringLiteral("7.5"));
        // SetTool changes only the logic, so UpdateControls is needed before the button can be
        // expected to be enabled.
        widget.Logic().SetTool(testtool::endMill(6.0));
        widget.UpdateControls();
        EXPECT_TRUE(calculate->isEnabled());
        auto* inside = uiFindControl<QRadioButton>(&widget, IDC_PROFILE_INSIDE.value);
        ASSERT_NE(inside, nullptr);
        inside->click();
        EXPECT_TRUE(inside->isChecked());
        EXPECT_FALSE(uiFindControl<QRadioButton>(&widget, IDC_PROFILE_OUTSIDE.value)->isChecked());
        // The controls are read back before the profile is compared: the typed "7.5" must arrive
        // as cutDepth 7.5, and the inside button as profileType 1.
        widget.Logic().ReadControls();
        EXPECT_EQ(widget.Logic().profile.cutDepth, 7.5);
        EXPECT_EQ(widget.Logic().profile.profileType, 1);
    }
}

namespace {

// Answers a scripted tool and keeps what it was asked.
class ScriptedChooser : public mcToolChooser {
public:
    // Each scripted tool is handed out once. Moving it leaves answer null, so a further call
    // without a new tool returns null, which stands for the user cancelling.
    std::unique_ptr<mcTool> ChooseTool(const mcToolChoice& choice) override
    {
        asked.push_back(choice);
        return std::move(answer);
    }
    // One entry per call, in order, so the size tells how often the chooser was opened.
    std::vector<mcToolChoice> asked;
    std::unique_ptr<mcTool> answer;
};

}  // namespace

// Runs the form on the application's own services with only the messages and the chooser replaced,
// then follows three button presses: select with an answer, edit cancelled, select cancelled.
TEST(ProfileFormWidget, SelectAndEditGoThroughTheApplicationsToolChooser)
{
    ScopedConfigHome config;
    TempDir defaults;
    RecordingMessageService messages;
    BrantolApp app;
    ScriptedChooser chooser;
    ScopedService<mcToolChooser> slot(&chooser);
    {
        ApplicationServiceSet appServices(app);
        CompositionServices services;
        appServices.AddTo(services);
        // Assigned after AddTo, so the test's two objects replace whatever the application put in
        // those places.
        services.messages = &messages;
        services.toolChooser = &chooser;
        CompositionRoot root(services);
        // The environment is there only once the root has been built, and the folder has to be set
        // before the form is created.
        Services<uiToolpathFormEnvironment>::get()->userDefaultsFolder = defaults.path();
        uiProfileMachineFormWidget widget(std::make_unique<uiProfileMachineForm>());
        ASSERT_TRUE(widget.Create(IDD_PROFILE_FORM.value, nullptr));
        auto* select = uiFindControl<QPushButton>(&widget, IDC_PROFILE_SELECT_TOOL.value);
        auto* edit = uiFindControl<QPushButton>(&widget, IDC_PROFILE_EDIT_TOOL.value);
        ASSERT_NE(select, nullptr);
        ASSERT_NE(edit, nullptr);
        EXPECT_FALSE(edit->isEnabled());

        chooser.answer = testtool::endMill(6.0);
        select->click();
        ASSERT_EQ(chooser.asked.size(), 1u);
        EXPECT_EQ(chooser.asked[0].toolToEdit, nullptr);
        EXPECT_EQ(chooser.asked[0].preselect, nullptr) << "no tool yet";
        // Copied into a vector so that the comparison covers the order of the types as well as
        // their values.
        const std::vector<int32_t> types(uiProfileMachineForm::ToolTypes().begin(),
                                         uiProfileMachineForm::ToolTypes().end());
        EXPECT_EQ(chooser.asked[0].allowedTypes, types);
        // Kept as a bare address for the later checks. The form owns the tool, and it stays valid
        // because both later calls to the chooser return null.
        const mcTool* chosen = widget.Logic().GetTool();
        ASSERT_NE(chosen, nullptr);
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_TRUE(uiFindControl<QPushButton>(&widget, IDC_OK.value)->isEnabled());

        // Edit shows the tool alone; a cancelled chooser keeps it.
        edit->click();
        ASSERT_EQ(chooser.asked.size(), 2u);
        EXPECT_EQ(chooser.asked[1].toolToEdit, chosen);
        EXPECT_EQ(chooser.asked[1].preselect, nullptr);
        // Compares addresses: the form must still hold the very same tool, not an equal copy.
        EXPECT_EQ(widget.Logic().GetTool(), chosen);

        // Nothing is scripted for this call either; only the request matters, which now names the
        // current tool as preselect where the first one had null.
        select->click();
        ASSERT_EQ(chooser.asked.size(), 3u);
        EXPECT_EQ(chooser.asked[2].preselect, chosen) << "the form's tool is preselected";
    }
    // Looked at after the block has closed, when the widget, the root and the application services
    // are gone; the callback must be empty by then.
    EXPECT_FALSE(uiToolpathForms().chooseTool) << "the environment goes with the application";
}
