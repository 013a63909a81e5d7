// The transform forms open from the keyboard over a selection: M moves,
// T sets the size, R rotates. A letter typed into an edit stays there.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app_under_test.h"
#include "cad/cad_test_support.h"
#include "core/contour_group.h"
#include "generated/control_ids.h"
#include "ui/form_binding.h"
#include "ui/transform_form_widgets.h"
#include "ui/view2d_widget.h"

namespace {

// Fixture that starts the program in its constructor. Fatal assertions cannot be used there, so
// the test body has to check started before anything else.
class TransformKeys : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    TransformKeys() { Start(); }
    // Widgets waiting for deleteLater are destroyed here, while the program held by the base class
    // still exists.
    ~TransformKeys() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The open design's 2D view, with the keyboard focus.
    QWidget* FocusedView()
    {
        auto* view = frame->Frame().findChild<CadViewWidget*>();
        if (view != nullptr) {
            view->activateWindow();
            view->setFocus();
            // Lets the activation and focus change take effect before a key is sent to the view.
            QApplication::processEvents();
        }
        return view;
    }

    QWidget* DrawingForm()
    {
        // A key press may only post its command. The first run carries it out, the event round
        // lets the widgets follow, and the second run takes up commands posted meanwhile.
        app.Router().RunPosted();
        QApplication::processEvents();
        app.Router().RunPosted();
        return frame->Frame().DrawingHost().GetCurrentForm();
    }
};

}  // namespace

TEST_F(TransformKeys, MTAndROpenMoveSetSizeAndRotateOverTheSelection)
{
    ASSERT_TRUE(started);
    BrantolCadDoc* design = NewDesignWithMaterialAccepted();
    ASSERT_NE(design, nullptr);
    auto* group = new vdContourGroup(true);
    group->AddContour(makeRectangle(20, 20, 100, 50));
    kxCadObject* rectangle = design->AddContoursToActiveLayer(group, false, true, StringId{0});
    ASSERT_NE(rectangle, nullptr);
    MainFrame& window = frame->Frame();
    window.show();
    // Keyboard shortcuts work only in an active window, so no key is sent before this holds.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        Qt::Key key;
        const char* form;
        std::function<bool(QWidget*)> isForm;
    };
    const Case cases[] = {
        {Qt::Key_M, "Move", [](QWidget* form) { return dynamic_cast<MoveFormWidget*>(form) != nullptr; }},
        {Qt::Key_T, "Set Size", [](QWidget* form) { return dynamic_cast<SizeFormWidget*>(form) != nullptr; }},
        {Qt::Key_R, "Rotate", [](QWidget* form) { return dynamic_cast<RotateFormWidget*>(form) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // Each turn begins with just the rectangle selected, so the count of 1 checked after the
        // key shows that opening the form left the selection alone.
        design->ClearSelectionAndUpdate();
        ASSERT_TRUE(design->GetSelection().AddObject(rectangle));
        // Start from the drawing panel's own page.
        app.Router().Route(ID_SHOW_DRAWING_TAB);
        // The form of the turn before must be gone, or the check after the key could pass without
        // the key doing anything.
        ASSERT_FALSE(c.isForm(DrawingForm()));
        QWidget* view = FocusedView();
        ASSERT_NE(view, nullptr);
        QTest::keyClick(view, c.key);
        EXPECT_TRUE(c.isForm(DrawingForm())) << "the key opens the form";
        ASSERT_EQ(design->GetSelection().GetCount(), 1) << "the selection stays";
    }

    // Typed into an edit of a form, the letters stay in the edit.
    QWidget* rotate = DrawingForm();
    ASSERT_TRUE(dynamic_cast<RotateFormWidget*>(rotate) != nullptr);
    QLineEdit* edit = rotate->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->clear();
    // Both letters are keys of other forms: taken as shortcuts, they would be absent from the edit
    // and would replace the rotate form.
    QTest::keyClicks(edit, "mt");
    EXPECT_EQ(edit->text(), "mt");
    EXPECT_EQ(DrawingForm(), rotate) << "no other form opened";

    // The keys belong to an open design's window only.
    ASSERT_NE(window.findChild<QAction*>(QStringLiteral("accelerator_%1").arg(ID_MOVE.value)), nullptr);
    // Adding the rectangle changed the design, so its modified mark is cleared before closing.
    design->SetModified(false);
    EXPECT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    app.Router().RunPosted();
    EXPECT_EQ(window.findChild<QAction*>(QStringLiteral("accelerator_%1").arg(ID_MOVE.value)), nullptr);
}
