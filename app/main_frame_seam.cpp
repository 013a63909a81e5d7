#include "app/main_frame_seam.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "ui/task_panel_dlg.h"
#include "ui/toolbox.h"

MainFrameSeam::MainFrameSeam(MainFrameOptions options)
    : m_frame(std::make_unique<MainFrame>(std::move(options)))
{
    m_frame->installEventFilter(this);
}

MainFrameSeam::~MainFrameSeam()
{
    m_frame->removeEventFilter(this);
}


void MainFrameSeam::ShowDrawingPane(bool collapseToolpaths, bool keepGroups)
{
    m_frame->ShowDrawingPane(collapseToolpaths, keepGroups);
}

bool MainFrameSeam::ShowToolpathPanel(bool withList, bool withOperations)
{
    return m_frame->ShowToolpathPanel(withList, withOperations);
}

void MainFrameSeam::UpdateSelectionPane(bool designOpen, int selectedCount, const geBox2& selectionBox)
{
    m_frame->UpdateSelectionPane(designOpen, selectedCount, selectionBox);
}

AppChildView* MainFrameSeam::GetActiveChildView()
{
    return dynamic_cast<AppChildView*>(m_frame->GetActiveChildView());
}

BrantolAppToolbox& MainFrameSeam::hostOf(PanelHost host)
{
    switch (host) {
    case PanelHost::Startup:
        return m_frame->StartupHost();
    case PanelHost::Drawing:
        return m_frame->DrawingHost();
    case PanelHost::Toolpath:
        break;
    }
    return m_frame->ToolpathHost();
}

bool MainFrameSeam::HostHasForm(PanelHost host)
{
    return hostOf(host).IsFormShown();
}

void MainFrameSeam::DestroyCurrentForm(PanelHost host)
{
    hostOf(host).DestroyCurrentForm();
}

void MainFrameSeam::CloseForm(PanelHost host)
{
    hostOf(host).CloseForm();
}

int MainFrameSeam::HostRecordCount(PanelHost host)
{
    return static_cast<int>(hostOf(host).GroupRecords().size());
}

void MainFrameSeam::SetRecentFiles(const std::vector<std::string>& paths)
{
    m_frame->SetRecentFiles(paths);
    m_frame->FillRecentFilesGroup();
}

void MainFrameSeam::SetDropHandler(std::function<void(const std::vector<std::string>&)> handler)
{
    m_dropHandler = std::move(handler);
    m_frame->setAcceptDrops(true);
}

bool MainFrameSeam::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_frame.get()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (m_dropHandler && enter->mimeData()->hasUrls()) {
            enter->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::vector<std::string> paths;
        for (const QUrl& url : drop->mimeData()->urls()) {
            if (url.isLocalFile()) {
                paths.push_back(url.toLocalFile().toStdString());
            }
        }
        drop->acceptProposedAction();
        if (!paths.empty() && m_dropHandler) {
            m_dropHandler(paths);
        }
        return true;
    }
    case QEvent::Close:
        if (m_closeQuery && !m_closeQuery()) {
            event->ignore();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
