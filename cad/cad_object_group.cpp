/*
 * Lets a list of owned objects act as one drawing object. Most operations walk the members in list
 * order and combine their answers; a member may itself be a group, so the virtual calls recurse to
 * any depth. The group deletes its members when it is destroyed or read again, and gives them up
 * only through Ungroup, which hands them to a layer. Members keep their own GUIDs, which
 * FindChild, CollectMemberIds and AppendContours expose, while a hit test reports the group
 * instead.
 */
#include "cad/cad_object_group.h"

#include <memory>

#include "cad/cad_contour.h"
#include "cad/cad_layer.h"
#include "cad/cad_object_list.h"
#include "cad/cad_view.h"
#include "cad/cursor_hit_info.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadObjectGroup, kxCadObject, 1)

kxCadObjectGroup::~kxCadObjectGroup() { deleteMembers(); }

// Shared by the destructor and by reading. The list is cleared as well, because reading goes on to
// fill it again.
void kxCadObjectGroup::deleteMembers()
{
    for (kxCadObject* member : m_members) {
        delete member;
    }
    m_members.clear();
}

// On success the group owns the object. Null is refused because the member loops use each pointer
// without testing it.
bool kxCadObjectGroup::AddObject(kxCadObject* object)
{
    if (object == nullptr) {
        return false;
    }
    m_members.push_back(object);
    return true;
}

bool kxCadObjectGroup::CopyFrom(const kxCadObjectGroup& group)
{
    CopyAttributes(&group);
    // Clones gather here first, so a failure adds no members: if the third of three cannot be
    // cloned, the first two are freed on return. The attributes copied above stay changed. On
    // success the clones are appended to any members already present.
    std::vector<std::unique_ptr<kxCadObject>> clones;
    for (const kxCadObject* member : group.m_members) {
        std::unique_ptr<kxCadObject> clone(member->Clone());
        if (!clone) {
            return false;
        }
        clones.push_back(std::move(clone));
    }
    for (auto& clone : clones) {
        m_members.push_back(clone.release());
    }
    return true;
}

kxCadObject* kxCadObjectGroup::Clone() const
{
    // The copy keeps the GUID from its own construction, since CopyAttributes leaves the
    // identifier out.
    auto copy = std::make_unique<kxCadObjectGroup>();
    if (!copy->CopyFrom(*this)) {
        return nullptr;
    }
    return copy.release();
}

bool kxCadObjectGroup::IsAllContours() const
{
    // An empty group does not count as contours, and one nested anywhere inside makes the whole
    // answer false.
    if (m_members.empty()) {
        return false;
    }
    for (const kxCadObject* member : m_members) {
        if (const auto* group = dynamic_cast<const kxCadObjectGroup*>(member)) {
            if (!group->IsAllContours()) {
                return false;
            }
        } else if (dynamic_cast<const kxCadContour*>(member) == nullptr) {
            return false;
        }
    }
    return true;
}

int kxCadObjectGroup::CountTabs() const
{
    int count = 0;
    for (const kxCadObject* member : m_members) {
        if (const auto* group = dynamic_cast<const kxCadObjectGroup*>(member)) {
            count += group->CountTabs();
        } else if (const auto* contour = dynamic_cast<const kxCadContour*>(member)) {
            count += contour->GetTabCount();
        }
    }
    return count;
}

// The spacing and count limits apply to each contour separately, not to the group as a whole.
// Returns how many members, at any depth, are neither groups nor contours and so got no tabs: a
// contour, a text and a nested group of one contour and one image give 2.
int kxCadObjectGroup::CreateTabs(double spacing, int minimumCount, int maximumCount, bool firstAtStart)
{
    int others = 0;
    for (kxCadObject* member : m_members) {
        if (auto* group = dynamic_cast<kxCadObjectGroup*>(member)) {
            others += group->CreateTabs(spacing, minimumCount, maximumCount, firstAtStart);
        } else if (auto* contour = dynamic_cast<kxCadContour*>(member)) {
            contour->CreateTabs(spacing, minimumCount, maximumCount, firstAtStart);
        } else {
            ++others;
        }
    }
    return others;
}

