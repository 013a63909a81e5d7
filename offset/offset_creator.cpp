// The offset creator: single and repeated offsets and centre lines from a
// walk of the Voronoi diagram.

#include "offset/offset_creator.h"

#include <algorithm>
#include <cmath>

#include "core/contour_operations.h"
#include "offset/offset_tolerances.h"
#include "offset/voronoi_edge_data.h"
#include "offset/voronoi_engine.h"
#include "offset/voronoi_region_walk.h"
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
gePoint3 edgePointAt(int32_t edgeIndex, double r, vdEdgeShape shape)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    const gePoint3 p0 = nodePoint(vdEngine.nodes[edge.startNode]);
    const gePoint3 p1 = nodePoint(vdEngine.nodes[edge.endNode]);
    switch (shape) {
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
    // The sum of squares is within a few ulps of the true square and hypot
    // within one of the true length: away from the limit the sum decides.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double squared = dx * dx + dy * dy;
    constexpr double limit = vdOffsetArcCoincident * vdOffsetArcCoincident;
    if (squared < limit * (1.0 - 1e-9))
        return true;
    if (squared > limit * (1.0 + 1e-9))
        return false;
    return std::hypot(dx, dy) <= vdOffsetArcCoincident;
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

vdOffsetCreator::vdOffsetCreator(utUnits units, double tolerance)
    : m_units(units), m_givenTolerance(tolerance), m_tolerance(tolerance)
{
}

double vdOffsetCreator::ToleranceFor(double distance) const
{
    if (!(distance > 0.0))
        return m_givenTolerance;
    return std::min(m_givenTolerance, distance * vdOffsetToleranceShare);
}

vdOffsetCreator::~vdOffsetCreator() = default;

std::unique_ptr<vdContourGroup> vdOffsetCreator::CreateSingleOffset(double distance, bool centreLinePieces,
                                                                    vdVoronoiDriver* driver,
                                                                    const vdDepthOfRadius* offsetTool)
{
    if (driver == nullptr) {
        m_failed = true;
        return nullptr;
    }
    m_centreLines = centreLinePieces;
    m_tolerance = ToleranceFor(distance);
    m_nextId = 0;
    m_distance = m_bandFloor = m_depth = distance * vdEngine.scale;
    m_rejoiner = std::make_unique<vdContourRejoiner>();
    m_offsetTool = offsetTool;
    m_mode = 1;
    if (!WalkOffset(*driver, nullptr)) {
        m_failed = true;
        m_current.reset();
        m_rejoiner.reset();
        m_offsetTool = nullptr;
        return nullptr;
    }
    m_offsetTool = nullptr;
    m_rejoiner->Rejoin(m_tolerance, false, nullptr, true);
    std::unique_ptr<vdContourGroup> group = m_rejoiner->TakeResult();
    m_rejoiner.reset();
    if (!group->IsEmpty())
        group->CloseAll();
    const double lift = utInMM(m_units) ? vdLiftHeightMm : vdLiftHeightIn;
    if (distance > 0.0 && distance > lift)
        group->LiftZeroDepth(lift);
    if (group->IsEmpty())
        return nullptr;
    // Corner arcs stay arcs however small the distance.
    group->RemoveDegenerateSpans(true);
    return group;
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
    m_distance = m_bandFloor = firstDistance * scale;
    if (useFirstStep && firstStepBand)
        m_bandFloor = m_distance - stepover * scale + firstStep * scale;
    m_nextId = 0;
    m_depth = depth * scale;
    m_rejoiner = std::make_unique<vdContourRejoiner>();
    const int32_t passes = passCount <= 0 ? vdUnlimitedPasses : passCount;
    auto result = std::make_unique<vdContourGroup>(true);
    // After the first pass the passes replay only the steps of their band,
    // found by a scan of the recorded tour. Sorting the tour for a sweep costs
    // as much as some hundred scans: only a long series sweeps, once it has
    // scanned that often (the same steps either way).
    constexpr int32_t kSweepFromPass = 128;
    std::unique_ptr<vdWalkTour::Sweep> sweep;
    for (int32_t pass = 0; pass < passes; ++pass) {
        if (!sweep && pass >= kSweepFromPass && m_tourReady && TourIsOf(*driver))
            sweep = std::make_unique<vdWalkTour::Sweep>(*m_tour);
        m_mode = 1;
        // Each pass as it would be alone.
        m_tolerance = ToleranceFor(m_distance / scale);
        if (!WalkOffset(*driver, sweep.get())) {
            m_failed = true;
            m_current.reset();
            m_rejoiner.reset();
            return nullptr;
        }
        m_rejoiner->Rejoin(m_tolerance, false, nullptr, true);
        if (m_rejoiner->GetClosedCount() == 0 || m_rejoiner->GetOpenCount() > vdMaxOpenPerPass)
            break;
        m_distance += stepover * scale;
        m_bandFloor = firstStepBand ? m_distance - stepover * scale + firstStep * scale : m_distance;
        std::unique_ptr<vdContourGroup> passGroup = m_rejoiner->TakeResult();
        if (!passGroup->IsEmpty()) {
            // Each ring finished while its spans are at hand, not in passes
            // over every ring at the end: each step is the ring's own.
            for (vdContour* ring : passGroup->GetContours()) {
                ring->SetZ(-depth);
                ring->Close(ring->GetTolerance());
                ring->RemoveDegenerateSpans(true);
            }
            result->TakeContours(passGroup.release());
        }
    }
    m_rejoiner.reset();
    if (result->IsEmpty())
        return nullptr;
    return result;
}

// ---------------------------------------------------------------- walks

bool vdOffsetCreator::TourIsOf(const vdVoronoiDriver& driver) const
{
    // A new diagram, or edges split since, call for a new whole walk.
    return m_tourDriver == &driver && m_tourGeneration == vdGeneration() && m_tourEdgeCount == vdEdgeCount();
}

bool vdOffsetCreator::WalkOffset(vdVoronoiDriver& driver, vdWalkTour::Sweep* sweep)
{
    return WalkDiagram(driver, sweep) && AddIsolatedPointCircles(driver);
}

bool vdOffsetCreator::AddIsolatedPointCircles(const vdVoronoiDriver& driver)
{
    const vdEngineState& e = vdEngine;
    if (m_isolatedDriver != &driver || m_isolatedGeneration != vdGeneration() ||
        m_isolatedEdgeCount != vdEdgeCount()) {
        m_isolatedDriver = &driver;
        m_isolatedGeneration = vdGeneration();
        m_isolatedEdgeCount = vdEdgeCount();
        m_isolatedPoints.clear();
        const vdEdgeFlags* flags = driver.GetEdgeFlags();
        // Points 0, 1 and the last two are the bounding points.
        for (int32_t point = 2; flags != nullptr && point < e.points.count - 2; ++point) {
            const vdPointSite& site = e.points[point];
            if (site.hasOwnNode || site.duplicate || !flags->has(site.incidentEdge, vdEdgeFlags::inWalkSet))
                continue;
            double lowest = INFINITY;
            const bool closed = vdWalkRegion(site.incidentEdge, point, vdSitePoint, [&](int32_t edge, int32_t) {
                const vdEdge& record = e.edges[edge];
                lowest = std::min({lowest, e.nodes[record.startNode].radius, e.nodes[record.endNode].radius});
            });
            if (closed)
                m_isolatedPoints.push_back({point, lowest});
        }
    }
    const double z = m_distance == m_bandFloor ? -m_depth / e.scale : 0.0;
    for (const IsolatedPoint& isolated : m_isolatedPoints) {
        if (!(m_distance < isolated.lowestClearance))
            continue;
        const vdPointSite& p = e.points[isolated.point];
        gePoint3 east = vdUnscale({p.x + m_distance, p.y, 0.0});
        gePoint3 west = vdUnscale({p.x - m_distance, p.y, 0.0});
        east.z = west.z = z;
        // Clockwise, as the arcs about point sites the walk makes.
        if (!BeginContour() || !m_current->AddArc(east, west, -1.0) || !m_current->AddArc(west, east, -1.0) ||
            !FinishContour())
            return false;
    }
    return true;
}

bool vdOffsetCreator::WalkDiagram(vdVoronoiDriver& driver, vdWalkTour::Sweep* sweep)
{
    if (!m_tourReady || !TourIsOf(driver)) {
        m_tour.reset();
        m_tourReady = false;
        // A copy of a diagram walked before comes with that walk's order
        // (the same diagram, walked the same): replayed as the later walks.
        if (std::shared_ptr<const vdWalkTour> kept = driver.KeptTour()) {
            m_tour = std::move(kept);
            m_tourDriver = &driver;
            m_tourGeneration = vdGeneration();
            m_tourEdgeCount = vdEdgeCount();
            m_tourReady = true;
        }
    }
    if (!m_tourReady) {
        // The first whole walk records its order for the walks that follow.
        m_recordedTour = std::make_shared<vdWalkTour>();
        m_recordedTour->Reserve(size_t(std::max(0, vdEdgeCount())));
        m_recording = true;
        const bool ok = driver.WalkEdges(this, true);
        m_tourDriver = &driver;
        m_tourGeneration = vdGeneration();
        m_tourEdgeCount = vdEdgeCount();
        m_tourReady = ok && m_recording;
        m_recording = false;
        if (m_tourReady) {
            m_tour = std::move(m_recordedTour);
            driver.KeepTour(m_tour);
        }
        m_recordedTour.reset();
        return ok;
    }
    // Centre-line pieces come from every edge below the distance: the whole walk.
    const bool replayable = !m_centreLines && m_rejoiner && m_rejoiner->GetOpenCount() == 0 &&
                            m_rejoiner->GetClosedCount() == 0 && !vdEngine.restartRequested;
    if (!replayable)
        return driver.WalkEdges(this, true);
    // Steps starting in the tie above the distance may be crossed too.
    const double reach = m_distance + vdOffsetTieClearance;
    std::span<const int32_t> steps;
    if (sweep != nullptr) {
        sweep->StepsMeeting(m_bandFloor, reach, m_sweptSteps);
        steps = m_sweptSteps;
    } else {
        if (m_steps.size() < size_t(m_tour->StepCount()))
            m_steps.resize(size_t(m_tour->StepCount()));
        steps = {m_steps.data(), m_tour->StepsMeeting(m_bandFloor, reach, m_steps.data())};
    }
    const int32_t firstId = m_nextId;
    if (ReplaySteps(steps, driver))
        return true;
    // A refused call ends a loop early, which changes where the whole walk
    // starts its next loops: walk it again whole, from a clean start. After
    // a Cancel the whole walk fails too.
    if (vdEngine.restartRequested)
        return false;
    m_rejoiner = std::make_unique<vdContourRejoiner>();
    m_current.reset();
    m_nextId = firstId;
    return driver.WalkEdges(this, true);
}

bool vdOffsetCreator::ReplaySteps(std::span<const int32_t> steps, vdVoronoiDriver& driver)
{
    if (IsPlainOffsetWalk() && m_distance == m_bandFloor)
        return ReplayLevelSteps(steps, driver);
    const vdWalkTour& tour = *m_tour;
    if (!Begin(driver.AreSpikesMarked(), driver))
        return false;
    const vdEngineState& e = vdEngine;
    // The steps lie all over the diagram's records: fetch an edge eight
    // steps ahead, and its nodes and bisector data four steps ahead. A small
    // diagram (a glyph's) stays in the cache: its walks fetch nothing ahead.
    constexpr size_t kEdgeAhead = 8;
    constexpr size_t kNodesAhead = 4;
    constexpr int32_t kCachedEdges = 4096;
    const size_t count = steps.size();
    const size_t fetched = e.edges.count > kCachedEdges ? count : 0;
    int32_t loop = -1;
    for (size_t k = 0; k < count; ++k) {
        if (k + kEdgeAhead < fetched)
            __builtin_prefetch(&e.edges[tour.Edge(steps[k + kEdgeAhead])]);
        if (k + kNodesAhead < fetched) {
            const int32_t ahead = tour.Edge(steps[k + kNodesAhead]);
            const vdEdge& record = e.edges[ahead];
            __builtin_prefetch(&e.nodes[record.startNode]);
            __builtin_prefetch(&e.nodes[record.endNode]);
            if (ahead < e.edgeData.count)
                __builtin_prefetch(&e.edgeData[ahead]);
            if (ahead < e.edgeMarks.count)
                __builtin_prefetch(&e.edgeMarks[ahead]);
        }
        const int32_t step = steps[k];
        const int32_t stepLoop = tour.Loop(step);
        if (stepLoop != loop && !(LeaveLoop(loop, stepLoop, driver) && BeginLoop(driver)))
            return false;
        double startClearance = 0.0, endClearance = 0.0;
        tour.Clearances(step, startClearance, endClearance);
        if (!VisitEdgeOffset(tour.Edge(step), tour.Reversed(step), startClearance, endClearance, tour.Shape(step),
                             driver))
            return false;
    }
    return LeaveLoop(loop, tour.LoopCount(), driver) && End(driver);
}

bool vdOffsetCreator::LeaveLoop(int32_t& loop, int32_t next, vdVoronoiDriver& driver)
{
    if (loop >= 0 && !EndLoop(driver))
        return false;
    // Every loop passed over began (and dropped) an empty contour.
    m_nextId += next - loop - 1;
    loop = next;
    return true;
}

bool vdOffsetCreator::ReplayLevelSteps(std::span<const int32_t> steps, vdVoronoiDriver& driver)
{
    const vdWalkTour& tour = *m_tour;
    if (!Begin(driver.AreSpikesMarked(), driver))
        return false;
    // What VisitEdgeOffset reads a step, fixed for the walk. Its tie limits
    // are the sums it makes, made once.
    const double distance = m_distance;
    const bool tiesClose = m_tiesClose;
    const double closingLimit = m_distance + vdOffsetTieClearance;
    const double openLimit = m_distance - vdOffsetTieClearance;
    const auto reaches = [&](double clearance) {
        return tiesClose ? clearance > closingLimit : clearance >= openLimit && clearance > 0.0;
    };
    // A step emits nothing here: it closes the pending crossing, or only
    // needs a contour to be open.
    const auto carry = [&](int32_t edge, bool reversed, double fromClearance, vdEdgeShape shape) {
        if (!m_crossingPending)
            return m_current != nullptr;
        if (!m_current)
            return false;
        return CloseCrossing(edge, reversed, fromClearance, shape);
    };
    // The tour's records read straight from its arrays: the calls between
    // the steps cannot change them, but would make each access load them anew.
    const vdWalkTour::Records records = tour.GetRecords();
    // A glyph's diagram stays in the cache (as in ReplaySteps): only a
    // large one is fetched ahead.
    const vdEngineState& e = vdEngine;
    constexpr size_t kEdgeAhead = 8;
    constexpr size_t kNodesAhead = 4;
    constexpr int32_t kCachedEdges = 4096;
    const size_t count = steps.size();
    const int32_t* const order = steps.data();
    const size_t fetched = e.edges.count > kCachedEdges ? count : 0;
    int32_t loop = -1;
    for (size_t k = 0; k < count; ++k) {
        if (k + kNodesAhead < fetched) [[unlikely]] {
            if (k + kEdgeAhead < fetched)
                __builtin_prefetch(&e.edges[records.edges[order[k + kEdgeAhead]]]);
            const int32_t ahead = records.edges[order[k + kNodesAhead]];
            const vdEdge& record = e.edges[ahead];
            __builtin_prefetch(&e.nodes[record.startNode]);
            __builtin_prefetch(&e.nodes[record.endNode]);
            if (ahead < e.edgeData.count)
                __builtin_prefetch(&e.edgeData[ahead]);
        }
        const int32_t step = order[k];
        const int32_t stepLoop = records.loops[step];
        if (stepLoop != loop && !(LeaveLoop(loop, stepLoop, driver) && BeginLoop(driver)))
            return false;
        double r0 = 0.0, r1 = 0.0;
        if (!records.Clearances(step, r0, r1))
            tour.Clearances(step, r0, r1);
        const int32_t edge = records.edges[step];
        const bool reversed = records.reversed[step] != 0;
        const vdEdgeShape shape = records.Shape(step);
        const double lo = std::min(r0, r1);
        const double hi = std::max(r0, r1);
        const double rIn = reversed ? r1 : r0;
        const double rOut = reversed ? r0 : r1;
        if (!reaches(hi)) {
            if (!carry(edge, reversed, rIn, shape))
                return false;
            continue;
        }
        if (reaches(lo))
            continue;
        const double b = std::clamp(distance, lo, hi);
        if (rIn < rOut) {
            if (!carry(edge, reversed, lo, shape) || !RecordCrossing(edge, reversed, b, shape))
                return false;
        } else if (!carry(edge, reversed, b, shape)) {
            return false;
        }
    }
    return LeaveLoop(loop, tour.LoopCount(), driver) && End(driver);
}

// ---------------------------------------------------------------- visitor

gePoint3 vdOffsetCreator::Unscale(const gePoint3& p) const
{
    if (!m_inverseExact)
        return vdUnscale(p);
    return {p.x * m_inverseScale + m_shiftX, p.y * m_inverseScale + m_shiftY, p.z * m_inverseScale};
}

bool vdOffsetCreator::Begin(bool /*spikesMarked*/, vdVoronoiDriver& /*driver*/)
{
    const vdEngineState& e = vdEngine;
    m_loopCount = 0;
    m_crossingPending = false;
    m_levelZ = -m_depth / e.scale;
    m_shiftX = e.offsetX;
    m_shiftY = e.offsetY;
    m_inverseExact = vdExactInverse(e.scale, m_inverseScale);
    return m_rejoiner != nullptr;
}

bool vdOffsetCreator::End(vdVoronoiDriver& /*driver*/)
{
    return true;
}

bool vdOffsetCreator::BeginContour()
{
    if (m_spare) {
        m_current = std::move(m_spare);
        m_current->SetId(m_nextId++);
        // Kept from a walk at another distance, perhaps.
        m_current->SetTolerance(m_tolerance);
        return true;
    }
    m_current = std::make_unique<vdContour>(m_nextId++, m_tolerance);
    return m_current != nullptr;
}

bool vdOffsetCreator::RestartContour()
{
    return FinishContour() && BeginContour();
}

bool vdOffsetCreator::BeginLoop(vdVoronoiDriver& /*driver*/)
{
    if (m_recording)
        m_recordedTour->AddLoop();
    ++m_loopCount;
    m_loopPeakClearance = 0.0;
    m_loopPeakPoint = gePoint3();
    m_crossingPending = false;
    return BeginContour();
}

bool vdOffsetCreator::EndLoop(vdVoronoiDriver& /*driver*/)
{
    m_crossingPending = false;
    if (m_current && m_current->IsEmpty() && m_centreLines && m_loopPeakClearance > 0.0 &&
        m_loopPeakClearance < m_distance + vdPeakPointSlack && !m_loopPeakPoint.IsUnset()) {
        m_current->MoveTo({m_loopPeakPoint.x, m_loopPeakPoint.y, -m_loopPeakPoint.z});
    }
    if (m_current && m_current->IsEmpty()) {
        m_current.reset();
        return true;
    }
    return FinishContour();
}

bool vdOffsetCreator::VisitEdge(int32_t edgeIndex, bool reversed, bool /*visitedBefore*/, vdVoronoiDriver& driver)
{
    const vdEdge& edge = vdEngine.edges[edgeIndex];
    // The loop's peak serves centre lines alone (EndLoop).
    if (m_centreLines) {
        for (const int32_t node : {edge.startNode, edge.endNode}) {
            const vdNode& record = vdEngine.nodes[node];
            if (record.radius > m_loopPeakClearance) {
                m_loopPeakClearance = record.radius;
                m_loopPeakPoint = Unscale(nodePoint(record));
            }
        }
    }
    const bool visited = VisitEdgeOffset(edgeIndex, reversed, vdEngine.nodes[edge.startNode].radius,
                                         vdEngine.nodes[edge.endNode].radius, std::nullopt, driver);
    if (m_recording) {
        m_recordedTour->AddStep(edgeIndex, reversed);
        // A refused edge ends its loop early: not the order of a whole walk.
        m_recording = visited;
    }
    return visited;
}

bool vdOffsetCreator::VisitEdgeOffset(int32_t edgeIndex, bool reversed, double r0, double r1,
                                      std::optional<vdEdgeShape> shape, vdVoronoiDriver& driver)
{
    const double lo = std::min(r0, r1);
    const double hi = std::max(r0, r1);
    const double rIn = reversed ? r1 : r0;
    const double rOut = reversed ? r0 : r1;
    const bool banded = m_distance != m_bandFloor;
    const bool emit = (m_centreLines || banded) && !driver.IsEdgeMarked(edgeIndex);
    // A tie: a node whose clearance is the distance to within
    // vdOffsetTieClearance (along a slot exactly twice the distance wide,
    // where a hole's offset just meets its plate's). The whole walk takes it
    // one way, as at a distance a hair larger (closing: what closes there is
    // closed) or smaller (the slot's centre line, out and back). Taken
    // either way by chance of rounding, the walk crossed one edge at a node
    // and not the next, and left open pieces.
    // (A pass at distance 0 runs along the input: nodes on it are below.)
    const auto reaches = [&](double clearance) {
        return m_tiesClose ? clearance > m_distance + vdOffsetTieClearance
                           : clearance >= m_distance - vdOffsetTieClearance && clearance > 0.0;
    };
    // A piece that closes no crossing and emits nothing only needs a
    // contour to be open: most edges of an offset walk, answered here.
    const auto piece = [&](double fromClearance, double toClearance, bool emitted) {
        if (!m_crossingPending && !emitted)
            return m_current != nullptr;
        return EmitEdgePiece(edgeIndex, reversed, fromClearance, toClearance, emitted, shape);
    };
    if (banded ? hi < m_bandFloor : !reaches(hi))
        return piece(rIn, rOut, emit && m_centreLines);
    if (reaches(lo))
        return true;
    const double a = banded && lo < m_bandFloor ? m_bandFloor : lo;
    // Within the edge's range when a node lies in the tie.
    const double b = std::clamp(m_distance, lo, hi);
    if (rIn < rOut) {
        if (!piece(a, b, emit))
            return false;
        if (reaches(hi))
            return RecordCrossing(edgeIndex, reversed, b, shape);
        return true;
    }
    if (!piece(b, a, emit))
        return false;
    if (banded && rOut != 0.0 && rOut < m_bandFloor && m_current && !m_current->IsEmpty())
        return RestartContour();
    return true;
}

bool vdOffsetCreator::RecordCrossing(int32_t edgeIndex, bool reversed, double clearance,
                                     std::optional<vdEdgeShape> shape)
{
    const vdEngineState& e = vdEngine;
    const vdEdge& edge = e.edges[edgeIndex];
    double x = 0.0, y = 0.0;
    switch (ShapeOf(edge, shape)) {
    case vdEdgeShape::Straight:
    case vdEdgeShape::Ray:
        vdLineBisectorPoint(edgeIndex, clearance, x, y);
        break;
    case vdEdgeShape::Parabola: {
        const int32_t segment = edge.leftKind == vdSiteSegment ? edge.leftSite : edge.rightSite;
        vdParabolaPoint(edgeIndex, segment, clearance, x, y);
        break;
    }
    case vdEdgeShape::PointPoint:
        vdPointBisectorPoint(edgeIndex, clearance, x, y);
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
    m_pendingSite = site;
    m_pendingKind = kind;
    m_pendingX = x;
    m_pendingY = y;
    m_crossingPending = true;
    return true;
}

bool vdOffsetCreator::EmitEdgePiece(int32_t edgeIndex, bool reversed, double fromClearance, double toClearance,
                                    bool emit, std::optional<vdEdgeShape> known)
{
    if (!m_current)
        return false;
    const vdEngineState& e = vdEngine;
    const vdEdge& edge = e.edges[edgeIndex];
    const vdEdgeShape shape = ShapeOf(edge, known);
    const bool level = m_distance == m_bandFloor;
    if (m_crossingPending && !CloseCrossing(edgeIndex, reversed, fromClearance, shape))
        return false;
    if (!emit)
        return true;
    const vdNode& start = e.nodes[edge.startNode];
    const vdNode& end = e.nodes[edge.endNode];
    switch (shape) {
    case vdEdgeShape::Straight:
        return vdEmitStraightEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                  m_current.get());
    case vdEdgeShape::Ray:
    case vdEdgeShape::Parabola:
        return vdEmitPointSegmentEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                      m_current.get());
    case vdEdgeShape::PointPoint:
        return vdEmitPointPointEdge(edgeIndex, fromClearance, toClearance, start, end, reversed, m_tolerance, level,
                                    m_current.get());
    case vdEdgeShape::Unsupported:
        break;
    }
    return false;
}

