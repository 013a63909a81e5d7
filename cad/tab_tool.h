#pragma once
// kxToolpathTabTool: the select tool while the holding-tab form is shown. A
// click on a selected vector adds a tab at the nearest point of it, a click
// on a tab deletes it, a drag moves the tab along its vector (XOR mark while
// dragging), Shift with a click selects or deselects. A plain click never
// changes the selection and there is no rubber band.
//
// Every add, move and removal is one "Edit Tabs" undo step of the object
// hit (a snapshot taken before the change), which marks the design
// modified, so closing asks before tabs are lost.

#include <memory>

#include "cad/select_tool.h"
#include "core/contour_carriage.h"

class kxCadContour;
class kxToolpathTab;
class umVectorModifyState;

// The tab tool's cursors (pictures of our own).
enum kxTabToolCursor : int {
    kxCursorTabElsewhere = 322,
    kxCursorTabOverTab = 323,
    kxCursorTabOverVector = 324,
};

class kxToolpathTabTool : public kxSelectTool {
public:
    static constexpr const char* kName = "kxToolpathTabTool";
    // Hit kinds of HitTestPoint beside nothing (0) and a selected vector (2).
    static constexpr int kHitTab = 23;
    // A release this close to the press (pixels, in x and in y) is a click.
    static constexpr int kClickPixels = 4;

    explicit kxToolpathTabTool(kxDrawingDocument* document);
    ~kxToolpathTabTool() override;

    // Shows the tabs (the session's showToolpathTabs) and repaints.
    bool Activate(kxCadImageView* view) override;
    // Hides them, repaints, and ends the holding-tab form when the toolpath
    // panel shows it.
    void Deactivate(kxCadImageView* view) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnLButtonDblClk(const kxMouseEvent&) override {}
    void SetCursorForHit(kxCadImageView* view, int kind) override;
    // 0 nothing, 2 a selected vector (or group) with out its hit point, 23 a
    // tab within the tolerance with out the tab's point.
    int HitTestPoint(kxCadImageView* view, const gePoint2& point, double tolerance, kxCadLayerManager& layers,
                     kxSelectionList& selection, gePoint2* out) override;

    // Tabs are grabbed only on selected vectors.
    bool selectedOnly = true;
    const kxToolpathTab* GetDraggedTab() const { return m_draggedTab; }

private:
    // What a hit on the selection found: the object hit (the top-level one),
    // the contour it lies on (a group's member contour), the hit point.
    struct Hit {
        kxCadObject* object = nullptr;
        kxCadContour* contour = nullptr;
        gePoint2 point;
    };
    bool hitSelection(kxCadImageView* view, const gePoint2& point, double tolerance, Hit& hit);
    void drawMark(kxCadImageView* view);
    void clearDrag();
    // Records the state made before an edit of the object through the
    // document, which marks the design modified.
    void recordEdit(std::unique_ptr<umVectorModifyState> state);

    kxToolpathTab* m_draggedTab = nullptr;
    kxCadContour* m_draggedTabContour = nullptr;
    bool m_tabMarkShown = false;
    // The dragged object's snapshot from the press and the tab's place then.
    std::unique_ptr<umVectorModifyState> m_dragState;
    vdContourCarriage m_dragStart;
};
