// Fuzz target: toolpaths made from drawings nobody drew, judged against the
// exact drawing as the toolpath safety tests judge them: no cut may enter
// the part, an island or a pocket's wall by more than the contour tolerance.
//
// The input draws up to four parts, one in each quarter of the block: a
// closed outline of 3 to 16 lines and arcs round the quarter's centre (each
// vertex at its own distance and a little off its even angle; an arc's
// bulge up to 0.3 either way), for a pocket or a profile outside with a
// hole of the same kind well inside it or not (a profile inside or on the
// line takes each outline as a part of its own). Drawings whose outlines
// cross or touch themselves or each other are passed over: the part they
// stand for is not defined. Then the job: a profile outside, inside or on
// the line (with tabs, 3D tabs or ramps) or an offset or raster pocket, with
// a 6 mm or 2 mm end mill or a 90-degree V-bit. A cut entering the material
// aborts with the job and the place.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/contour.h"
#include "core/contour_group.h"
#include "platform/guid.h"
#include "tests/machining/safety_build.h"

namespace {

using namespace toolpath_safety;

// The input's bytes in turn; 0 once they are used up.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Next() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A value in [low, high] from the next byte.
    double Between(double low, double high) { return low + (high - low) * Next() / 255.0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

constexpr double kQuarter = 100.0;
constexpr double kPi = 3.141592653589793;

// A star-shaped outline round the centre: vertices at radii in
// [innerRadius, outerRadius], anticlockwise, spans lines or gentle arcs.
struct Outline {
    std::vector<gePoint2> points;
    std::vector<double> bulges;  // of the span from each point to the next
};

Outline starOutline(Bytes& bytes, const gePoint2& centre, double innerRadius, double outerRadius)
{
    Outline outline;
    const int count = 3 + bytes.Next() % 14;
    for (int k = 0; k < count; ++k) {
        const double angle = (k + bytes.Between(-0.3, 0.3)) * 2 * kPi / count;
        const double radius = bytes.Between(innerRadius, outerRadius);
        outline.points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
        const uint8_t kind = bytes.Next();
        outline.bulges.push_back(kind < 128 ? 0.0 : (kind - 191.5) / 64.0 * 0.3);
    }
    return outline;
}

// Whether the segments come within the gap of each other (crossing or
// touching, or near enough that the part is a matter of rounding).
bool near(const gePoint2& p, const gePoint2& q, const gePoint2& a, const gePoint2& b, double gap)
{
    return exact::segmentsCross(p, q, a, b) ||
           std::min({exact::pointToSegment(p, a, b), exact::pointToSegment(q, a, b), exact::pointToSegment(a, p, q),
                     exact::pointToSegment(b, p, q)}) < gap;
}

// Whether the outlines are simple and apart: no two spans that do not
// follow one another come near, within an outline or between two.
bool simpleAndApart(const std::vector<std::vector<gePoint2>>& polylines)
{
    constexpr double kGap = 0.05;
    for (size_t i = 0; i < polylines.size(); ++i) {
        const std::vector<gePoint2>& first = polylines[i];
        for (size_t j = i; j < polylines.size(); ++j) {
            const std::vector<gePoint2>& second = polylines[j];
            for (size_t a = 0; a < first.size(); ++a) {
                const gePoint2& p = first[a];
                const gePoint2& q = first[(a + 1) % first.size()];
                if (std::hypot(q.x - p.x, q.y - p.y) < kGap)
                    return false;
                for (size_t b = i == j ? a + 1 : 0; b < second.size(); ++b) {
                    if (i == j && (b == a + 1 || (a == 0 && b + 1 == second.size())))
                        continue;  // spans that follow one another share their end
                    if (near(p, q, second[b], second[(b + 1) % second.size()], kGap))
                        return false;
                }
            }
        }
    }
    return true;
}

std::unique_ptr<vdContour> contourOf(const Outline& outline)
{
    auto contour = std::make_unique<vdContour>(0, 0.001);
    contour->SetGuid(GUID::create());
    contour->MoveTo2D(outline.points.front());
    for (size_t k = 0; k < outline.points.size(); ++k) {
        const gePoint2& next = outline.points[(k + 1) % outline.points.size()];
        if (outline.bulges[k] == 0.0)
            contour->LineTo2D(next);
        else
            contour->ArcTo2D(next, outline.bulges[k]);
    }
    return contour;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::ProfileOutside: return "profile outside";
    case Kind::ProfileInside: return "profile inside";
    case Kind::ProfileOn: return "profile on the line";
    case Kind::PocketOffset: return "offset pocket";
    case Kind::PocketRaster: return "raster pocket";
    case Kind::Drilling: return "drilling";
    }
    return "?";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes bytes(data, size);
    const uint8_t choice = bytes.Next();
    constexpr Kind kKinds[] = {Kind::ProfileOutside, Kind::ProfileInside, Kind::ProfileOn, Kind::PocketOffset,
                               Kind::PocketRaster};
    Job job;
    job.kind = kKinds[choice % 5];
    const int toolChoice = (choice / 5) % 3;
    const bool profile = job.kind == Kind::ProfileOutside || job.kind == Kind::ProfileInside;
    // Pockets take the end mills, as their tests do.
    job.tool = toolChoice == 0 ? endMill6 : toolChoice == 1 || !profile ? endMill2 : vBit90;
    const uint8_t options = bytes.Next();
    job.tabs = profile && (options & 1) != 0;
    job.tabs3d = job.tabs && (options & 2) != 0;
    job.ramps = profile && (options & 4) != 0;

    std::vector<Outline> outlines;
    for (int quarter = 0; quarter < 4; ++quarter) {
        const uint8_t shape = bytes.Next();
        if ((shape & 1) == 0 && !(quarter == 3 && outlines.empty()))
            continue;
        const gePoint2 centre{kQuarter * (quarter % 2) + kQuarter / 2, kQuarter * (quarter / 2) + kQuarter / 2};
        const double inner = bytes.Between(6.0, 30.0);
        outlines.push_back(starOutline(bytes, centre, inner, 45.0));
        // A hole well inside the outline's inner radius (the outline's
        // spans come no nearer the centre than about half of it).
        if ((shape & 2) != 0 && job.kind != Kind::ProfileInside && job.kind != Kind::ProfileOn)
            outlines.push_back(starOutline(bytes, centre, inner * 0.1, inner * 0.35));
    }
    // Each outline as the contour flattens it, closed back to its start.
    std::vector<std::vector<gePoint2>> polylines;
    for (const Outline& outline : outlines) {
        std::vector<gePoint2>& points = polylines.emplace_back();
        if (contourOf(outline)->Flatten(points, 0.01) == 0)
            return 0;
        if (points.size() > 1 && points.back() == points.front())
            points.pop_back();
    }
    if (!simpleAndApart(polylines))
        return 0;
    // The builder may change the contours it is handed: the judge reads its
    // own.
    const auto drawingOf = [&outlines] {
        auto group = std::make_unique<vdContourGroup>(true);
        for (const Outline& outline : outlines)
            group->AddContour(contourOf(outline).release());
        return group;
    };
    const std::unique_ptr<vdContourGroup> drawing = drawingOf();
    const std::unique_ptr<vdContourGroup> part = drawingOf();
    const std::unique_ptr<mcTool> tool = job.tool();
    SafetyBuild build;
    const std::unique_ptr<mcToolpath> toolpath = build.Build(job, *drawing, *tool);
    if (!toolpath)
        return 0;
    const exact::Drawing judge(*part);
    const exact::Entry entry = exact::DeepestEntry(*toolpath, *tool, judge, materialOf(job.kind));
    if (entry.depth > kContourToleranceMm + kFloatSlackMm) {
        std::fprintf(stderr, "%s with %s%s%s%s: a cut enters the material by %g mm, %s\n", kindName(job.kind),
                     tool->GetDescription().c_str(), job.tabs ? ", tabs" : "", job.tabs3d ? " in 3D" : "",
                     job.ramps ? ", ramps" : "", entry.depth, entry.where.c_str());
        std::abort();
    }
    return 0;
}
