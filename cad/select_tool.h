#pragma once
// kxSelectTool: the document's default tool and the base of the node
// editing, measure, holding-tab and text-entry tools. It selects by click
// and by rubber band (a window box dragged rightwards, a crossing box
// leftwards), drags guides, shows the selection menu, nudges, deletes,
// groups and ungroups from the keyboard, and opens a toolpath's form when
// its preview is double-clicked. In handle mode it draws move, size and
// rotate handles round the selection and turns drags on them into one undo
// step each (select_tool_handles.cpp).

#include <string_view>

#include "cad/cad_tool.h"
#include "cad/guide_drag.h"
#include "cad/view.h"
#include "core/box2.h"
#include "core/matrix3.h"
#include "platform/resource_id.h"

class kxCadLayerManager;
class kxCadObject;
class kxSelectionList;

// What HitTestPoint finds, which is also the cursor shown (SetCursorForHit).
enum kxSelectHitKind : int {
    kxSelectHitNothing = 0,
    kxSelectHitBody = 2,        // a selected object, moved by dragging it
    kxSelectHitCornerA = 4,     // (minX, minY)
    kxSelectHitCornerB = 5,     // (maxX, minY)
    kxSelectHitCornerC = 6,     // (maxX, maxY)
    kxSelectHitCornerD = 7,     // (minX, maxY)
    kxSelectHitLeft = 8,
    kxSelectHitRight = 9,
    kxSelectHitTop = 10,
    kxSelectHitBottom = 11,
    kxSelectHitRotateA = 12,
    kxSelectHitRotateB = 13,
    kxSelectHitRotateC = 14,
    kxSelectHitRotateD = 15,
    kxSelectHitCentre = 16,
    kxSelectHitVerticalGuide = 25,
    kxSelectHitHorizontalGuide = 26,
};

// The commands of the selection menu.
enum kxSelectMenuCommand : int {
    kxSelCmdUndo = 57643,
    kxSelCmdRedo = 57644,
    kxSelCmdCut = 57635,
    kxSelCmdCopy = 57634,
    kxSelCmdPaste = 57637,
    kxSelCmdDelete = 33061,
    kxSelCmdUnselectAll = 33082,
    kxSelCmdSelectAll = 32981,
    kxSelCmdSelectOpen = 32995,
    kxSelCmdSelectDuplicates = 33002,
    kxSelCmdGroup = 33078,
    kxSelCmdUngroup = 33079,
    kxSelCmdBreakText = 33132,
    kxSelCmdTextToCurves = 33077,
    kxSelCmdJoinWithLine = 33091,
    kxSelCmdJoinMoveEnds = 33093,
    kxSelCmdCloseWithLine = 33096,
    kxSelCmdCloseMoveEnds = 33097,
    kxSelCmdNodeEditMode = 33098,
};

// Cursor resources of the select tool.
enum kxSelectCursor : int {
    kxCursorRotate = 316,
    kxCursorHandleMode = 457,
};

class kxSelectTool : public kxCadTool, public kxGuideDragStarter {
public:
    // Handles reach 9 pixels beyond the corners (the rotation handles).
    static constexpr double kHandleReachPixels = 9.0;
    static constexpr int32_t kBandColour = 120 | (120 << 8) | (20 << 16);
    static constexpr int32_t kOutlineColour = 20 | (120 << 8) | (120 << 16);

    // noBoxSelect: no rubber band, Shift ignored on release.
    // allowsHandleMode: the tool may show transform handles.
    kxSelectTool(std::string_view name, kxDrawingDocument* document, bool noBoxSelect, bool allowsHandleMode);

