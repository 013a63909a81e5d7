// The pocket form's widget: controls named after the dialog's ids mirror
// the logic, the profile-pass list holds the program's texts, one picture
// is drawn at a time, and typing and clicking reach the logic.

#include "ui/pocket_form_widget.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/brantol_app.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "cad/pocket_test_support.h"
#include "support/tool_builders.h"
#include "ui/drill_form_widget.h"
#include "ui/tab_form_widget.h"
#include "ui/task_panel.h"

TEST(PocketFormWidget, ControlsMirrorTheLogicAndOnePictureShows)
{
    pockettest::FormFixture fixture;
    uiPocketMachineFormWidget widget(std::make_unique<uiPocketMachineForm>());
    ASSERT_TRUE(widget.Create(IDD_POCKET_FORM.value, nullptr));
    auto* calculate = uiFindControl<QPushButton>(&widget, IDC_OK.value);
    ASSERT_NE(calculate, nullptr);
    // Calculating needs a tool, and none has been chosen yet; the button is checked again once one
    // is set.
    EXPECT_FALSE(calculate->isEnabled()) << "no tool yet";
    auto* list = uiFindControl<QComboBox>(&widget, IDC_POCKET_PROFILE_PASS.value);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("No Profile Pass"));
    EXPECT_EQ(list->currentIndex(), 2) << "the record's Last";
    EXPECT_FALSE(list->isEnabled()) << "offset clearance";
    auto* angle = uiFindControl<QLineEdit>(&widget, IDC_POCKET_RASTER_ANGLE.value);
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->text(), QStringLiteral("0.0"));

    // Gives 1 for a picture that is drawn, 0 for one that is not and -1 for an id the form does
    // not have. An expected 0 therefore also proves that the picture exists.
    auto pictureState = [&](ControlId id) {
        for (const utTaskPanelDlgImage& image : widget.Images()) {
            if (image.id == id.value) {
                return image.state;
            }
        }
        return -1;
    };
    EXPECT_EQ(pictureState(IDC_POCKET_PICTURE_OFFSET_CLIMB), 1);
    EXPECT_EQ(pictureState(IDC_POCKET_PICTURE_RASTER), 0);

    auto* raster = uiFindControl<QRadioButton>(&widget, IDC_POCKET_RASTER.value);
    ASSERT_NE(raster, nullptr);
    // Choosing raster clearance must release the other radio button, enable the pass list and swap
    // the picture.
    raster->click();
    EXPECT_TRUE(raster->isChecked());
    EXPECT_FALSE(uiFindControl<QRadioButton>(&widget, IDC_POCKET_OFFSET.value)->isChecked());
    EXPECT_TRUE(list->isEnabled());
    list->setFocus();
    // Home moves the list from entry 2 to entry 0, "No Profile Pass". The logic is checked without
    // calling ReadControls, so the choice has to reach it by itself.
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(widget.Logic().pocket.profilePassType, 0);
    EXPECT_EQ(pictureState(IDC_POCKET_PICTURE_RASTER), 1);
    EXPECT_EQ(pictureState(IDC_POCKET_PICTURE_OFFSET_CLIMB), 0);
    EXPECT_FALSE(uiFindControl<QRadioButton>(&widget, IDC_PROFILE_CLIMB.value)->isEnabled());

    auto* cut = uiFindControl<QLineEdit>(&widget, IDC_PROFILE_CUT_DEPTH.value);
    ASSERT_NE(cut, nullptr);
    // Selected first, so that "7.5" replaces the old depth.
    cut->selectAll();
    QTest::keyClicks(cut, QStringLiteral("7.5"));
    widget.Logic().SetTool(testtool::endMill(6.0));
    // Needed because the tool went straight to the logic; the button becomes enabled with this
    // update.
    widget.UpdateControls();
    EXPECT_TRUE(calculate->isEnabled());
    // The typed depth is checked after the controls have been read into the pocket record.
    widget.Logic().ReadControls();
    EXPECT_EQ(widget.Logic().pocket.cutDepth, 7.5);
}

// The commands find the three forms under their class names.
TEST(PocketFormWidget, TheApplicationMakesTheFormsByClassName)
{
    pockettest::FormFixture fixture;
    BrantolApp app;
    const BrantolAppForms& forms = app.Forms();
    auto pocket = forms.Make("uiPocketMachineForm", {});
    // The name asked for is that of the form's logic, while the object made is the widget around
    // it; the cast gives null for a wrong type.
    EXPECT_NE(dynamic_cast<uiPocketMachineFormWidget*>(pocket.get()), nullptr);
    auto drill = forms.Make("uiDrillForm", {});
    EXPECT_NE(dynamic_cast<uiDrillFormWidget*>(drill.get()), nullptr);
    auto tabs = forms.Make("uiTabForm", {});
    auto* tabWidget = dynamic_cast<uiTabFormWidget*>(tabs.get());
    // Has to stop the test on null, as the next check goes through this pointer.
    ASSERT_NE(tabWidget, nullptr);
    EXPECT_EQ(tabWidget->Logic().HandOver(), nullptr) << "opened alone, it gives back no profile form";
    // The list only borrows the pointers; the three variables above keep the forms alive.
    for (const auto& form : {pocket.get(), drill.get(), tabs.get()}) {
        EXPECT_TRUE(form->IsExclusive());
    }
}
