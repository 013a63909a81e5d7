#pragma once
// The CAD engine: drawings of layers (name, colour, visible, locked) holding
// typed entities, reached by 32-bit handles (0 means none), as the importer,
// the exporter and the path-data builders call it. DXF files are read and
// written through platform/dxf_drawing.h; R2000 DWG files are read from
// their own records (platform/dwg_drawing.h). It implements veCadEngineAccess, so the
// composition root installs one kxCadEngine for that service.
//
// Entities: polylines (type 3) with vertices and bulges, lines among them;
// circles, arcs and flattened ellipses and splines (type 4: arc kinds 1
// circle, 2 arc, 3 path). Nothing here makes custom entities (type 77).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cad_engine_access.h"
#include "core/contour_data.h"
#include "platform/dxf_drawing.h"

class kxImportProgress;

class kxCadEngine : public veCadEngineAccess {
public:
    kxCadEngine();
    ~kxCadEngine() override;
    kxCadEngine(const kxCadEngine&) = delete;
    kxCadEngine& operator=(const kxCadEngine&) = delete;

    // Set-up calls of the start-up. Their numbers are ours to read: only the
    // message title, the DXF version and the code-page answer are kept.
    void CadSetString(int id, const std::string& text);
    void CadSetParam(int id, int value);
    void CadAccelSetDefault() {}
    void CadSetMsgTitle(const std::string& title) { m_messageTitle = title; }
    void CadSetCharQuality(int) {}
    void CadSetSelShiftAdd(int) {}
    void CadSetUseGrips(int) {}
    void CadSetUnselAfterEdit(int) {}
    void CadShowEmptyRect(int) {}
    // The callback answers through CadSetReturnInt; it is asked before each
    // file is read (code page 1: texts that are not UTF-8 are Windows-1252).
    void CadOnEventSelCodepage(std::function<void()> callback) { m_codepageCallback = std::move(callback); }
    void CadSetReturnInt(int value) { m_returnInt = value; }
    // The DXF version files are saved in: kDxfVersionR2000 writes R2000
    // LWPOLYLINE files, any other code R12. A setting of the engine as a
    // whole, kept until changed.
    static constexpr int kDxfVersionR2000 = 3;
    void CadSetDxfVersion(int version) { m_dxfVersion = version; }
    void CadSetFileFilter(int) {}
    void CadMenuClear(int) {}

    const std::string& MessageTitle() const { return m_messageTitle; }
    int DxfVersion() const { return m_dxfVersion; }
    int Codepage() const { return m_codepage; }

    // Drawings.
    veCadHandle CadCreate();
    void CadDelete(veCadHandle drawing);
    // Reads a DXF or DWG file (by its extension) into the drawing; non-zero
    // on success. A failure leaves the drawing empty; LastError says why.
    int CadFileOpen(veCadHandle drawing, int flags, const std::filesystem::path& path);
    // The old design files' drawing image is a closed format: always 0.
    int CadFileOpenMem(veCadHandle drawing, int flags, const std::vector<uint8_t>& bytes);
    void CadFileNew(veCadHandle drawing, int flags);
    // Writes the drawing's polylines to a DXF file; non-zero on success.
    int CadFileSaveAs(veCadHandle drawing, int flags, const std::filesystem::path& path);
    const std::string& LastError() const { return m_lastError; }
    // While set, CadFileOpen reads on a worker thread and reports the first
    // half of the import to it from the calling thread, which Cancel stops.
    void SetProgress(kxImportProgress* progress) { m_progress = progress; }
    // The last CadFileOpen failed because Cancel was pressed.
    bool WasCancelled() const { return m_cancelled; }
    // How long a file import runs before its bar shows (zero: at once).
    void SetProgressDelay(std::chrono::milliseconds delay) { m_progressDelay = delay; }
    std::chrono::milliseconds ProgressDelay() const { return m_progressDelay; }
    // The number of entities of the drawing, over all its layers.
    size_t EntityCount(veCadHandle drawing) const;
    // What the file showed that the drawing does not hold (texts, hatches,
    // ...), by kind; empty for no drawing.
    const ImportReport& SkippedObjects(veCadHandle drawing) const;
    // Gives back the entities of the entity's layer up to and including it,
    // for a reader that takes each once, in order, and never returns: their
    // handles find nothing afterwards, the walk to the next entity still
    // works. A drawing of millions is then never held twice over, once as
    // entities and once as the design's objects.
    void ReleaseEntitiesThrough(veCadHandle entity);
    // How far curves read from files (ellipses, splines) may stray from the
    // true ones, in the drawing's units; kept until changed.
    void SetCurveTolerance(double tolerance) { m_curveTolerance = tolerance; }
    double CurveTolerance() const { return m_curveTolerance; }

    // Layers.
    veCadHandle CadGetFirstLayer(veCadHandle drawing);
    veCadHandle CadGetNextLayer(veCadHandle drawing, veCadHandle layer);
    // The layer's name, or empty for no layer; answers non-zero when found.
    int CadLayerGetName(veCadHandle layer, std::string& name);
    // An index into the engine's colour table, for CadGetColor.
    int CadLayerGetColor(veCadHandle layer);
    // A COLORREF (red in the low byte).
    uint32_t CadGetColor(int index);
    int CadLayerGetVisible(veCadHandle layer);
    int CadLayerGetLock(veCadHandle layer);
    veCadHandle CadLayerGetFirstEntity(veCadHandle layer);
    veCadHandle CadLayerGetNextEntity(veCadHandle layer, veCadHandle entity);

