/*
 * The block is held as a box plus two origin modes, and the datum point and surface height are
 * worked out from them on request instead of being stored. Set turns a datum and a size into the
 * box, and GetXYOrigin reverses that step. Changing the thickness, Z mode or units goes back
 * through the same Z range calculation, so that box and modes stay in step. Loading from settings
 * or an archive takes the six box coordinates as they were stored.
 */
#include "machining/material_block.h"

#include <cfloat>

#include "core/app_profile.h"
#include "core/units.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcMaterialBlock, PersistentObject, 1)

namespace {
// Serialize reads any version up to this one, so a new field belongs at the end of the data, under
// a raised number and a version test.
constexpr int32_t kMaterialBlockVersion = 5;
}  // namespace

gePoint2 mcMaterialBlock::GetXYOrigin() const
{
    // An empty box has no corner to measure from, so callers must test for this marker before
    // doing arithmetic with the point.
    if (m_box.IsEmpty())
        return {DBL_MAX, DBL_MAX};
    const double x = m_box.minX;
    const double y = m_box.minY;
    const double width = GetWidth();
    const double height = GetHeight();
    switch (m_xyOrigin) {
    case mcXYOriginBottomRight: return {x + width, y};
    case mcXYOriginTopRight: return {x + width, y + height};
    case mcXYOriginTopLeft: return {x, y + height};
    case mcXYOriginCentre: return {x + width * 0.5, y + height * 0.5};
    // Bottom left and any mode outside the table share this case; Set treats them alike, so the
    // datum still comes back as it was given.
    default: return {x, y};
    }
}

// Worked out from mode and thickness, not read from the box. For a thickness of 18 it gives 0, 9
// or 18, the same value zRange returns as maxZ.
double mcMaterialBlock::GetSurfaceZ() const
{
    switch (m_zOrigin) {
    case mcZOriginMiddle: return GetThickness() * 0.5;
    case mcZOriginBottom: return GetThickness();
    default: return 0.0;
    }
}

void mcMaterialBlock::zRange(double thickness, double& minZ, double& maxZ) const
{
    switch (m_zOrigin) {
    case mcZOriginMiddle:
        minZ = -thickness * 0.5;
        maxZ = thickness * 0.5;
        break;
    case mcZOriginBottom:
        minZ = 0.0;
        maxZ = thickness;
        break;
    default:
        minZ = -thickness;
        maxZ = 0.0;
        break;
    }
}

bool mcMaterialBlock::Set(bool inMM, double width, double height, double thickness, int32_t xyOrigin,
                          const gePoint2& datum, int32_t zOrigin)
{
    // Written as a negated test so that NaN, which fails every comparison, is refused too.
    if (!(width > 0.0 && height > 0.0 && thickness > 0.0))
        return false;
    m_inMM = inMM;
    m_xyOrigin = xyOrigin;
    m_zOrigin = zOrigin;
    // Moves from the datum to the lower left corner. A centre datum of (0, 0) on a 600 x 400 block
    // gives the corner (-300, -200).
    double x = datum.x;
    double y = datum.y;
    switch (xyOrigin) {
    case mcXYOriginBottomRight: x -= width; break;
    case mcXYOriginTopRight:
        x -= width;
        y -= height;
        break;
    case mcXYOriginTopLeft: y -= height; break;
    case mcXYOriginCentre:
        x -= width * 0.5;
        y -= height * 0.5;
        break;
    default: break;
    }
    double minZ = 0.0;
    double maxZ = 0.0;
    zRange(thickness, minZ, maxZ);
    m_box = geBox3(gePoint3(x, y, minZ), gePoint3(x + width, y + height, maxZ));
    return true;
}

bool mcMaterialBlock::SetThickness(double thickness)
{
    // The negated comparison also refuses NaN.
    if (!(thickness > 0.0) || m_box.IsEmpty())
        return false;
    double minZ = 0.0;
    double maxZ = 0.0;
    zRange(thickness, minZ, maxZ);
    m_box.minZ = minZ;
    m_box.maxZ = maxZ;
    return true;
}

void mcMaterialBlock::SetZOrigin(int32_t zOrigin)
{
    if (zOrigin == m_zOrigin)
        return;
    // The mode must be stored before SetThickness runs, because zRange reads it. With an empty box
    // SetThickness refuses and the mode alone changes.
    m_zOrigin = zOrigin;
    SetThickness(GetThickness());
}

