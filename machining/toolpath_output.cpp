/*
 * Fills the header that describes an output run and converts feed rates for the outputs. The
 * SetFromToolpath forms feed into one another, from a whole toolpath down to plain values, so the
 * missing-tool rule sits in the one that takes everything. ConvertFeedRate takes its rate unit
 * from the header's tool, so the answer follows whichever toolpath the header now describes.
 */
#include "machining/toolpath_output.h"

#include "core/units.h"
#include "machining/job_material.h"
#include "machining/tool.h"
#include "machining/toolpath.h"

BRANTOL_IMPLEMENT_ABSTRACT(mcToolpathOutput, PersistentObject)

bool mcToolpathOutputHeader::SetFromToolpath(const std::string& name, const mcToolpathPosData& toolpathPosData,
                                             const mcToolData* tool, bool appUnitsMm,
                                             const mcMaterialBounds& jobMaterial)
{
    toolpathName = name;
    unitsMm = appUnitsMm;
    posData = toolpathPosData;
    if (tool == nullptr)
        return false;
    toolData = *tool;
    material = jobMaterial;
    return true;
}

bool mcToolpathOutputHeader::SetFromToolpath(const std::string& name, const mcToolpathPosData& toolpathPosData,
                                             const mcToolData* tool)
{
    const geBox3& box = mcJobMaterialBlock().GetBox();
    return SetFromToolpath(name, toolpathPosData, tool, appIsMetric(),
                           mcMaterialBounds{box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ});
}

bool mcToolpathOutputHeader::SetFromToolpath(const mcToolpath& toolpath)
{
    const mcTool* tool = toolpath.GetTool();
    // A toolpath without a tool passes null on, so the name, units and position data are still set
    // before the answer false.
    return SetFromToolpath(toolpath.GetName(), toolpath.GetPosData(), tool != nullptr ? &tool->Data() : nullptr);
}

bool mcToolpathOutput::Supports(int) const
{
    return false;
}

// Scales time to minutes and length to the output's unit: 20 mm/s gives 1200 mm/min, and 10 ft/min
// gives 120 inches/min or 3048 mm/min.
double mcConvertFeedRate(double rate, int32_t rateUnits, bool outputMm)
{
    switch (rateUnits) {
    case mcRateMmPerSecond:
        return outputMm ? rate * 60.0 : rate * kInchesPerMm * 60.0;
    case mcRateMmPerMinute:
        return outputMm ? rate : rate * kInchesPerMm;
    case mcRateMetresPerMinute:
        return outputMm ? rate * 1000.0 : rate * 1000.0 * kInchesPerMm;
    case mcRateInchesPerSecond:
        return outputMm ? rate * kMmPerInch * 60.0 : rate * 60.0;
    case mcRateInchesPerMinute:
        return outputMm ? rate * kMmPerInch : rate;
    case mcRateFeetPerMinute:
        return outputMm ? rate * 12.0 * kMmPerInch : rate * 12.0;
    default:
        return rate;
    }
}

double mcToolpathOutput::ConvertFeedRate(double rate) const
{
    if (m_header == nullptr)
        return rate;
    return mcConvertFeedRate(rate, m_header->toolData.rateUnits, m_outputMm);
}
