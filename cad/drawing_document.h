#pragma once
// What the drawing model, the 2D view and its tools need of the design
// document (BrantolCadDoc): its layers and selection, its tool list and
// active tool, undo, the select and node editing tools, the guides and the
// snap grid, its first view. The document implements it; tests use doubles.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "platform/resource_id.h"

#include "core/box2.h"
#include "core/point2.h"
#include "core/units.h"

class kxCadImageView;
class kxCadToolpathPreview;
class vdContourGroup;
struct mcProfileTabSource;
class kxCadLayerManager;
class kxGuideLine;
class kxGuideLineManager;
class kxSnapGrid;
class kxCadTool;
class kxCadToolList;
class kxSelectionList;
class umUndoRedoState;

class kxDrawingDocument {
public:
    virtual ~kxDrawingDocument() = default;
    virtual kxCadLayerManager& GetLayerManager() = 0;
    virtual kxSelectionList& GetSelection() = 0;

    // The document's title (the view's window shows it).
    virtual std::string GetTitle() const { return {}; }
    virtual kxCadToolList& GetToolList() = 0;
    // Marks the document modified and hands the state to the undo manager;
    // false for a null state.
    virtual bool AddUndoState(std::unique_ptr<umUndoRedoState> state) = 0;
    // Makes "kxSelectTool" active when it is not, then sets its handle mode
    // when it differs, redrawing the first view.
    virtual void SelectSelectTool(int handleMode, bool sticky) = 0;
    // True when "kxSelectTool" is active; handleMode receives its mode (0 normal).
    virtual bool IsSelectToolActive(int* handleMode) = 0;
    // Empties the selection and refreshes the selection-size pane.
    virtual void ClearSelectionAndUpdate() = 0;
    // The document's first 2D view, or null.
    virtual kxCadImageView* GetFirstView() = 0;
    // The design's guide manager and snap grid, each null when it has none.
    virtual kxGuideLineManager* GetGuideManager() { return nullptr; }
    virtual kxSnapGrid* GetSnapGrid() { return nullptr; }
    // The snap grid and the guide lines, each when the document has one.
    virtual void DrawSnapGrid(kxCadImageView* view);
    virtual void DrawGuides(kxCadImageView* view);
    // The guide manager's guide count and visibility; showing hidden guides
    // draws them at once, hiding them repaints the view.
    virtual int GetGuideCount();
    virtual bool AreGuidesVisible();
    virtual void SetGuidesVisible(bool visible, kxCadImageView* view);

    // --- Commands of the document that the select tool calls. The design
    // document implements them with their undo steps; here they do nothing
    // and answer false.
    // Joins the two selected open vectors: mode 0 with a line, 2 by moving the end points.
    virtual bool JoinOpenVectors(kxCadImageView* view, int mode);
    // Closes the selected open vector: 0 with a line, 1 smoothly, 2 by moving the end points.
    virtual bool CloseOpenVector(kxCadImageView* view, int mode);
    virtual bool GroupSelection(kxCadImageView* view);
    // all: nested groups are dissolved too ("Ungroup All").
    virtual bool UngroupSelection(kxCadImageView* view, bool all);
    virtual bool BreakTextIntoLines(kxCadImageView* view);
    virtual bool ConvertTextToCurves(kxCadImageView* view);
    virtual bool CopySelectionToClipboard();
    // The pasted copies replace the selection; records its own undo step.
    virtual bool PasteFromClipboard(int mode);
    // The toolpath with this GUID: its index in the toolpath list, or -1.
    virtual int IndexOfToolpath(const GUID& toolpathId);
    // Opens the editing form of the toolpath at the index.
    virtual void EditToolpath(int index);
    // The modal guide properties dialog for the guide.
    virtual void EditGuideProperties(kxGuideLine* guide, kxCadImageView* view);

