#include "offset/raster_filler.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/geometry2d.h"
#include "offset/polygon_boolean.h"
#include "offset/raster_span.h"
#include "offset/raster_tolerances.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "platform/worker_threads.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

gePoint3 to3D(const gePoint2& point)
{
    return {point.x, point.y, 0.0};
}

bool isSet(const gePoint2& point)
{
    return point.x != DBL_MAX && point.y != DBL_MAX;
}

// An arc flatter than this bulge is flattened as the line it nearly is.
constexpr double kFlatArcBulge = 1e-9;
// The side of an arc is probed this share of its radius in from its middle:
// nearer than any other contour of a region comes (a region's contours do
// not meet inside an arc's sagitta but where they touch).
constexpr double kProbeShare = 1e-6;

// Whether the point lies inside the ring by the even-odd rule.
bool insideRing(const gePoint2& point, const std::vector<gePoint2>& ring)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const gePoint2& a = ring[i];
        const gePoint2& b = ring[j];
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double signedArea(const std::vector<gePoint2>& ring)
{
    double twice = 0.0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        twice += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
    return twice / 2;
}

// A closed contour of the region flattened, with its turning and bounds.
struct Ring {
    std::vector<gePoint2> points;
    bool turnsLeft = false;
    geBox2 bounds;
};

// Whether the region lies on the centre's side of the arc, an arc of the
// ring at `own`: just off the arc's middle towards its centre, inside its
// own contour exactly when the centre lies on the side the contour turns
// to, and in or out of the others as a ray from there crosses them (the
// even-odd rule, as the clip reads it; islands may overlap).
bool regionOnCentreSide(const vdArcSpan& arc, size_t own, const std::vector<Ring>& rings)
{
    const bool centreOnLeft = arc.bulge > 0.0;
    bool inside = centreOnLeft == rings[own].turnsLeft;
    gePoint2 centre;
    arc.GetCentre(centre);
    const gePoint2 middle = arc.GetMidPoint().XY();
    const gePoint2 probe = middle + (centre - middle) * kProbeShare;
    for (size_t j = 0; j < rings.size(); ++j) {
        const geBox2& box = rings[j].bounds;
        if (j == own || probe.y < box.minY || probe.y > box.maxY || probe.x > box.maxX)
            continue;
        if (insideRing(probe, rings[j].points))
            inside = !inside;
    }
    return inside;
}

// The points of the span after its start: its own flattening (chords on the
// side of its centre), or for an arc bent away from the region the run along
// the tangents at the same points, whose corners stand off the arc by about
// the tolerance and whose sides touch it.
void appendWallPoints(const vdSpan& span, double tolerance, bool regionOnCentreSide, std::vector<gePoint2>& points)
{
    std::vector<gePoint2> chords;
    span.VisitPoints(
        [&](const gePoint3& point, int position, const vdSpan&, int) {
            if (position != 0)
                chords.push_back(point.XY());
            return true;
        },
        false, tolerance);
    const auto* arc = dynamic_cast<const vdArcSpan*>(&span);
    if (arc == nullptr || regionOnCentreSide || std::fabs(arc->bulge) < kFlatArcBulge || chords.empty()) {
        points.insert(points.end(), chords.begin(), chords.end());
        return;
    }
    gePoint2 centre;
    const double radius = arc->GetCentre(centre);
    const double sweep = 4.0 * std::atan(arc->bulge);  // signed, anticlockwise above 0
    const size_t pieces = chords.size();
    const double step = sweep / double(pieces);
    const double cornerRadius = radius / std::cos(step / 2);
    const gePoint2 fromCentre = arc->start.XY() - centre;
    const double startAngle = std::atan2(fromCentre.y, fromCentre.x);
    for (size_t k = 0; k < pieces; ++k) {
        const double angle = startAngle + (double(k) + 0.5) * step;
        points.emplace_back(centre.x + cornerRadius * std::cos(angle), centre.y + cornerRadius * std::sin(angle));
    }
    points.push_back(arc->end.XY());
}

