#pragma once
// The two tools that move the view instead of editing the drawing:
// kxPanTool drags the drawing with the left button, keeping the grabbed
// point under the cursor; kxZoomTool zooms to a dragged box, or by a step
// about a clicked pixel (out with Shift). Both return to the select tool on
// right-click or Esc. The view's own middle-button pan and wheel zoom work
// with every tool.

#include "cad/cad_tool.h"
#include "cad/draw_tool.h"
#include "core/point2.h"

// Cursor resources of the zoom and pan tools.
enum kxViewToolCursor : int {
    kxCursorZoomTool = 325,
    kxCursorPanTool = 326,
};

class kxPanTool : public kxCadTool {
public:
    explicit kxPanTool(kxDrawingDocument* document, int cursorId = kxCursorPanTool);

    bool Activate(kxCadImageView* view) override;
    // A grab still held gives the mouse back.
    void Deactivate(kxCadImageView* view) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnRButtonUp(const kxMouseEvent& event) override;
    void OnKeyDown(const kxKeyEvent& event) override;

    bool IsGrabbing() const { return m_grabbing; }
    // The world point held under the cursor; unset when not grabbing.
    const gePoint2& GetAnchor() const { return m_anchor; }

private:
    void stopGrabbing();

    bool m_grabbing = false;
    gePoint2 m_anchor;
    int m_cursorId;
};

class kxZoomTool : public kxDrawTool {
public:
    // The zoom steps of a click: x2.5 (1.25 per step), or x0.4 with Shift.
    static constexpr int kClickZoomSteps = 2;

    explicit kxZoomTool(kxDrawingDocument* document, int cursorId = kxCursorZoomTool);

    bool Activate(kxCadImageView* view) override;
    // A dragged box: the view shows it with a border; a click: a zoom step
    // about the released pixel.
    void CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2& world) override;
};
