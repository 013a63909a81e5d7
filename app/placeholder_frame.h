#pragma once
// The main window until the real main frame takes its place: a plain
// window with a placeholder document area, which takes dropped files and
// asks before it closes. Panels, bars and views it does not have answer as
// empty.

#include <QMainWindow>

#include "app/frame_seam.h"

class QLabel;

class PlaceholderFrame : public QMainWindow, public FrameSeam {
public:
    PlaceholderFrame();

    QMainWindow* Window() override { return this; }
    void SetNoDocumentLayout(bool noDocument) override;
    void ShowDrawingPane(bool, bool) override {}
    void ShowToolpathPane(bool) override {}
    bool ShowToolpathPanel(bool, bool) override { return true; }
    bool CreateDrawingToolbars() override { return true; }
    bool EnableBars(bool enable) override;
    void ActivatePane(int) override {}
    void UpdateSelectionPane() override {}
    AppChildView* GetActiveChildView() override { return nullptr; }
    bool HostHasForm(PanelHost) override { return false; }
    void DestroyCurrentForm(PanelHost) override {}
    void CloseForm(PanelHost) override {}
    int HostRecordCount(PanelHost) override { return 0; }
    void ShowSimulationForm() override {}
    bool IsJobMaterialFormOpen() override { return false; }
    bool Create3dViewFrame() override { return false; }
    bool Has3dView() override { return false; }
    void Activate3dView() override {}
    bool Is3dViewSoftwareRendered() override { return false; }
    void Destroy3dViewFrame() override {}
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) override;
    void SetCloseQuery(std::function<bool()> query) override { m_closeQuery = std::move(query); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_area;
    std::function<void(const std::vector<std::string>&)> m_dropHandler;
    std::function<bool()> m_closeQuery;
};
