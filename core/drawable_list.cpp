/*
 * Keeps the drawables in paint order and connects them to the view without owning their memory.
 * Add and Remove keep the list and each drawable's owner pointer in step; through that pointer a
 * drawable asks for repaints and takes itself out when destroyed. Painting, the total bounds and
 * hover picking all walk the same list and skip invisible drawables.
 */
#include "core/drawable_list.h"

#include <algorithm>

#include "core/relief.h"

z3kDrawableList::~z3kDrawableList()
{
    // Drawables may outlive the list; without this their destructors would call into a destroyed
    // owner.
    for (z3kDrawable* drawable : m_drawables)
        drawable->SetOwner(nullptr);
}

z3kDrawableList& z3kDrawableList::Global()
{
    static z3kDrawableList list;
    return list;
}

bool z3kDrawableList::Contains(const z3kDrawable* drawable) const
{
    return std::find(m_drawables.begin(), m_drawables.end(), drawable) != m_drawables.end();
}

bool z3kDrawableList::Add(z3kDrawable* drawable, bool repaint, bool atHead)
{
    if (!drawable || Contains(drawable))
        return false;
    // A drawable belongs to one list at a time.
    if (z3kDrawableOwner* previous = drawable->GetOwner())
        previous->ForgetDrawable(drawable);
    if (atHead)
        m_drawables.insert(m_drawables.begin(), drawable);
    else
        m_drawables.push_back(drawable);
    // Must follow the release from the previous owner, because Remove resets the owner pointer to
    // null.
    drawable->SetOwner(this);
    if (repaint)
        InvalidateView();
    return true;
}

bool z3kDrawableList::Remove(z3kDrawable* drawable, bool repaint)
{
    const auto found = std::find(m_drawables.begin(), m_drawables.end(), drawable);
    if (found == m_drawables.end())
        return false;
    m_drawables.erase(found);
    drawable->SetOwner(nullptr);
    if (repaint)
        InvalidateView();
    return true;
}

// Reached from the drawable's destructor, when its derived part is already gone, so Remove may use
// the pointer and the owner field but must not call the derived class's overrides.
void z3kDrawableList::ForgetDrawable(z3kDrawable* drawable) { Remove(drawable, true); }

void z3kDrawableList::InvalidateView()
{
    if (m_view)
        m_view->Invalidate();
}

void z3kDrawableList::DrawAll(z3kDrawableView* view, bool drawSurfaces)
{
    // A copy: a drawable's Draw must not disturb the walk if it changes the list.
    const std::vector<z3kDrawable*> drawables = m_drawables;
    if (drawSurfaces) {
        for (z3kDrawable* drawable : drawables)
            if (drawable->IsVisible() && drawable->IsSurface() && !drawable->Draw(view))
                return;
    }
    for (z3kDrawable* drawable : drawables)
        if (drawable->IsVisible() && !drawable->IsSurface() && !drawable->Draw(view))
            return;
}

void z3kDrawableList::GetBounds(geBox3& box) const
{
    box.Reset();
    for (z3kDrawable* drawable : m_drawables) {
        if (!drawable->IsVisible())
            continue;
        // May call ComputeBounds, so this const method can still update the drawables' cached
        // bounds.
        const geBox3& bounds = drawable->GetBounds();
        if (!bounds.IsEmpty())
            box.Extend(bounds);
    }
}

void z3kDrawableList::HoverPick(z3kDrawableView* view, int x, int y)
{
    if (!view)
        return;
    if (!view->IsColourShaded() || m_drawables.empty()) {
        view->ClearStatusPoint();
        return;
    }
    // List order decides, not depth: the first visible surface that reports a hit supplies the
    // read-out and ends the search.
    for (z3kDrawable* drawable : m_drawables) {
        if (!drawable->IsVisible() || !drawable->IsSurface())
            continue;
        gePoint3 point;
        int cellX = 0;
        int cellY = 0;
        if (!drawable->Pick(view, x, y, point, &cellX, &cellY))
            continue;
        // The only surface that is also a height grid is the drawable relief.
        const auto* relief = dynamic_cast<const rlfRelief*>(drawable);
        if (relief && view->IsShiftAndCtrlHeld()) {
            gePoint3 normal;
            // The cell indices come from the successful Pick above. When no normal can be computed
            // the read-out is cleared, so a stale value does not remain.
            if (relief->ComputeNormal(cellX, cellY, normal, true))
                view->ShowStatusPoint(normal);
            else
                view->ClearStatusPoint();
        } else {
            view->ShowStatusPoint(point);
        }
        return;
    }
    view->ClearStatusPoint();
}
