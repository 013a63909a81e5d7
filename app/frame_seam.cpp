/*
 * Supplies the default form hand-off, which accepts ownership, deletes the form and reports it not
 * shown.
 */
#include "app/frame_seam.h"

#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

bool FrameSeam::ShowForm(PanelHost host, std::unique_ptr<utTaskPanelDlg> form, DialogId dialog, StringId caption,
                         int iconId)
{
    (void)host;
    (void)dialog;
    (void)caption;
    (void)iconId;
    form.reset();
    return false;
}
