// Conversions between path-data blocks and contours.

#include <memory>

#include "core/arc_span.h"
#include "core/bezier_span.h"
#include "core/contour.h"
#include "core/contour_data.h"

// Converts between a contour object and a block of records that is plain 2D apart from the start
// height. A block for n spans uses n + 1 records: each of the first n holds its span's start point
// and shape, and the last holds the end point and the closed flag. Going back, each span is
// rebuilt from its own record's point and the next one's, so neighbouring spans share a point
// exactly. Both directions return null when they cannot convert.
std::unique_ptr<veContourData> veContourDataFromContour(const vdContour* contour)
{
    if (contour == nullptr || contour->IsEmpty() || contour->IsPoint()) {
        return nullptr;
    }
    const gePoint3 start = contour->GetStartPoint();
    const int spanCount = contour->GetSpanCount();
    std::unique_ptr<veContourData> block = veContourDataNew(spanCount, start.x, start.y, start.z);
    if (!block) {
        return nullptr;
    }
    const bool closed = contour->IsClosed();
    int index = 0;
    for (const vdSpan* span : contour->GetSpans()) {
        veContourRecord record = block->Record(index++);
        record.SetPoint(span->start.x, span->start.y);
        // Lead-in and lead-out arcs are arcs too: their bulge is kept.
        const auto* arc = dynamic_cast<const vdArcSpan*>(span);
        if (span->IsArcKind() && arc != nullptr) {
            record.SetArc(arc->bulge);
        } else if (span->type == vdSpanBezier) {
            record.SetBezier(span->GetControlPoint(0), span->GetControlPoint(1));
        } else {
            record.SetLine();
        }
    }
    const gePoint3 end = contour->GetLastSpan()->end;
    // With 3 spans the loop filled records 0 to 2, so this is record 3, which NextPoint of the
    // last span's record reads in ToContour.
    veContourRecord last = block->Record(spanCount);
    last.SetEnd(closed);
    last.SetPoint(end.x, end.y);
    return block;
}

std::unique_ptr<vdContour> veContourData::ToContour(double tolerance) const
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(tolerance > 0)) {
        return nullptr;
    }
    auto contour = std::make_unique<vdContour>(-1, tolerance);
    for (int i = 0; i < GetSpanCount(); ++i) {
        const veContourRecord record = Record(i);
        const gePoint2 start = record.Point();
        const gePoint2 end = record.NextPoint();
        switch (record.GetKind()) {
        case veContourRecord::Line: contour->AddLine2D(start, end, vdSpanLine); break;
        case veContourRecord::Arc: contour->AddArc2D(start, end, record.GetBulge()); break;
        case veContourRecord::Bezier:
            contour->AddBezier2D(start, end, record.GetControl1(), record.GetControl2());
            break;
        // An end record or unknown kind among the spans drops the whole result; the partly built
        // contour is freed by its unique_ptr.
        default: return nullptr;
        }
    }
    return contour;
}
