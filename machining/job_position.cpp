/*
 * Keeps the one process-wide JobPosData in step with the settings, the application's units and the
 * design file. Repairs and records read from a design are saved to the settings at once, because
 * GetDefaultPositionData reloads from there and overwrites what is in memory.
 */
#include "machining/job_position.h"

#include "generated/string_ids.h"
#include "machining/job_material.h"
#include "platform/app_services.h"
#include "platform/archive.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {
constexpr int32_t kRecordVersion = 1;
constexpr double kDefaultGapMm = 5.0;
constexpr double kDefaultGapInches = 0.2;
}  // namespace

bool mcJobPosition::IsZZeroOnSurface()
{
    return mcJobMaterialBlock().GetZOriginMode() == mcZOriginTop;
}

double mcJobPosition::GetMaterialThickness()
{
    const mcMaterialBlock& block = mcJobMaterialBlock();
    if (block.IsEmpty())
        return 0.0;
    return block.GetBox().maxZ - block.GetBox().minZ;
}

void mcJobPosition::GetDefaultPositionData(mcToolpathPosData& positionData)
{
    JobPosData.LoadDefaults(kMaterialSection);
    // Converts the shared record itself, not just the caller's copy.
    if (JobPosData.unitsMm != appIsMetric())
        JobPosData.SetUnits(appIsMetric());
    positionData.Copy(JobPosData);
}

mcToolpathPosData mcJobPosition::GetDefaultPositionData()
{
    mcToolpathPosData positionData;
    GetDefaultPositionData(positionData);
    return positionData;
}

void mcJobPosition::ValidatePositionData()
{
    // The gap and the thickness are compared in one unit: the block's, which
    // is the application's.
    JobPosData.SetUnits(appIsMetric());
    bool changed = false;
    // Written as a negation so that a NaN gap is repaired too.
    if (!(JobPosData.safeZGap > 0.0)) {
        showPlainMessage(appString(IDS_RAPID_GAP_NOT_POSITIVE));
        JobPosData.safeZGap = JobPosData.startZGap = appIsMetric() ? kDefaultGapMm : kDefaultGapInches;
        changed = true;
    }
    // Uses the gap as repaired above. With a gap of 5 and a thickness of 18 the limit is 23 for a
    // bottom origin and 5 otherwise.
    double safeHeight = JobPosData.safeZGap;
    if (mcJobMaterialBlock().GetZOriginMode() == mcZOriginBottom)
        safeHeight += GetMaterialThickness();
    if (JobPosData.homeZ < safeHeight) {
        showPlainMessage(appString(IDS_HOME_Z_BELOW_SAFE_Z));
        JobPosData.homeZ = float(safeHeight);
        changed = true;
    }
    if (changed)
        JobPosData.SaveDefaults(kMaterialSection);
}

void mcJobPosition::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kRecordVersion << int32_t(0) << 0.0;
        JobPosData.Serialize(archive);
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != kRecordVersion)
        throwWrongVersion("ToolpathPosForm::Serialize");
    int32_t unusedInt = 0;
    double unusedDouble = 0.0;
    // Both values are dropped, but they have to be read to reach the record behind them.
    archive >> unusedInt >> unusedDouble;
    // Read into a local first, so an exception on the way leaves JobPosData unchanged.
    mcToolpathPosData read;
    read.Serialize(archive);
    JobPosData = read;
    JobPosData.SaveDefaults(kMaterialSection);
}
