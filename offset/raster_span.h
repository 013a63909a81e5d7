#pragma once
// vrRasterSpan: a straight span that lies on an edge between two strips of a
// raster fill, a hatch segment. While the filler works it knows the
// coinciding span of the piece on the other side of the edge (its partner),
// the piece it belongs to and whether a zig-zag path has run along it yet.
// In finished raster contours it is a plain line that keeps its class, so
// saved rasters read back as rasters.

#include "core/line_span.h"

class vrRasterBlock;

class vrRasterSpan : public vdLineSpan {
    BRANTOL_DECLARE_PERSISTENT(vrRasterSpan)
public:
    // Filled while the filler links and traces its strips; never archived.
    vrRasterSpan* partner = nullptr;
    vrRasterBlock* block = nullptr;
    bool traced = false;

    vrRasterSpan() = default;
    vrRasterSpan(const gePoint3& startPoint, const gePoint3& endPoint, vrRasterBlock* owner = nullptr)
        : vdLineSpan(startPoint, endPoint, vdSpanLine), block(owner) {}

    // The vdLineSpan record only.
    void Serialize(Archive& archive) override;

    // A raster span with the same ends, code and traced mark, but without
    // partner or block: a copy outlives the filler that made it.
    std::unique_ptr<vdSpan> Clone() const override;
};
