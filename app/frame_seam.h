#pragma once
// What the application object asks of the main frame, its task-panel hosts
// and its views, by the frame's own operation names. MainFrame implements
// it through MainFrameSeam (app/main_frame_seam.h); tests use a recording
// double.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/box2.h"
#include "platform/resource_id.h"

class QMainWindow;
class CommandTarget;
class kxCadImageView;
class kxDrawingDocument;
class utTaskPanelDlg;

// The three task-panel hosts.
enum class PanelHost { Startup, Drawing, Toolpath };

// The active child frame's active view.
class AppChildView {
public:
    enum class Kind { Drawing2d, Graphics3d, Other };
    virtual ~AppChildView() = default;
    virtual Kind ViewKind() const = 0;
    // True when the screen point lies inside the view's client area.
    virtual bool ContainsScreenPoint(int x, int y) const = 0;
    virtual bool OnMouseWheel(unsigned flags, int delta, int x, int y) = 0;
    // Restores the view's frame, makes the view active and brings it to the top.
    virtual void ActivateView() = 0;
    // The view's command handlers (first in the routing chain), or none.
    virtual const CommandTarget* Commands() const { return nullptr; }
};

class FrameSeam {
public:
    virtual ~FrameSeam() = default;

    // The main window (placement, drops, the owner of boxes).
    virtual QMainWindow* Window() = 0;

    virtual void SetNoDocumentLayout(bool noDocument) = 0;
    virtual void ShowDrawingPane(bool collapseToolpaths, bool keepGroups) = 0;
    virtual void ShowToolpathPane(bool collapseDrawing) = 0;
    virtual bool ShowToolpathPanel(bool withList, bool withOperations) = 0;
    virtual bool CreateDrawingToolbars() = 0;
    virtual bool EnableBars(bool enable) = 0;
    virtual void ActivatePane(int id) = 0;
    // The selection-size pane from the selection; both panes blank without a design.
    virtual void UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox) = 0;
    virtual AppChildView* GetActiveChildView() = 0;

    // The task-panel hosts.
    virtual bool HostHasForm(PanelHost host) = 0;
    virtual void DestroyCurrentForm(PanelHost host) = 0;
    // Removes the host's groups (and its form).
    virtual void CloseForm(PanelHost host) = 0;
    // The host's group records (a form's group is none).
    virtual int HostRecordCount(PanelHost host) = 0;
    // Shows the form (owned from here on) in the host's panel as its last
    // group: the dialog id is its layout and group id, the caption string
    // and the icon head the group. False when the panel cannot show it (the
    // form is then deleted).
    virtual bool ShowForm(PanelHost host, std::unique_ptr<utTaskPanelDlg> form, DialogId dialog, StringId caption,
                          int iconId);
    // The start-up panel's own start-page painting (true) or the plain look
    // of a panel showing a form (false), which also empties the panel.
    virtual void SetStartupPaintManager(bool startPage) { (void)startPage; }
    // The preview form in the toolpath host (dialog 185, caption 137, icon 185).
    virtual void ShowSimulationForm() = 0;
    // The toolpath panel's "Save Toolpaths" form under the toolpath list;
    // false when it cannot be shown.
    virtual bool ShowToolpathSaveForm() { return false; }
    // The toolpath panel's "Estimated Machining Time" form.
    virtual bool ShowToolpathSummaryForm() { return false; }
    // True while the job material form of a new design is shown.
    virtual bool IsJobMaterialFormOpen() = 0;

    // Makes the 3D view's child frame; false when it cannot be made.
    virtual bool Create3dViewFrame() = 0;
    virtual bool Has3dView() = 0;
    // Restores the 3D view's frame, makes it active and brings it to the top.
    virtual void Activate3dView() = 0;
    // True when the 3D view renders through the software renderer.
    virtual bool Is3dViewSoftwareRendered() = 0;
    // Destroys the 3D view's frame when there is one.
    virtual void Destroy3dViewFrame() = 0;

    // The design's 2D view in a document window; the view, or null when the
    // frame shows none.
    virtual kxCadImageView* OpenDrawingView(kxDrawingDocument* document)
    {
        (void)document;
        return nullptr;
    }
    // The open design's 2D view, or null.
    virtual kxCadImageView* DrawingView() { return nullptr; }
    // Closes the design's document window; the design goes after it.
    virtual void CloseDrawingView() {}

    // The frame's own command handlers (third in the routing chain), or none.
    virtual const CommandTarget* Commands() const { return nullptr; }
    // The recent files the start page lists.
    virtual void SetRecentFiles(const std::vector<std::string>& paths) = 0;

    // Files dropped on the window are handed to this.
    virtual void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) = 0;
    // Asked when the user closes the window: false keeps it open.
    virtual void SetCloseQuery(std::function<bool()> query) = 0;
};
