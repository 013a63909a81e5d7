/*
 * Exercises the drawable list against a view that records paint, repaint and read-out requests in
 * place of a window. Named drawables report to that view when they are drawn, and their scripted
 * results for drawing, picking and bounds let a test steer the list. Listing a drawable makes the
 * list its owner, so the tests also follow that link when a drawable is removed, destroyed, moved
 * to another list or outlives its list. Hover picking ends in the view's read-out, which is either
 * set to a point or cleared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/drawable_list.h"
#include "core/relief.h"

namespace {

// A view that records what the list asks of it.
class RecordingView : public z3kDrawableView {
public:
    void SetOverlayPenColor(uint32_t) override {}
    bool DrawPolyline(const std::vector<gePoint2>&, double, int) override { return true; }
    void DrawLineStrip(const gePoint3*, int) override {}
    void Invalidate() override { ++invalidations; }
    bool IsColourShaded() const override { return colourShaded; }
    bool IsShiftAndCtrlHeld() const override { return shiftAndCtrl; }
    void ShowStatusPoint(const gePoint3& point) override { readout = point; }
    void ClearStatusPoint() override { readout.reset(); }

    std::vector<std::string> painted;  // names, in painting order
    int invalidations = 0;
    bool colourShaded = true;
    bool shiftAndCtrl = false;
    std::optional<gePoint3> readout = gePoint3(-1, -1, -1);  // stale until the list sets or clears it
};

class NamedDrawable : public z3kDrawable {
public:
    NamedDrawable(std::string name, bool surface, geBox3 bounds = {})
        : m_name(std::move(name)), m_surface(surface), m_content(bounds)
    {
    }
    const RuntimeClass* GetRuntimeClass() const override { return ThisClass(); }
    bool IsSurface() const override { return m_surface; }
    bool Draw(z3kDrawSurface* view) override
    {
        // The cast holds because the tests that paint hand DrawAll a RecordingView.
        static_cast<RecordingView*>(view)->painted.push_back(m_name);
        return drawSucceeds;
    }
    void ComputeBounds() override { m_bounds = m_content; }
    bool Pick(z3kDrawSurface*, int x, int, gePoint3& point, int* cellX, int* cellY) override
    {
        // Only the column decides a hit, and a miss leaves the output arguments untouched.
        if (x != pickX)
            return false;
        point = pickPoint;
        // The cell pointers may be null here, so they are checked before the write; a hit reports
        // cell (0, 0).
        if (cellX)
            *cellX = 0;
        if (cellY)
            *cellY = 0;
        return true;
    }

    bool drawSucceeds = true;
    int pickX = -1;  // the pixel column that hits
    gePoint3 pickPoint{0, 0, 0};

private:
    std::string m_name;
    bool m_surface;
    geBox3 m_content;
};

// A height grid shown as a surface, as the drawable relief is: picking hits
// one cell.
class ReliefSurface : public rlfRelief, public z3kDrawable {
public:
    ReliefSurface() : rlfRelief(8, 8, 8.0f, 8.0f) {}
    const RuntimeClass* GetRuntimeClass() const override { return ThisClass(); }
    bool IsSurface() const override { return true; }
    bool Draw(z3kDrawSurface*) override { return true; }
    void ComputeBounds() override {}
    bool Pick(z3kDrawSurface*, int, int, gePoint3& point, int* cellX, int* cellY) override
    {
        // The cell indices double as coordinates, so cell (3, 4) with height 3 gives the point (3,
        // 4, 3).
        point = gePoint3(hitX, hitY, GetHeightAt(hitX, hitY));
        *cellX = hitX;
        *cellY = hitY;
        return true;
    }
    int hitX = 3, hitY = 4;
};

}  // namespace

TEST(DrawableList, AddsOnceAtTheHeadOrTheTail)
{
    z3kDrawableList list;
    RecordingView view;
    list.SetView(&view);
    NamedDrawable a("a", false), b("b", false), c("c", false);
    EXPECT_FALSE(a.IsVisible()) << "unlisted drawables are never painted";

    // The second argument of Add asks for a repaint and the third chooses the head of the list.
    // Adding a, then b, then c at the head gives the order c, a, b with one repaint, the one b
    // asked for.
    EXPECT_TRUE(list.Add(&a, false, false));
    EXPECT_EQ(view.invalidations, 0);
    EXPECT_TRUE(list.Add(&b, true, false));
    EXPECT_EQ(view.invalidations, 1);
    EXPECT_TRUE(list.Add(&c, false, true));
    // This call asks for both the head and a repaint, but a refused Add does neither: a stays
    // between c and b and the count stays 1.
    EXPECT_FALSE(list.Add(&a, true, true)) << "already listed";
    EXPECT_EQ(list.Drawables(), (std::vector<z3kDrawable*>{&c, &a, &b}));
    EXPECT_EQ(view.invalidations, 1);
    EXPECT_TRUE(a.IsVisible());
    EXPECT_EQ(a.GetOwner(), &list);

    EXPECT_TRUE(list.Remove(&a, true));
    // Removing a drawable that is no longer listed fails without a repaint, so the two calls raise
    // the count only from 1 to 2.
    EXPECT_FALSE(list.Remove(&a, true));
    EXPECT_EQ(view.invalidations, 2);
    EXPECT_FALSE(a.IsVisible());
    EXPECT_EQ(a.GetOwner(), nullptr);
}

TEST(DrawableList, SurfacesArePaintedFirst)
{
    z3kDrawableList list;
    RecordingView view;
    NamedDrawable toolpath1("toolpath 1", false), relief("relief", true), toolpath2("toolpath 2", false),
        hidden("hidden", false);
    // The relief is added after the first toolpath on purpose: plain list order would paint it
    // second, so the expected result shows that surfaces go first and the others keep their order
    // among themselves.
    for (NamedDrawable* d : {&toolpath1, &relief, &toolpath2, &hidden})
        list.Add(d, false, false);
    hidden.SetVisible(false, false);

    list.DrawAll(&view, true);
    EXPECT_EQ(view.painted, (std::vector<std::string>{"relief", "toolpath 1", "toolpath 2"}));

    // Over a still valid image only the drawables that are not surfaces paint.
    view.painted.clear();
    list.DrawAll(&view, false);
    EXPECT_EQ(view.painted, (std::vector<std::string>{"toolpath 1", "toolpath 2"}));
}

TEST(DrawableList, FailingDrawStopsThePainting)
{
    z3kDrawableList list;
    RecordingView view;
    NamedDrawable toolpath1("toolpath 1", false), relief("relief", true), toolpath2("toolpath 2", false);
    for (NamedDrawable* d : {&toolpath1, &relief, &toolpath2})
        list.Add(d, false, false);

    // Although toolpath 1 stands first in the list, the relief is drawn before it, so its failure
    // leaves one name in the record.
    relief.drawSucceeds = false;
    list.DrawAll(&view, true);
    EXPECT_EQ(view.painted, (std::vector<std::string>{"relief"})) << "no toolpath after a failed surface";

    relief.drawSucceeds = true;
    // Now the failure comes from a drawable that is not a surface; it stops toolpath 2 in the same
    // way.
    toolpath1.drawSucceeds = false;
    view.painted.clear();
    list.DrawAll(&view, true);
    EXPECT_EQ(view.painted, (std::vector<std::string>{"relief", "toolpath 1"}));
}

TEST(DrawableList, DestroyedDrawableLeavesWithARepaint)
{
    z3kDrawableList list;
    RecordingView view;
    list.SetView(&view);
    // Held by a smart pointer so that it can be destroyed while the list and the view still live.
    auto doomed = std::make_unique<NamedDrawable>("doomed", false);
    NamedDrawable kept("kept", false);
    list.Add(doomed.get(), false, false);
    list.Add(&kept, false, false);
    doomed.reset();
    EXPECT_EQ(list.Drawables(), (std::vector<z3kDrawable*>{&kept}));
    // Both Add calls declined a repaint, so this one comes from the destruction.
    EXPECT_EQ(view.invalidations, 1);

    // Without a view repaint requests are ignored.
    list.SetView(nullptr);
    list.Remove(&kept, true);
    kept.Redraw();
    EXPECT_EQ(view.invalidations, 1);
}

TEST(DrawableList, RedrawAsksOnlyForVisibleListedDrawables)
{
    z3kDrawableList list;
    RecordingView view;
    list.SetView(&view);
    NamedDrawable drawable("d", false);
    // Redraw on an unlisted drawable has no owner to ask and does nothing.
    drawable.Redraw();
    EXPECT_EQ(view.invalidations, 0);
    list.Add(&drawable, false, false);
    drawable.Redraw();
    EXPECT_EQ(view.invalidations, 1);
    drawable.SetVisible(false, false);
    drawable.Redraw();
    EXPECT_EQ(view.invalidations, 1);
}

TEST(DrawableList, ListDestructionReleasesItsDrawables)
{
    // Declared outside the inner block so that it outlives the list, which must clear the owner
    // link or leave it dangling.
    NamedDrawable drawable("d", false);
    {
        z3kDrawableList list;
        list.Add(&drawable, false, false);
    }
    EXPECT_EQ(drawable.GetOwner(), nullptr);
    EXPECT_FALSE(drawable.IsVisible());
}

TEST(DrawableList, MovingToAnotherListLeavesTheFirst)
{
    z3kDrawableList first, second;
    NamedDrawable drawable("d", false);
    first.Add(&drawable, false, false);
    // A drawable has one owner at a time. Being listed elsewhere is no reason to refuse it, unlike
    // being listed here already; the first list drops it instead.
    EXPECT_TRUE(second.Add(&drawable, false, false));
    EXPECT_FALSE(first.Contains(&drawable));
    EXPECT_EQ(drawable.GetOwner(), &second);
}

TEST(DrawableList, BoundsJoinTheVisibleDrawables)
{
    z3kDrawableList list;
    NamedDrawable a("a", false, geBox3({0, 0, 0}, {1, 1, 1}));
    NamedDrawable b("b", true, geBox3({-2, 3, -1}, {0, 4, 0}));
    NamedDrawable nothing("nothing", false);
    NamedDrawable hidden("hidden", false, geBox3({100, 100, 100}, {101, 101, 101}));
    geBox3 box;
    list.GetBounds(box);
    EXPECT_TRUE(box.IsEmpty());
    for (NamedDrawable* d : {&a, &b, &nothing, &hidden})
        list.Add(d, false, false);
    hidden.SetVisible(false, false);
    // The box spans a and b: x from -2 to 1, y from 0 to 4, z from -1 to 1. The hidden box at 100
    // and the empty box of the drawable without content must not widen it.
    list.GetBounds(box);
    EXPECT_EQ(box, geBox3({-2, 0, -1}, {1, 4, 1}));
}

TEST(DrawableList, HoverPickShowsTheFirstSurfaceHit)
{
    z3kDrawableList list;
    RecordingView view;
    NamedDrawable toolpath("toolpath", false), low("low", true), high("high", true);
    toolpath.pickX = 10;  // not a surface: never asked
    low.pickX = 10;
    low.pickPoint = gePoint3(1, 2, 3);
    high.pickX = 10;
    high.pickPoint = gePoint3(4, 5, 6);
    // Low is listed before high, and list order decides the hit, not height: the point with z 3 is
    // shown although the other has z 6.
    for (NamedDrawable* d : {&toolpath, &low, &high})
        list.Add(d, false, false);

    list.HoverPick(&view, 10, 0);
    EXPECT_EQ(view.readout, gePoint3(1, 2, 3));
    list.HoverPick(&view, 11, 0);
    EXPECT_FALSE(view.readout) << "nothing hit";

    low.SetVisible(false, false);
    list.HoverPick(&view, 10, 0);
    EXPECT_EQ(view.readout, gePoint3(4, 5, 6));

    // High is still visible and would be hit in column 10, so only the shading flag can explain
    // the cleared read-out.
    view.colourShaded = false;
    list.HoverPick(&view, 10, 0);
    EXPECT_FALSE(view.readout) << "without colour shading nothing is picked";

    z3kDrawableList empty;
    view.colourShaded = true;
    // Seeded with a point so that a real clear can be told from a read-out that was never touched.
    view.readout = gePoint3(0, 0, 0);
    empty.HoverPick(&view, 10, 0);
    EXPECT_FALSE(view.readout);
}

TEST(DrawableList, HoverPickWithShiftAndCtrlShowsTheReliefNormal)
{
    z3kDrawableList list;
    RecordingView view;
    ReliefSurface relief;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            relief.SetHeightAt(x, y, float(x));  // rises 1 per cell along x
    list.Add(&relief, false, false);

    list.HoverPick(&view, 0, 0);
    EXPECT_EQ(view.readout, gePoint3(3, 4, 3)) << "the hit point";

    view.shiftAndCtrl = true;
    list.HoverPick(&view, 0, 0);
    ASSERT_TRUE(view.readout);
    // Heights rise by 1 per cell along x, a slope of 45 degrees. Its upward normal is (-1, 0, 1),
    // which divided by its length, the root of 2, gives about (-0.707, 0, 0.707).
    EXPECT_NEAR(view.readout->x, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(view.readout->y, 0.0, 1e-12);
    EXPECT_NEAR(view.readout->z, std::sqrt(0.5), 1e-12);

    relief.hitX = 0;  // a border cell has no normal
    list.HoverPick(&view, 0, 0);
    EXPECT_FALSE(view.readout);

    relief.SetVisible(false, false);
    // The hit cell and the keys are put back to the values that gave a read-out above, so that
    // only invisibility can clear it now.
    relief.hitX = 3;
    view.shiftAndCtrl = false;
    list.HoverPick(&view, 0, 0);
    EXPECT_FALSE(view.readout) << "an invisible relief gives no read-out";
}

TEST(DrawableList, OneListForTheProcess)
{
    EXPECT_EQ(&z3kDrawableList::Global(), &z3kDrawableList::Global());
}
