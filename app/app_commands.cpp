// What the application's commands share: the open design, the task-panel
// forms they show, File > Open's procedure, the preview quality, the sample
// designs and the help pages. The handlers themselves are registered by
// menu (app/commands_file.cpp, _edit, _view, _toolpaths, _help).

#include <filesystem>
#include <utility>

#include "app/brantol_app.h"
#include "app/brantol_cad_doc.h"
#include "core/app_message_box.h"
#include "core/app_profile.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "platform/beep.h"
#include "platform/file_dialogs.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "ui/hyperlink.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"
#include "view3d/drawable_relief.h"
#include "view3d/preview_settings.h"

namespace {

constexpr const char* kShading = "Shading";
constexpr const char* kSimulationQuality = "SimulationQuality";

}  // namespace

// Splits the filter at each bar, then joins the parts in pairs. "Designs (*.a;*.b)|*.a;*.b||"
// splits into the name, the patterns and two empty parts, and gives "Designs (*.a *.b)".
std::string QtFileFilter(const std::string& filter)
{
    // "name|patterns|name|patterns||": Qt wants "name (patterns)" entries
    // separated by ";;", with the patterns separated by spaces.
    std::vector<std::string> parts;
    size_t start = 0;
    // With <=, a bar at the very end still yields a last empty part; find then returns npos and
    // the loop ends.
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    std::string result;
    // A last part without a partner is ignored, and the first pair with an empty half ends the
    // list.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string name = parts[i];
        std::string patterns = parts[i + 1];
        if (name.empty() || patterns.empty()) {
            break;
        }
        // The name repeats its patterns in brackets; Qt reads the brackets.
        const size_t bracket = name.rfind(" (");
        // Only the last bracket goes, and only when it closes the name: "Picture (old) (*.bmp)"
        // keeps "(old)".
        if (bracket != std::string::npos && name.back() == ')') {
            name.erase(bracket);
        }
        for (char& c : patterns) {
            if (c == ';') {
                c = ' ';
            }
        }
        if (!result.empty()) {
            result += ";;";
        }
        result += name + " (" + patterns + ")";
    }
    // Text without a bar forms no pair, so it is handed back unchanged.
    return result.empty() ? filter : result;
}

// Null both when no document is open and when the open one is of another type.
BrantolCadDoc* BrantolApp::GetActiveDesign() const { return dynamic_cast<BrantolCadDoc*>(m_document.get()); }

BrantolCadDoc* BrantolApp::designOrBeep() const
{
    BrantolCadDoc* design = GetActiveDesign();
    if (design == nullptr) {
        utBeep();
    }
    return design;
}

void BrantolApp::OnFileOpen()
{
    // With a form open in the drawing panel, this closes it, posts the same command again and
    // returns false; the second run finds no form and goes on to the file dialog.
    if (!CloseDrawingFormAndRepost(ID_FILE_OPEN.value)) {
        return;
    }
    FileDialogRequest request;
    request.filter = QtFileFilter(appString(IDS_OPEN_FILE_FILTER));
    const std::optional<std::string> path = utGetOpenFileName(request);
    if (!path) {
        // The drawing form is already gone by now, so cancelling brings the drawing pane back for
        // the design that stays open.
        if (m_document && m_frame) {
            m_frame->DestroyCurrentForm(PanelHost::Drawing);
            m_frame->ShowDrawingPane(true, false);
        }
        return;
    }
    // OpenDocumentFile offers to save and closes the open design first.
    OpenDocumentFile(*path);
}

bool BrantolApp::ShowPanelForm(PanelHost host, const std::string& formClass, const TaskPanelFormArguments& arguments,
                               DialogId dialog, StringId caption, int iconId, bool closeFirst)
{
    if (!m_frame) {
        return false;
    }
    // The form is made before anything is closed, so a class that is not registered leaves the
    // panel as it was.
    std::unique_ptr<utTaskPanelDlg> form = m_forms.Make(formClass, arguments);
    if (!form) {
        return false;
    }
    if (closeFirst) {
        m_frame->CloseForm(host);
        // A form that is not exclusive shares the panel with the toolpath list, so the list is
        // shown again before the form goes in.
        if (host == PanelHost::Toolpath && !form->IsExclusive()) {
            m_frame->ShowToolpathPanel(true, false);
        }
    }
    return m_frame->ShowForm(host, std::move(form), dialog, caption, iconId);
}

bool BrantolApp::ShowDrawingForm(const std::string& formClass, const TaskPanelFormArguments& arguments,
                                 DialogId dialog, StringId caption, int iconId)
{
    if (!m_frame) {
        return false;
    }
    std::unique_ptr<utTaskPanelDlg> form = m_forms.Make(formClass, arguments);
    if (!form) {
        return false;
    }
    // Only an exclusive form closes the current one first; the caller has no say in it, unlike
    // closeFirst in ShowPanelForm.
    if (form->IsExclusive()) {
        m_frame->CloseForm(PanelHost::Drawing);
    }
    return m_frame->ShowForm(PanelHost::Drawing, std::move(form), dialog, caption, iconId);
}

int BrantolApp::GetSimulationQuality() { return GetAppProfileInt(kShading, kSimulationQuality, 0); }

void BrantolApp::SetSimulationQuality(int quality)
{
    // The new quality must be set before Simulate runs below, so that the rebuilt block can use
    // it.
    z3kPreview().simulationQuality = quality;
    WriteAppProfileInt(kShading, kSimulationQuality, quality);
    // Without an existing block the new value is only stored. With one, the block is dropped first
    // and then simulated afresh; if no design is active it stays dropped.
    if (z3kSimulationBlock() != nullptr) {
        z3kSetSimulationBlock(nullptr);
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->Simulate();
        }
    }
}

void BrantolApp::OnLoadDemoFile(const std::string& file)
{
    // An empty folder would turn the path below into one relative to the current directory.
    if (m_installFolder.empty()) {
        return;
    }
    const std::string path = m_installFolder + "Sample Files/" + file;
    // A sample that is not installed does nothing more.
    std::error_code error;
    // The overload with an error code returns false on a failed lookup instead of throwing.
    if (std::filesystem::is_regular_file(path, error)) {
        OpenDocumentFile(path);
    }
}

bool BrantolApp::OpenInstalledPage(const std::string& relativePath)
{
    if (m_installFolder.empty()) {
        return false;
    }
    // The install folder ends in a separator, so plain joining works: a program at /opt/x/bin/app
    // gives "/opt/x/".
    const std::string path = m_installFolder + relativePath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    // The launcher answers with a number, and only one above the threshold counts as opened.
    return utHyperLink::GotoURL(path) > utHyperLink::kOpenedThreshold;
}

