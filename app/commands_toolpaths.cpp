// The application's handlers of the Toolpaths menu: the four toolpath
// forms, editing, copying, deleting, saving and timing the job's
// toolpaths, the material setup, holding tabs, recalculation, the tool
// database and the preview's switches. Texts, shortcuts and busy effects
// are the commands' records (res/commands/*.tsv).

#include <string>
#include <vector>

#include "app/brantol_app.h"
#include "app/view3d_frame.h"
#include "core/app_message_box.h"
#include "generated/command_ids.h"
#include "generated/dialog_ids.h"
#include "generated/string_ids.h"
#include "machining/material_block.h"
#include "machining/toolpath_manager.h"
#include "platform/beep.h"
#include "platform/message_service.h"
#include "platform/string_table.h"
#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

namespace {

// Takes the text by value and returns the changed copy. One search is made, so "A %s B %s" with
// the value "x" gives "A x B %s", and a placeholder that comes in with the value is not expanded.
// A text without the placeholder comes back unchanged.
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

// Serves both registration and dispatch: installToolpathCommands registers a handler for each row
// and OnToolpathCommand opens the row's form, so a new toolpath form needs just a row here.
// Command ids must differ, as the lookup stops at the first match.
const ToolpathCommandForm kToolpathForms[] = {
    {ID_DROVIA_TOOLPATH, "uiDroviaForm", IDD_DROVIA_FORM, IDS_DROVIA_TOOLPATH},
    {ID_PROFILE_TOOLPATH, "uiProfileMachineForm", IDD_PROFILE_FORM, IDS_PROFILE_TOOLPATH},
    {ID_POCKET_TOOLPATH, "uiPocketMachineForm", IDD_POCKET_FORM, IDS_POCKET_TOOLPATH},
    {ID_DRILLING_TOOLPATH, "uiDrillForm", IDD_DRILL_FORM, IDS_DRILLING_TOOLPATH},
};

}  // namespace

