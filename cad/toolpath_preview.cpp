/*
 * Draws and hit-tests the centre lines of one toolpath in a 2D view. Draw looks the toolpath up by
 * GUID, then tries drawSolid if the session asks for solid previews; when that returns false it
 * draws lines, arrows and tab marks instead. Contours are flattened afresh for each drawing with a
 * tolerance taken from the view, and pixel sizes are divided by the view's scale, so the picture
 * suits the current zoom. Serialize calls ComputeBounds after reading, but the constructors do
 * not, so code that builds a preview must call it.
 */
#include "cad/toolpath_preview.h"

#include <algorithm>
#include <cmath>

#include "cad/cad_contour.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/session_state.h"
#include "core/units.h"
#include "machining/toolpath.h"
#include "machining/toolpath_manager.h"
#include "platform/app_services.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadToolpathPreview, kxCadObject, 1)

namespace {

// Raise this when a field is added: write the field last and read it behind its own version test,
// so that older records still load.
constexpr int32_t kRecordVersion = 4;
constexpr int32_t kBlack = 0x000000;
constexpr int kStartMarkerHalfPixels = 3;
constexpr int kPointMarkerHalfPixels = 3;
// Contours are flattened at a quarter of the pick distance: one pixel.
constexpr double kFlattenShareOfPick = 0.25;
// Half the chevron's opening, as a share of its length.
constexpr double kArrowSpread = 0.6;
// Segments shorter than this (world units) carry no arrow.
constexpr double kShortestArrowSegment = 1e-7;
// The half circle of a tab mark: 30 and 60 degrees, as the marks were drawn.
constexpr double kTabMarkCos30 = 0.866;
// A solid band draws its joining quadrilateral only for segments longer than this.
constexpr double kBandSegmentPixels = 3.0;
// In world units. Centres closer than this get no hull, which keeps the division by their distance
// away from zero.
constexpr double kTaperCoincident = 1e-6;
// The drill marker's quarter arcs, clockwise: the bulge sqrt(2) - 1.
constexpr double kQuarterArcBulge = -0.41421356237309515;
// The two tolerances are nearly the same length: 0.00004 inch is 0.001016 mm.
constexpr double kDrillToleranceMm = 0.001;
constexpr double kDrillToleranceInches = 0.00004;

gePoint2 turnedLeft(const gePoint2& v) { return {-v.y, v.x}; }

int roundedPixels(double pixels) { return int(pixels + 0.5); }

std::vector<gePoint2> flattened(vdContour& contour, double tolerance)
{
    std::vector<gePoint2> points;
    contour.Flatten(points, tolerance);
    return points;
}

// Walks the polyline and sets an arrow each time the distance since the last one reaches spacing,
// carrying the remainder across corners. With spacing 60 and segments of 40 and 50, the first adds
// 40 to travelled, the second gets its arrow 20 along, and 30 is carried on.
void drawArrows(kxCadView* view, const std::vector<gePoint2>& points, double spacing, double size, bool startMarker)
{
    // A spacing of 0 would keep the offset loop below from ever advancing; the negated test turns
    // away NaN as well.
    if (!(spacing > 0.0) || points.size() < 2) {
        return;
    }
    if (startMarker) {
        view->DrawMarker(points.front(), kStartMarkerHalfPixels, kBlack, false,
                         kxCadToolpathPreview::kStartMarkerFill);
        // Sets the arrow pen again, so the arrows do not depend on what drawing the marker did to
        // it.
        view->SetPen(kxCadToolpathPreview::kArrowColour, false);
    }
    auto arrowAt = [&](const gePoint2& tip, const gePoint2& along) {
        const gePoint2 across = turnedLeft(along);
        const gePoint2 back = tip - along * size;
        view->DrawPolyline({back - across * (kArrowSpread * size), tip, back + across * (kArrowSpread * size)}, false);
    };
    double travelled = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const gePoint2 p = points[i];
        const gePoint2 q = points[i + 1];
        const double length = (q - p).Length();
        if (travelled + length < spacing) {
            travelled += length;
            continue;
        }
        // Too short to give a reliable direction. travelled stays as it is, so the arrow that is
        // due goes on the next segment long enough to carry it.
        if (length < kShortestArrowSegment) {
            continue;
        }
        const gePoint2 along = (q - p) / length;
        // The segment reaches the spacing, so first lies within it; max here and min below only
        // hold rounding errors inside the segment.
        const double first = std::max(spacing - travelled, 0.0);
        double last = first;
        arrowAt(p + (q - p) * std::min(first / length, 1.0), along);
        for (double offset = first + spacing; offset < length; offset += spacing) {
            arrowAt(p + (q - p) * std::min(offset / length, 1.0), along);
            last = offset;
        }
        travelled = length - last;
    }
}

