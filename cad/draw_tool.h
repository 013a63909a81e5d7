#pragma once
// kxDrawTool: the tools that make a shape by dragging a rubber band in the
// 2D view, and the base of the zoom tool. A drag runs from a left press
// (mouse captured, band started at the snapped point) to the release
// (capture released, band erased); the release makes the shape when the
// band's larger side exceeds the pick distance, otherwise it is a click: a
// shape the panel's form can edit becomes the selection, or the click goes
// to the form. Right-click or Esc closes the form and returns to the select
// tool.
//
// kxDrawRectangleTool, kxDrawEllipseTool and kxDrawCircleTool add the shape
// on the active layer with one undo step and select it alone; while they
// drag they feed the drawing panel's form (draw_tool_forms.h).

#include <cstdint>
#include <string_view>

#include "cad/cad_tool.h"
#include "cad/view.h"
#include "core/box2.h"
#include "core/point2.h"
#include "platform/resource_id.h"

class kxCadObject;

// Cursor resources of the drawing tools.
enum kxDrawCursor : int {
    kxCursorDrawRectangle = 319,
    kxCursorDrawEllipse = 320,
    kxCursorDrawCircle = 321,
};

class kxDrawTool : public kxCadTool {
public:
    // The dotted band and the shape previews.
    static constexpr int32_t kBandColour = kxRgb(120, 120, 20);

    // cursorId: the tool's cursor resource (0: none).
    kxDrawTool(std::string_view name, kxDrawingDocument* document, int cursorId);

    // --- kxCadTool
    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnRButtonUp(const kxMouseEvent& event) override;
    void OnKeyDown(const kxKeyEvent& event) override;
    // A drag still running is cancelled: band erased, mouse released.
    void Deactivate(kxCadImageView* view) override;

    // A drag ended with a box (or a click completes the tool): world is the
    // release point. The base does nothing.
    virtual void CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2& world);
    // The panel's form can edit the object; false here.
    virtual bool CanEdit(kxCadObject* object);

    // A drag is in progress.
    bool IsDragging() const { return IsCaptured(); }
    const kxRubberBand& GetBand() const { return m_band; }
    const gePoint2& GetLastPoint() const { return m_lastPoint; }
    const gePoint2& GetPressWorld() const { return m_pressWorld; }
    int GetCursorId() const { return m_cursorId; }

protected:
    // The band's box and whether its larger side exceeds the pick distance.
    bool hasDraggedBox(kxCadImageView* view) const;
    // Snaps with no reference point and shows the snap cursor (or the
    // tool's own when the tool does not snap).
    gePoint2 snapAndShowCursor(kxCadImageView* view, const gePoint2& raw);
    // Closes the drawing panel's form (rebuilding the drawing groups after an
    // exclusive one) and returns to the select tool.
    void finish();
    // Adds a built shape on the active layer (made visible first) with one
    // create step of the text, repaints and selects it alone.
    void addShape(kxCadImageView* view, kxCadObject* object, StringId undoText);

    bool m_drawBand = true;
    QPoint m_pressPixel;
    gePoint2 m_pressWorld;
    gePoint2 m_lastPoint;
    kxRubberBand m_band{true, kBandColour};
    int m_cursorId = 0;
    bool m_alwaysFromCentre = false;
    bool m_alwaysSquare = false;
    bool m_clickCompletes = false;
};

class kxDrawRectangleTool : public kxDrawTool {
public:
    explicit kxDrawRectangleTool(kxDrawingDocument* document, int cursorId = kxCursorDrawRectangle);

    void OnMouseMove(const kxMouseEvent& event) override;
    void CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2& world) override;
    bool CanEdit(kxCadObject* object) override;
};

class kxDrawEllipseTool : public kxDrawTool {
public:
    explicit kxDrawEllipseTool(kxDrawingDocument* document, int cursorId = kxCursorDrawEllipse);

    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void Deactivate(kxCadImageView* view) override;
    void CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2& world) override;
    bool CanEdit(kxCadObject* object) override;

protected:
    kxDrawEllipseTool(std::string_view name, kxDrawingDocument* document, int cursorId);

    // The shape of the box in XOR mode: drawing it twice erases it.
    virtual void drawPreview(kxCadImageView* view, const geBox2& box);
    // The changed box goes to the form.
    virtual void boxChanged(kxCadImageView* view, const geBox2& box);
    // A release without a drag.
    virtual void clicked(kxCadImageView* view, const gePoint2& point);
    // Draws or erases the preview of the band's box as it stands.
    void togglePreview(kxCadImageView* view);
    // The box of the preview drawn on the screen now; empty when none is.
    geBox2 m_previewBox;
};

class kxDrawCircleTool : public kxDrawEllipseTool {
public:
    explicit kxDrawCircleTool(kxDrawingDocument* document, int cursorId = kxCursorDrawCircle);

    void CreateObject(kxCadImageView* view, int flags, int px, int py, const gePoint2& world) override;
    bool CanEdit(kxCadObject* object) override;

protected:
    void drawPreview(kxCadImageView* view, const geBox2& box) override;
    void boxChanged(kxCadImageView* view, const geBox2& box) override;
    void clicked(kxCadImageView* view, const gePoint2& point) override;
};