// Appends to ids without clearing it. For a group holding A and a group G of B and C, the
// recursive form adds A, B, C and leaves out G's own GUID; the other form adds A and G.
bool kxCadObjectGroup::CollectMemberIds(std::vector<GUID>& ids, bool recursive) const
{
    for (const kxCadObject* member : m_members) {
        const auto* group = dynamic_cast<const kxCadObjectGroup*>(member);
        if (recursive && group != nullptr) {
            group->CollectMemberIds(ids, true);
        } else {
            ids.push_back(member->GetId());
        }
    }
    return true;
}

// Moves the members to the layer in order and leaves this group empty but alive, so the caller
// still has to dispose of it. With recursive, nested groups are dissolved too and only their
// contents reach the layer and the receiving list.
bool kxCadObjectGroup::Ungroup(kxCadLayer* layer, bool recursive, kxCadObjectList* receiving)
{
    if (layer == nullptr) {
        return false;
    }
    // A hidden layer is shown first, so the released members do not vanish from view.
    if (!layer->IsVisible()) {
        layer->SetVisible(true);
        layer->NotifyChanged();
    }
    while (!m_members.empty()) {
        kxCadObject* member = m_members.front();
        // Unlinked before the layer gets it, so the group's destructor can no longer delete an
        // object that now belongs to the layer.
        m_members.pop_front();
        auto* group = dynamic_cast<kxCadObjectGroup*>(member);
        if (recursive && group != nullptr) {
            if (!group->Ungroup(layer, true, receiving)) {
                m_members.push_front(member);
                return false;
            }
            // The nested group has given up all its members by now, so this frees only the empty
            // shell.
            delete group;
            continue;
        }
        layer->AddObject(member);
        if (receiving != nullptr) {
            receiving->AddTail(member);
        }
    }
    // The cached bounds still cover the members that have left.
    OnChanged();
    return true;
}

void kxCadObjectGroup::NewId()
{
    kxCadObject::NewId();
    for (kxCadObject* member : m_members) {
        // Virtual, so a nested group renews its own members as well.
        member->NewId();
    }
}

void kxCadObjectGroup::Transform(const geMatrix3& matrix)
{
    for (kxCadObject* member : m_members) {
        member->Transform(matrix);
    }
    IncrementChangeCount();
    // Comes after all members have moved, so that the next GetBounds joins their new boxes.
    OnChanged();
}

void kxCadObjectGroup::DrawTransformed(kxCadView* view, const geMatrix3& matrix, int32_t colour)
{
    if (view == nullptr) {
        return;
    }
    view->SetPen(colour, false);
    for (kxCadObject* member : m_members) {
        member->DrawTransformed(view, matrix, colour);
    }
}

void kxCadObjectGroup::Draw(kxCadView* view, const kxCadLayer* layer, const kxCadObject* parent)
{
    if (view == nullptr) {
        return;
    }
    if (parent == nullptr) {
        SelectDrawPen(view, layer);
        // Members of a selected group take the selection colour, but solid.
        view->SetPen(view->GetPenColour(), false);
    }
    // Nested members receive the outermost group, not their direct parent. Any non-null parent
    // also stops them from choosing a pen, so the one set above holds for the whole group.
    const kxCadObject* outermost = parent != nullptr ? parent : this;
    for (kxCadObject* member : m_members) {
        member->Draw(view, layer, outermost);
    }
}

bool kxCadObjectGroup::HitTest(kxHitTestRequest& request)
{
    for (kxCadObject* member : m_members) {
        if (member->HitTest(request)) {
            if (request.m_result) {
                // Each enclosing group overwrites the object on the way out, so a hit deep inside
                // nested groups ends up naming the outermost one. The first member hit in list
                // order decides the rest of the record.
                request.m_result->m_object = this;
            }
            return true;
        }
    }
    return false;
}

bool kxCadObjectGroup::InBox(const geBox2& box, bool crossing, kxCadView* view)
{
    // A plain box must hold the bounds of the whole group, whereas a crossing box needs to catch
    // just one member. An empty group fails both ways.
    if (!crossing) {
        return kxCadObject::InBox(box, false, view);
    }
    for (kxCadObject* member : m_members) {
        if (member->InBox(box, true, view)) {
            return true;
        }
    }
    return false;
}