// A half circle of radius r at point, bulging along direction; normal is the
// span's tangent turned left.
void drawTabMark(kxCadView* view, const gePoint2& point, const gePoint2& direction, const gePoint2& normal, double r)
{
    const gePoint2& d = direction;
    const gePoint2& n = normal;
    view->DrawPolyline({point - n * r, point + (d * 0.5 - n * kTabMarkCos30) * r,
                        point + (d * kTabMarkCos30 - n * 0.5) * r, point + d * r,
                        point + (d * kTabMarkCos30 + n * 0.5) * r, point + (d * 0.5 + n * kTabMarkCos30) * r,
                        point + n * r},
                       false);
}

void drawTabMarks(kxCadView* view, vdContour& contour, double r)
{
    const vdSpanList& spans = contour.GetSpans();
    if (spans.empty()) {
        return;
    }
    // A closed contour starts with its last span as the previous one, so a tab that begins or ends
    // at the contour's start point is noticed. An open contour has nothing before its first span.
    const vdSpan* previous = contour.IsClosed() ? spans.back() : nullptr;
    for (const vdSpan* span : spans) {
        const bool isTab = span->type == vdSpanTabLine;
        if (previous != nullptr) {
            const bool previousIsTab = previous->type == vdSpanTabLine;
            if (isTab && !previousIsTab) {
                // Entering a tab, the half circle bulges forward along the cut's direction;
                // leaving one it bulges backward. Both therefore reach into the tab from the cut
                // beside it.
                const gePoint2 tangent = previous->GetEndTangent(true);
                drawTabMark(view, span->start.XY(), tangent, turnedLeft(tangent), r);
            } else if (!isTab && previousIsTab) {
                const gePoint2 tangent = span->GetStartTangent(true);
                drawTabMark(view, previous->end.XY(), -tangent, turnedLeft(tangent), r);
            }
        }
        previous = span;
    }
    // In an open contour that ends in a tab no later span reveals the tab's end, so the mark takes
    // its direction from the last span's own end tangent.
    if (spans.back()->type == vdSpanTabLine && spans.front()->type != vdSpanTabLine) {
        const gePoint2 tangent = spans.back()->GetEndTangent(true);
        drawTabMark(view, spans.back()->end.XY(), -tangent, turnedLeft(tangent), r);
    }
}

// Covers the path with a disc at every point and a quadrilateral along the longer segments. A
// single point, as from a point contour, gives just the closing disc.
void drawBand(kxCadView* view, const std::vector<gePoint2>& points, double r, int radiusPixels)
{
    if (points.empty()) {
        return;
    }
    const double scale = view->GetScale();
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const gePoint2 p = points[i];
        const gePoint2 q = points[i + 1];
        view->DrawFilledCircle(p, radiusPixels, kxCadToolpathPreview::kSolidColour);
        const double length = (q - p).Length();
        // On short segments the neighbouring discs already overlap, so the quadrilateral is left
        // out. Discs of radius 1 are too small for that and get it at any length.
        if (radiusPixels == 1 || length > kBandSegmentPixels / scale) {
            // One pixel is taken off the half width to match radiusPixels, which drawSolid has
            // also reduced by one.
            const gePoint2 w = turnedLeft((q - p) / length) * (r - 1.0 / scale);
            view->DrawFilledPolygon({p + w, q + w, q - w, p - w}, kxCadToolpathPreview::kSolidColour);
        }
    }
    view->DrawFilledCircle(points.back(), radiusPixels, kxCadToolpathPreview::kSolidColour);
}

