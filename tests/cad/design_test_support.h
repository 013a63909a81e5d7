#pragma once
// A design as the select tool, the guides and the snap manager see it: real
// layers, selection, tools, undo manager, guide manager and snap grid, with
// the document's commands that later parts own recorded.

#include <memory>
#include <string>
#include <vector>

#include "cad/guide_line.h"
#include "cad/snap_grid.h"
#include "cad/undo_manager.h"
#include "view_test_support.h"

class DesignDocument : public TestDocument {
public:
    DesignDocument() : guides(std::make_unique<kxGuideLineManager>()), grid(std::make_unique<kxSnapGrid>()) {}

    kxGuideLineManager* GetGuideManager() override { return guides.get(); }
    kxSnapGrid* GetSnapGrid() override { return grid.get(); }
    void DrawSnapGrid(kxCadImageView* view) override { kxDrawingDocument::DrawSnapGrid(view); }
    void DrawGuides(kxCadImageView* view) override { kxDrawingDocument::DrawGuides(view); }
    int GetGuideCount() override { return kxDrawingDocument::GetGuideCount(); }
    bool AreGuidesVisible() override { return kxDrawingDocument::AreGuidesVisible(); }
    void SetGuidesVisible(bool visible, kxCadImageView* view) override
    {
        kxDrawingDocument::SetGuidesVisible(visible, view);
    }
    bool AddUndoState(std::unique_ptr<umUndoRedoState> state) override { return undo.AddState(std::move(state)); }

    // The commands of the document that other parts build, recorded.
    bool GroupSelection(kxCadImageView*) override { return record("group"); }
    bool UngroupSelection(kxCadImageView*, bool all) override { return record(all ? "ungroup all" : "ungroup"); }
    bool JoinOpenVectors(kxCadImageView*, int mode) override { return record("join " + std::to_string(mode)); }
    bool CloseOpenVector(kxCadImageView*, int mode) override { return record("close " + std::to_string(mode)); }
    bool BreakTextIntoLines(kxCadImageView*) override { return record("break text"); }
    bool ConvertTextToCurves(kxCadImageView*) override { return record("text to curves"); }
    void EditGuideProperties(kxGuideLine* guide, kxCadImageView*) override
    {
        record("guide dialog");
        dialogGuide = guide;
    }

    // Copy and paste through a byte clipboard, as the design does: the
    // pasted copies (new GUIDs) go to the active layer and replace the
    // selection, with their own undo step.
    bool CopySelectionToClipboard() override;
    bool PasteFromClipboard(int mode) override;

    bool record(std::string command)
    {
        commands.push_back(std::move(command));
        return commandAnswer;
    }

    std::unique_ptr<kxGuideLineManager> guides;
    std::unique_ptr<kxSnapGrid> grid;
    umUndoRedoManager undo;
    std::vector<std::string> commands;
    bool commandAnswer = true;
    kxGuideLine* dialogGuide = nullptr;
    std::vector<uint8_t> clipboard;
    bool copyFails = false;
    bool pasteFails = false;
};
