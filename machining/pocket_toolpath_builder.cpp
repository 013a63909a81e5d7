#include "machining/pocket_toolpath_builder.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/contour_group.h"
#include "core/contour_group_list.h"
#include "core/contour_tree.h"
#include "core/entity_group.h"
#include "machining/pocket_toolpath.h"
#include "machining/tool.h"
#include "offset/geometry_progress.h"
#include "offset/voronoi_driver.h"
#include "platform/app_services.h"
#include "platform/log_sink.h"
#include "platform/progress.h"
#include "platform/string_table.h"
#include "platform/wait_cursor.h"
#include "platform/worker_threads.h"

namespace {

constexpr int kOutputOrderMode = 3;
// Regions computed between two looks at Cancel, per worker thread.
constexpr int kRegionsPerThreadAndBatch = 4;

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
    driver.Setup(region, true, appUnits(), pocket.preserveArcs, true, true, nullptr);
    if (driver.IsFailed()) {
        *failed = true;
        return nullptr;
    }
    return CreatePocketToolpath(&driver, &tool, nullptr, pocket, ramping, posData, previewGroup);
}

// What a region's diagram and clearance gave on a worker thread, kept until
// the calling thread makes its toolpath.
struct RegionClearance {
    mcPocketClearance clearance;
    std::vector<LogCapture::Report> reports;
    bool driverFailed = false;
};

// units: the job's, read by the calling thread (workers call no service).
void clearRegion(vdContourGroup* region, const mcTool& tool, const mcPocketParameterData& pocket, utUnits units,
                 RegionClearance& result)
{
    // A piece may run on the calling thread, whose engine carries the bar's
    // hook: the region runs without it, as on any other thread.
    const vdProgressHookPause pause;
    LogCapture capture;
    {
        vdVoronoiDriver driver;
        driver.Setup(region, true, units, pocket.preserveArcs, true, true, nullptr);
        if (driver.IsFailed())
            result.driverFailed = true;
        else
            result.clearance = CreatePocketClearance(&driver, tool, pocket, units);
    }
    result.reports = capture.Take();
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
        // Every region has a diagram of its own: the diagrams and clearances
        // run at once on the worker threads, in batches between which the
        // bar may cancel; the toolpaths are made here in the regions' order,
        // so the result is the one region after region gives. A region
        // whose failure or Cancel only this thread may judge is done again
        // here the serial way, which tells the user as it always did.
        const std::vector<vdContourGroup*> all(regions->GetGroups().begin(), regions->GetGroups().end());
        const utUnits units = appUnits();
        std::unique_ptr<vdProgress> bar;
        if (vdProgress::GetNestingCount() == 0)
            bar = std::make_unique<vdProgress>(appString(IDS_CALCULATING));
        std::optional<utScopedWaitCursor> waitCursor;
        if (pocket.doRaster)
            waitCursor.emplace();
        const size_t batch = size_t(std::max(1, utWorkerThreadCount() * kRegionsPerThreadAndBatch));
        std::vector<RegionClearance> results;
        for (size_t first = 0; first < all.size(); first += batch) {
            const size_t count = std::min(all.size() - first, batch);
            results.clear();
            results.resize(count);
            utParallelFor(int(count), 1, [&](int from, int to) {
                for (int k = from; k < to; ++k)
                    clearRegion(all[first + size_t(k)], tool, pocket, units, results[size_t(k)]);
            });
            for (size_t k = 0; k < count; ++k) {
                RegionClearance& result = results[k];
                if (result.driverFailed || result.clearance.outcome == mcClearanceOutcome::Undecided) {
                    if (!addRegion(all[first + k])) {
                        return stop();
                    }
                    continue;
                }
                LogCapture::Write(result.reports);
                std::unique_ptr<mcContourGroupToolpath> child;
                if (result.clearance.outcome == mcClearanceOutcome::Made) {
                    child = CreatePocketToolpathFromClearance(*result.clearance.contours, tool, pocket, ramping,
                                                              *input.posData, previewOut);
                    result.clearance.contours.reset();
                }
                if (child) {
                    composite->AddToolpath(std::move(child));
                } else if (isCancelled(input.progress)) {
                    cancelled = true;
                    return stop();
                }
            }
            if (!vdStepActiveProgress() || isCancelled(input.progress)) {
                cancelled = true;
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
