#pragma once
// The characteristic points of a contour that the CAD view snaps to, listed
// once and kept until the contour changes. Never written to archives.

#include <vector>

#include "core/point2.h"
#include "core/snap_point.h"

class vdContour;

class vdSnapPointCache {
public:
    explicit vdSnapPointCache(vdContour* owner) : m_owner(owner) {}
    vdSnapPointCache(const vdSnapPointCache&) = delete;
    vdSnapPointCache& operator=(const vdSnapPointCache&) = delete;

    // Record 0 is the centroid (kind 4); then, unless the contour is a point,
    // each span's start (kind 1) followed by its mid snaps (kinds 2 and 3);
    // an open contour ends with its end point (kind 1).
    bool Build();
    // The nearest allowed record strictly within maxDistance, or null. An
    // allowed centroid within the distance wins even over a nearer node.
    const vdSnapPoint* FindNearest(const gePoint2& point, double maxDistance, bool allowNodes,
                                   bool allowMidPoints, bool allowArcCentres,
                                   bool allowCentroid);

    bool IsValid() const { return m_valid; }
    void Invalidate() { m_valid = false; }
    const std::vector<vdSnapPoint>& GetPoints() const { return m_points; }

private:
    vdContour* m_owner;
    bool m_valid = false;
    std::vector<vdSnapPoint> m_points;
};
