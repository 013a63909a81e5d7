// The 2D view's widget, rulers and corner driven through Qt's events on a
// real display: what the tool receives, wheel and middle-button handling,
// ruler presses, scroll bars, the painted image, printing.

#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "cad/view_test_support.h"
#include "machining/job_material.h"
#include "ui/view2d_pane.h"
#include "ui/view2d_widget.h"

namespace {

// Shows a real view pane over a test document and sends it Qt events. Mouse, wheel and key input
// goes through the widget to the view or to the document's active tool, a double that records its
// calls; the tests compare those records and the view's scale and visible box with what was sent.
// The constructor installs the application and frame services, sets up the material and bed, and
// waits for the pane to be shown, since the first size sets the first zoom.
class View2dWidgetTest : public testing::Test {
protected:
    // The slots take the addresses of app and frame and are declared after them, so both exist by
    // then. The document comes later still and is built with the services installed.
    View2dWidgetTest() : m_appSlot(&app), m_frameSlot(&frame)
    {
        // A block 300 wide and 200 high with its origin at the bottom left, so its centre is at
        // (150, 100).
        job.block().Set(true, 300.0, 200.0, 10.0, mcXYOriginBottomLeft, {0.0, 0.0}, mcZOriginTop);
        app.machine = std::make_unique<mcMachineProperties>("Bed", 600.0, 400.0, true, kxRgb(30, 90, 150));
        auto select = std::make_unique<SelectToolDouble>(&document);
        // The plain pointer is taken before ownership moves to the document, and is used to read
        // the recorded calls.
        tool = select.get();
        document.tools.AddTool(std::move(select));
        pane = std::make_unique<CadViewPane>(&document);
        document.firstView = &view();
        pane->resize(420, 320);
        pane->show();
        // An ASSERT cannot be used in a constructor, because it returns from the function.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        QApplication::processEvents();
    }

    CadViewWidget* widget() const { return pane->viewWidget(); }
    kxCadImageView& view() const { return pane->viewWidget()->view(); }

