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
// units. Make one on the stack for one call on one set-up driver.
//
// Repeated offsets come from one walk for many passes at once: an edge is
// handed only to the passes whose distances its clearance range reaches (and
// to those waiting on it to close a crossing), each pass keeping the state a
// walk of its own would have, so every pass is what its own walk gives.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "core/contour_rejoiner.h"
#include "offset/voronoi_driver.h"

class vdDepthOfRadius;

class vdOffsetCreator : public vdVisitor {
public:
    // Pending site kinds besides the engine's segment (0) and point (2).
    static constexpr int32_t kArcInside = 6;   // the crossing lies inside an arc's circle
    static constexpr int32_t kArcOutside = 7;  // on or outside it

    // tolerance (model units): of every contour made, of the rejoining and of
    // the approximation of curved edges.
    vdOffsetCreator(bool metric, double tolerance);
    ~vdOffsetCreator() override;
    vdOffsetCreator(const vdOffsetCreator&) = delete;
    vdOffsetCreator& operator=(const vdOffsetCreator&) = delete;

    // One offset at the distance (positive, model units). centreLinePieces:
    // edge parts below the distance come too, with z = -clearance; with an
    // offset tool finished contours have their depths mapped by its profile.
    // Null when the walk failed (or was cancelled) or nothing came out.
    std::unique_ptr<vdContourGroup> CreateSingleOffset(double distance, bool centreLinePieces, vdVoronoiDriver* driver,
                                                       const vdDepthOfRadius* offsetTool);
    // Single offsets at several distances from one walk: entry k is what
    // CreateSingleOffset(distances[k], ...) gives on its own (null where it
    // gives null); IsFailed() tells whether any of them failed.
    std::vector<std::unique_ptr<vdContourGroup>> CreateSingleOffsets(const std::vector<double>& distances,
                                                                     bool centreLinePieces, vdVoronoiDriver* driver,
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

    // The visitor.
    bool Begin(bool spikesMarked, vdVoronoiDriver& driver) override;
    bool BeginLoop(vdVoronoiDriver& driver) override;
    bool VisitEdge(int32_t edge, bool reversed, bool visitedBefore, vdVoronoiDriver& driver) override;
    bool EndLoop(vdVoronoiDriver& driver) override;
    bool End(vdVoronoiDriver& driver) override;

private:
    // One offset distance of a walk: its contour under construction and the
    // crossing waiting for its closing point. Contours are numbered within
    // the pass as they are begun and made only once a piece reaches them, so
    // a pass that a loop never reaches costs nothing but the count.
    struct Pass {
        double distance = 0.0;   // D
        double bandFloor = 0.0;  // D2
        double depth = 0.0;      // of level offset pieces
        std::unique_ptr<vdContour> current;
        bool open = false;       // a contour is begun (current may still be unmade)
        int32_t currentId = 0;   // its number within the pass
        int32_t begun = 0;       // contours begun in this pass
        bool crossingPending = false;
        int32_t pendingSite = -1;
        int32_t pendingKind = 0;
        double pendingX = 0.0;
        double pendingY = 0.0;
        // Its visit of an edge failed while other passes walked on: the pass
        // is walked again alone, where that failure ends the loop.
        bool diverged = false;
        int64_t visitStamp = -1;  // the last edge visit that handled it
        bool failed = false;      // its walk failed
        std::vector<std::unique_ptr<vdContour>> finished;
    };

    // Walks the diagram once for every pass in m_passes, marking those
    // whose walk failed.
    void WalkPasses(vdVoronoiDriver* driver);
    // Hands a walked pass's contours to the rejoiner, numbered on from m_nextId.
    void RejoinPass(Pass& pass);
    bool VisitPass(Pass& pass, int32_t edge, bool reversed, bool marked);
    bool RecordCrossing(Pass& pass, int32_t edge, bool reversed);
    bool EmitEdgePiece(Pass& pass, int32_t edge, bool reversed, double fromClearance, double toClearance, bool emit);
    bool EmitOffsetPiece(Pass& pass, int32_t site, int32_t kind, const gePoint3& from, const gePoint3& to);
    bool FinishContour(Pass& pass);
    void BeginContour(Pass& pass);
    // Finishes the current contour and begins the next one.
    bool RestartContour(Pass& pass);
    vdContour* Current(Pass& pass);
    static bool IsCurrentEmpty(const Pass& pass);
    static bool CurrentEndsAt(const Pass& pass, const gePoint3& point);
    bool IsPlainOffsetWalk() const { return !m_centreLines; }

    bool m_failed = false;
    bool m_metric = true;
    bool m_centreLines = false;
    double m_tolerance = 0.0;
    int32_t m_loopCount = 0;
    double m_loopPeakClearance = 0.0;
    gePoint3 m_loopPeakPoint;
    std::unique_ptr<vdContourRejoiner> m_rejoiner;
    int32_t m_nextId = 0;
    const vdDepthOfRadius* m_offsetTool = nullptr;
    // The passes of the current walk, distances ascending; with their
    // distances and the least band floor from each pass on, to find the
    // passes an edge's clearance range reaches.
    std::vector<Pass> m_passes;
    std::vector<double> m_passDistances;
    std::vector<double> m_leastFloorFrom;
    std::vector<int32_t> m_pendingPasses;
    std::vector<int32_t> m_stillPending;
    int64_t m_visitCount = 0;
    bool m_reachAll = false;  // a NaN distance: every edge goes to every pass
};
