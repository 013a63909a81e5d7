#pragma once
// The one open design: its layers and their objects, the selection, the
// undo history, the interactive tools, the guide lines and the snap grid.
// It is what the 2D view and its tools draw and change (kxDrawingDocument),
// what the application opens, saves and closes (AppDocument), and it answers
// the design's own commands (second in the routing chain).
//
// Job-wide state (the material block, the toolpath manager, the simulation
// block) belongs to the application; the document only clears it when it
// goes (BrantolApp::OnDocumentDestroyed).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_forms.h"
#include "app/cad_doc_host.h"
#include "app/command_router.h"
#include "app/document_seam.h"
#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/drawing_document.h"
#include "cad/selection_list.h"
#include "cad/undo_manager.h"
#include "core/box2.h"
#include "core/matrix3.h"
#include "core/parameter_list.h"
#include "machining/toolpath_manager.h"
#include "platform/resource_id.h"

class BrantolCadDoc;
class kxCadEngine;
class kxCadObject;
class kxCadObjectList;
class kxGuideLine;
class kxRasterImage;
struct RuntimeClass;
class kxCadToolpathOutline;
class mcMaterialBlock;
class rlfDrawableRelief;
class rlfRelief;
class vdContourGroup;
class veEntityGroup;

// Which ends of two open vectors a join meets: the first's start (else its
// end) and the second's start (else its end). The nearest of the four pairs;
// among equally near pairs the later of start-start, start-end, end-start,
// end-end.
struct kxJoinEnds {
    bool firstAtStart = false;
    bool secondAtStart = false;
    bool operator==(const kxJoinEnds&) const = default;
};
kxJoinEnds kxChooseJoinEnds(const gePoint2& firstStart, const gePoint2& firstEnd, const gePoint2& secondStart,
                            const gePoint2& secondEnd);

