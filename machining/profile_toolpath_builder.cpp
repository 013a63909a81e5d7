/*
 * Turns selected contours into a finished profile toolpath, reporting failure, cancellation, tab
 * problems and clipped leads in the result rather than by exceptions. Contours flow through
 * offsetting (or in-place preparation on the line), sorting, tab laying and depth planning, and
 * only then into the toolpath constructor, which makes the moves. Each stage works on the contours
 * the previous one left, so the order matters: tabs need the final tool-centre contours, and the
 * moves need the tabs. Groups with open contours on the line skip the contour sort and have their
 * finished moves reordered instead.
 */
#include "machining/profile_toolpath_builder.h"

#include <algorithm>
#include <cmath>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_group_sorter.h"
#include "core/contour_tree.h"
#include "core/entity_group.h"
#include "machining/tool.h"
#include "machining/toolpath_depths.h"
#include "machining/toolpath_orderer.h"
#include "machining/toolpath_pos_data.h"
#include "offset/contour_group_offset.h"
#include "platform/app_services.h"
#include "platform/progress.h"

namespace {

// Tolerances in millimetres and inches.
constexpr double kSpanToleranceMm = 0.001;  // the document's default tolerance
// About 0.001016 mm, so both unit systems work to nearly the same precision.
constexpr double kSpanToleranceInches = 0.00004;
// Square corners reach at most this many offset distances out.
constexpr double kSharpenLimitFactor = 5.0;
constexpr int kOutputOrderMode = 3;

// A build without a progress bar counts as not cancelled, so its errors are reported as failures.
bool isCancelled(utProgressBar* progress)
{
    return progress != nullptr && progress->IsCancelled();
}

// Returns a pointer into source.contours, valid only while that vector is unchanged, or null when
// no entry has the GUID. With duplicate GUIDs the first entry wins.
const mcContourTabs* tabsOf(const mcProfileTabSource& source, const GUID& id)
{
    for (const mcContourTabs& tabs : source.contours) {
        if (tabs.contourId == id) {
            return &tabs;
        }
    }
    return nullptr;
}

// Carries the drawn contours' tabs onto the tool-centre contours, each
// named by its drawn contour's GUID; reach is the distance between them.
void layTabs(vdContourGroup& toolCentres, const mcProfileTabSource& source, double reach, double tabLength,
             double tabThickness, bool tabs3d, double flatteningTolerance)
{
    for (vdContour* contour : toolCentres.GetContours()) {
        // Without a GUID there is no drawn contour to match, so the contour stays untabbed.
        if (contour->GetGuid().isNil()) {
            continue;
        }
        if (const mcContourTabs* tabs = tabsOf(source, contour->GetGuid())) {
            mcLayContourTabs(*contour, tabs->points, reach, tabLength, tabThickness, tabs3d, flatteningTolerance);
        }
    }
}

}  // namespace

// Tests only whether sharpening is possible; the caller must still combine it with
// profile.cornerSharpen. A null tool gives false.
bool mcIsCornerSharpenTool(const mcTool* tool, const mcProfileParameterData& profile)
{
    if (tool == nullptr) {
        return false;
    }
    const int type = tool->GetType();
    const bool pointed = type == mcToolVBit || type == mcToolEngraving || type == mcToolRadiusedEngraving || type == 10;
    return pointed && profile.profileType != mcProfileOnLine && profile.cutDepth > 0.0;
}

// Changes toolCentre in place. The points lie on the drawn contour, not on this one, so each tab
// has to be searched for across the gap between them.
bool mcLayContourTabs(vdContour& toolCentre, const std::vector<gePoint2>& points, double reach, double tabLength,
                      double tabHeight, bool tabs3d, double flatteningTolerance)
{
    if (toolCentre.IsEmpty() || tabLength <= 0.0 || tabHeight <= 0.0) {
        return false;
    }
    // A tab is laid within this many reaches of its point; below the least
    // reach (a cut on the line) the search reaches a share of the height.
    constexpr double kTabReachFactor = 1.9;
    constexpr double kTabMinimumReach = 1e-6;
    constexpr double kTabHeightSearchShare = 0.1;
    // A reach of 3 searches within 5.7. On the line the reach is 0, which would leave no search
    // distance, so a tab height of 2 gives 0.2 instead.
    const double searchDistance =
        reach < kTabMinimumReach ? tabHeight * kTabHeightSearchShare : reach * kTabReachFactor;
    // Tab lines stand for the arcs they replace in every pass: they are
    // made at the finer tolerance, and the contour keeps its own after.
    const double ownTolerance = toolCentre.GetTolerance();
    // The tolerance is only ever tightened: with an own tolerance of 0.01, a flattening tolerance
    // of 0.001 is applied, while 0.05 is ignored.
    if (flatteningTolerance > 0.0 && flatteningTolerance < ownTolerance)
        toolCentre.SetTolerance(flatteningTolerance);
    for (const gePoint2& point : points) {
        // A tab too far from the toolpath is simply not laid.
        toolCentre.AddTab(point, tabLength, tabHeight, searchDistance);
    }
    // Shaping runs once all tabs are added and before the contour's own tolerance returns, so it
    // still works at the finer one.
    toolCentre.ShapeTabs(tabs3d);
    toolCentre.SetTolerance(ownTolerance);
    // True means the settings were usable, not that every point received a tab.
    return true;
}

