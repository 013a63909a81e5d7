/*
 * Lets the application object start and run its commands without the real main window or design
 * files. The frame double turns requests into text in one ordered list and answers queries from
 * public fields that a test sets beforehand. The template double makes document doubles that share
 * one DocumentLog by reference, so opens, saves and destructions can still be counted after a
 * document is gone. The log and the service doubles must therefore outlive the application that
 * uses them.
 */
#pragma once
// Doubles of the frame, the design, the design template and the snapping
// switches for the application object's tests.

#include <QMainWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/document_seam.h"
#include "app/frame_seam.h"
#include "app/gui_root.h"
#include "cad/snap_settings.h"
#include "platform/services.h"
#include "root/composition_root.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

// Records every request by name; hosts hold what the test sets.
// The one composition root as main() makes it, with doubles for the
// desktop's services.
inline CompositionServices servicesOf(ApplicationServiceSet& application, MessageService& messages, kxInputState& input,
                               kxSnapSettings& snap)
{
    CompositionServices services;
    // AddTo comes first, so the three doubles assigned below win over whatever it filled in. They
    // are held by pointer and must outlive the root built from this set.
    application.AddTo(services);
    services.messages = &messages;
    services.inputState = &input;
    services.snapSettings = &snap;
    return services;
}

class RecordingFrame : public FrameSeam {
public:
    QMainWindow window;
    // Requests in order of arrival, arguments included. Tests compare these texts literally and
    // clear the list between steps, so a changed format breaks them.
    std::vector<std::string> calls;
    bool drawingForm = false;
    bool toolpathForm = false;
    int toolpathRecords = 0;
    bool jobMaterialFormOpen = false;
    // Decides whether Create3dViewFrame succeeds; has3d then tells whether a view exists.
    bool can3d = false;
    bool has3d = false;
    // Not owned: the test keeps the view alive while it is set here.
    AppChildView* activeView = nullptr;
    std::function<void(const std::vector<std::string>&)> dropHandler;
    std::function<bool()> closeQuery;

    QMainWindow* Window() override { return &window; }
    void SetNoDocumentLayout(bool noDocument) override { calls.push_back(noDocument ? "NoDocumentLayout(true)" : "NoDocumentLayout(false)"); }
    void ShowDrawingPane(bool a, bool b) override { calls.push_back(call("ShowDrawingPane", a, b)); }
    void ShowToolpathPane(bool a) override { calls.push_back(std::string("ShowToolpathPane(") + (a ? "true" : "false") + ")"); }
    bool ShowToolpathPanel(bool a, bool b) override
    {
        calls.push_back(call("ShowToolpathPanel", a, b));
        return true;
    }
    bool CreateDrawingToolbars() override
    {
        calls.push_back("CreateDrawingToolbars");
        return true;
    }
    bool EnableBars(bool enable) override
    {
        calls.push_back(enable ? "EnableBars(true)" : "EnableBars(false)");
        return true;
    }
    void ActivatePane(int id) override { calls.push_back("ActivatePane(" + std::to_string(id) + ")"); }
    // The selection's box is left out of the recorded text.
    void UpdateSelectionPane(bool designOpen, int count, const geBox2&) override
    {
        calls.push_back(std::string("UpdateSelectionPane(") + (designOpen ? "true" : "false") + ", " +
                        std::to_string(count) + ")");
    }
    void SetRecentFiles(const std::vector<std::string>& paths) override { recentFiles = paths; }
    std::vector<std::string> recentFiles;
    AppChildView* GetActiveChildView() override { return activeView; }
    bool HostHasForm(PanelHost host) override { return host == PanelHost::Drawing ? drawingForm : host == PanelHost::Toolpath && toolpathForm; }
    void DestroyCurrentForm(PanelHost host) override
    {
        // Besides recording, this clears the host's flag, so HostHasForm answers false afterwards
        // and a command waiting for the form to go can proceed.
        calls.push_back("DestroyCurrentForm(" + name(host) + ")");
        (host == PanelHost::Drawing ? drawingForm : toolpathForm) = false;
    }
    // Records the request and leaves the form flags alone, unlike DestroyCurrentForm.
    void CloseForm(PanelHost host) override { calls.push_back("CloseForm(" + name(host) + ")"); }
    int HostRecordCount(PanelHost host) override { return host == PanelHost::Toolpath ? toolpathRecords : 0; }
    void ShowSimulationForm() override { calls.push_back("ShowSimulationForm"); }
    bool ShowToolpathSaveForm() override
    {
        calls.push_back("ShowToolpathSaveForm");
        return true;
    }
    // Records "ShowForm(<host>, dialog, caption, icon)" and keeps the form.
    bool ShowForm(PanelHost host, std::unique_ptr<utTaskPanelDlg> form, DialogId dialog, StringId caption,
                  int iconId) override
    {
        calls.push_back("ShowForm(" + name(host) + ", " + std::to_string(dialog.value) + ", " +
                        std::to_string(caption.value) + ", " + std::to_string(iconId) + ")");
        // Ownership moves into the list, so a form lives as long as the frame even after its
        // host's flag is cleared.
        forms.push_back(std::move(form));
        (host == PanelHost::Drawing ? drawingForm : host == PanelHost::Toolpath ? toolpathForm : startupForm) = true;
        return true;
    }
    void SetStartupPaintManager(bool startPage) override
    {
        calls.push_back(startPage ? "SetStartupPaintManager(true)" : "SetStartupPaintManager(false)");
    }
    std::vector<std::unique_ptr<utTaskPanelDlg>> forms;
    bool startupForm = false;
    bool ShowToolpathSummaryForm() override
    {
        calls.push_back("ShowToolpathSummaryForm");
        return true;
    }
    bool IsJobMaterialFormOpen() override { return jobMaterialFormOpen; }
    bool Create3dViewFrame() override
    {
        calls.push_back("Create3dViewFrame");
        // A refused creation leaves has3d false, so a later request tries to create the view again
        // instead of activating it.
        has3d = can3d;
        return can3d;
    }
    bool Has3dView() override { return has3d; }
    void Activate3dView() override { calls.push_back("Activate3dView"); }
    bool Is3dViewSoftwareRendered() override { return false; }
    void Destroy3dViewFrame() override
    {
        calls.push_back("Destroy3dViewFrame");
        has3d = false;
    }
    void SetDropHandler(std::function<void(const std::vector<std::string>&)> handler) override { dropHandler = std::move(handler); }
    // Kept so that a test can call it directly, as a closing window would, and read the answer.
    void SetCloseQuery(std::function<bool()> query) override { closeQuery = std::move(query); }

