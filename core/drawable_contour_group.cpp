/*
 * Draws an owned contour group as flat polylines and stores it in an archive. Draw flattens the
 * contours afresh on each call, while the bounds are cached by the base class and must be
 * invalidated whenever the group or height changes.
 */
#include "core/drawable_contour_group.h"

#include <memory>
#include <vector>

#include "core/units.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdDrawableContourGroup, z3kDrawable, 1)

namespace {

// The drawn height sits this far below z so the lines stay in front of a
// surface at z.
constexpr double kBoundsBelowZ = 0.0001;

}  // namespace

vdDrawableContourGroup::~vdDrawableContourGroup()
{
    delete m_group;
}

void vdDrawableContourGroup::Serialize(Archive& archive)
{
    z3kDrawable::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t(1);
        archive.WriteObject(m_group);
        archive << m_toleranceMm << m_z << m_colour;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > 1) {
        // The reader names the group class.
        throwWrongVersion("vdContourGroup::Serialize");
    }
    // Held separately until all fields are read, so if a read throws, the new group is freed and
    // m_group still points to the old one.
    std::unique_ptr<vdContourGroup> group(archive.ReadOwnedObjectAs<vdContourGroup>());
    archive >> m_toleranceMm >> m_z >> m_colour;
    delete m_group;
    m_group = group.release();
    InvalidateBounds();
}

bool vdDrawableContourGroup::Draw(z3kDrawSurface* view)
{
    if (view == nullptr) {
        return false;
    }
    const double tolerance = MaterialBlockInMM() ? m_toleranceMm : m_toleranceMm * kInchesPerMm;
    view->SetOverlayPenColor(static_cast<uint32_t>(m_colour));
    if (m_group == nullptr) {
        return true;
    }
    std::vector<gePoint2> points;
    for (vdContour* contour : m_group->GetContours()) {
        points.clear();
        int count = contour->Flatten(points, tolerance);
        // DrawPolyline takes a count of 0 or less as "all points", so such counts must not reach
        // it.
        if (count >= 1) {
            view->DrawPolyline(points, m_z, count);
        }
    }
    return true;
}

void vdDrawableContourGroup::ComputeBounds()
{
    if (m_group == nullptr) {
        return;
    }
    geBox2 box;
    m_group->ExtendBounds(box);
    if (box.IsEmpty()) {
        return;
    }
    // Only the bounds are lowered; Draw uses m_z itself. A z of 5 gives flat bounds at 4.9999.
    const double z = m_z - kBoundsBelowZ;
    m_bounds = geBox3(gePoint3(box.minX, box.minY, z), gePoint3(box.maxX, box.maxY, z));
}
