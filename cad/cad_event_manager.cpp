/*
 * Keeps a linked registry of custom entity types and four listener lists, and routes each engine
 * callback to them. An entity question goes from the engine's type number through FindEntity to a
 * registered object, which is attached to the entity in question and then does the work. One
 * registered object serves all the entities of its type, so the attaching in attached must come
 * before each question that depends on a particular entity. The Add functions share addListener,
 * and the On functions walk the lists in order. Clear, also run by the destructor, gives up the
 * registry and the lists together.
 */
#include "cad/cad_event_manager.h"

#include <algorithm>

#include "cad/cad_engine.h"

namespace {
// A std::string is built from this for each unregistered type, so the caller gets a copy it may
// keep.
constexpr const char* kUnknownEntityName = "UNKNOWN CUSTOM ENTITY";
}

// The function-local static is built at the first call, and its destructor, and so Clear, runs at
// normal process exit. Registered entities must therefore still be deletable at that time.
veCadEventManager& veCadEventManager::Instance()
{
    static veCadEventManager manager;
    return manager;
}

veCadEventManager::~veCadEventManager() { Clear(); }

// The flag is set last, so it stays unset if an engine call throws. The other methods here do not
// test it: registering and listening work before this call too.
void veCadEventManager::Initialise(kxCadEngine& engine)
{
    engine.CadSetParam(3, 0);
    engine.CadSetParam(32, 1);
    engine.CadAccelSetDefault();
    m_initialised = true;
}

// Takes ownership through the unique_ptr. The plain pointer given back is for use only and dies
// with Clear. A null entity leaves the registry as it was.
veCustomEntity* veCadEventManager::RegisterEntity(std::unique_ptr<veCustomEntity> entity)
{
    if (!entity)
        return nullptr;
    veCustomEntity* registered = entity.release();
    // Link the old head before replacing it, or the rest of the chain would be lost. With A
    // registered and then B, the chain is B, A, so a later entity of the same type number hides
    // the earlier one from FindEntity.
    registered->next = m_registry;
    m_registry = registered;
    return registered;
}

veCustomEntity* veCadEventManager::FindEntity(int typeId) const
{
    for (veCustomEntity* entity = m_registry; entity != nullptr; entity = entity->next) {
        if (entity->GetTypeId() == typeId)
            return entity;
    }
    return nullptr;
}

// Callback and context together identify a record, so one function may listen several times with
// different contexts. The context is kept as a bare pointer and must outlive its record. There is
// no call to remove a single record; Clear drops them all.
template <typename Callback>
bool veCadEventManager::addListener(std::vector<Node<Callback>>& list, Callback callback, void* context, bool atTail)
{
    const bool known = std::any_of(list.begin(), list.end(), [&](const Node<Callback>& node) {
        return node.callback == callback && node.context == context;
    });
    if (known || callback == nullptr)
        return false;
    // Position decides who may stop whom. With A, B in m_paint, adding C with atTail false gives
    // C, A, B, and a false from C then keeps the event from A and B.
    list.insert(atTail ? list.end() : list.begin(), Node<Callback>{callback, context});
    return true;
}

bool veCadEventManager::AddMouseMoveListener(MouseMoveCallback callback, void* context, bool atTail)
{
    return addListener(m_mouseMove, callback, context, atTail);
}

bool veCadEventManager::AddPaintListener(PaintCallback callback, void* context, bool atTail)
{
    return addListener(m_paint, callback, context, atTail);
}

bool veCadEventManager::AddEntSelectListener(EntSelectCallback callback, void* context, bool atTail)
{
    return addListener(m_entSelect, callback, context, atTail);
}

bool veCadEventManager::AddEntChangeListener(EntChangeCallback callback, void* context, bool atTail)
{
    return addListener(m_entChange, callback, context, atTail);
}

// A callback must not add to m_mouseMove or call Clear while this loop runs, since either would
// invalidate the vector's iterators. The same holds for the other three lists. An empty list gives
// true.
bool veCadEventManager::OnMouseMoveListeners(veCadHandle drawing, int flags, int value, int windowX, int windowY,
                                             double x, double y, double z) const
{
    for (const auto& node : m_mouseMove) {
        if (!node.callback(node.context, drawing, flags, value, windowX, windowY, x, y, z))
            return false;
    }
    return true;
}

bool veCadEventManager::OnPaintListeners(veCadHandle drawing) const
{
    for (const auto& node : m_paint) {
        if (!node.callback(node.context, drawing))
            return false;
    }
    return true;
}

