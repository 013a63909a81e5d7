#pragma once
// What the 2D view and its tools ask of the layers above them: the
// application object, the main frame with its drawing task panel, the
// keyboard and mouse state, and the snap manager. Each is a small abstract
// service in a Services<> slot; the GUI's composition root installs the real
// ones, tests install doubles. Without an installed service the helpers below
// answer as a program without a window would (no machine, nothing shown, no
// key down, no snap).

#include <string>
#include <vector>

#include "core/point2.h"

class kxCadImageView;
class mcMachineProperties;

// The application object (BrantolApp).
class kxCadApplication {
public:
    virtual ~kxCadApplication() = default;
    // A document is open and the material-size form is not.
    virtual bool CanEditDrawing() const = 0;
    // Refreshes the status-bar pane of the selection's width, height and size.
    virtual void UpdateSelectionPane() = 0;
    // Closes the drawing panel's form and brings the toolpath panel forward.
    virtual void ShowToolpathPanel() = 0;
    // The default machine: the bed the view paints and zooms to; may be null.
    virtual const mcMachineProperties* GetMachineProperties() const = 0;
};

// A form shown in the drawing task panel, as the tools see it: the tools
// test its class (dynamic_cast to the form's own interface) before using it.
class kxDrawingPanelForm {
public:
    virtual ~kxDrawingPanelForm() = default;
    // The form replaced the panel's command groups while it is shown, so
    // they are rebuilt when a tool closes it.
    virtual bool IsExclusiveForm() const { return false; }
};

// A form shown in the toolpath task panel that ends with a drawing tool
// (the holding-tab form ends with the tab tool).
class kxToolpathPanelForm {
public:
    virtual ~kxToolpathPanelForm() = default;
    // The tool the form made current was deactivated: the form closes.
    virtual void OnToolDeactivated() = 0;
};

// The main frame (MainFrame) and its drawing task panel.
class kxCadFrame {
public:
    virtual ~kxCadFrame() = default;
    // Status pane 1: "X:%8.4f Y:%8.4f " with show, a blank without.
    virtual void SetCursorPosText(bool show, double x, double y) = 0;
    // Rebuilds the drawing task panel's command groups.
    virtual void CreateDrawingToolbars() = 0;
    // The form the drawing task panel shows now, or null.
    virtual kxDrawingPanelForm* GetDrawingPanelForm() = 0;
    // Destroys the drawing panel's form (BrantolAppToolbox::DestroyCurrentForm).
    virtual void DestroyCurrentForm() = 0;
    // The toolpath panel's form when it is one a tool ends, or null.
    virtual kxToolpathPanelForm* GetToolpathPanelForm() { return nullptr; }
};

// The keyboard and mouse buttons at this moment (not as a message saw them).
class kxInputState {
public:
    virtual ~kxInputState() = default;
    virtual bool IsShiftDown() const = 0;
    virtual bool IsControlDown() const = 0;
    virtual bool IsAltDown() const = 0;
    virtual bool IsLeftButtonDown() const = 0;
};

// Snap kinds and the cursor resource each shows.
enum kxSnapKind : int {
    kxSnapNone = 0,
    kxSnapVerticalGuide = 1,
    kxSnapHorizontalGuide = 2,
    kxSnapGuideCrossing = 4,
    kxSnapGridPoint = 5,
    kxSnapNode = 6,
    kxSnapMidPoint = 7,
    kxSnapArcCentre = 8,
    kxSnapCentroid = 9,
    kxSnapVerticalAlignment = 10,
    kxSnapHorizontalAlignment = 11,
    kxSnapAngleStep = 12,
};
enum kxSnapCursor : int {
    kxCursorNoSnap = 475,
    kxCursorGuideCrossing = 467,
    kxCursorVerticalAlignment = 472,
    kxCursorHorizontalAlignment = 473,
};

// The process-wide snap manager (kxSnapManager) as the tools call it.
class kxSnapService {
public:
    virtual ~kxSnapService() = default;
    // Writes raw (or the target) to snapped and the kind's cursor resource to
    // cursor, and answers the snap kind. tolerance is in world units;
    // reference is the point drawn from (may be unset).
    virtual int Snap(kxCadImageView* view, const gePoint2& raw, gePoint2& snapped, double tolerance, int& cursor,
                     const gePoint2& reference) = 0;
    // "kxSM_SnapLengths": lengths from the reference are rounded to nice steps.
    virtual bool SnapLengths() const = 0;
    // "kxSM_DispCursorText": the position tip beside the cursor.
    virtual bool DisplayCursorText() const = 0;
    // The value rounded to the nice step that suits stepHint (world units).
    virtual double RoundToNiceStep(double value, double stepHint) const = 0;
    // "kxSM_SnapGuideDragging": a dragged guide's position is rounded to
    // nice steps. Off unless a snap manager says otherwise.
    virtual bool SnapGuideDragging() const { return false; }
};

// One item of a context menu: its command, its text, greyed or not, the
// caption of the submenu it sits in (empty: the menu itself) and its check mark.
struct kxMenuItem {
    int command = 0;
    std::string text;
    bool greyed = false;
    std::string submenu;
    bool checked = false;
};

// Shows a context menu over the view and answers the command chosen (0:
// none). The GUI shows a real menu; tests choose.
class kxPopupMenuService {
public:
    virtual ~kxPopupMenuService() = default;
    // clientX, clientY: the menu's top-left corner in the view's client pixels.
    virtual int TrackPopupMenu(kxCadImageView* view, int clientX, int clientY, const std::string& title,
                               const std::vector<kxMenuItem>& items) = 0;
};

// The installed services, or null.
kxCadApplication* kxApplication();
kxCadFrame* kxFrame();
// The installed snap manager, else one that never snaps and shows no tip.
kxSnapService& kxSnapping();
// The installed input state, else nothing held.
bool kxIsShiftDown();
bool kxIsControlDown();
bool kxIsAltDown();
bool kxIsLeftButtonDown();

// The form the main frame's drawing task panel shows now; null without a
// main frame or a form.
kxDrawingPanelForm* GetDrawingPanelForm();
// Posts a command id through the installed CommandPoster; nothing without one.
void kxPostCommand(int id);
// The installed menu service's choice; 0 (nothing chosen) without one.
int kxTrackPopupMenu(kxCadImageView* view, int clientX, int clientY, const std::string& title,
                     const std::vector<kxMenuItem>& items);
