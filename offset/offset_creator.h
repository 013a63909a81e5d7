#pragma once
// vdOffsetCreator turns the diagram a vdVoronoiDriver computed into offset
// contours: every point at distance D from the input, and on request the
// parts of the diagram's edges whose clearance stays below D (centre-line
// pieces, which carry minus their clearance as z). It is the driver's
// visitor: one contour per run of connected pieces, handed to a rejoiner,
// returned rejoined and cleaned.
//
// Orientation: offsets run as the walk meets them, inward offsets like their
// source. Distances are model units; D, D2 and depth are held in engine
// units. Make one on the stack for a series of calls on one set-up driver:
// offsets replay the walk's order, recorded on the first call
// (offset/offset_walk_tour.h); a new diagram is walked whole again.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_rejoiner.h"
#include "offset/offset_walk_tour.h"
#include "offset/voronoi_driver.h"

class vdDepthOfRadius;

class vdOffsetCreator : public vdVisitor {
public:
    // Pending site kinds besides the engine's segment (0) and point (2).
    static constexpr int32_t kArcInside = 6;   // the crossing lies inside an arc's circle
    static constexpr int32_t kArcOutside = 7;  // on or outside it

    // tolerance (model units): of every contour made, of the rejoining and of
    // the approximation of curved edges.
    vdOffsetCreator(utUnits units, double tolerance);
    ~vdOffsetCreator() override;
    vdOffsetCreator(const vdOffsetCreator&) = delete;
    vdOffsetCreator& operator=(const vdOffsetCreator&) = delete;

    // One offset at the distance (positive, model units). centreLinePieces:
    // edge parts below the distance come too, with z = -clearance; with an
    // offset tool finished contours have their depths mapped by its profile.
    // Null when the walk failed (or was cancelled) or nothing came out.
    std::unique_ptr<vdContourGroup> CreateSingleOffset(double distance, bool centreLinePieces, vdVoronoiDriver* driver,
                                                       const vdDepthOfRadius* offsetTool);
    // Offsets at firstDistance, firstDistance + stepover, ... (model units),
    // at most passCount passes (0 or less: until they run out), each pass's
    // contours at z = -depth. A pass stops the series, and is not added, when
    // it holds no closed contour or more than 10 open ones. With useFirstStep
    // and 0 < firstStep < 0.99 x stepover the first pass also carries the
    // edge parts of the band [D - stepover + firstStep, D]. Null when the
    // stepover is not positive and more than one or unlimited passes are
    // asked, when a walk failed, or nothing came out.
    std::unique_ptr<vdContourGroup> CreatePassOffsets(double firstDistance, double stepover, double depth,
                                                      int32_t passCount, double firstStep, bool useFirstStep,
                                                      vdVoronoiDriver* driver);

    bool IsFailed() const { return m_failed; }
    // How a tie (a diagram node whose clearance is the distance) is taken:
    // closing, as at a hair more than the distance, so that an offset gives
    // nothing of no width (a slot exactly twice the distance wide closes);
    // or, by default, as at a hair less, so that pocket passes run out and
    // back along such a slot's centre line and it is cut.
    void SetTiesClose(bool close) { m_tiesClose = close; }