void markTraced(vrRasterSpan* span)
{
    span->traced = true;
    if (span->partner != nullptr) {
        span->partner->traced = true;
    }
}

// Appends a copy of the span; false when the contour refuses it.
bool appendCopy(vdContour& contour, const vdSpan& span)
{
    std::unique_ptr<vdSpan> copy = span.Clone();
    if (!copy || !contour.AddSpan(copy.get())) {
        return false;
    }
    copy.release();
    return true;
}

}  // namespace

// ------------------------------------------------------------ vrRasterBlock

vrRasterBlock::vrRasterBlock(std::unique_ptr<vdContour> piece, vrRasterLineData* strip)
    : m_contour(std::move(piece)), m_strip(strip)
{
}

vrRasterBlock::~vrRasterBlock() = default;

void vrRasterBlock::CollectRasterSpans()
{
    m_rasterSpans.clear();
    for (vdSpan* span : m_contour->GetSpans()) {
        if (auto* rasterSpan = dynamic_cast<vrRasterSpan*>(span)) {
            m_rasterSpans.push_back(rasterSpan);
        }
    }
}

bool vrRasterBlock::HasUntracedSpan() const
{
    for (const vrRasterSpan* span : m_rasterSpans) {
        if (!span->traced) {
            return true;
        }
    }
    return false;
}

vrRasterSpan* vrRasterBlock::NextUntracedSpan(const vrRasterSpan* entry) const
{
    const size_t count = m_rasterSpans.size();
    size_t first = 0;
    if (entry != nullptr) {
        size_t index = 0;
        while (index < count && m_rasterSpans[index] != entry) {
            ++index;
        }
        if (index == count) {
            return nullptr;
        }
        first = index + 1;
    }
    // The hatch spans are kept in contour order, so going round them is
    // going round the contour.
    for (size_t step = 0; step < count; ++step) {
        vrRasterSpan* span = m_rasterSpans[(first + step) % count];
        if (!span->traced) {
            return span;
        }
    }
    return nullptr;
}

// --------------------------------------------------------- vrRasterLineData

vrRasterLineData::vrRasterLineData(const gePoint2& basePoint, const gePoint2& direction, double length,
                                   double width, bool flag)
    : vrRasterLineData(basePoint, basePoint - gePoint2(-direction.y, direction.x) * (width / 2),
                       basePoint + gePoint2(-direction.y, direction.x) * (width / 2), direction, length, width,
                       flag)
{
}

vrRasterLineData::vrRasterLineData(const gePoint2& basePoint, const gePoint2& lowerStart,
                                   const gePoint2& upperStart, const gePoint2& direction, double length,
                                   double width, bool flag)
    : m_basePoint(basePoint),
      m_lowerStart(lowerStart),
      m_upperStart(upperStart),
      m_direction(direction),
      m_normal(-direction.y, direction.x),
      m_length(length),
      m_width(width),
      m_flag(flag),
      m_lowerEdge(std::make_unique<vdLineSpan>(to3D(lowerStart), to3D(lowerStart + direction * length))),
      m_upperEdge(std::make_unique<vdLineSpan>(to3D(upperStart), to3D(upperStart + direction * length)))
{
}

vrRasterLineData::~vrRasterLineData() = default;

std::unique_ptr<vdContour> vrRasterLineData::MakeRectangle(double tolerance) const
{
    auto rectangle = std::make_unique<vdContour>(-1, tolerance);
    const gePoint2 lowerEnd = m_lowerStart + m_direction * m_length;
    const gePoint2 upperEnd = m_upperStart + m_direction * m_length;
    rectangle->AddLine2D(m_lowerStart, lowerEnd);
    rectangle->LineTo2D(upperEnd);
    rectangle->LineTo2D(m_upperStart);
    rectangle->LineTo2D(m_lowerStart);
    return rectangle;
}

