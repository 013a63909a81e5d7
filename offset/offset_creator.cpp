// The offset creator: single and repeated offsets and centre lines from a
// walk of the Voronoi diagram.

#include "offset/offset_creator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/contour_operations.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_tolerances.h"

namespace {

constexpr int kConnectingLineA = 3;
constexpr int kConnectingLineB = 4;

gePoint3 nodePoint(const vdNode& node)
{
    return {node.x, node.y, node.radius};
}

// The point of an edge at clearance r by its shape; unset for an
// unsupported edge or a parabola point in neither half.
gePoint3 edgePointAt(int32_t edgeIndex, double r)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    const gePoint3 p0 = nodePoint(vdEngine.nodes[edge.startNode]);
    const gePoint3 p1 = nodePoint(vdEngine.nodes[edge.endNode]);
    switch (vdClassifyEdge(edge)) {
    case vdEdgeShape::Straight:
    case vdEdgeShape::Ray:
        return vdEdgePointLinear(r, p0.z, p1.z, p0, p1);
    case vdEdgeShape::Parabola:
        return vdEdgePointParabola(edgeIndex, r, p0.z, p1.z, p0, p1);
    case vdEdgeShape::PointPoint:
        return vdEdgePointBisector(edgeIndex, r);
    case vdEdgeShape::Unsupported:
        break;
    }
    return gePoint3();
}

bool sameSpot(double x0, double y0, double x1, double y1)
{
    return std::hypot(x1 - x0, y1 - y0) <= vdOffsetArcCoincident;
}

// The arc an approximating chain came from, if its records are still there.
const vdArcSite* sourceArcSite(int32_t arc)
{
    const vdEngineState& e = vdEngine;
    if (arc < 0 || arc >= e.arcs.capacity || arc >= std::max(e.rememberedArcCount, e.arcs.count))
        return nullptr;
    return &e.arcs.data[arc];
}

}  // namespace

vdOffsetCreator::vdOffsetCreator(bool metric, double tolerance) : m_metric(metric), m_tolerance(tolerance) {}

vdOffsetCreator::~vdOffsetCreator() = default;

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateSingleOffset(double distance, bool centreLinePieces,
                                                                    vdVoronoiDriver* driver,
                                                                    const vdDepthOfRadius* offsetTool)
{
    std::vector<std::unique_ptr<vdContourGroup>> offsets =
        CreateSingleOffsets({distance}, centreLinePieces, driver, offsetTool);
    return offsets.empty() ? nullptr : std::move(offsets.front());
}

