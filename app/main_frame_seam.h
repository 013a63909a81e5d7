#pragma once
// The main window (MainFrame, ui/main_frame.h) as the application object asks
// for it: the frame's own operations passed on, the three task-panel hosts by
// name, files dropped on the window, and the question asked before the window
// closes. It owns the window. (The 2D view reaches the window through
// MainFrameCadSeam.)

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_seam.h"
#include "ui/main_frame.h"
#include "ui/view2d_pane.h"

class AppSimulationFormHost;
class BrantolAppToolbox;
class Graphics3dChildView;

// Keys and buttons of a wheel turn as the platform's flags (MK_LBUTTON 1,
// MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8, MK_MBUTTON 16), and back.
unsigned WheelFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
Qt::MouseButtons WheelButtons(unsigned flags);
Qt::KeyboardModifiers WheelModifiers(unsigned flags);

// A document window's view widget as the application object asks for it:
// the 2D view (CadViewWidget) or another view.
class WidgetChildView : public AppChildView {
public:
    void SetWidget(QWidget* view) { m_view = view; }
    Kind ViewKind() const override;
    bool ContainsScreenPoint(int x, int y) const override;
    // Sends the turn to the view as a wheel event; answers whether it took it.
    bool OnMouseWheel(unsigned flags, int delta, int x, int y) override;
    void ActivateView() override;

private:
    QPointer<QWidget> m_view;
};

class MainFrameSeam : public QObject, public FrameSeam {
public:
    explicit MainFrameSeam(MainFrameOptions options = {});
    ~MainFrameSeam() override;

    MainFrame& Frame() { return *m_frame; }

    // FrameSeam.
    QMainWindow* Window() override { return m_frame.get(); }
    void SetNoDocumentLayout(bool noDocument) override { m_frame->SetNoDocumentLayout(noDocument); }
    void ShowDrawingPane(bool collapseToolpaths, bool keepGroups) override;
    void ShowToolpathPane(bool collapseDrawing) override { m_frame->ShowToolpathPane(collapseDrawing); }
    bool ShowToolpathPanel(bool withList, bool withOperations) override;
    bool CreateDrawingToolbars() override { return m_frame->CreateDrawingToolbars(); }
    bool EnableBars(bool enable) override { return m_frame->EnableBars(enable); }
    void ActivatePane(int id) override { m_frame->ActivatePane(id); }
    void UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox) override;
    AppChildView* GetActiveChildView() override;
    bool HostHasForm(PanelHost host) override;
    void DestroyCurrentForm(PanelHost host) override;
    void CloseForm(PanelHost host) override;
    int HostRecordCount(PanelHost host) override;
    bool ShowForm(PanelHost host, std::unique_ptr<utTaskPanelDlg> form, DialogId dialog, StringId caption,
                  int iconId) override;
    void SetStartupPaintManager(bool startPage) override { m_frame->SetStartupPaintManager(startPage); }
    // The preview form in the toolpath panel.
    void ShowSimulationForm() override;
    bool ShowToolpathSaveForm() override { return m_frame->ShowToolpathSaveForm(); }
    bool ShowToolpathSummaryForm() override { return m_frame->ShowToolpathSummaryForm(); }
    // The job material form comes with the document's forms; until then it is never open.
    bool IsJobMaterialFormOpen() override { return false; }
    // The one 3D view in the document area (ui/view3d_window.h).
    bool Create3dViewFrame() override;
    bool Has3dView() override;
    void Activate3dView() override;
    bool Is3dViewSoftwareRendered() override;
    void Destroy3dViewFrame() override;
    void SetRecentFiles(const std::vector<std::string>& paths) override;
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) override;
    void SetCloseQuery(std::function<bool()> query) override { m_closeQuery = std::move(query); }
    kxCadImageView* OpenDrawingView(kxDrawingDocument* document) override;
    kxCadImageView* DrawingView() override;
    void CloseDrawingView() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrantolAppToolbox& hostOf(PanelHost host);
    // Puts the 2D view's pane into the document area when it is not there yet.
    void attachDrawingPane();

    std::unique_ptr<MainFrame> m_frame;
    WidgetChildView m_childView;
    std::unique_ptr<Graphics3dChildView> m_view3dChild;
    std::unique_ptr<AppSimulationFormHost> m_simulationHost;
    QPointer<QWidget> m_drawingChild;
    QPointer<CadViewPane> m_drawingPane;
    std::function<void(const std::vector<std::string>&)> m_dropHandler;
    std::function<bool()> m_closeQuery;
};
