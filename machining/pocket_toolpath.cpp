/*
 * Computes the tool-centre contours that clear one pocket region, then wraps them in a toolpath
 * that cuts them at the pass depths. CreatePocketClearance picks a boundary distance and a
 * stepover and passes them to either the offset or the raster routine, both of which take their
 * outlines from the region's Voronoi driver. The contours travel as owning group pointers, and
 * joining two groups consumes the one taken. A failure met in parallel work is reported through an
 * undecided flag, so the region can be computed again on the calling thread. CreatePocketToolpath
 * runs both steps in one call.
 */
#include "machining/pocket_toolpath.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_group_sorter.h"
#include "core/entity_group.h"
#include "machining/tool.h"
#include "machining/toolpath_depths.h"
#include "offset/geometry_progress.h"
#include "offset/offset_creator.h"
#include "offset/raster_filler.h"
#include "platform/wait_cursor.h"
#include "offset/voronoi_driver.h"
#include "platform/app_services.h"
#include "platform/worker_threads.h"

namespace {

// The raster filler flattens and clips ten times coarser than the contours.
constexpr double kRasterToleranceFactor = 10.0;
// Added to the raster angle for the second fill: lines at 30 degrees are crossed by lines at 120.
constexpr double kCrossPassAngleDeg = 90.0;

enum ProfilePass : int { kNoProfile = 0, kProfileBefore = 1, kProfileAfter = 2 };

using GroupPtr = std::unique_ptr<vdContourGroup>;

// A null group counts as empty, so a failed step and one that produced no contours are handled
// alike.
bool isEmpty(const GroupPtr& group) { return !group || group->IsEmpty(); }

namespace detail {

// The distance from the region's outline at which the tool's edge touches
// it: the tool's radius at the cut depth (at most its full radius), 0 when
// engraving along the outline.
double boundaryDistance(const mcTool& tool, const mcPocketParameterData& parameters, utUnits units)
{
    if (parameters.doEngraving)
        return 0.0;
    const double radius = tool.GetSizeInUnits(units);
    const double atDepth = tool.ProfileRadiusAtDepth(float(parameters.cutDepth), units);
    // A tapered tool in a shallow cut touches the outline with less than its full radius: with
    // radius 3 and 2 at the cut depth, the centre runs 2 from the outline. The minimum keeps a
    // larger profile value from exceeding the tool's radius.
    return std::min(atDepth, radius);
}

double stepover(const mcTool& tool, const mcPocketParameterData& parameters, utUnits units)
{
    // An engraving stepover of zero or less falls back to the tool's own stepover.
    if (parameters.doEngraving && parameters.engravingStepover > 0.0)
        return parameters.engravingStepover;
    return tool.GetStepoverInUnits(units);
}

// Makes the clearance as rings inwards from the boundary distance, then sorts, simplifies and, if
// asked, reverses them. Null means no rings, a cancel, or a failure in parallel work; only the
// last sets undecided.
GroupPtr offsetClearance(vdVoronoiDriver* driver, const mcTool& tool, const mcPocketParameterData& parameters,
                         utUnits units, double boundary, double step, bool* undecided)
{
    vdOffsetCreator creator(units, parameters.tolerance);
    // The flat radius sets the first step. A tool with no flat uses its whole size instead, except
    // a diamond drag, which keeps the zero.
    double firstStep = tool.GetFlatRadius(units);
    if (firstStep <= 0.0 && tool.GetType() != mcToolDiamondDrag)
        firstStep = tool.GetSizeInUnits(units);
    GroupPtr rings = creator.CreatePassOffsets(boundary, step, 0.0, 0, firstStep, false, driver);
    if (creator.IsFailed() && utInParallelWork()) {
        // Whether it was a Cancel only the calling thread may ask.
        *undecided = true;
        return nullptr;
    }
    // On the calling thread a failure ends the clearance only when it was a cancel or left no
    // rings; otherwise the rings that were made are used.
    if ((creator.IsFailed() && vdProgress::IsActiveCancelled()) || isEmpty(rings))
        return nullptr;
    vdContourGroupSorter sorter;
    sorter.SortGroup(rings.get(), parameters.tolerance, step, nullptr);
    // The rings CloneSimplified would copy, without copying those it would
    // make again as they are.
    rings->SimplifyInPlace(parameters.tolerance);
    if (parameters.cutDirection != 0)
        rings->ReverseAll();
    return rings;
}

// Moves the region's closed contours too narrow to hatch (mean width, twice
// the area over the length, below the tolerance) into a group of their own:
// a slot exactly the tool's width offsets to its centre line, out and back,
// which a hatch clipped to it never meets, so it is cut along as it stands.
GroupPtr takeNarrowContours(vdContourGroup& region, double tolerance)
{
    auto narrow = std::make_unique<vdContourGroup>(true);
    // Collected first and removed afterwards, because removing a contour during the loop would
    // change the list being walked.
    std::vector<vdContour*> found;
    for (vdContour* contour : region.GetContours()) {
        if (contour == nullptr || !contour->IsClosed() || contour->IsPoint())
            continue;
        const double length = contour->GetLength();
        // Multiplied out so nothing is divided by the length. A 100 by 0.001 sliver has area 0.1
        // and length about 200, so 0.2 is compared with 200 times the tolerance: it is narrow for
        // any tolerance above about 0.001.
        if (length > 0.0 && 2.0 * contour->GetAbsoluteArea() < tolerance * length)
            found.push_back(contour);
    }
    for (vdContour* contour : found) {
        if (!region.RemoveContour(contour))
            continue;
        // A contour the region owned is handed over; one it only referred to is cloned, as the
        // original still belongs elsewhere.
        narrow->AddContour(region.OwnsContours() ? contour : contour->Clone());
    }
    return narrow;
}

// Makes the clearance as hatch lines inside the offset region, adding contours too narrow to hatch
// and an optional profile pass before or after the lines.
GroupPtr rasterClearance(vdVoronoiDriver* driver, const mcPocketParameterData& parameters, utUnits units,
                         double boundary, double step, bool* undecided)
{
    const int profileType = parameters.profilePassType;
    const bool withProfile = profileType == kProfileBefore || profileType == kProfileAfter;
    double regionDistance = boundary;
    // The sign of the allowance is ignored: boundary 3 with an allowance of 0.5 or -0.5 hatches to
    // 3.5, while the profile still runs at 3.
    if (profileType != kNoProfile && parameters.profileAllowance != 0.0)
        regionDistance += std::fabs(parameters.profileAllowance);

    vdOffsetCreator creator(units, parameters.tolerance);
    GroupPtr region = creator.CreateSingleOffset(regionDistance, false, driver, nullptr);
    if (isEmpty(region))
        return nullptr;
    region->SetZ(0.0);

    // The narrow contours are taken out of a copy, since the region itself may serve whole as the
    // profile further down.
    GroupPtr hatched(region->Clone());
    if (isEmpty(hatched))
        return nullptr;
    GroupPtr narrow = takeNarrowContours(*hatched, parameters.tolerance);
    GroupPtr raster;
    if (!hatched->IsEmpty()) {
        vrRasterFiller filler(hatched.get(), parameters.tolerance * kRasterToleranceFactor);
        raster.reset(filler.CreateRaster(step, parameters.rasterAngleDeg));
        // A failed fill ends the clearance only when there are no narrow contours; otherwise those
        // are still cut.
        if (!raster && narrow->IsEmpty()) {
            // A failed fill tells the user from the calling thread only.
            *undecided = utInParallelWork();
            return nullptr;
        }
        // The cross lines join after the first set; if the second fill gives nothing, the first
        // stands alone.
        if (raster && parameters.do2ndRaster) {
            GroupPtr cross(filler.CreateRaster(step, parameters.rasterAngleDeg + kCrossPassAngleDeg));
            if (cross && !cross->IsEmpty())
                raster->TakeContours(cross.release());
        }
    }
    // An empty group gives the narrow contours and the profile something to join when nothing was
    // hatched.
    if (!raster)
        raster = std::make_unique<vdContourGroup>(true);
    // A profile pass on the region itself cuts the narrow contours already.
    const bool profileIsRegion = withProfile && parameters.profileAllowance == 0.0;
    // Only these are reversed for the cut direction; the hatch lines keep the direction the filler
    // gave them.
    if (!profileIsRegion && !narrow->IsEmpty()) {
        if (parameters.cutDirection != 0)
            narrow->ReverseAll();
        raster->TakeContours(narrow.release());
    }
    if (!withProfile)
        return raster;

    GroupPtr profile;
    if (profileIsRegion) {
        // Without an allowance the region already lies at the boundary distance, so no second
        // offset is needed.
        profile = std::move(region);
    } else {
        vdOffsetCreator profileCreator(units, parameters.tolerance);
        profile = profileCreator.CreateSingleOffset(boundary, false, driver, nullptr);
        if (isEmpty(profile))
            return nullptr;
        profile->SetZ(0.0);
    }
    if (parameters.cutDirection != 0)
        profile->ReverseAll();
    // The group that takes the other keeps its contours first, which puts the profile ahead of or
    // behind the raster.
    if (profileType == kProfileBefore) {
        profile->TakeContours(raster.release());
        return profile;
    }
    raster->TakeContours(profile.release());
    return raster;
}

// Appends a clone, so the toolpath's contours stay untouched. A group made here is released to the
// caller, who then owns it.
void addPreviewCopy(const vdContourGroup& contours, vdContourGroup** previewGroup)
{
    if (previewGroup == nullptr || contours.IsEmpty())
        return;
    GroupPtr copy(contours.Clone());
    if (isEmpty(copy))
        return;
    if (*previewGroup != nullptr)
        (*previewGroup)->TakeContours(copy.release());
    else
        *previewGroup = copy.release();
}

}  // namespace detail

}  // namespace

