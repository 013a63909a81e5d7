#include "core/contour_group.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/contour_group_free.h"
#include "platform/archive.h"
#include "platform/worker_threads.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdContourGroup, PersistentObject, 1)

namespace {

// Contours with a smaller absolute area are empty areas.
constexpr double kEmptyArea = 1e-9;

// Spans freed on another thread than the one that made them go back
// through their owner, and the workers wake for it: on the workers a group
// takes about twice the CPU it takes alone. Worth it where the wait is long:
// a page's offsets at one distance (170,000 spans, a few milliseconds
// alone), taken one distance after another, cost eight threads some 8 %
// more CPU in all for well under a millisecond less wait each.
std::atomic<std::size_t> g_spansForParallelFree{std::size_t(1) << 20};

// Deletes every contour of the list (which keeps the dangling pointers).
void deleteContours(const vdContourList& contours)
{
    // A large result (the offsets of a page) holds millions of spans whose
    // freeing is a walk of memory misses: it is shared out on the worker
    // threads, as the result was made, unless this already is a piece of
    // parallel work. Only the thread that owns the workers hands them this
    // (another thread, or a group freed at exit after the workers, frees it
    // alone).
    constexpr std::size_t kContoursForParallelFree = 256;
    constexpr int kContoursPerPiece = 32;
    std::vector<vdContour*> doomed;
    if (contours.size() >= kContoursForParallelFree && utWorkerThreadCount() > 1 && !utInParallelWork() &&
        utOwnsWorkerArena()) {
        try {
            doomed.assign(contours.begin(), contours.end());
        } catch (const std::bad_alloc&) {
            doomed.clear();
        }
    }
    // The spans guessed from one contour a piece: counting every contour's
    // would be a miss per contour before the freeing's own.
    std::size_t sampledSpans = 0;
    for (std::size_t k = 0; k < doomed.size(); k += kContoursPerPiece) {
        if (doomed[k] != nullptr)
            sampledSpans += std::size_t(doomed[k]->GetSpanCount());
    }
    if (sampledSpans * kContoursPerPiece < g_spansForParallelFree.load(std::memory_order_relaxed))
        doomed.clear();
    if (doomed.empty()) {
        // Side by side in small chunks, without the memory for a list of them.
        constexpr size_t kChunk = 16;
        vdContour* chunk[kChunk];
        size_t held = 0;
        for (vdContour* contour : contours) {
            chunk[held++] = contour;
            if (held == kChunk) {
                vdContour::DeleteTogether(chunk, held);
                held = 0;
            }
        }
        vdContour::DeleteTogether(chunk, held);
        return;
    }
    utParallelFor(int(doomed.size()), kContoursPerPiece, [&](int first, int last) {
        vdContour::DeleteTogether(doomed.data() + first, size_t(last - first));
    });
}

// A contour flattened finely, with a grid of its pieces, to tell how far a
// point lies from it and to sample it. The points of the flattening lie on
// the true curves; between them the chords are off by at most an eighth of
// the tolerance the comparison allows.
class OutlineIndex {
public:
    OutlineIndex(vdContour& contour, double tolerance)
    {
        // A point contour (a drill point) is its one point.
        if (contour.Flatten(m_points, tolerance / 8.0) == 0 && !contour.IsEmpty()) {
            m_points.push_back(contour.GetStartPoint().XY());
        }
        for (const gePoint2& point : m_points) {
            m_box.Extend(point);
        }
        const size_t pieces = m_points.size() > 1 ? m_points.size() - 1 : 1;
        const double side = std::max(m_box.Width(), m_box.Height());
        // About one piece a cell, never finer than the tolerance.
        m_cell = std::max(side / std::max(1.0, std::sqrt(double(pieces))), 2.0 * tolerance);
        m_columns = std::max(1, int(std::ceil(m_box.Width() / m_cell)));
        m_rows = std::max(1, int(std::ceil(m_box.Height() / m_cell)));
        m_cells.resize(size_t(m_columns) * size_t(m_rows));
        for (size_t k = 0; k + 1 < m_points.size(); ++k) {
            const gePoint2& a = m_points[k];
            const gePoint2& b = m_points[k + 1];
            const int c0 = column(std::min(a.x, b.x) - tolerance);
            const int c1 = column(std::max(a.x, b.x) + tolerance);
            const int r0 = row(std::min(a.y, b.y) - tolerance);
            const int r1 = row(std::max(a.y, b.y) + tolerance);
            for (int r = r0; r <= r1; ++r) {
                for (int c = c0; c <= c1; ++c) {
                    m_cells[size_t(r) * size_t(m_columns) + size_t(c)].push_back(uint32_t(k));
                }
            }
        }
    }

