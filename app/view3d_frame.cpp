/*
 * Joins the 3D view and the toolpath simulation to the application's commands and to the
 * simulation form. View commands are passed by number to whichever 3D view exists at that moment,
 * and the same view answers for their enabled and checked state. The quality commands store a
 * setting and rebuild an existing simulation block. The form's host reaches documents through the
 * application instance, and its requests to simulate or mark as modified do nothing without one.
 */
#include "app/view3d_frame.h"

#include "app/brantol_app.h"
#include "generated/command_ids.h"
#include "machining/toolpath_manager.h"
#include "ui/main_frame.h"
#include "ui/view3d_window.h"
#include "view3d/graphics_view.h"
#include "view3d/preview_settings.h"

View3dCommands::View3dCommands()
{
    const CommandId ids[] = {ID_ZOOM_TO_DRAWING,         ID_VIEW_PLAN,
                             ID_VIEW_ISO,                ID_VIEW_ALONG_X,
                             ID_VIEW_ALONG_Y,            ID_VIEW_LIGHT_FOLLOWS_VIEW,
                             ID_VIEW_DRAW_RAPID_MOVES,   ID_VIEW_DRAW_PLUNGE_MOVES,
                             ID_VIEW_DRAW_RETRACT_MOVES, ID_VIEW_DRAW_FEED_MOVES,
                             ID_VIEW_DRAW_ORIGIN,        ID_VIEW_COLOUR_SHADED,
                             ID_VIEW_SHADED_BACKGROUND,  ID_VIEW_SAVE_SHADED_IMAGE};
    for (const CommandId id : ids) {
        const int value = id.value;
        // The view is looked up at each command: it comes and goes with its window.
        OnCommand(
            id,
            [value] {
                if (z3kGraphicsView* view = Find3dView())
                    view->OnCommand(value);
            });
        OnUpdate(id, [value](CommandState& state) {
            z3kGraphicsView* view = Find3dView();
            z3kCommandState viewState;
            if (view == nullptr || !view->OnUpdateCommand(value, viewState)) {
                // With no view, or a command the view turns down, the item is disabled and its
                // check state left untouched.
                state.enabled = false;
                return;
            }
            state.enabled = viewState.enabled;
            state.checked = viewState.checked;
        });
    }
}

void InstallPreviewCommands(BrantolApp& app)
{
    app.OnCommand(ID_SIMULATE_TOOLPATHS, [&app] {
        if (FrameSeam* frame = app.Frame())
            frame->ShowSimulationForm();
    });
    const CommandId qualities[] = {ID_STANDARD_QUALITY, ID_HIGH_QUALITY, ID_BEST_QUALITY};
    // The index is itself the stored quality, 0 for standard up to 2 for best, so the array's
    // order matters.
    for (int quality = 0; quality < 3; ++quality) {
        app.OnCommand(qualities[quality], [&app, quality] {
            CSimulationForm::SetSimulationQuality(quality);
            // Without a block the new quality is just stored; with one, the block is deleted and
            // the active document simulated again.
            if (z3kSimulationBlock() == nullptr)
                return;
            CSimulationForm::DeleteSimulationRelief();
            app.SimulateActiveDoc();
        });
        app.OnUpdate(qualities[quality],
                     [quality](CommandState& state) { state.checked = z3kPreview().simulationQuality == quality; });
    }
}

// The leading :: picks the free function; without it the member would call itself without end.
z3kGraphicsViewCore* AppSimulationFormHost::Find3dView() { return ::Find3dView(); }

z3kGraphicsViewCore* AppSimulationFormHost::ShowOrCreate3dView()
{
    if (BrantolApp* app = BrantolApp::Instance())
        app->ShowOrCreate3dView();
    else
        ::ShowOrCreate3dView(m_frame);
    return ::Find3dView();
}

bool AppSimulationFormHost::Is3dViewActive() { return ::Is3dViewActive(m_frame); }

void AppSimulationFormHost::SimulateActiveDoc()
{
    if (BrantolApp* app = BrantolApp::Instance())
        app->SimulateActiveDoc();
}

void AppSimulationFormHost::SetActiveDocModified()
{
    if (BrantolApp* app = BrantolApp::Instance())
        app->SetActiveDocModified();
}

mcToolpathManager& AppSimulationFormHost::ToolpathManager() { return mcToolpathManager::Global(); }

void AppSimulationFormHost::DestroyCurrentForm() { m_frame.ToolpathHost().DestroyCurrentForm(); }
