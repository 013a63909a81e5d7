// Leads and overcut of profile contours (ApplyLeads of profile_toolpath.h).

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/line_span.h"
#include "machining/profile_toolpath.h"

namespace {

// Each lead span is tested for crossings at this many evenly spaced samples.
constexpr int kLeadSamples = 10;
// A crossing at or beyond this parameter is no crossing.
constexpr double kNoCrossing = 1.01;
// The overcut's last piece is dropped below this many contour tolerances.
constexpr double kOvercutMinimumTolerances = 10.0;
// The arc lead sweeps at most this share of a full turn.
constexpr double kArcLeadMaxTurn = 0.25;

gePoint2 rotateAbout(const gePoint2& point, const gePoint2& centre, double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(radians), s = std::sin(radians);
    const gePoint2 d = point - centre;
    return {centre.x + d.x * c - d.y * s, centre.y + d.x * s + d.y * c};
}

gePoint3 withZ(const gePoint2& point, double z)
{
    return {point.x, point.y, z};
}

// The lead from the anchor (its first point) away from the contour, or null
// when the lead data cannot make one.
std::unique_ptr<vdSpan> makeLead(const gePoint3& anchor, const gePoint2& normal, const mcLeadData& leads, bool leadIn,
                                 bool flip)
{
    const gePoint2 from = anchor.XY();
    if (leads.leadType == mcLeadStraight) {
        if (!(leads.leadLength > 0.0))
            return nullptr;
        gePoint2 end = from + normal * leads.leadLength;
        const double angle = leads.linearAngleDeg;
        if (angle >= 0.0 && angle < 90.0) {
            const double turn = 90.0 - angle;
            const bool positive = leadIn ? flip : !flip;
            end = rotateAbout(end, from, positive ? turn : 360.0 - turn);
        }
        return std::make_unique<vdLineSpan>(anchor, withZ(end, anchor.z), leadIn ? vdSpanLineLeadIn : vdSpanLineLeadOut);
    }
    if (!(leads.leadLength > 0.0) || !(leads.circularRadius > 0.0))
        return nullptr;
    const gePoint2 centre = from + normal * leads.circularRadius;
    const double share = std::min(kArcLeadMaxTurn, leads.leadLength / (2.0 * std::numbers::pi * leads.circularRadius));
    double sweep = share * 360.0;
    if (flip)
        sweep = -sweep;
    if (!leadIn)
        sweep = -sweep;
    const gePoint2 mid = rotateAbout(from, centre, sweep / 2.0);
    const gePoint2 end = rotateAbout(from, centre, sweep);
    const double bulge = vdArcBulgeFromMidPoint(from, end, mid);
    return std::make_unique<vdArcSpan>(anchor, withZ(end, anchor.z), bulge, leadIn ? vdSpanArcLeadIn : vdSpanArcLeadOut);
}

// Cuts the lead where it first crosses a contour of the group; null when it
// is dropped. trimmed is set when it was cut or dropped.
std::unique_ptr<vdSpan> trimLead(std::unique_ptr<vdSpan> lead, vdContour& own, vdContourGroup& group, bool flip,
                                 bool& trimmed)
{
    std::vector<gePoint2> samples;
    geBox2 sampleBox;
    for (int k = 0; k < kLeadSamples; ++k) {
        samples.push_back(lead->PointAt(double(k) / (kLeadSamples - 1), own.GetTolerance()));
        sampleBox.Extend(samples.back());
    }
    const bool curved = lead->GetCurveKind() != 0;
    double crossing = kNoCrossing;
    bool ownCrossed = false;
    bool ownInside = false;
    for (vdContour* contour : group.GetContours()) {
        if (contour == nullptr)
            continue;
        // A contour whose box holds no sample has every sample outside: it
        // cannot cross the lead (this keeps a page of text from testing
        // every lead against every glyph).
        const geBox2& box = contour->GetBounds();
        if (contour != &own && (box.IsEmpty() || box.maxX < sampleBox.minX || box.minX > sampleBox.maxX ||
                                box.maxY < sampleBox.minY || box.minY > sampleBox.maxY))
            continue;
        if (!contour->IsClosed() || contour->IsPoint())
            continue;
        int first = 0;
        if (contour == &own) {
            const bool arcEnd = contour->GetFirstSpan()->IsArcKind() || contour->GetLastSpan()->IsArcKind();
            first = curved && arcEnd ? 3 : 1;
        }
        const bool firstState = contour->ContainsPoint(samples[size_t(first)]);
        if (contour == &own)
            ownInside = firstState;
        for (int k = first + 1; k < kLeadSamples; ++k) {
            if (contour->ContainsPoint(samples[size_t(k)]) != firstState) {
                // The last sample still on the first side.
                crossing = std::min(crossing, double(k - 1) / (kLeadSamples - 1));
                ownCrossed = ownCrossed || contour == &own;
                break;
            }
        }
    }
    if (crossing < kNoCrossing) {
        trimmed = true;
        if (crossing * lead->GetLength(own.GetTolerance()) < own.GetTolerance())
            return nullptr;
        std::unique_ptr<vdSpan> kept, rest;
        if (!lead->SplitAt(crossing, kept, rest) || !kept)
            return nullptr;
        kept->type = lead->type;  // a split piece of a line is a plain line
        return kept;
    }
    // Leads run outside a contour whose orientation agrees with flip
    // (clockwise with flip, anticlockwise without), inside otherwise; one
    // that lies wholly on the other side would cut into the part.
    if (!ownCrossed) {
        const bool shouldBeOutside = own.IsClockwise() == flip;
        if (ownInside == shouldBeOutside) {
            trimmed = true;
            return nullptr;
        }
    }
    return lead;
}

// The spans from the start up to the distance (the whole contour once when
// it is shorter), as new spans.
bool appendOvercut(const vdContour& contour, double distance, std::vector<std::unique_ptr<vdSpan>>& spans)
{
    const double tolerance = contour.GetTolerance();
    if (contour.GetLength() <= distance) {
        for (const vdSpan* span : contour.GetSpans()) {
            spans.push_back(span->Clone());
            if (!spans.back())
                return false;
        }
        return true;
    }
    double covered = 0.0;
    for (const vdSpan* span : contour.GetSpans()) {
        const double length = span->GetLength(tolerance);
        if (covered + length <= distance) {
            spans.push_back(span->Clone());
            if (!spans.back())
                return false;
            covered += length;
            continue;
        }
        const double remainder = distance - covered;
        if (remainder >= kOvercutMinimumTolerances * tolerance && length > 0.0) {
            std::unique_ptr<vdSpan> piece, rest;
            if (!span->SplitAt(remainder / length, piece, rest) || !piece)
                return false;
            spans.push_back(std::move(piece));
        }
        break;
    }
    return true;
}

}  // namespace

