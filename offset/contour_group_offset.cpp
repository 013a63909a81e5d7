#include "offset/contour_group_offset.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_tree.h"
#include "offset/geometry_progress.h"
#include "offset/offset_creator.h"
#include "offset/offset_parts.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_driver.h"
#include "platform/app_services.h"
#include "platform/log_sink.h"
#include "platform/message_service.h"
#include "platform/string_table.h"

namespace {

constexpr int kOffsetId = 1;
constexpr int kSourceId = 2;

// Orients the contours by nesting; the tree itself is not kept.
void orientByTree(vdContourGroup* group, double tolerance, utProgressBar* progress)
{
    const vdContourTree tree(group, true, true, tolerance, progress);
}

// Drops closed contours of no width: where two arcs' offsets meet exactly
// (a hole concentric with a round end, the distance half the gap) their
// chains' corners make the walk cross to and fro, in slivers between two
// copies of the same true arc; where curves are fed as chords, the offsets
// of two chains that nearly meet cross at every chord, in lenses as thin as
// the chords' sag. A contour narrower on average (twice its area over its
// length) than a share of the feed's flattening, and small, is such a
// sliver, whatever the mode: nothing a tool could follow. (Never more than a
// share of the distance: a circle round a point is as wide as the distance;
// a long strip of a slot a hair wider than twice the distance is real.)
void removeSlivers(vdContourGroup& group, double tolerance, double distance, utUnits units)
{
    const double flattening = utInMM(units) ? vdFeedFlatteningMm : vdFeedFlatteningIn;
    const double noWidth = std::min(vdNoWidthShare * flattening, vdNoWidthDistanceShare * distance);
    std::vector<vdContour*> slivers;
    for (vdContour* contour : group.GetContours()) {
        if (contour == nullptr || !contour->IsClosed())
            continue;
        const double length = contour->GetLength();
        const double area = contour->GetAbsoluteArea();
        if (!(2.0 * area > vdSliverWidthShare * tolerance * length) ||
            (!(2.0 * area > noWidth * length) && area < vdNoWidthAreaSquares * noWidth * noWidth))
            slivers.push_back(contour);
    }
    for (vdContour* sliver : slivers) {
        if (group.RemoveContour(sliver) && group.OwnsContours())
            delete sliver;
    }
}

}  // namespace

