#pragma once
// Raster fill: parallel hatch lines at a spacing and an angle over the area
// bounded by a group's closed contours (islands are holes by parity), linked
// into zig-zag contours. Each zig-zag runs along one hatch segment, follows
// the area's boundary to the next hatch line, runs back along it, and so on;
// every hatch segment is traversed by one contour, and no contour leaves the
// area, so islands are never crossed.
//
// How: the plane is cut into strips at most one spacing wide, whose outer
// hatch lines run along the region's walls; the strips are
// intersected with the area (all odd strips in one clip, all even strips in
// another); neighbouring pieces share the hatch segments on the edges between
// their strips, and paths are traced from piece to piece over those segments.

#include <memory>
#include <vector>

#include "core/box2.h"
#include "core/line_span.h"
#include "core/point2.h"

class vdContour;
class vdContourGroup;
class vrRasterLineData;
class vrRasterSpan;

// One clipped piece of a strip.
class vrRasterBlock {
public:
    vrRasterBlock(std::unique_ptr<vdContour> piece, vrRasterLineData* strip);
    ~vrRasterBlock();
    vrRasterBlock(const vrRasterBlock&) = delete;
    vrRasterBlock& operator=(const vrRasterBlock&) = delete;

    vdContour* GetContour() const { return m_contour.get(); }
    vrRasterLineData* GetStrip() const { return m_strip; }
    // The piece's hatch spans in contour order (owned by the contour).
    const std::vector<vrRasterSpan*>& GetRasterSpans() const { return m_rasterSpans; }
    // Called after the piece's hatch spans were put in place.
    void CollectRasterSpans();
    bool HasUntracedSpan() const;
    // The next untraced hatch span after the entry span, going round the
    // contour (the entry itself last); with no entry the search starts at
    // (and includes) the first span. Null when there is none.
    vrRasterSpan* NextUntracedSpan(const vrRasterSpan* entry) const;

private:
    std::unique_ptr<vdContour> m_contour;
    vrRasterLineData* m_strip;
    std::vector<vrRasterSpan*> m_rasterSpans;
};

// One strip: the band between a lower and an upper edge line, both running
// along the hatch direction d from their start points for the strip's length.
class vrRasterLineData {
public:
    // A = base - (w / 2) n and B = base + (w / 2) n.
    vrRasterLineData(const gePoint2& basePoint, const gePoint2& direction, double length, double width,
                     bool flag);
    // Edge starts given outright, so neighbouring strips can share their edge
    // line bit for bit.
    vrRasterLineData(const gePoint2& basePoint, const gePoint2& lowerStart, const gePoint2& upperStart,
                     const gePoint2& direction, double length, double width, bool flag);
    ~vrRasterLineData();
    vrRasterLineData(const vrRasterLineData&) = delete;
    vrRasterLineData& operator=(const vrRasterLineData&) = delete;

    const gePoint2& GetBasePoint() const { return m_basePoint; }
    const gePoint2& GetLowerStart() const { return m_lowerStart; }
    const gePoint2& GetUpperStart() const { return m_upperStart; }
    const gePoint2& GetDirection() const { return m_direction; }
    // The direction turned anticlockwise by a right angle: lower to upper edge.
    const gePoint2& GetNormal() const { return m_normal; }
    double GetLength() const { return m_length; }
    double GetWidth() const { return m_width; }
    // Alternates from strip to strip, the first false. Pieces of strips with
    // the flag run clockwise, the others anticlockwise.
    bool GetFlag() const { return m_flag; }
    bool IsDone() const { return m_done; }
    const vdLineSpan& GetLowerEdge() const { return *m_lowerEdge; }
    const vdLineSpan& GetUpperEdge() const { return *m_upperEdge; }
    const std::vector<std::unique_ptr<vrRasterBlock>>& GetBlocks() const { return m_blocks; }

    // The closed rectangle A, A + L d, B + L d, B (id -1, the tolerance, z 0).
    std::unique_ptr<vdContour> MakeRectangle(double tolerance) const;
    // The piece's centroid is set and right of exactly one of the two directed
    // edge lines.
    bool ContainsPiece(vdContour& piece) const;
    // Takes the piece: orients it by the flag, starts it at its lowest start
    // point, turns its spans on the edge lines into hatch spans and files it
    // by its centroid's distance from the base point.
    void AddPiece(std::unique_ptr<vdContour> piece);
    // Pairs every hatch span of this strip's pieces with the coinciding hatch
    // span of the next strip's pieces (same start and end within vrPartnerDistance).
    void LinkTo(vrRasterLineData& next);
    // The first piece with an untraced hatch span; when none is left the strip
    // is marked done and the result is null.
    vrRasterBlock* FirstOpenBlock();

private:
    gePoint2 m_basePoint;
    gePoint2 m_lowerStart;
    gePoint2 m_upperStart;
    gePoint2 m_direction;
    gePoint2 m_normal;
    double m_length;
    double m_width;
    bool m_flag;
    bool m_done = false;
    std::unique_ptr<vdLineSpan> m_lowerEdge;
    std::unique_ptr<vdLineSpan> m_upperEdge;
    std::vector<std::unique_ptr<vrRasterBlock>> m_blocks;
};

