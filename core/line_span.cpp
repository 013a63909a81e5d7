/*
 * The straight-line case of vdSpan: the inherited helpers answer for ends, distance and tangents,
 * while the linear arithmetic for points and splits is done here from start and end.
 */
#include "core/line_span.h"

#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdLineSpan, vdSpan, 1)

void vdLineSpan::Serialize(Archive& archive)
{
    vdSpan::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t{1};
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("vdLineSpan::Serialize");
    }
}

std::unique_ptr<vdSpan> vdLineSpan::Clone() const
{
    return std::make_unique<vdLineSpan>(start, end, type);
}

bool vdLineSpan::SplitAt(double t, std::unique_ptr<vdSpan>& first, std::unique_ptr<vdSpan>& second) const
{
    // A value from splitAtEnd settles the call and is passed on; an empty one means the cut has to
    // be made here.
    if (const std::optional<bool> whole = splitAtEnd(t, first, second)) {
        return *whole;
    }
    const gePoint3 middle = pointAt3D(t);
    // Both pieces take the same computed middle, so they meet without a gap. They become plain
    // lines whatever this span's type, whereas Clone passes the type on.
    first = std::make_unique<vdLineSpan>(start, middle, vdSpanLine);
    second = std::make_unique<vdLineSpan>(middle, end, vdSpanLine);
    return true;
}

bool vdLineSpan::ForEachPoint(vdPointCallback callback, void* user, bool, double) const
{
    return reportEnds(callback, user, vdSpanLine);
}

double vdLineSpan::GetDistance(const gePoint2& point, double* t, gePoint2* closest, double) const
{
    return lineDistance(point, t, closest);
}

gePoint2 vdLineSpan::PointAt(double t, double) const
{
    return start.XY() + (end.XY() - start.XY()) * t;
}

gePoint2 vdLineSpan::GetStartTangent(bool normalise) const
{
    return lineTangent(normalise);
}

gePoint2 vdLineSpan::GetEndTangent(bool normalise) const
{
    return lineTangent(normalise);
}