    // Matches the whole text: "EnableBars" alone does not find "EnableBars(true)".
    bool called(const std::string& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }

private:
    // For example, call("ShowDrawingPane", true, false) gives "ShowDrawingPane(true, false)".
    static std::string call(const char* what, bool a, bool b)
    {
        return std::string(what) + "(" + (a ? "true" : "false") + ", " + (b ? "true" : "false") + ")";
    }
    static std::string name(PanelHost host)
    {
        return host == PanelHost::Startup ? "Startup" : host == PanelHost::Drawing ? "Drawing" : "Toolpath";
    }
};

// What happened to the designs the template made.
struct DocumentLog {
    // Paths in the order asked for, including those the template refused.
    std::vector<std::string> opened;
    int saves = 0;
    int destroyed = 0;
};

class FakeDocument : public AppDocument {
public:
    FakeDocument(DocumentLog& log, std::string title) : m_log(log), m_title(std::move(title)) {}
    // Counting in the destructor shows that the application really released the design, not merely
    // forgot it.
    ~FakeDocument() override { ++m_log.destroyed; }
    std::string Title() const override { return m_title; }
    bool IsModified() const override { return modified; }
    void SetModified(bool on) override { modified = on; }
    bool SaveDesign() override
    {
        // Counted before the outcome is known, so a failed save counts too; it also leaves the
        // design modified.
        ++m_log.saves;
        if (saveSucceeds) {
            modified = false;
        }
        return saveSucceeds;
    }
    void SimulateToolpath() override {}
    void ActivateFirstView() override {}

    bool modified = false;
    bool saveSucceeds = true;

private:
    DocumentLog& m_log;
    std::string m_title;
};

class FakeTemplate : public DocumentTemplate {
public:
    explicit FakeTemplate(DocumentLog& log) : m_log(log) {}
    std::unique_ptr<AppDocument> OpenDocumentFile(const std::string& path) override
    {
        m_log.opened.push_back(path);
        // Any path containing "broken" stands for a file that cannot be opened; it is logged first
        // and then refused with null.
        if (path.find("broken") != std::string::npos) {
            return nullptr;
        }
        // The whole path becomes the title, which lets tests look for it in message texts.
        return std::make_unique<FakeDocument>(m_log, path);
    }
    std::unique_ptr<AppDocument> NewDocument() override { return std::make_unique<FakeDocument>(m_log, "Untitled"); }

private:
    DocumentLog& m_log;
};

// The snapping switches, as saved (all on) and as start-up leaves them.
class RecordingSnap : public kxSnapSettings {
public:
    // Registers this object as the snap settings service. As the last member, m_installed is
    // destroyed first, before the flags it exposes.
    RecordingSnap() : m_installed(this) {}
    void LoadSettings() override { loaded = true; }
    bool HasGeometrySnap() const override { return true; }
    void SetGeometrySnap(bool on) override { geometry = on; }
    void SetGeometrySnapKinds(bool c, bool e, bool m, bool a) override { kinds = {c, e, m, a}; }
    void SetConstraintSnap(bool on) override { constraints = on; }
    void SetCursorText(bool on) override { cursorText = on; }

    bool loaded = false;
    // The switches begin on and LoadSettings does not touch them, so a false seen after a start
    // came from a setter call.
    bool geometry = true;
    std::vector<bool> kinds = {true, true, true, true};
    bool constraints = true;
    bool cursorText = true;

private:
    ScopedService<kxSnapSettings> m_installed;
};
