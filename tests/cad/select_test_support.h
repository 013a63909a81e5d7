/*
 * Sends clicks, drags and keys straight to one tool and answers the services that tool reaches
 * from scripts. The helpers call through the tool pointer rather than the document's active tool,
 * so a derived fixture can repoint it, as NodeToolTest does, and reuse them all. A test sets a
 * menu choice beforehand, sends events, then reads the selection, the document's records or the
 * menu's last offer.
 */
#pragma once
// The select tool on a real view over a DesignDocument, with the services
// it reaches scripted: the application, the input state, the command
// poster and the context menu.

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_layer.h"
#include "cad/cursor_hit_info.h"
#include "cad/select_tool.h"
#include "cad/snap_manager.h"
#include "design_test_support.h"
#include "support/temp_dir.h"

// Chooses a scripted command and keeps what the menu offered.
class ScriptedMenu : public kxPopupMenuService {
public:
    int TrackPopupMenu(kxCadImageView*, int x, int y, const std::string& menuTitle,
                       const std::vector<kxMenuItem>& menuItems) override
    {
        // Returns at once with the choice set beforehand, 0 unless a test changes it; title and
        // items are copied so they can be inspected after the call.
        ++shown;
        corner = QPoint(x, y);
        title = menuTitle;
        items = menuItems;
        return choice;
    }
    // The pointer reaches into items, so the next menu shown invalidates it. The first entry with
    // the command wins; null means it was not offered.
    const kxMenuItem* find(int command) const
    {
        for (const kxMenuItem& item : items) {
            if (item.command == command) {
                return &item;
            }
        }
        return nullptr;
    }

    int choice = 0;
    int shown = 0;
    QPoint corner;
    std::string title;
    std::vector<kxMenuItem> items;
};

// A toolpath preview as the select tool sees it: a vector naming a toolpath
// that allows no transform.
class PreviewObject : public kxCadContour {
public:
    // A new GUID for each object, so two previews never name the same toolpath.
    explicit PreviewObject(vdContour* contour) : kxCadContour(contour), toolpathId(GUID::create()) {}
    const GUID* GetPreviewToolpathId() const override { return &toolpathId; }
    bool CanTransform(int) const override { return false; }
    // Previews answer the double click's own hit-test mode as a span hit.
    bool HitTest(kxHitTestRequest& request) override
    {
        // The span bit is added just for the base class call and the caller's mode is put back, so
        // the request can be reused unchanged.
        const int mode = request.m_mode;
        request.m_mode |= kxHitSpans;
        const bool hit = kxCadContour::HitTest(request);
        request.m_mode = mode;
        return hit;
    }
    GUID toolpathId;
};

// An image as the select tool sees it: moved and scaled from a corner only.
class PictureObject : public kxCadContour {
public:
    using kxCadContour::kxCadContour;
    bool CanTransform(int kinds) const override
    {
        ++asked;
        // True when no bit is left after removing move and corner scale: move with corner scale
        // passes, move with rotate leaves rotate and is refused.
        return (kinds & ~(kxTransformMove | kxTransformScaleCorner)) == 0;
    }
    // Mutable because the const query counts its own calls.
    mutable int asked = 0;
};

class SelectToolTest : public testing::Test {
protected:
    SelectToolTest()
    {
        auto owned = std::make_unique<kxSelectTool>("kxSelectTool", &document, false, true);
        // Taken before the move into the tool list, which then owns the tool; this stays a plain
        // pointer.
        tool = owned.get();
        tool->SetUsesSnapping(true);
        document.tools.AddTool(std::move(owned));
        view.SetWindow(&window);
        view.SetViewSize(200, 100);
        // At 10 pixels to a unit, the 200 x 100 view spans 20 x 10 units.
        view.SetViewState({-6.0, -4.0}, 10.0);
        document.firstView = &view;
        layer = new kxCadLayer("Layer 1");
        document.layers.AddLayer(layer, -1);
        document.guides->SetVisible(true);
        view.PaintAll();
    }
    // Empties the selection while the document, layer and view are still alive.
    ~SelectToolTest() override { document.selection.DeselectAll(); }

    kxMouseEvent mouse(const gePoint2& world, int flags = 0) const
    {
        const QPoint pixel = view.WorldToPixelPoint(world);
        return {const_cast<kxCadImageView*>(&view), flags, pixel.x(), pixel.y(), world};
    }
    kxMouseEvent mouseAtPixel(const QPoint& pixel, int flags = 0) const
    {
        return {const_cast<kxCadImageView*>(&view), flags, pixel.x(), pixel.y(), view.PixelToWorld(pixel)};
    }
    void click(const gePoint2& world, int flags = 0)
    {
        tool->OnLButtonDown(mouse(world, flags | kxMouseLeftButton));
        tool->OnLButtonUp(mouse(world, flags));
    }
    void drag(const gePoint2& from, const gePoint2& to, int flags = 0)
    {
        tool->OnLButtonDown(mouse(from, flags | kxMouseLeftButton));
        // The midpoint comes first, so the tool sees an intermediate position before the final
        // one.
        tool->OnMouseMove(mouse(gePointMidpoint(from, to), flags | kxMouseLeftButton));
        tool->OnMouseMove(mouse(to, flags | kxMouseLeftButton));
        tool->OnLButtonUp(mouse(to, flags));
    }
    void key(int virtualKey) { tool->OnKeyDown({&view, virtualKey, 1, 0, 0, 0, gePoint2()}); }
    kxCadContour* addRectangle(double x, double y, double width, double height, kxCadLayer* into = nullptr)
    {
        // Added to the layer but not selected; a test that needs it selected has to click it or
        // add it to the selection.
        kxCadContour* object = makeRectangleObject(x, y, width, height);
        (into != nullptr ? into : layer)->AddObject(object);
        return object;
    }
    std::vector<kxCadObject*> selected() const
    {
        return {document.selection.GetObjects().begin(), document.selection.GetObjects().end()};
    }

    // Declared ahead of the slots that take their addresses, and document ahead of the view, since
    // members are built in this order and destroyed in reverse.
    TestApplication app;
    TestInputState input;
    RecordingPoster poster;
    ScriptedMenu menu;
    ScopedService<kxCadApplication> appSlot{&app};
    ScopedService<kxInputState> inputSlot{&input};
    ScopedService<CommandPoster> posterSlot{&poster};
    ScopedService<kxPopupMenuService> menuSlot{&menu};
    ScopedConfigHome config;
    DesignDocument document;
    RecordingWindow window;
    kxCadImageView view{&document};
    kxSelectTool* tool = nullptr;
    kxCadLayer* layer = nullptr;
};