    // --- Toolpath previews and tabs, for the toolpath forms (defined in
    // toolpath_preview_document.cpp). Previews follow their toolpaths, which
    // are not undoable, so none of these records an undo state.
    // Takes the group: a null group does nothing, an empty one is dropped.
    // Otherwise the toolpath's previews are removed, and a new preview
    // (kind, width and flags as kxCadToolpathPreview takes them) goes onto
    // the "Toolpath Previews" layer, made when missing and shown when
    // hidden; the first view is redrawn.
    virtual void AddToolpathPreview(std::unique_ptr<vdContourGroup> group, const GUID& toolpathId, int kind,
                                    double toolWidth, utUnits widthUnits, bool startMarker);
    // The first preview of the toolpath on the previews layer; null when the
    // layer is missing or hidden.
    virtual kxCadToolpathPreview* FindToolpathPreview(const GUID& toolpathId);
    // Deletes every preview of the toolpath in every layer (taken out of the
    // selection first), and the undo steps that act on those previews alone:
    // a preview follows its toolpath, and a step naming a preview gone for
    // good could only fail, which would empty the whole history. Redraws
    // the first view when asked and any went.
    virtual bool RemoveToolpathPreviews(const GUID& toolpathId, bool redraw);
    // Drops the undo steps that act only on these objects (none without an
    // undo history).
    virtual void ForgetUndoStatesOf(const std::vector<GUID>& objectIds) { (void)objectIds; }
    // True when a selected contour, or a contour inside a selected group,
    // holds a tab.
    virtual bool SelectionHasTabs();
    // The tabs a profile built from the gathered contours lays: whether the
    // selection holds any, and the tab points of each drawn contour (found
    // anywhere in the drawing) that a gathered contour names by GUID.
    mcProfileTabSource GatherProfileTabs(const vdContourGroup& gathered);
    // Places tabs evenly on the selected contours and the contours of
    // selected groups (kxCadContour::CreateTabs; spacing 0 and counts 0
    // remove them), as one "Edit Tabs" undo step. Message 102 for an empty
    // selection, question 362 for selected text (Yes converts it to curves),
    // message 346 counting the objects that took no tabs. True when a
    // directly selected closed contour took the placement.
    bool AddTabsToSelection(double spacing, int minimumCount, int maximumCount, bool firstAtStart);

    // --- Guides of the design (through GetGuideManager). The design
    // document overrides the two that change the guide list so that guide
    // work marks the design modified (guides are saved with it).
    // Appends the guide (owned from here on), optionally repainting the view;
    // the guide, or null without a guide manager.
    virtual kxGuideLine* AddGuideLine(std::unique_ptr<kxGuideLine> guide, kxCadImageView* view, bool redraw);
    // A new guide through the point at angle 0 or 90, appended, the view repainted.
    kxGuideLine* AddHorizontalGuide(kxCadImageView* view, const gePoint2& point);
    kxGuideLine* AddVerticalGuide(kxCadImageView* view, const gePoint2& point);
    // Deletes the guide; false when the manager does not hold it.
    virtual bool DeleteGuideLine(kxCadImageView* view, kxGuideLine* guide, bool redraw);
    // The guide under the point within the view's pick distance; null while
    // the guides are hidden.
    kxGuideLine* GuideAtPoint(kxCadImageView* view, const gePoint2& point);

    // --- Deleting the selection.
    // Records one delete state (text "Delete Vectors") through AddUndoState,
    // then takes every selected object out of the selection and its layer and
    // deletes it. The selection's bounds before the deletion; empty, with
    // nothing recorded, for an empty selection or without a first view.
    // Neither repaints nor refreshes the selection pane: callers that delete
    // as one step of a larger edit (joining, closing) redraw once at the end.
    virtual geBox2 DeleteSelection();
    // The same under another undo text (the Delete command's "Delete").
    geBox2 DeleteSelectionAs(StringId textId);

    // The active tool, or null.
    kxCadTool* GetCurrentTool();
    bool IsToolActive(std::string_view name);
    // Makes "kxHandleEditTool" active.
    void SelectNodeEditTool();
    void InvalidateFirstView();
    // The paint of the document: grid, guides, the tool's overlay, every
    // layer's objects, the selected pass when something is selected, the
    // tool's overlay again.
    void DrawDocument(kxCadImageView* view);
};