bool kxCadObjectGroup::AppendContours(vdContourGroup& group, double tolerance, bool* allCarryFlag32)
{
    bool any = false;
    for (kxCadObject* member : m_members) {
        // Every member is asked, even after one has succeeded, because each call adds contours.
        // True therefore means that at least one member contributed, not that all did.
        if (member->AppendContours(group, tolerance, allCarryFlag32)) {
            any = true;
        }
    }
    return any;
}

// Searches depth first: a member is compared before its own children. The group's own GUID is not
// compared, and the object found stays owned by its group.
kxCadObject* kxCadObjectGroup::FindChild(const GUID& id)
{
    for (kxCadObject* member : m_members) {
        if (member->GetId() == id) {
            return member;
        }
        if (kxCadObject* found = member->FindChild(id)) {
            return found;
        }
    }
    return nullptr;
}

// Answers from the members, not from the group's own bit; an empty group gives true.
// AppendContours reaches the members directly, so there each one's own answer counts.
bool kxCadObjectGroup::GetFlag32() const
{
    for (const kxCadObject* member : m_members) {
        if (!member->GetFlag32()) {
            return false;
        }
    }
    return true;
}

void kxCadObjectGroup::SetFlag32(bool on)
{
    // The group's own bit is set too, so its stored flag word agrees with the members.
    kxCadObject::SetFlag32(on);
    for (kxCadObject* member : m_members) {
        member->SetFlag32(on);
    }
}

bool kxCadObjectGroup::GetFlag64() const
{
    for (const kxCadObject* member : m_members) {
        if (!member->GetFlag64()) {
            return false;
        }
    }
    return true;
}

const vdSnapPoint* kxCadObjectGroup::FindSnapPoint(const gePoint2& point, double distance, bool nodes,
                                                   bool midPoints, bool arcCentres, bool centroid)
{
    // A group that is empty or holds anything other than contours offers no snap points at all,
    // not even from the contours in it.
    if (!IsAllContours()) {
        return nullptr;
    }
    const vdSnapPoint* best = nullptr;
    double bestDistanceSquared = 0.0;
    for (kxCadObject* member : m_members) {
        const vdSnapPoint* snap = member->FindSnapPoint(point, distance, nodes, midPoints, arcCentres, centroid);
        if (snap == nullptr) {
            continue;
        }
        const double dx = snap->x - point.x;
        const double dy = snap->y - point.y;
        const double distanceSquared = dx * dx + dy * dy;
        // Squared distances order the same way as real ones and need no root: offsets (3, 4) and
        // (6, 0) give 25 and 36, so the first wins. On a tie the earlier member is kept.
        if (best == nullptr || distanceSquared < bestDistanceSquared) {
            best = snap;
            bestDistanceSquared = distanceSquared;
        }
    }
    return best;
}

void kxCadObjectGroup::ComputeBounds()
{
    m_bounds.Reset();
    for (kxCadObject* member : m_members) {
        // GetBounds fills each member's cache on demand, so nested groups are computed from the
        // inside out.
        m_bounds.Extend(member->GetBounds());
    }
}

void kxCadObjectGroup::Serialize(Archive& archive)
{
    // The base record comes first in both directions; the group's own version and member count
    // follow it.
    kxCadObject::Serialize(archive);
    if (archive.IsStoring()) {
        archive << int32_t(1) << static_cast<int32_t>(m_members.size());
        for (const kxCadObject* member : m_members) {
            archive.WriteObject(member);
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    if (version != 1) {
        throwWrongVersion("kxCadObjectGroup::Serialize");
    }
    // Reading replaces the old members, and only once the version has been accepted.
    deleteMembers();
    int32_t count = 0;
    archive >> count;
    // Checked before the cast below, which would turn a negative count into a huge one.
    if (count < 0) {
        throw ArchiveError("kxCadObjectGroup: negative member count");
    }
    // Asks for two bytes per member before the loop, so a count of 1000 needs 2000. Widening to 64
    // bits before doubling keeps a large count from overflowing.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<kxCadObject> member(archive.ReadOwnedObjectAs<kxCadObject>());
        // Null references are skipped, so the group may end up with fewer members than the stored
        // count.
        if (member) {
            AddObject(member.release());
        }
    }
}
