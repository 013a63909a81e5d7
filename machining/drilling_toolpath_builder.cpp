/*
 * Collects a hole at each usable centroid of the selected contours, makes one toolpath from them,
 * puts it in order and stores the drilling record in its parameters. The result starts as Failed
 * and turns to Built only in the last step, so an early return reports failure but keeps the holes
 * and start Z found by then. Ordering runs on the complete toolpath, before its GUID and
 * parameters are set.
 */
#include "machining/drilling_toolpath_builder.h"

#include <cfloat>
#include <cmath>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "machining/job_material.h"
#include "machining/tool.h"
#include "machining/toolpath_orderer.h"
#include "platform/app_services.h"

namespace {

constexpr int kOutputOrderMode = 3;

}  // namespace

mcDrillingBuildResult BuildDrillingToolpath(const mcToolpathBuildInput& input, const mcDrillingParameterData& drilling)
{
    mcDrillingBuildResult built;
    if (!input.HasWork()) {
        return built;
    }
    vdContourGroup* group = input.contours;
    const mcTool& tool = *input.tool;
    const utUnits units = appUnits();
    const mcMaterialBlock& block = mcJobMaterialBlock();
    const double startDepth = std::fabs(drilling.startDepth);
    // Both depths go down from the top: a start depth of 2 with a cut depth of 10 puts the bottom
    // at HeightToZ(-12) and the first peck at HeightToZ(-2).
    const double bottomZ = block.HeightToZ(-std::fabs(drilling.cutDepth + drilling.startDepth));
    const double peckStep = drilling.peckDrill ? double(tool.GetStepdownInUnits(units)) : kSinglePlungeStep;
    for (vdContour* contour : group->GetContours()) {
        const gePoint2 centre = contour->GetCentroid();
        // DBL_MAX in either coordinate marks a contour without a centroid; it is skipped and the
        // others are still drilled.
        if (centre.x != DBL_MAX && centre.y != DBL_MAX) {
            built.holes.push_back({centre.x, centre.y, bottomZ});
        }
    }
    if (built.holes.empty()) {
        built.noHoles = true;
        return built;
    }
    // The start depth is measured down from the top, as in every other
    // toolpath: pecks begin there and retract the gap above it.
    built.startZ = block.HeightToZ(-startDepth);
    const double retractZ = built.startZ + std::fabs(drilling.retractGap);
    auto toolpath = std::make_unique<mcDrillingToolpath>(drilling.toolpathName, tool.Clone(tool.Units()), built.holes,
                                                         *input.posData, built.startZ, peckStep, retractZ,
                                                         input.selection->Clone());
    if (toolpath->IsEmpty()) {
        return built;
    }
    {
        // The inner block ends the orderer's life before the toolpath it was built on is moved
        // into the result.
        mcTPO_Orderer orderer(*toolpath, kOutputOrderMode);
        if (orderer.IsReady() && orderer.GetSegmentCount() > 0) {
            orderer.OptimiseToolpathOrder(*toolpath);
        }
    }
    toolpath->SetVectorsFlag(input.vectorsFlag);
    WriteDrillingToolpathParameters("Drill", *toolpath, drilling);
    // A nil GUID leaves the toolpath the id it already has.
    if (!drilling.toolpathId.isNil()) {
        toolpath->SetId(drilling.toolpathId);
    }
    built.toolpath = std::move(toolpath);
    built.outcome = mcBuildOutcome::Built;
    return built;
}

void WriteDrillingToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                     const mcDrillingParameterData& drilling)
{
    toolpath.SetString("EditingDialog", kDrillingEditingDialog);
    toolpath.SetString("ToolpathType", kind);
    drilling.WriteParameters(&toolpath);
}
