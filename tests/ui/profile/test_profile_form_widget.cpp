// The profile form's widget: its controls are named after the dialog's ids
// and mirror the logic; typing reaches the logic.

#include "ui/profile_form_widget.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/job_material.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "ui/task_panel.h"

TEST(ProfileFormWidget, ControlsMirrorTheLogicAndTypingReachesIt)
{
    ScopedConfigHome config;
    TempDir defaults;
    mcScopedJobServices job;
    RecordingMessageService messages;
    uiToolpathFormEnvironment saved = uiToolpathForms();
    uiToolpathForms() = uiToolpathFormEnvironment();
    uiToolpathForms().userDefaultsFolder = defaults.path();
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

        cut->selectAll();
        QTest::keyClicks(cut, QStringLiteral("7.5"));
        widget.Logic().SetTool(testtool::endMill(6.0));
        widget.UpdateControls();
        EXPECT_TRUE(calculate->isEnabled());
        auto* inside = uiFindControl<QRadioButton>(&widget, IDC_PROFILE_INSIDE.value);
        ASSERT_NE(inside, nullptr);
        inside->click();
        EXPECT_TRUE(inside->isChecked());
        EXPECT_FALSE(uiFindControl<QRadioButton>(&widget, IDC_PROFILE_OUTSIDE.value)->isChecked());
        widget.Logic().ReadControls();
        EXPECT_EQ(widget.Logic().profile.cutDepth, 7.5);
        EXPECT_EQ(widget.Logic().profile.profileType, 1);
    }
    uiToolpathForms() = saved;
}
