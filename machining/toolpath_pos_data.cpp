#include "machining/toolpath_pos_data.h"

#include <cmath>

#include "core/app_profile.h"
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
    if (inMM == unitsMm)
        return;
    const float factor = float(inMM ? kMmPerInch : kInchesPerMm);
    safeZGap *= factor;
    startZGap *= factor;
    homeX *= factor;
    homeY *= factor;
    homeZ *= factor;
    unitsMm = inMM;
}

void mcToolpathPosData::Validate()
{
    if (!(safeZGap > 0.0)) {
        safeZGap = startZGap = appIsMetric() ? kDefaultGapMm : kDefaultGapInches;
        return;
    }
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
    const double dx = double(homeX) - double(other.homeX);
    const double dy = double(homeY) - double(other.homeY);
    const double dz = double(homeZ) - double(other.homeZ);
    return dx * dx + dy * dy + dz * dz <= tolerance * tolerance;
}

void mcToolpathPosData::SaveDefaults(std::string_view section) const
{
    WriteAppProfileBool(section, "InMM", unitsMm);
    WriteAppProfileDouble(section, "SafeZGap", safeZGap);
    WriteAppProfileDouble(section, "StartZGap", startZGap);
    WriteAppProfileDouble(section, "HomeX", homeX);
    WriteAppProfileDouble(section, "HomeY", homeY);
    WriteAppProfileDouble(section, "HomeZ", homeZ);
    WriteAppProfileDouble(section, "HomeA", homeA);
}

void mcToolpathPosData::LoadDefaults(std::string_view section)
{
    unitsMm = GetAppProfileBool(section, "InMM", unitsMm);
    safeZGap = GetAppProfileDouble(section, "SafeZGap", safeZGap);
    startZGap = GetAppProfileDouble(section, "StartZGap", startZGap);
    homeX = float(GetAppProfileDouble(section, "HomeX", homeX));
    homeY = float(GetAppProfileDouble(section, "HomeY", homeY));
    homeZ = float(GetAppProfileDouble(section, "HomeZ", homeZ));
    homeA = float(GetAppProfileDouble(section, "HomeA", homeA));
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
    if (version >= 2)
        archive >> homeA;
    SetUnits(appIsMetric());
}