// Callbacks return nothing here, so no listener can keep the report from the ones after it.
void veCadEventManager::OnEntSelect(veCadHandle drawing, veCadHandle entity, int select) const
{
    for (const auto& node : m_entSelect)
        node.callback(node.context, drawing, entity, select);
}

void veCadEventManager::OnEntChange(veCadHandle drawing, veCadHandle entity, int change) const
{
    for (const auto& node : m_entChange)
        node.callback(node.context, drawing, entity, change);
}

// Attach gets the engine, drawing and entity anew on each call, because the registered object may
// last have been attached to another entity of its type. Null tells the caller to use its answer
// for unknown types.
veCustomEntity* veCadEventManager::attached(veCustomEntityEngine& engine, veCadHandle drawing,
                                            veCadHandle entity) const
{
    veCustomEntity* registered = FindEntity(engine.CadCustomGetType(entity));
    if (registered != nullptr)
        registered->Attach(engine, drawing, entity);
    return registered;
}

std::string veCadEventManager::EntityName(veCustomEntityEngine& engine, veCadHandle entity) const
{
    // The name is asked without Attach, so GetName has to answer from the type alone and not from
    // a particular entity.
    const veCustomEntity* registered = FindEntity(engine.CadCustomGetType(entity));
    return registered != nullptr ? registered->GetName() : kUnknownEntityName;
}

void veCadEventManager::EntityProps(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity))
        registered->GetProps();
}

// The index goes to the registered type unchecked, so PutProp has to deal with one out of range.
// No OnChanged follows here, unlike after the transforms.
void veCadEventManager::EntityPutProp(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                      int index, const std::string& text) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity))
        registered->PutProp(index, text);
}

void veCadEventManager::EntityExtents(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                      double& minX, double& minY, double& minZ, double& maxX, double& maxY,
                                      double& maxZ) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->GetExtents(minX, minY, minZ, maxX, maxY, maxZ);
        return;
    }
    // All six outputs are set for an unknown type, giving a box from (0, 0, 0) to (1, 1, 1) with a
    // size the caller can work with.
    minX = minY = minZ = 0.0;
    maxX = maxY = maxZ = 1.0;
}

int veCadEventManager::EntityNumGrips(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const
{
    veCustomEntity* registered = attached(engine, drawing, entity);
    return registered != nullptr ? registered->NumGrips() : 0;
}

void veCadEventManager::EntityGrip(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, int index,
                                   double& x, double& y, double& z) const
{
    // Set before the lookup, so an unknown type reports the origin and the caller never reads
    // unset values.
    x = y = z = 0.0;
    if (veCustomEntity* registered = attached(engine, drawing, entity))
        registered->GetGrip(index, x, y, z);
}

// Here, as in the four transforms below, OnChanged follows the change on the same attached object,
// so it sees the new geometry. For an unknown type neither call is made.
void veCadEventManager::EntityMoveGrip(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                       int index, double dx, double dy, double dz) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->MoveGrip(index, dx, dy, dz);
        registered->OnChanged();
    }
}

void veCadEventManager::EntityMove(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double dx,
                                   double dy, double dz) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->Move(dx, dy, dz);
        registered->OnChanged();
    }
}

// The angle and flag are passed on untouched; their meaning is settled by the registered type's
// Rotate.
void veCadEventManager::EntityRotate(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                     double centreX, double centreY, double centreZ, double angle, int flag) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->Rotate(centreX, centreY, centreZ, angle, flag);
        registered->OnChanged();
    }
}

void veCadEventManager::EntityScale(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                    double baseX, double baseY, double baseZ, double factorX, double factorY,
                                    double factorZ) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->Scale(baseX, baseY, baseZ, factorX, factorY, factorZ);
        registered->OnChanged();
    }
}

void veCadEventManager::EntityMirror(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity,
                                     double value1, double value2, int flag) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity)) {
        registered->Mirror(value1, value2, flag);
        registered->OnChanged();
    }
}

void veCadEventManager::EntityDisplay(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const
{
    if (veCustomEntity* registered = attached(engine, drawing, entity))
        registered->Display();
}

void veCadEventManager::Clear()
{
    m_mouseMove.clear();
    m_paint.clear();
    m_entSelect.clear();
    m_entChange.clear();
    while (m_registry != nullptr) {
        veCustomEntity* entity = m_registry;
        // Step to the next entity before deleting this one, as the link lives inside the object
        // being deleted. The loop ends with m_registry null, so a second Clear does nothing and
        // the manager can be filled again.
        m_registry = entity->next;
        delete entity;
    }
    m_initialised = false;
}
