/*
 * Plans the passes of a toolpath and stores them in an archive. The planner sets the start offset
 * and appends depths measured without it; GetDepth adds the offset when a depth is read. The
 * overload for a parameter record copies the deciding fields into the settings and runs the same
 * planner, so both give equal passes for equal input.
 */
#include "machining/toolpath_depths.h"

#include <algorithm>
#include <cstdint>

#include "machining/tool.h"
#include "machining/toolpath_parameters.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcToolpathDepths, PersistentObject, 1)

namespace {

constexpr int32_t kDepthsVersion = 2;
// A diamond drag tool scratches at full depth in one pass.
constexpr float kDiamondDragPassDepth = 9999.99f;
// A last partial pass is added only when the rest is more than this share of a pass.
constexpr double kExtraPassShare = 0.1;
// A cut depth that would need more passes than this is planned with this
// many; the ratio would otherwise overflow the pass count.
constexpr double kMaxPassCount = 100000.0;

}  // namespace

void mcToolpathDepths::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << kDepthsVersion;
        archive << int32_t(m_depths.size());
        for (double depth : m_depths)
            archive << depth;
        archive << m_startOffset;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kDepthsVersion)
        throwWrongVersion("mcToolpathDepths::Serialize");
    int32_t count = 0;
    archive >> count;
    if (count < 0)
        throw ArchiveError("mcToolpathDepths::Serialize - bad depth count");
    // Checked before the vector is sized, so a corrupt count fails here and does not cause a huge
    // allocation.
    archive.RequireAvailable(uint64_t(count) * sizeof(double));
    // Read into a local list first: if the archive throws midway, m_depths keeps its old content.
    std::vector<double> depths(static_cast<size_t>(count));
    for (double& depth : depths)
        archive >> depth;
    m_depths = std::move(depths);
    // A version 1 record has no offset, and the member then keeps the value it had before the
    // call.
    if (version >= 2)
        archive >> m_startOffset;
}

void BuildPassDepths(mcToolpathDepths& depths, const mcPassDepthSettings& settings, const mcTool& tool, utUnits units)
{
    float passDepth = tool.GetStepdownInUnits(units);
    if (tool.GetType() == mcToolDiamondDrag)
        passDepth = kDiamondDragPassDepth;
    else if (!(passDepth > 0.0f))
        return;
    depths.SetStartOffset(settings.startDepth);

    const double cutDepth = settings.cutDepth;
    if (settings.doEngraving && settings.useNoseCone) {
        const int passes = std::max(1, settings.numNoseConePasses);
        // The step is limited by the cut depth so that no pass lies above the surface. Cut depth
        // 10, cone depth 6 and 3 passes give a step of 2 and depths 6, 8, 10.
        const double step = std::min(cutDepth, settings.noseConeDepth) / passes;
        for (int i = passes - 1; i >= 1; --i)
            depths.AddDepth(cutDepth - i * step);
        depths.AddDepth(cutDepth);
        return;
    }
    const double pass = passDepth;
    // The ratio is clamped before the cast, as converting a double that is out of int's range is
    // undefined. With a pass of 3, a cut of 10 gives 3 and leaves 1, more than 0.3, so 4 passes at
    // 2.5, 5, 7.5 and 10; a cut of 9.2 leaves 0.2 and stays at 3.
    int count = static_cast<int>(std::clamp(cutDepth / pass, 0.0, kMaxPassCount));
    if (cutDepth - pass * count > kExtraPassShare * pass)
        ++count;
    // A cut depth of 0 still gets one pass, and the divisor below is never 0.
    count = std::max(count, 1);
    for (int i = 1; i < count; ++i)
        depths.AddDepth(cutDepth * i / count);
    // Added as given, not computed, so the last pass lies exactly at the cut depth.
    depths.AddDepth(cutDepth);
}

void BuildPassDepths(mcToolpathDepths& depths, const mcToolpathParameterData& parameters, const mcTool& tool,
                     utUnits units)
{
    mcPassDepthSettings settings;
    settings.startDepth = parameters.startDepth;
    settings.cutDepth = parameters.cutDepth;
    settings.doEngraving = parameters.doEngraving;
    settings.useNoseCone = parameters.useNoseCone;
    settings.numNoseConePasses = parameters.numNoseConePasses;
    settings.noseConeDepth = parameters.noseConeDepth;
    BuildPassDepths(depths, settings, tool, units);
}
