#include "machining/pocket_toolpath_builder.h"

#include "core/contour_group.h"
#include "core/contour_group_list.h"
#include "core/contour_tree.h"
#include "core/entity_group.h"
#include "machining/pocket_toolpath.h"
#include "machining/tool.h"
#include "offset/voronoi_driver.h"
#include "platform/app_services.h"
#include "platform/progress.h"

namespace {

constexpr int kOutputOrderMode = 3;

bool isCancelled(utProgressBar* progress)
{
    return progress != nullptr && progress->IsCancelled();
}

// Builds one region's child: a driver over the region and the clearance.
// failed is set when the driver could not be set up.
std::unique_ptr<mcContourGroupToolpath> buildRegion(vdContourGroup* region, const mcTool& tool,
                                                    const mcPocketParameterData& pocket, const mcRampingData& ramping,
                                                    const mcToolpathPosData& posData, vdContourGroup** previewGroup,
                                                    bool* failed)
{
    vdVoronoiDriver driver;
    driver.Setup(region, true, appIsMetric(), pocket.preserveArcs, true, true, nullptr);
    if (driver.IsFailed()) {
        *failed = true;
        return nullptr;
    }
    return CreatePocketToolpath(&driver, &tool, nullptr, pocket, ramping, posData, previewGroup);
}

}  // namespace

mcPocketBuildResult BuildPocketToolpath(const mcToolpathBuildInput& input, const mcPocketParameterData& pocket)
{
    // Ramped plunges zig-zag over the record's distance.
    mcRampingData ramping;
    if (pocket.doRamping && pocket.rampDistance > 0.0) {
        ramping.doRamping = true;
        ramping.rampType = mcRampZigZag;
        ramping.constraint = mcRampByDistance;
        ramping.distance = pocket.rampDistance;
    }
    mcPocketBuildResult built;
    if (!input.HasWork()) {
        return built;
    }
    vdContourGroup* group = input.contours;
    const mcTool& tool = *input.tool;
    vdContourTree tree(group, false, false, pocket.tolerance);
    if (tree.IsBuildFailed()) {
        return built;
    }
    std::unique_ptr<vdContourGroupList> regions = tree.CreateRegionGroupList();
    if (!regions || regions->GetCount() == 0) {
        return built;
    }
    auto composite = std::make_unique<mcCompositeToolpath>(pocket.toolpathName, tool.Clone(tool.Units()),
                                                           *input.posData, input.selection->Clone());
    // The preview pointer CreatePocketToolpath appends to; it makes a
    // group of its own only when given none.
    vdContourGroup* preview = input.previewGroup;
    vdContourGroup** previewOut = input.previewGroup != nullptr ? &preview : nullptr;
    bool cancelled = false;
    auto addRegion = [&](vdContourGroup* region) {
        bool failed = false;
        std::unique_ptr<mcContourGroupToolpath> child =
            buildRegion(region, tool, pocket, ramping, *input.posData, previewOut, &failed);
        if (failed) {
            // The diagram is computed under the bar: its Cancel fails the set-up.
            cancelled = isCancelled(input.progress);
            return false;
        }
        if (child) {
            composite->AddToolpath(std::move(child));
            return true;
        }
        if (isCancelled(input.progress)) {
            cancelled = true;
            return false;
        }
        return true;
    };
    auto stop = [&built, &cancelled] {
        built.outcome = cancelled ? mcBuildOutcome::Cancelled : mcBuildOutcome::Failed;
        return std::move(built);
    };
    if (tree.GetTopLevelCount() > 1) {
        for (vdContourGroup* region : regions->GetGroups()) {
            if (!addRegion(region)) {
                return stop();
            }
        }
        composite->OptimiseOrder(kOutputOrderMode, true, true);
    } else if (!addRegion(group)) {
        return stop();
    }
    if (composite->HasNoChildren()) {
        return built;
    }
    composite->SetVectorsFlag(input.vectorsFlag);
    WritePocketToolpathParameters("Pocket", *composite, pocket);
    built.toolpath = std::move(composite);
    built.outcome = mcBuildOutcome::Built;
    return built;
}

void WritePocketToolpathParameters(const std::string& kind, mcToolpath& toolpath, const mcPocketParameterData& pocket)
{
    toolpath.SetString("EditingDialog", kPocketEditingDialog);
    toolpath.SetString("ToolpathType", kind);
    pocket.WriteParameters(&toolpath);
}
