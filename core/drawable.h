#pragma once
// The base of everything the 3D view shows (toolpaths, drawable contour
// groups, the simulated material), and the two small interfaces through which
// a drawable reaches the view without knowing it: the surface it draws into
// and the list that owns it. The 3D view implements both.

#include <cstdint>
#include <vector>

#include "core/box3.h"
#include "core/point2.h"
#include "core/point3.h"
#include "platform/persistent.h"

class z3kDrawable;

// What a drawable may draw with. Colours are Windows colour references
// (0x00BBGGRR); coordinates are model units.
class z3kDrawSurface {
public:
    virtual ~z3kDrawSurface() = default;
    // Selects a solid one-pixel pen of this colour for the overlay lines that
    // follow (nothing changes when it is the colour already stored).
    virtual void SetOverlayPenColor(uint32_t colour) = 0;
    // One line strip at height z through the first count points (all points
    // when count is 0 or less); nothing for fewer than 2 points. True.
    virtual bool DrawPolyline(const std::vector<gePoint2>& points, double z, int count) = 0;
    // One line strip of 3D points.
    virtual void DrawLineStrip(const gePoint3* points, int count) = 0;
    // Switches the depth test of the lines that follow (toolpaths draw over
    // everything with it off).
    virtual void EnableDepthTest(bool on) { (void)on; }
};

// The list that owns drawables (the 3D view's drawables list).
class z3kDrawableOwner {
public:
    virtual ~z3kDrawableOwner() = default;
    // The drawable is being destroyed: drop it (the drawables list then
    // repaints its view).
    virtual void ForgetDrawable(z3kDrawable* drawable) = 0;
    // Repaints the 3D view.
    virtual void InvalidateView() = 0;
};

class z3kDrawable : public PersistentObject {
    BRANTOL_DECLARE_ABSTRACT(z3kDrawable)

public:
    // Bounds empty, visible, owned by no list.
    z3kDrawable() = default;
    // Leaves the owning list, if any.
    ~z3kDrawable() override;
    z3kDrawable(const z3kDrawable&) = delete;
    z3kDrawable& operator=(const z3kDrawable&) = delete;

    // The base writes nothing of its own.
    void Serialize(Archive& archive) override;

    // A surface (the simulated material) is painted before everything else,
    // takes part in picking and paints into the view's software image.
    virtual bool IsSurface() const { return false; }
    // Hit test at the window pixel (x, y): on a hit, true with the model point
    // and, for a grid surface, the cell's column and row (each optional).
    virtual bool Pick(z3kDrawSurface* view, int x, int y, gePoint3& point, int* cellX, int* cellY);
    // Draws into the view; false when nothing could be drawn.
    virtual bool Draw(z3kDrawSurface* view) = 0;
    // Fills the bounds (m_bounds) from the drawable's content.
    virtual void ComputeBounds() = 0;

    // The 3D bounds, recomputed through ComputeBounds while they are empty.
    const geBox3& GetBounds();
    // Empties the bounds so the next GetBounds recomputes them.
    void InvalidateBounds() { m_bounds.Reset(); }

    // False while the drawable is in no drawables list.
    bool IsVisible() const { return m_visible && m_owner != nullptr; }
    // The stored flag, whether or not the drawable is listed (archived).
    bool GetVisibleFlag() const { return m_visible; }
    // Stores the flag; with repaint set an owned drawable repaints the view.
    void SetVisible(bool visible, bool repaint);

    // Asks the owning list to repaint its view, when owned and visible.
    void Redraw();

    z3kDrawableOwner* GetOwner() const { return m_owner; }
    // Called by the owning list when it takes or releases the drawable.
    void SetOwner(z3kDrawableOwner* owner) { m_owner = owner; }

protected:
    geBox3 m_bounds;

private:
    bool m_visible = true;
    z3kDrawableOwner* m_owner = nullptr;
};
