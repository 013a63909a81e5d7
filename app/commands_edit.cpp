// The application's handlers of the Edit menu. The others of that menu
// (undo, the clipboard, selecting, grouping, centring) act on the open
// design and are its own (app/edit_commands.cpp, app/vector_commands.cpp).
// Texts, shortcuts and busy effects are the commands' records
// (res/commands/*.tsv).

#include "app/brantol_app.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

void BrantolApp::installEditCommands()
{
    OnCommand(ID_MATERIAL_SIZE, [this] {
        if (!m_frame) {
            return;
        }
        m_frame->CloseForm(PanelHost::Drawing);
        TaskPanelFormArguments arguments;
        arguments.pendingCommand = ID_ZOOM_TO_DRAWING.value;
        arguments.convertsDrawing = true;
        arguments.canCentre = true;
        ShowPanelForm(PanelHost::Drawing, "SheetForm", arguments, IDD_SHEET_FORM, IDS_JOB_MATERIAL_CAPTION,
                      IDD_SHEET_FORM.value, false);
        m_frame->ShowDrawingPane(false, true);
    });
}
