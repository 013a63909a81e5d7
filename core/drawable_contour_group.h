#pragma once
// A contour group shown in the 3D view as polylines at one height.

#include <cstdint>

#include "core/contour_group.h"
#include "core/drawable.h"

class vdDrawableContourGroup : public z3kDrawable {
    BRANTOL_DECLARE_PERSISTENT(vdDrawableContourGroup)

public:
    // Dynamic creation: no group, tolerance 0, z 0, colour 0.
    vdDrawableContourGroup() = default;
    // Takes ownership of the group. The tolerance is in millimetres; z is the
    // drawing height in model units; colour a Windows colour reference.
    vdDrawableContourGroup(vdContourGroup* group, double toleranceMm, double z, int32_t colour)
        : m_group(group), m_toleranceMm(toleranceMm), m_z(z), m_colour(colour)
    {
    }
    ~vdDrawableContourGroup() override;

    // Record: int32 version 1, the group as an object, double tolerance,
    // double z, int32 colour.
    void Serialize(Archive& archive) override;

    // Flattens every contour (at the tolerance converted to the job's units)
    // and draws it as one polyline at height z in the colour. False for a null view.
    bool Draw(z3kDrawSurface* view) override;
    // The group's bounds at height z - 0.0001; left alone for empty bounds.
    void ComputeBounds() override;

    vdContourGroup* GetGroup() const { return m_group; }
    double GetToleranceMm() const { return m_toleranceMm; }
    double GetZ() const { return m_z; }
    int32_t GetColour() const { return m_colour; }

private:
    vdContourGroup* m_group = nullptr;
    double m_toleranceMm = 0.0;
    double m_z = 0.0;
    int32_t m_colour = 0;
};
