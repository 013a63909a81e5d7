#include "core/contour_group.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/archive.h"
#include "platform/worker_threads.h"

BRANTOL_IMPLEMENT_PERSISTENT(vdContourGroup, PersistentObject, 1)

namespace {

// Contours with a smaller absolute area are empty areas.
constexpr double kEmptyArea = 1e-9;

// Deletes every contour of the list (which keeps the dangling pointers).
void deleteContours(const vdContourList& contours)
{
    // A large result (the offsets of a page) holds millions of spans whose
    // freeing is a walk of memory misses: it is shared out on the worker
    // threads, as the result was made, unless this already is a piece of
    // parallel work. Counting the spans first would be a miss per contour.
    // Only the thread that owns the workers hands them this (another thread,
    // or a group freed at exit after the workers, frees it alone).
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

}  // namespace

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

int vdContourGroup::RemoveDuplicates(double tolerance)
{
    if (m_contours.size() < 2) {
        return 0;
    }
    const gePoint2 reference = GetFarReferencePoint();
    if (reference.IsUnset()) {
        return 0;
    }
    struct Record {
        gePoint2 lowest;
        double key = 0.0;
        std::optional<gePoint2> centroid;
        vdContour* contour = nullptr;
        bool removed = false;
    };
    std::vector<Record> records;
    records.reserve(m_contours.size());
    for (vdContour* contour : m_contours) {
        gePoint3 lowest = contour->GetLowestVertex();
        Record record;
        record.lowest = gePoint2(lowest.x, lowest.y);
        record.key = (record.lowest - reference).Length();
        record.contour = contour;
        records.push_back(record);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.key < b.key; });
    auto centroidOf = [](Record& record) {
        if (!record.centroid) {
            record.centroid = record.contour->ComputeCentroid();
        }
        return *record.centroid;
    };
    auto minCorner = [](const geBox2& box) { return gePoint2(box.minX, box.minY); };
    auto maxCorner = [](const geBox2& box) { return gePoint2(box.maxX, box.maxY); };
    int removed = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].removed) {
            continue;
        }
        const geBox2 boundsI = records[i].contour->GetBounds();
        for (size_t j = i + 1; j < records.size() && records[j].key <= records[i].key + 2 * tolerance;
             ++j) {
            Record& other = records[j];
            if (other.removed || !other.lowest.IsWithin(records[i].lowest, tolerance)) {
                continue;
            }
            const geBox2 boundsJ = other.contour->GetBounds();
            if (minCorner(boundsJ).IsWithin(minCorner(boundsI), tolerance) &&
                maxCorner(boundsJ).IsWithin(maxCorner(boundsI), tolerance) &&
                centroidOf(other).IsWithin(centroidOf(records[i]), 2 * tolerance)) {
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