std::unique_ptr<vdContourGroup> CreateOffset(vdContourGroup& group, double distance, double stepover,
                                             int32_t passCount, bool keepArcs, bool linkToSources, bool keepZ,
                                             const vdDepthOfRadius* offsetTool, utProgressBar* progress,
                                             bool keepExactFits)
{
    if (group.IsEmpty())
        return nullptr;
    if (stepover > 0.0)
        linkToSources = false;
    const utUnits units = appUnits();
    const double firstTolerance = group.GetFirstContour()->GetTolerance();
    const double treeTolerance =
        std::min(firstTolerance * vdTreeToleranceFactor, utInMM(units) ? vdTreeToleranceCapMm : vdTreeToleranceCapIn);

    std::unique_ptr<vdContourGroup> copy(group.Clone());
    if (!copy || copy->IsEmpty())
        return nullptr;
    bool hasOpenContour = false;
    for (const vdContour* contour : copy->GetContours())
        hasOpenContour = hasOpenContour || (contour != nullptr && !contour->IsEmpty() && !contour->IsClosed());
    const int sourceCount = copy->GetCount();
    // Repeated contours (stacked copies of one outline, exact or nearly,
    // from any start) would face each other across no width: one of them is
    // cut. Within the tolerance of the nesting they are one outline.
    copy->RemoveDuplicates(std::max(firstTolerance, treeTolerance));
    if (distance == 0.0) {
        orientByTree(copy.get(), treeTolerance, progress);
        return copy;
    }
    const bool outward = distance > 0.0;
    if (outward) {
        stepover = 0.0;
        passCount = 1;
    }
    // Far-apart parts (glyphs of a text, parts of a sheet) cannot see each
    // other at this distance: a diagram each, on every core. (Outward, each
    // part gets a frame of its own.)
    const size_t partCount =
        stepover <= 0.0 ? vdSplitIntoParts(*copy, std::fabs(distance) + treeTolerance).size() : 0;
    if (outward && partCount <= 1) {
        geBox2 bounds;
        copy->ExtendBounds(bounds);
        if (bounds.IsEmpty())
            return nullptr;
        const double margin = vdFrameMarginDistances * distance;
        bounds.minX -= margin;
        bounds.minY -= margin;
        bounds.maxX += margin;
        bounds.maxY += margin;
        copy->AddContourAtHead(vdFrameRectangle(bounds, firstTolerance).release());
    }

    std::unique_ptr<vdContourGroup> result;
    bool failed = false;
    if (partCount > 1) {
        vdPartOffsetOptions options;
        options.outward = outward;
        options.units = units;
        options.keepArcs = keepArcs;
        options.centreLinePieces = keepZ;
        options.tolerance = treeTolerance;
        options.tiesClose = !keepExactFits;
        options.offsetTool = offsetTool;
        vdPartOffsets parts = vdOffsetByParts(*copy, {std::fabs(distance)}, options);
        copy.reset();
        if (parts.failed || parts.cancelled)
            return nullptr;
        result = parts.Take(0);
        if (result && !result->IsEmpty() && (outward || !keepZ)) {
            if (!keepExactFits)
                removeSlivers(*result, treeTolerance, std::fabs(distance), units);
            if (outward && !result->IsEmpty())
                orientByTree(result.get(), treeTolerance, nullptr);
        }
    } else {
        vdVoronoiDriver driver;
        driver.Setup(copy.get(), true, units, keepArcs, true, true, progress);
        copy.reset();
        if (driver.IsFailed())
            return nullptr;

        vdOffsetCreator creator(units, treeTolerance);
        if (stepover <= 0.0) {
            // An offset has nothing of no width: a slot exactly twice the
            // distance wide closes, unless its centre line is asked for.
            creator.SetTiesClose(!keepExactFits);
            result = creator.CreateSingleOffset(std::fabs(distance), keepZ, &driver, offsetTool);
            if (outward && result && !result->IsEmpty())
                result->RemoveLargestContour();
            if (result && !result->IsEmpty() && (outward || !keepZ)) {
                if (!keepExactFits)
                    removeSlivers(*result, treeTolerance, std::fabs(distance), units);
                if (outward && !result->IsEmpty())
                    orientByTree(result.get(), treeTolerance, nullptr);
            }
        } else {
            result = creator.CreatePassOffsets(std::fabs(distance), stepover, 0.0, passCount, 0.0, false, &driver);
        }
        failed = creator.IsFailed() || driver.IsFailed();
    }
    if (!result || result->IsEmpty()) {
        // Outward, or round an open contour, there is always something: an
        // empty answer is the engine failing, said as such, not a shape too
        // small for the distance. (A failed walk or a cancel spoke already.)
        if ((outward || hasOpenContour) && !failed && !vdProgress::IsActiveCancelled()) {
            logPrintf(LogLevel::Warning, "CreateOffset(): no offset at %g of %d contour(s)\n", distance, sourceCount);
            showPlainMessage(appString(IDS_OFFSET_GAVE_NOTHING), MB_OK);
        }
        return nullptr;
    }
    if (!keepZ)
        result->SetZ(0.0);
    if (linkToSources && !LinkOffsetsToSources(group, result.get(), distance, progress))
        return nullptr;
    return result;
}

bool LinkOffsetsToSources(vdContourGroup& group, vdContourGroup* offsets, double distance, utProgressBar* progress)
{
    if (offsets == nullptr || offsets->IsEmpty() || distance == 0.0)
        return false;
    if (group.GetCount() == 1) {
        const vdContour* source = group.GetFirstContour();
        const gePoint3 sourceStart = source->GetStartPoint();
        for (vdContour* offset : offsets->GetContours()) {
            offset->SetGuid(source->GetGuid());
            if (offset->IsClosed() && !sourceStart.IsUnset())
                offset->SetStartNearestPoint(sourceStart.XY());
        }
        return true;
    }
    vdContourGroup both(false);
    for (vdContour* offset : offsets->GetContours()) {
        offset->SetId(kOffsetId);
        both.AddContour(offset);
    }
    for (vdContour* source : group.GetContours()) {
        source->SetId(kSourceId);
        both.AddContour(source);
    }
    vdContourTree tree(&both, false, false,
                       offsets->GetFirstContour()->GetTolerance() * vdLinkToleranceFactor, progress);
    if (tree.IsBuildFailed())
        return false;
    vdContourTreeLinker linker(distance > 0.0, kOffsetId, true);
    tree.Accept(linker, false);
    return true;
}