class BrantolCadDoc : public kxDrawingDocument,
                      public AppDocument,
                      public utParameterObject,
                      public mcToolpathMonitor {
public:
    explicit BrantolCadDoc(BrantolCadDocHost host = {});
    ~BrantolCadDoc() override;
    BrantolCadDoc(const BrantolCadDoc&) = delete;
    BrantolCadDoc& operator=(const BrantolCadDoc&) = delete;

    // A new design: "Untitled", the new-file material defaults, the job
    // material form, "Layer 1" and the toolpath-preview layer, then the view
    // is asked to zoom to the workpiece.
    bool OnNewDocument();

    // --- kxDrawingDocument
    kxCadLayerManager& GetLayerManager() override { return m_layers; }
    kxSelectionList& GetSelection() override { return m_selection; }
    std::string GetTitle() const override { return m_title; }
    kxCadToolList& GetToolList() override { return m_tools; }
    // Marks the design modified; false for a null state.
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override;
    void SelectSelectTool(int handleMode, bool sticky) override;
    bool IsSelectToolActive(int* handleMode) override;
    void ClearSelectionAndUpdate() override;
    kxCadImageView* GetFirstView() override;
    kxGuideLineManager* GetGuideManager() override { return m_guides.get(); }
    // --- Guides, grouping, alignment and vector commands (app/vector_commands.cpp)
    // The guide properties dialog, modal.
    void EditGuideProperties(kxGuideLine* guide, kxCadImageView* view) override;
    // Two or more selected objects (bitmaps and previews taken out of the
    // selection first) become one selected group on the active layer.
    bool GroupSelection(kxCadImageView* view) override;
    // Every selected group frees its members (all levels with all) onto the
    // active layer, selected; one "Ungroup Vectors" or "Ungroup All" step.
    bool UngroupSelection(kxCadImageView* view, bool all) override;
    // Kinds 0-2 centre in the material (both, X, Y); 3 centre, 4 left,
    // 5 right, 6 top, 7 bottom, 12 centre horizontally, 13 vertically: the
    // selection but its reference (first or last) moves as one block onto
    // the reference, which never moves. Nothing for fewer than two objects.
    void AlignSelection(int kind, bool referenceFirst);
    // Moves the selection's centre onto the material's in the axes asked;
    // nothing, and no undo step, without a selection or a material.
    void CenterSelectionInMaterial(bool centreX, bool centreY);
    // The two selected open vectors joined at their nearest ends
    // (kxChooseJoinEnds) by a line (0), a smooth curve (1) or by moving the
    // ends (2), on the first one's layer (else the active one), selected, in
    // place of both: one "Join Vectors" step. False, nothing changed, when
    // they cannot be joined or no layer takes the result.
    bool JoinOpenVectors(kxCadImageView* view, int mode) override;
    // The same for closing the one selected open vector: "Close Vector".
    bool CloseOpenVector(kxCadImageView* view, int mode) override;
    // Every selected text block becomes its outlines, one selected contour
    // each, on the active layer: one "Convert to Curves" step.
    bool ConvertTextToCurves(kxCadImageView* view) override;
    // The command: message 374 without selected text.
    void OnConvertTextToCurves();
    // Every selected block of several lines becomes one unselected block per
    // line on the active layer: one step.
    bool BreakTextIntoLines(kxCadImageView* view) override;
    // Lines at spacing and angle (degrees) clipped to the selected closed
    // shapes, as one group on the active layer; false when none result.
    bool CreateRasterFromSelection(double spacing, double angleDeg, double tolerance);
    kxSnapGrid* GetSnapGrid() override { return m_snapGrid.get(); }
    // A design file brings its own guides and snap grid (null: none).
    void SetGuideManager(std::unique_ptr<kxGuideLineManager> guides);
    void SetSnapGrid(std::unique_ptr<kxSnapGrid> grid);
    const BrantolCadDocHost& Host() const { return m_host; }

    // --- mcToolpathMonitor: a removed toolpath takes its previews with it.
    void ToolpathRemoved(mcToolpath* toolpath) override;

    // --- AppDocument
    std::string Title() const override { return m_title; }
    bool IsModified() const override { return m_modified; }
    void SetModified(bool modified) override { m_modified = modified; }
    bool SaveDesign() override;
    bool SaveDesignAs() override;
    void SimulateToolpath() override { Simulate(); }
    void ActivateFirstView() override;
    int SelectedCount() const override;
    geBox2 SelectionBox() const override;
    const CommandTarget* Commands() const override { return &m_commands; }
    kxDrawingDocument* Drawing() override { return this; }

    // --- The design's operations
    // The title, shown by the 2D view's tab.
    void SetTitle(std::string title);
    void SetPathName(std::string path) { m_path = std::move(path); }
    const std::string& GetPathName() const { return m_path; }
    // The title becomes the path's file name without folder and extension.
    void SetTitleFromPath();

    // Unless the current tool has the name, the named tool becomes current
    // with the first view; an unknown name changes nothing.
    void SetCurrentToolByName(std::string_view name);

    // Wraps each contour of the group in a drawing object on the active
    // layer (made visible), as one group object with makeGroup; records one
    // vector-create state with recordUndo (text 0: "Create Vector(s)"),
    // which marks the design modified. Takes the group; the first object
    // made (or the group object), null when there is none. collected, when
    // given, receives what was added.
    // With makeOutline the container is a toolpath outline (the drawing
    // object of imported toolpaths) instead of a plain group; null, with the
    // contours dropped, while the program has no outline class.
    kxCadObject* AddContoursToActiveLayer(vdContourGroup* group, bool makeGroup, bool recordUndo, StringId textId,
                                          kxCadObjectList* collected = nullptr, bool makeOutline = false);

    // The contours of the selected objects on visible, unlocked layers in
    // drawing order, each carrying its object's GUID; allFlag32 is cleared
    // when an object lacks flag 0x20. Null (with message 102) when there is
    // none; null without a message for an empty selection.
    std::unique_ptr<vdContourGroup> MakeSelectionContourGroup(bool* allFlag32 = nullptr);
    // The same for the objects an entity group names; null or empty group:
    // null without a message.
    std::unique_ptr<vdContourGroup> MakeContourGroup(const veEntityGroup* group, bool* allFlag32 = nullptr);

    // Every object of every layer, hidden layers and previews included.
    geBox2 GetDrawingExtents();
    // Applies the matrix to every object of every layer; no undo state, no
    // redraw (the job material form scales the drawing for a unit switch).
    void TransformAllObjects(const geMatrix3& matrix);
    // Empties the selection and selects the drawing objects the group names,
    // adding nothing; the first view repaints. False for a null group.
    bool SelectEntityGroup(const veEntityGroup* group);
    // Deselects every selected object of the class; the count (0 when there
    // was none, and then the selection pane is left alone).
    int DeselectKindOf(const RuntimeClass* runtimeClass);
    // The design's paint: grid, guides, the tool's overlay, the layers, the
    // selected pass, the tool's overlay again.
    void Draw(kxCadImageView* view) { DrawDocument(view); }
    // The job's material box in X and Y; empty when there is no material.
    geBox2 GetMaterialBox() const;
    bool IsMaterialSetUp() const { return !GetMaterialBox().IsEmpty(); }
    // With a first view and material: zooms to the material and the origin.
    void ZoomToMaterial(double margin);
    // Makes the simulation block over the material (see the .cpp).
    bool Simulate();

    // Flattening and span tolerance, and the joining tolerance of contours
    // gathered from drawing objects, in the job's units.
    double DefaultTolerance() const;
    double ContourGroupTolerance() const;

    // Undo and redo of the menu: the selection is kept by GUID, every view
    // repaints and the current tool is told. Both mark the design modified.
    void Undo();
    void Redo();
    umUndoRedoManager& GetUndoManager() { return m_undo; }
    void ForgetUndoStatesOf(const std::vector<GUID>& objectIds) override { m_undo.Forget(objectIds); }

    // The undo and redo menu items: enabled and text.
    void UpdateUndo(CommandState& state);
    void UpdateRedo(CommandState& state);

    // When the drawing panel shows a form: the form closes and the panel's
    // command groups come back.
    void CloseDrawingPanelForm();

    // --- Selection and editing (app/edit_commands.cpp)
    // Delete: the selection goes under one "Delete" step; the area it took,
    // grown by twice the pick distance, repaints and the selection pane
    // follows. Nothing (nothing recorded) for an empty selection or without
    // a view.
    void DeleteSelectedObjects();
    // Empties the selection, then selects every object of the visible,
    // unlocked layers in layer order but bitmaps and toolpath previews; text
    // blocks, groups and toolpath outlines (a kind of group) only when asked.
    // The monitors are told once; the first view repaints.
    void SelectAllFiltered(bool includeText, bool includeGroups, bool includeOutlines);
    // A toolpath outline (the drawing object of imported toolpaths, a kind
    // of group), known by its class name.
    static bool IsToolpathOutline(const kxCadObject* object);
    // Select All Vectors: everything selectable, then the selection pane.
    void SelectAllVectors();
    // Open contours, and two-span contours enclosing less than 1e-6 (out and
    // back along one path); "No open vectors in design" when there is none.
    void SelectAllOpenVectors();
    // Selects the later copies of every shape drawn more than once (0.05 mm
    // or 0.001968503937 inch); "No duplicate vectors in design" when none.
    void SelectAllDuplicateVectors();
    // The active layer's objects but bitmaps and toolpath outlines, when the
    // layer is visible and unlocked; with add the selection is kept.
    void SelectAllOnActiveLayer(bool add);
    // Zooms to the selection, or to the material when nothing is selected.
    void ZoomSelected();

    // Guides: changing the guide list marks the design modified (guides are
    // saved with it) but records no undo step.
    kxGuideLine* AddGuideLine(std::unique_ptr<kxGuideLine> guide, kxCadImageView* view, bool redraw) override;
    bool DeleteGuideLine(kxCadImageView* view, kxGuideLine* guide, bool redraw) override;
    // The nearest guide within the view's pick distance while guides show.
    kxGuideLine* SnapToGuides(kxCadImageView* view, const gePoint2& point) { return GuideAtPoint(view, point); }
    // Deletes the guide SnapToGuides finds, repainting the view.
    void DeleteGuideAt(kxCadImageView* view, const gePoint2& point);
    // Every guide line goes; the view repaints.
    void DeleteAllGuides();

    // --- Export of the selection: a save dialog proposes the design's path
    // with the kind's extension (else its title); a failed write says so
    // with the path. Nothing for an empty selection or without a writer.
    void ExportSelection(VectorExportKind kind);
    // The writers (app/vector_export.cpp): false for an empty path, a
    // selection that gives no contours (message 102) or a failed write; the
    // design and the selection never change. EPS and Illustrator in points
    // by the job's units.
    bool ExportSelectionToEpsFile(const std::string& path);
    bool ExportSelectionToAiFile(const std::string& path);
    // One R2000 LWPOLYLINE per contour through the engine: a vertex at every
    // span's start (an arc's bulge on it) and one at the end, Beziers as
    // lines within the tolerance (0 or less: 5 x the default tolerance,
    // 0.005 mm or 0.0002 inch), the closed flag never set.
    bool WriteDxfFile(const std::string& path, double tolerance, kxCadEngine& engine);

    // --- EPS, Illustrator and PDF import (app/ps_import.cpp).
    // The file's paths become contours in the job's units. With a layer
    // label they go onto a new layer "Import - <label>" under one "Import
    // File" step, else onto the active layer; a given box is emptied and
    // extended by them, a given group receives their GUIDs. False, with a
    // message, when nothing was imported; quietly false when the user
    // cancelled the conversion.
    bool ImportPostScriptFile(const std::string& path, const std::string* layerLabel, geBox2* bounds,
                              veEntityGroup* group);

    // --- Import bitmap for tracing (app/bitmap_import.cpp).
    // Where a picture of the pixel counts and resolution (dots per inch; an
    // average below 1 counts as 300) goes: its size in the job's units,
    // shrunk (never enlarged) to fit the material and centred on it. With no
    // material it keeps its size with its lower-left corner on the origin.
    struct BitmapPlacement {
        gePoint2 corner;
        double width = 0.0;
        double height = 0.0;
    };
    static BitmapPlacement PlaceImportedBitmap(int pixelsX, int pixelsY, int dpiX, int dpiY, bool metric,
                                               const geBox2& material);
    // Command 33125: a picture file chosen by the user goes onto the bitmap
    // layer (shown when hidden) under one "Import Image" step, not selected.
    // Needs makeBitmapHook; without it the command is disabled.
    void OnImportBitmap();
    // Makes the drawing object of a picture (its image, lower-left corner,
    // width and height in drawing units); the bitmap object's owner sets it.
    static std::function<kxCadObject*(std::unique_ptr<kxRasterImage> image, const gePoint2& corner, double width,
                                      double height)>
        makeBitmapHook;

    // --- Outlines of imported toolpaths.
    // When the group names exactly one drawing object and it is a toolpath
    // outline: a copy goes onto the active layer (shown when hidden) under
    // one "Copy Toolpath Preview" step and becomes the only selected object;
    // the copy's GUID. Nil otherwise.
    GUID CopyToolpathOutline(const veEntityGroup& previewGroup);
    // Appends the toolpath's GUID to the outline's list of toolpaths;
    // nothing when the GUID names no outline.
    void AddToolpathIdToOutline(const GUID& outlineId, const GUID& toolpathId);

    // --- The sibling products' files (app/sibling_*.cpp). Each reader checks
    // the path's final extension (any letter case), reads the whole file,
    // checks its material against the job and adds its toolpaths as
    // imported toolpaths with the boundary of the work as a toolpath
    // outline. Only the ".z3k" reader shows its own error box; the others
    // answer false silently.
    // ".z3k" model files of the 3D-machining product; false also for a file
    // without toolpaths.
    bool ImportZ3kFile(const std::string& path);
    // ".z3n" toolpath files; nothing is added unless every stream was read.
    bool ReadZ3x_file(const std::string& path);
    // ".pqw" photo-carving files, scaled from the file's units into the
    // job's; nothing is added unless every stream was read.
    bool ReadLumetraFile(const std::string& path);
    // The file's material against the job's (mcCheckImportedMaterial): a
    // refusal shows message 283 or 284 and answers false.
    bool CheckImportedMaterial(const mcMaterialBlock& file);
    // Adds what a ".z3k" file gave: the relief (its outer region at the
    // lowest height emptied) as the outline's picture, the boundary as the
    // outline, and every toolpath, scaled from the file's units into the
    // job's. The list is emptied. True.
    bool AddImportedToolpaths(const std::string& path, std::unique_ptr<rlfDrawableRelief> relief, bool fileInMM,
                              std::unique_ptr<vdContourGroup> boundary,
                              std::vector<std::unique_ptr<mcToolpath>>& toolpaths);
    // mcMakeImportedToolpathName with the program's toolpath manager.
    std::string MakeImportedToolpathName(const std::string& path, const std::string& toolpathName);
    // A picture of one pixel per cell: empty cells pure green (the
    // transparent colour), the others grey 0 (lowest) to 245 (highest); a
    // flat relief is grey 0 throughout. Null when it cannot be made.
    static std::unique_ptr<kxRasterImage> ReliefToImage(const rlfRelief& relief);
    // Greys the picture by its luminance (5 to 250) inside the mask relief's
    // non-empty cells and makes the others transparent green. False (with
    // the message for a size mismatch) when they do not match.
    static bool ShadeImageByRelief(kxRasterImage* image, const rlfRelief* relief);
    // The outline of a photo-carving toolpath (the rectangle of its cutting
    // moves) with the picture placed at origin, width x height; nothing when
    // no outline results.
    void AddCarvingOutline(mcToolpath* toolpath, std::unique_ptr<kxRasterImage> image, const gePoint2& origin,
                           double width, double height);

    // --- Clipboard (app/clipboard_transfer.cpp). The design's objects go
    // through the clipboard under one private format whose bytes are the
    // archive of one kxCadObjectList; nothing else is put there or read.
    static constexpr const char* kClipboardFormat = "vector-data-halix";
    static bool IsClipboardFormatAvailable();
    // The selection without toolpath outlines; false when that is empty or
    // there is no view.
    bool CopySelectionToClipboard() override;
    // Any list of objects (not taken); false for none, without a view, when
    // writing fails, or (with message 321) when the clipboard refuses it.
    bool WriteObjectsToClipboard(const kxCadObjectList* objects);
    // Copies, then deletes what was copied under one "Cut Vectors" step;
    // toolpath outlines are neither copied nor deleted and stay selected.
    bool CutSelection();
    // The clipboard's objects, with new GUIDs, replace the selection under
    // one "Paste Vectors" step; keepLayers puts each on its own layer when
    // the design has it, else the active layer (bitmaps: the bitmap layer).
    // False, with the design unchanged, when the clipboard holds no data of
    // ours or the data cannot be read.
    bool PasteFromClipboard(int keepLayers) override;
    // The Paste command: the first view repaints and the pane follows.
    void OnEditPaste();
    // The selected text block's layout: -1 unless exactly one text block is
    // selected, else 1 when it was laid out automatically, 0 when not.
    int GetSelectedTextLayout() const;

private:
    void installCommands();
    void installEditCommands();
    void updateSelectionPane();
    // Repaints the box grown by twice the view's pick distance.
    void invalidateDeletedArea(const geBox2& box);
    void installVectorCommands();
    // Puts made (taken; null: false) on the source's layer, else the active
    // one, in place of the selection under one step of textId, selected.
    bool replaceSelectionWith(kxCadImageView* view, kxCadObject* made, const GUID& sourceLayer, StringId textId);
    // The form procedure: the form shows in the drawing panel and, for most
    // forms, the design counts as modified. False when it is not shown.
    bool OpenDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments, DialogId dialog,
                         StringId caption, int iconId, bool marksModified);
    void OpenTextForm(bool autoLayoutCommand);
    bool isMetric() const;
    void undoRedo(bool undo);
    // The boundary, scaled by factor about the origin, as one toolpath
    // outline on the active layer (one undo step), with the picture placed
    // over the relief when both are given. Null when nothing was added.
    kxCadToolpathOutline* addImportOutline(std::unique_ptr<vdContourGroup> boundary, double factor,
                                           std::unique_ptr<kxRasterImage> image, const rlfRelief* relief);
    // The set-up of one imported toolpath before the manager takes it: a new
    // GUID, the group GUID (nil: none), its name, the marking parameters and
    // the scale by factor.
    void prepareImportedToolpath(mcToolpath& toolpath, const std::string& path, std::string_view typeText,
                                 const GUID& groupId, double factor);
    // The toolpath's preview group names the outline, and the outline the
    // toolpath; nothing without an outline.
    static void linkToOutline(mcToolpath& toolpath, kxCadToolpathOutline* outline);
    // Prepares, adds to the toolpath manager and links; the toolpath added,
    // or null when the manager refused it.
    mcToolpath* addImportedToolpath(std::unique_ptr<mcToolpath> toolpath, const std::string& path,
                                    std::string_view typeText, const GUID& groupId, double factor,
                                    kxCadToolpathOutline* outline);
    // The simulation block when there is none, then the 3D view.
    void showImportedToolpaths();

    BrantolCadDocHost m_host;
    kxCadLayerManager m_layers;
    kxCadToolList m_tools;
    kxSelectionList m_selection;
    umUndoRedoManager m_undo;
    std::unique_ptr<kxGuideLineManager> m_guides;
    std::unique_ptr<kxSnapGrid> m_snapGrid;
    std::string m_undoText;
    std::string m_redoText;
    std::string m_undoWithAction;
    std::string m_redoWithAction;

    std::string m_title;
    std::string m_path;
    bool m_modified = false;
    CommandTarget m_commands;
};

