// The application's handlers of the View menu and of the drawing panel's
// tools: the 2D and 3D views, the panels, and the select, transform, node
// and text tools of the open design. Zoom Box and Pan are the design's own
// (app/brantol_cad_doc.cpp): it comes before the application in the chain. Texts,
// shortcuts and busy effects are the commands' records (res/commands/*.tsv).

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "generated/command_ids.h"

void BrantolApp::installViewCommands()
{
    OnCommand(ID_DISPLAY_2D_VIEW, [this] { ActivateDrawingView(); });
    OnCommand(ID_DISPLAY_3D_VIEW, [this] { ShowOrCreate3dView(); });
    OnCommand(ID_REFRESH_2D_VIEW, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->InvalidateFirstView();
        }
    });
    OnCommand(ID_SHOW_DRAWING_TAB, [this] {
        if (m_frame) {
            m_frame->DestroyCurrentForm(PanelHost::Drawing);
            m_frame->ShowDrawingPane(true, false);
            m_frame->CreateDrawingToolbars();
        }
    });
    OnCommand(ID_SHOW_TOOLPATHS_TAB, [this] { SwitchToToolpathPane(); });

    // The drawing panel's tools of the open design.
    OnCommand(ID_SELECT_CURSOR, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            if (design->IsSelectToolActive(nullptr)) {
                design->ClearSelectionAndUpdate();
                design->InvalidateFirstView();
            }
            design->SelectSelectTool(0, false);
        }
    });
    OnCommand(ID_TRANSFORM_CURSOR, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SelectSelectTool(1, true);
            design->InvalidateFirstView();
        }
    });
    OnCommand(ID_NODE_EDITING_MODE, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SelectNodeEditTool();
        }
    });
    // The design makes no text-editing tool, so the current one stays.
    OnCommand(ID_TEXT_EDITING_MODE, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetCurrentToolByName("kxTextEditTool");
        }
    });
    OnCommand(ID_SET_DOC_NAME, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetTitleFromPath();
        }
    });
    // Snapping options have no dialog of their own; without a design the
    // command says it needs one.
    OnCommand(ID_SNAPPING_OPTIONS, [this] { designOrBeep(); });
}
