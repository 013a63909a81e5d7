#pragma once
// What the open design asks of the program around it, one small interface
// per concern. The application implements each (app/brantol_cad_doc.cpp,
// BrantolCadDocHostFor); the design gets them when it is made, as the
// pointers of a BrantolCadDocHost, and keeps them for its lifetime. A null
// pointer means the program offers nothing of that concern: what each
// design does then is said at its pointer below. Tests hand in fakes
// (tests/ui/support/fake_cad_doc_host.h).

#include <string>

#include "app/app_forms.h"
#include "platform/resource_id.h"

class BrantolCadDoc;
class kxCadImageView;
class mcMaterialBlock;

// The vector files the selection exports to.
enum class VectorExportKind { Eps, Ai, Dxf };

// The job the design is drawn for: its material and simulation blocks.
class BrantolCadDocJob {
public:
    virtual ~BrantolCadDocJob() = default;
    // The job's material block (units flag and box).
    virtual mcMaterialBlock& MaterialBlock() = 0;
    // Makes the program's simulation block: cell counts, the block's width,
    // height and lower-left corner; false on failure.
    virtual bool CreateSimulation(int cellsX, int cellsY, double width, double height, double minX, double minY) = 0;
};

// The main window's views and its command queue.
class BrantolCadDocViews {
public:
    virtual ~BrantolCadDocViews() = default;
    // A command for the main window, run after the current one.
    virtual void PostCommand(int id) = 0;
    // The design's 2D view, when it has one.
    virtual kxCadImageView* FirstView() = 0;
    // Every view of the design (the 2D view and any other) repaints.
    virtual void InvalidateAllViews() = 0;
    // Shows the 3D view, made on first use.
    virtual void Show3dView() = 0;
};

// The main window's task panels and panes.
class BrantolCadDocPanels {
public:
    virtual ~BrantolCadDocPanels() = default;
    // The selection-size pane follows the selection.
    virtual void UpdateSelectionPane() = 0;
    // A new design's job material form in the start-up panel.
    virtual void ShowNewDesignMaterialForm() = 0;
    // Shows a drawing or transform form in the drawing panel by its class
    // (its panel's groups closed first when the form is exclusive); false
    // when the form is not registered.
    virtual bool ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments,
                                 DialogId dialog, StringId caption, int iconId) = 0;
    // The drawing panel's form closes and its command groups come back.
    virtual void CloseDrawingPanelForm() = 0;
    // A design just opened: the drawing panel's form goes and the working
    // layout with the drawing pane comes.
    virtual void ShowOpenedDesignLayout() = 0;
    // The job material form for a design opened without material: Cancel
    // is not offered; centring only for an imported drawing.
    virtual void ShowOpenedDesignMaterialForm(bool canCentre) = 0;
};

// The design files and the recent-file list.
class BrantolCadDocFiles {
public:
    virtual ~BrantolCadDocFiles() = default;
    // Save (to the design's own path, else as Save As), Save As (the user
    // chooses the name), and reading a file into a new design; false on
    // failure or Cancel.
    virtual bool SaveDesign(BrantolCadDoc& doc) = 0;
    virtual bool SaveDesignAs(BrantolCadDoc& doc) = 0;
    virtual bool OpenDesign(BrantolCadDoc& doc, const std::string& path) = 0;
    // A path written or read goes to the recent-file list.
    virtual void AddRecentFile(const std::string& path) = 0;
};

// The writers of the selection's vector files.
class BrantolCadDocExport {
public:
    virtual ~BrantolCadDocExport() = default;
    // Writes the contours of the selection to a vector file of the kind;
    // false when it fails.
    virtual bool ExportSelection(BrantolCadDoc& doc, VectorExportKind kind, const std::string& path) = 0;
};

// The interfaces a design is made with; none is owned. The application's
// (BrantolCadDocHostFor) gives all five.
struct BrantolCadDocHost {
    // Null: no job. The design counts as metric, has no material box and
    // cannot simulate ("Simulate Toolpath" fails with its message).
    BrantolCadDocJob* job = nullptr;
    // Null: no views. Posted commands are dropped, there is no first view,
    // and only the design's own first view repaints (none then).
    BrantolCadDocViews* views = nullptr;
    // Null: no panels. No pane follows, no material form shows, no drawing
    // form opens, and an opened design's layout stays as it is.
    BrantolCadDocPanels* panels = nullptr;
    // Null: design files cannot be saved or opened (Save and Save As answer
    // false, the template opens nothing) and no recent list is kept.
    BrantolCadDocFiles* files = nullptr;
    // Null: the program has no vector writer; the export commands are
    // disabled.
    BrantolCadDocExport* exporter = nullptr;

    // The job's material block; null without a job.
    mcMaterialBlock* MaterialBlock() const;
    // The calls whose absence is simply nothing happening.
    void PostCommand(int id) const;
    void UpdateSelectionPane() const;
    void Show3dView() const;
    void AddRecentFile(const std::string& path) const;
};
