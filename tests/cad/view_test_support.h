/*
 * Overrides of the view's interfaces write what they are told into public fields and answer
 * queries from other public fields, so a test sets the answers, drives the view, then reads what
 * arrived. Repeated calls mostly append to vectors or raise counters, and nothing here clears
 * them, so a test with several phases must clear them itself or compare against earlier counts.
 * The tool double forwards only deactivation to its base class. Two free functions turn image
 * pixels and packed colours into QColor for comparison.
 */
#pragma once
// Doubles of what the 2D view and its tools reach above them: the window
// that shows the view, the application object (default machine), the main
// frame, the input state, the snap manager; and tools that record the events
// they receive.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_tool.h"
#include "cad/view.h"
#include "cad/view_seams.h"
#include "cad_test_support.h"
#include "machining/machines.h"
#include "platform/command_poster.h"
#include "platform/services.h"

class RecordingWindow : public kxCadViewWindow {
public:
    struct ScrollBar {
        int minimum = 0;
        int maximum = 0;
        int page = 0;
        int position = 0;
    };

    void ShowImageRect(const QRect& rect) override { shown.push_back(rect); }
    void SchedulePaint() override { ++paintRequests; }
    void SetMouseCapture(bool capture) override { captured = capture; }
    bool IsMouseCaptured() const override { return captured; }
    // Horizontal and vertical settings go to separate lists, so the order between the two
    // directions is lost. The braces fill ScrollBar by position, so its fields must stay in this
    // parameter order.
    void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) override
    {
        (horizontal ? horizontalBars : verticalBars).push_back({minimum, maximum, page, position});
    }
    void SetViewCursor(int resourceId) override { cursor = resourceId; }
    bool IsViewVisible() const override { return visible; }
    bool IsMainWindowMaximised() const override { return maximised; }
    QSize MainWindowRestoredSize() const override { return restoredSize; }
    void ActivateWindow(const std::string& title) override { activatedTitle = title; }

    std::vector<QRect> shown;
    int paintRequests = 0;
    // Works both ways: SetMouseCapture writes it and IsMouseCaptured answers from it, so a test
    // can also preset it to start with the mouse captured.
    bool captured = false;
    std::vector<ScrollBar> horizontalBars;
    std::vector<ScrollBar> verticalBars;
    // Holds only the last cursor; earlier ones are overwritten.
    int cursor = 0;
    bool visible = true;
    bool maximised = false;
    QSize restoredSize;
    std::string activatedTitle;
};

class TestApplication : public kxCadApplication {
public:
    bool CanEditDrawing() const override { return true; }
    void UpdateSelectionPane() override { ++selectionPaneUpdates; }
    void ShowToolpathPanel() override { ++toolpathPanelShown; }
    // Answers null until a test assigns machine. The pointer is borrowed and dangles once machine
    // is replaced or this object is destroyed.
    const mcMachineProperties* GetMachineProperties() const override { return machine.get(); }

    std::unique_ptr<mcMachineProperties> machine;
    int selectionPaneUpdates = 0;
    int toolpathPanelShown = 0;
};

class TestFrame : public kxCadFrame {
public:
    // A hidden position is stored as geUnset in x while y is kept as passed, so only x tells shown
    // from hidden.
    void SetCursorPosText(bool show, double x, double y) override { positions.push_back({show ? x : geUnset, y}); }
    void CreateDrawingToolbars() override { ++toolbarRebuilds; }
    kxDrawingPanelForm* GetDrawingPanelForm() override { return form; }
    // Only drops the pointer: the form is not owned here, so whoever created it must delete it.
    void DestroyCurrentForm() override { form = nullptr; }

    std::vector<gePoint2> positions;
    int toolbarRebuilds = 0;
    kxDrawingPanelForm* form = nullptr;
};

class TestInputState : public kxInputState {
public:
    bool IsShiftDown() const override { return shift; }
    bool IsControlDown() const override { return control; }
    bool IsAltDown() const override { return alt; }
    bool IsLeftButtonDown() const override { return leftButton; }

    // Read afresh at each query, so a test can change a key or button between two events.
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool leftButton = false;
};

// Answers a scripted snap kind and point.
class ScriptedSnap : public kxSnapService {
public:
    // With kxSnapNone the raw point passes through unchanged with the no-snap cursor; any other
    // kind returns target, however far it lies from raw, because the tolerance is recorded but not
    // applied. The cursor follows from the kind: a kind of 3 gives 468.
    int Snap(kxCadImageView*, const gePoint2& raw, gePoint2& snapped, double tolerance, int& cursor,
             const gePoint2&) override
    {
        lastTolerance = tolerance;
        ++calls;
        snapped = kind == kxSnapNone ? raw : target;
        cursor = kind == kxSnapNone ? kxCursorNoSnap : 465 + kind;
        return kind;
    }
    bool SnapLengths() const override { return snapLengths; }
    bool DisplayCursorText() const override { return cursorText; }
    // Whole multiples of 10 times the hint.
    double RoundToNiceStep(double value, double hint) const override
    {
        // A value of 47 with a hint of 0.5 has a step of 5: 47 / 5 = 9.4 rounds to 9, giving 45.
        // Halves round away from zero, so 2.5 gives 5. The hint must not be zero, or the result is
        // NaN.
        const double step = 10.0 * hint;
        return std::round(value / step) * step;
    }