std::vector<std::unique_ptr<vdContourGroup>> vdOffsetCreator::CreateSingleOffsets(
    const std::vector<double>& distances, bool centreLinePieces, vdVoronoiDriver* driver,
    const vdDepthOfRadius* offsetTool)
{
    std::vector<std::unique_ptr<vdContourGroup>> offsets(distances.size());
    if (driver == nullptr) {
        m_failed = true;
        return offsets;
    }
    m_centreLines = centreLinePieces;
    // The passes in ascending order of distance, for the walk's search.
    std::vector<size_t> order(distances.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return distances[a] < distances[b]; });
    m_passes.clear();
    m_passes.resize(distances.size());
    for (size_t k = 0; k < order.size(); ++k) {
        Pass& pass = m_passes[k];
        pass.distance = pass.bandFloor = pass.depth = distances[order[k]] * vdEngine.scale;
    }
    m_rejoiner = std::make_unique<vdContourRejoiner>();
    m_offsetTool = offsetTool;
    WalkPasses(driver);
    m_offsetTool = nullptr;
    for (size_t k = 0; k < order.size(); ++k) {
        Pass& pass = m_passes[k];
        if (pass.failed) {
            m_failed = true;
            continue;
        }
        // Each distance numbers its contours from 0, as a walk of its own.
        m_nextId = 0;
        RejoinPass(pass);
        m_rejoiner->Rejoin(m_tolerance, false, nullptr, true);
        std::unique_ptr<vdContourGroup> group = m_rejoiner->TakeResult();
        if (!group->IsEmpty())
            group->CloseAll();
        const double distance = distances[order[k]];
        const double lift = m_metric ? vdLiftHeightMm : vdLiftHeightIn;
        if (distance > 0.0 && distance > lift)
            group->LiftZeroDepth(lift);
        if (group->IsEmpty())
            continue;
        // Corner arcs stay arcs however small the distance.
        group->RemoveDegenerateSpans(true);
        offsets[order[k]] = std::move(group);
    }
    m_passes.clear();
    m_rejoiner.reset();
    return offsets;
}

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreatePassOffsets(double firstDistance, double stepover, double depth,
                                                                   int32_t passCount, double firstStep,
                                                                   bool useFirstStep, vdVoronoiDriver* driver)
{
    // A non-positive stepover repeats the same offset: refuse it for every
    // count but a single pass (an unlimited count would repeat it 999999 times).
    if (driver == nullptr || (stepover <= 0.0 && (passCount > 1 || passCount <= 0))) {
        m_failed = true;
        return nullptr;
    }
    m_centreLines = false;
    const double scale = vdEngine.scale;
    const bool firstStepBand = firstStep > 0.0 && firstStep < vdFirstStepShare * stepover;
    // The distances and band floors exactly as pass after pass adds them up.
    double distance = firstDistance * scale;
    double bandFloor = distance;
    if (useFirstStep && firstStepBand)
        bandFloor = distance - stepover * scale + firstStep * scale;
    m_nextId = 0;
    m_rejoiner = std::make_unique<vdContourRejoiner>();
    const int32_t passes = passCount <= 0 ? vdUnlimitedPasses : passCount;
    auto result = std::make_unique<vdContourGroup>(true);
    // Passes are walked in batches: the series ends at the first pass with
    // no closed contour, so a batch walked past it is the only waste.
    int32_t batchSize = vdFirstPassBatch;
    bool seriesEnded = false;
    for (int32_t first = 0; first < passes && !seriesEnded; first += batchSize, batchSize *= 2) {
        const int32_t count = std::min(std::min(batchSize, vdMostPassesPerWalk), passes - first);
        batchSize = count;
        m_passes.clear();
        m_passes.resize(size_t(count));
        for (Pass& pass : m_passes) {
            pass.distance = distance;
            pass.bandFloor = bandFloor;
            pass.depth = depth * scale;
            distance += stepover * scale;
            bandFloor = firstStepBand ? distance - stepover * scale + firstStep * scale : distance;
        }
        WalkPasses(driver);
        for (Pass& pass : m_passes) {
            if (pass.failed) {
                m_failed = true;
                m_passes.clear();
                m_rejoiner.reset();
                return nullptr;
            }
            RejoinPass(pass);
            m_rejoiner->Rejoin(m_tolerance, false, nullptr, true);
            if (m_rejoiner->GetClosedCount() == 0 || m_rejoiner->GetOpenCount() > vdMaxOpenPerPass) {
                seriesEnded = true;
                break;
            }
            std::unique_ptr<vdContourGroup> passGroup = m_rejoiner->TakeResult();
            if (!passGroup->IsEmpty()) {
                passGroup->SetZ(-depth);
                result->TakeContours(passGroup.release());
            }
        }
        m_passes.clear();
    }
    m_rejoiner.reset();
    if (result->IsEmpty())
        return nullptr;
    result->CloseAll();
    result->RemoveDegenerateSpans(true);
    return result;
}

void vdOffsetCreator::WalkPasses(vdVoronoiDriver* driver)
{
    const size_t count = m_passes.size();
    m_passDistances.resize(count);
    m_leastFloorFrom.resize(count);
    // Centre-line pieces below the distance come from every edge: then, as
    // for a NaN distance, every edge goes to every pass.
    m_reachAll = m_centreLines;
    for (size_t k = 0; k < count; ++k) {
        m_passDistances[k] = m_passes[k].distance;
        m_reachAll = m_reachAll || std::isnan(m_passes[k].distance) || std::isnan(m_passes[k].bandFloor);
    }
    for (size_t k = count; k-- > 0;)
        m_leastFloorFrom[k] =
            k + 1 < count ? std::min(m_passes[k].bandFloor, m_leastFloorFrom[k + 1]) : m_passes[k].bandFloor;
    m_pendingPasses.clear();
    const bool walked = driver->WalkEdges(this, true);
    if (count == 1) {
        m_passes[0].failed = !walked;
        return;
    }
    // A pass whose visit failed while the others walked on is walked alone,
    // as its own walk would have gone; so is every pass when the walk failed.
    for (size_t k = 0; k < count; ++k) {
        if (walked && !m_passes[k].diverged)
            continue;
        std::vector<Pass> all = std::move(m_passes);
        m_passes.clear();
        m_passes.resize(1);
        m_passes[0].distance = all[k].distance;
        m_passes[0].bandFloor = all[k].bandFloor;
        m_passes[0].depth = all[k].depth;
        WalkPasses(driver);
        all[k] = std::move(m_passes[0]);
        m_passes = std::move(all);
    }
}