// A circle of radius r1 at p1 and the hull joining it to a circle of radius
// r2 at p2.
void drawTaper(kxCadView* view, const gePoint2& p1, const gePoint2& p2, double r1, double r2)
{
    const double scale = view->GetScale();
    // Drawn before the tests below, so a span too short for a hull still shows its disc. The disc
    // at p2 is left to the next call or, at the end of the contour, to drawVariableBand.
    view->DrawFilledCircle(p1, roundedPixels(r1 * scale), kxCadToolpathPreview::kSolidColour);
    if (r1 < 0.0 || r2 < 0.0 || (p2 - p1).LengthSquared() < kTaperCoincident * kTaperCoincident) {
        return;
    }
    const double length = (p2 - p1).Length();
    const gePoint2 u = (p2 - p1) / length;
    const gePoint2 v = turnedLeft(u);
    const double f = std::fabs(r1 * (r1 - r2) / length);
    const double g = std::fabs(r2 * (r2 - r1) / length);
    // True when the radii differ by more than the distance between the centres: one circle then
    // lies inside the other, no common tangent exists and the roots below would be of negative
    // numbers. Radii 5 and 1 with centres 2 apart give f = 10, above r1 = 5.
    if (r1 < f || r2 < g) {
        return;
    }
    const double h1 = std::sqrt(r1 * r1 - f * f);
    const double h2 = std::sqrt(r2 * r2 - g * g);
    if (std::isnan(h1) || std::isnan(h2)) {
        return;
    }
    view->DrawFilledPolygon({p1, p1 + u * f + v * h1, p2 + u * g + v * h2, p2, p2 + u * g - v * h2, p1 + u * f - v * h1},
                            kxCadToolpathPreview::kSolidColour);
}

void drawVariableBand(kxCadView* view, vdContour& contour, double tolerance)
{
    const vdSpanList& spans = contour.GetSpans();
    if (spans.empty()) {
        return;
    }
    for (const vdSpan* span : spans) {
        const double r1 = span->start.z;
        const double r2 = span->end.z;
        if (r1 < 0.0 || r2 < 0.0) {
            continue;
        }
        if (span->IsArcKind()) {
            std::vector<gePoint2> points;
            span->AppendPoints(points, tolerance);
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                drawTaper(view, points[i], points[i + 1], r1, r2);
            }
        } else {
            drawTaper(view, span->start.XY(), span->end.XY(), r1, r2);
        }
    }
    const vdSpan* last = spans.back();
    view->DrawFilledCircle(last->end.XY(), roundedPixels(last->end.z * view->GetScale()),
                           kxCadToolpathPreview::kSolidColour);
}

}  // namespace

// The new GUID is a placeholder that Serialize replaces with the stored one when a preview is
// loaded.
kxCadToolpathPreview::kxCadToolpathPreview() : m_toolpathId(GUID::create())
{
    SetColour(kCentreLineColour);
}

