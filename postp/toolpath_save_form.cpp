/*
 * Keeps the save form's toolpath list and its save buttons in step with the toolpath manager and
 * the chosen options. The manager's notifications go through Refresh to UpdateControls, which runs
 * CheckToolpaths and then shows either the toolpaths or the reason why they cannot be written. The
 * handlers for post and direct output let the saver react first and then switch saving off again
 * if the check fails. UpdateControls does nothing until OnInitDialog has succeeded.
 */
#include "postp/toolpath_save_form.h"

#include <cstdio>

#include "core/app_profile.h"
#include "core/session_state.h"
#include "generated/string_ids.h"
#include "machining/tool.h"
#include "machining/toolpath.h"
#include "platform/string_table.h"
#include "platform/text_encoding.h"

namespace {
// The saver's settings section, where the all-visible switch is kept too.
constexpr const char* kSection = "Toolpaths";
}  // namespace

ToolpathSaveForm::ToolpathSaveForm(mcToolpathManager* manager, mcSaverDialogs* dialogs)
    : mcToolpathSaver(dialogs), mcToolpathMonitor(manager), m_manager(manager)
{
    SetToolpathList(manager);
}

ToolpathSaveForm::~ToolpathSaveForm()
{
    // Called here because, once a base destructor runs, the members and overrides of this class
    // are gone.
    Detach();
}

bool& ToolpathSaveForm::AllVisibleFlag()
{
    return sessionState().forms.saveAllVisible;
}

bool ToolpathSaveForm::OnInitDialog()
{
    // Read before the saver initialises, so that OutputAllVisibleToolpaths already gives the
    // stored choice if it is asked there.
    AllVisibleFlag() = GetAppProfileBool(kSection, "OutputVisibleToolpaths", AllVisibleFlag());
    control(IDC_SAVER_ALL_VISIBLE.value).checked = AllVisibleFlag();
    if (!mcToolpathSaver::OnInitDialog())
        return false;
    // Must be set before ToolpathListChanged, which would otherwise leave the list empty.
    m_initialised = true;
    ToolpathListChanged();
    UpdateDeviceControls();
    KeepSavingOffOnFailure();
    return true;
}

void ToolpathSaveForm::OnAllVisibleClicked(bool checked)
{
    AllVisibleFlag() = checked;
    control(IDC_SAVER_ALL_VISIBLE.value).checked = checked;
    UpdateControls();
}

void ToolpathSaveForm::OnPostChanged(int index)
{
    OnPostSelectionChanged(index);
    KeepSavingOffOnFailure();
}

void ToolpathSaveForm::OnOutputDirectChanged(bool checked)
{
    OnOutputDirectClicked(checked);
    KeepSavingOffOnFailure();
}

// Only ever switches off, never on, and drops the reason, leaving the list text as it is.
void ToolpathSaveForm::KeepSavingOffOnFailure()
{
    std::string reason;
    if (CheckToolpaths(reason))
        return;
    control(IDC_SAVER_SAVE.value).enabled = false;
    control(IDC_SAVER_OUTPUT_DIRECT.value).enabled = false;
}

bool ToolpathSaveForm::CheckToolpaths(std::string& reason) const
{
    if (m_manager == nullptr || m_manager->GetCount() == 0) {
        reason = appString(IDS_NO_TOOLPATHS);
        return false;
    }
    // A single toolpath needs no comparison of tools; the checks below matter only when several go
    // into one file.
    if (!AllVisibleFlag())
        return true;
    if (GetSelectedPostProcessor() == nullptr) {
        reason = appString(IDS_NO_POST_SELECTED);
        return false;
    }
    const mcTool* firstTool = nullptr;
    bool anyVisible = false;
    for (int i = 0; i < m_manager->GetCount(); ++i) {
        const mcToolpath* toolpath = m_manager->GetToolpath(i);
        if (toolpath == nullptr || !toolpath->IsVisible())
            continue;
        // anyVisible is kept apart from firstTool because the first visible toolpath may have no
        // tool, which is still the one to compare with.
        if (!anyVisible) {
            anyVisible = true;
            firstTool = toolpath->GetTool();
            continue;
        }
        const mcTool* tool = toolpath->GetTool();
        // Tools are compared by content, so two separate objects can match. Two toolpaths without
        // a tool also match, but one with and one without do not.
        const bool same = firstTool != nullptr && tool != nullptr ? firstTool->IsEqual(tool) : firstTool == tool;
        if (!same) {
            reason = appString(IDS_DIFFERENT_TOOLS_HTML);
            return false;
        }
    }
    if (!anyVisible) {
        reason = appString(IDS_NO_VISIBLE_TOOLPATHS);
        return false;
    }
    return true;
}

bool ToolpathSaveForm::UpdateControls()
{
    if (!m_initialised)
        return false;
    std::string reason;
    if (!CheckToolpaths(reason)) {
        m_listText = reason;
        control(IDC_SAVER_SAVE.value).enabled = false;
        control(IDC_SAVER_OUTPUT_DIRECT.value).enabled = false;
        return false;
    }
    control(IDC_SAVER_SAVE.value).enabled = true;
    const utFormControl& chooser = Control(IDC_SAVER_CHOOSE_PRINTER.value);
    if (chooser.enabled && !mcSaverShared().deviceName.empty())
        control(IDC_SAVER_OUTPUT_DIRECT.value).enabled = true;
    // Can be reached without a post when only the current toolpath is output, since CheckToolpaths
    // asks for a post only in all-visible mode.
    if (GetSelectedPostProcessor() == nullptr)
        return false;
    const bool allVisible = AllVisibleFlag();
    mcToolpath* toolpath = GetFirstOutputToolpath(allVisible);
    if (toolpath == nullptr)
        return false;
    std::string text;
    for (; toolpath != nullptr; toolpath = GetNextOutputToolpath(toolpath, allVisible)) {
        const mcTool* tool = toolpath->GetTool();
        // Names are escaped because the list is rich text, where a "<" in a name would start a
        // tag. Tool 3 named End Mill shows as "[3] End Mill", a toolpath without a tool as "[0]".
        text += escapeHtml(toolpath->GetName());
        text += "<br>       <font size=14 face='Lucida Sans Unicode' color='dimgray'>";
        char number[32];
        std::snprintf(number, sizeof number, "[%d] ", tool != nullptr ? int(tool->Data().toolNumber) : 0);
        text += number;
        if (tool != nullptr)
            text += escapeHtml(tool->GetName());
        text += "</font><br>";
    }
    m_listText = text;
    return true;
}

// Which toolpath changed does not matter, as the whole list is rebuilt.
void ToolpathSaveForm::ToolpathChanged(mcToolpath*)
{
    Refresh();
}

void ToolpathSaveForm::CurrentToolpathChanged(mcToolpath*)
{
    Refresh();
}

void ToolpathSaveForm::ToolpathListChanged()
{
    Refresh();
}