mcProfileBuildResult BuildProfileToolpath(const mcToolpathBuildInput& input, const mcProfileParameterData& profile,
                                          const mcTabsData& tabs, const mcRampingData& ramping, const mcLeadData& leads,
                                          const mcProfileTabSource& tabSource)
{
    mcProfileBuildResult built;
    // Tells a cancelled stage from a failed one, since both can show up as an empty result. It
    // moves built out, so the caller must return its value at once and not touch built again.
    auto fail = [&built, &input] {
        built.outcome = isCancelled(input.progress) ? mcBuildOutcome::Cancelled : mcBuildOutcome::Failed;
        return std::move(built);
    };
    // The outcome starts as Failed, so returning built unchanged reports a failure.
    if (input.contours == nullptr || input.tool == nullptr || input.posData == nullptr || input.selection == nullptr) {
        return built;
    }
    const mcTool& tool = *input.tool;
    const mcToolpathPosData& posData = *input.posData;
    vdContourGroup* group = input.contours;
    const utUnits units = appUnits();
    const double r = tool.GetSizeInUnits(units);
    // The depth's sign is dropped, so a negative cut depth gives the same radius as a positive
    // one.
    const double radiusAtDepth = tool.ProfileRadiusAtDepth(float(std::fabs(profile.cutDepth)), units);
    const bool sharpen = mcIsCornerSharpenTool(&tool, profile) && profile.cornerSharpen;
    if (sharpen && r < radiusAtDepth) {
        return built;
    }
    const double spanTolerance = utInMM(units) ? kSpanToleranceMm : kSpanToleranceInches;
    // Both groups are owned at function scope because group and result point into them as raw
    // pointers until the toolpath is built.
    std::unique_ptr<vdContourGroup> allowed;
    std::unique_ptr<vdContourGroup> offsets;
    vdContourGroup* result = nullptr;
    std::string kind;
    bool sort = true;
    double tabReach = 0.0;
    if (profile.profileType == mcProfileOutside || profile.profileType == mcProfileInside) {
        const bool outside = profile.profileType == mcProfileOutside;
        kind = outside ? "Profile Outside" : "Profile Inside";
        const double sign = outside ? 1.0 : -1.0;
        // The offset is the radius at the cut depth, capped at the tool's full radius r.
        double d = std::min(radiusAtDepth, r);
        tabReach = d;
        // With sharpening the allowance is left out and the offset stays at d.
        if (!sharpen) {
            // Square corners with an allowance take two offsets, so the allowance's own rounded
            // corners are squared before the tool offset. With d 3 and allowance 0.5, the contour
            // moves 0.5, then 3, and tabReach is 3.5; the other branch makes one offset of 3.5.
            if (profile.allowance > 0.0 && profile.squareCorners) {
                allowed =
                    CreateOffset(*group, sign * profile.allowance, 0.0, 1, true, true, true, nullptr, input.progress);
                if (!allowed || allowed->GetCount() == 0) {
                    return fail();
                }
                allowed->SharpenArcCorners(profile.allowance, outside, kSharpenLimitFactor * d);
                group = allowed.get();
                tabReach = d + profile.allowance;
            } else {
                d += profile.allowance;
                tabReach = d;
            }
        }
        // Inside, a slot exactly the tool's width is a groove cut along its
        // centre line in one pass, not a shape the tool cannot enter.
        offsets = CreateOffset(*group, sign * d, 0.0, 1, true, true, sharpen, sharpen ? &tool : nullptr,
                               input.progress, !outside && !sharpen);
        if (offsets && offsets->GetCount() > 0 && profile.squareCorners) {
            offsets->SharpenArcCorners(d, outside, kSharpenLimitFactor * d);
        }
        if (offsets && offsets->GetCount() > 0 && sharpen) {
            offsets->OffsetZ(profile.cutDepth);
            // If simplifying gives null, the unsimplified offsets are kept.
            if (std::unique_ptr<vdContourGroup> simple{offsets->CloneSimplified(profile.tolerance)}) {
                offsets = std::move(simple);
            }
        }
        result = offsets.get();
    } else {
        kind = "Profile On";
        // This changes the caller's group itself; a failed conversion ends the build as Failed.
        if (group->HasBezier() && !group->ConvertBeziersToLines(profile.tolerance, true)) {
            return built;
        }
        if (group->CountOpenContours() == 0) {
            vdContourTree tree(group, true, true, spanTolerance);
        } else {
            // A single open contour turns the contour sort off for the whole group.
            sort = false;
        }
        result = group;
    }
    if (result == nullptr || result->GetCount() == 0) {
        return fail();
    }
    if (sort) {
        vdContourGroupSorter sorter;
        if (!sorter.SortForMachining(result, spanTolerance, gePoint3{posData.homeX, posData.homeY, posData.homeZ},
                                     input.progress)) {
            return fail();
        }
    }
    // Tab problems never stop the build: the toolpath is made without tabs and built.tabs says
    // why.
    if (profile.useTabs && !sharpen) {
        if (!tabSource.selectionHasTabs) {
            built.tabs = mcTabReport::NoTabsOnSelection;
        } else if (profile.tabLength > 0.0 && profile.tabThickness > 0.0) {
            // The tool clears its own radius at both ends of a raised stretch, so the lift is
            // lengthened by the tool's diameter: r 3 and a tab length of 6 give 12, leaving about
            // 6 of material.
            layTabs(*result, tabSource, profile.profileType == mcProfileOnLine ? 0.0 : tabReach,
                    2.0 * r + profile.tabLength, profile.tabThickness, profile.tabs3d, profile.tolerance);
        } else {
            built.tabs = mcTabReport::InvalidTabSettings;
        }
    }
    mcProfileToolpathData data;
    data.side = profile.profileType;
    data.cutDirection = profile.cutDirection;
    mcToolpathDepths depths;
    BuildPassDepths(depths, profile, tool, units);
    data.SetDepths(depths);
    // Taken from the material block's units, whereas spanTolerance follows the application's
    // units.
    const double tolerance = MaterialBlockInMM() ? kSpanToleranceMm : kSpanToleranceInches;
    // The tool and selection are passed as clones for the toolpath to own, while result is only
    // borrowed. Keeping start points is the opposite of nearestStart, hence the negation.
    auto toolpath = std::make_unique<mcProfileToolpath>(
        profile.toolpathName, tool.Clone(tool.Units()), data, ramping, leads, posData, result, input.selection->Clone(),
        !profile.keepStartPoints, tolerance, &built.leadsClipped, input.previewGroup);
    if (toolpath->IsEmpty()) {
        built.outcome = mcBuildOutcome::Failed;
        return built;
    }
    // Stands in for the skipped contour sort, working on the finished moves; if the orderer is not
    // ready or has no segments, the existing order stays.
    if (!sort) {
        mcTPO_Orderer orderer(*toolpath, kOutputOrderMode);
        if (orderer.IsReady() && orderer.GetSegmentCount() > 0) {
            orderer.OptimiseToolpathOrder(*toolpath);
        }
    }
    toolpath->SetVectorsFlag(input.vectorsFlag);
    WriteProfileToolpathParameters(kind, *toolpath, profile, tabs, ramping, leads);
    built.toolpath = std::move(toolpath);
    built.outcome = mcBuildOutcome::Built;
    return built;
}

// Stores the settings the toolpath was built from along with the form's name. BuildProfileToolpath
// passes "Profile Outside", "Profile Inside" or "Profile On" as kind.
void WriteProfileToolpathParameters(const std::string& kind, mcToolpath& toolpath,
                                    const mcProfileParameterData& profile, const mcTabsData& tabs,
                                    const mcRampingData& ramping, const mcLeadData& leads)
{
    toolpath.SetString("EditingDialog", kProfileEditingDialog);
    toolpath.SetString("ToolpathType", kind);
    profile.WriteParameters(&toolpath);
    ramping.WriteParameters(&toolpath);
    leads.WriteParameters(&toolpath);
    tabs.WriteParameters(&toolpath);
}
