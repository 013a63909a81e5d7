/*
 * Tests the simulation preview form at two levels. One fixture puts the form on a recording host,
 * so its controls, pictures and colour picker can be driven without a document or a 3D view. The
 * other starts the application and follows the simulate command to the material block, the 3D view
 * and a cut pocket, up to closing the design. Both work on the global z3kPreview() options, which
 * the fixtures reset before and after a test so that no choice leaks into the next one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "../app/app_under_test.h"
#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/gui_root.h"
#include "app/main_frame_seam.h"
#include "cad/view_test_support.h"
#include "core/app_profile.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/drawable_list.h"
#include "core/entity_group.h"
#include "generated/command_ids.h"
#include "generated/control_ids.h"
#include "generated/dialog_ids.h"
#include "machining/pocket_toolpath.h"
#include "machining/toolpath_manager.h"
#include "offset/voronoi_driver.h"
#include "support/recording_message_service.h"
#include "support/temp_dir.h"
#include "tests/machining/toolpath_fixtures.h"
#include "tests/ui/view3d/small_pocket.h"
#include "tests/ui/view3d/gl_test_support.h"
#include "root/composition_root.h"
#include "ui/form_binding.h"
#include "ui/sheet_form_widget.h"
#include "ui/simulation_form_widget.h"
#include "ui/toolbox.h"
#include "ui/view3d_window.h"
#include "view3d/drawable_relief.h"
#include "view3d/graphics_view.h"
#include "view3d/preview_settings.h"

namespace {

// The form's application, recording what the form asked of it.
class FormHost : public CSimulationFormHost {
public:
    // The form gets no view from this host, even though Is3dViewActive() answers true.
    z3kGraphicsViewCore* Find3dView() override { return nullptr; }
    z3kGraphicsViewCore* ShowOrCreate3dView() override { return nullptr; }
    bool Is3dViewActive() override { return true; }
    void SimulateActiveDoc() override {}
    // Counted rather than flagged, so a test can tell one notification from two for a single user
    // action.
    void SetActiveDocModified() override { ++modified; }
    mcToolpathManager& ToolpathManager() override { return manager; }
    void DestroyCurrentForm() override { ++closes; }

    int modified = 0;
    int closes = 0;
    mcToolpathManager manager;
};

struct PreviewFormWidget : testing::Test {
    PreviewFormWidget()
    {
        // The options are global and outlive a test, so they are reset and filled before Create();
        // the material box is expected to hold these entries as soon as the form is up.
        z3kPreview() = {};
        // Names and paths pair up by index. "Stone" at 2 acts as the header of the indented "
        // granite" at 3, so choosing 2 is expected to land on 3.
        z3kPreview().textureNames = {"Use inlay color", "Oak", "Stone", "   granite"};
        z3kPreview().texturePaths = {"", "/t/Oak.jpg", "", "/t/granite.jpg"};
        z3kPreview().materialIndex = 1;
        form = new CSimulationFormWidget(host);
        form->Create(IDD_PREVIEW_FORM.value, nullptr);
        form->show();
    }
    ~PreviewFormWidget() override
    {
        // Deleted in the destructor's body, while the host it was built on still exists; members
        // such as host are destroyed only after the body has run.
        delete form;
        z3kPreview() = {};
    }
    template <typename Control>
    Control* control(int id)
    {
        // A fatal assertion needs a function returning void, so a missing control is only recorded
        // here and null is returned. Callers assert on the pointer before they use it.
        Control* found = uiFindControl<Control>(form, id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    }

    // Declared before host, so it is set up before the host and the form and torn down after them.
    ScopedConfigHome config;
    FormHost host;
    CSimulationFormWidget* form = nullptr;
};

// The application as main() starts it, on the real main window with the
// real design template.
class PreviewInApp : public testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    PreviewInApp()
    {
        z3kPreview() = {};
        // Written before Start() so the setting is in place when the application comes up. Without
        // animation the cut is expected to be finished when the button's click returns, and the
        // test reads the heights straight after it.
        WriteAppProfileBool("Shading", "AnimateSimulation", false);
        Start();
    }
    ~PreviewInApp() override
    {
        // Runs while the application still exists, because the base classes are destroyed after
        // this body.
        CSimulationForm::DeleteSimulationRelief();
        z3kPreview() = {};
    }

    // Refers to the base's pointer itself, not to its value at construction, so it also shows what
    // Start() stores there later.
    MainFrameSeam*& seam = frame;
};

}  // namespace

TEST_F(PreviewFormWidget, ControlsFollowTheOptionsAndHeadersGiveWayToTheirFirstPicture)
{
    auto* material = control<QComboBox>(IDC_PREVIEW_MATERIAL.value);
    auto* useFill = control<QCheckBox>(IDC_PREVIEW_USE_FILL.value);
    auto* colour = control<QPushButton>(IDC_PREVIEW_INLAY_COLOUR.value);
    auto* animate = control<QCheckBox>(IDC_PREVIEW_ANIMATE.value);
    auto* drawTool = control<QCheckBox>(IDC_PREVIEW_DRAW_TOOL.value);
    ASSERT_TRUE(material && useFill && colour && animate && drawTool);
    ASSERT_EQ(material->count(), 4);
    EXPECT_EQ(material->itemText(3), "   granite");
    EXPECT_EQ(material->currentIndex(), 1);
    // Material 1 is a picture, so there is no inlay colour to choose.
    EXPECT_FALSE(colour->isEnabled());

    material->setCurrentIndex(2);
    EXPECT_EQ(material->currentIndex(), 3);
    material->setCurrentIndex(0);
    EXPECT_TRUE(useFill->isChecked());
    EXPECT_TRUE(colour->isEnabled());
    // Two selections, two notifications: the jump from header 2 to picture 3 counts once, and the
    // change to 0 once more.
    EXPECT_EQ(host.modified, 2);

    // Stands in for the picker, so no popup opens. The colour passed in is the one the reset
    // options start with.
    form->chooseColour = [](uint32_t current) -> std::optional<uint32_t> {
        EXPECT_EQ(current, 52479u);
        return 0x00FF00u;
    };
    QTest::mouseClick(colour, Qt::LeftButton);
    EXPECT_EQ(z3kPreview().inlayColour, 0x00FF00u);
    // No value means the user cancelled, and the green chosen before must stay.
    form->chooseColour = [](uint32_t) -> std::optional<uint32_t> { return std::nullopt; };
    QTest::mouseClick(colour, Qt::LeftButton);
    EXPECT_EQ(z3kPreview().inlayColour, 0x00FF00u);

    // The pictures beside the options: one of each pair drawn, all with images.
    auto state = [this](int id) {
        // Finds a picture's state by its id. An unknown id yields -1, which matches neither of the
        // expected states 0 and 1.
        for (const utTaskPanelDlgImage& image : form->Images())
            if (image.id == id) {
                EXPECT_FALSE(image.image.isNull()) << id;
                return image.state;
            }
        ADD_FAILURE() << "no picture " << id;
        return -1;
    };
    EXPECT_EQ(state(IDC_PREVIEW_NO_TEXTURE_PICTURE.value), 1);
    EXPECT_EQ(state(IDC_PREVIEW_TEXTURE_PICTURE.value), 0);
    EXPECT_EQ(state(IDC_PREVIEW_FILL_ON_PICTURE.value), 1);
    EXPECT_EQ(state(IDC_PREVIEW_FILL_OFF_PICTURE.value), 0);
    EXPECT_EQ(state(IDC_PREVIEW_ANIMATE_ON_PICTURE.value), 1);
    // These pictures have no counterpart to alternate with, so they are expected to be drawn.
    for (int id : {IDC_PREVIEW_TOOLPATH_PICTURE.value, IDC_PREVIEW_ALL_PICTURE.value, IDC_PREVIEW_WASTE_PICTURE.value,
                   IDC_PREVIEW_RESET_PICTURE.value, IDC_PREVIEW_SAVE_PICTURE.value})
        EXPECT_EQ(state(id), 1) << id;

    // A click toggles the box, which starts checked. The tool can only be drawn in an animation,
    // so its option goes grey too.
    QTest::mouseClick(animate, Qt::LeftButton);
    EXPECT_FALSE(z3kPreview().animate);
    EXPECT_FALSE(drawTool->isEnabled());
    EXPECT_EQ(state(IDC_PREVIEW_ANIMATE_ON_PICTURE.value), 0);
    EXPECT_EQ(state(IDC_PREVIEW_ANIMATE_OFF_PICTURE.value), 1);

    // The host only counts the request and destroys nothing, so the fixture's destructor still
    // owns and deletes the form.
    QTest::mouseClick(control<QPushButton>(CSimulationForm::kCloseId), Qt::LeftButton);
    EXPECT_EQ(host.closes, 1);
}

TEST_F(PreviewInApp, SimulateToolpathsOpensTheFormTheBlockAndThe3dViewAndAPreviewCutsThePocket)
{
    ASSERT_TRUE(started);
    ASSERT_NE(NewDesignWithMaterialAccepted(), nullptr);
    MainFrame& frame = seam->Frame();
    // With the origin at the bottom left and Z zero on top, the block spans X 0 to 60, Y 0 to 30
    // and Z 0 down to -5. The coordinates and heights below rely on this.
    ASSERT_TRUE(app.JobMaterialBlock().Set(true, 60.0, 30.0, 5.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop));
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());

    ASSERT_TRUE(app.Router().Route(ID_SIMULATE_TOOLPATHS));
    // Work the command posted must run before the form and the view are looked up.
    app.Router().RunPosted();
    auto* form = dynamic_cast<CSimulationFormWidget*>(frame.ToolpathHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    rlfDrawableRelief* block = z3kSimulationBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(messages.shown.empty());
    z3kGraphicsView* view = Find3dView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    PinGlDrivers();
    EXPECT_TRUE(app.Is3dViewActive());

    // Added after the form has opened, so the form has to find the toolpath at the click.
    mcToolpathManager::Global().AddToolpath(SmallPocket());
    QTest::mouseClick(uiFindControl<QPushButton>(form, IDC_PREVIEW_TOOLPATH.value), Qt::LeftButton);
    // Cells inside the pocket, a cell clear of its walls, are at its depth;
    // outside they keep the top.
    const auto cellAt = [block](double x, double y) {
        // Distance from the block's origin divided by the cell size, cut to a whole index: with
        // origin 0 and cells of 0.5, x = 30 would give column 60.
        return block->GetHeightAt(int((x - block->OriginX()) / block->CellSizeX()),
                                  int((y - block->OriginY()) / block->CellSizeY()));
    };
    EXPECT_NEAR(cellAt(30.0, 15.0), -2.0f, 1e-3);
    EXPECT_NEAR(cellAt(24.0, 13.0), -2.0f, 1e-3);
    EXPECT_FLOAT_EQ(cellAt(10.0, 5.0), 0.0f);
    EXPECT_FLOAT_EQ(cellAt(50.0, 25.0), 0.0f);

    // The view shows the block: more than the background's two colours.
    const QImage image = view->grabFramebuffer();
    std::set<QRgb> colours;
    // Every third pixel of every third row, about one in nine, is enough to tell a shaded block
    // from a plain background.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u);

    // The view's commands route to it while it is active.
    const bool origin = z3kViewSettingsOf().drawOrigin;
    EXPECT_EQ(app.Router().Update(ID_VIEW_DRAW_ORIGIN).checked, origin);
    ASSERT_TRUE(app.Router().Route(ID_VIEW_DRAW_ORIGIN));
    EXPECT_EQ(z3kViewSettingsOf().drawOrigin, !origin);
    EXPECT_EQ(app.Router().Update(ID_VIEW_DRAW_ORIGIN).checked, !origin);
    // Routed a second time to put the switch back as it was found.
    ASSERT_TRUE(app.Router().Route(ID_VIEW_DRAW_ORIGIN));

    // A new quality rebuilds the block, with more cells.
    const int columns = block->Columns();
    // The rebuild may replace the block, so its column count was read beforehand and the checks
    // below ask for the block anew instead of using the old pointer.
    ASSERT_TRUE(app.Router().Route(ID_HIGH_QUALITY));
    EXPECT_TRUE(app.Router().Update(ID_HIGH_QUALITY).checked);
    EXPECT_FALSE(app.Router().Update(ID_STANDARD_QUALITY).checked);
    ASSERT_NE(z3kSimulationBlock(), nullptr);
    EXPECT_GT(z3kSimulationBlock()->Columns(), columns);
    EXPECT_FLOAT_EQ(z3kSimulationBlock()->GetHeightAt(5, 5), 0.0f);

    // Closing the design takes the block and the view with it.
    app.CloseDocument();
    EXPECT_EQ(z3kSimulationBlock(), nullptr);
    EXPECT_EQ(Find3dView(), nullptr);
}

namespace {

// Runs `act` on the widget `find` gives as soon as there is one (the popup
// and the dialog run their own event loops, so the test acts from a timer).
void whenShown(const std::function<QWidget*()>& find, const std::function<void(QWidget*)>& act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, find, act] {
        if (QWidget* widget = find()) {
            // Stopped before act runs, since act may process events and the timer would fire
            // again. It is deleted later, not at once, because this lambda and its copies of find
            // and act belong to the timer's connection.
            poll->stop();
            poll->deleteLater();
            act(widget);
        }
    });
    poll->start();
}

QMenu* shownPicker()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Another popup gives null, so the poll goes on waiting for the right one.
    return menu != nullptr && menu->objectName() == "colour_picker" ? menu : nullptr;
}

QColorDialog* shownDialog()
{
    auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    return dialog != nullptr && dialog->objectName() == "colour_dialog" ? dialog : nullptr;
}

void clickEntry(QWidget* popup, int index)
{
    auto* menu = static_cast<QMenu*>(popup);
    QAction* action = menu->findChild<QAction*>(QStringLiteral("colour_entry_%1").arg(index));
    ASSERT_NE(action, nullptr) << index;
    // Menu entries are not widgets, so the click goes to the menu at the middle of the entry's
    // rectangle.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

}  // namespace

// The inlay colour's picker on the real button: its default is the
// window-text colour, it lists exactly red, green and blue of 150, and its
// dialog starts from the inlay colour with those as its only user colours.
TEST_F(PreviewFormWidget, TheInlayColourPickerOffersTheDefaultAndTheThreeUserColours)
{
    auto* material = control<QComboBox>(IDC_PREVIEW_MATERIAL.value);
    auto* colour = control<QPushButton>(IDC_PREVIEW_INLAY_COLOUR.value);
    ASSERT_TRUE(material && colour);
    material->setCurrentIndex(0);
    ASSERT_TRUE(colour->isEnabled());
    const QColor windowText = form->palette().color(QPalette::WindowText);
    // Packs the colour with red in the lowest byte, then green, then blue; a blue of 150 alone
    // gives 0x960000.
    const uint32_t windowTextRef =
        uint32_t(windowText.red()) | uint32_t(windowText.green()) << 8 | uint32_t(windowText.blue()) << 16;

    enum class Dialog { None, Accept, Reject };
    struct Case {
        const char* name;
        // Entry 0 is the default, 1 to 3 are the user colours and 4 opens the dialog.
        int entry;  // -1: the popup is dismissed
        Dialog dialog;
        uint32_t expected;
    };
    // 52479 is 0x00CCFF: red 255, green 204, blue 0, the colour the dialog must open with.
    const uint32_t start = 52479u;
    const Case cases[] = {
        {"default", 0, Dialog::None, windowTextRef},
        {"green 150", 2, Dialog::None, 0x009600u},
        {"blue 150", 3, Dialog::None, 0x960000u},
        {"dialog accepted", 4, Dialog::Accept, 0x1E140Au},
        {"dialog cancelled", 4, Dialog::Reject, start},
        {"popup dismissed", -1, Dialog::None, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same colour, so "unchanged" can be told from the result of the
        // case before.
        form->OnInlayColour(start);
        QColor dialogStart;
        std::vector<QColor> dialogUserColours;
        // Both polls are armed before the click below, which does not return until the popup and
        // any dialog have closed. That also keeps the locals captured by reference alive while the
        // handlers run.
        whenShown(shownPicker, [&c](QWidget* popup) {
            if (c.entry < 0) {
                QTest::keyClick(popup, Qt::Key_Escape);
            } else {
                clickEntry(popup, c.entry);
            }
        });
        if (c.dialog != Dialog::None) {
            whenShown(shownDialog, [&](QWidget* widget) {
                auto* dialog = static_cast<QColorDialog*>(widget);
                dialogStart = dialog->currentColor();
                // Reads one slot more than the three user colours; the fourth must still be white.
                for (int slot = 0; slot < 4; ++slot) {
                    dialogUserColours.push_back(QColorDialog::customColor(slot));
                }
                if (c.dialog == Dialog::Accept) {
                    // Packed, this is 0x1E140A: 30, 20 and 10 from the highest byte down.
                    dialog->setCurrentColor(QColor(10, 20, 30));
                    dialog->accept();
                } else {
                    dialog->reject();
                }
            });
        }
        QTest::mouseClick(colour, Qt::LeftButton);
        EXPECT_EQ(z3kPreview().inlayColour, c.expected);
        if (c.dialog != Dialog::None) {
            EXPECT_EQ(dialogStart, QColor(255, 204, 0)) << "the dialog starts from the inlay colour";
            EXPECT_EQ(dialogUserColours,
                      (std::vector<QColor>{QColor(150, 0, 0), QColor(0, 150, 0), QColor(0, 0, 150), QColor(Qt::white)}));
        }
    }
}