void vdOffsetCreator::RejoinPass(Pass& pass)
{
    for (std::unique_ptr<vdContour>& contour : pass.finished) {
        contour->SetId(m_nextId + contour->GetId());
        if (m_rejoiner->AddContour(contour.get()))
            contour.release();
    }
    pass.finished.clear();
    m_nextId += pass.begun;
}

// ---------------------------------------------------------------- visitor

bool vdOffsetCreator::Begin(bool /*spikesMarked*/, vdVoronoiDriver& /*driver*/)
{
    m_loopCount = 0;
    for (Pass& pass : m_passes)
        pass.crossingPending = false;
    m_pendingPasses.clear();
    return m_rejoiner != nullptr;
}

bool vdOffsetCreator::End(vdVoronoiDriver& /*driver*/)
{
    return true;
}

vdContour* vdOffsetCreator::Current(Pass& pass)
{
    if (!pass.current)
        pass.current = std::make_unique<vdContour>(pass.currentId, m_tolerance);
    return pass.current.get();
}

bool vdOffsetCreator::IsCurrentEmpty(const Pass& pass)
{
    return !pass.current || pass.current->IsEmpty();
}

bool vdOffsetCreator::CurrentEndsAt(const Pass& pass, const gePoint3& point)
{
    // An unmade contour is empty, and an empty contour ends at any set point.
    return pass.current ? pass.current->EndsAt(point) : vdIsSet(point);
}

void vdOffsetCreator::BeginContour(Pass& pass)
{
    pass.current.reset();
    pass.open = true;
    pass.currentId = pass.begun++;
}

bool vdOffsetCreator::RestartContour(Pass& pass)
{
    if (!FinishContour(pass))
        return false;
    BeginContour(pass);
    return true;
}

bool vdOffsetCreator::BeginLoop(vdVoronoiDriver& /*driver*/)
{
    ++m_loopCount;
    m_loopPeakClearance = 0.0;
    m_loopPeakPoint = gePoint3();
    for (Pass& pass : m_passes) {
        pass.crossingPending = false;
        if (!pass.diverged)
            BeginContour(pass);
    }
    m_pendingPasses.clear();
    return true;
}

bool vdOffsetCreator::EndLoop(vdVoronoiDriver& /*driver*/)
{
    m_pendingPasses.clear();
    for (Pass& pass : m_passes) {
        pass.crossingPending = false;
        if (pass.diverged)
            continue;
        if (pass.open && IsCurrentEmpty(pass) && m_centreLines && m_loopPeakClearance > 0.0 &&
            m_loopPeakClearance < pass.distance + vdPeakPointSlack && !m_loopPeakPoint.IsUnset()) {
            Current(pass)->MoveTo({m_loopPeakPoint.x, m_loopPeakPoint.y, -m_loopPeakPoint.z});
        }
        if (pass.open && IsCurrentEmpty(pass)) {
            pass.current.reset();
            pass.open = false;
            continue;
        }
        if (!FinishContour(pass))
            return false;
    }
    return true;
}

bool vdOffsetCreator::VisitEdge(int32_t edgeIndex, bool reversed, bool /*visitedBefore*/, vdVoronoiDriver& driver)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    for (const int32_t node : {edge.startNode, edge.endNode}) {
        const vdNode& record = vdEngine.nodes[node];
        if (record.radius > m_loopPeakClearance) {
            m_loopPeakClearance = record.radius;
            m_loopPeakPoint = vdUnscale(nodePoint(record));
        }
    }
    const bool marked = driver.IsEdgeMarked(edgeIndex);
    // One pass: its failure ends the loop, as the walk's visitor is told.
    if (m_passes.size() == 1)
        return VisitPass(m_passes[0], edgeIndex, reversed, marked);

    // The passes the edge can reach: distance at least its least clearance,
    // band floor at most its greatest; and those waiting on a crossing.
    // (Any other pass would do nothing with it.) A NaN clearance compares
    // false both ways and so reaches every pass, as it does in VisitPass.
    const double r0 = vdEngine.nodes[edge.startNode].radius;
    const double r1 = vdEngine.nodes[edge.endNode].radius;
    const double lo = std::min(r0, r1);
    const double hi = std::max(r0, r1);
    int32_t from = 0;
    int32_t to = int32_t(m_passes.size());
    if (!m_reachAll) {
        from = int32_t(std::lower_bound(m_passDistances.begin(), m_passDistances.end(), lo) - m_passDistances.begin());
        to = int32_t(std::upper_bound(m_leastFloorFrom.begin(), m_leastFloorFrom.end(), hi) -
                     m_leastFloorFrom.begin());
    }
    const int64_t stamp = ++m_visitCount;
    m_stillPending.clear();
    auto visit = [&](int32_t k) {
        Pass& pass = m_passes[size_t(k)];
        if (pass.diverged || pass.visitStamp == stamp)
            return;
        pass.visitStamp = stamp;
        if (!VisitPass(pass, edgeIndex, reversed, marked))
            pass.diverged = true;
        else if (pass.crossingPending)
            m_stillPending.push_back(k);
    };
    for (const int32_t k : m_pendingPasses)
        visit(k);
    for (int32_t k = from; k < to; ++k)
        visit(k);
    std::swap(m_pendingPasses, m_stillPending);
    return true;
}

