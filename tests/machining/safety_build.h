#pragma once
// What the toolpath safety tests and the safety fuzz target share: the jobs'
// kinds and tools, the judge's tolerance, and the building of a job's
// toolpath on a 200 x 200 x 20 block with the program's builders.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "core/arc_span.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "exact_drawing.h"
#include "machining/drilling_toolpath_builder.h"
#include "machining/job_material.h"
#include "machining/pocket_toolpath_builder.h"
#include "machining/profile_toolpath_builder.h"
#include "machining/tool_shapes.h"
#include "support/tool_builders.h"
#include "toolpath_fixtures.h"

namespace toolpath_safety {

// The contour tolerance: no cut may enter the material by more.
constexpr double kContourToleranceMm = 0.01;
// The block holds coordinates as floats: a cut on the limit may read this
// much beyond it.
constexpr double kFloatSlackMm = 1e-4;
constexpr double kCutDepthMm = 6.0;

enum class Kind { ProfileOutside, ProfileInside, ProfileOn, PocketOffset, PocketRaster, Drilling };

struct Job {
    std::string name;
    std::function<std::unique_ptr<vdContourGroup>()> drawing;
    Kind kind;
    std::function<std::unique_ptr<mcTool>()> tool;
    bool tabs = false;
    bool tabs3d = false;
    bool ramps = false;
    // The part when it is not the drawing itself.
    std::function<std::unique_ptr<vdContourGroup>()> part = nullptr;
};

inline void PrintTo(const Job& job, std::ostream* os)
{
    *os << job.name;
}

inline std::unique_ptr<mcTool> endMill6() { return testtool::endMill(6.0, true, "6 mm end mill"); }
inline std::unique_ptr<mcTool> endMill2() { return testtool::endMill(2.0, true, "2 mm end mill"); }
inline std::unique_ptr<mcTool> vBit90() { return std::make_unique<mcVBitTool>(90.0, testtool::cuttingData(12.0, true)); }

inline exact::Material materialOf(Kind kind)
{
    switch (kind) {
    case Kind::ProfileOutside: return exact::Material::Inside;
    case Kind::ProfileOn: return exact::Material::Line;
    default: return exact::Material::Outside;
    }
}

// Tabs where the drawn contours' arcs have their middles, else at the middle
// of the first span.
inline mcProfileTabSource tabsOn(const vdContourGroup& drawing)
{
    mcProfileTabSource source;
    source.selectionHasTabs = true;
    for (const vdContour* contour : drawing.GetContours()) {
        mcContourTabs tabs{contour->GetGuid(), {}};
        for (const vdSpan* span : contour->GetSpans()) {
            if (const auto* arc = dynamic_cast<const vdArcSpan*>(span); arc != nullptr && arc->bulge != 0.0)
                tabs.points.push_back(arc->GetMidPoint().XY());
        }
        if (tabs.points.empty() && !contour->GetSpans().empty()) {
            const vdSpan* first = contour->GetSpans().front();
            tabs.points.push_back((first->start.XY() + first->end.XY()) * 0.5);
        }
        source.contours.push_back(tabs);
    }
    return source;
}

// Builds the job's toolpath on a 200 x 200 x 20 block, Z zero on top.
class SafetyBuild {
public:
    SafetyBuild() { m_job.block().Set(true, 200, 200, 20, 0, {0, 0}, mcZOriginTop); }

    std::unique_ptr<mcToolpath> Build(const Job& job, vdContourGroup& contours, const mcTool& tool)
    {
        mcToolpathBuildInput in;
        in.contours = &contours;
        in.selection = &m_selection;
        in.vectorsFlag = true;
        in.tool = &tool;
        in.posData = &m_pos;
        switch (job.kind) {
        case Kind::ProfileOutside:
        case Kind::ProfileInside:
        case Kind::ProfileOn: {
            mcProfileParameterData profile;
            profile.toolpathName = job.name;
            profile.profileType = job.kind == Kind::ProfileOutside  ? mcProfileOutside
                                  : job.kind == Kind::ProfileInside ? mcProfileInside
                                                                    : mcProfileOnLine;
            profile.cutDepth = tool.GetType() == mcToolVBit ? 3.0 : kCutDepthMm;
            profile.useTabs = job.tabs;
            profile.tabs3d = job.tabs3d;
            profile.tabLength = 8.0;
            profile.tabThickness = 2.0;
            mcRampingData ramping;
            ramping.doRamping = job.ramps;
            ramping.distance = 20.0;
            const mcProfileTabSource tabs = job.tabs ? tabsOn(contours) : mcProfileTabSource{};
            mcProfileBuildResult built =
                BuildProfileToolpath(in, profile, mcTabsData(), ramping, mcLeadData(), tabs);
            return std::move(built.toolpath);
        }
        case Kind::PocketOffset:
        case Kind::PocketRaster: {
            mcPocketParameterData pocket;
            pocket.toolpathName = job.name;
            pocket.cutDepth = kCutDepthMm;
            pocket.doRaster = job.kind == Kind::PocketRaster;
            pocket.rasterAngleDeg = 30.0;
            mcPocketBuildResult built = BuildPocketToolpath(in, pocket);
            return std::move(built.toolpath);
        }
        case Kind::Drilling: {
            mcDrillingParameterData drilling;
            drilling.toolpathName = job.name;
            drilling.cutDepth = kCutDepthMm;
            drilling.peckDrill = true;
            mcDrillingBuildResult built = BuildDrillingToolpath(in, drilling);
            return std::move(built.toolpath);
        }
        }
        return nullptr;
    }

private:
    mcScopedJobServices m_job;
    veEntityGroup m_selection;
    mcToolpathPosData m_pos = tpfix::posData();
};

}  // namespace toolpath_safety
