#pragma once
// The program around a design, as tests see it: every call the design makes
// upward is recorded, and the answers are the test's to set. host() gives
// the job, the views and the panels; the design files and the vector
// writers only when asked, since without them a design may not save, open
// or export.

#include <string>
#include <utility>
#include <vector>

#include "app/cad_doc_host.h"
#include "cad/view.h"
#include "machining/material_block.h"

class FakeCadDocHost : public BrantolCadDocJob,
                       public BrantolCadDocViews,
                       public BrantolCadDocPanels,
                       public BrantolCadDocFiles,
                       public BrantolCadDocExport {
public:
    struct Simulation {
        int cellsX;
        int cellsY;
        double width;
        double height;
        double minX;
        double minY;
    };
    struct DrawingForm {
        std::string formClass;
        TaskPanelFormArguments arguments;
    };
    struct Export {
        VectorExportKind kind;
        std::string path;
    };

    // The job, the views and the panels; with files and exports when asked.
    BrantolCadDocHost host(bool withFiles = false, bool withExport = false)
    {
        BrantolCadDocHost made;
        made.job = this;
        made.views = this;
        made.panels = this;
        made.files = withFiles ? this : nullptr;
        made.exporter = withExport ? this : nullptr;
        return made;
    }

    // --- the job
    mcMaterialBlock& MaterialBlock() override { return block != nullptr ? *block : material; }
    bool CreateSimulation(int cellsX, int cellsY, double width, double height, double minX, double minY) override
    {
        simulations.push_back({cellsX, cellsY, width, height, minX, minY});
        return simulationSucceeds;
    }

    // --- the views: the first is `view`; repainting them all repaints it,
    // as the program's 2D view does.
    void PostCommand(int id) override { posted.push_back(id); }
    kxCadImageView* FirstView() override { return view; }
    void InvalidateAllViews() override
    {
        ++repaints;
        if (view != nullptr) {
            view->InvalidateAll(true);
        }
    }
    void Show3dView() override { ++views3d; }

    // --- the panels
    void UpdateSelectionPane() override { ++paneUpdates; }
    void ShowNewDesignMaterialForm() override { ++materialForms; }
    bool ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments, DialogId, StringId,
                         int) override
    {
        drawingForms.push_back({formClass, arguments});
        return drawingFormsShow;
    }
    void CloseDrawingPanelForm() override { ++drawingPanelCloses; }
    void ShowOpenedDesignLayout() override { ++openedLayouts; }
    void ShowOpenedDesignMaterialForm(bool canCentre) override { openedMaterialForms.push_back(canCentre); }

    // --- the design files
    bool SaveDesign(BrantolCadDoc&) override
    {
        ++saves;
        return saveSucceeds;
    }
    bool SaveDesignAs(BrantolCadDoc&) override
    {
        ++savesAs;
        return saveSucceeds;
    }
    bool OpenDesign(BrantolCadDoc&, const std::string& path) override
    {
        opened.push_back(path);
        return openSucceeds;
    }
    void AddRecentFile(const std::string& path) override { recent.push_back(path); }

    // --- the vector writers
    bool ExportSelection(BrantolCadDoc&, VectorExportKind kind, const std::string& path) override
    {
        exports.push_back({kind, path});
        return exportSucceeds;
    }

    // The job's block: `material`, unless `block` names another.
    mcMaterialBlock material;
    mcMaterialBlock* block = nullptr;
    std::vector<Simulation> simulations;
    bool simulationSucceeds = true;

    kxCadImageView* view = nullptr;
    std::vector<int> posted;
    int repaints = 0;
    int views3d = 0;

    int paneUpdates = 0;
    int materialForms = 0;
    // No drawing form is registered unless the test says so.
    std::vector<DrawingForm> drawingForms;
    bool drawingFormsShow = false;
    int drawingPanelCloses = 0;
    int openedLayouts = 0;
    // Each opened design's material form: whether it may centre.
    std::vector<bool> openedMaterialForms;

    int saves = 0;
    int savesAs = 0;
    bool saveSucceeds = true;
    std::vector<std::string> opened;
    bool openSucceeds = true;
    std::vector<std::string> recent;

    std::vector<Export> exports;
    bool exportSucceeds = true;
};