// Makes designs for the application, each with the host given: File New
// runs OnNewDocument; opening reads the file through the host's design files
// (null when that fails or there are none).
class BrantolCadDocTemplate : public DocumentTemplate {
public:
    explicit BrantolCadDocTemplate(BrantolCadDocHost host) : m_host(host) {}
    std::unique_ptr<AppDocument> OpenDocumentFile(const std::string& path) override;
    std::unique_ptr<AppDocument> NewDocument() override;

private:
    BrantolCadDocHost m_host;
};

class BrantolApp;
// The running program's side of every design's host: the application's
// material block and simulation, its main window's views, panels and
// command queue, the design file, the recent-file list and the vector
// writers. The application owns one (BrantolApp::CadDocHost()).
class BrantolAppCadDocHost final : public BrantolCadDocJob,
                                   public BrantolCadDocViews,
                                   public BrantolCadDocPanels,
                                   public BrantolCadDocFiles,
                                   public BrantolCadDocExport {
public:
    explicit BrantolAppCadDocHost(BrantolApp& app) : m_app(app) {}

    mcMaterialBlock& MaterialBlock() override;
    bool CreateSimulation(int cellsX, int cellsY, double width, double height, double minX, double minY) override;

    void PostCommand(int id) override;
    kxCadImageView* FirstView() override;
    void InvalidateAllViews() override;
    void Show3dView() override;

    void UpdateSelectionPane() override;
    void ShowNewDesignMaterialForm() override;
    bool ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments, DialogId dialog,
                         StringId caption, int iconId) override;
    void CloseDrawingPanelForm() override;
    void ShowOpenedDesignLayout() override;
    void ShowOpenedDesignMaterialForm(bool canCentre) override;

    bool SaveDesign(BrantolCadDoc& doc) override;
    bool SaveDesignAs(BrantolCadDoc& doc) override;
    bool OpenDesign(BrantolCadDoc& doc, const std::string& path) override;
    void AddRecentFile(const std::string& path) override;

    bool ExportSelection(BrantolCadDoc& doc, VectorExportKind kind, const std::string& path) override;

private:
    BrantolApp& m_app;
};

// The host of a design in the running program: every interface is the
// application's own.
BrantolCadDocHost BrantolCadDocHostFor(BrantolApp& app);
