#pragma once
// The 3D view as the application object sees it: the document window's view
// with its command handlers (first in the routing chain while it is active),
// and what the preview form asks of the application.

#include "app/command_router.h"
#include "app/main_frame_seam.h"
#include "view3d/simulation_form.h"

class BrantolApp;
class MainFrame;
class z3kGraphicsView;

// The application's preview commands: "Simulate Toolpaths" shows the preview
// form in the toolpath panel; the three quality commands set the block's
// cell budget and rebuild a block that exists.
void InstallPreviewCommands(BrantolApp& app);

// The 3D view's handlers: the standard views, zoom to the drawing, the
// display toggles and "Save Shaded Image" with their update states. None
// changes the design.
class View3dCommands : public CommandTarget {
public:
    View3dCommands();
};

// The active 3D view as an application child view.
class Graphics3dChildView : public WidgetChildView {
public:
    Kind ViewKind() const override { return Kind::Graphics3d; }
    const CommandTarget* Commands() const override { return &m_commands; }

private:
    View3dCommands m_commands;
};

// The preview form's application: the 3D view of the frame, the open design
// through the application object, the job's toolpaths, the toolpath panel.
class AppSimulationFormHost : public CSimulationFormHost {
public:
    explicit AppSimulationFormHost(MainFrame& frame) : m_frame(frame) {}
    z3kGraphicsViewCore* Find3dView() override;
    z3kGraphicsViewCore* ShowOrCreate3dView() override;
    bool Is3dViewActive() override;
    void SimulateActiveDoc() override;
    void SetActiveDocModified() override;
    mcToolpathManager& ToolpathManager() override;
    void DestroyCurrentForm() override;

private:
    MainFrame& m_frame;
};
