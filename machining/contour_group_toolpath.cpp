#include "machining/contour_group_toolpath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "core/arc_span.h"
#include "core/contour.h"
#include "core/contour_group.h"
#include "core/entity_group.h"
#include "core/units.h"
#include "machining/move_block_builder.h"
#include "machining/tool.h"
#include "machining/toolpath_manager.h"
#include "platform/archive.h"
#include "platform/services.h"

BRANTOL_IMPLEMENT_PERSISTENT(mcContourGroupToolpath, mcToolpath, 1)

namespace {

constexpr int32_t kContourGroupVersion = 2;
// Heights closer than this are the same height (the link writers' Z threshold).
constexpr double kSameHeight = 0.00001;
// A ramp is worth making only from more than this above its target.
constexpr double kRampMinimumHeight = 0.001;
// The arc and ramp tolerance is this share of the tool's radius, at most
// the contour tolerance below: an arc's feeds are the cut on a post without
// arcs, and their chords sag towards the arc's centre, which round an island
// is the island.
constexpr double kToleranceShareOfRadius = 0.01;
// Without a tool the builder flattens arcs at this, and never coarser with
// one (millimetres; inches scaled).
constexpr double kToolessToleranceMm = 0.01;

bool isCuttable(const vdContour* contour)
{
    return contour != nullptr && !contour->IsEmpty();
}

// The contours of the group that carry cuts, in group order, with the link
// flag of each: a point contour never links, and the last contour cannot link
// to anything (a linked last contour would leave its section without a retract
// and cut end).
struct CutItem {
    const vdContour* contour;
    bool linked;
};

std::vector<CutItem> cutItems(const vdContourGroup& group)
{
    std::vector<CutItem> items;
    for (const vdContour* contour : group.GetContours()) {
        if (!isCuttable(contour))
            continue;
        // A point contour met while a run is being followed is passed over.
        if (contour->IsPoint() && !items.empty() && items.back().linked)
            continue;
        items.push_back({contour, contour->GetChainMark() && !contour->IsPoint()});
    }
    if (!items.empty())
        items.back().linked = false;
    return items;
}

// About the bytes the moves of the group take, a little more rather than
// less (the block then seldom has to move while it is written): a record per
// span and a few per contour at every pass, and for an arc that is not flat
// within the tolerance its header and the feeds of a flattening as fine as
// the tolerance asks (angle 4 atan(b) <= 4 b, step about 2 sqrt(2 t / R)).
size_t expectedBlockBytes(const vdContourGroup& group, int passCount, double tolerance)
{
    size_t records = 4;
    for (const vdContour* contour : group.GetContours()) {
        records += size_t(contour->GetSpanCount()) + 8;
        for (const vdSpan* span : contour->GetSpans()) {
            vdSpanList::FetchAhead(span);
            if (!span->IsArcKind() || span->GetCurveKind() != 1)
                continue;
            const double b = std::fabs(static_cast<const vdArcSpan*>(span)->bulge);
            // Most arcs are flat: told on squares, without a root.
            const auto chord = span->end.XY() - span->start.XY();
            const double halfChordSquared = 0.25 * (chord.x * chord.x + chord.y * chord.y);
            const double least = 0.999 * tolerance;
            if (!(b * b * halfChordSquared >= least * least) || !(tolerance > 0.0))
                continue;
            const double halfChord = std::sqrt(halfChordSquared);
            const double radius = halfChord * (1.0 + b * b) / (2.0 * b);
            const double pieces = 4.0 * b / std::min(2.0 * std::sqrt(2.0 * tolerance / radius), 0.15);
            records += 2 + size_t(std::min(pieces, 1e6));
        }
    }
    return records * size_t(std::max(passCount, 1)) * kMoveRecordSize * 17 / 16;
}

mcMovePoint at(const gePoint3& point, double z, float a)
{
    return {float(point.x), float(point.y), float(point.z + z), a};
}

bool sameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

}  // namespace

// The span records of a contour's first pass. A later pass writes the same
// records but for their heights when it starts from the same point (X, Y
// and A) at its own height and every span ends at one Z: the flattening,
// the arc headers' other fields and every X and Y do not depend on the pass.
// Copying them then skips the arcs' flattening and the span walk.
struct mcContourGroupToolpath::SpanRecords {
    bool noted = false;
    size_t begin = 0;
    size_t end = 0;
    mcMovePoint first;  // the current point before the first record
    mcMovePoint last;   // and after the last
    float passZ = 0.0f;
    bool levelSpans = false;  // every span that writes ends at spanZ
    double spanZ = 0.0;
};

