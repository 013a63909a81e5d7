/*
 * Supplies the shared behaviour of drawables: bounds computed on demand, and repaint requests and
 * the farewell on destruction passed to the owning list.
 */
#include "core/drawable.h"

BRANTOL_IMPLEMENT_ABSTRACT(z3kDrawable, PersistentObject)

z3kDrawable::~z3kDrawable()
{
    if (m_owner != nullptr) {
        m_owner->ForgetDrawable(this);
    }
}

void z3kDrawable::Serialize(Archive&) {}

const geBox3& z3kDrawable::GetBounds()
{
    if (m_bounds.IsEmpty()) {
        ComputeBounds();
    }
    return m_bounds;
}

void z3kDrawable::SetVisible(bool visible, bool repaint)
{
    m_visible = visible;
    if (repaint && m_owner != nullptr) {
        m_owner->InvalidateView();
    }
}

bool z3kDrawable::Pick(z3kDrawSurface*, int, int, gePoint3&, int*, int*) { return false; }

void z3kDrawable::Redraw()
{
    // IsVisible is true only with an owner set, so the pointer needs no null test.
    if (IsVisible()) {
        m_owner->InvalidateView();
    }
}