bool vdOffsetCreator::CloseCrossing(int32_t edgeIndex, bool reversed, double fromClearance, vdEdgeShape shape)
{
    const vdEngineState& e = vdEngine;
    const vdEdge& edge = e.edges[edgeIndex];
    const gePoint3 pending(m_pendingX, m_pendingY, m_distance);
    // Offsets lie at z = -D: so does the point the contour must end at.
    gePoint3 pendingModel = Unscale(pending);
    pendingModel.z = -pendingModel.z;
    const bool checked = IsPlainOffsetWalk() && m_distance == m_bandFloor;
    if (checked && !m_current->EndsAt(pendingModel) && !RestartContour())
        return false;
    // The closing point may be the unset point of a parabola evaluated
    // outside both halves: a failed span, never a point at infinity.
    // A level edge at the offset distance (a slot exactly twice the
    // distance wide) is run whole: the offset follows it to the node the
    // walk leaves by, instead of stopping at its midpoint.
    const vdNode& out = e.nodes[reversed ? edge.startNode : edge.endNode];
    const double r0 = e.nodes[edge.startNode].radius;
    const double r1 = e.nodes[edge.endNode].radius;
    const gePoint3 closing =
        r0 == r1 && r0 == fromClearance ? nodePoint(out) : edgePointAt(edgeIndex, fromClearance, shape);
    m_crossingPending = false;
    if (closing.IsUnset())
        return false;
    return EmitOffsetPiece(m_pendingSite, m_pendingKind, pending, closing, checked ? &pendingModel : nullptr);
}

