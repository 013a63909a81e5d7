#include "cad/drawing_document.h"

#include "cad/cad_layer_manager.h"
#include "cad/cad_tool.h"
#include "cad/selection_list.h"
#include "cad/view.h"

kxCadTool* kxDrawingDocument::GetCurrentTool() { return GetToolList().GetActiveTool(); }

bool kxDrawingDocument::IsToolActive(std::string_view name)
{
    const kxCadTool* tool = GetCurrentTool();
    return tool != nullptr && tool->IsNamed(name);
}

void kxDrawingDocument::SelectNodeEditTool() { GetToolList().SetActiveTool("kxHandleEditTool", GetFirstView()); }

void kxDrawingDocument::InvalidateFirstView()
{
    if (kxCadImageView* view = GetFirstView()) {
        view->InvalidateAll(true);
    }
}

void kxDrawingDocument::DrawDocument(kxCadImageView* view)
{
    DrawSnapGrid(view);
    DrawGuides(view);
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnDraw(view, true);
    }
    GetLayerManager().DrawObjects(view, false);
    if (GetSelection().GetCount() > 0) {
        GetLayerManager().DrawObjects(view, true);
    }
    if (kxCadTool* tool = GetCurrentTool()) {
        tool->OnDraw(view, false);
    }
}