mcContourGroupToolpath::mcContourGroupToolpath(const std::string& name, std::unique_ptr<mcTool> tool,
                                               const mcToolpathDepths& depths, bool regionOrder, bool depthFirst,
                                               const mcToolpathPosData& posData, const mcRampingData& ramping,
                                               const vdContourGroup* group,
                                               std::unique_ptr<veEntityGroup> previewGroup)
    : mcToolpath(name, std::move(tool), posData, std::move(previewGroup)),
      m_depths(depths),
      m_regionOrder(regionOrder),
      m_depthFirst(depthFirst),
      m_ramping(ramping)
{
    // Only the region order is built; the program never asks for another.
    m_regionOrder = true;
    if (group == nullptr || group->IsEmpty())
        return;
    // One pass into a block that grows: the arcs are flattened once, not
    // once to measure and again to write.
    std::vector<uint8_t> block;
    mcMoveBlockBuilder out(*this, block, expectedBlockBytes(*group, m_depths.GetCount(), CutTolerance()));
    buildMoves(out, *group);
    out.Finish();
    SetMoves(std::move(block));
}

double mcContourGroupToolpath::CutTolerance() const
{
    const mcTool* tool = GetTool();
    const bool posInMM = GetPosData().unitsMm;
    const double contourTolerance = posInMM ? kToolessToleranceMm : kToolessToleranceMm / kMmPerInch;
    if (tool == nullptr)
        return contourTolerance;
    double radius = tool->GetRadius();
    if (tool->InMM() != posInMM)
        radius = tool->InMM() ? radius / kMmPerInch : radius * kMmPerInch;
    return std::min(radius * kToleranceShareOfRadius, contourTolerance);
}

void mcContourGroupToolpath::buildMoves(mcMoveBlockBuilder& out, const vdContourGroup& group) const
{
    const mcToolpathPosData& pos = GetPosData();
    const float safeZ = float(pos.GetSafeZ());
    const mcMovePoint home{pos.homeX, pos.homeY, pos.homeZ, pos.homeA};
    const std::vector<CutItem> items = cutItems(group);
    // Only passes after the first copy records.
    std::vector<SpanRecords> records(m_depths.GetCount() > 1 ? items.size() : 0);
    const auto recordsOf = [&](size_t item) { return records.empty() ? nullptr : &records[item]; };
    out.Point(mcRecordStart, home);
    const auto passZ = [&](int i) { return ToMaterialZ(m_depths.GetDepth(i)); };
    const auto rampStart = [&](int i) {
        return i == 0 ? double(ToMaterialZ(m_depths.GetStartOffset())) : double(passZ(i - 1));
    };

    if (m_depthFirst) {
        for (int i = 0; i < m_depths.GetCount(); ++i) {
            const float z = passZ(i);
            bool previousLinked = false;
            for (size_t k = 0; k < items.size(); ++k) {
                const CutItem& item = items[k];
                const gePoint3 start = item.contour->GetStartPoint();
                if (previousLinked) {
                    out.Move(mcRecordFeed, at(start, z, out.Current().a));
                } else {
                    out.Link({float(start.x), float(start.y), safeZ, out.Current().a});
                    out.Marker(mcRecordCutStart);
                }
                cutContour(out, *item.contour, z, rampStart(i), recordsOf(k));
                previousLinked = item.linked;
                if (!item.linked) {
                    out.RetractToSafeZ();
                    out.Marker(mcRecordCutEnd);
                }
            }
        }
    } else {
        size_t runStart = 0;
        while (runStart < items.size()) {
            size_t runEnd = runStart;
            while (items[runEnd].linked)
                ++runEnd;
            const gePoint3 first = items[runStart].contour->GetStartPoint();
            for (int i = 0; i < m_depths.GetCount(); ++i) {
                const float z = passZ(i);
                out.Link({float(first.x), float(first.y), safeZ, pos.homeA});
                if (i == 0)
                    out.Marker(mcRecordCutStart);
                for (size_t k = runStart; k <= runEnd; ++k) {
                    if (k != runStart)
                        out.Move(mcRecordFeed, at(items[k].contour->GetStartPoint(), z, out.Current().a));
                    cutContour(out, *items[k].contour, z, rampStart(i), recordsOf(k));
                }
            }
            if (m_depths.GetCount() > 0) {
                out.RetractToSafeZ();
                out.Marker(mcRecordCutEnd);
            }
            runStart = runEnd + 1;
        }
    }
    out.Point(mcRecordEnd, home);
}