    // --- kxCadTool
    bool Activate(kxCadImageView* view) override;
    void Deactivate(kxCadImageView* view) override;
    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnRButtonDown(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnKeyDown(const kxKeyEvent& event) override;
    void OnLButtonDblClk(const kxMouseEvent& event) override;
    // A press on a ruler (the view's guide-drag start).
    void StartGuideDrag(kxCadImageView* view, const QPoint& pixel, const gePoint2& world, bool vertical) override
    {
        BeginGuideFromRuler(view, pixel, world, vertical);
    }

    // --- What subclasses change.
    // Whether a click may select the object; true here.
    virtual bool AcceptsObject(kxCadObject* object);
    virtual void SetCursorForHit(kxCadImageView* view, int kind);
    // Outside handle mode a guide under the point (25, 26); in handle mode
    // the handles, then the selection's body (2); else 0. out (may be null)
    // receives the handle's point or the hit point.
    virtual int HitTestPoint(kxCadImageView* view, const gePoint2& point, double tolerance,
                             kxCadLayerManager& layers, kxSelectionList& selection, gePoint2* out);
    // Handle mode is on and every selected object allows all the kinds
    // (kxTransformKind bits), from a mask cached on the selection's change count.
    virtual bool TransformAllowed(int kinds);

    // --- Selection.
    // Off when the tool allows no handle mode; else both flags as given.
    void SetHandleMode(bool on, bool sticky);
    // Off unless sticky; any handle drag is forgotten.
    void LeaveHandleMode();
    // The first object under the point in layer and list order: toggled
    // with toggle, else it replaces the selection; a hit on a selected
    // object without toggle only sets alreadySelected. False: no hit.
    bool ClickSelect(kxCadImageView* view, bool toggle, const gePoint2& point, double tolerance,
                     kxCadLayerManager& layers, kxSelectionList& selection, bool& alreadySelected);
    // Objects of visible, unlocked layers (never previews) inside the box,
    // or touching it when crossing; toggle flips them, else they replace the
    // selection. One change notice; true when something changed.
    bool SelectInBox(bool toggle, const geBox2& box, bool crossing, kxCadLayerManager& layers,
                     kxSelectionList& selection, kxCadImageView* view);
    // Deletes the selected objects as one "Delete Vector" step.
    bool DeleteSelection(kxCadImageView* view);
    // A new guide pulled out of a ruler.
    void BeginGuideFromRuler(kxCadImageView* view, const QPoint& pixel, const gePoint2& point, bool vertical);
    // The document's join and close of open vectors, when the selection suits.
    static bool JoinSelected(kxCadImageView* view, int mode);
    static bool CloseSelected(kxCadImageView* view, int mode);

    // --- Transform handles.
    // A handle's position on the box; r is the rotation handles' reach.
    static gePoint2 GetHandlePosition(int kind, const geBox2& box, double r);
    // The fixed point of scaling and of rotation about a corner; unset for
    // kinds without one.
    static gePoint2 GetOppositePoint(int kind, const geBox2& box);
    static bool IsCornerKind(int kind) { return kind >= kxSelectHitCornerA && kind <= kxSelectHitCornerD; }
    void DrawHandles(kxCadImageView* view);
    // The matrix of a handle drag from anchor to point, and its undo text.
    void ComputeTransform(kxCadImageView* view, int kind, const gePoint2& point, const gePoint2& anchor,
                          const geBox2& box, bool constrain, bool alternate, geMatrix3& out);
    // The selection through the matrix, XOR: a second call erases.
    void DrawDragOutline(kxCadImageView* view, kxSelectionList& selection, const geMatrix3& matrix);
    // The corner dragged to current keeping the start's aspect about anchor.
    static gePoint2 KeepAspect(int kind, const gePoint2& start, const gePoint2& current, const gePoint2& anchor);
    // The offset that snaps the cursor, or else the moved box's centre or a
    // corner; false when nothing snaps.
    bool SnapMove(kxCadImageView* view, const gePoint2& current, const gePoint2& start, const geBox2& box,
                  gePoint2& offset);

    // --- State.
    bool IsHandleMode() const { return m_handleMode; }
    bool IsHandleModeSticky() const { return m_handleModeSticky; }
    bool AllowsHandleMode() const { return m_allowsHandleMode; }
    int GetDragKind() const { return m_dragKind; }
    const gePoint2& GetDragAnchor() const { return m_dragAnchor; }
    const geBox2& GetDragBox() const { return m_dragBox; }
    const geMatrix3& GetDragMatrix() const { return m_dragMatrix; }
    bool HasDragged() const { return m_dragged; }
    StringId GetUndoTextId() const { return m_undoTextId; }
    int GetTransformMask() const { return m_transformMask; }
    const kxGuideDragFeedback& GetGuideDrag() const { return m_guideDrag; }
    const kxRubberBand& GetRubberBand() const { return m_rubberBand; }
    void SetClearOnEmptyClick(bool on) { m_clearOnEmptyClick = on; }
    void SetShiftClickOnly(bool on) { m_shiftClickOnly = on; }
    void SetBoxSelectEnabled(bool on) { m_boxSelectEnabled = on; }

protected:
    bool bandEnabled() const { return !m_noBoxSelect && m_boxSelectEnabled; }
    double pickTolerance(const kxCadImageView* view) const;
    void endDrag();
    int hitTestHandles(kxCadImageView* view, const gePoint2& point, double tolerance, kxSelectionList& selection,
                       gePoint2* out);
    void beginHandleDrag(kxCadImageView* view, int kind, const gePoint2& anchor);
    void moveHandleDrag(kxCadImageView* view, int flags, const gePoint2& point);
    void finishHandleDrag(kxCadImageView* view, const QPoint& pixel);
    void showSelectionMenu(kxCadImageView* view, const QPoint& pixel);
    void runMenuCommand(kxCadImageView* view, int command);

    bool m_noBoxSelect;
    bool m_allowsHandleMode;
    QPoint m_pressPixel;
    gePoint2 m_pressPoint;
    kxRubberBand m_rubberBand{true, kBandColour};
    bool m_handleMode = false;
    bool m_handleModeSticky = false;
    geMatrix3 m_dragMatrix;
    StringId m_undoTextId;
    int m_dragKind = 0;
    geBox2 m_dragBox;
    gePoint2 m_dragAnchor;
    bool m_dragged = false;
    int m_maskStamp = -1;
    int m_transformMask = 0;
    bool m_clearOnEmptyClick = true;
    bool m_shiftClickOnly = false;
    bool m_boxSelectEnabled = true;
    kxGuideDragFeedback m_guideDrag;
};

// The view's document's selection, or null.
kxSelectionList* GetViewSelection(kxCadImageView* view);
// Any (onlyThatKind false) or every selected object is of the run-time
// class (subclasses count); false without a selection or for a class not
// registered in this program.
bool SelectionHasKindOf(kxCadImageView* view, const char* className, bool onlyThatKind);
// Text is selected (only text with onlyText); multiLine (may be null) tells
// whether a selected text has more than one line.
bool SelectionHasText(kxCadImageView* view, bool onlyText, bool* multiLine);
// Exactly two selected vectors, both open.
bool SelectionIsTwoOpenContours(const kxSelectionList& selection);
// Exactly one selected open vector that is not a single line span.
bool SelectionIsSingleOpenContour(const kxSelectionList& selection);
