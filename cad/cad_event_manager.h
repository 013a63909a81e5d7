#pragma once
// The one process-wide holder of what the CAD engine's callbacks need: the
// registry of the program's custom entity types (cad/cad_custom_entity.h)
// and the listener lists through which the frame and the application follow
// the engine's mouse, paint, selection and change events.
//
// The custom-entity questions (name, properties, extents, grips, the
// transforms, drawing) are answered here for any engine that asks them. Our
// engine (cad/cad_engine.h) reads drawings without a window, so it raises
// no window events and has no command line: the listeners are kept, the
// window events' own handling is not part of this program.

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_custom_entity.h"

class kxCadEngine;

class veCadEventManager {
public:
    // Window event callbacks: the caller's context first; false stops the
    // listeners after it.
    using MouseMoveCallback = bool (*)(void* context, veCadHandle drawing, int flags, int value, int windowX,
                                       int windowY, double x, double y, double z);
    using PaintCallback = bool (*)(void* context, veCadHandle drawing);
    // Selection and change reports: every listener is told.
    using EntSelectCallback = void (*)(void* context, veCadHandle drawing, veCadHandle entity, int select);
    using EntChangeCallback = void (*)(void* context, veCadHandle drawing, veCadHandle entity, int change);

    // The one manager of the process, empty until start-up fills it.
    static veCadEventManager& Instance();

    veCadEventManager() = default;
    ~veCadEventManager();
    veCadEventManager(const veCadEventManager&) = delete;
    veCadEventManager& operator=(const veCadEventManager&) = delete;

    // Configures the engine as the callbacks need it (parameters 3 and 32,
    // the default accelerators) and marks the manager initialised.
    void Initialise(kxCadEngine& engine);
    bool IsInitialised() const { return m_initialised; }

    // Puts the entity at the head of the registry (owned from here on);
    // gives it back.
    veCustomEntity* RegisterEntity(std::unique_ptr<veCustomEntity> entity);
    // The newest registered entity of the type, or null.
    veCustomEntity* FindEntity(int typeId) const;
    // The registry, newest first.
    veCustomEntity* FirstEntity() const { return m_registry; }

    // False when the list holds the callback with that context already;
    // otherwise the record goes at the tail (atTail) or the head; true.
    bool AddMouseMoveListener(MouseMoveCallback callback, void* context, bool atTail);
    bool AddPaintListener(PaintCallback callback, void* context, bool atTail);
    bool AddEntSelectListener(EntSelectCallback callback, void* context, bool atTail);
    bool AddEntChangeListener(EntChangeCallback callback, void* context, bool atTail);

    // The listeners in order; the window events stop at the first false and
    // give it.
    bool OnMouseMoveListeners(veCadHandle drawing, int flags, int value, int windowX, int windowY, double x,
                              double y, double z) const;
    bool OnPaintListeners(veCadHandle drawing) const;
    void OnEntSelect(veCadHandle drawing, veCadHandle entity, int select) const;
    void OnEntChange(veCadHandle drawing, veCadHandle entity, int change) const;

    // The custom-entity questions for an engine custom entity, answered by
    // its registered type after attaching it. An unregistered type is
    // named "UNKNOWN CUSTOM ENTITY", spans the unit box and has no grips;
    // the transforms then change nothing. A transform ends with OnChanged.
    std::string EntityName(veCustomEntityEngine& engine, veCadHandle entity) const;
    void EntityProps(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const;
    void EntityPutProp(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, int index,
                       const std::string& text) const;
    void EntityExtents(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double& minX,
                       double& minY, double& minZ, double& maxX, double& maxY, double& maxZ) const;
    int EntityNumGrips(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const;
    void EntityGrip(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, int index, double& x,
                    double& y, double& z) const;
    void EntityMoveGrip(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, int index, double dx,
                        double dy, double dz) const;
    void EntityMove(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double dx, double dy,
                    double dz) const;
    void EntityRotate(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double centreX,
                      double centreY, double centreZ, double angle, int flag) const;
    void EntityScale(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double baseX,
                     double baseY, double baseZ, double factorX, double factorY, double factorZ) const;
    void EntityMirror(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity, double value1,
                      double value2, int flag) const;
    void EntityDisplay(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const;

    // Empties every list and deletes every registered entity.
    void Clear();

private:
    template <typename Callback>
    struct Node {
        Callback callback;
        void* context;
    };
    template <typename Callback>
    static bool addListener(std::vector<Node<Callback>>& list, Callback callback, void* context, bool atTail);
    // The registered entity of an engine custom entity, attached; or null.
    veCustomEntity* attached(veCustomEntityEngine& engine, veCadHandle drawing, veCadHandle entity) const;

    veCustomEntity* m_registry = nullptr;
    bool m_initialised = false;
    std::vector<Node<MouseMoveCallback>> m_mouseMove;
    std::vector<Node<PaintCallback>> m_paint;
    std::vector<Node<EntSelectCallback>> m_entSelect;
    std::vector<Node<EntChangeCallback>> m_entChange;
};