// The region's closed contours as line contours for clipping, each curve
// flattened at the tolerance (drawing units, above 0) with every chord on
// the region's side of it, as the even-odd rule of the clip reads the
// region: an arc whose centre lies on the region's side keeps its chords
// (they sag into the region), any other arc is replaced by a run along its
// tangents (which stand off it into the region by about the tolerance).
// A hatch clipped to it never crosses a wall, however coarse the tolerance.
// Open contours are left out; an empty group for a region without closed
// contours.
std::unique_ptr<vdContourGroup> vrFlattenInsideRegion(const vdContourGroup& region, double tolerance);

class vrRasterFiller {
public:
    // The region stays the caller's; tolerance (drawing units, above 0) is
    // that of every contour made and of the flattening before clipping.
    vrRasterFiller(vdContourGroup* region, double tolerance);
    // With ownsRegion the filler deletes the region when it is destroyed.
    vrRasterFiller(vdContourGroup* region, bool ownsRegion, double tolerance);
    ~vrRasterFiller();
    vrRasterFiller(const vrRasterFiller&) = delete;
    vrRasterFiller& operator=(const vrRasterFiller&) = delete;

    // A new owning group of zig-zag contours with hatch lines spacing apart at
    // angleDeg (degrees, anticlockwise from the x axis), or null: for a
    // spacing not above 0, a non-finite angle, an empty region or bounds, a
    // spacing that needs more than vrMaxStripCount strips, a region with no
    // area, or a clipping failure (which also shows "Internal Error occured
    // while creating raster paths"). May be called again, for instance at
    // angle + 90 for a cross pass; earlier strips are dropped first.
    vdContourGroup* CreateRaster(double spacing, double angleDeg);

    // --- Steps of CreateRaster, open for tests ---
    // Strips 2R long (R the bounds' half-diagonal enlarged by 5 per cent,
    // centred on the bounds' centre), turned by the angle, whose edges are
    // the hatch lines: the first and last half the tolerance inside the
    // region's extremes across the direction, the others evenly between, at
    // most the spacing apart, and one strip beyond each outer line. False for
    // an empty region or bounds, a region with no extent across the
    // direction, a spacing not above 0, a non-finite angle or too many strips.
    bool BuildStrips(double spacing, double angleDeg);
    // An owning group of the rectangles of the strips whose flag is the given one.
    std::unique_ptr<vdContourGroup> StripRectangles(bool flag) const;
    // Files each piece with the first strip whose edges it lies between;
    // pieces that fit no strip are deleted.
    void DistributePieces(vdContourGroup& pieces);
    // The next zig-zag contour, or null when every hatch span is traced.
    std::unique_ptr<vdContour> NextChain();
    const std::vector<std::unique_ptr<vrRasterLineData>>& GetStrips() const { return m_strips; }
    const geBox2& GetBounds() const { return m_bounds; }
    double GetTolerance() const { return m_tolerance; }

private:
    // Appends the path that starts in block (entered over entry, or from its
    // first hatch span when entry is null) and goes on from piece to piece
    // over partner spans until no untraced hatch span is reached.
    void WalkFrom(vrRasterBlock* block, vrRasterSpan* entry, vdContour& contour);
    // The strip that takes the piece, or null.
    vrRasterLineData* findStripFor(vdContour& piece) const;

    // The walls that are clipped to: vrFlattenInsideRegion of the region,
    // made on first use.
    const vdContourGroup& Walls();

    vdContourGroup* m_region;
    bool m_ownsRegion;
    double m_tolerance;
    std::unique_ptr<vdContourGroup> m_walls;
    geBox2 m_bounds;
    std::vector<std::unique_ptr<vrRasterLineData>> m_strips;
    // Spacing and first base point of the current strips, for finding a
    // piece's strip without trying them all.
    double m_spacing = 0.0;
    gePoint2 m_firstBasePoint;
};
