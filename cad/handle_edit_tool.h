#pragma once
// kxHandleEditTool: node editing of one selected vector at a time. It keeps
// the handle list of the single selected object, selects handles by click
// and by a rubber band, drags the selected ones with XOR feedback and
// snapping (one "Node Editing" undo step per drag), nudges and aligns them
// from the keyboard, and routes keys and right clicks to the node or span
// under the cursor. While nothing is selected it selects as the select tool.

#include <memory>

#include "cad/node_handle.h"
#include "cad/select_tool.h"

// Cursor resources of node editing.
enum kxHandleEditCursor : int {
    kxCursorNodeDefault = 306,
    kxCursorNodeHandle = 313,
    kxCursorNodeSpan = 314,
};

// The hit kind of a handle under the cursor.
constexpr int kxHitNodeHandle = 22;

class kxHandleEditTool : public kxSelectTool {
public:
    static constexpr int32_t kFeedbackColour = 120 | (120 << 8) | (20 << 16);

    explicit kxHandleEditTool(kxDrawingDocument* document);
    ~kxHandleEditTool() override;

    bool Activate(kxCadImageView* view) override;
    void Deactivate(kxCadImageView* view) override;
    void OnDraw(kxCadImageView* view, bool beforeObjects) override;
    void OnUndoRedo(bool undone) override;
    void OnLButtonDown(const kxMouseEvent& event) override;
    void OnMouseMove(const kxMouseEvent& event) override;
    void OnLButtonUp(const kxMouseEvent& event) override;
    void OnRButtonDown(const kxMouseEvent& event) override;
    void OnKeyDown(const kxKeyEvent& event) override;
    void OnLButtonDblClk(const kxMouseEvent&) override {}
    void SetCursorForHit(kxCadImageView* view, int kind) override;

    // A new list for the single selected object (the selection cleared when
    // it cannot be node-edited or holds several objects); the view repainted.
    void RebuildHandles(kxCadImageView* view);
    kxHandle* HandleAtPoint(const gePoint2& point, double tolerance) const;
    // The first selected handle from the index on, wrapping round; -1 when
    // none is selected, 0 for an empty list.
    int NextSelectedIndex(int index) const;
    // D and L, S with two or more selected handles: one undo step when the
    // list changed anything.
    bool DeleteSelectedPoints(kxCadImageView* view);
    bool SmoothSelectedPoints(kxCadImageView* view);
    void ClearDrag();

    kxHandleList* GetHandleList() const { return m_handleList.get(); }
    int GetAnchorIndex() const { return m_anchorIndex; }
    bool IsMoving() const { return m_moving; }
    bool IsBoxPending() const { return m_boxPending; }
    bool IsNewlySelected() const { return m_newlySelected; }
    const gePoint2& GetDragStart() const { return m_dragStart; }
    const kxRubberBand& GetHandleBand() const { return m_handleBand; }

private:
    void dropList() { m_handleList.reset(); }
    // Delete or smooth the selected nodes as one undo step named undoText.
    bool editSelectedNodes(kxCadImageView* view, StringId undoText, bool (kxHandleList::*edit)());
    // A click on an object that cannot be node-edited: the text and group
    // questions, then the selection is cleared.
    void refuseObject(kxCadImageView* view, kxCadObject* object);
    // The selection's geometry changed in place.
    void afterEdit(kxCadImageView* view);
    // Routes a letter key to the node or span under the cursor.
    void keyAtCursor(const kxKeyEvent& event);

    std::unique_ptr<kxHandleList> m_handleList;
    gePoint2 m_dragStart;
    kxHandle* m_dragHandle = nullptr;
    bool m_boxPending = false;
    bool m_moving = false;
    bool m_newlySelected = false;
    kxRubberBand m_handleBand{true, kxHandleOutlineColour};
    geBox2 m_dirtyBox;
    int m_anchorIndex = -1;
};
