#include "ui/toolpath_form_registry.h"

#include "machining/job_position.h"
#include "machining/drovia_form.h"
#include "machining/imported_toolpath_form.h"
#include "ui/drill_form.h"
#include "ui/drovia_form_widget.h"
#include "ui/imported_toolpath_form_widget.h"
#include "ui/pocket_form.h"
#include "ui/profile_form.h"
#include "ui/toolpath_form.h"

bool uiToolpathFormRegistry::OpenForm(const std::string& formClass, DialogId dialogId, StringId captionStringId,
                                      mcToolpath& toolpath)
{
    if (formClass == uiPocketMachineForm::kClassName) {
        if (!showPocketForm) {
            return false;
        }
        auto form = std::make_unique<uiPocketMachineForm>();
        form->LoadToolpath(toolpath);
        return showPocketForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiDrillForm::kClassName) {
        if (!showDrillForm) {
            return false;
        }
        auto form = std::make_unique<uiDrillForm>();
        form->LoadToolpath(toolpath);
        return showDrillForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiImportedToolpathForm::kClassName) {
        if (!showImportedForm) {
            return false;
        }
        auto form = std::make_unique<uiImportedToolpathForm>(uiToolpathFormHooks());
        form->LoadToolpath(&toolpath);
        return showImportedForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass == uiDroviaForm::kClassName) {
        if (!showDroviaForm) {
            return false;
        }
        auto form = std::make_unique<uiDroviaForm>(uiToolpathFormHooks());
        form->LoadToolpath(&toolpath);
        return showDroviaForm(std::move(form), dialogId, captionStringId);
    }
    if (formClass != uiProfileMachineForm::kClassName || !showProfileForm) {
        return false;
    }
    auto form = std::make_unique<uiProfileMachineForm>();
    form->LoadToolpath(toolpath);
    return showProfileForm(std::move(form), dialogId, captionStringId);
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
        return uiDrillForm::Recalculate(toolpath, posData);
    }
    if (formClass == uiDroviaForm::kClassName) {
        return uiDroviaFormWidget::Recalculate(toolpath, posData, progress);
    }
    return false;
}

mcToolpathPosData uiToolpathFormRegistry::DefaultPositionData()
{
    mcJobPosition::ValidatePositionData();
    return mcJobPosition::GetDefaultPositionData();
}

void uiToolpathFormRegistry::CloseToolpathPanelForm()
{
    if (const auto& refresh = uiToolpathForms().refreshToolpathPanel) {
        refresh();
    }
}
