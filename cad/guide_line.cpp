/*
 * Keeps a design's guides, stores them and answers where a point meets them. SetAngle sorts a
 * guide into a kind, and HitTest and Draw branch on that kind, so the angle itself plays no part
 * in hitting or drawing. The manager's Snap and FindNearestGuide both go through HitTest for each
 * guide and then compare distances. The manager owns the guides through unique_ptr and hands out
 * plain pointers, which stay valid until the guide is deleted or the manager goes.
 */
#include "cad/guide_line.h"

#include <cmath>

#include "cad/view.h"
#include "core/app_profile.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxGuideLine, PersistentObject, 1)
BRANTOL_IMPLEMENT_PERSISTENT(kxGuideLineManager, PersistentObject, 1)

namespace {

// Pi / 180: std::cos and std::sin take radians, while guide angles are kept in degrees.
constexpr double kDegreesToRadians = 0.017453292519943295;
// How near 90 or 270 degrees an angle must be to count as vertical.
constexpr double kVerticalAngleTolerance = 0.01;

// x goes before y; readPoint relies on the same order.
void writePoint(Archive& archive, const gePoint2& point) { archive << point.x << point.y; }

gePoint2 readPoint(Archive& archive)
{
    gePoint2 point;
    archive >> point.x >> point.y;
    return point;
}

}  // namespace

// --- kxGuideLine

kxGuideLine::kxGuideLine() : m_id(GUID::create()) {}

// SetAngle fills angle, kind and direction together, so the three agree from the start.
kxGuideLine::kxGuideLine(double x, double y, double angle) : m_id(GUID::create()), m_point(x, y)
{
    SetAngle(angle);
}

void kxGuideLine::SetAngle(double angle)
{
    // One turn is added, not as many as needed: -30 becomes 330, but -400 becomes -40 and then 0.
    if (angle < 0.0) {
        angle += 360.0;
        if (angle < 0.0) {
            angle = 0.0;
        }
    }
    if (angle > 360.0) {
        angle = 0.0;
    }
    // The angle is kept as given even when the kind is rounded: 89.995 stays 89.995 but counts as
    // vertical with the exact direction (0, 1).
    m_angle = angle;
    if (angle == 0.0 || angle == 180.0) {
        m_kind = kxGuideHorizontal;
        m_direction = {1.0, 0.0};
    } else if (std::fabs(angle - 90.0) <= kVerticalAngleTolerance ||
               std::fabs(angle - 270.0) <= kVerticalAngleTolerance) {
        m_kind = kxGuideVertical;
        m_direction = {0.0, 1.0};
    } else {
        m_kind = kxGuideInclined;
        m_direction = {std::cos(angle * kDegreesToRadians), std::sin(angle * kDegreesToRadians)};
    }
}

// The distance is measured along one axis, which for these two kinds is the true distance to the
// infinite line. When the answer is 0, out is left untouched.
int kxGuideLine::HitTest(const gePoint2& point, double tolerance, gePoint2* out) const
{
    if (m_kind == kxGuideVertical && std::fabs(point.x - m_point.x) <= tolerance) {
        if (out != nullptr) {
            *out = {m_point.x, point.y};
        }
        return kxGuideVertical;
    }
    if (m_kind == kxGuideHorizontal && std::fabs(point.y - m_point.y) <= tolerance) {
        if (out != nullptr) {
            *out = {point.x, m_point.y};
        }
        return kxGuideHorizontal;
    }
    return 0;
}

void kxGuideLine::Draw(kxCadImageView* view) const
{
    const geBox2& box = view->GetVisibleBox();
    if (box.IsEmpty()) {
        return;
    }
    // A guide outside the box is skipped; one exactly on the edge is still drawn. The line is cut
    // to the box because the guide itself has no ends.
    if (m_kind == kxGuideVertical && m_point.x >= box.minX && m_point.x <= box.maxX) {
        const gePoint2 line[2] = {{m_point.x, box.minY}, {m_point.x, box.maxY}};
        view->DrawWorldPolyline(line, 2, false);
    } else if (m_kind == kxGuideHorizontal && m_point.y >= box.minY && m_point.y <= box.maxY) {
        const gePoint2 line[2] = {{box.minX, m_point.y}, {box.maxX, m_point.y}};
        view->DrawWorldPolyline(line, 2, false);
    }
}

// Writing and reading must keep the same field order, as the record carries no field names. A new
// field needs a higher version and a version test on reading, as the lock flag and the id have.
void kxGuideLine::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(2);
        writePoint(archive, m_point);
        writePoint(archive, m_direction);
        archive << m_angle << m_kind << m_locked;
        const auto bytes = m_id.toBytes();
        archive.Write(bytes.data(), bytes.size());
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > 2) {
        throwWrongVersion("kxGuideLine::Serialize");
    }
    // Direction, angle and kind are taken from the record as they are; SetAngle is not run to
    // derive them again.
    m_point = readPoint(archive);
    m_direction = readPoint(archive);
    archive >> m_angle >> m_kind;
    // For an older record the lock flag and the id stay as they were in the object, so a guide
    // just made for reading keeps the new id from its constructor.
    if (version >= 2) {
        archive >> m_locked;
        uint8_t bytes[16] = {};
        archive.Read(bytes, sizeof bytes);
        m_id = GUID::fromBytes(bytes);
    }
}

