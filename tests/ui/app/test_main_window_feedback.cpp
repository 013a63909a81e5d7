// The main window as a new user meets it: a new design's material fits the
// 2D view, also once both side panels take their room; the status bar
// forgets a closed design's selection and says why the V-bit carving form's
// Calculate makes nothing.

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app_under_test.h"
#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/view.h"
#include "generated/control_ids.h"
#include "generated/string_ids.h"
#include "machining/form_control_ids.h"
#include "platform/string_table.h"
#include "support/shape_builders.h"
#include "ui/drovia_form_widget.h"
#include "ui/form_binding.h"

namespace {

// Starts the application on the real main window and gives the tests two helpers: one creates a
// design through its material form, the other checks that the view fits the material.
class WindowOnNewDesign : public ::testing::Test, public AppUnderTest<MainFrameSeam> {
protected:
    // The result is not checked here, so each test begins by asserting started.
    WindowOnNewDesign() { Start(); }

    MainFrame& window() { return frame->Frame(); }

    // File New with the material form filled in as the user types it.
    BrantolCadDoc* newDesign(const QString& width, const QString& height)
    {
        BrantolCadDoc* design = NewDesign();
        EXPECT_NE(design, nullptr);
        auto* sheet = dynamic_cast<SheetFormWidget*>(window().StartupHost().GetCurrentForm());
        EXPECT_NE(sheet, nullptr);
        // EXPECT lets the function go on, and ASSERT can't be used in one that returns a value, so
        // null is returned by hand and the callers assert on it.
        if (design == nullptr || sheet == nullptr) {
            return nullptr;
        }
        for (const auto& [id, text] :
             {std::pair{IDC_SHEET_WIDTH.value, width}, std::pair{IDC_SHEET_HEIGHT.value, height}}) {
            auto* edit = uiFindControl<QLineEdit>(sheet, id);
            EXPECT_NE(edit, nullptr) << id;
            if (edit == nullptr) {
                return nullptr;
            }
            // Selecting the present text first makes the typed digits replace it instead of being
            // added to it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        // A form that refuses its values also gives null, so a returned design has its material
        // accepted.
        return sheet->OnAccept() ? design : nullptr;
    }

    // The view shows the whole material, at a size the material fills
    // (not left at a zoom from before).
    void expectMaterialFits(BrantolCadDoc& design, const char* when)
    {
        // The layout's posted requests and the sizes they hand out.
        for (int round = 0; round < 5; ++round) {
            // Handling one request may post another, so the queue is emptied several times, with a
            // fixed limit.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        kxCadImageView* view = design.GetFirstView();
        // A fatal failure leaves only this helper; the calling test carries on.
        ASSERT_NE(view, nullptr) << when;
        const geBox2 material = design.GetMaterialBox();
        const geBox2& shown = view->GetVisibleBox();
        ASSERT_FALSE(material.IsEmpty()) << when;
        EXPECT_LE(shown.minX, material.minX) << when;
        EXPECT_LE(shown.minY, material.minY) << when;
        EXPECT_GE(shown.maxX, material.maxX) << when;
        EXPECT_GE(shown.maxY, material.maxY) << when;
        // Material and view may differ in proportion, so only the better filled direction counts.
        // A 700 by 500 material in an 800 by 800 view gives 0.875 and 0.625, and 0.875 passes.
        // Without this check, a view zoomed far out would pass the four comparisons above.
        const double filled = std::max(material.Width() / shown.Width(), material.Height() / shown.Height());
        EXPECT_GT(filled, 0.75) << when << ": the material fills " << filled << " of the view";
    }
};

}  // namespace

TEST_F(WindowOnNewDesign, ALargeNewDesignFitsTheViewAlsoWithBothPanelsOpen)
{
    ASSERT_TRUE(started);
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    BrantolCadDoc* design = newDesign(QStringLiteral("700"), QStringLiteral("500"));
    ASSERT_NE(design, nullptr);
    EXPECT_DOUBLE_EQ(design->GetMaterialBox().Width(), 700.0);
    expectMaterialFits(*design, "after File New");
    window().ShowToolpathPane(false);
    window().ShowDrawingPane(false, true);
    QCoreApplication::processEvents();
    // Both panels must really be open, or the second fit check would say nothing about the smaller
    // view.
    ASSERT_TRUE(window().IsPaneOpen(MainFrame::kDrawingPane));
    ASSERT_TRUE(window().IsPaneOpen(MainFrame::kToolpathsPane));
    expectMaterialFits(*design, "with both panels open");
}

TEST_F(WindowOnNewDesign, TheSelectionPaneForgetsAClosedDesign)
{
    ASSERT_TRUE(started);
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    BrantolCadDoc* design = newDesign(QStringLiteral("300"), QStringLiteral("200"));
    ASSERT_NE(design, nullptr);
    auto* square = new kxCadContour(testshape::drawnRectangle(10, 10, 50, 40));
    design->GetLayerManager().GetActiveLayer()->AddObject(square);
    design->GetSelection().AddObject(square);
    // The selection was changed directly on the design, so the pane is refreshed by hand. The
    // check that follows makes sure there is text to forget.
    app.UpdateSelectionPane();
    ASSERT_TRUE(window().PaneText(2).startsWith("W:")) << window().PaneText(2).toStdString();
    // Clears the modified state so that closing has no changes to ask about.
    design->SetModified(false);
    ASSERT_TRUE(app.Router().Route(ID_FILE_CLOSE));
    app.Router().RunPosted();
    ASSERT_EQ(app.GetActiveDesign(), nullptr);
    EXPECT_EQ(window().PaneText(2), QString());
    // A second design must not bring the old selection's text back.
    ASSERT_NE(newDesign(QStringLiteral("300"), QStringLiteral("200")), nullptr);
    EXPECT_EQ(window().PaneText(2), QString());
}

TEST_F(WindowOnNewDesign, TheVBitCarvingFormsCalculateSaysWhyItMakesNothing)
{
    ASSERT_TRUE(started);
    ASSERT_NO_FATAL_FAILURE(ShowMainWindow());
    ASSERT_NE(newDesign(QStringLiteral("300"), QStringLiteral("200")), nullptr);
    ASSERT_TRUE(app.Router().Route(ID_DROVIA_TOOLPATH));
    app.Router().RunPosted();
    QCoreApplication::processEvents();
    auto* form = dynamic_cast<uiDroviaFormWidget*>(window().ToolpathHost().GetCurrentForm());
    ASSERT_NE(form, nullptr);
    auto* calculate = uiFindControl<QPushButton>(form, mcformids::kCalculate.value);
    ASSERT_NE(calculate, nullptr);
    // The form has to be on screen before the pointer events are sent to its button.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const std::string why = appString(IDS_DROVIA_NOT_CALCULATED);
    // The pointer entering the button, delivered at once.
    const QPointF centre = QRectF(calculate->rect()).center();
    QEnterEvent enter(centre, centre, QPointF(calculate->mapToGlobal(centre.toPoint())));
    QCoreApplication::sendEvent(calculate, &enter);
    EXPECT_EQ(window().PaneText(0).toStdString(), why) << "while the pointer is over it";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(calculate, &leave);
    // Back to the ready text, so the check after the click can't pass on text left from hovering.
    EXPECT_EQ(window().PaneText(0).toStdString(), appString(IDS_READY)) << "once the pointer left";
    // click() does nothing on a disabled button, so the pressed case is checked only when the
    // button is enabled.
    if (calculate->isEnabled()) {
        calculate->click();
        EXPECT_EQ(window().PaneText(0).toStdString(), why) << "once pressed";
    }
    // The reason appears in the status bar alone, without a message box.
    EXPECT_TRUE(messages.shown.empty());
}
