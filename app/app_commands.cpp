// The application's commands that need more than the start-up's own: the
// file commands around the open design, the toolpath commands and the
// task-panel forms they show, the tools and views of the design, the
// preview quality, the sample designs and help pages, the tool database and
// "Recalculate All Toolpaths".

#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPrinter>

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

std::string replaceFirst(std::string text, const std::string& placeholder, const std::string& value)
{
    const size_t at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// A toolpath command's form.
struct ToolpathCommandForm {
    CommandId command;
    const char* formClass;
    DialogId dialog;
    StringId caption;
};

const ToolpathCommandForm kToolpathForms[] = {
    {ID_DROVIA_TOOLPATH, "uiDroviaForm", IDD_DROVIA_FORM, IDS_DROVIA_TOOLPATH},
    {ID_PROFILE_TOOLPATH, "uiProfileMachineForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH},
    {ID_POCKET_TOOLPATH, "uiPocketMachineForm", IDD_POCKET_FORM, IDS_POCKET_TOOLPATH},
    {ID_DRILLING_TOOLPATH, "uiDrillForm", IDD_DRILL_FORM, IDS_DRILLING_TOOLPATH},
};

constexpr const char* kShading = "Shading";
constexpr const char* kSimulationQuality = "SimulationQuality";

}  // namespace

std::string QtFileFilter(const std::string& filter)
{
    // "name|patterns|name|patterns||": Qt wants "name (patterns)" entries
    // separated by ";;", with the patterns separated by spaces.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t bar = filter.find('|', start);
        parts.push_back(filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            break;
        }
        start = bar + 1;
    }
    std::string result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string name = parts[i];
        std::string patterns = parts[i + 1];
        if (name.empty() || patterns.empty()) {
            break;
        }
        // The name repeats its patterns in brackets; Qt reads the brackets.
        const size_t bracket = name.rfind(" (");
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
    return result.empty() ? filter : result;
}

BrantolCadDoc* BrantolApp::GetActiveDesign() const { return dynamic_cast<BrantolCadDoc*>(m_document.get()); }

BrantolCadDoc* BrantolApp::designOrBeep() const
{
    BrantolCadDoc* design = GetActiveDesign();
    if (design == nullptr) {
        utBeep();
    }
    return design;
}