bool vrRasterLineData::ContainsPiece(vdContour& piece) const
{
    const gePoint2 centroid = piece.GetCentroid();
    if (!isSet(centroid)) {
        return false;
    }
    const gePoint2 lowerEnd = m_lowerStart + m_direction * m_length;
    const gePoint2 upperEnd = m_upperStart + m_direction * m_length;
    const bool rightOfLower = gePointRightOfLine(centroid, m_lowerStart, lowerEnd);
    const bool rightOfUpper = gePointRightOfLine(centroid, m_upperStart, upperEnd);
    return rightOfLower != rightOfUpper;
}

void vrRasterLineData::AddPiece(std::unique_ptr<vdContour> piece)
{
    // Pieces of neighbouring strips turn opposite ways, so both run along
    // their shared edge in the same direction and their hatch spans coincide
    // start to start.
    if (piece->IsClockwise() != m_flag) {
        piece->Reverse();
    }

    vdSpan* lowest = nullptr;
    double lowestY = vrLowestPointStart;
    double lowestX = vrLowestPointStart;
    for (vdSpan* span : piece->GetSpans()) {
        if (span->start.y < lowestY || (span->start.y == lowestY && span->start.x < lowestX)) {
            lowest = span;
            lowestY = span->start.y;
            lowestX = span->start.x;
        }
    }
    if (lowest != nullptr) {
        piece->SetStartSpan(lowest);
    }

    auto block = std::make_unique<vrRasterBlock>(std::move(piece), this);
    vdContour& contour = *block->GetContour();
    auto onEdge = [](const vdLineSpan& edge, const vdSpan& span) {
        return edge.GetDistance(gePoint2(span.start.x, span.start.y)) < vrEdgeSquaredDistance &&
               edge.GetDistance(gePoint2(span.end.x, span.end.y)) < vrEdgeSquaredDistance;
    };
    vdSpanPosition position = contour.GetHeadPosition();
    while (position) {
        const vdSpanPosition current = position;
        vdSpan* span = contour.GetNextSpan(position);
        if (vdIsWithin(span->start, span->end, vrDegenerateSpanLength)) {
            continue;
        }
        if (onEdge(*m_lowerEdge, *span) || onEdge(*m_upperEdge, *span)) {
            contour.SetSpanAt(current, new vrRasterSpan(span->start, span->end, block.get()));
            delete span;
        }
    }
    block->CollectRasterSpans();

    auto distanceFromBase = [this](vdContour& piece) {
        return (piece.GetCentroid() - m_basePoint).LengthSquared();
    };
    const double distance = distanceFromBase(contour);
    auto it = m_blocks.begin();
    while (it != m_blocks.end() && !(distanceFromBase(*(*it)->GetContour()) > distance)) {
        ++it;
    }
    m_blocks.insert(it, std::move(block));
}

void vrRasterLineData::LinkTo(vrRasterLineData& next)
{
    for (const auto& nextBlock : next.m_blocks) {
        for (const auto& block : m_blocks) {
            for (vrRasterSpan* nextSpan : nextBlock->GetRasterSpans()) {
                for (vrRasterSpan* span : block->GetRasterSpans()) {
                    if (vdIsWithin(nextSpan->start, span->start, vrPartnerDistance) &&
                        vdIsWithin(nextSpan->end, span->end, vrPartnerDistance)) {
                        nextSpan->partner = span;
                        span->partner = nextSpan;
                    }
                }
            }
        }
    }
}

vrRasterBlock* vrRasterLineData::FirstOpenBlock()
{
    for (const auto& block : m_blocks) {
        if (block->HasUntracedSpan()) {
            return block.get();
        }
    }
    m_done = true;
    return nullptr;
}

// ----------------------------------------------------------- vrRasterFiller