kxCadToolpathPreview::kxCadToolpathPreview(const GUID& toolpathId, std::unique_ptr<vdContourGroup> centreLines,
                                           int32_t style, double toolWidth, utUnits widthUnits, bool startMarker)
    : m_toolpathId(toolpathId), m_centreLines(std::move(centreLines)), m_style(style), m_toolWidth(toolWidth),
      m_widthInMM(utInMM(widthUnits)), m_startMarker(startMarker)
{
    SetColour(kCentreLineColour);
    // The scan reads m_centreLines because the parameter has already been moved from and is null.
    // Without a tool width there is no radius to draw tab marks with, so the tabs are not looked
    // for.
    if (toolWidth > 0.0 && m_centreLines) {
        for (const vdContour* contour : m_centreLines->GetContours()) {
            const vdSpanList& spans = contour->GetSpans();
            if (std::any_of(spans.begin(), spans.end(), [](const vdSpan* s) { return s->type == vdSpanTabLine; })) {
                m_hasTabs = true;
                break;
            }
        }
    }
}

kxCadToolpathPreview::~kxCadToolpathPreview() = default;

void kxCadToolpathPreview::Serialize(Archive& archive)
{
    kxCadObject::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kRecordVersion << m_toolpathId;
        archive.WriteObject(m_centreLines.get());
        archive << m_toolWidth << m_widthInMM << m_startMarker << m_hasTabs << m_style;
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Tested before anything after the number is read, since the layout of a later record is
    // unknown here.
    if (version > kRecordVersion) {
        throwWrongVersion("kxCadToolpathPreview::Serialize");
    }
    archive >> m_toolpathId;
    m_centreLines.reset(archive.ReadOwnedObjectAs<vdContourGroup>());
    // Fields that an older record lacks keep their default member values. A version 2 record, for
    // example, leaves m_hasTabs false and m_style at kxPreviewOffsetPaths.
    if (version >= 2) {
        archive >> m_toolWidth >> m_widthInMM >> m_startMarker;
    }
    if (version >= 3) {
        archive >> m_hasTabs;
    }
    if (version >= 4) {
        archive >> m_style;
    }
    ComputeBounds();
}

bool kxCadToolpathPreview::CanTransform(int) const { return false; }

void kxCadToolpathPreview::Transform(const geMatrix3&) {}

bool kxCadToolpathPreview::isToolpathShown() const
{
    // Looked up on each call instead of keeping a pointer, so deleting or hiding the toolpath
    // takes effect at the next drawing or hit test.
    const mcToolpath* toolpath = mcToolpathManager::Global().FindToolpath(m_toolpathId);
    return toolpath != nullptr && toolpath->IsVisible();
}

// The width keeps the units it was given in and is converted on each call, so the result follows
// the job's current units. A 6 mm width in an inch job gives 3 mm, or about 0.118 inch.
double kxCadToolpathPreview::radiusInJobUnits() const
{
    double r = m_toolWidth / 2.0;
    const bool jobInMM = MaterialBlockInMM();
    if (m_widthInMM != jobInMM) {
        r *= m_widthInMM ? kInchesPerMm : kMmPerInch;
    }
    return r;
}

void kxCadToolpathPreview::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    if (view == nullptr || !m_centreLines) {
        return;
    }
    view->SetPen(colour, false);
    const double tolerance = view->GetPickDistance() * kFlattenShareOfPick;
    for (vdContour* contour : m_centreLines->GetContours()) {
        std::vector<gePoint2> points = flattened(*contour, tolerance);
        // The matrix is applied to the flattened copy only; the stored contours stay where they
        // are.
        for (gePoint2& point : points) {
            point = matrix * point;
        }
        if (points.size() > 1) {
            view->DrawPolyline(points, false);
        }
    }
}