    // The visitor.
    bool Begin(bool spikesMarked, vdVoronoiDriver& driver) override;
    bool BeginLoop(vdVoronoiDriver& driver) override;
    bool VisitEdge(int32_t edge, bool reversed, bool visitedBefore, vdVoronoiDriver& driver) override;
    bool EndLoop(vdVoronoiDriver& driver) override;
    bool End(vdVoronoiDriver& driver) override;

private:
    // One offset walk at the current distance and floor: the steps of the
    // recorded tour that meet the band (from the sweep when given), else
    // the whole walk. False as WalkEdges.
    bool WalkOffset(vdVoronoiDriver& driver, vdWalkTour::Sweep* sweep);
    bool WalkDiagram(vdVoronoiDriver& driver, vdWalkTour::Sweep* sweep);
    // The circle at the distance about every point site of the walked side
    // that ends no segment (an open contour too short for the engine to tell
    // from a point), while the circle lies inside the point's region: it
    // crosses no edge there, so the walk never meets it. False when a
    // contour could not be made or finished.
    bool AddIsolatedPointCircles(const vdVoronoiDriver& driver);
    // Whether the recorded tour is of this driver's diagram as it stands.
    bool TourIsOf(const vdVoronoiDriver& driver) const;
    // The visitor's calls for the given steps, as the whole walk makes them
    // around those steps. False when a call refused: the caller then walks.
    bool ReplaySteps(std::span<const int32_t> steps, vdVoronoiDriver& driver);
    // r0, r1: the clearances of the edge's start and end node (engine units).
    // shape: vdClassifyEdge of the edge when known (a replay's tour has it),
    // else it is classified only where a piece needs it.
    bool VisitEdgeOffset(int32_t edge, bool reversed, double r0, double r1, std::optional<vdEdgeShape> shape,
                         vdVoronoiDriver& driver);
    // The crossing of the edge at the clearance (engine units): its point
    // and the site on the walk's right, pending until the walk comes down.
    bool RecordCrossing(int32_t edge, bool reversed, double clearance, std::optional<vdEdgeShape> shape);
    bool EmitEdgePiece(int32_t edge, bool reversed, double fromClearance, double toClearance, bool emit,
                       std::optional<vdEdgeShape> shape);
    // The offset span from the pending crossing to the edge's point at the
    // clearance, the walk coming down it.
    bool CloseCrossing(int32_t edge, bool reversed, double fromClearance, vdEdgeShape shape);
    // ReplaySteps' steps of a plain offset at one level (no band, no
    // centre lines): VisitEdgeOffset's choices for that walk alone, made
    // with the walk's constants at hand.
    bool ReplayLevelSteps(std::span<const int32_t> steps, vdVoronoiDriver& driver);
    // A replay leaving loop (none: -1) for the loop next: ends it and
    // counts the loops passed over on the way; loop becomes next.
    bool LeaveLoop(int32_t& loop, int32_t next, vdVoronoiDriver& driver);
    // endsAt: `from` in model units with its z negated, when the current
    // contour was just made to end there; or null.
    bool EmitOffsetPiece(int32_t site, int32_t kind, const gePoint3& from, const gePoint3& to,
                         const gePoint3* endsAt);
    bool FinishContour();
    bool BeginContour();
    // Finishes the current contour and begins the next one.
    bool RestartContour();
    bool IsPlainOffsetWalk() const { return m_mode == 1 && !m_centreLines; }
    static vdEdgeShape ShapeOf(const vdEdge& edge, std::optional<vdEdgeShape> known)
    {
        return known ? *known : vdClassifyEdge(edge);
    }
    // vdUnscale, by the scale's inverse when that is exact (the same bits,
    // see vdExactInverse); the engine's mapping stays as the walk began.
    gePoint3 Unscale(const gePoint3& p) const;
    // The tolerance of the contours of an offset at the distance (model
    // units): the given one, but never a large share of the distance, whose
    // smallest shapes (a circle round a point, a neck between two parts) it
    // would join across and flatten away.
    double ToleranceFor(double distance) const;

    bool m_failed = false;
    utUnits m_units = utUnits::Millimetres;
    double m_distance = 0.0;   // D
    double m_bandFloor = 0.0;  // D2
    bool m_centreLines = false;
    bool m_tiesClose = false;
    double m_givenTolerance = 0.0;  // the constructor's
    double m_tolerance = 0.0;       // the current walk's (see ToleranceFor)
    int32_t m_loopCount = 0;
    double m_loopPeakClearance = 0.0;
    gePoint3 m_loopPeakPoint;
    int32_t m_mode = 0;
    std::unique_ptr<vdContour> m_current;
    // A piece's contour emptied by the rejoiner (which holds its spans'
    // fields), made the next piece's.
    std::unique_ptr<vdContour> m_spare;
    std::unique_ptr<vdContourRejoiner> m_rejoiner;
    int32_t m_nextId = 0;
    double m_depth = 0.0;
    // The z of offset pieces at a level walk (-m_depth unscaled), taken as a
    // walk begins instead of a division a piece.
    double m_levelZ = 0.0;
    // The engine's mapping back to model units, taken as a walk begins.
    double m_inverseScale = 1.0;
    bool m_inverseExact = false;
    double m_shiftX = 0.0;
    double m_shiftY = 0.0;
    const vdDepthOfRadius* m_offsetTool = nullptr;
    bool m_crossingPending = false;
    int32_t m_pendingSite = -1;
    int32_t m_pendingKind = 0;
    double m_pendingX = 0.0;
    double m_pendingY = 0.0;
    // The order of the first whole walk on m_tourDriver, ready once that
    // walk went round every loop.
    std::shared_ptr<const vdWalkTour> m_tour;
    std::shared_ptr<vdWalkTour> m_recordedTour;  // while the first walk records it
    const vdVoronoiDriver* m_tourDriver = nullptr;
    int32_t m_tourGeneration = -1;
    int32_t m_tourEdgeCount = -1;
    bool m_tourReady = false;
    bool m_recording = false;
    // Room for the steps of a band: a scan's, as long as the tour; a sweep's.
    std::vector<int32_t> m_steps;
    std::vector<int32_t> m_sweptSteps;
    // The isolated points of the walked side with their region's lowest
    // node clearance, found once per diagram (as the tour).
    struct IsolatedPoint {
        int32_t point;
        double lowestClearance;
    };
    std::vector<IsolatedPoint> m_isolatedPoints;
    const vdVoronoiDriver* m_isolatedDriver = nullptr;
    int32_t m_isolatedGeneration = -1;
    int32_t m_isolatedEdgeCount = -1;
};