    // Delivers the event at once, without moving the real pointer. The button is the one that
    // caused the event and the buttons are those held after it: a move has no button of its own,
    // and a release no longer lists the released one.
    void send(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pixel,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pixel), QPointF(target->mapToGlobal(pixel)), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // The delta is in Qt's eighths of a degree, so 120 is one notch of an ordinary wheel.
    void wheel(Qt::MouseButtons buttons, int delta, QPoint pixel)
    {
        QWheelEvent event(QPointF(pixel), QPointF(widget()->mapToGlobal(pixel)), QPoint(), QPoint(0, delta), buttons,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget(), &event);
    }
    // The recorded calls without those whose name starts with OnDraw. Painting calls the tool as
    // well, at times the tests do not control.
    std::vector<RecordingTool::Call> mouseCalls() const
    {
        std::vector<RecordingTool::Call> calls;
        for (const auto& call : tool->calls) {
            if (call.operation.rfind("OnDraw", 0) != 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }

    mcScopedJobServices job;
    TestApplication app;
    TestFrame frame;
    ScopedService<kxCadApplication> m_appSlot;
    ScopedService<kxCadFrame> m_frameSlot;
    TestDocument document;
    // Owned by the document.
    SelectToolDouble* tool = nullptr;
    // Declared last, so the pane and its view are destroyed before the document and the services
    // they use.
    std::unique_ptr<CadViewPane> pane;
};

TEST_F(View2dWidgetTest, TheFirstSizeZoomsToTheMaterialAndThePaintShowsTheImage)
{
    EXPECT_EQ(view().GetWidth(), widget()->width());
    EXPECT_EQ(view().GetHeight(), widget()->height());
    // The material, 300 wide, fills the width with a 5 % border.
    EXPECT_NEAR(view().GetVisibleBox().Width(), std::max(315.0, 210.0 * widget()->width() / widget()->height()),
                1e-6);
    // Compares a grab of the widget with the view's own image at the material's centre, so a paint
    // that failed to copy the image would show here.
    const QImage shown = widget()->grab().toImage();
    const QPoint centre = view().WorldToPixelPoint({150.0, 100.0});
    EXPECT_EQ(shown.pixelColor(centre), QColor(255, 255, 255));
    EXPECT_EQ(shown.pixelColor(centre), view().GetImage().pixelColor(centre));
}

TEST_F(View2dWidgetTest, TheToolReceivesButtonsMovesAndDoubleClicksWithFlagsPixelsAndWorldPoints)
{
    // Six events in, six calls out in the same order. The flags combine the held buttons with the
    // modifier keys.
    send(widget(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {30, 40}, Qt::ShiftModifier);
    send(widget(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {35, 45}, Qt::ControlModifier);
    send(widget(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {36, 46});
    send(widget(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {50, 60});
    send(widget(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {50, 60});
    send(widget(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {70, 80});
    const auto calls = mouseCalls();
    ASSERT_EQ(calls.size(), 6u);
    const char* expected[] = {"OnLButtonDown", "OnMouseMove", "OnLButtonUp",
                              "OnRButtonDown", "OnRButtonUp", "OnLButtonDblClk"};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].operation, expected[i]);
        // The recorded world point must match a conversion made afterwards, which also means that
        // none of these events moved or scaled the view.
        EXPECT_EQ(calls[i].world, view().PixelToWorld(QPoint(calls[i].px, calls[i].py))) << i;
    }
    EXPECT_EQ(calls[0].flags, kxMouseLeftButton | kxMouseShift);
    EXPECT_EQ(QPoint(calls[0].px, calls[0].py), QPoint(30, 40));
    EXPECT_EQ(calls[1].flags, kxMouseLeftButton | kxMouseControl);
    // No flag is left after the release, since the left button is no longer held.
    EXPECT_EQ(calls[2].flags, 0);
    EXPECT_EQ(calls[3].flags, kxMouseRightButton);
    EXPECT_EQ(QPoint(calls[5].px, calls[5].py), QPoint(70, 80));
}

TEST_F(View2dWidgetTest, KeysReachTheToolWithTheCursorsWorldPointOrDblMaxOutside)
{
    widget()->setFocus();
    const QPoint inside(40, 30);
    // Key events carry no position, so the real pointer is moved first, inside the widget and then
    // off its top left corner.
    QCursor::setPos(widget()->mapToGlobal(inside));
    QApplication::processEvents();
    QTest::keyClick(widget(), Qt::Key_Left);
    QCursor::setPos(widget()->mapToGlobal(QPoint(-15, -15)));
    QApplication::processEvents();
    QTest::keyClick(widget(), Qt::Key_N);
    std::vector<RecordingTool::Call> keys;
    for (const auto& call : tool->calls) {
        if (call.operation == "OnKeyDown") {
            keys.push_back(call);
        }
    }
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].key, kxKeyLeft);
    EXPECT_EQ(keys[1].key, 'N');
    // Wherever the display put the pointer: inside the client area the
    // cursor's world point, outside DBL_MAX.
    for (const auto& key : keys) {
        // The branch goes by the pixel recorded with the key, not by the position asked for,
        // because a display may not put the pointer there.
        const QPoint cursor(key.px, key.py);
        if (QRect(0, 0, view().GetWidth(), view().GetHeight()).contains(cursor)) {
            EXPECT_EQ(key.world, view().PixelToWorld(cursor));
        } else {
            EXPECT_EQ(key.world, gePoint2(geUnset, geUnset));
        }
    }
}

TEST_F(View2dWidgetTest, AWheelTurnZoomsOnlyWithNoButtonHeld)
{
    const double scale = view().GetScale();
    // With a button held the same turn must leave the scale exactly as it was.
    wheel(Qt::LeftButton, 120, {100, 100});
    EXPECT_EQ(view().GetScale(), scale);
    wheel(Qt::NoButton, 120, {100, 100});
    // One notch forward multiplies the scale by 1.25 and one notch back divides by it, so the pair
    // returns to the start apart from rounding.
    EXPECT_DOUBLE_EQ(view().GetScale(), scale * 1.25);
    wheel(Qt::NoButton, -120, {100, 100});
    EXPECT_DOUBLE_EQ(view().GetScale(), scale);
}

TEST_F(View2dWidgetTest, AMiddleButtonDragKeepsTheGrabbedPointUnderTheCursor)
{
    const QPoint grab(120, 90);
    // The world point under the press, taken before the drag changes the view.
    const gePoint2 grabbed = view().PixelToWorld(grab);
    send(widget(), QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, grab);
    send(widget(), QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, {140, 100});
    // The second move is what tells a right drag from one that adds up offsets wrongly: the
    // grabbed point has to end 50 right and 40 down of the press, not further by the first move's
    // 20 and 10.
    send(widget(), QEvent::MouseMove, Qt::NoButton, Qt::MiddleButton, {170, 130});
    send(widget(), QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, {170, 130});
    EXPECT_EQ(view().WorldToPixelPoint(grabbed), QPoint(170, 130));
    EXPECT_FALSE(view().IsPanning());
    // The drag belongs to the view, so the tool hears nothing of it, and the mouse must not stay
    // grabbed after the release.
    EXPECT_TRUE(mouseCalls().empty());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(View2dWidgetTest, APressOnTheTopRulerStartsAHorizontalGuideDrag)
{
    CadViewRuler* ruler = pane->horizontalRuler();
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
    ASSERT_EQ(tool->guideDrags.size(), 1u);
    EXPECT_FALSE(tool->guideDrags[0].vertical);
    // The ruler's point in the view widget's own pixels. The ruler lies above the widget, so y is
    // negative; the tool has to get this pixel, and the world point that belongs to it, instead of
    // the ruler's own.
    const QPoint client = widget()->mapFromGlobal(ruler->mapToGlobal(QPoint(50, 10)));
    EXPECT_LT(client.y(), 0);
    EXPECT_EQ(tool->guideDrags[0].pixel, client);
    EXPECT_EQ(tool->guideDrags[0].world, view().PixelToWorld(client));

    // The left ruler starts a vertical guide in the same way, recorded as a second drag.
    QTest::mousePress(pane->verticalRuler(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 60));
    QTest::mouseRelease(pane->verticalRuler(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 60));
    ASSERT_EQ(tool->guideDrags.size(), 2u);
    EXPECT_TRUE(tool->guideDrags[1].vertical);
}

TEST_F(View2dWidgetTest, ACornerClickTogglesGuideVisibility)
{
    document.guideCount = 1;
    QTest::mouseClick(pane->corner(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(document.guidesVisible);
    QTest::mouseClick(pane->corner(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(document.guidesVisible);
    // Though the corner sits beside the rulers, a press on it starts no guide drag.
    EXPECT_TRUE(tool->guideDrags.empty());
}

TEST_F(View2dWidgetTest, SystemSizingCursorsAreQtsOwnAndResourceIdsGetImages)
{
    // The sizing ids map to Qt's standard shapes. The last case is an id without such a shape and
    // gets a cursor made from an image, which Qt reports as a bitmap cursor.
    const struct {
        int id;
        Qt::CursorShape shape;
    } cases[] = {
        {kxCursorSizeNWSE, Qt::SizeFDiagCursor}, {kxCursorSizeNESW, Qt::SizeBDiagCursor},
        {kxCursorSizeWE, Qt::SizeHorCursor},     {kxCursorSizeNS, Qt::SizeVerCursor},
        {kxCursorSizeAll, Qt::SizeAllCursor},    {468, Qt::BitmapCursor},
    };
    for (const auto& c : cases) {
        view().SetViewCursor(c.id);
        EXPECT_EQ(widget()->cursor().shape(), c.shape) << c.id;
    }
    // The id 0 brings back the plain arrow, even after an image cursor.
    view().SetViewCursor(0);
    EXPECT_EQ(widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(View2dWidgetTest, ScrollBarsFollowTheViewAndMoveIt)
{
    QScrollBar* bar = pane->horizontalScrollBar();
    EXPECT_EQ(bar->pageStep(), view().GetHorizontalPage());
    // The range runs to 1000 with the page counted in: at a page of 400 the highest position is
    // 601, and 601 + 400 - 1 is 1000.
    EXPECT_EQ(bar->maximum(), 1000 - bar->pageStep() + 1);
    const double before = view().GetVisibleBox().minX;
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // A page step moves the view by half of what it shows, so the other half stays in sight.
    EXPECT_NEAR(view().GetVisibleBox().minX - before, view().GetVisibleBox().Width() / 2, 1e-6);
    const int position = bar->value();
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_LT(bar->value(), position);
    // The vertical bar is inverted: paging down shows smaller y.
    const double top = view().GetVisibleBox().maxY;
    pane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_LT(view().GetVisibleBox().maxY, top);
}

TEST_F(View2dWidgetTest, ZoomCommandsRunThroughTheWidget)
{
    EXPECT_TRUE(widget()->runCommand(kxCmdZoomMachineBed));
    // The bed of 600 by 400 with a 5 % border needs 630 by 420. The width is 630 when that side
    // limits the zoom; in a wider widget the height does, and the width is 420 times the widget's
    // aspect.
    EXPECT_NEAR(view().GetVisibleBox().Width(),
                std::max(630.0, 420.0 * widget()->width() / widget()->height()), 1e-6);
    // A command the widget does not know is reported as not run.
    EXPECT_FALSE(widget()->runCommand(12345));
}

TEST_F(View2dWidgetTest, PrintingPaintsThroughTheSameRoutine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("view.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // Showing the pane has already drawn the document, so the record is emptied to hold the
    // printing alone.
    document.drawOrder.clear();
    widget()->printTo(printer);
    EXPECT_GT(QFileInfo(path).size(), 500);
    // Printing draws the grid first and the guides over it, each once.
    EXPECT_EQ(document.drawOrder, (std::vector<std::string>{"grid", "guides"}));
}

TEST(View2dWidget, VirtualKeysAndFlagsAsTheWindowSystemGaveThem)
{
    // Letters and digits keep their character code, and a key with no counterpart gives 0.
    const struct {
        int qtKey, virtualKey;
    } keys[] = {{Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26},     {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28},
                {Qt::Key_A, 'A'},     {Qt::Key_N, 'N'},      {Qt::Key_7, '7'},      {Qt::Key_Escape, 0x1B},
                {Qt::Key_Enter, 0x0D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_F6, 0x75},   {Qt::Key_unknown, 0}};
    for (const auto& key : keys) {
        EXPECT_EQ(CadViewWidget::virtualKeyOf(key.qtKey), key.virtualKey) << key.qtKey;
    }
    EXPECT_EQ(CadViewWidget::mouseFlagsOf(Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier),
              kxMouseLeftButton | kxMouseMiddleButton | kxMouseShift | kxMouseControl);
}

TEST(View2dWidget, RulerLabelsAreOneTwoOrFiveTimesAPowerOfTenAtLeastFiftyPixelsApart)
{
    // The scale is in pixels per unit, so the smallest step is 50 / scale, raised to the next 1, 2
    // or 5 times a power of ten. At 24 that is 2.08, which goes up to 5; at 26 it is 1.92, which
    // goes up to 2. A scale of 1 needs exactly 50 and keeps it, while 0.9 needs 55.6 and goes to
    // 100.
    const struct {
        double scale, step;
    } cases[] = {{10.0, 5.0}, {1.0, 50.0}, {0.9, 100.0}, {100.0, 0.5}, {24.0, 5.0}, {26.0, 2.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CadViewRuler::labelStep(c.scale), c.step) << c.scale;
    }
}

}  // namespace