bool vdOffsetCreator::EmitOffsetPiece(int32_t site, int32_t kind, const gePoint3& from, const gePoint3& to,
                                      const gePoint3* endsAt)
{
    const double z = m_distance == m_bandFloor ? m_levelZ : 0.0;
    // The caller unscaled the start already (its z negated): the same bits.
    gePoint3 start = endsAt != nullptr ? gePoint3(endsAt->x, endsAt->y, -endsAt->z) : Unscale(from);
    gePoint3 end = Unscale(to);
    if (start.IsUnset() || end.IsUnset() || !std::isfinite(start.x) || !std::isfinite(end.x))
        return false;
    start.z = z;
    end.z = z;
    // The contour is known to end where the piece starts when the caller
    // just saw to it with this very point.
    const bool known = endsAt != nullptr && endsAt->x == start.x && endsAt->y == start.y && endsAt->z == start.z;
    if (IsPlainOffsetWalk() && !known && !m_current->EndsAt(start) && !RestartContour())
        return false;
    switch (kind) {
    case vdSiteSegment:
        // Parallel to the segment.
        return m_current->JoinLine(start, end);
    case vdSitePoint: {
        if (sameSpot(from.x, from.y, to.x, to.y))
            return true;
        const vdPointSite& p = vdEngine.points[site];
        double bulge = 0.0;
        vdArcBulge(from.x, from.y, to.x, to.y, bulge, p.x, p.y, std::hypot(from.x - p.x, from.y - p.y), -1);
        if (bulge > vdOffsetArcBulgeLimit)
            return false;
        return m_current->JoinArc(start, end, bulge);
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
        return m_current->JoinArc(start, end, bulge);
    }
    default:
        break;
    }
    return false;
}

bool vdOffsetCreator::FinishContour()
{
    vdEngineState& e = vdEngine;
    if (m_current && !m_current->IsEmpty() && e.progressHook != nullptr) {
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
    std::unique_ptr<vdContour> contour = std::move(m_current);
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
        contour.reset(contour->CloneWithMappedZ(m_offsetTool, m_units));
        if (!contour)
            return true;
    }
    if (!m_rejoiner)
        return true;
    // Short pieces leave their spans to the rejoiner and their contour to
    // the next piece; longer ones go whole.
    if (m_rejoiner->AddPiece(contour)) {
        if (contour && m_offsetTool == nullptr)
            m_spare = std::move(contour);
        return true;
    }
    if (m_rejoiner->AddContour(contour.get()))
        contour.release();
    return true;
}
