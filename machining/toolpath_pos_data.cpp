/*
 * Keeps the clearance gaps and home position of a toolpath and moves them between memory, settings
 * and archives. One field table drives the settings, the exact comparison and the unit scaling,
 * while the archive spells out its own order. Both ways of loading end in SetUnits, so loaded
 * values come out in the application's units.
 */
#include "machining/toolpath_pos_data.h"

#include <cmath>

#include "core/profile_fields.h"
#include "core/units.h"
#include "machining/job_material.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcToolpathPosData, PersistentObject, 1)

namespace {
constexpr int32_t kPosDataVersion = 2;
constexpr double kDefaultGapMm = 5.0;
constexpr double kDefaultGapInches = 0.2;
constexpr double kHomeATolerance = 0.001;

// Every field, in the order of the settings keys. Home A is an angle, so
// not a length.
constexpr utProfileField<mcToolpathPosData> kFields[] = {
    utProfileBool("InMM", &mcToolpathPosData::unitsMm),
    utProfileLength("SafeZGap", &mcToolpathPosData::safeZGap),
    utProfileLength("StartZGap", &mcToolpathPosData::startZGap),
    utProfileLength("HomeX", &mcToolpathPosData::homeX),
    utProfileLength("HomeY", &mcToolpathPosData::homeY),
    utProfileLength("HomeZ", &mcToolpathPosData::homeZ),
    utProfileDouble("HomeA", &mcToolpathPosData::homeA),
};
}  // namespace

double mcToolpathPosData::GetSafeZ() const
{
    return mcJobMaterialBlock().HeightToZ(safeZGap);
}

double mcToolpathPosData::GetStartZ() const
{
    return mcJobMaterialBlock().HeightToZ(startZGap);
}

void mcToolpathPosData::SetUnits(bool inMM)
{
    // The flag tells which units the numbers are in, so a repeated call must not scale them twice.
    // Going from millimetres to inches, a gap of 6.0 becomes about 0.236.
    if (inMM == unitsMm)
        return;
    utScaleProfileLengths(*this, kFields, inMM ? kMmPerInchF : kInchesPerMmF);
    unitsMm = inMM;
}

void mcToolpathPosData::Validate()
{
    // The negated test also sends a NaN gap to the defaults. Home Z is left alone on this path.
    if (!(safeZGap > 0.0)) {
        safeZGap = startZGap = appIsMetric() ? kDefaultGapMm : kDefaultGapInches;
        return;
    }
    // With a gap of 6 and the surface at Z 18, a home Z of 20 is raised to 24.
    const double lowest = safeZGap + mcJobMaterialBlock().GetSurfaceZ();
    if (homeZ < lowest)
        homeZ = float(lowest);
}

bool mcToolpathPosData::IsEqual(const mcToolpathPosData& other, double tolerance) const
{
    if (unitsMm != other.unitsMm)
        return false;
    if (std::fabs(safeZGap - other.safeZGap) > tolerance || std::fabs(startZGap - other.startZGap) > tolerance)
        return false;
    if (std::fabs(homeA - other.homeA) > kHomeATolerance)
        return false;
    // At a tolerance of 0.01, an offset of 0.008 on each axis gives 0.000192 against 0.0001, so
    // the points differ though each axis alone is within it.
    const double dx = double(homeX) - double(other.homeX);
    const double dy = double(homeY) - double(other.homeY);
    const double dz = double(homeZ) - double(other.homeZ);
    return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
}

bool mcToolpathPosData::operator==(const mcToolpathPosData& other) const
{
    return utProfileFieldsEqual(*this, other, kFields);
}

void mcToolpathPosData::SaveDefaults(std::string_view section) const
{
    utSaveProfileFields(*this, kFields, section);
}

void mcToolpathPosData::LoadDefaults(std::string_view section)
{
    utLoadProfileFields(*this, kFields, section);
    SetUnits(appIsMetric());
}

void mcToolpathPosData::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kPosDataVersion << unitsMm << safeZGap << startZGap << homeX << homeY << homeZ << homeA;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kPosDataVersion)
        throwWrongVersion("mcToolData::Serialize");
    archive >> unitsMm >> safeZGap >> startZGap >> homeX >> homeY >> homeZ;
    // Version 1 data holds no home A, so the member keeps its earlier value.
    if (version >= 2)
        archive >> homeA;
    SetUnits(appIsMetric());
}
