#pragma once
// The one process-wide list of drawables that the 3D view paints. The view
// does not own them: the toolpath manager, the simulation form and the
// application add theirs, and a drawable leaves the list when it is destroyed.
// Surfaces (the simulated material) are painted first, so they always lie
// under toolpaths and vectors whatever order they were added in.

#include <vector>

#include "core/box3.h"
#include "core/drawable.h"
#include "core/point3.h"

// What the list needs of the 3D view that shows it; the view implements it.
class z3kDrawableView : public z3kDrawSurface {
public:
    // Repaints the view and marks its cached image stale.
    virtual void Invalidate() = 0;
    // The colour-shaded mode: without it surfaces are not shown or picked.
    virtual bool IsColourShaded() const = 0;
    // True while both Shift and Ctrl are held.
    virtual bool IsShiftAndCtrlHeld() const = 0;
    // The three-coordinate status read-out of the main frame.
    virtual void ShowStatusPoint(const gePoint3& point) = 0;
    virtual void ClearStatusPoint() = 0;
};

class z3kDrawableList : public z3kDrawableOwner {
public:
    z3kDrawableList() = default;
    // Releases the drawables still listed (they are not deleted).
    ~z3kDrawableList() override;
    z3kDrawableList(const z3kDrawableList&) = delete;
    z3kDrawableList& operator=(const z3kDrawableList&) = delete;

    // The list of the process, which the 3D view paints.
    static z3kDrawableList& Global();

    // Lists the drawable at the head or the tail and becomes its owner; false
    // when it is listed already. With repaint the view repaints.
    bool Add(z3kDrawable* drawable, bool repaint, bool atHead);
    // Takes the drawable out; false when it is not listed.
    bool Remove(z3kDrawable* drawable, bool repaint);
    bool Contains(const z3kDrawable* drawable) const;

    // Paints the list: with drawSurfaces first every visible surface, then
    // every visible drawable that is not one, each in list order. A surface
    // whose Draw fails ends the whole painting; another drawable whose Draw
    // fails ends the second pass.
    void DrawAll(z3kDrawableView* view, bool drawSurfaces);
    // The union of the non-empty bounds of the visible drawables; empty when
    // there is none.
    void GetBounds(geBox3& box) const;
    // The status read-out for the cursor at window pixel (x, y): the point of
    // the first visible surface hit, or, with Shift and Ctrl held over a
    // relief, the unit normal of the cell hit. Cleared when nothing is hit or
    // the view is not colour-shaded.
    void HoverPick(z3kDrawableView* view, int x, int y);

    // The view showing the list, or null (repaint requests are then ignored).
    void SetView(z3kDrawableView* view) { m_view = view; }
    z3kDrawableView* GetView() const { return m_view; }
    const std::vector<z3kDrawable*>& Drawables() const { return m_drawables; }

    // z3kDrawableOwner: a destroyed drawable leaves the list with a repaint.
    void ForgetDrawable(z3kDrawable* drawable) override;
    void InvalidateView() override;

private:
    z3kDrawableView* m_view = nullptr;
    std::vector<z3kDrawable*> m_drawables;
};