void mcContourGroupToolpath::cutContour(mcMoveBlockBuilder& out, const vdContour& contour, float z,
                                        double rampStartZ, SpanRecords* records) const
{
    const gePoint3 start = contour.GetStartPoint();
    const mcMovePoint target = at(start, z, out.Current().a);
    if (std::fabs(double(out.Current().z) - target.z) > kSameHeight) {
        if (m_ramping.doRamping && m_ramping.distance > 0.0 && rampStartZ > double(target.z) + kRampMinimumHeight)
            rampIn(out, contour, z, rampStartZ, target);
        else
            out.Link(target);
    }
    if (records != nullptr && records->noted) {
        const mcMovePoint& from = out.Current();
        const mcMovePoint& first = records->first;
        const float toZ = float(records->spanZ + z);
        if (records->levelSpans && sameBits(from.x, first.x) && sameBits(from.y, first.y) &&
            sameBits(from.a, first.a) && sameBits(from.z, toZ)) {
            mcMovePoint last = records->last;
            last.z = toZ;
            if (out.CopyAtHeight(records->begin, records->end, records->passZ, toZ, last))
                return;
        }
    }
    const size_t begin = out.Offset();
    const mcMovePoint first = out.Current();
    const double tolerance = CutTolerance();
    // Whether every span that writes ends at one Z, as bits.
    bool level = true;
    const vdSpan* firstWriting = nullptr;
    for (const vdSpan* span : contour.GetSpans()) {
        if (span->type == vdSpanPoint)
            continue;
        if (firstWriting == nullptr)
            firstWriting = span;
        level = level && std::bit_cast<uint64_t>(span->end.z) == std::bit_cast<uint64_t>(firstWriting->end.z);
        const mcMovePoint end = at(span->end, z, out.Current().a);
        // Curve kind 1 is the arc class (one virtual call, no class walk).
        if (span->IsArcKind() && span->GetCurveKind() == 1)
            out.Arc(*static_cast<const vdArcSpan*>(span), end, tolerance);
        else
            out.Move(mcRecordFeed, end);
    }
    if (records != nullptr && !records->noted && firstWriting != nullptr && out.Offset() > begin) {
        records->noted = true;
        records->begin = begin;
        records->end = out.Offset();
        records->first = first;
        records->last = out.Current();
        records->spanZ = firstWriting->end.z;
        records->passZ = float(records->spanZ + z);
        records->levelSpans = level;
    }
}

void mcContourGroupToolpath::rampIn(mcMoveBlockBuilder& out, const vdContour& contour, float z, double rampStartZ,
                                    const mcMovePoint& target) const
{
    const gePoint3 start = contour.GetStartPoint();
    double linkZ = rampStartZ + start.z;
    if (double(z) == rampStartZ && rampStartZ > linkZ)
        linkZ = rampStartZ;
    out.Link({float(start.x), float(start.y), float(linkZ), out.Current().a});

    const double tolerance = CutTolerance();
    std::unique_ptr<vdContour> ramp(contour.CopyLeadingLength(m_ramping.distance, tolerance, true));
    const double drop = rampStartZ - target.z;
    mcRampPlan plan;
    mcRampingData ramping = m_ramping;
    if (!ramp || !ramping.PlanRamp(*ramp, drop, tolerance, plan)) {
        out.Link(target);
        return;
    }
    ramp->SetZ(target.z);
    if (plan.passes <= 0)
        return;
    const double halfDrop = drop / (2.0 * plan.passes);
    const double pointTolerance = PointTolerance();
    double height = out.Current().z;
    // Along the ramp contour and back, descending by half a cycle each way;
    // each point sinks in proportion to the distance covered.
    const auto rampTo = [&](const gePoint3& point, double covered) {
        const double share = plan.length > 0.0 ? std::min(1.0, covered / plan.length) : 1.0;
        const double pointZ = std::max(point.z, height - halfDrop * share);
        const mcMovePoint next{float(point.x), float(point.y), float(pointZ), out.Current().a};
        if (!next.IsNear(out.Current(), float(pointTolerance)))
            out.Move(mcRecordPlunge, next);
    };
    const vdSpanList& spans = ramp->GetSpans();
    for (int cycle = 0; cycle < plan.passes; ++cycle) {
        double covered = 0.0;
        gePoint2 previous = spans.front()->start.XY();
        for (const vdSpan* span : spans) {
            covered += (span->end.XY() - previous).Length();
            previous = span->end.XY();
            rampTo(span->end, covered);
        }
        height -= halfDrop;
        covered = 0.0;
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            covered += ((*it)->start.XY() - previous).Length();
            previous = (*it)->start.XY();
            rampTo((*it)->start, covered);
        }
        height -= halfDrop;
    }
}

void mcContourGroupToolpath::Edit()
{
    mcToolpathManagerHost* host = Services<mcToolpathManagerHost>::get();
    if (host != nullptr && GetPreviewGroup() != nullptr)
        host->SelectPreviewVectors(*GetPreviewGroup());
}

void mcContourGroupToolpath::Serialize(Archive& archive)
{
    mcToolpath::Serialize(archive);
    if (archive.IsStoring()) {
        archive << kContourGroupVersion;
        m_depths.Serialize(archive);
        archive << m_regionOrder;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > kContourGroupVersion)
        throwWrongVersion("mcToolData::Serialize");
    m_depths.Serialize(archive);
    if (version >= 2)
        archive >> m_regionOrder;
}
