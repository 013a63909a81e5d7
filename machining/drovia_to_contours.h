#pragma once
// An output that turns a toolpath's moves back into contours: each stroke
// of cutting moves (from a plunge or an entry into the material to the
// retract) becomes a closed outline as wide as the cutter at each depth, a
// circle for a stroke that ends where it began, or a polyline through its
// points; or, in rectangle mode, only the XY bounding rectangle of the
// cutting moves. The photo-carving import makes its outline with it.

#include <memory>
#include <vector>

#include "core/box2.h"
#include "core/point3.h"
#include "core/units.h"
#include "machining/toolpath_output.h"

class mcTool;
class vdContourGroup;

class mcDroviaToContours : public mcToolpathOutput {
    BRANTOL_DECLARE_ABSTRACT(mcDroviaToContours)

public:
    // topZ: the material surface as a Z; tolerance: of the contours made
    // (and of "the stroke ends where it began"). The tool is copied in the
    // units of the toolpath's position data; without a tool the output
    // fails every stroke that needs the cutter's width.
    mcDroviaToContours(const mcToolpath& toolpath, double topZ, double tolerance, bool joinEnds,
                       bool rectangleMode);
    ~mcDroviaToContours() override;

    // Set after construction: a stroke becomes one polyline through its points.
    bool polylineMode = false;

    // No feature: arcs arrive as their feeds, rotary toolpaths are refused.
    bool Supports(int feature) const override;
    // False when a group exists already; otherwise starts a new group with
    // the previous point at the header's home point.
    bool Begin(mcToolpathOutputHeader& header, const mcToolpath* toolpath) override;
    bool NextToolpath(mcToolpathOutputHeader& header) override;
    // Rapids pass; feeds, plunges and retracts build strokes; arcs and any
    // other kind answer false.
    bool OutputMove(const mcToolpathOutputMove& move, bool firstMove) override;
    // Drops the tool copy; in rectangle mode adds the rectangle of the box.
    // A stroke not ended by a retract is not flushed.
    bool End() override;
    // The contours made (the caller owns them), or null.
    std::unique_ptr<vdContourGroup> TakeContours();

    bool HasFailed() const { return m_failed; }
    int GetMoveCount() const { return m_moveCount; }
    const geBox2& GetBox() const { return m_box; }

private:
    // The stroke as contours; false without a group or points, or when an
    // end of the stroke lies above the top.
    bool flushStroke();
    // The cutter's radius at a depth below the top.
    double radiusAtDepth(double depth) const;

    std::unique_ptr<mcTool> m_tool;
    bool m_failed = false;
    double m_tolerance = 0.0;
    double m_topZ = 0.0;
    utUnits m_units = utUnits::Millimetres;
    int m_moveCount = 0;
    bool m_joinEnds = false;
    bool m_rectangleMode = false;
    float m_previousX, m_previousY, m_previousZ, m_previousA;
    int m_previousKind = 9;
    std::unique_ptr<vdContourGroup> m_group;
    std::vector<gePoint3> m_stroke;
    geBox2 m_box;
};