    // Whether every point of this outline, its vertices and a few points of
    // each piece, lies within the tolerance of the other's pieces.
    bool LiesWithin(const OutlineIndex& other, double tolerance) const
    {
        if (m_points.empty() || other.m_points.empty()) {
            return false;
        }
        if (!other.IsNear(m_points.front(), tolerance)) {
            return false;
        }
        for (size_t k = 0; k + 1 < m_points.size(); ++k) {
            const gePoint2& a = m_points[k];
            const gePoint2& b = m_points[k + 1];
            // A few points between: a part of the other outline that leaves
            // this one has vertices of its own, which the other way round
            // tests.
            const int steps = std::clamp(int(std::ceil((b - a).Length() / tolerance)), 1, kStepsPerPiece);
            for (int s = 1; s <= steps; ++s) {
                const double t = double(s) / steps;
                if (!other.IsNear(gePoint2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)), tolerance)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    static constexpr int kStepsPerPiece = 8;

    int column(double x) const { return std::clamp(int(std::floor((x - m_box.minX) / m_cell)), 0, m_columns - 1); }
    int row(double y) const { return std::clamp(int(std::floor((y - m_box.minY) / m_cell)), 0, m_rows - 1); }

    bool IsNear(const gePoint2& point, double tolerance) const
    {
        if (point.x < m_box.minX - tolerance || point.x > m_box.maxX + tolerance ||
            point.y < m_box.minY - tolerance || point.y > m_box.maxY + tolerance) {
            return false;
        }
        if (m_points.size() == 1) {
            return point.IsWithin(m_points.front(), tolerance);
        }
        const double squared = tolerance * tolerance;
        for (const uint32_t k : m_cells[size_t(row(point.y)) * size_t(m_columns) + size_t(column(point.x))]) {
            const gePoint2& a = m_points[k];
            const gePoint2& b = m_points[k + 1];
            const double ex = b.x - a.x;
            const double ey = b.y - a.y;
            const double length2 = ex * ex + ey * ey;
            double t = length2 > 0.0 ? ((point.x - a.x) * ex + (point.y - a.y) * ey) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double dx = point.x - (a.x + t * ex);
            const double dy = point.y - (a.y + t * ey);
            if (dx * dx + dy * dy <= squared) {
                return true;
            }
        }
        return false;
    }

    std::vector<gePoint2> m_points;
    geBox2 m_box;
    double m_cell = 1.0;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<std::vector<uint32_t>> m_cells;
};

}  // namespace

std::size_t vdSetSpansForParallelFree(std::size_t spans)
{
    return g_spansForParallelFree.exchange(spans, std::memory_order_relaxed);
}

vdContourGroup::~vdContourGroup()
{
    clearContours();
}

void vdContourGroup::clearContours()
{
    if (m_owns) {
        deleteContours(m_contours);
    }
    m_contours.clear();
}

vdContourList::iterator vdContourGroup::eraseContour(vdContourList::iterator it)
{
    vdContour* contour = *it;
    it = m_contours.erase(it);
    if (m_owns) {
        delete contour;
    }
    return it;
}

bool vdContourGroup::takesContour(vdContour* contour)
{
    if (contour == nullptr) {
        return false;
    }
    if (contour->IsEmpty()) {
        // A borrowing group must not delete what it does not own.
        if (m_owns) {
            delete contour;
        }
        return false;
    }
    return true;
}

bool vdContourGroup::AddContour(vdContour* contour)
{
    if (takesContour(contour)) {
        m_contours.push_back(contour);
    }
    return true;
}

bool vdContourGroup::AddContourAtHead(vdContour* contour)
{
    if (takesContour(contour)) {
        m_contours.push_front(contour);
    }
    return true;
}

vdContour* vdContourGroup::RemoveFirstContour()
{
    if (m_contours.empty()) {
        return nullptr;
    }
    vdContour* contour = m_contours.front();
    m_contours.pop_front();
    return contour;
}

bool vdContourGroup::RemoveContour(vdContour* contour)
{
    auto it = std::find(m_contours.begin(), m_contours.end(), contour);
    if (it == m_contours.end()) {
        return false;
    }
    m_contours.erase(it);
    return true;
}

void vdContourGroup::DetachAll()
{
    m_contours.clear();
}

bool vdContourGroup::TakeContours(vdContourGroup* other)
{
    if (other == nullptr || other == this) {
        return false;
    }
    for (vdContour* contour : other->m_contours) {
        AddContour(contour);
    }
    other->DetachAll();
    delete other;
    return true;
}

bool vdContourGroup::SpliceContours(vdContourGroup* other)
{
    if (other == nullptr || other == this) {
        return false;
    }
    m_contours.splice(m_contours.end(), other->m_contours);
    delete other;
    return true;
}

void vdContourGroup::RemoveEmptyContours()
{
    for (auto it = m_contours.begin(); it != m_contours.end();) {
        it = (*it)->IsEmpty() ? eraseContour(it) : std::next(it);
    }
}

int vdContourGroup::CountOpenContours() const
{
    return static_cast<int>(std::count_if(m_contours.begin(), m_contours.end(),
                                          [](const vdContour* c) { return !c->IsClosed(); }));
}

bool vdContourGroup::HasBezier() const
{
    return std::any_of(m_contours.begin(), m_contours.end(),
                       [](const vdContour* c) { return c->HasBezier(); });
}

void vdContourGroup::ExtendBounds(geBox2& box) const
{
    for (vdContour* contour : m_contours) {
        box.Extend(contour->GetBounds());
    }
}

gePoint2 vdContourGroup::GetFarReferencePoint() const
{
    geBox2 box;
    ExtendBounds(box);
    return FarReferencePointOf(box);
}

gePoint2 vdContourGroup::FarReferencePointOf(const geBox2& box)
{
    if (box.IsEmpty()) {
        return gePoint2();
    }
    return gePoint2(box.maxX + box.Width(), box.maxY + box.Height());
}

vdContourGroup* vdContourGroup::Clone() const
{
    auto copy = std::make_unique<vdContourGroup>(true);
    for (const vdContour* contour : m_contours) {
        if (contour->IsEmpty()) {
            continue;
        }
        vdContour* contourCopy = contour->Clone();
        if (contourCopy == nullptr) {
            return nullptr;
        }
        copy->AddContour(contourCopy);
    }
    return copy.release();
}

vdContourGroup* vdContourGroup::CloneSimplified(double tolerance) const
{
    if (!(tolerance > 0.0) || m_contours.empty()) {
        return nullptr;
    }
    auto copy = std::make_unique<vdContourGroup>(true);
    for (const vdContour* contour : m_contours) {
        if (contour->IsEmpty()) {
            continue;
        }
        vdContour* simplified = contour->Simplify(tolerance);
        if (simplified == nullptr) {
            return nullptr;
        }
        copy->AddContour(simplified);
    }
    if (copy->IsEmpty()) {
        return nullptr;
    }
    return copy.release();
}

bool vdContourGroup::SimplifyInPlace(double tolerance)
{
    if (!m_owns || !(tolerance > 0.0) || m_contours.empty()) {
        return false;
    }
    // Every copy first, so that a failed one leaves the group as it was.
    std::vector<std::unique_ptr<vdContour>> copies(m_contours.size());
    bool anyKept = false;
    size_t k = 0;
    for (const vdContour* contour : m_contours) {
        std::unique_ptr<vdContour>& copy = copies[k++];
        if (contour->IsEmpty()) {
            continue;
        }
        if (contour->IsSimplified(tolerance)) {
            anyKept = true;
            continue;
        }
        copy.reset(contour->Simplify(tolerance));
        if (!copy) {
            return false;
        }
        anyKept = anyKept || !copy->IsEmpty();
    }
    if (!anyKept) {
        return false;
    }
    k = 0;
    for (auto it = m_contours.begin(); it != m_contours.end();) {
        std::unique_ptr<vdContour>& copy = copies[k++];
        if ((*it)->IsEmpty() || (copy && copy->IsEmpty())) {
            it = eraseContour(it);
            continue;
        }
        if (copy) {
            delete *it;
            *it = copy.release();
        } else {
            (*it)->ResetAsSimplified();
        }
        ++it;
    }
    return true;
}

bool vdContourGroup::Transform(const geMatrix3& matrix)
{
    for (vdContour* contour : m_contours) {
        if (!contour->Transform(matrix)) {
            return false;
        }
    }
    return true;
}

bool vdContourGroup::ReverseAll()
{
    bool all = true;
    for (vdContour* contour : m_contours) {
        all = contour->Reverse() && all;
    }
    return all;
}

void vdContourGroup::CloseAll()
{
    for (vdContour* contour : m_contours) {
        contour->Close(contour->GetTolerance());
    }
}

void vdContourGroup::RemoveDegenerateSpans(bool keepShallowArcs)
{
    for (vdContour* contour : m_contours) {
        contour->RemoveDegenerateSpans(keepShallowArcs);
    }
}

bool vdContourGroup::ConvertBeziersToLines(double tolerance, bool keepArcs)
{
    if (!(tolerance > 0.0)) {
        return false;
    }
    for (vdContour* contour : m_contours) {
        if (contour->HasBezier()) {
            contour->ConvertCurvesToLines(tolerance, keepArcs);
        }
    }
    return true;
}

bool vdContourGroup::SharpenArcCorners(double radius, bool convex, double limit)
{
    for (vdContour* contour : m_contours) {
        if (contour->HasArc()) {
            contour->SharpenArcCorners(radius, convex, limit);
        }
    }
    return true;
}

void vdContourGroup::SetZ(double z)
{
    for (vdContour* contour : m_contours) {
        contour->SetZ(z);
    }
}

void vdContourGroup::OffsetZ(double dz)
{
    for (vdContour* contour : m_contours) {
        contour->OffsetZ(dz);
    }
}

void vdContourGroup::SetTolerance(double tolerance)
{
    if (!(tolerance > 0.0)) {
        return;
    }
    for (vdContour* contour : m_contours) {
        contour->SetTolerance(tolerance);
    }
}

bool vdContourGroup::LiftZeroDepth(double height)
{
    for (auto it = m_contours.begin(); it != m_contours.end();) {
        vdContour* contour = *it;
        if (contour->IsClosed()) {
            contour->RemoveZeroDepthLoops();
        }
        if (!contour->IsEmpty()) {
            contour->LiftZeroDepthRuns(height);
        }
        it = contour->IsEmpty() ? eraseContour(it) : std::next(it);
    }
    return true;
}

int vdContourGroup::RemoveOpenAndEmptyAreas()
{
    int removed = 0;
    for (auto it = m_contours.begin(); it != m_contours.end();) {
        vdContour* contour = *it;
        if (!contour->IsClosed() || contour->GetAbsoluteArea() < kEmptyArea) {
            it = eraseContour(it);
            ++removed;
        } else {
            ++it;
        }
    }
    return removed;
}

// A contour repeats one kept (nearer the far reference point) when each lies
// within the tolerance of the other along its whole length, whatever their
// starts, directions and span kinds, and both are open or both closed.
int vdContourGroup::RemoveDuplicates(double tolerance)
{
    if (m_contours.size() < 2 || !(tolerance > 0.0)) {
        return 0;
    }
    const gePoint2 reference = GetFarReferencePoint();
    if (reference.IsUnset()) {
        return 0;
    }
    struct Record {
        double key = 0.0;
        geBox2 bounds;
        vdContour* contour = nullptr;
        std::unique_ptr<OutlineIndex> outline;
        bool removed = false;
    };
    std::vector<Record> records;
    records.reserve(m_contours.size());
    for (vdContour* contour : m_contours) {
        Record record;
        const gePoint3 lowest = contour->GetLowestVertex();
        record.key = (gePoint2(lowest.x, lowest.y) - reference).Length();
        record.bounds = contour->GetBounds();
        record.contour = contour;
        if (!record.bounds.IsEmpty()) {
            records.push_back(std::move(record));
        }
    }
    // The contour nearest the reference point of each set of copies stays.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
    // Copies have their boxes' corners within the tolerance: the candidates
    // are found by the boxes' left sides.
    std::vector<size_t> byLeft(records.size());
    std::iota(byLeft.begin(), byLeft.end(), size_t(0));
    std::sort(byLeft.begin(), byLeft.end(),
              [&](size_t a, size_t b) { return records[a].bounds.minX < records[b].bounds.minX; });
    auto outlineOf = [tolerance](Record& record) -> const OutlineIndex& {
        if (!record.outline) {
            record.outline = std::make_unique<OutlineIndex>(*record.contour, tolerance);
        }
        return *record.outline;
    };
    auto minCorner = [](const geBox2& box) { return gePoint2(box.minX, box.minY); };
    auto maxCorner = [](const geBox2& box) { return gePoint2(box.maxX, box.maxY); };
    int removed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].removed) {
            continue;
        }
        const geBox2& boundsI = records[i].bounds;
        auto first = std::lower_bound(byLeft.begin(), byLeft.end(), boundsI.minX - tolerance,
                                      [&](size_t k, double x) { return records[k].bounds.minX < x; });
        for (auto it = first; it != byLeft.end() && records[*it].bounds.minX <= boundsI.minX + tolerance; ++it) {
            // Later in key order only: an earlier one that matched would
            // have removed this one.
            if (*it <= i) {
                continue;
            }
            Record& other = records[*it];
            if (other.removed || other.contour->IsClosed() != records[i].contour->IsClosed() ||
                !minCorner(other.bounds).IsWithin(minCorner(boundsI), tolerance) ||
                !maxCorner(other.bounds).IsWithin(maxCorner(boundsI), tolerance)) {
                continue;
            }
            // Whatever their starts, directions and spans: every point of
            // each lies within the tolerance of the other.
            if (outlineOf(records[i]).LiesWithin(outlineOf(other), tolerance) &&
                outlineOf(other).LiesWithin(outlineOf(records[i]), tolerance)) {
                other.removed = true;
                ++removed;
            }
        }
    }
    std::unordered_set<const vdContour*> marked;
    for (const Record& record : records) {
        if (record.removed) {
            marked.insert(record.contour);
        }
    }
    for (auto it = m_contours.begin(); it != m_contours.end();) {
        it = marked.count(*it) != 0 ? eraseContour(it) : std::next(it);
    }
    return removed;
}

bool vdContourGroup::RemoveLargestContour()
{
    auto largest = m_contours.end();
    double largestArea = 0.0;
    for (auto it = m_contours.begin(); it != m_contours.end(); ++it) {
        double area = (*it)->GetAbsoluteArea();
        if (area > largestArea) {
            largestArea = area;
            largest = it;
        }
    }
    if (largest == m_contours.end()) {
        return false;
    }
    eraseContour(largest);
    return true;
}

void vdContourGroup::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(2) << static_cast<int32_t>(m_contours.size());
        for (const vdContour* contour : m_contours) {
            archive.WriteObject(contour);
        }
        archive << m_reserved;
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version < 0 || version > 2) {
        throwWrongVersion("vdContourGroup::Serialize");
    }
    clearContours();
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("vdContourGroup: negative contour count");
    }
    // Every contour takes at least its two-byte tag.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        // Appended as read, without the empty-contour check.
        std::unique_ptr<vdContour> contour(archive.ReadOwnedObjectAs<vdContour>());
        if (contour) {
            m_contours.push_back(contour.release());
        }
    }
    m_reserved = true;
    if (version >= 2) {
        archive >> m_reserved;
    }
}