void mcMaterialBlock::SetUnits(bool inMM, bool convert)
{
    if (inMM == m_inMM)
        return;
    // Without conversion the numbers stay and their meaning changes: a width of 100 mm becomes 100
    // inches.
    if (!convert || m_box.IsEmpty()) {
        m_inMM = inMM;
        return;
    }
    // Everything is scaled into locals first, since Set replaces the box these values come from.
    const double factor = inMM ? kMmPerInch : kInchesPerMm;
    const double width = GetWidth() * factor;
    const double height = GetHeight() * factor;
    const double thickness = GetThickness() * factor;
    const double x = m_box.minX * factor;
    const double y = m_box.minY * factor;
    // Set expects a datum, not a corner, so the datum is rebuilt from the scaled corner. A 254 mm
    // wide block with its corner at 0 and a centre datum becomes 10 inches wide, the datum moves
    // to 5, and Set arrives at corner 0 again.
    gePoint2 datum{x, y};
    switch (m_xyOrigin) {
    case mcXYOriginBottomRight: datum = {x + width, y}; break;
    case mcXYOriginTopRight: datum = {x + width, y + height}; break;
    case mcXYOriginTopLeft: datum = {x, y + height}; break;
    case mcXYOriginCentre: datum = {x + width * 0.5, y + height * 0.5}; break;
    default: break;
    }
    if (!Set(inMM, width, height, thickness, m_xyOrigin, datum, m_zOrigin))
        m_inMM = inMM;  // a flat block cannot be rebuilt; the units still change
}

void mcMaterialBlock::SaveDefaults(std::string_view section) const
{
    // Values saved earlier in the section are left in place.
    if (m_box.IsEmpty())
        return;
    WriteAppProfileBool(section, "InMM", m_inMM);
    WriteAppProfileInt(section, "ZOrigin", m_zOrigin);
    WriteAppProfileInt(section, "XYOrigin", m_xyOrigin);
    WriteAppProfileDouble(section, "MinX", m_box.minX);
    WriteAppProfileDouble(section, "MinY", m_box.minY);
    WriteAppProfileDouble(section, "MinZ", m_box.minZ);
    WriteAppProfileDouble(section, "MaxX", m_box.maxX);
    WriteAppProfileDouble(section, "MaxY", m_box.maxY);
    WriteAppProfileDouble(section, "MaxZ", m_box.maxZ);
}

void mcMaterialBlock::LoadDefaults(std::string_view section)
{
    // Units are read first because the default sizes below depend on them.
    m_inMM = GetAppProfileBool(section, "InMM", m_inMM);
    // The newer key wins over the older yes/no key; with neither present the current mode is kept.
    // The XY mode follows the same pattern.
    if (AppProfileIntExists(section, "ZOrigin"))
        m_zOrigin = GetAppProfileInt(section, "ZOrigin", m_zOrigin);
    else if (AppProfileIntExists(section, "ZOriginOnSurface"))
        m_zOrigin = GetAppProfileBool(section, "ZOriginOnSurface", true) ? mcZOriginTop : mcZOriginBottom;
    if (AppProfileIntExists(section, "XYOrigin"))
        m_xyOrigin = GetAppProfileInt(section, "XYOrigin", m_xyOrigin);
    else if (AppProfileIntExists(section, "XYOriginInBlc"))
        m_xyOrigin = GetAppProfileBool(section, "XYOriginInBlc", true) ? mcXYOriginBottomLeft : mcXYOriginCentre;
    // Each coordinate has its own default, so one missing key does not discard the others.
    const double minX = GetAppProfileDouble(section, "MinX", 0.0);
    const double minY = GetAppProfileDouble(section, "MinY", 0.0);
    const double minZ = GetAppProfileDouble(section, "MinZ", 0.0);
    const double maxX = GetAppProfileDouble(section, "MaxX", m_inMM ? 250.0 : 10.0);
    const double maxY = GetAppProfileDouble(section, "MaxY", m_inMM ? 250.0 : 10.0);
    const double maxZ = GetAppProfileDouble(section, "MaxZ", m_inMM ? 10.0 : 0.5);
    m_box = geBox3(gePoint3(minX, minY, minZ), gePoint3(maxX, maxY, maxZ));
}

void mcMaterialBlock::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        // The Z-on-top byte cannot express the middle mode and stores it as false; the full Z mode
        // at the end of the record carries the exact value.
        archive << kMaterialBlockVersion << m_inMM << bool(m_zOrigin == mcZOriginTop) << m_box.minX << m_box.minY
                << m_box.minZ << m_box.maxX << m_box.maxY << m_box.maxZ << m_xyOrigin << m_zOrigin;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kMaterialBlockVersion)
        throwWrongVersion("mcMaterialBlock::Serialize");
    bool zOnTop = true;
    double minX = 0, minY = 0, minZ = 0, maxX = 0, maxY = 0, maxZ = 0;
    archive >> m_inMM >> zOnTop >> minX >> minY >> minZ >> maxX >> maxY >> maxZ;
    // A provisional value: versions below 5 have nothing better, while version 5 overwrites it
    // with the full mode below.
    m_zOrigin = zOnTop ? mcZOriginTop : mcZOriginBottom;
    // These versions hold a single byte for bottom left or centre, and later ones an int32 mode.
    // The byte has to be consumed here or the reads after it would be out of step.
    if (version == 2 || version == 3) {
        bool bottomLeft = true;
        archive >> bottomLeft;
        m_xyOrigin = bottomLeft ? mcXYOriginBottomLeft : mcXYOriginCentre;
    } else if (version >= 4) {
        archive >> m_xyOrigin;
    }
    if (version >= 5)
        archive >> m_zOrigin;
    m_box = geBox3(gePoint3(minX, minY, minZ), gePoint3(maxX, maxY, maxZ));
}
