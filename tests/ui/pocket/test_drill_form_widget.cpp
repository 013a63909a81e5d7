// The drilling form's widget: "Peck Drilling" enables the peck controls and
// the peck depth caption shows the tool's pass depth.

#include "ui/drill_form_widget.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "cad/pocket_test_support.h"
#include "support/tool_builders.h"
#include "ui/task_panel.h"

TEST(DrillFormWidget, PeckDrillingEnablesItsControls)
{
    pockettest::FormFixture fixture;
    uiDrillFormWidget widget(std::make_unique<uiDrillForm>());
    ASSERT_TRUE(widget.Create(IDD_DRILL_FORM.value, nullptr));
    // The ids are shared between forms, so their names do not describe the controls here: this one
    // is the "Peck Drilling" box, and the next is the field for the retract gap.
    auto* peck = uiFindControl<QCheckBox>(&widget, IDC_SHOW_2D_PREVIEWS.value);
    auto* gap = uiFindControl<QLineEdit>(&widget, IDC_PROFILE_TAB_LENGTH.value);
    auto* depth = uiFindControl<QLabel>(&widget, IDC_DRILL_PECK_DEPTH.value);
    ASSERT_TRUE(peck && gap && depth);
    EXPECT_FALSE(peck->isChecked());
    EXPECT_FALSE(gap->isEnabled());

    widget.Logic().SetTool(testtool::endMill(6.0));
    // The tool was given to the logic directly, so the controls have to be brought up to date by
    // hand.
    widget.UpdateControls();
    peck->click();
    EXPECT_TRUE(widget.Logic().drilling.peckDrill);
    EXPECT_TRUE(gap->isEnabled());
    EXPECT_EQ(depth->text(), QStringLiteral("3.0 mm"));
    gap->setFocus();
    // With the old text selected, the typed keys replace it instead of adding to it.
    gap->selectAll();
    QTest::keyClicks(gap, QStringLiteral("2.5"));
    // Takes the typed text over into the drilling record.
    widget.Logic().ReadControls();
    EXPECT_EQ(widget.Logic().drilling.retractGap, 2.5);
}