void BrantolApp::installAppCommands()
{
    OnCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
    OnCommand(ID_FILE_SAVE_AS, [this] {
        if (m_document) {
            m_document->SaveDesignAs();
        }
    });
    OnUpdate(ID_FILE_SAVE_AS, [this](CommandState& state) { state.enabled = CountOpenDocs() > 0; });
    OnCommand(ID_FILE_PRINT_SETUP, [this] {
        if (!m_printer) {
            m_printer = std::make_unique<QPrinter>();
        }
        QPageSetupDialog dialog(m_printer.get(), m_frame ? m_frame->Window() : nullptr);
        dialog.exec();
    }, BusyGuard::Effect::ViewOnly);

    // Toolpaths.
    for (const ToolpathCommandForm& form : kToolpathForms) {
        const int id = form.command.value;
        OnCommand(form.command, [this, id] { OnToolpathCommand(id); });
    }
    OnCommand(ID_DELETE_TOOLPATH, [this] {
        if (designOrBeep() != nullptr) {
            mcToolpathManager& manager = mcToolpathManager::Global();
            manager.DeleteToolpathAt(manager.GetCurrentIndex());
        }
    });
    OnCommand(ID_COPY_TOOLPATH, [this] {
        if (designOrBeep() != nullptr) {
            mcToolpathManager& manager = mcToolpathManager::Global();
            manager.CopyToolpathAt(manager.GetCurrentIndex());
        }
    });
    // Edit Toolpath, Save Toolpath and Toolpath Timing are the toolpath panel's (app/brantol_app.cpp).
    OnCommand(ID_ADD_TABS, [this] {
        if (GetActiveDesign() != nullptr) {
            ShowPanelForm(PanelHost::Toolpath, "uiTabForm", {}, IDD_TAB_FORM, IDS_TOOLPATH_TABS_CAPTION,
                          IDD_TAB_FORM.value, true);
        }
    });
    OnCommand(ID_SETUP_MATERIAL, [this] {
        ShowPanelForm(PanelHost::Toolpath, "ToolpathPosForm", {}, IDD_TOOLPATH_POS_FORM, IDS_MATERIAL_SETUP_CAPTION,
                      IDD_TOOLPATH_POS_FORM.value, true);
    });
    OnCommand(ID_RECALCULATE_ALL_TOOLPATHS, [this] { OnRecalculateAllToolpaths(); });
    OnUpdate(ID_RECALCULATE_ALL_TOOLPATHS,
             [](CommandState& state) { state.enabled = mcToolpathManager::Global().GetCount() > 0; });
    OnCommand(ID_TOOL_DATABASE, [this] { OnToolDatabase(); });

    // Panels and the job's material.
    OnCommand(ID_SHOW_DRAWING_TAB, [this] {
        if (m_frame) {
            m_frame->DestroyCurrentForm(PanelHost::Drawing);
            m_frame->ShowDrawingPane(true, false);
            m_frame->CreateDrawingToolbars();
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_MATERIAL_SIZE, [this] {
        if (!m_frame) {
            return;
        }
        m_frame->CloseForm(PanelHost::Drawing);
        TaskPanelFormArguments arguments;
        arguments.pendingCommand = ID_ZOOM_TO_DRAWING.value;
        arguments.convertsDrawing = true;
        arguments.canCentre = true;
        ShowPanelForm(PanelHost::Drawing, "SheetForm", arguments, IDD_SHEET_FORM, IDS_JOB_MATERIAL_CAPTION,
                      IDD_SHEET_FORM.value, false);
        m_frame->ShowDrawingPane(false, true);
    });

    // Tools and views of the open design.
    OnCommand(ID_SELECT_CURSOR, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            if (design->IsSelectToolActive(nullptr)) {
                design->ClearSelectionAndUpdate();
                design->InvalidateFirstView();
            }
            design->SelectSelectTool(0, false);
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_TRANSFORM_CURSOR, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SelectSelectTool(1, true);
            design->InvalidateFirstView();
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_NODE_EDITING_MODE, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SelectNodeEditTool();
        }
    }, BusyGuard::Effect::ViewOnly);
    // The design makes no text-editing tool, so the current one stays.
    OnCommand(ID_TEXT_EDITING_MODE, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetCurrentToolByName("kxTextEditTool");
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_ZOOM_BOX, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetCurrentToolByName("kxZoomTool");
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_PAN, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetCurrentToolByName("kxPanTool");
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_REFRESH_2D_VIEW, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->InvalidateFirstView();
        }
    }, BusyGuard::Effect::ViewOnly);
    OnCommand(ID_SET_DOC_NAME, [this] {
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->SetTitleFromPath();
        }
    }, BusyGuard::Effect::ViewOnly);
    // Snapping options have no dialog of their own; without a design the
    // command says it needs one.
    OnCommand(ID_SNAPPING_OPTIONS, [this] { designOrBeep(); }, BusyGuard::Effect::ViewOnly);

    // The preview quality and Simulate Toolpaths are the preview's own commands (InstallPreviewCommands).

    // The sample designs; the other demo ids have no file and stay out.
    const std::pair<CommandId, const char*> samples[] = {{ID_LOAD_DEMO_FILE_1, "WingSpar.dqz"},
                                                         {ID_LOAD_DEMO_FILE_2, "Gear.dqz"},
                                                         {ID_LOAD_DEMO_FILE_3, "NamePlate.dqz"},
                                                         {ID_LOAD_DEMO_FILE_4, "LocoWheel.dqz"},
                                                         {ID_LOAD_DEMO_FILE_5, "Conrod.dqz"}};
    for (const auto& [id, file] : samples) {
        const std::string name = file;
        OnCommand(id, [this, name] { OnLoadDemoFile(name); });
    }

    for (CommandId help : {ID_HELP_INDEX, ID_HELP_USING, ID_HELP_CONTENTS}) {
        OnCommand(help, [this] { OpenInstalledPage("Help/index.htm"); }, BusyGuard::Effect::ViewOnly);
    }
    OnCommand(ID_WHATS_NEW, [this] { OpenInstalledPage("Help/WhatsNew/WhatsNew.htm"); },
              BusyGuard::Effect::ViewOnly);
}