std::unique_ptr<vdContourGroup> vrFlattenInsideRegion(const vdContourGroup& region, double tolerance)
{
    auto walls = std::make_unique<vdContourGroup>(true);
    if (!(tolerance > 0.0))
        return walls;
    std::vector<vdContour*> closed;
    std::vector<Ring> rings;
    for (vdContour* contour : region.GetContours()) {
        if (contour == nullptr || !contour->IsClosed())
            continue;
        Ring ring;
        if (contour->Flatten(ring.points, tolerance) < 3)
            continue;
        ring.turnsLeft = signedArea(ring.points) > 0.0;
        for (const gePoint2& point : ring.points)
            ring.bounds.Extend(point);
        closed.push_back(contour);
        rings.push_back(std::move(ring));
    }
    for (size_t i = 0; i < closed.size(); ++i) {
        std::vector<gePoint2> points{closed[i]->GetStartPoint().XY()};
        for (const vdSpan* span : closed[i]->GetSpans()) {
            const auto* arc = dynamic_cast<const vdArcSpan*>(span);
            const bool flat = arc == nullptr || std::fabs(arc->bulge) < kFlatArcBulge;
            appendWallPoints(*span, tolerance, flat || regionOnCentreSide(*arc, i, rings), points);
        }
        auto wall = std::make_unique<vdContour>(-1, tolerance);
        for (const gePoint2& point : points) {
            const bool built = wall->IsEmpty() ? wall->MoveTo2D(point)
                                               : (point - wall->GetEndPoint().XY()).Length() < vrDegenerateSpanLength ||
                                                     wall->LineTo2D(point);
            if (!built)
                break;
        }
        if (wall->IsClosed() && !wall->IsPoint())
            walls->AddContour(wall.release());
    }
    return walls;
}

vrRasterFiller::vrRasterFiller(vdContourGroup* region, double tolerance)
    : vrRasterFiller(region, false, tolerance)
{
}

vrRasterFiller::vrRasterFiller(vdContourGroup* region, bool ownsRegion, double tolerance)
    : m_region(region), m_ownsRegion(ownsRegion), m_tolerance(tolerance)
{
    if (m_region != nullptr) {
        m_region->ExtendBounds(m_bounds);
    }
}

const vdContourGroup& vrRasterFiller::Walls()
{
    if (!m_walls)
        m_walls = m_region != nullptr ? vrFlattenInsideRegion(*m_region, m_tolerance)
                                      : std::make_unique<vdContourGroup>(true);
    return *m_walls;
}

vrRasterFiller::~vrRasterFiller()
{
    m_strips.clear();
    if (m_ownsRegion) {
        delete m_region;
    }
}

