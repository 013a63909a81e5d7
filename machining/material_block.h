#pragma once
// The block of material of a job: its units, its extent as a 3D box, where
// the XY datum (the machine's X and Y zero) sits on it and where Z zero sits
// (top face, middle or bottom face). An empty box means that no material is
// set up. The job's block is the source of the application's units flag
// (machining/job_material.h).

#include <cstdint>
#include <string_view>

#include "core/box3.h"
#include "core/point2.h"
#include "platform/persistent.h"

// Where the XY datum sits on the block.
enum mcXYOrigin : int32_t {
    mcXYOriginBottomLeft = 0,   // (min X, min Y)
    mcXYOriginBottomRight = 1,  // (max X, min Y)
    mcXYOriginTopRight = 2,     // (max X, max Y)
    mcXYOriginTopLeft = 3,      // (min X, max Y)
    mcXYOriginCentre = 4,
};

// Where Z zero sits; for a thickness T the box's Z range is -T..0, -T/2..T/2
// or 0..T. A mode outside the table is treated as the top face.
enum mcZOrigin : int32_t {
    mcZOriginTop = 0,
    mcZOriginMiddle = 1,
    mcZOriginBottom = 2,
};

class mcMaterialBlock : public PersistentObject {
    BRANTOL_DECLARE_PERSISTENT(mcMaterialBlock)

public:
    // Empty box, millimetres (as the application starts), both modes 0.
    mcMaterialBlock() = default;
    mcMaterialBlock(const mcMaterialBlock&) = default;
    mcMaterialBlock& operator=(const mcMaterialBlock&) = default;

    bool InMM() const { return m_inMM; }
    const geBox3& GetBox() const { return m_box; }
    int32_t GetXYOriginMode() const { return m_xyOrigin; }
    int32_t GetZOriginMode() const { return m_zOrigin; }

    // Copies units, box and both modes.
    void Copy(const mcMaterialBlock& other) { *this = other; }
    // No material.
    void ResetBox() { m_box.Reset(); }
    bool IsEmpty() const { return m_box.IsEmpty(); }

    // The box's lower corner (unset when empty) and its extents (0 when empty).
    gePoint3 GetMinPoint() const { return {m_box.minX, m_box.minY, m_box.minZ}; }
    double GetWidth() const { return m_box.Width(); }
    double GetHeight() const { return m_box.Height(); }
    double GetThickness() const { return m_box.Depth(); }

    // The datum point of the current XY mode; both coordinates DBL_MAX when
    // the box is empty.
    gePoint2 GetXYOrigin() const;
    // Z of the top face: 0, T/2 or T by the Z mode.
    double GetSurfaceZ() const;
    // Z of a height above the top face, and of a depth below it.
    double HeightToZ(double height) const { return height + GetSurfaceZ(); }
    double DepthToZ(double depth) const { return HeightToZ(-depth); }

    // Rebuilds the block from its units, size, XY mode and the datum point on
    // it, and Z mode. False, changing nothing, unless width, height and
    // thickness are all above 0.
    bool Set(bool inMM, double width, double height, double thickness, int32_t xyOrigin, const gePoint2& datum,
             int32_t zOrigin);
    // Keeps the X and Y extent and rebuilds the Z range for the thickness.
    // False when the thickness is not above 0 or the box is empty.
    bool SetThickness(double thickness);
    // Moves the block in Z so that Z zero sits where the mode says, keeping
    // its thickness.
    void SetZOrigin(int32_t zOrigin);
    // Changes the units; with convert and a box, every length is scaled by
    // 25.4 or 0.03937007874 and the block rebuilt in the new units.
    void SetUnits(bool inMM, bool convert);

    // "InMM", "ZOrigin", "XYOrigin", "MinX" ... "MaxZ" in a settings section;
    // nothing is written for an empty box.
    void SaveDefaults(std::string_view section) const;
    // Reads them back (older keys "ZOriginOnSurface" and "XYOriginInBlc"
    // too); a missing box gives 250 x 250 x 10 mm or 10 x 10 x 0.5 inches.
    void LoadDefaults(std::string_view section);

    // Version 5: int32 version, byte InMM, byte Z-on-top, six doubles (min
    // X, Y, Z, max X, Y, Z), int32 XY mode, int32 Z mode. Versions 1 to 4
    // are read.
    void Serialize(Archive& archive) override;

    bool operator==(const mcMaterialBlock& other) const
    {
        return m_inMM == other.m_inMM && m_box == other.m_box && m_xyOrigin == other.m_xyOrigin &&
               m_zOrigin == other.m_zOrigin;
    }

private:
    // The Z range of the mode for a thickness.
    void zRange(double thickness, double& minZ, double& maxZ) const;

    bool m_inMM = true;
    geBox3 m_box;
    int32_t m_xyOrigin = mcXYOriginBottomLeft;
    int32_t m_zOrigin = mcZOriginTop;
};
