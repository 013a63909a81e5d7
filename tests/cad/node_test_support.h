#pragma once
// Paths of lines, arcs and Beziers for the node editing tests, written as a
// chain of pieces from a start point.

#include <memory>

#include "cad/cad_contour.h"
#include "core/arc_span.h"
#include "core/contour.h"

class PathBuilder {
public:
    explicit PathBuilder(const gePoint2& start) : m_contour(std::make_unique<vdContour>(-1, 0.001))
    {
        m_contour->MoveTo2D(start);
    }
    PathBuilder& line(const gePoint2& end)
    {
        m_contour->LineTo2D(end);
        return *this;
    }
    PathBuilder& arc(const gePoint2& end, double bulge)
    {
        m_contour->ArcTo2D(end, bulge);
        return *this;
    }
    PathBuilder& bezier(const gePoint2& control1, const gePoint2& control2, const gePoint2& end)
    {
        m_contour->BezierTo2D(end, control1, control2);
        return *this;
    }
    // Closes onto the start (the last piece must end there).
    PathBuilder& close()
    {
        m_contour->Close(0.001);
        return *this;
    }
    vdContour* release() { return m_contour.release(); }
    kxCadContour* object() { return new kxCadContour(m_contour.release()); }

private:
    std::unique_ptr<vdContour> m_contour;
};

inline double bulgeOf(const vdSpan* span)
{
    const auto* arc = dynamic_cast<const vdArcSpan*>(span);
    return arc != nullptr ? arc->bulge : 0.0;
}