void kxCadToolpathPreview::Draw(kxCadView* view, const kxCadLayer*, const kxCadObject*)
{
    if (view == nullptr || !m_centreLines || !isToolpathShown()) {
        return;
    }
    // drawSolid returns false only before it has drawn anything, so the line picture never lands
    // on top of a partial band.
    if (sessionState().display.solidToolpathPreviews && drawSolid(view)) {
        return;
    }
    const double scale = view->GetScale();
    const double tolerance = view->GetPickDistance() * kFlattenShareOfPick;
    const double spacing = kArrowSpacingPixels / scale;
    const double size = kArrowSizePixels / scale;
    // The start marker is drawn by drawArrows, so styles without arrows show no start marker
    // either.
    const bool arrows = m_style != kxPreviewHoles && m_style != kxPreviewLinesOnly;
    for (vdContour* contour : m_centreLines->GetContours()) {
        if (contour->IsPoint()) {
            view->DrawMarker(contour->GetStartPoint().XY(), kPointMarkerHalfPixels, GetColour(), false, std::nullopt);
            continue;
        }
        const std::vector<gePoint2> points = flattened(*contour, tolerance);
        // Set again for each contour, because the arrows and tab marks of the one before leave
        // their own pen colours behind.
        view->SetPen(GetColour(), false);
        if (points.size() > 1) {
            view->DrawPolyline(points, false);
        }
        if (arrows) {
            view->SetPen(kArrowColour, false);
            drawArrows(view, points, spacing, size, m_startMarker);
        }
        if (m_hasTabs && m_toolWidth > 0.0 && !contour->IsEmpty()) {
            view->SetPen(kTabMarkColour, false);
            drawTabMarks(view, *contour, radiusInJobUnits());
        }
    }
}

// Picks the solid form: a positive tool width comes first and gives a band of constant width in
// any style but lines only; without one, the style decides how z is read. Offset paths with no
// width have nothing to fill and return false.
bool kxCadToolpathPreview::drawSolid(kxCadView* view)
{
    if (!sessionState().display.solidToolpathPreviews || m_style == kxPreviewLinesOnly) {
        return false;
    }
    const double scale = view->GetScale();
    const double tolerance = view->GetPickDistance() * kFlattenShareOfPick;
    if (m_toolWidth > 0.0) {
        const double r = radiusInJobUnits();
        // One pixel less than the true radius, but at least 1 after the clamp: a radius of 3 at 2
        // pixels per unit gives 6 - 1 = 5. The upper limit is tested first, so an oversized band
        // falls back to lines.
        int radiusPixels = roundedPixels(r * scale) - 1;
        if (radiusPixels > kMaxSolidRadiusPixels) {
            return false;
        }
        radiusPixels = std::max(radiusPixels, 1);
        for (vdContour* contour : m_centreLines->GetContours()) {
            const std::vector<gePoint2> points =
                contour->IsPoint() ? std::vector<gePoint2>{contour->GetStartPoint().XY()} : flattened(*contour, tolerance);
            drawBand(view, points, r, radiusPixels);
        }
        return true;
    }
    if (m_style == kxPreviewVariableWidth) {
        for (vdContour* contour : m_centreLines->GetContours()) {
            drawVariableBand(view, *contour, tolerance);
        }
        return true;
    }
    if (m_style == kxPreviewHoles) {
        for (vdContour* contour : m_centreLines->GetContours()) {
            if (contour->IsEmpty()) {
                continue;
            }
            // z holds the diameter, hence the half: a hole of 8 at 2 pixels per unit gets a radius
            // of 8 pixels.
            const gePoint3 start = contour->GetStartPoint();
            view->DrawFilledCircle(start.XY(), roundedPixels(start.z * 0.5 * scale), kSolidColour);
        }
        return true;
    }
    return false;
}

