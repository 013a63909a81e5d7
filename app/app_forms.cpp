/*
 * Turns a form's class name into a new form by running its registered maker.
 */
#include "app/app_forms.h"

#include "ui/task_panel.h"
#include "ui/task_panel_dlg.h"

std::unique_ptr<utTaskPanelDlg> BrantolAppForms::Make(const std::string& formClass,
                                                      const TaskPanelFormArguments& arguments) const
{
    // find adds no entry for an unknown name.
    const auto found = m_makers.find(formClass);
    if (found == m_makers.end()) {
        return nullptr;
    }
    return found->second(arguments);
}