void BrantolApp::OnFileOpen()
{
    if (!CloseDrawingFormAndRepost(ID_FILE_OPEN.value)) {
        return;
    }
    FileDialogRequest request;
    request.filter = QtFileFilter(appString(IDS_OPEN_FILE_FILTER));
    const std::optional<std::string> path = utGetOpenFileName(request);
    if (!path) {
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
    std::unique_ptr<utTaskPanelDlg> form = m_forms.Make(formClass, arguments);
    if (!form) {
        return false;
    }
    if (closeFirst) {
        m_frame->CloseForm(host);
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
    if (form->IsExclusive()) {
        m_frame->CloseForm(PanelHost::Drawing);
    }
    return m_frame->ShowForm(PanelHost::Drawing, std::move(form), dialog, caption, iconId);
}

void BrantolApp::OnToolpathCommand(int commandId)
{
    if (designOrBeep() == nullptr) {
        return;
    }
    if (JobMaterialBlock().IsEmpty()) {
        // The material setup form issues the command again once the block has a box.
        TaskPanelFormArguments arguments;
        arguments.pendingCommand = commandId;
        ShowPanelForm(PanelHost::Toolpath, "ToolpathPosForm", arguments, IDD_TOOLPATH_POS_FORM,
                      IDS_MATERIAL_SETUP_CAPTION, IDD_TOOLPATH_POS_FORM.value, false);
        return;
    }
    for (const ToolpathCommandForm& form : kToolpathForms) {
        if (form.command.value == commandId) {
            ShowPanelForm(PanelHost::Toolpath, form.formClass, {}, form.dialog, form.caption, form.dialog.value, true);
            return;
        }
    }
}

int BrantolApp::GetSimulationQuality() { return GetAppProfileInt(kShading, kSimulationQuality, 0); }

void BrantolApp::SetSimulationQuality(int quality)
{
    z3kPreview().simulationQuality = quality;
    WriteAppProfileInt(kShading, kSimulationQuality, quality);
    if (z3kSimulationBlock() != nullptr) {
        z3kSetSimulationBlock(nullptr);
        if (BrantolCadDoc* design = GetActiveDesign()) {
            design->Simulate();
        }
    }
}

void BrantolApp::OnLoadDemoFile(const std::string& file)
{
    if (m_installFolder.empty()) {
        return;
    }
    const std::string path = m_installFolder + "Sample Files/" + file;
    // A sample that is not installed does nothing more.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        OpenDocumentFile(path);
    }
}

bool BrantolApp::OpenInstalledPage(const std::string& relativePath)
{
    if (m_installFolder.empty()) {
        return false;
    }
    const std::string path = m_installFolder + relativePath;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    return utHyperLink::GotoURL(path) > utHyperLink::kOpenedThreshold;
}

void BrantolApp::OnRecalculateAllToolpaths()
{
    std::string succeeded;
    std::string failed;
    if (mcToolpathManager::Global().RecalculateAllToolpaths(succeeded, failed)) {
        AppMessageBox(appString(IDS_ALL_TOOLPATHS_RECALCULATED), MB_USERICON);
    } else {
        AppMessageBox(replaceFirst(appString(IDS_RECALCULATE_ERRORS), "%s", failed), MB_USERICON);
    }
}

void BrantolApp::OnToolDatabase()
{
    if (!m_forms.runToolDatabase) {
        return;
    }
    const std::vector<mcToolType> allowed = {mcToolBallNose,  mcToolEndMill,           mcToolRadiusedEndMill,
                                             mcToolVBit,      mcToolEngraving,         mcToolRadiusedEngraving,
                                             mcToolDrill};
    m_forms.runToolDatabase(allowed);
}
