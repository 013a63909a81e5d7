/*
 * Maps a form class name to the concrete form behind it. Opening builds the form, loads the
 * toolpath into it and passes ownership to the panel, while recalculation calls a static function
 * of the matching class and needs no panel. Names are compared one after another, and one that
 * matches nothing ends in false.
 */
#include "ui/toolpath_form_registry.h"

#include "cad/drill_form.h"
#include "cad/pocket_form.h"
#include "cad/profile_form.h"
#include "cad/toolpath_form.h"
#include "machining/drovia_form.h"
#include "machining/imported_toolpath_form.h"
#include "machining/job_position.h"
#include "ui/drovia_form_widget.h"
#include "ui/imported_toolpath_form_widget.h"

bool uiToolpathFormRegistry::OpenForm(const std::string& formClass, DialogId dialogId, StringId captionStringId,
                                      mcToolpath& toolpath)
{
    if (m_panel == nullptr) {
        return false;
    }
    if (formClass == uiPocketMachineForm::kClassName) {
        auto form = std::make_unique<uiPocketMachineForm>();
        form->LoadToolpath(toolpath);
        // Loading has to come before this move, which leaves the local pointer null. The form
        // belongs to the panel from here on, whatever it answers.
        return m_panel->ShowPocketForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiDrillForm::kClassName) {
        auto form = std::make_unique<uiDrillForm>();
        form->LoadToolpath(toolpath);
        return m_panel->ShowDrillForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiImportedToolpathForm::kClassName) {
        auto form = std::make_unique<uiImportedToolpathForm>(uiToolpathFormHooks());
        form->LoadToolpath(&toolpath);
        return m_panel->ShowImportedForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiDroviaForm::kClassName) {
        auto form = std::make_unique<uiDroviaForm>(uiToolpathFormHooks());
        form->LoadToolpath(&toolpath);
        return m_panel->ShowDroviaForm(std::move(form), dialogId, captionStringId);
    }
    // The last class is tested by inequality, so whatever passes this line is opened as a profile
    // form. A branch for another class has to stand above it.
    if (formClass != uiProfileMachineForm::kClassName) {
        return false;
    }
    auto form = std::make_unique<uiProfileMachineForm>();
    form->LoadToolpath(toolpath);
    return m_panel->ShowProfileForm(std::move(form), dialogId, captionStringId);
}

bool uiToolpathFormRegistry::RecalculateToolpath(const std::string& formClass, mcToolpath& toolpath,
                                                 const mcToolpathPosData& posData, utProgressBar* progress)
{
    if (formClass == uiProfileMachineForm::kClassName) {
        return uiProfileMachineForm::Recalculate(toolpath, posData, progress);
    }
    if (formClass == uiPocketMachineForm::kClassName) {
        return uiPocketMachineForm::Recalculate(toolpath, posData, progress);
    }
    if (formClass == uiDrillForm::kClassName) {
        // Drilling takes no progress bar, so the caller's bar is not advanced from here.
        return uiDrillForm::Recalculate(toolpath, posData);
    }
    if (formClass == uiDroviaForm::kClassName) {
        return uiDroviaFormWidget::Recalculate(toolpath, posData, progress);
    }
    // Imported toolpaths end here as well: they can be opened but have no branch above.
    return false;
}

mcToolpathPosData uiToolpathFormRegistry::DefaultPositionData()
{
    mcJobPosition::ValidatePositionData();
    return mcJobPosition::GetDefaultPositionData();
}

void uiToolpathFormRegistry::CloseToolpathPanelForm()
{
    // Without a refresh action set, closing does nothing.
    if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
        refresh();
    }
}
