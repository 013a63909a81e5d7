#pragma once
// Drawings of the CAD engine (DXF, DWG) into a design: engine layers become
// layers of the design (matched by name, else made), engine entities become
// contour objects on the active layer, optionally joined end to end. A user
// import is one undo step that also selects what it added.
//
// Joining only ever extends an object this import made, so an object that
// was in the design before the import is never changed by it.

#include <chrono>
#include <string>
#include <unordered_map>

#include "core/cad_engine_access.h"
#include "platform/import_report.h"

struct geBox2;
class kxCadEngine;
class kxCadLayer;
class kxCadObject;
class kxDrawingDocument;
class kxImportProgress;
class veContourData;
class veEntityGroup;

class kxCadDrawingImporter {
public:
    kxCadDrawingImporter(kxDrawingDocument& document, kxCadEngine& engine);

    // Reads a DXF or DWG file into the design. The box (when given) is
    // emptied, then receives the bounds of what was added or grown. With
    // undo the import is one undo step and its objects are selected. A file
    // the engine cannot read shows "Failed to open drawing" with the
    // engine's reason and gives false. Afterwards one message says what was
    // not imported (ShowImportReport); an import that added nothing says so
    // and gives false. An import that runs past a moment shows a status-bar
    // bar with Cancel (the file is read on a worker thread meanwhile);
    // Cancel gives false with no message. Cancelled while the file is read,
    // the design is untouched; while it is converted, the objects the
    // import had added are taken out again (layers it made stay, empty,
    // with their undo states).
    bool ImportCadEngineFile(const std::string& path, geBox2* box, bool undo, bool join);
    // Converts every layer and entity of an engine drawing and adds the
    // drawing's skipped objects to Report(). False only when a layer could
    // not be made.
    bool ImportCadDrawing(veCadHandle drawing, geBox2* box, bool undo, bool join);
    // One entity as one or more paths; false when it gave none.
    bool ImportCadEntity(veCadHandle entity, veCadHandle drawing, geBox2* box, veEntityGroup* group, bool select,
                         bool join);
    // One path onto the engine layer's own layer (the active layer outside a
    // drawing's conversion): appended to the layer's last object when that is
    // this import's, neither is closed and the path carries on from its end
    // (not straight back), else as a new object. False for a path that gives
    // no contour or a single point.
    bool ImportCadPath(const veContourData* path, int entityId, veCadHandle customEntity, geBox2* box,
                       veEntityGroup* group, bool select, bool join);

    // The contour tolerance: 0.001 in millimetres, 0.00004 in inches (the
    // job's units).
    static double ContourTolerance();

    // What the last import left out, by kind, and how many paths it took
    // in (added as objects or joined onto them).
    const ImportReport& Report() const { return m_report; }
    int ImportedPathCount() const { return m_importedPaths; }
    // The last import stopped because Cancel was pressed.
    bool WasCancelled() const { return m_cancelled; }
    // How long a file import runs before its bar shows; the engine's
    // (kxCadEngine::ProgressDelay) unless set.
    void SetProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }

private:
    kxDrawingDocument& m_document;
    kxCadEngine& m_engine;
    // The object this import made last on each layer: the one a path may join.
    std::unordered_map<const kxCadLayer*, kxCadObject*> m_lastMade;
    // Where the current engine layer's objects go.
    kxCadLayer* m_targetLayer = nullptr;
    ImportReport m_report;
    int m_importedPaths = 0;
    // The bar of a file import (none for a drawing converted on its own).
    kxImportProgress* m_progress = nullptr;
    // The objects this import added to each layer, at the layer's end.
    std::unordered_map<kxCadLayer*, size_t> m_added;
    bool m_cancelled = false;
    // A file import's own drawing: each entity is given back to the engine
    // once converted.
    bool m_releaseConverted = false;
    std::chrono::milliseconds m_progressDelay;

    void takeOutAdded();
};
