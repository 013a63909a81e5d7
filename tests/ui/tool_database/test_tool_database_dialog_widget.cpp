// The tool database form on a real display: its controls follow the
// logic, the user's clicks reach it, and the chooser answers the tool the
// user picked.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/contour.h"
#include "generated/control_ids.h"
#include "machining/job_material.h"
#include "machining/machines.h"
#include "machining/tool_shapes.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "support/tool_builders.h"
#include "ui/draw_vector_button.h"
#include "ui/form_binding.h"
#include "ui/tool_database_dialog_widget.h"

namespace {

// The fixture saves a database of two tools in a temporary directory and points the machine list
// at it, so that a form created afterwards loads those tools. One test drives a form shown without
// a modal loop, one goes through the chooser, whose modal dialog is answered from a timer, and one
// opens the form on a single tool to edit. The tools' order in the file matters: the end mill is
// row 0 and the V-bit row 1 in the expectations.
struct ToolDatabaseDialogTest : testing::Test {
    ToolDatabaseDialogTest()
    {
        // The directory has to exist before the database is saved into it at the end of this
        // constructor.
        std::filesystem::create_directories(data.path() / "ToolDatabase");
        mcGetMachineList().Init("tools.tool_db", mcSingleToolDatabase, data.path().string() + "/");
        // Asked for after Init, so that the file is written where the machine list will look for
        // it.
        path = mcGetMachineList().GetToolDatabasePath();
        mcToolDatabase database;
        database.Tools().push_back(std::make_unique<mcEndMillTool>(testtool::cuttingData(10.0, true, "Ten")));
        database.Tools().push_back(
            std::make_unique<mcVBitTool>(60.0, testtool::cuttingData(12.0, true, "Sixty")));
        EXPECT_TRUE(database.SaveToolDatabase(path));
    }
    // A destructor's body runs before the members are destroyed, so the machine list is pointed
    // elsewhere while the temporary directory still exists.
    ~ToolDatabaseDialogTest() override { mcGetMachineList().Init("tools.tool_db", mcSingleToolDatabase, ""); }

    // A missing control is reported with its id, but the test goes on and the caller gets the null
    // pointer.
    template <typename Control>
    static Control* Find(const QWidget& form, int id)
    {
        Control* control = uiFindControl<Control>(&form, id);
        EXPECT_NE(control, nullptr) << id;
        return control;
    }

    ScopedConfigHome home;
    mcScopedJobServices job;
    TempDir data;
    std::filesystem::path path;
    RecordingMessageService messages;
};

void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

}  // namespace

TEST_F(ToolDatabaseDialogTest, ControlsFollowTheShownToolAndTheUsersClicks)
{
    mcToolDatabaseDialogWidget form({});
    form.show();
    // Qt calls a child visible only while its parents are shown too, so the isVisible checks need
    // the form on the display first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Tool Database");
    auto* list = Find<QListWidget>(form, kToolDbListControl);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Ten");
    EXPECT_FALSE(list->item(0)->icon().isNull());
    EXPECT_EQ(list->currentRow(), 0);
    auto* name = Find<QLineEdit>(form, IDC_TOOL_DB_NAME.value);
    EXPECT_EQ(name->text(), "Ten");
    EXPECT_TRUE(Find<QWidget>(form, IDC_TOOL_DB_PICTURE_END_MILL.value)->isVisible());
    EXPECT_FALSE(Find<QWidget>(form, IDC_TOOL_DB_PICTURE_VBIT.value)->isVisible());
    EXPECT_FALSE(Find<QWidget>(form, kToolDbAngleControl)->isVisible());
    EXPECT_TRUE(Find<QGroupBox>(form, IDC_TOOL_DB_GEOMETRY_GROUP.value)->font().bold());

    // The V-bit: its angle row and clearance stepover come, the labels change.
    list->setCurrentRow(1);
    EXPECT_EQ(name->text(), "Sixty");
    EXPECT_TRUE(Find<QWidget>(form, kToolDbAngleControl)->isVisible());
    EXPECT_EQ(Find<QLineEdit>(form, kToolDbAngleControl)->text(), "60.0");
    EXPECT_EQ(Find<QLabel>(form, IDC_TOOL_DB_ANGLE_LABEL.value)->text(), "Included Angle (A)");
    EXPECT_TRUE(Find<QWidget>(form, IDC_TOOL_DB_CLEAR_STEPOVER.value)->isVisible());
    EXPECT_TRUE(Find<QWidget>(form, IDC_TOOL_DB_PICTURE_VBIT.value)->isVisible());

    // The stepover's up arrow stops at 50 %.
    auto* up = Find<QWidget>(form, IDC_TOOL_DB_STEPOVER_SPIN.value)->findChild<QToolButton*>("up");
    ASSERT_NE(up, nullptr);
    for (int i = 0; i < 12; ++i)
        Click(up);
    EXPECT_EQ(Find<QLineEdit>(form, IDC_TOOL_DB_STEPOVER_PERCENT.value)->text(), "50.0");
    // The changed stepover has made Apply available; pressing it stores the edit and greys the
    // button again.
    EXPECT_TRUE(Find<QPushButton>(form, IDC_TOOL_DB_APPLY.value)->isEnabled());
    Click(Find<QPushButton>(form, IDC_TOOL_DB_APPLY.value));
    EXPECT_FALSE(Find<QPushButton>(form, IDC_TOOL_DB_APPLY.value)->isEnabled());

    // New: only the type combo; a drill hides the feed rate.
    Click(Find<QPushButton>(form, IDC_TOOL_DB_NEW.value));
    EXPECT_FALSE(name->isVisible());
    // While a new tool is being made no row of the list is current.
    EXPECT_EQ(list->currentRow(), -1);
    auto* type = Find<QComboBox>(form, IDC_TOOL_DB_TYPE.value);
    EXPECT_TRUE(type->isVisible());
    const int drill = type->findText("Drill");
    // findText answers -1 when the combo has no such entry.
    ASSERT_GE(drill, 0);
    type->setCurrentIndex(drill);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    emit type->activated(drill);
    EXPECT_TRUE(name->isVisible());
    EXPECT_FALSE(name->text().isEmpty());
    EXPECT_FALSE(Find<QWidget>(form, IDC_TOOL_DB_FEED_RATE.value)->isVisible());
    Click(Find<QPushButton>(form, IDC_TOOL_DB_APPLY.value));
    // Apply appends the drill as the third row and makes it current.
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentRow(), 2);
}

