/*
 * Answers the toolpath manager's requests by passing them on to the active design, the application
 * or its frame. The design is looked up afresh through design() for each request that needs one
 * and is not kept, so a design closed between two calls leaves no stale pointer here. The key
 * query needs neither design nor application.
 */
#include "app/design_toolpath_host.h"

#include <QMainWindow>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "app/frame_seam.h"
#include "cad/view_seams.h"

BrantolCadDoc* BrantolDesignToolpathHost::design() const { return m_app.GetActiveDesign(); }

void BrantolDesignToolpathHost::SetActiveDocModified() { m_app.SetActiveDocModified(); }

bool BrantolDesignToolpathHost::SelectPreviewVectors(const veEntityGroup& group)
{
    BrantolCadDoc* doc = design();
    if (doc == nullptr) {
        return false;
    }
    doc->SelectEntityGroup(&group);
    doc->SelectSelectTool(0, false);
    doc->CloseDrawingPanelForm();
    return true;
}

void BrantolDesignToolpathHost::RepaintMainWindow()
{
    // The frame and its window can each be absent, so both are tested before the repaint is
    // queued.
    if (m_app.Frame() != nullptr && m_app.Frame()->Window() != nullptr) {
        m_app.Frame()->Window()->update();
    }
}

bool BrantolDesignToolpathHost::HasToolpathPreview(const GUID& toolpathId)
{
    BrantolCadDoc* doc = design();
    return doc != nullptr && doc->FindToolpathPreview(toolpathId) != nullptr;
}

void BrantolDesignToolpathHost::RedrawFirstView()
{
    if (BrantolCadDoc* doc = design()) {
        doc->InvalidateFirstView();
    }
}

bool BrantolDesignToolpathHost::IsShiftAndCtrlHeld() { return kxIsShiftDown() && kxIsControlDown(); }

GUID BrantolDesignToolpathHost::CopyToolpathOutline(const veEntityGroup& previewGroup)
{
    BrantolCadDoc* doc = design();
    // GUID() is the nil answer when no design is open.
    return doc != nullptr ? doc->CopyToolpathOutline(previewGroup) : GUID();
}

void BrantolDesignToolpathHost::AddToolpathIdToOutline(const GUID& outlineId, const GUID& toolpathId)
{
    if (BrantolCadDoc* doc = design()) {
        doc->AddToolpathIdToOutline(outlineId, toolpathId);
    }
}