bool vdOffsetCreator::VisitPass(Pass& pass, int32_t edgeIndex, bool reversed, bool marked)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    const double r0 = vdEngine.nodes[edge.startNode].radius;
    const double r1 = vdEngine.nodes[edge.endNode].radius;
    const double lo = std::min(r0, r1);
    const double hi = std::max(r0, r1);
    const double rIn = reversed ? r1 : r0;
    const double rOut = reversed ? r0 : r1;
    const bool banded = pass.distance != pass.bandFloor;
    const bool emit = !marked && (m_centreLines || banded);
    if (hi < pass.bandFloor)
        return EmitEdgePiece(pass, edgeIndex, reversed, rIn, rOut, emit && m_centreLines);
    if (lo > pass.distance)
        return true;
    const double a = banded && lo < pass.bandFloor ? pass.bandFloor : lo;
    const double b = std::min(hi, pass.distance);
    if (rIn < rOut) {
        if (!EmitEdgePiece(pass, edgeIndex, reversed, a, b, emit))
            return false;
        if (b == pass.distance)
            return RecordCrossing(pass, edgeIndex, reversed);
        return true;
    }
    if (!EmitEdgePiece(pass, edgeIndex, reversed, b, a, emit))
        return false;
    if (banded && rOut != 0.0 && rOut < pass.bandFloor && !IsCurrentEmpty(pass))
        return RestartContour(pass);
    return true;
}

bool vdOffsetCreator::RecordCrossing(Pass& pass, int32_t edgeIndex, bool reversed)
{
    const vdEngineState& e = vdEngine;
    const vdEdge& edge = e.edges[edgeIndex];
    double x = 0.0, y = 0.0;
    switch (vdClassifyEdge(edge)) {
    case vdEdgeShape::Straight:
    case vdEdgeShape::Ray:
        vdLineBisectorPoint(edgeIndex, pass.distance, x, y);
        break;
    case vdEdgeShape::Parabola: {
        const int32_t segment = edge.leftKind == vdSiteSegment ? edge.leftSite : edge.rightSite;
        vdParabolaPoint(edgeIndex, segment, pass.distance, x, y);
        break;
    }
    case vdEdgeShape::PointPoint:
        vdPointBisectorPoint(edgeIndex, pass.distance, x, y);
        break;
    case vdEdgeShape::Unsupported:
        return false;
    }
    int32_t site = reversed ? edge.leftSite : edge.rightSite;
    int32_t kind = reversed ? edge.leftKind : edge.rightKind;
    int32_t sourceArc = -1;
    if (kind == vdSiteSegment)
        sourceArc = e.segments[site].sourceArc;
    else if (kind == vdSitePoint)
        sourceArc = e.points[site].sourceArc;
    else
        return false;
    if (sourceArc != -1) {
        const vdArcSite* arc = sourceArcSite(sourceArc);
        if (arc == nullptr)
            return false;
        const double dx = x - arc->cx, dy = y - arc->cy;
        site = sourceArc;
        kind = dx * dx + dy * dy < arc->radius * arc->radius ? kArcInside : kArcOutside;
    }
    pass.pendingSite = site;
    pass.pendingKind = kind;
    pass.pendingX = x;
    pass.pendingY = y;
    pass.crossingPending = true;
    return true;
}