TEST_F(ToolDatabaseDialogTest, TheChooserAnswersTheToolPickedWithOkAndNothingOnCancel)
{
    uiToolChooser chooser;
    mcToolChoice choice;
    // Both stored types are allowed, so the V-bit keeps row 1, which the timer's check expects.
    choice.allowedTypes = {mcToolVBit, mcToolEndMill};
    // This is a separate object with the stored V-bit's values, so the form has to find the row by
    // what the tool holds, not by its address.
    mcVBitTool preselect(60.0, testtool::cuttingData(12.0, true, "Sixty"));
    choice.preselect = &preselect;
    // ChooseTool blocks until its dialog closes, so the click is queued beforehand and runs inside
    // the dialog's own event loop.
    auto press = [](int id) {
        QTimer::singleShot(0, [id] {
            auto* form = qobject_cast<mcToolDatabaseDialogWidget*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Logic().Selection(), 1) << "the preselected tool";
            QTest::mouseClick(uiFindControl<QPushButton>(form, id), Qt::LeftButton);
        });
    };
    press(2);  // Cancel
    EXPECT_EQ(chooser.ChooseTool(choice), nullptr);
    press(1);  // OK
    // The answer is owned by the caller and is read here after the dialog has closed.
    std::unique_ptr<mcTool> chosen = chooser.ChooseTool(choice);
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(chosen->GetName(), "Sixty");
    EXPECT_EQ(chosen->GetType(), mcToolVBit);
}

TEST_F(ToolDatabaseDialogTest, AFormToolShowsItsProfileInThePictureButton)
{
    // Declared before the tool that is given its pointer, so the contour is destroyed after the
    // tool.
    auto profile = std::make_unique<vdContour>();
    profile->MoveTo2D({0, 0});
    profile->LineTo2D({3, 2});
    profile->LineTo2D({3, 8});
    mcFormTool tool(profile.get(), testtool::cuttingData(6.0, true, "Ogee"));
    mcToolChoice choice;
    // A tool to edit turns the form into an editor for that one tool: the title changes and the
    // list is hidden.
    choice.toolToEdit = &tool;
    mcToolDatabaseDialogWidget form(choice);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), "Edit Tool");
    EXPECT_FALSE(Find<QWidget>(form, kToolDbListControl)->isVisible());
    auto* picture = Find<mcDrawVectorButton>(form, IDC_TOOL_DB_FORM_TOOL_DRAW.value);
    EXPECT_TRUE(picture->isVisible());
    // The button's points can only come from the tool's contour, as the test sets none on the
    // button.
    EXPECT_FALSE(picture->Points().empty());
}