// Returns the first hit within tolerance, not the nearest. Each contour has its nodes and then its
// spans tested before the next contour, so a span of an earlier contour wins over a node of a
// later one.
bool kxCadToolpathPreview::HitTest(kxHitTestRequest& request)
{
    if (!m_centreLines || m_centreLines->GetCount() == 0 || !isToolpathShown() ||
        (request.m_mode & kHitPreviews) == 0) {
        return false;
    }
    const gePoint2 point = request.m_point;
    const double limit = request.m_toleranceSquared;
    for (vdContour* contour : m_centreLines->GetContours()) {
        if (contour->IsEmpty()) {
            continue;
        }
        vdSpanPosition position = contour->GetHeadPosition();
        while (position) {
            // GetNextSpan moves position on, so the place of the span being tested is saved first
            // for the hit record.
            const vdSpanPosition here = position;
            vdSpan* span = contour->GetNextSpan(position);
            gePoint2 nodePoint;
            // Stays negative while no node is hit; a hit sets 0 for the span's start or 1 for its
            // end.
            double parameter = -1.0;
            double distanceSquared = (span->start.XY() - point).LengthSquared();
            if (distanceSquared < limit) {
                nodePoint = span->start.XY();
                parameter = 0.0;
            }
            // position is null once the last span has been fetched. Only there is the end tested
            // too, as every other end is the start of the following span.
            if (!position) {
                const double endSquared = (span->end.XY() - point).LengthSquared();
                if (endSquared < limit) {
                    nodePoint = span->end.XY();
                    parameter = 1.0;
                    distanceSquared = endSquared;
                }
            }
            if (parameter >= 0.0) {
                auto hit = std::make_unique<kxCadContourHitInfo>(vHitNode, this, nodePoint, distanceSquared);
                hit->m_parameter = parameter;
                hit->m_spanPosition = here;
                request.m_result = std::move(hit);
                return true;
            }
        }
        position = contour->GetHeadPosition();
        while (position) {
            const vdSpanPosition here = position;
            vdSpan* span = contour->GetNextSpan(position);
            double parameter = 0.0;
            gePoint2 nearest;
            const double distanceSquared = span->GetDistance(point, &parameter, &nearest, request.m_tolerance / 10.0);
            if (distanceSquared < limit) {
                auto hit = std::make_unique<kxCadContourHitInfo>(vHitSpan, this, nearest, distanceSquared);
                hit->m_parameter = parameter;
                hit->m_spanPosition = here;
                request.m_result = std::move(hit);
                return true;
            }
        }
    }
    return false;
}

void kxCadToolpathPreview::ComputeBounds()
{
    // Starts from an empty box, so old bounds do not linger when there are no contours. The box
    // covers the centre lines without the tool's radius.
    m_bounds = geBox2();
    if (m_centreLines && m_centreLines->GetCount() > 0) {
        m_centreLines->ExtendBounds(m_bounds);
    }
}

std::unique_ptr<vdContour> MakeDrillMarkerContour(const gePoint2& centre, double diameter)
{
    if (centre.IsUnset() || !(diameter > 0.0)) {
        return nullptr;
    }
    auto contour = std::make_unique<vdContour>(-1, MaterialBlockInMM() ? kDrillToleranceMm : kDrillToleranceInches);
    const double k = diameter / 2.0;
    const gePoint2 c = centre;
    // Draws circle and cross in one stroke. For diameter 10 round (0, 0) it goes up to (0, 5),
    // clockwise through (5, 0), (0, -5) and (-5, 0) back to (0, 5), down to (0, -5), to the
    // centre, then to (5, 0) and (-5, 0). It must start at the centre, because drawSolid takes the
    // start point as the middle of the hole.
    contour->MoveTo2D(c);
    contour->LineTo2D(c + gePoint2{0, k});
    contour->ArcTo2D(c + gePoint2{k, 0}, kQuarterArcBulge);
    contour->ArcTo2D(c - gePoint2{0, k}, kQuarterArcBulge);
    contour->ArcTo2D(c - gePoint2{k, 0}, kQuarterArcBulge);
    contour->ArcTo2D(c + gePoint2{0, k}, kQuarterArcBulge);
    contour->LineTo2D(c - gePoint2{0, k});
    contour->LineTo2D(c);
    contour->LineTo2D(c + gePoint2{k, 0});
    contour->LineTo2D(c - gePoint2{k, 0});
    // Comes after the last span so that all of them receive the diameter.
    contour->SetZ(diameter);
    return contour;
}