bool vdOffsetCreator::EmitEdgePiece(Pass& pass, int32_t edgeIndex, bool reversed, double fromClearance,
                                    double toClearance, bool emit)
{
    if (!pass.open)
        return false;
    const vdEngineState& e = vdEngine;
    const vdEdge& edge = e.edges[edgeIndex];
    const bool level = pass.distance == pass.bandFloor;
    if (pass.crossingPending) {
        const gePoint3 pending(pass.pendingX, pass.pendingY, pass.distance);
        // Offset pieces lie at z = -D: so does the point the contour must end at.
        gePoint3 pendingModel = vdUnscale(pending);
        pendingModel.z = -pendingModel.z;
        if (IsPlainOffsetWalk() && level && !CurrentEndsAt(pass, pendingModel) && !RestartContour(pass))
            return false;
        // The closing point may be the unset point of a parabola evaluated
        // outside both halves: a failed piece, never a point at infinity.
        // A level edge at the offset distance (a slot exactly twice the
        // distance wide) is run whole: the offset follows it to the node the
        // walk leaves by, instead of stopping at its midpoint.
        const vdNode& out = e.nodes[reversed ? edge.startNode : edge.endNode];
        const double r0 = e.nodes[edge.startNode].radius;
        const double r1 = e.nodes[edge.endNode].radius;
        const gePoint3 closing =
            r0 == r1 && r0 == fromClearance ? nodePoint(out) : edgePointAt(edgeIndex, fromClearance);
        pass.crossingPending = false;
        if (closing.IsUnset())
            return false;
        if (!EmitOffsetPiece(pass, pass.pendingSite, pass.pendingKind, pending, closing))
            return false;
    }
    if (!emit)
        return true;
    const vdNode& start = e.nodes[edge.startNode];
    const vdNode& end = e.nodes[edge.endNode];
    switch (vdClassifyEdge(edge)) {
    case vdEdgeShape::Straight:
        return vdEmitStraightEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                  Current(pass));
    case vdEdgeShape::Ray:
    case vdEdgeShape::Parabola:
        return vdEmitPointSegmentEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                      Current(pass));
    case vdEdgeShape::PointPoint:
        return vdEmitPointPointEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                    Current(pass));
    case vdEdgeShape::Unsupported:
        break;
    }
    return false;
}

bool vdOffsetCreator::EmitOffsetPiece(Pass& pass, int32_t site, int32_t kind, const gePoint3& from,
                                      const gePoint3& to)
{
    const double z = pass.distance == pass.bandFloor ? -pass.depth / vdEngine.scale : 0.0;
    gePoint3 start = vdUnscale(from);
    gePoint3 end = vdUnscale(to);
    if (start.IsUnset() || end.IsUnset() || !std::isfinite(start.x) || !std::isfinite(end.x))
        return false;
    start.z = z;
    end.z = z;
    if (IsPlainOffsetWalk() && !CurrentEndsAt(pass, start) && !RestartContour(pass))
        return false;
    switch (kind) {
    case vdSiteSegment:
        // Parallel to the segment.
        return Current(pass)->AddLine(start, end);
    case vdSitePoint: {
        if (sameSpot(from.x, from.y, to.x, to.y))
            return true;
        const vdPointSite& p = vdEngine.points[site];
        double bulge = 0.0;
        vdArcBulge(from.x, from.y, to.x, to.y, bulge, p.x, p.y, std::hypot(from.x - p.x, from.y - p.y), -1);
        if (bulge > vdOffsetArcBulgeLimit)
            return false;
        return Current(pass)->AddArc(start, end, bulge);
    }
    case kArcInside:
    case kArcOutside: {
        if (sameSpot(from.x, from.y, to.x, to.y))
            return true;
        const vdArcSite* arc = sourceArcSite(site);
        if (arc == nullptr)
            return false;
        double bulge = 0.0;
        vdArcBulge(from.x, from.y, to.x, to.y, bulge, arc->cx, arc->cy, std::hypot(from.x - arc->cx, from.y - arc->cy),
                   kind == kArcInside ? 1 : -1);
        if (std::fabs(bulge) >= vdOffsetArcBulgeSentinel)
            return false;
        return Current(pass)->AddArc(start, end, bulge);
    }
    default:
        break;
    }
    return false;
}

bool vdOffsetCreator::FinishContour(Pass& pass)
{
    vdEngineState& e = vdEngine;
    if (pass.open && !IsCurrentEmpty(pass) && e.progressHook != nullptr) {
        if (--e.progressCountdown < 0) {
            if (e.progressHook(e.progressUser, -1) == 0) {
                // A cancel: the rest of the walk fails quickly and the
                // engine aborts on its next restart.
                e.restartRequested = true;
                vdSetRestartCount(vdCancelRestartCount);
            }
            e.progressCountdown = e.progressInterval;
        }
    }
    std::unique_ptr<vdContour> contour = std::move(pass.current);
    pass.open = false;
    if (e.restartRequested)
        return false;
    if (!contour || contour->IsEmpty())
        return true;
    if (contour->GetSpanCount() == 1) {
        const int type = contour->GetFirstSpan()->type;
        if (type == kConnectingLineA || type == kConnectingLineB)
            return true;
    }
    if (m_offsetTool != nullptr) {
        contour.reset(contour->CloneWithMappedZ(m_offsetTool, m_metric));
        if (!contour)
            return true;
    }
    pass.finished.push_back(std::move(contour));
    return true;
}