bool vrRasterFiller::BuildStrips(double spacing, double angleDeg)
{
    m_strips.clear();
    if (m_region == nullptr || m_region->IsEmpty() || m_bounds.IsEmpty() || !(spacing > 0.0) ||
        !std::isfinite(angleDeg)) {
        return false;
    }
    const gePoint2 centre = m_bounds.Centre();
    const double angle = angleDeg * kRadiansPerDegree;
    const gePoint2 direction(std::cos(angle), std::sin(angle));
    const gePoint2 normal(-direction.y, direction.x);
    const double halfSide = (centre - gePoint2(m_bounds.minX, m_bounds.minY)).Length() * 1.05;
    const double length = 2 * halfSide;
    // The region's extent across the hatch lines. The first and last lines
    // run along its extremes and the others evenly between, at most the
    // spacing apart, so no band is left along a wall that runs with them.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    std::vector<gePoint2> points;
    for (vdContour* contour : Walls().GetContours()) {
        points.clear();
        contour->Flatten(points, m_tolerance);
        for (const gePoint2& point : points) {
            const double across = geDot(point - centre, normal);
            low = std::min(low, across);
            high = std::max(high, across);
        }
    }
    if (!(high > low)) {
        return false;
    }
    // The outer lines stand a little inside the extremes: a strip edge on a
    // wall would give a hatch span with no piece beyond it to pair with.
    const double inset = std::min(m_tolerance * vrWallInsetShare, (high - low) / 4);
    const double first = low + inset;
    const double last = high - inset;
    const double stripsNeeded = (last - first) / spacing;
    // Checked before the conversion: a tiny spacing over a large region would
    // overflow the count or ask for more strips than memory holds.
    if (!(stripsNeeded <= vrMaxStripCount)) {
        return false;
    }
    const int lines = std::max(1, static_cast<int>(std::ceil(stripsNeeded - vrStripCountSlack))) + 1;
    const double width = (last - first) / (lines - 1);
    // A line's offset across the direction; one strip lies beyond each outer
    // line, so every line is an edge between two strips.
    const auto lineAt = [&](int index) {
        if (index == lines - 1) {
            return last;
        }
        return first + width * index;
    };

    try {
        m_strips.reserve(static_cast<size_t>(lines) + 1);
        const gePoint2 back = centre - direction * halfSide;
        gePoint2 lowerStart = back + normal * (first - width);
        bool flag = false;
        for (int i = 0; i <= lines; ++i) {
            const double upper = i == lines ? last + width : lineAt(i);
            const gePoint2 upperStart = back + normal * upper;
            const gePoint2 basePoint = back + normal * (upper - width / 2);
            m_strips.push_back(std::make_unique<vrRasterLineData>(basePoint, lowerStart, upperStart, direction,
                                                                  length, width, flag));
            // The next strip's lower edge is this one's upper edge, bit for bit,
            // so both clips round the shared hatch line alike.
            lowerStart = upperStart;
            flag = !flag;
        }
    } catch (const std::bad_alloc&) {
        m_strips.clear();
        return false;
    }
    m_spacing = width;
    m_firstBasePoint = m_strips.front()->GetBasePoint();
    return true;
}

std::unique_ptr<vdContourGroup> vrRasterFiller::StripRectangles(bool flag) const
{
    auto rectangles = std::make_unique<vdContourGroup>(true);
    for (const auto& strip : m_strips) {
        if (strip->GetFlag() == flag) {
            rectangles->AddContour(strip->MakeRectangle(m_tolerance).release());
        }
    }
    return rectangles;
}

vrRasterLineData* vrRasterFiller::findStripFor(vdContour& piece) const
{
    if (m_strips.empty()) {
        return nullptr;
    }
    const gePoint2 centroid = piece.GetCentroid();
    if (!isSet(centroid)) {
        return nullptr;
    }
    // The strips are parallel bands in order along the normal: only the band
    // the centroid projects into and its two neighbours can hold it, and they
    // are tried in strip order as a search of all strips would.
    const gePoint2 normal = m_strips.front()->GetNormal();
    const double position = geDot(centroid - m_firstBasePoint, normal) / m_spacing;
    if (!std::isfinite(position)) {
        return nullptr;
    }
    const double nearest = std::floor(position + 0.5);
    const double last = static_cast<double>(m_strips.size()) - 1;
    for (double index = nearest - 1; index <= nearest + 1; ++index) {
        if (index < 0 || index > last) {
            continue;
        }
        vrRasterLineData* strip = m_strips[static_cast<size_t>(index)].get();
        if (strip->ContainsPiece(piece)) {
            return strip;
        }
    }
    return nullptr;
}

void vrRasterFiller::DistributePieces(vdContourGroup& pieces)
{
    while (vdContour* raw = pieces.RemoveFirstContour()) {
        std::unique_ptr<vdContour> piece(pieces.OwnsContours() ? raw : raw->Clone());
        if (!piece) {
            continue;
        }
        if (vrRasterLineData* strip = findStripFor(*piece)) {
            strip->AddPiece(std::move(piece));
        }
    }
}

