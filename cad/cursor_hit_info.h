#pragma once
// What a hit test found: the hit record objects give back, and the request
// the view and the tools pass to kxCadObject::HitTest.

#include <memory>

#include "core/point2.h"

class geMatrix3;
class kxCadObject;
class kxCadView;
class vdContour;
class vdSpanPosition;

// Hit kinds objects report.
enum vCursorHitKind : int {
    vHitNothing = 0,
    vHitNode = 1,  // a node (span end) of a contour
    vHitSpan = 2,  // a point along a span
};

// The base hit record: the kind, the object hit, the hit point (world units)
// and the squared distance from the query point to it.
class vCursorHitInfo {
public:
    vCursorHitInfo() = default;
    vCursorHitInfo(int kind, kxCadObject* object, const gePoint2& point, double distanceSquared)
        : m_kind(kind), m_object(object), m_point(point), m_distanceSquared(distanceSquared)
    {
    }
    virtual ~vCursorHitInfo() = default;

    // For hits whose record is not a vector's (text outlines): the contour
    // the hit lies on, the position of the span hit, and the transform that
    // places the contour in world coordinates. False for a hit on no span.
    // (contour, position, placement)
    virtual bool GetHitSpan(vdContour*&, vdSpanPosition&, geMatrix3&) const { return false; }

    int m_kind = vHitNothing;
    kxCadObject* m_object = nullptr;
    gePoint2 m_point;
    double m_distanceSquared = 0.0;
};

// Hit-test modes (bits).
enum kxHitTestMode : int {
    kxHitNodes = 1,  // test the nodes
    kxHitSpans = 2,  // test along the spans
};

struct kxHitTestRequest {
    kxHitTestRequest() = default;
    // The tolerance is in world units; its square is kept beside it.
    kxHitTestRequest(kxCadView* view, const gePoint2& point, double tolerance, int mode)
        : m_view(view), m_point(point), m_tolerance(tolerance), m_toleranceSquared(tolerance * tolerance), m_mode(mode)
    {
    }

    // Releases the result.
    void Clear() { m_result.reset(); }

    kxCadView* m_view = nullptr;
    gePoint2 m_point;
    double m_tolerance = 0.0;
    double m_toleranceSquared = 0.0;
    int m_mode = kxHitNodes | kxHitSpans;
    // Null until an object hits.
    std::unique_ptr<vCursorHitInfo> m_result;
};