void BrantolApp::installToolpathCommands()
{
    for (const ToolpathCommandForm& form : kToolpathForms) {
        // The handler keeps the bare number, the same shape in which OnToolpathCommand hands a
        // pending command to the material form.
        const int id = form.command.value;
        OnCommand(form.command, [this, id] { OnToolpathCommand(id); });
    }
    OnCommand(ID_SETUP_MATERIAL, [this] {
        // Opened from the menu the form gets no toolpath command to follow up, unlike the call in
        // OnToolpathCommand.
        ShowPanelForm(PanelHost::Toolpath, "ToolpathPosForm", {}, IDD_TOOLPATH_POS_FORM, IDS_MATERIAL_SETUP_CAPTION,
                      IDD_TOOLPATH_POS_FORM.value, true);
    });
    OnCommand(ID_EDIT_TOOLPATH, [this] {
        // An open document is enough here, where copy and delete ask for a design through
        // designOrBeep.
        if (!m_document) {
            utBeep();
            return;
        }
        mcToolpathManager& manager = mcToolpathManager::Global();
        manager.EditToolpath(manager.GetCurrentIndex());
    });
    OnCommand(ID_COPY_TOOLPATH, [this] {
        if (designOrBeep() != nullptr) {
            mcToolpathManager& manager = mcToolpathManager::Global();
            manager.CopyToolpathAt(manager.GetCurrentIndex());
        }
    });
    OnCommand(ID_DELETE_TOOLPATH, [this] {
        if (designOrBeep() != nullptr) {
            mcToolpathManager& manager = mcToolpathManager::Global();
            manager.DeleteToolpathAt(manager.GetCurrentIndex());
        }
    });
    OnCommand(ID_RECALCULATE_ALL_TOOLPATHS, [this] { OnRecalculateAllToolpaths(); });
    // With an empty list the command is disabled. The handler captures nothing because the manager
    // is global.
    OnUpdate(ID_RECALCULATE_ALL_TOOLPATHS,
             [](CommandState& state) { state.enabled = mcToolpathManager::Global().GetCount() > 0; });
    OnCommand(ID_SAVE_TOOLPATH, [this] {
        if (!m_document) {
            utBeep();
            return;
        }
        if (m_frame) {
            m_frame->ShowToolpathSaveForm();
        }
    });
    OnCommand(ID_TOOLPATH_TIMING, [this] {
        if (!m_document) {
            utBeep();
            return;
        }
        if (m_frame) {
            m_frame->ShowToolpathSummaryForm();
        }
    });
    OnCommand(ID_ADD_TABS, [this] {
        // Without a design this does nothing and, unlike its neighbours, makes no beep.
        if (GetActiveDesign() != nullptr) {
            ShowPanelForm(PanelHost::Toolpath, "uiTabForm", {}, IDD_TAB_FORM, IDS_TOOLPATH_TABS_CAPTION,
                          IDD_TAB_FORM.value, true);
        }
    });
    OnCommand(ID_TOOL_DATABASE, [this] { OnToolDatabase(); });

    // Simulate Toolpaths and the preview quality are the preview's (app/view3d_frame.cpp).
    InstallPreviewCommands(*this);
    OnCommand(ID_DISPLAY_SIMULATION_TIME, [this] { DisplaySimulationTime = !DisplaySimulationTime; });
    OnUpdate(ID_DISPLAY_SIMULATION_TIME, [this](CommandState& state) { state.checked = DisplaySimulationTime; });
    // The flag is also read on saving a design: updateEveryRetract in app/design_file.cpp puts it
    // in the "Simulation" record. Opening a design does not set it back.
    OnCommand(ID_UPDATE_SIMULATION_EVERY_RETRACT,
              [this] { UpdateSimulationEveryRetract = !UpdateSimulationEveryRetract; });
    OnUpdate(ID_UPDATE_SIMULATION_EVERY_RETRACT,
             [this](CommandState& state) { state.checked = UpdateSimulationEveryRetract; });
    // Changed through the setter, not by flipping the member as above. The tick reads m_swapTo3d,
    // so the setter has to keep that member up to date.
    OnCommand(ID_AUTO_OPEN_3D_VIEW, [this] { SetSwapTo3dWhenCalcToolpath(!m_swapTo3d); });
    OnUpdate(ID_AUTO_OPEN_3D_VIEW, [this](CommandState& state) { state.checked = m_swapTo3d; });
}

// May run twice for one choice. With no material, ID_POCKET_TOOLPATH first opens "ToolpathPosForm"
// with its id pending; issued again once the block has a box, it passes the check and opens
// "uiPocketMachineForm". The design is checked first, so the material form does not appear without
// one. An id outside the table ends with nothing opened.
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

void BrantolApp::OnRecalculateAllToolpaths()
{
    std::string succeeded;
    std::string failed;
    // The manager fills both lists, but only the failed one reaches the user; the call needs a
    // place for the other.
    if (mcToolpathManager::Global().RecalculateAllToolpaths(succeeded, failed)) {
        AppMessageBox(appString(IDS_ALL_TOOLPATHS_RECALCULATED), MB_USERICON);
    } else {
        // The failed text is inserted as plain text and not used as a format, so a percent sign in
        // it is harmless.
        AppMessageBox(replaceFirst(appString(IDS_RECALCULATE_ERRORS), "%s", failed), MB_USERICON);
    }
}

void BrantolApp::OnToolDatabase()
{
    // The database dialog is reached through a hook that may be unset; the command then does
    // nothing.
    if (!m_forms.runToolDatabase) {
        return;
    }
    // Every kind of tool the database can hold: a form tool or a diamond
    // drag kept there could not be edited (its kind refused) if the menu's
    // database left it out. The brad point drill has no tool to build.
    const std::vector<mcToolType> allowed = {mcToolBallNose, mcToolEndMill,   mcToolRadiusedEndMill,
                                             mcToolVBit,     mcToolEngraving, mcToolRadiusedEngraving,
                                             mcToolDrill,    mcToolFormTool,  mcToolDiamondDrag};
    m_forms.runToolDatabase(allowed);
}
