#pragma once
// The toolpath forms as the machining model reaches them by "EditingDialog":
// the profile, pocket, drilling, imported and V-bit carving forms open; the
// first three recalculate, the V-bit carving form's recalculation always
// fails; other classes answer false. The application installs one (Services<mcToolpathFormRegistry>)
// and gives it the way to show a form in the toolpath panel.

#include <functional>
#include <memory>

#include "machining/toolpath_manager.h"

class uiProfileMachineForm;
class uiPocketMachineForm;
class uiDrillForm;
class uiImportedToolpathForm;
class uiDroviaForm;

class uiToolpathFormRegistry : public mcToolpathFormRegistry {
public:
    // Shows a loaded profile form in the toolpath panel with the dialog and
    // caption ids; false when it could not be shown.
    std::function<bool(std::unique_ptr<uiProfileMachineForm> form, DialogId dialogId, StringId captionId)>
        showProfileForm;
    // The same for a loaded pocket form (dialog 277, caption 352).
    std::function<bool(std::unique_ptr<uiPocketMachineForm> form, DialogId dialogId, StringId captionId)>
        showPocketForm;
    // The same for a loaded drilling form (dialog 278, caption 355).
    std::function<bool(std::unique_ptr<uiDrillForm> form, DialogId dialogId, StringId captionId)> showDrillForm;
    // The same for a loaded imported toolpath form (dialog 345, caption 379)
    // and a loaded V-bit carving form (dialog 250, caption 117).
    std::function<bool(std::unique_ptr<uiImportedToolpathForm> form, DialogId dialogId, StringId captionId)>
        showImportedForm;
    std::function<bool(std::unique_ptr<uiDroviaForm> form, DialogId dialogId, StringId captionId)>
        showDroviaForm;

    bool OpenForm(const std::string& formClass, DialogId dialogId, StringId captionStringId,
                  mcToolpath& toolpath) override;
    // The toolpath is left as it was when reading or calculating fails.
    bool RecalculateToolpath(const std::string& formClass, mcToolpath& toolpath, const mcToolpathPosData& posData,
                             utProgressBar* progress) override;
    // ValidatePositionData, then GetDefaultPositionData.
    mcToolpathPosData DefaultPositionData() override;
    // Through the environment's refreshToolpathPanel.
    void CloseToolpathPanelForm() override;
};
