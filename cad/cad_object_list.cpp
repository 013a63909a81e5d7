/*
 * Keeps drawing objects in order as raw pointers, either owned or merely referred to. Everything
 * that enters passes through adopt and what is taken out singly passes through release, so in an
 * owning list an object's m_owningList points back to the list that holds it. Both also advance
 * the revision that users of cached results compare. Removing an object hands it back alive, while
 * RemoveAll, also run by the destructor and by reading, deletes the objects of an owning list.
 */
#include "cad/cad_object_list.h"

#include <memory>

#include "cad/cad_object.h"
#include "platform/archive.h"

BRANTOL_IMPLEMENT_PERSISTENT(kxCadObjectList, PersistentObject, 1)

kxCadObjectList kxCadObjectList::CopyOf(const kxCadObjectList& other)
{
    // Non-owning, so destroying the copy leaves the objects alone. The copy must not be used to
    // reach objects after their real owner has deleted them.
    kxCadObjectList copy(false);
    copy.m_objects = other.m_objects;
    return copy;
}

kxCadObjectList::kxCadObjectList(kxCadObjectList&& other) noexcept
    : m_objects(std::move(other.m_objects)), m_owning(other.m_owning)
{
    // A moved-from list is only guaranteed to be valid, not empty. Clearing it makes sure that its
    // destructor has no objects left to delete.
    other.m_objects.clear();
    ++other.m_revision;
    if (m_owning) {
        for (kxCadObject* object : m_objects) {
            // The back pointers still name the old list and have to follow the move; an object
            // that reports to some other list is left alone.
            if (object->m_owningList == &other) {
                object->m_owningList = this;
            }
        }
    }
}

namespace {

// A list emptied of this many objects hands the block pool's emptied slabs
// back (a few megabytes at least; seldom enough to cost nothing).
constexpr size_t kManyObjects = size_t{1} << 16;

}  // namespace

kxCadObjectList::~kxCadObjectList() { RemoveAll(); }

// Only an owning list touches its objects here: a list that only refers to
// objects may hold some that were deleted since.
void kxCadObjectList::adopt(kxCadObject* object)
{
    ++m_revision;
    if (m_owning && object != nullptr) {
        object->m_owningList = this;
    }
}

void kxCadObjectList::release(kxCadObject* object)
{
    ++m_revision;
    // An object that another list has adopted in the meantime keeps its link to that list.
    if (m_owning && object != nullptr && object->m_owningList == this) {
        object->m_owningList = nullptr;
    }
}

void kxCadObjectList::SetOwning(bool owning)
{
    if (owning == m_owning) {
        return;
    }
    // adopt and release act on objects only while m_owning is true, so the flag is set before
    // adopting here and cleared after releasing below.
    if (owning) {
        m_owning = true;
        for (kxCadObject* object : m_objects) {
            adopt(object);
        }
        return;
    }
    for (kxCadObject* object : m_objects) {
        release(object);
    }
    m_owning = false;
}

void kxCadObjectList::RemoveAll()
{
    // Taken now because the size is zero once the list is cleared. The threshold is 65536 objects.
    const bool many = m_objects.size() >= kManyObjects;
    if (m_owning) {
        for (kxCadObject* object : m_objects) {
            delete object;
        }
    }
    m_objects.clear();
    ++m_revision;
    // The objects, their contours and spans and these nodes live in the
    // block pool, which keeps emptied slabs for reuse: after a drawing's
    // worth, their pages go back to the system.
    if (many) {
        vdBlockPool::ReleaseEmptySlabs();
    }
}

// A linear search that compares addresses and never looks into an object, so even a pointer to a
// deleted object may be asked for.
kxObjectPosition kxCadObjectList::Find(const kxCadObject* object)
{
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if (*it == object) {
            return it;
        }
    }
    return m_objects.end();
}

bool kxCadObjectList::AddHead(kxCadObject* object)
{
    m_objects.push_front(object);
    adopt(object);
    return true;
}

bool kxCadObjectList::AddTail(kxCadObject* object)
{
    m_objects.push_back(object);
    adopt(object);
    return true;
}

// Works through the virtual AddTail and RemoveAt, so overrides see each object. Without remove
// both lists hold the same pointers, so at most one of them may be owning.
bool kxCadObjectList::AddList(kxCadObjectList& other, bool remove)
{
    for (auto it = other.m_objects.begin(); it != other.m_objects.end();) {
        // The iterator steps on before RemoveAt erases the current node, which would invalidate
        // it.
        auto current = it++;
        kxCadObject* object = *current;
        if (remove) {
            other.RemoveAt(current);
        }
        if (!AddTail(object)) {
            return false;
        }
    }
    return true;
}

bool kxCadObjectList::CanTransformAll(int kinds) const
{
    for (const kxCadObject* object : m_objects) {
        if (!object->CanTransform(kinds)) {
            return false;
        }
    }
    return true;
}

void kxCadObjectList::TransformAll(const geMatrix3& matrix)
{
    for (kxCadObject* object : m_objects) {
        object->Transform(matrix);
    }
}

kxCadObject* kxCadObjectList::RemoveHead()
{
    if (m_objects.empty()) {
        return nullptr;
    }
    kxCadObject* object = m_objects.front();
    m_objects.pop_front();
    release(object);
    return object;
}

kxCadObject* kxCadObjectList::RemoveTail()
{
    if (m_objects.empty()) {
        return nullptr;
    }
    kxCadObject* object = m_objects.back();
    m_objects.pop_back();
    release(object);
    return object;
}

// The position must come from this list. The pointer is read before erase destroys the node.
void kxCadObjectList::RemoveAt(kxObjectPosition position)
{
    if (position != m_objects.end()) {
        kxCadObject* object = *position;
        m_objects.erase(position);
        release(object);
    }
}

void kxCadObjectList::NewIdsForAll()
{
    for (kxCadObject* object : m_objects) {
        object->NewId();
    }
}

void kxCadObjectList::Serialize(Archive& archive)
{
    if (archive.IsStoring()) {
        archive << int32_t(1) << m_owning << static_cast<int32_t>(m_objects.size());
        for (const kxCadObject* object : m_objects) {
            archive.WriteObject(object);
        }
        return;
    }
    int32_t version = 0;
    archive >> version;
    // Checked before the list is touched, so its contents survive a wrong version.
    if (version != 1) {
        throwWrongVersion("kxCadObjectList::Serialize");
    }
    bool owning = true;
    archive >> owning;
    // Whatever the byte said, what was read belongs to this list.
    RemoveAll();
    // Must follow RemoveAll: turning a non-owning list into an owning one first would delete
    // objects that it only refers to.
    SetOwning(true);
    int32_t count = 0;
    archive >> count;
    if (count < 0) {
        throw ArchiveError("kxCadObjectList: negative object count");
    }
    // Asks for two bytes per object up front, 2000 bytes for a count of 1000, so that a damaged
    // count is met before the loop starts. The cast to 64 bits keeps the product from overflowing.
    archive.RequireAvailable(static_cast<uint64_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<kxCadObject> object(archive.ReadOwnedObjectAs<kxCadObject>());
        // Null references are skipped, so the list can end up shorter than the stored count.
        if (object) {
            AddTail(object.release());
        }
    }
}