mcPocketClearance CreatePocketClearance(vdVoronoiDriver* driver, const mcTool& tool,
                                        const mcPocketParameterData& parameters, utUnits units)
{
    mcPocketClearance clearance;
    if (driver == nullptr || driver->IsFailed())
        return clearance;
    const double boundary = detail::boundaryDistance(tool, parameters, units);
    const double step = detail::stepover(tool, parameters, units);
    bool undecided = false;
    clearance.contours = parameters.doRaster
                             ? detail::rasterClearance(driver, parameters, units, boundary, step, &undecided)
                             : detail::offsetClearance(driver, tool, parameters, units, boundary, step, &undecided);
    // Undecided is tested first, so a region whose computation failed in parallel work is not
    // mistaken for one too small for the tool.
    if (undecided)
        clearance.outcome = mcClearanceOutcome::Undecided;
    else if (!isEmpty(clearance.contours))
        clearance.outcome = mcClearanceOutcome::Made;
    // Keeps the rule that contours are non-null only when the outcome is Made.
    if (clearance.outcome != mcClearanceOutcome::Made)
        clearance.contours.reset();
    return clearance;
}

std::unique_ptr<mcContourGroupToolpath> CreatePocketToolpathFromClearance(const vdContourGroup& contours,
                                                                          const mcTool& tool,
                                                                          const mcPocketParameterData& parameters,
                                                                          const mcRampingData& ramping,
                                                                          const mcToolpathPosData& posData,
                                                                          vdContourGroup** previewGroup)
{
    if (contours.IsEmpty())
        return nullptr;
    const utUnits units = appUnits();
    detail::addPreviewCopy(contours, previewGroup);

    mcToolpathDepths depths;
    BuildPassDepths(depths, parameters, tool, units);
    // The toolpath takes ownership of its tool, so it gets a copy, made in the tool's own units,
    // and the caller's stays as it was.
    std::unique_ptr<mcTool> toolCopy = tool.Clone(tool.Units());
    if (!toolCopy)
        return nullptr;
    return std::make_unique<mcContourGroupToolpath>(parameters.toolpathName, std::move(toolCopy), depths, true,
                                                    true, posData, ramping, &contours, nullptr);
}

std::unique_ptr<mcContourGroupToolpath> CreatePocketToolpath(vdVoronoiDriver* driver, const mcTool* tool,
                                                             const mcTool* /*profileTool*/,
                                                             const mcPocketParameterData& parameters,
                                                             const mcRampingData& ramping,
                                                             const mcToolpathPosData& posData,
                                                             vdContourGroup** previewGroup)
{
    // The tool must be tested here, because it is dereferenced for the clearance step, which takes
    // a reference.
    if (tool == nullptr || driver == nullptr || driver->IsFailed())
        return nullptr;
    mcPocketClearance clearance;
    {
        // The raster fill reports no progress: the wait cursor stands for it.
        std::optional<utScopedWaitCursor> waitCursor;
        // Raised for a raster only; the enclosing block ends it before the toolpath is built.
        if (parameters.doRaster)
            waitCursor.emplace();
        clearance = CreatePocketClearance(driver, *tool, parameters, appUnits());
    }
    if (clearance.outcome != mcClearanceOutcome::Made)
        return nullptr;
    return CreatePocketToolpathFromClearance(*clearance.contours, *tool, parameters, ramping, posData, previewGroup);
}