std::unique_ptr<vdContour> vrRasterFiller::NextChain()
{
    vrRasterBlock* start = nullptr;
    for (const auto& strip : m_strips) {
        if (strip->IsDone()) {
            continue;
        }
        start = strip->FirstOpenBlock();
        if (start != nullptr) {
            break;
        }
    }
    if (start == nullptr) {
        return nullptr;
    }
    auto chain = std::make_unique<vdContour>(-1, m_tolerance);
    WalkFrom(start, nullptr, *chain);
    if (chain->IsEmpty()) {
        return nullptr;
    }
    return chain;
}

void vrRasterFiller::WalkFrom(vrRasterBlock* block, vrRasterSpan* entry, vdContour& contour)
{
    // A loop rather than recursion: a zig-zag over thousands of strips would
    // otherwise nest as deep.
    while (block != nullptr) {
        vrRasterSpan* exit = block->NextUntracedSpan(entry);
        if (exit == nullptr) {
            return;
        }
        if (entry == nullptr) {
            markTraced(exit);
            if (!appendCopy(contour, *exit)) {
                return;
            }
            vrRasterSpan* other = block->NextUntracedSpan(nullptr);
            if (other == nullptr) {
                if (exit->partner == nullptr) {
                    return;
                }
                entry = exit->partner;
                block = entry->block;
                continue;
            }
            entry = exit;
            exit = other;
        }
        if (exit == entry) {
            return;
        }

        // Along the piece's boundary from the entry to the exit.
        vdContour& piece = *block->GetContour();
        vdSpanPosition position = piece.FindSpanPosition(entry);
        piece.GetNextSpanCyclic(position);
        const int spanCount = piece.GetSpanCount();
        bool reached = false;
        for (int step = 0; step < spanCount && !reached; ++step) {
            const vdSpan* span = piece.GetNextSpanCyclic(position);
            if (span == nullptr || !appendCopy(contour, *span)) {
                return;
            }
            reached = span == exit;
        }
        if (!reached) {
            return;
        }
        markTraced(exit);
        if (exit->partner == nullptr) {
            return;
        }
        entry = exit->partner;
        block = entry->block;
    }
}

vdContourGroup* vrRasterFiller::CreateRaster(double spacing, double angleDeg)
{
    m_strips.clear();
    if (!BuildStrips(spacing, angleDeg)) {
        return nullptr;
    }
    std::unique_ptr<vdContourGroup> flagged;
    std::unique_ptr<vdContourGroup> unflagged;
    try {
        flagged = StripRectangles(true);
        unflagged = StripRectangles(false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    std::unique_ptr<vdContourGroup> result;
    try {
        std::unique_ptr<vdContourGroup> flaggedPieces(
            vrPolygonBoolean(&Walls(), flagged.get(), vrBooleanIntersection, m_tolerance));
        std::unique_ptr<vdContourGroup> unflaggedPieces(
            vrPolygonBoolean(&Walls(), unflagged.get(), vrBooleanIntersection, m_tolerance));
        flagged.reset();
        unflagged.reset();
        if (flaggedPieces || unflaggedPieces) {
            vdContourGroup pieces(true);
            if (flaggedPieces) {
                pieces.TakeContours(flaggedPieces.release());
            }
            if (unflaggedPieces) {
                pieces.TakeContours(unflaggedPieces.release());
            }
            DistributePieces(pieces);
            for (size_t i = 0; i + 1 < m_strips.size(); ++i) {
                m_strips[i]->LinkTo(*m_strips[i + 1]);
            }
            result = std::make_unique<vdContourGroup>(true);
            while (std::unique_ptr<vdContour> chain = NextChain()) {
                result->AddContour(chain.release());
            }
        }
    } catch (...) {
        // In parallel work the calling thread fills again and tells.
        if (!utInParallelWork())
            showPlainMessage(appString(IDS_RASTER_PATHS_FAILED), MB_OK);
        return nullptr;
    }
    if (!result || result->IsEmpty()) {
        return nullptr;
    }
    return result.release();
}
