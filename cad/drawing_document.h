#pragma once
// What the drawing model, the 2D view and its tools need of the design
// document (BrantolCadDoc): its layers and selection, its tool list and
// active tool, undo, the select and node editing tools, the guides and the
// snap grid, its first view. The document implements it; tests use doubles.

#include <memory>
#include <string>
#include <string_view>

class kxCadImageView;
class kxCadLayerManager;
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
    // The snap grid and the guide lines, each when the document has one.
    virtual void DrawSnapGrid(kxCadImageView* view) = 0;
    virtual void DrawGuides(kxCadImageView* view) = 0;
    // The guide manager's guide count and visibility; showing hidden guides
    // draws them at once, hiding them repaints the view.
    virtual int GetGuideCount() = 0;
    virtual bool AreGuidesVisible() = 0;
    virtual void SetGuidesVisible(bool visible, kxCadImageView* view) = 0;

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