    // Entities.
    // Curves (ellipses, splines) answer as kind 4 with arc kind 3: their
    // vertex paths are a flattening; CurveGetPath gives them exactly.
    int CadEntityGetType(veCadHandle entity);
    // The entity's line and Bezier spans as path data; null for an entity
    // that is no curve.
    std::unique_ptr<veContourData> CurveGetPath(veCadHandle entity) const;
    int CadEntityGetID(veCadHandle entity);
    int CadCustomGetType(veCadHandle) { return 0; }
    int CadCustomGetSize(veCadHandle) { return 0; }
    int CadCustomGetData(veCadHandle, void*) { return 0; }

    // Building polylines for an export: vertices gather until CadAddPolyline
    // puts them into the drawing's first layer (made as "0" when it has none).
    void CadClearVertices();
    void CadAddVertex2(double x, double y, double z, double bulge, int, int);
    int CadAddPolyline(veCadHandle drawing, int closed, int);

    // veCadEngineAccess.
    int PlineGetFit(veCadHandle entity) override;
    int PlineGetNumVers(veCadHandle entity) override;
    int PlineGetClosed(veCadHandle entity) override;
    void PlineGetVer(veCadHandle entity, int index, double& x, double& y, double& z) override;
    double PlineGetPrm(veCadHandle entity, int index) override;
    int ArcGetType(veCadHandle entity) override;
    void ArcGetCenter(veCadHandle entity, double& x, double& y, double& z) override;
    double ArcGetRadius(veCadHandle entity) override;
    void ArcGetStartPt(veCadHandle entity, double& x, double& y, double& z) override;
    void ArcGetMidPt(veCadHandle entity, double& x, double& y, double& z) override;
    void ArcGetEndPt(veCadHandle entity, double& x, double& y, double& z) override;
    int EntityGetNumPaths(veCadHandle entity) override;
    int EntityGetPathSize(veCadHandle entity, int path) override;
    void EntityGetVer(veCadHandle entity, int vertexIndex, double& x, double& y) override;
    // Angle in degrees, anticlockwise; a non-zero flag takes it in radians.
    void RotatePoint(double& x, double& y, double z, double centreX, double centreY, double centreZ, double angle,
                     int flag) override;
    // Scales about the base point by the x and y factors.
    void ScalePoint(double& x, double& y, double z, double baseX, double baseY, double baseZ, double factorX,
                    double factorY, double factorZ) override;
    // Flag 0: across the vertical line x = value1; 1: across the horizontal
    // line y = value2; 2: through the point (value1, value2).
    void MirrorPoint(double& x, double& y, double z, double value1, double value2, int flag) override;

private:
    struct Drawing;
    struct LayerRef {
        Drawing* drawing;
        size_t layer;
    };
    // Entities of one layer whose handles follow one another: the run's
    // k-th handle after its first is the entity of index entity + k.
    struct EntityRun {
        Drawing* drawing;
        size_t layer;
        size_t entity;
        size_t count;
    };

    Drawing* drawingOf(veCadHandle handle) const;
    const LayerRef* layerOf(veCadHandle handle) const;
    const DxfLayer* layerData(veCadHandle handle) const;
    const DxfEntity* entityOf(veCadHandle handle) const;
    // The run holding the entity handle and the entity's index in its layer.
    const EntityRun* runOf(veCadHandle handle, size_t& index) const;
    // The handle of a layer's entity of that index, 0 for none.
    veCadHandle entityHandle(const Drawing* drawing, size_t layer, size_t index) const;
    void forget(Drawing& drawing);
    void index(Drawing& drawing);
    veCadHandle nextHandle();
    // The flattening of a curve entity (one kept at a time: paths are read
    // one entity after another).
    const std::vector<DxfPathPoint>* curvePoints(veCadHandle entity);
    // Reads a drawing into data; while a progress is set, on a worker thread
    // (see SetProgress).
    using DrawingReader = std::function<bool(DxfDrawing& data, std::string* error, DxfReadWatch* watch)>;
    bool readWatched(DxfDrawing& data, const DrawingReader& reader);

    std::map<veCadHandle, std::unique_ptr<Drawing>> m_drawings;
    std::map<veCadHandle, LayerRef> m_layers;
    std::map<veCadHandle, EntityRun> m_entityRuns;  // by the run's first handle
    size_t m_releasedSinceTrim = 0;
    veCadHandle m_lastHandle = 0;
    std::vector<DxfVertex> m_vertices;
    std::vector<uint32_t> m_colours;  // true colours beyond the 255 indexed ones
    std::string m_messageTitle;
    std::string m_lastError;
    std::function<void()> m_codepageCallback;
    int m_returnInt = 0;
    int m_codepage = 1;
    int m_dxfVersion = 5;
    double m_curveTolerance = kDxfDefaultTolerance;
    veCadHandle m_flattenedEntity = 0;
    std::vector<DxfPathPoint> m_flattened;
    kxImportProgress* m_progress = nullptr;
    std::chrono::milliseconds m_progressDelay{300};
    bool m_cancelled = false;
};