// --- kxGuideLineManager

kxGuideLineManager::kxGuideLineManager()
{
    WriteAppProfileInt("kxGuideManager", "kxGLM_Version", 1);
    // The member's initial value serves as the default, so guides are shown unless the profile
    // says otherwise.
    m_visible = GetAppProfileBool("kxGuideManager", "kxGLM_GuidesVisible", m_visible);
}

kxGuideLineManager::~kxGuideLineManager() = default;

void kxGuideLineManager::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << m_visible << static_cast<int32_t>(m_guides.size());
        for (const auto& guide : m_guides) {
            archive.WriteObject(guide.get());
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version > 1) {
        throwWrongVersion("kxGuideLineManager::Serialize");
    }
    int32_t count = 0;
    // The stored flag replaces the one the constructor took from the profile.
    archive >> m_visible >> count;
    // Must come before the cast below, where a negative count would turn into a huge unsigned
    // number.
    if (count < 0) {
        throw ArchiveError("kxGuideLineManager: negative guide count");
    }
    // Every guide takes at least its class reference (two bytes).
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    // A count of 10 has needed at least 20 bytes to get here, so a damaged count fails before the
    // loop. A null object is dropped by AddGuide, which can leave fewer guides than counted.
    for (int32_t i = 0; i < count; ++i) {
        AddGuide(std::unique_ptr<kxGuideLine>(archive.ReadOwnedObjectAs<kxGuideLine>()));
    }
}

kxGuideLine* kxGuideLineManager::AddGuide(std::unique_ptr<kxGuideLine> guide)
{
    if (!guide) {
        return nullptr;
    }
    // Growing the vector moves the unique_ptrs, not the guides, so pointers handed out earlier
    // stay good.
    m_guides.push_back(std::move(guide));
    return m_guides.back().get();
}

// Compares addresses without looking into the guide, so null or a foreign pointer just gives
// false. After true the caller's pointer is dangling.
bool kxGuideLineManager::DeleteGuide(kxGuideLine* guide)
{
    for (auto it = m_guides.begin(); it != m_guides.end(); ++it) {
        if (it->get() == guide) {
            m_guides.erase(it);
            return true;
        }
    }
    return false;
}

kxGuideLine* kxGuideLineManager::FindGuide(const GUID& id) const
{
    for (const auto& guide : m_guides) {
        if (guide->GetId() == id) {
            return guide.get();
        }
    }
    return nullptr;
}

void kxGuideLineManager::Draw(kxCadImageView* view) const
{
    if (view == nullptr || !m_visible || m_guides.empty()) {
        return;
    }
    const int32_t oldColour = view->GetPenColour();
    const bool oldDotted = view->IsPenDotted();
    view->SetPen(kGuideColour, true);
    for (const auto& guide : m_guides) {
        guide->Draw(view);
    }
    view->SetPen(oldColour, oldDotted);
}

int kxGuideLineManager::Snap(const gePoint2& point, double tolerance, gePoint2& out) const
{
    const kxGuideLine* vertical = nullptr;
    const kxGuideLine* horizontal = nullptr;
    double verticalDistance = 0.0;
    double horizontalDistance = 0.0;
    gePoint2 horizontalHit;
    gePoint2 verticalHit;
    for (const auto& guide : m_guides) {
        gePoint2 hit;
        // On a miss hit is not filled in, so the distance below has meaning only once the kind has
        // been tested.
        const int kind = guide->HitTest(point, tolerance, &hit);
        const double distance = (hit - point).Length();
        if (kind == kxGuideVertical && (vertical == nullptr || distance < verticalDistance)) {
            vertical = guide.get();
            verticalDistance = distance;
            verticalHit = hit;
        } else if (kind == kxGuideHorizontal && (horizontal == nullptr || distance < horizontalDistance)) {
            horizontal = guide.get();
            horizontalDistance = distance;
            horizontalHit = hit;
        }
    }
    // With a vertical guide at x = 10, a horizontal one at y = 20, the point (10.5, 19.8) and
    // tolerance 1, both are hit and out becomes (10, 20). The 4 lies outside the guide kinds, so
    // callers can tell a crossing from a single guide.
    if (vertical != nullptr && horizontal != nullptr) {
        out = {vertical->GetPoint().x, horizontal->GetPoint().y};
        return 4;
    }
    if (horizontal != nullptr) {
        out = horizontalHit;
        return kxGuideHorizontal;
    }
    if (vertical != nullptr) {
        out = verticalHit;
        return kxGuideVertical;
    }
    return 0;
}

kxGuideLine* kxGuideLineManager::FindNearestGuide(const gePoint2& point, double tolerance) const
{
    kxGuideLine* nearest = nullptr;
    double nearestDistance = 0.0;
    for (const auto& guide : m_guides) {
        gePoint2 hit;
        if (guide->HitTest(point, tolerance, &hit) == 0) {
            continue;
        }
        // Squared lengths sort the same way as lengths and save the root.
        const double distance = (hit - point).LengthSquared();
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = guide.get();
            nearestDistance = distance;
        }
    }
    return nearest;
}
