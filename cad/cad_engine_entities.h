#pragma once
// Drawings of the CAD engine (DXF, DWG) into a design: engine layers become
// layers of the design (matched by name, else made), engine entities become
// contour objects on the active layer, optionally joined end to end. A user
// import is one undo step that also selects what it added.
//
// Joining only ever extends an object this import made, so an object that
// was in the design before the import is never changed by it.

#include <set>
#include <string>

#include "core/cad_engine_access.h"

struct geBox2;
class kxCadEngine;
class kxCadObject;
class kxDrawingDocument;
class veContourData;
class veEntityGroup;

class kxCadDrawingImporter {
public:
    kxCadDrawingImporter(kxDrawingDocument& document, kxCadEngine& engine) : m_document(document), m_engine(engine) {}

    // Reads a DXF or DWG file into the design. The box (when given) is
    // emptied, then receives the bounds of what was added or grown. With
    // undo the import is one undo step and its objects are selected. A file
    // the engine cannot read shows "Failed to open drawing" and gives false.
    bool ImportCadEngineFile(const std::string& path, geBox2* box, bool undo, bool join);
    // Converts every layer and entity of an engine drawing. False only when
    // a layer could not be made.
    bool ImportCadDrawing(veCadHandle drawing, geBox2* box, bool undo, bool join);
    // One entity as one or more paths; false when it gave none.
    bool ImportCadEntity(veCadHandle entity, veCadHandle drawing, geBox2* box, veEntityGroup* group, bool select,
                         bool join);
    // One path onto the active layer: appended to the layer's last object
    // when that is this import's and the path carries on from its end (not
    // straight back), else as a new object. False for a path that gives no
    // contour or a single point.
    bool ImportCadPath(const veContourData* path, int entityId, veCadHandle customEntity, geBox2* box,
                       veEntityGroup* group, bool select, bool join);

    // The contour tolerance: 0.001 in millimetres, 0.00004 in inches (the
    // job's units).
    static double ContourTolerance();

private:
    kxDrawingDocument& m_document;
    kxCadEngine& m_engine;
    std::set<const kxCadObject*> m_made;
};