    int kind = kxSnapNone;
    gePoint2 target;
    bool snapLengths = false;
    bool cursorText = false;
    double lastTolerance = 0.0;
    int calls = 0;
};

class RecordingPoster : public CommandPoster {
public:
    // The command is only noted, never carried out, so its effects do not happen in a test.
    void PostCommand(int id) override { posted.push_back(id); }
    std::vector<int> posted;
};

// Records every operation the view calls, with its arguments.
class RecordingTool : public kxCadTool {
public:
    struct Call {
        std::string operation;
        int flags = 0;
        int px = 0;
        int py = 0;
        gePoint2 world;
        // Filled by key events only; it stays 0 for the other operations.
        int key = 0;
    };

    explicit RecordingTool(std::string_view name, kxDrawingDocument* document = nullptr)
        : kxCadTool(name, document)
    {
    }

    bool Activate(kxCadImageView*) override
    {
        calls.push_back(named("Activate"));
        // The call is recorded whatever the answer, so a refused activation still appears in
        // calls.
        return activateAnswer;
    }
    void Deactivate(kxCadImageView* view) override
    {
        calls.push_back(named("Deactivate"));
        // The base class still does its own deactivation, after the record is made.
        kxCadTool::Deactivate(view);
    }
    void OnDraw(kxCadImageView*, bool beforeObjects) override
    {
        calls.push_back(named(beforeObjects ? "OnDraw(before)" : "OnDraw(after)"));
        // Lets a test interleave the tool's drawing with that of other recorders in one list,
        // which calls alone cannot show.
        if (drawOrder != nullptr) {
            drawOrder->push_back(beforeObjects ? "tool before" : "tool after");
        }
    }
    void OnLButtonDown(const kxMouseEvent& event) override { record("OnLButtonDown", event); }
    void OnLButtonUp(const kxMouseEvent& event) override { record("OnLButtonUp", event); }
    void OnRButtonDown(const kxMouseEvent& event) override { record("OnRButtonDown", event); }
    void OnRButtonUp(const kxMouseEvent& event) override { record("OnRButtonUp", event); }
    void OnMouseMove(const kxMouseEvent& event) override { record("OnMouseMove", event); }
    void OnLButtonDblClk(const kxMouseEvent& event) override { record("OnLButtonDblClk", event); }
    void OnKeyDown(const kxKeyEvent& event) override
    {
        // Filled by position, so the order of Call's fields matters: flags, px and py are
        // neighbours, and swapping them there would mix up the values unnoticed.
        calls.push_back({"OnKeyDown", event.flags, event.px, event.py, event.world, event.key});
    }

    // The names alone, in call order, for comparing a whole sequence without spelling out the
    // arguments.
    std::vector<std::string> operations() const
    {
        std::vector<std::string> names;
        for (const Call& call : calls) {
            names.push_back(call.operation);
        }
        return names;
    }

    std::vector<Call> calls;
    bool activateAnswer = true;
    // Borrowed and optional: the list must outlive the drawing, and null turns this record off.
    std::vector<std::string>* drawOrder = nullptr;

private:
    static Call named(const char* operation)
    {
        Call call;
        call.operation = operation;
        return call;
    }
    void record(const char* operation, const kxMouseEvent& event)
    {
        calls.push_back({operation, event.flags, event.px, event.py, event.world});
    }
};

// The select tool as the view sees it: it starts guide drags.
class SelectToolDouble : public RecordingTool, public kxGuideDragStarter {
public:
    struct GuideDrag {
        QPoint pixel;
        gePoint2 world;
        bool vertical = false;
    };

    explicit SelectToolDouble(kxDrawingDocument* document = nullptr) : RecordingTool("kxSelectTool", document) {}
    void StartGuideDrag(kxCadImageView*, const QPoint& pixel, const gePoint2& world, bool vertical) override
    {
        // Kept apart from calls, so operations() does not list guide drags.
        guideDrags.push_back({pixel, world, vertical});
    }

    std::vector<GuideDrag> guideDrags;
};

// A (red, green, blue) pixel of the view's image.
inline QColor pixelAt(const kxCadImageView& view, int x, int y) { return view.GetImage().pixelColor(x, y); }

// Red sits in the lowest byte, then green, then blue: 0x00965A1E gives (30, 90, 150). The top byte
// is ignored.
inline QColor qColourOf(int32_t windowsColour)
{
    return QColor(windowsColour & 0xFF, (windowsColour >> 8) & 0xFF, (windowsColour >> 16) & 0xFF);
}
