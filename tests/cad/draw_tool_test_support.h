/*
 * Feeds a drawing tool synthetic mouse and key events and lets a test read back what it did. The
 * fixture's constructor wires the document, view, window and one layer; a test then installs its
 * tool with use(), and the event helpers go to whichever tool the document has active at that
 * moment. Results are read from the layer, the selection, the undo text and the vectors the form
 * doubles fill, in call order.
 */
#pragma once
// The drawing, zoom, pan and measure tools on a real view (scale 10) over a
// DesignDocument with its select tool, and doubles of the drawing panel's
// forms that record what the tools hand them.

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_layer.h"
#include "cad/draw_tool.h"
#include "cad/draw_tool_forms.h"
#include "cad/select_tool.h"
#include "design_test_support.h"
#include "support/temp_dir.h"

// The rectangle and ellipse form: a corner radius of its own, and the shapes
// it recognises named by the test.
class FakeRectangleEllipseForm : public kxDrawingPanelForm, public kxRectangleEllipseFormSeam {
public:
    bool IsExclusiveForm() const override { return exclusive; }
    double GetSignedCornerRadius() override { return radius; }
    void SetFromBox(const geBox2& box, double signedRadius) override
    {
        boxes.push_back(box);
        radii.push_back(signedRadius);
    }
    void SetAnchorPoint(const gePoint2& point) override { anchors.push_back(point); }
    void CreateOrUpdateShape() override { ++applied; }
    bool MatchSelectedShape(kxCadObject* object, double& outRadius) override
    {
        // Written before the comparison, so the caller gets 0 on a miss as well as on a match.
        outRadius = 0.0;
        // recognised starts as null, so without the null check a null object would count as a
        // match.
        return object != nullptr && object == recognised;
    }

    bool exclusive = true;
    double radius = 0.0;
    kxCadObject* recognised = nullptr;
    std::vector<geBox2> boxes;
    std::vector<double> radii;
    std::vector<gePoint2> anchors;
    int applied = 0;
};

class FakeCircleForm : public kxDrawingPanelForm, public kxCircleFormSeam {
public:
    void SetCircleFromPoints(const geBox2& box) override { boxes.push_back(box); }
    void SetCentre(const gePoint2& point) override { centres.push_back(point); }
    // Keeps the flag of each call, so the vector's size is also the number of calls.
    void CreateOrUpdateCircle(bool selectAfter) override { applied.push_back(selectAfter); }
    bool IsCircleObject(kxCadObject* object) override { return object != nullptr && object == recognised; }

    kxCadObject* recognised = nullptr;
    std::vector<geBox2> boxes;
    std::vector<gePoint2> centres;
    std::vector<bool> applied;
};

class DrawToolTest : public testing::Test {
protected:
    DrawToolTest()
    {
        auto select = std::make_unique<kxSelectTool>("kxSelectTool", &document, false, true);
        document.tools.AddTool(std::move(select));
        view.SetWindow(&window);
        view.SetViewSize(400, 300);
        // At 10 pixels to a unit, the 400 x 300 view spans 40 x 30 units.
        view.SetViewState({-5.0, -5.0}, 10.0);
        document.firstView = &view;
        layer = new kxCadLayer("Layer 1");
        document.layers.AddLayer(layer, -1);
        view.PaintAll();
    }
    // The body runs before the members are destroyed, so the selection lets go of its objects
    // while the document and view still exist.
    ~DrawToolTest() override { document.selection.DeselectAll(); }

    // Adds the tool to the document and makes it current.
    template <class Tool, class... Args>
    Tool* use(Args... args)
    {
        auto owned = std::make_unique<Tool>(&document, args...);
        // Taken before the move, which leaves owned null; the document's tool list is the owner
        // from then on.
        Tool* tool = owned.get();
        document.tools.AddTool(std::move(owned));
        // Activation goes by name, so the tool has to be in the list first.
        document.tools.SetActiveTool(tool->GetName(), &view);
        return tool;
    }
    kxCadTool* active() const { return document.tools.GetActiveTool(); }

    kxMouseEvent mouse(const gePoint2& world, int flags = 0) const
    {
        // The pixel is derived but the world point is passed on exactly; mouseAtPixel does the
        // reverse, deriving the world point from a whole pixel.
        const QPoint pixel = view.WorldToPixelPoint(world);
        return {const_cast<kxCadImageView*>(&view), flags, pixel.x(), pixel.y(), world};
    }
    kxMouseEvent mouseAtPixel(const QPoint& pixel, int flags = 0) const
    {
        return {const_cast<kxCadImageView*>(&view), flags, pixel.x(), pixel.y(), view.PixelToWorld(pixel)};
    }
    void press(const gePoint2& world, int flags = 0)
    {
        active()->OnLButtonDown(mouse(world, flags | kxMouseLeftButton));
    }
    void moveTo(const gePoint2& world, int flags = 0)
    {
        active()->OnMouseMove(mouse(world, flags | kxMouseLeftButton));
    }
    // Unlike press and moveTo, no left button flag is added: the button is already up.
    void release(const gePoint2& world, int flags = 0) { active()->OnLButtonUp(mouse(world, flags)); }
    void drag(const gePoint2& from, const gePoint2& to, int flags = 0)
    {
        press(from, flags);
        // Two moves: a drag from (0, 0) to (10, 4) passes (5, 2) before it reaches the end point.
        moveTo(gePointMidpoint(from, to), flags);
        moveTo(to, flags);
        release(to, flags);
    }
    void click(const gePoint2& world, int flags = 0)
    {
        press(world, flags);
        release(world, flags);
    }
    void dragPixels(const QPoint& from, const QPoint& to, int flags = 0)
    {
        active()->OnLButtonDown(mouseAtPixel(from, flags | kxMouseLeftButton));
        active()->OnMouseMove(mouseAtPixel(to, flags | kxMouseLeftButton));
        active()->OnLButtonUp(mouseAtPixel(to, flags));
    }
    void key(int virtualKey) { active()->OnKeyDown({&view, virtualKey, 1, 0, 0, 0, gePoint2()}); }
    kxCadContour* addRectangle(double x, double y, double width, double height)
    {
        kxCadContour* object = makeRectangleObject(x, y, width, height);
        layer->AddObject(object);
        return object;
    }
    std::vector<kxCadObject*> selected() const
    {
        return {document.selection.GetObjects().begin(), document.selection.GetObjects().end()};
    }
    std::vector<kxCadObject*> objects() const
    {
        return {layer->GetObjects().GetObjects().begin(), layer->GetObjects().GetObjects().end()};
    }
    std::string undoText()
    {
        // No undo step gives an empty string, so a test can compare without a null check.
        const std::string* text = document.undo.GetUndoText();
        return text != nullptr ? *text : std::string();
    }

    // Order matters: the services come before the slots that point at them, and document before
    // the view built on it. Destruction runs backwards, so the view goes first.
    TestApplication app;
    TestFrame frame;
    TestInputState input;
    ScopedService<kxCadApplication> appSlot{&app};
    ScopedService<kxCadFrame> frameSlot{&frame};
    ScopedService<kxInputState> inputSlot{&input};
    ScopedConfigHome config;
    DesignDocument document;
    RecordingWindow window;
    kxCadImageView view{&document};
    kxCadLayer* layer = nullptr;
};