std::unique_ptr<vdContourGroup> ApplyLeads(vdContourGroup& group, const mcLeadData& leads, bool flip, bool& trimmed)
{
    trimmed = false;
    if (!leads.doLeadIn && !leads.doLeadOut && !(leads.overcutDistance > 0.0))
        return std::unique_ptr<vdContourGroup>(group.Clone());
    auto result = std::make_unique<vdContourGroup>(true);
    for (vdContour* contour : group.GetContours()) {
        if (contour == nullptr)
            continue;
        if (!contour->IsClosed() || contour->IsPoint() || !leads.doLeadIn) {
            vdContour* copy = contour->Clone();
            if (copy == nullptr)
                return nullptr;
            result->AddContour(copy);
            continue;
        }
        // The right-hand normal of the direction of travel, negated by flip.
        const auto normalOf = [flip](gePoint2 tangent) {
            gePoint2 normal(tangent.y, -tangent.x);
            return flip ? normal * -1.0 : normal;
        };
        std::vector<std::unique_ptr<vdSpan>> spans;
        const gePoint3 start = contour->GetStartPoint();
        std::unique_ptr<vdSpan> leadIn =
            makeLead(start, normalOf(contour->GetFirstSpan()->GetStartTangent(true)), leads, true, flip);
        if (leadIn)
            leadIn = trimLead(std::move(leadIn), *contour, group, flip, trimmed);
        if (leadIn) {
            leadIn->Reverse();
            spans.push_back(std::move(leadIn));
        }
        for (const vdSpan* span : contour->GetSpans()) {
            spans.push_back(span->Clone());
            if (!spans.back())
                return nullptr;
        }
        if (leads.overcutDistance > 0.0 && !appendOvercut(*contour, leads.overcutDistance, spans))
            return nullptr;
        if (leads.doLeadOut) {
            const vdSpan& last = *spans.back();
            std::unique_ptr<vdSpan> leadOut = makeLead(last.end, normalOf(last.GetEndTangent(true)), leads, false, flip);
            if (leadOut)
                leadOut = trimLead(std::move(leadOut), *contour, group, flip, trimmed);
            if (leadOut)
                spans.push_back(std::move(leadOut));
        }
        auto combined = std::make_unique<vdContour>(contour->GetId(), contour->GetTolerance());
        combined->SetGuid(contour->GetGuid());
        for (auto& span : spans) {
            if (!combined->AddSpan(span.get()))
                return nullptr;
            span.release();
        }
        combined->SetForcedOpen(true);
        result->AddContour(combined.release());
    }
    return result;
}
